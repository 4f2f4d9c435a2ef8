// A sons answer of 2,000 edges merged into a distribution details window's
// edge list that already holds them, 10% of them changed, against filling
// 2,000 rows afresh from the same answer (the anchor). The list is a plain
// row store, so the figures are the merge's own cost. Goal: the merge
// takes at most a quarter of the fill.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cf_text.h"
#include "core/distributions/edge_list_model.h"
#include "core/shell/console_globals.h"
#include "keytables.h"
#include "plantables.h"

namespace {

// Both benchmarks drive MergeEdgeAnswer over the same prebuilt answer and differ in the store they
// merge into. Answer builds the cf buffers once, Reader deals them out one edge per call through a
// cursor held by the benchmark, and Rows receives the row changes. The fill starts each iteration
// with an empty store, while the merge keeps one filled store for the whole run.
constexpr int kEdges = 2000;

class Rows : public EdgeListRows {
  public:
    int GetRowCount() override { return static_cast<int>(rows.size()); }
    CQueryDoc* GetRecord(int row) override { return rows[static_cast<size_t>(row)].get(); }
    BOOL ChangeRow(int row) override {
        // Formatting a cell gives each changed row some text work, and the running total reaches
        // DoNotOptimize, so that work can't be optimized away.
        cells += EdgeCellText(*rows[static_cast<size_t>(row)], kEdgeName, 781).length();
        return TRUE;
    }
    int AppendRow(CQueryDoc* record) override {
        // The store owns the record from here on; DeleteRow or the end of Rows frees it.
        rows.emplace_back(record);
        ChangeRow(GetRowCount() - 1);
        return GetRowCount() - 1;
    }
    void DeleteRow(int row) override { rows.erase(rows.begin() + row); }
    void Sort() override {
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            return CompareEdges(*a, *b, kEdgeName, true) < 0;
        });
    }
    std::vector<std::unique_ptr<CQueryDoc>> rows;
    size_t cells = 0;
};

struct Buffers {
    std::string id;
    std::string job;
    std::string scheduler;
};

const std::vector<Buffers>& Answer() {
    static const std::vector<Buffers> answer = [] {
        std::vector<Buffers> made;
        for (int i = 1; i <= kEdges; ++i) {
            actest::CfText scheduler(get_query_fields_table(), get_Num_QueryFields());
            // For i = 7, field 10203 holds "7", the same text as Buffers::id, and job field 502
            // holds "edge7".
            scheduler.text(10203, std::to_string(i)).number(10708, 1).number(10103, 2);
            actest::CfText job(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
            job.text(502, "edge" + std::to_string(i)).text(503, "a description of the edge");
            made.push_back({std::to_string(i), job.str(), scheduler.str()});
        }
        return made;
    }();
    return answer;
}

// Creating a reader rewinds the cursor, so each pass starts at the first edge. The returned
// function keeps the pointer, so the caller's cursor must outlive it.
EdgeAnswer Reader(size_t* next, int changedEvery) {
    *next = 0;
    return [next, changedEvery](EdgeAnswerJob* job) {
        const auto& answer = Answer();
        if (*next >= answer.size()) return false;
        const Buffers& edge = answer[*next];
        job->id = CString::FromUTF8(edge.id.c_str());
        // These pointers borrow from the static answer, which is never altered, so they stay valid
        // after the call.
        job->jobBuffer = edge.job.c_str();
        job->schedulerBuffer = edge.scheduler.c_str();
        // With changedEvery 10, positions 0, 10, up to 1990 are marked, 200 of 2,000; 1 marks all.
        // Testing for 0 first avoids a modulo by zero.
        job->changed = changedEvery > 0 && *next % static_cast<size_t>(changedEvery) == 0;
        ++*next;
        return true;
    };
}

void BM_FillAfresh(benchmark::State& state) {
    g_consoleGlobals.appType = kEditionQMT;
    size_t next = 0;
    for (auto _ : state) {
        Rows rows;
        MergeEdgeAnswer(rows, Reader(&next, 1), false, nullptr);
        if (rows.GetRowCount() != kEdges) state.SkipWithError("rows were lost");
        benchmark::DoNotOptimize(rows.cells);
    }
}
BENCHMARK(BM_FillAfresh)->Unit(benchmark::kMillisecond);

void BM_MergeTenPercentChanged(benchmark::State& state) {
    g_consoleGlobals.appType = kEditionQMT;
    size_t next = 0;
    Rows rows;
    // This untimed fill puts all the ids in the store, so the timed passes meet existing rows.
    MergeEdgeAnswer(rows, Reader(&next, 1), false, nullptr);
    for (auto _ : state) {
        MergeEdgeAnswer(rows, Reader(&next, 10), false, nullptr);
        benchmark::DoNotOptimize(rows.cells);
    }
    if (rows.GetRowCount() != kEdges) state.SkipWithError("rows were lost");
}
BENCHMARK(BM_MergeTenPercentChanged)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
