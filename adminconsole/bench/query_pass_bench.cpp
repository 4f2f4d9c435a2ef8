// One merge pass of the job-list query thread over 10,000 listed jobs: with
// 100 of them changed, against one that refills every row (every job
// changed). The list's steps run on a thread of their own, as a view's run
// on the GUI thread. Goal: the pass with 100 changed jobs takes under 10%
// of the full refill.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/joblists/rep_mask.h"
#include "core/shell/console_globals.h"
#include "fake_job_list.h"

namespace {

using actest::CountingQueryThread;
using actest::FakeJobList;
using actest::ScriptedCenter;

constexpr int kJobs = 10000;

const std::vector<actest::ScriptedJob>& Answer() {
    static const std::vector<actest::ScriptedJob> jobs = [] {
        std::vector<actest::ScriptedJob> made;
        made.reserve(kJobs);
        for (int i = 1; i <= kJobs; ++i) {
            made.push_back(actest::ReplicationJob(std::to_string(i), "job" + std::to_string(i)));
        }
        return made;
    }();
    return jobs;
}

void RunPasses(benchmark::State& state, int changed) {
    g_consoleGlobals.appType = kEditionQMT;
    FakeJobList list;
    auto owned = std::make_unique<ScriptedCenter>(&list);
    ScriptedCenter* center = owned.get();
    auto thread = std::make_shared<CountingQueryThread>(std::move(owned));
    thread->SetListView(&list);
    list.withProgress = false;
    if (!thread->Start()) {
        state.SkipWithError("the query thread did not start");
        return;
    }
    center->answer = Answer();
    auto request = [&](CRepMask* mask) {
        const int before = thread->Handled();
        thread->Post({ID_THREAD_INIT_QUERY_REQUEST, reinterpret_cast<uintptr_t>(mask), 0});
        thread->WaitHandled(before + 1, std::chrono::seconds(600));
    };
    request(new CRepMask(0x7FF));  // the first load lists every job
    for (int i = 0; i < kJobs; ++i) center->answer[i].changed = i < changed;
    for (auto _ : state) request(nullptr);
    if (list.rows.size() != static_cast<size_t>(kJobs)) state.SkipWithError("rows were lost");
    state.counters["rows"] = static_cast<double>(list.rows.size());
    thread->EndByForce();
    thread->WaitForEnd(std::chrono::seconds(30));
}

void BM_PassWith100Changed(benchmark::State& state) {
    RunPasses(state, 100);
}
void BM_PassRefillingAll(benchmark::State& state) {
    RunPasses(state, kJobs);
}

BENCHMARK(BM_PassWith100Changed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PassRefillingAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
