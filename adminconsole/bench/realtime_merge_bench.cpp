// A sons answer of 2,000 jobs merged into the continuous update window's
// data set that already holds them, 10% of them changed, against
// rebuilding the data set from the same answer (the anchor). Goal: the
// merge takes at most a quarter of the rebuild.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "cf_text.h"
#include "core/joblists/query_doc.h"
#include "core/joblists/realtime_details.h"
#include "keytables.h"
#include "plantables.h"

namespace {

constexpr int kSons = 2000;

struct Buffers {
    std::string id, job, scheduler;
};

// The strings are made on the first call and kept for the life of the process, so both benchmarks
// and all their passes read the same buffers.
const std::vector<Buffers>& Jobs() {
    static const std::vector<Buffers> jobs = [] {
        std::vector<Buffers> made;
        for (int i = 1; i <= kSons; ++i) {
            actest::CfText scheduler(get_query_fields_table(), get_Num_QueryFields());
            scheduler.text(10203, std::to_string(i)).number(10708, 4).number(10103, 2);
            actest::CfText job(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
            job.text(502, "edge" + std::to_string(i)).text(503, "an edge of the shops");
            made.push_back({std::to_string(i), job.str(), scheduler.str()});
        }
        return made;
    }();
    return jobs;
}

class Answer : public SonsAnswer {
  public:
    explicit Answer(int changedEvery) : m_changedEvery(changedEvery) {}
    bool NextJob(SonsJob& job) override {
        // An answer is read once: m_next has no reset, so a merge needs a new Answer, and running
        // out leaves job untouched.
        if (m_next >= Jobs().size()) return false;
        const Buffers& next = Jobs()[m_next];
        // Positions count from 0. With m_changedEvery at 10, jobs 0, 10, up to 1990 are marked
        // changed, 200 of 2,000; with 1 each job is. It must not be 0, as it is the divisor.
        job = SonsJob{CString::FromUTF8(next.id.c_str()), next.job.c_str(), next.scheduler.c_str(),
                      m_next % m_changedEvery == 0};
        ++m_next;
        return true;
    }

  private:
    int m_changedEvery;
    size_t m_next = 0;
};

struct Grid {
    Grid() : sons(data, [] { return std::make_unique<CQueryDoc>(); }) { AddSonsFields(data); }
    // The body runs before the members are destroyed, so the list items go while both data and
    // sons still exist.
    ~Grid() { sons.RemoveListItems(); }
    // Must stay declared before sons, whose constructor is handed it.
    DataSet data;
    CRealTimeSons sons;
};

void BM_RebuildAll(benchmark::State& state) {
    for (auto _ : state) {
        Grid grid;
        Answer answer(1);
        grid.sons.Merge(answer, false, nullptr);
        if (grid.data.RecordCount() != kSons) state.SkipWithError("rows were lost");
    }
}
BENCHMARK(BM_RebuildAll)->Unit(benchmark::kMillisecond);

void BM_MergeTenPercentChanged(benchmark::State& state) {
    Grid grid;
    Answer first(1);
    // Fills the grid outside the timed loop, so the passes below meet rows that already exist.
    grid.sons.Merge(first, false, nullptr);
    for (auto _ : state) {
        Answer answer(10);
        grid.sons.Merge(answer, true, nullptr);
        // 2000 / 10 = 200, the number of jobs that Answer(10) marks.
        if (grid.sons.RowsWritten() != kSons / 10) state.SkipWithError("wrong rows rewritten");
    }
    if (grid.data.RecordCount() != kSons) state.SkipWithError("rows were lost");
}
BENCHMARK(BM_MergeTenPercentChanged)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
