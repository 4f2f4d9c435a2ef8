// The comparative snapshot over two Linux lists of 10,000, 100,000 and
// 1,000,000 entries per side, 1% of them changed (sizes that differ, names
// on one side only), against `LC_ALL=C comm -3` over the same names; once
// as a run does it (the snapshot lists merged, then deleted) and once with
// the intermediate files kept (the cleaned lists written out and merged).
// The peak memory of one compare is measured in a child process of its own,
// so that the sizes can be set side by side.
#include <benchmark/benchmark.h>
#include <keytables.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "jobengine.h"
#include "run/job_keys.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kHeader =
    "INCOM\r\nversion=0.3\r\ntime_format=short\r\nsnapshot_start_time=6B100000\r\nfstype="
    "ext4\r\nEND\r\n";

struct Lists {
    explicit Lists(int entries) {
        err_init();
        std::string pattern = (fs::temp_directory_path() / "vxcomparebench-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        set_local_job_dir(dir.c_str());
        set_job_direction(1);
        conf_allocate_handle(&job);
        conf_set_table(job, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
        conf_set_string_field_by_const(job, jcf::kWorkingMode, "Unix");
        conf_set_bool_field_by_const(job, jcf::kPurgeFolders, 1);
        set_remote_version_from_string(job, "2.012");
        core_report_init();
        FILE* source = fopen((dir + "/source.kept").c_str(), "w");
        FILE* target = fopen((dir + "/target.kept").c_str(), "w");
        FILE* source_names = fopen((dir + "/source_names").c_str(), "w");
        FILE* target_names = fopen((dir + "/target_names").c_str(), "w");
        fputs(kHeader, source);
        fputs(kHeader, target);
        for (int i = 0; i < entries; ++i) {
            char name[64];
            int length = snprintf(name, sizeof name, "dir%03d/file%08d.dat", i / 10000, i);
            bool only_source = i % 200 == 7, only_target = i % 200 == 107, changed = i % 200 == 150;
            if (!only_target) {
                fprintf(source, "f %d 6B000000 6B000000 420 %d %s\r\n", 1000 + i % 997, length,
                        name);
                fprintf(source_names, "%s\n", name);
            }
            if (!only_source) {
                fprintf(target, "f %d 6B000000 6B000000 420 %d %s\r\n",
                        1000 + i % 997 + (changed ? 1 : 0), length, name);
                fprintf(target_names, "%s\n", name);
            }
        }
        for (FILE* file : {source, target, source_names, target_names}) fclose(file);
        for (const char* name : {"controller_ignore_list.rpl", "satellite_ignore_list.rpl"})
            fclose(fopen((dir + "/" + name).c_str(), "w"));
    }
    ~Lists() {
        core_report_close();
        conf_free_handle(&job);
        fs::remove_all(dir);
    }
    // The run's lists again (the compare deletes them unless kept).
    void restore() {
        for (const char* name : {"controller_list.rpl", "satellite_list.rpl"})
            unlink((dir + "/" + name).c_str());
        link((dir + "/source.kept").c_str(), (dir + "/controller_list.rpl").c_str());
        link((dir + "/target.kept").c_str(), (dir + "/satellite_list.rpl").c_str());
        conf_set_bool_field_by_const(job, jcf::kCSTStarted, 0);
        truncate((dir + "/report.log").c_str(), 0);
    }
    bool compare() {
        int stage = 0;
        return core_compare_lists(job, &stage) == 1;
    }

    std::string dir;
    conf_handle* job = nullptr;
};

void BM_CompareLists(benchmark::State& state) {
    Lists lists(static_cast<int>(state.range(0)));
    conf_set_bool_field_by_const(lists.job, jcf::kPreserveIntermediateFiles,
                                 state.range(1) ? 1 : 0);
    for (auto _ : state) {
        state.PauseTiming();
        lists.restore();
        state.ResumeTiming();
        if (!lists.compare()) state.SkipWithError("compare failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Peak memory of one compare alone.
    lists.restore();
    pid_t pid = fork();
    if (pid == 0) _exit(lists.compare() ? 0 : 1);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    state.counters["child_peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_CompareLists)
    ->ArgNames({"entries", "kept"})
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_Comm(benchmark::State& state) {
    Lists lists(static_cast<int>(state.range(0)));
    std::string command = "LC_ALL=C comm -3 " + lists.dir + "/source_names " + lists.dir +
                          "/target_names > /dev/null";
    for (auto _ : state)
        if (system(command.c_str()) != 0) state.SkipWithError("comm failed");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Comm)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
