// Continuous update's failed-files list: 100,000 failed names of a transfer
// nack file (the source prefix taken off, sorted and made unique without
// regard to case, written) against `sort -f -u` of the same names.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "realtime/realtime.h"

namespace fs = std::filesystem;
namespace nacks = jobengine::nacks;

namespace {

constexpr const char* kSource = "/srv/source";

// A nack file of the given size, one name in ten failed twice, in an order
// the transfer streams could give.
struct NackFile {
    explicit NackFile(int names) {
        err_init();
        std::string pattern = (fs::temp_directory_path() / "vxnackbench-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        FILE* nack = fopen((dir + "/zlane_nack.rpl").c_str(), "w");
        FILE* bare = fopen((dir + "/names").c_str(), "w");
        for (int i = 0; i < names; ++i) {
            int n = static_cast<int>((i * 7919L) % names);
            if (i % 10 == 9) n = i - 1;
            fprintf(nack, "%s/Dir%04d/File%08d.dat\n", kSource, n / 50, n);
            fprintf(bare, "Dir%04d/File%08d.dat\n", n / 50, n);
        }
        fclose(nack);
        fclose(bare);
    }
    ~NackFile() { fs::remove_all(dir); }
    std::string dir;
};

void BM_NormaliseFailedFiles(benchmark::State& state) {
    NackFile file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        FILE* in = fopen((file.dir + "/zlane_nack.rpl").c_str(), "r");
        std::vector<std::string> lines, entries;
        if (!in || !nacks::read_lines(in, &lines)) state.SkipWithError("read failed");
        if (in) fclose(in);
        entries.reserve(lines.size());
        std::string entry;
        for (const std::string& line : lines)
            if (nacks::entry_of_line(line, kSource, '/', false, &entry)) entries.push_back(entry);
        nacks::normalize(&entries, false);
        FILE* out = fopen((file.dir + "/curr_nacks_list.rpl").c_str(), "w");
        for (const std::string& name : entries) {
            fputs(name.c_str(), out);
            fputc('\n', out);
        }
        fclose(out);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NormaliseFailedFiles)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SortFoldUnique(benchmark::State& state) {
    NackFile file(static_cast<int>(state.range(0)));
    std::string command = "LC_ALL=C sort -f -u " + file.dir + "/names > " + file.dir + "/sorted";
    for (auto _ : state)
        if (system(command.c_str()) != 0) state.SkipWithError("sort failed");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortFoldUnique)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
