// The jobs list's query against the C API walk it is built on, both over
// 1,000 replication jobs of the client library's scripted server:
// - qmt_jobs_list.query (definition, list, count, every job's handle
//   copied into an entry, the previous query's entries freed) against the
//   same calls written by hand (goal: at most 1.2 times).
//
//   build/bench/comgate_bench
//
// The Python side (a property read against a trivial pybind11 call) is
// measured by property_bench.py beside this file.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "classes.h"
#include "jobctl_binding.h"
#include "query_fixture.h"

namespace {

constexpr int kJobs = 1000;

struct Env {
    Env() : dir("comgate-query") {
        setenv("VX_REGISTRY_DIR", (dir.path() + "/registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", (dir.path() + "/run").c_str(), 1);
        std::string root = dir.path() + "/root";
        for (const char* sub : {"/config/SSL", "/temp"})
            std::filesystem::create_directories(root + sub);
        new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                              static_cast<uint32_t>(root.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
        nodelink_init();
        for (int i = 0; i < kJobs; ++i)
            jobs.push_back(
                jctest::replication_job(std::to_string(1000 + i), "job" + std::to_string(i)));
        jctest::serve_jobs(hub, &jobs);
        jobctl_allocate_session(&session, 2);
        jobctl_set_credentials(session, "127.0.0.1", "u", "p", nullptr, nullptr, 0, hub.port(), 0);
        jobctl_connect(session);
        // The C API is linked into this program: bind its exports from here.
        comgate::bind_jobctl_from(dlopen(nullptr, RTLD_NOW));
    }
    ~Env() {
        jobctl_disconnect(session);
        jobctl_free_session(&session);
    }

    vxbench::ScratchDir dir;
    std::vector<jctest::FakeJob> jobs;
    nltest::FakeHub hub;
    session_handle session = nullptr;
};

Env& env() {
    static Env instance;
    return instance;
}

void BM_CApiWalkWithCopies(benchmark::State& state) {
    Env& e = env();
    std::vector<job_info*> copies;
    for (auto _ : state) {
        query_definition* definition = nullptr;
        job_list* list = nullptr;
        qmt_init_jobs_list_query_definition(0, 72, "", "", "", "", &definition);
        qmt_get_jobs_list(definition, 1, &list, e.session);
        int count = 0, at_end = 0;
        qmt_get_number_of_jobs(list, &count);
        while (at_end == 0) {
            job_info* handle = nullptr;
            char* id = nullptr;
            int type = QMT_REPLICATION;
            if (qmt_get_next_job_info(list, &handle, &id, &type, &at_end) != QMT_API_SUCCESS) break;
            if (handle == nullptr) continue;
            job_info* copy = nullptr;
            qmt_copy_job_info(handle, &copy);
            copies.push_back(copy);
        }
        if (copies.size() != kJobs) state.SkipWithError("not every job was walked");
        for (job_info*& copy : copies) qmt_free_job_info(&copy);
        copies.clear();
        qmt_free_job_list(list);
        qmt_free_query_definition(definition);
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_CApiWalkWithCopies)->Unit(benchmark::kMillisecond);

void BM_JobsListQuery(benchmark::State& state) {
    Env& e = env();
    Iqmt_jobs_list* jobs = comgate::make_jobs_list();
    dynamic_cast<comgate::SessionTarget*>(jobs)->session = e.session;
    for (auto _ : state) {
        QMT_STATUS status = QMT_API_ERROR;
        jobs->query(&status);
        LONG count = 0;
        jobs->get_count(&count);
        if (count != kJobs) state.SkipWithError("not every job was listed");
    }
    jobs->Release();
    state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_JobsListQuery)->Unit(benchmark::kMillisecond);

}  // namespace
