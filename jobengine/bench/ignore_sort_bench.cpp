// The sort of a snapshot producer's ignore list of 1,000,000 entries in the
// comparison's order (element by element, Unix pair) against
// `LC_ALL=C sort` of the same list.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "jobengine.h"

namespace fs = std::filesystem;

namespace {

struct IgnoreList {
    explicit IgnoreList(int entries) {
        err_init();
        std::string pattern = (fs::temp_directory_path() / "vxignorebench-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        original = dir + "/original.rpl";
        FILE* file = fopen(original.c_str(), "w");
        // A shuffled order, as a producer's walk of several trees gives.
        for (int i = 0; i < entries; ++i) {
            long n = (i * 7919L) % entries;
            fprintf(file, "I F dir%04ld/sub%02ld/file%08ld.tmp\n", n / 1000, n % 37, n);
        }
        fclose(file);
        work = dir + "/ignore.rpl";
    }
    ~IgnoreList() { fs::remove_all(dir); }
    void fresh_copy() const { fs::copy_file(original, work, fs::copy_options::overwrite_existing); }
    std::string dir, original, work;
};

void BM_SortIgnoreList(benchmark::State& state) {
    IgnoreList list(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        list.fresh_copy();
        state.ResumeTiming();
        if (!sort_and_replace_ignore_file(list.work.c_str(), "Unix"))
            state.SkipWithError("sort failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortIgnoreList)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SystemSort(benchmark::State& state) {
    IgnoreList list(static_cast<int>(state.range(0)));
    std::string command = "LC_ALL=C sort -o " + list.work + " " + list.work;
    for (auto _ : state) {
        state.PauseTiming();
        list.fresh_copy();
        state.ResumeTiming();
        if (system(command.c_str()) != 0) state.SkipWithError("sort failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SystemSort)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
