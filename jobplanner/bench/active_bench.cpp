// Active daemon: its own CPU time per job run to the end against the CPU
// time a process spends to posix_spawn and reap the same stage program
// (goal: at most 10x). The daemon runs on a thread of the benchmark, on an
// installation of its own; the jobs have no owner, so no logon is counted
// (an owner's logon costs the same in any way of starting a program).
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "active/active.h"
#include "bench_support.h"
#include "jobplanner_internal.h"
#include "keytables.h"
#include "platform/event.h"
#include "platform/process.h"

extern char** environ;

namespace {

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double thread_cpu_seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void set_value(const char* name, const std::string& value) {
    new_reg_set_key_value("SOFTWARE\\Vantorix", name, REG_SZ, value.c_str(),
                          static_cast<uint32_t>(value.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
}

bool exists(const std::string& path) {
    struct stat facts {};
    return stat(path.c_str(), &facts) == 0;
}

// A stage that ends its stage at once: exit_info with Exit Code 3.
std::string write_stage(const std::string& dir) {
    std::string path = dir + "/stage.sh";
    FILE* out = std::fopen(path.c_str(), "we");
    std::fputs("#!/bin/sh\nprintf '[Exit Info]\\nExit Code=3\\n' > exit_info\n", out);
    std::fclose(out);
    chmod(path.c_str(), 0755);
    return path;
}

struct Installation {
    vxbench::ScratchDir root{"sched-active"};
    vxbench::ScratchDir registry{"sched-active-registry"};
    vxbench::ScratchDir runtime{"sched-active-runtime"};
    std::string scheduler = root.path() + "/controller/scheduler";
    std::string stage;

    Installation() {
        setenv("VX_REGISTRY_DIR", registry.path().c_str(), 1);
        setenv("VX_RUNTIME_DIR", runtime.path().c_str(), 1);
        set_value("RootDir", root.path());
        for (const char* dir :
             {"/config", "/logs", "/controller", "/controller/scheduler",
              "/controller/scheduler/private", "/controller/scheduler/private/filter",
              "/controller/scheduler/active", "/controller/scheduler/archive",
              "/controller/scheduler/submit", "/controller/scheduler/tmp"})
            mkdir((root.path() + dir).c_str(), 0755);
        keytables_names_clean();
        conf_handle* conf = nullptr;
        conf_allocate_handle(&conf);
        conf_set_table(conf, get_ServerConfFileTable(), get_Num_ServerConfFile());
        conf_set_int_field_by_const(conf, 154, 2);  // the store is up to date
        conf_set_int_field_by_const(conf, 51, 1);   // active scan every second
        conf_write(conf, (root.path() + "/config/server.conf").c_str());
        conf_free_handle(&conf);
        stage = write_stage(root.path());
        std::string id;
        vx::platform::process::unique_id_of(getpid(), &id);
        FILE* pid = std::fopen((root.path() + "/config/active.pid").c_str(), "we");
        std::fprintf(pid, "%s\n", id.c_str());
        std::fclose(pid);
    }

    void write_jobs(int first, int count) {
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile());
        conf_set_string_field_by_const(handle, SCHED_LOCATION, "ACTIVE_DIR");
        conf_set_int_field_by_const(handle, SCHED_STATE, SCHED_STATE_SUBMITTED);
        conf_set_int_field_by_const(handle, SCHED_NUMBER_OF_RETRIES, 0);
        conf_set_int_field_by_const(handle, SCHED_APPLICATION_TYPE, 8);
        conf_set_string_field_by_const(handle, SCHED_APPLICATION_NAME, stage.c_str());
        for (int i = first; i < first + count; ++i) {
            std::string id = std::to_string(i);
            mkdir((scheduler + "/active/" + id).c_str(), 0700);
            conf_set_string_field_by_const(handle, SCHED_JOB_ID, id.c_str());
            conf_write(handle, (scheduler + "/private/" + id + ".active").c_str());
        }
        conf_free_handle(&handle);
    }
    bool all_done(int first, int count) {
        for (int i = first; i < first + count; ++i) {
            std::string id = std::to_string(i);
            if (exists(scheduler + "/private/" + id + ".active")) return false;
        }
        return true;
    }
};

// Per iteration: a batch of jobs written into the active part, run by the
// daemon to their end and moved on; the daemon's CPU time per job is the
// counter "cpu_per_job_ms".
void BM_ActiveDaemonPerJob(benchmark::State& state) {
    constexpr int kBatch = 100;
    Installation installation;
    std::thread daemon([] { jobplanner::runnerlauncher_main(0); });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // The daemon's own thread: the benchmark's writing and polling of the
    // job files is not the daemon's work.
    clockid_t daemon_clock{};
    pthread_getcpuclockid(daemon.native_handle(), &daemon_clock);
    int first = 1;
    double cpu = 0;
    int jobs = 0;
    for (auto _ : state) {
        installation.write_jobs(first, kBatch);
        double before = thread_cpu_seconds(daemon_clock);
        vx::platform::event::signal_event("VX_RUNNERLAUNCHER_REFRESH_EVENT");
        while (!installation.all_done(first, kBatch))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cpu += thread_cpu_seconds(daemon_clock) - before;
        jobs += kBatch;
        first += kBatch;
    }
    cvs_stop_daemon(SCHED_DAEMON_ACTIVE);
    daemon.join();
    state.counters["cpu_per_job_ms"] = cpu * 1000 / jobs;
}
BENCHMARK(BM_ActiveDaemonPerJob)->Iterations(3)->Unit(benchmark::kMillisecond);

// The same stage program started with posix_spawn and reaped, in a
// directory of its own, by the same number of runs.
void BM_PosixSpawnPerRun(benchmark::State& state) {
    vxbench::ScratchDir dir{"sched-spawn"};
    std::string stage = write_stage(dir.path());
    double cpu = 0;
    int runs = 0;
    for (auto _ : state) {
        double before = cpu_seconds();
        for (int i = 0; i < 100; ++i) {
            pid_t pid = 0;
            char* argv[] = {stage.data(), nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
            if (posix_spawn(&pid, stage.c_str(), &actions, nullptr, argv, environ) == 0)
                waitpid(pid, nullptr, 0);
            posix_spawn_file_actions_destroy(&actions);
        }
        cpu += cpu_seconds() - before;
        runs += 100;
    }
    state.counters["cpu_per_job_ms"] = cpu * 1000 / runs;
}
BENCHMARK(BM_PosixSpawnPerRun)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
