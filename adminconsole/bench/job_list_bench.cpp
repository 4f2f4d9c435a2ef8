// The job list's update passes on the screen (run under Xvfb): the first
// fill of 10,000 rows, each reached through SendToWindow from the pass's
// worker (goal: under 2 s), and a pass over the same 10,000 jobs with 100
// of them changed (goal: under 50 ms on the GUI thread). The answers are
// copied answers of the QMT view's own pass; the steps are the query
// thread's.
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "baselib/registry.h"
#include "cf_text.h"
#include "core/joblists/query_doc.h"
#include "core/shell/console_globals.h"
#include "joblists/listdisplay_qmt.h"
#include "joblists/query.h"
#include "keytables.h"
#include "plantables.h"
#include "shell/preferences_doc.h"
#include "shell/thread_list.h"
#include "ui/console_app.h"
#include "ui/window_thread.h"

namespace {

int kJobs = 10000;
constexpr int kChanged = 100;

std::vector<CopiedQueryJob> Answer(int changedEvery) {
    std::vector<CopiedQueryJob> jobs;
    for (int i = 1; i <= kJobs; ++i) {
        CopiedQueryJob job;
        const std::string id = std::to_string(i);
        job.id = id;
        actest::CfText scheduler(get_query_fields_table(), get_Num_QueryFields());
        scheduler.text(10203, id).number(10708, CVS_QMT_CORE).number(10103, kJobRunning);
        actest::CfText file(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
        file.text(502, "job " + id);
        job.schedulerBuffer = scheduler.str();
        job.jobBuffer = file.str();
        job.hasJobBuffer = job.hasSchedulerBuffer = true;
        job.changed = changedEvery > 0 && i % changedEvery == 0;
        jobs.push_back(std::move(job));
    }
    return jobs;
}

// The pass's whole time; `gui` gets the time its steps took on the GUI
// thread.
double RunPass(CListDisplayQMT& list, std::vector<CopiedQueryJob> jobs, double* gui = nullptr) {
    const int64_t before = list.StepTimeCounter()->load();
    auto start = std::chrono::steady_clock::now();
    std::shared_ptr<ui::Waitable> pass = StartDisplayPass(list, std::move(jobs));
    if (!pass) return -1;
    // The toolkit's own loop, as the console's main loop serves the sends.
    wxGUIEventLoop loop;
    wxTimer check;
    check.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!IsThreadActive(pass)) loop.Exit();
    });
    check.Start(2);
    loop.Run();
    if (gui) *gui += static_cast<double>(list.StepTimeCounter()->load() - before) / 1000.0;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

struct Console {
    wxFrame* frame = nullptr;
    CListDisplayQMT* list = nullptr;
    Console() {
        frame =
            new wxFrame(nullptr, wxID_ANY, "job list bench", wxDefaultPosition, wxSize(900, 600));
        list = new CListDisplayQMT;
        list->Create(frame);
        list->InitializeListHeaders();
        frame->Show();
    }
    ~Console() { frame->Destroy(); }
};

void BM_FirstFillOf10000Rows(benchmark::State& state) {
    Console console;
    const std::vector<CopiedQueryJob> answer = Answer(0);
    double spent = 0;
    double gui = 0;
    for (auto _ : state) {
        spent += RunPass(*console.list, answer, &gui);
        state.PauseTiming();
        if (console.list->GetItemCount() != kJobs) state.SkipWithError("rows missing");
        console.list->RemoveListItems();
        state.ResumeTiming();
    }
    state.counters["ms_per_fill"] = spent / static_cast<double>(state.iterations());
    state.counters["gui_ms_per_fill"] = gui / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FirstFillOf10000Rows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PassWith100ChangedOf10000(benchmark::State& state) {
    Console console;
    RunPass(*console.list, Answer(0));
    const std::vector<CopiedQueryJob> answer = Answer(kJobs / kChanged);
    double spent = 0;
    double gui = 0;
    for (auto _ : state) spent += RunPass(*console.list, answer, &gui);
    state.counters["ms_per_pass"] = spent / static_cast<double>(state.iterations());
    state.counters["gui_ms_per_pass"] = gui / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PassWith100ChangedOf10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    // VX_BENCH_JOBS: fewer rows, to see how a pass scales.
    if (const char* jobs = std::getenv("VX_BENCH_JOBS"))
        kJobs = std::max(kChanged, std::atoi(jobs));
    // A registry and installation of its own, as the tests have.
    const std::string dir = std::filesystem::temp_directory_path() / "job_list_bench";
    std::filesystem::create_directories(dir + "/root/console/preferences");
    setenv("VX_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
    setenv("VX_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    const std::string root = dir + "/root";
    new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                          static_cast<uint32_t>(root.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
    new_reg_set_key("SOFTWARE\\Vantorix");
    keytables_names_clean();
    static char name[] = "job_list_bench";
    char* wxArgv[] = {name, nullptr};
    int wxArgc = 1;
    wxApp::SetInstance(new ui::ConsoleApp);
    if (!wxEntryStart(wxArgc, wxArgv) || !wxTheApp->CallOnInit()) return 1;
    InitConsoleGlobals();
    g_consoleGlobals.appType = kEditionQMT;
    g_consoleGlobals.captureMessages = 1;
    g_consoleGlobals.pPreferencesDoc = new CPreferencesDoc;
    CJobListCtrl::SetQueryFactory([](CJobListCtrl&) { return nullptr; });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ui::PumpEvents();
    wxEntryCleanup();
    return 0;
}
