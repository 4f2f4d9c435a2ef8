// The job engine's costs against their anchors:
// - cf_access of a full job.cf against writing the same bytes with write,
//   fsync and rename, and against the cf engine's own write of the handle;
// - a run resumed at State 17 to its end against spawning /bin/true.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <keytables.h>
#include <plantables.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fake_scheduler.h"
#include "jobengine.h"
#include "platform/registry.h"
#include "run/job_keys.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct BenchJob {
    BenchJob() {
        err_init();
        cv_net_init();
        std::string pattern = (fs::temp_directory_path() / "vxjobbench-XXXXXX").string();
        root = mkdtemp(pattern.data());
        dir = root + "/job";
        fs::create_directories(dir);
        fs::create_directories(root + "/install");
        setenv("VX_REGISTRY_DIR", (root + "/registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", (root + "/run").c_str(), 1);
        vx::platform::registry::reset_cache();
        set_setting("RootDir", root + "/install");
        set_setting("CommonDir", JOBENGINE_LIB_DIR);
        conf_allocate_handle(&job);
        conf_set_table(job, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
        conf_set_string_field_by_const(job, jcf::kUniqueId, "job17");
        conf_set_string_field_by_const(job, jcf::kSourceDir, "/srv/src");
        conf_set_string_field_by_const(job, jcf::kTargetDir, "/srv/dst");
        conf_set_string_field_by_const(job, jcf::kRemoteNode, "target");
        conf_set_string_field_by_const(job, jcf::kRemoteVantorixDir, "/opt/vantorix");
        conf_set_string_field_by_const(job, jcf::kRemoteDir, "/opt/vantorix/jobs/j17");
        conf_write(job, (dir + "/job.cf").c_str());
        set_local_job_dir(dir.c_str());
    }
    ~BenchJob() {
        conf_free_handle(&job);
        fs::remove_all(root);
    }
    static void set_setting(const char* name, const std::string& value) {
        namespace reg = vx::platform::registry;
        reg::set_value(reg::Root::kLocalMachine, "SOFTWARE\\Vantorix", name, reg::kTypeString,
                       value.c_str(), value.size() + 1, false);
    }

    std::string root, dir;
    conf_handle* job = nullptr;
};

void BM_CfAccess(benchmark::State& state) {
    BenchJob bench;
    for (auto _ : state) cf_access(bench.job);
}
BENCHMARK(BM_CfAccess);

void BM_ConfWrite(benchmark::State& state) {
    BenchJob bench;
    std::string path = bench.dir + "/job.cf";
    for (auto _ : state) conf_write(bench.job, path.c_str());
}
BENCHMARK(BM_ConfWrite);

void BM_RawRewrite(benchmark::State& state) {
    BenchJob bench;
    char* text = nullptr;
    int length = 0;
    conf_write_buffer(bench.job, &text, &length);
    std::string path = bench.dir + "/job.cf", temp = path + ".temp";
    for (auto _ : state) {
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        benchmark::DoNotOptimize(write(fd, text, static_cast<size_t>(length)));
        fsync(fd);
        close(fd);
        rename(temp.c_str(), path.c_str());
    }
    conf_free_buffer(&text);
}
BENCHMARK(BM_RawRewrite);

int spawn_and_wait(const char* program, char** envp) {
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(program), nullptr};
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, envp) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WEXITSTATUS(status);
}

void BM_RunFromState17(benchmark::State& state) {
    vxtest::FakeScheduler scheduler;
    scheduler.on(SA_REQ_TOUCH, [](const vxtest::Request&, cvm_message* answer) {
        return vxtest::FakeScheduler::status(answer, true);
    });
    BenchJob bench;
    vxtest::set_scheduler_port(scheduler.port());
    setenv("VX_JOB_WORKING_DIR", bench.dir.c_str(), 1);
    setenv("VX_JOB_UNIQUE_ID", "job17", 1);
    setenv("VX_JOB_USER", "jobuser", 1);
    setenv("VX_JOB_DOMAIN", "", 1);
    // The transfer stage's qualifiers are rebuilt on every resumed run.
    setenv("VX_TEST_STAGE_DOUBLES", "set_default_qualifiers=1,zlane_interface=1", 1);
    std::string path = bench.dir + "/job.cf";
    for (auto _ : state) {
        state.PauseTiming();
        conf_set_int_field_by_const(bench.job, jcf::kState, 17);
        conf_write(bench.job, path.c_str());
        state.ResumeTiming();
        if (spawn_and_wait(JOBENGINE_TEST_RUN, environ) != 3) state.SkipWithError("run failed");
    }
}
BENCHMARK(BM_RunFromState17)->Unit(benchmark::kMillisecond);

void BM_SpawnTrue(benchmark::State& state) {
    for (auto _ : state) spawn_and_wait("/bin/true", environ);
}
BENCHMARK(BM_SpawnTrue)->Unit(benchmark::kMillisecond);

}  // namespace
