// A preview list of 100,000 lines (directories of 50 files, three levels
// deep) loaded into the preview tree, against reading the same text line by
// line with std::getline and splitting each line at its blanks and
// separators (the anchor). Goal: the load takes at most five times the
// anchor.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/distributions/preview_list.h"

namespace {

constexpr int kLines = 100000;

const std::string& ListText() {
    static const std::string text = [] {
        std::string out;
        for (int n = 0; n < kLines; ++n) {
            const int dir = n / 50;
            out += "T F " + std::to_string(1000 + n) + " top" + std::to_string(dir / 40) + "/mid" +
                   std::to_string(dir) + "/file_" + std::to_string(n) + ".dat\n";
        }
        return out;
    }();
    return text;
}

void BM_GetlineSplit(benchmark::State& state) {
    for (auto _ : state) {
        std::istringstream in(ListText());
        std::string line;
        std::vector<std::string> parts;
        size_t pieces = 0;
        while (std::getline(in, line)) {
            parts.clear();
            size_t at = 0;
            for (size_t cut = line.find_first_of(" /"); cut != std::string::npos;
                 cut = line.find_first_of(" /", at)) {
                parts.emplace_back(line, at, cut - at);
                at = cut + 1;
            }
            parts.emplace_back(line, at);
            pieces += parts.size();
        }
        benchmark::DoNotOptimize(pieces);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_GetlineSplit)->Unit(benchmark::kMillisecond);

void BM_PreviewTreeLoad(benchmark::State& state) {
    PreviewTree tree;
    tree.SetPreviewFile("bench.list", "/src");
    for (auto _ : state) {
        const PreviewTree::LoadResult result = tree.LoadText(ListText());
        benchmark::DoNotOptimize(result.ok);
        benchmark::DoNotOptimize(tree.GetSize());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_PreviewTreeLoad)->Unit(benchmark::kMillisecond);

}  // namespace
