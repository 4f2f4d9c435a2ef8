// The peak memory of the permission pass at 10,000, 100,000 and 1,000,000
// files: unixsechelper's -export on the source tree and its -import on the
// target tree, each run as the job engine runs it (a process of its own),
// its peak resident size taken from wait4(). Both are bounded by the
// helper's batch, so the figures stay flat as the tree grows; the per-file
// figure is the peak over the number of files.
//   build-rel/bench/sechelper_peak_bench
//   VX_SECHELPER=<another unixsechelper> to measure another build of it.
//   --benchmark_filter=/1000000 for the largest size alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "sechelper_trees.h"

extern char** environ;

namespace {

constexpr long kPerDirectory = vxbench::kSecurityTreePerDirectory;

// Two trees of `items` files (source modes varied, target all 0600) and the
// work list that names them all.
struct Trees {
    vxbench::ScratchDir scratch{"sechelperpeak"};
    std::string source, target, list, exported;

    explicit Trees(long items) {
        source = scratch.path() + "/source";
        target = scratch.path() + "/target";
        exported = scratch.path() + "/out.rpl";
        list = scratch.path() + "/work.rpl";
        std::ofstream names(list);
        names << "source root=" << source << "\ntarget root=" << target
              << "\ntransfer uid=TRUE\ntransfer gid=TRUE\nmode bit mask=ffffffff\n"
              << "extended attributes names=\noutput file=" << exported
              << "\nexport log=" << scratch.path() << "/export.log\nimport log=" << scratch.path()
              << "/import.log\nitem count=" << items + (items + kPerDirectory - 1) / kPerDirectory
              << "\n===\n";
        vxbench::make_security_trees(source, target, items, names);
    }
};

// Runs the helper in `mode` on `file` with its log thrown away; its peak
// resident size in MB, or -1 when it failed.
double peak_mb(const std::string& mode, const std::string& file) {
    const char* helper = std::getenv("VX_SECHELPER");
    std::string program = helper != nullptr ? helper : UNIXSECHELPER;
    std::string log = file + "." + mode.substr(1) + ".log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* argv[] = {program.data(), const_cast<char*>(mode.c_str()),
                    const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = 0;
    int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return -1;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    if (text.find("status=OK\n") == std::string::npos) return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_SecurityHelperPeak(benchmark::State& state) {
    Trees trees(state.range(0));
    double exported = 0, imported = 0;
    for (auto _ : state) {
        exported = peak_mb("-export", trees.list);
        imported = peak_mb("-import", trees.exported);
        if (exported < 0 || imported < 0) {
            state.SkipWithError("the helper failed");
            return;
        }
    }
    state.counters["export_peak_MB"] = exported;
    state.counters["import_peak_MB"] = imported;
    state.counters["export_B_per_file"] =
        exported * 1048576.0 / static_cast<double>(state.range(0));
    state.counters["import_B_per_file"] =
        imported * 1048576.0 / static_cast<double>(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SecurityHelperPeak)
    ->ArgName("files")
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
