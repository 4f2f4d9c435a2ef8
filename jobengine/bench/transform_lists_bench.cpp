// Stage 8's transform of picture lists of 1,000,000 lines (one directory
// line in 20, 1% deletions) against one awk pass over the same lines plus
// `LC_ALL=C sort` of the directory lines. The transform's peak memory at
// 10,000, 100,000 and 1,000,000 lines is measured in a child process of its
// own (beside the peak of a child that does nothing, which is what the fork
// starts from). The second argument keeps the Unix permissions and
// ownership: every transferred name then goes to the security lists and to
// the record of names waiting for their permission pass too.
#include <benchmark/benchmark.h>
#include <keytables.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "jobengine.h"
#include "run/job_keys.h"

namespace fs = std::filesystem;

namespace jobengine {
// The comparison's seal of the lists it wrote (worklists/list_seal.h).
bool seal_written_lists(const std::vector<std::string>& names, bool replace_all);
}  // namespace jobengine

namespace {

// The job owner's home, where a run keeps the names waiting for their
// permission pass: one for the whole bench, gone at its end.
struct Home {
    Home() {
        std::string pattern = (fs::temp_directory_path() / "vxtransformbench-home-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        setenv("CV_HOME_DIR", dir.c_str(), 1);
    }
    ~Home() { fs::remove_all(dir); }
    std::string dir;
};

struct Pictures {
    // directories: every line a directory to create, in descending order.
    Pictures(int lines, bool permissions, bool directories = false) {
        static Home home;
        err_init();
        std::string pattern = (fs::temp_directory_path() / "vxtransformbench-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        set_local_job_dir(dir.c_str());
        set_job_direction(1);
        conf_allocate_handle(&job);
        conf_set_table(job, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
        for (auto [key, value] :
             {std::pair{jcf::kWorkingMode, "Unix"}, std::pair{jcf::kLocalOS, "Unix"},
              std::pair{jcf::kRemoteOS, "Unix"}, std::pair{jcf::kSourceDir, "/srv/source"},
              std::pair{jcf::kTargetDir, "/srv/target"}})
            conf_set_string_field_by_const(job, key, value);
        conf_set_bool_field_by_const(job, jcf::kPreserveIntermediateFiles, 1);
        conf_set_string_field_by_const(job, jcf::kRemoteNode, "transform-bench");
        conf_set_bool_field_by_const(job, jcf::kPreserveUNIXFilePermissionChange, permissions);
        conf_set_bool_field_by_const(job, jcf::kPreserveUNIXFileOwnershipChange, permissions);
        core_report_init();
        FILE* source = fopen((dir + "/source_action.rpl").c_str(), "w");
        FILE* target = fopen((dir + "/target_action.rpl").c_str(), "w");
        for (int i = 0; i < lines; ++i) {
            if (directories)
                fprintf(source, "T D 0 dir%08d/sub\n", lines - i);
            else if (i % 20 == 19)
                fprintf(source, "T D 0 dir%05d\n", i / 20);
            else
                fprintf(source, "T F %d dir%05d/file%08d.dat\n", 1000 + i % 997, i / 20, i);
            if (i % 100 == 0) fprintf(target, "A F 10 old/file%08d.dat\n", i);
        }
        fclose(source);
        fclose(target);
        // As the comparison leaves them: in the seal, which every transform
        // keeps them in. Unsealed, the first transform's seal would name
        // its own lists alone, and the next one find the pictures damaged.
        if (!jobengine::seal_written_lists({"source_action.rpl", "target_action.rpl"}, true))
            fprintf(stderr, "the picture lists could not be sealed\n");
    }
    ~Pictures() {
        core_report_close();
        conf_free_handle(&job);
        fs::remove_all(dir);
    }
    std::string dir;
    conf_handle* job = nullptr;
};

void BM_TransformLists(benchmark::State& state) {
    Pictures pictures(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        int resume = 0;
        if (!core_transform_lists(pictures.job, &resume)) state.SkipWithError("transform failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    auto child_peak_mb = [&](bool transform) {
        pid_t pid = fork();
        if (pid == 0) {
            int resume = 0;
            _exit(!transform || core_transform_lists(pictures.job, &resume) ? 0 : 1);
        }
        int status = 0;
        struct rusage usage {};
        wait4(pid, &status, 0, &usage);
        return static_cast<double>(usage.ru_maxrss) / 1024.0;
    };
    double base = child_peak_mb(false), peak = child_peak_mb(true);
    state.counters["fork_base_MB"] = base;
    state.counters["child_peak_rss_MB"] = peak;
    state.counters["B_per_line"] = (peak - base) * 1048576.0 / static_cast<double>(state.range(0));
}
BENCHMARK(BM_TransformLists)
    ->ArgNames({"lines", "permissions"})
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Every line a directory to create: the sort of the directories alone.
void BM_TransformDirectories(benchmark::State& state) {
    Pictures pictures(static_cast<int>(state.range(0)), false, true);
    for (auto _ : state) {
        int resume = 0;
        if (!core_transform_lists(pictures.job, &resume)) state.SkipWithError("transform failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    pid_t pid = fork();
    if (pid == 0) {
        int resume = 0;
        _exit(core_transform_lists(pictures.job, &resume) ? 0 : 1);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    state.counters["child_peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_TransformDirectories)
    ->ArgName("lines")
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

void BM_AwkAndSort(benchmark::State& state) {
    Pictures pictures(static_cast<int>(state.range(0)), false);
    std::string d = pictures.dir;
    std::string command =
        "cd " + d +
        " && awk '$1==\"T\" && $2==\"D\" {print \"/srv/source/\" substr($0, 7) > \"dirs\"; next}"
        " $1==\"T\" {print $3, \"/srv/source/\" $4 > \"files\"}' source_action.rpl"
        " && awk '{print \"/srv/target/\" $4}' target_action.rpl > deletes"
        " && LC_ALL=C sort dirs > sorted_dirs";
    for (auto _ : state)
        if (system(command.c_str()) != 0) state.SkipWithError("awk failed");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AwkAndSort)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
