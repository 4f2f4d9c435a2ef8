// A sons answer of 2,000 edge rollbacks merged into a distribution
// rollback details window's sons data set that already holds them, 10% of
// them changed, against building the data set afresh from the same answer
// (the anchor). Goal: the merge takes at most half of the rebuild.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cf_text.h"
#include "core/rollbacks/sons_list.h"
#include "core/shell/console_globals.h"
#include "keytables.h"
#include "plantables.h"

namespace {

constexpr int kSons = 2000;

struct Buffers {
    std::string id;
    std::string job;
    std::string scheduler;
};

const std::vector<Buffers>& Answer() {
    static const std::vector<Buffers> answer = [] {
        std::vector<Buffers> made;
        for (int i = 1; i <= kSons; ++i) {
            actest::CfText scheduler(get_query_fields_table(), get_Num_QueryFields());
            scheduler.text(10203, std::to_string(i))
                .number(10708, 512)
                .number(10103, 2)
                .number(10501, 1700000000 + i);
            actest::CfText job(GetEdgeRolbckTable(), GetEdgeRolbckNum());
            job.text(2, "undo edge " + std::to_string(i))
                .text(601, "edge" + std::to_string(i))
                .number(201, 60);
            made.push_back({std::to_string(i), job.str(), scheduler.str()});
        }
        return made;
    }();
    return answer;
}

// The position lives in the caller's variable, which must outlive the returned function. Making a
// reader sets it back to 0, so one variable serves all passes, but two readers on it at once would
// disturb each other.
EdgeAnswer Reader(size_t* next, int changedEvery) {
    *next = 0;
    return [next, changedEvery](EdgeAnswerJob* job) {
        const auto& answer = Answer();
        if (*next >= answer.size()) return false;
        const Buffers& son = answer[*next];
        job->id = CString::FromUTF8(son.id.c_str());
        job->jobBuffer = son.job.c_str();
        job->schedulerBuffer = son.scheduler.c_str();
        // The test for a positive changedEvery comes first, so 0 means that nothing changed and
        // never reaches the modulo. With 10, positions 0, 10, up to 1990 are changed, 200 of
        // 2,000.
        job->changed = changedEvery > 0 && *next % static_cast<size_t>(changedEvery) == 0;
        ++*next;
        return true;
    };
}

struct Sons {
    Sons() : list(data, nullptr, nullptr) { DefineRollbackSonsFields(data); }
    // Runs before the members are destroyed, while the list can still reach data.
    ~Sons() { list.RemoveListItems(); }
    // Declared before list, which is constructed from it and so must be destroyed first.
    DataSet data;
    RollbackSonsList list;
};

void BM_RebuildDataSet(benchmark::State& state) {
    size_t next = 0;
    for (auto _ : state) {
        Sons sons;
        // Each pass starts from an empty data set, so defining the fields and removing the rows
        // are part of the anchor's time.
        sons.list.Merge(Reader(&next, 1), false);
        if (sons.data.RecordCount() != kSons) state.SkipWithError("rows were lost");
    }
}
BENCHMARK(BM_RebuildDataSet)->Unit(benchmark::kMillisecond);

void BM_MergeTenPercentChanged(benchmark::State& state) {
    size_t next = 0;
    Sons sons;
    // The first fill is not timed; the loop then merges the same ids again.
    sons.list.Merge(Reader(&next, 1), false);
    for (auto _ : state) {
        sons.list.Merge(Reader(&next, 10), true);
    }
    // Checked once after the loop, outside the timing: repeated ids must not have added rows.
    if (sons.data.RecordCount() != kSons) state.SkipWithError("rows were lost");
}
BENCHMARK(BM_MergeTenPercentChanged)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
