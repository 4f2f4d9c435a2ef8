// Local deletion of a target list of 100,000 files (a download from a
// modern satellite, 100 directories of 1,000 files) against `xargs rm` on
// the same names.
#include <benchmark/benchmark.h>
#include <keytables.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "job_fixture.h"
#include "jobengine.h"
#include "run/job_keys.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDirectories = 100;

struct Target {
    explicit Target(int files) : files(files) {
        err_init();
        keytables_names_clean();
        jobengine_reset_process_state();
        set_local_job_dir_and_friends(job.dir().c_str(), "jobuser", "", nullptr, nullptr);
        set_job_direction(0);
        set_remote_version_from_string(job.job(), "2.013");
        root = job.root() + "/target";
        job.set_text(jcf::kTargetDir, root);
        job.save();
        core_report_init();
        std::string list = "ignore_all_delete_errors\n", names;
        for (int i = 0; i < files; ++i) {
            std::string path =
                root + "/d" + std::to_string(i % kDirectories) + "/f" + std::to_string(i) + ".dat";
            list += path + "\n";
            names += path + "\n";
        }
        job.write("target_pre_delete.list", list);
        std::ofstream(job.root() + "/names") << names;
    }
    ~Target() { core_report_close(); }

    void populate() {
        for (int d = 0; d < kDirectories; ++d)
            fs::create_directories(root + "/d" + std::to_string(d));
        for (int i = 0; i < files; ++i)
            std::ofstream(root + "/d" + std::to_string(i % kDirectories) + "/f" +
                          std::to_string(i) + ".dat");
        fs::copy_file(job.path("target_pre_delete.list"), job.path("target_pre_delete.rpl"),
                      fs::copy_options::overwrite_existing);
    }

    jobtest::JobFixture job;
    std::string root;
    int files;
};

void BM_LocalDeletion(benchmark::State& state) {
    Target target(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        target.populate();
        state.ResumeTiming();
        if (core_pre_transfer_deletion(target.job.job()) != 1)
            state.SkipWithError("deletion failed");
    }
    if (fs::exists(target.root + "/d0/f0.dat")) state.SkipWithError("files left");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LocalDeletion)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XargsRm(benchmark::State& state) {
    Target target(static_cast<int>(state.range(0)));
    std::string command = "xargs rm -f < " + target.job.root() + "/names";
    for (auto _ : state) {
        state.PauseTiming();
        target.populate();
        state.ResumeTiming();
        if (system(command.c_str()) != 0) state.SkipWithError("xargs rm failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_XargsRm)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
