// Sends from a worker to a window: the worker waits while the GUI thread
// runs the window's handler. Goal: 10,000 round trips, under 50 us each,
// with the GUI thread in one of its waits (a console event loop stands in
// for the toolkit's). Both sides spin briefly before they sleep; without
// that, two wake-ups a round trip cost 40 to 80 us on a loaded machine.
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/init.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ui/console_app.h"
#include "ui/thread_messages.h"
#include "ui/window_thread.h"

namespace {

constexpr int kSends = 10000;

class Echo : public wxEvtHandler {
  public:
    Echo() {
        Bind(ui::EVT_CONSOLE_MESSAGE, [](ui::MessageEvent& event) {
            event.SetResult(static_cast<intptr_t>(event.GetWParam()));
        });
    }
};

void BM_SendToWindowRoundTrips(benchmark::State& state) {
    Echo window;
    ui::WindowRef ref(&window);
    std::chrono::duration<double, std::micro> spent{0};
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::atomic<bool> done{false};
        std::thread worker([&] {
            for (int i = 0; i < kSends; ++i) {
                benchmark::DoNotOptimize(
                    ui::SendToWindow(ref, {0x8200, static_cast<uintptr_t>(i), 0}));
            }
            done = true;
            wxTheApp->WakeUpIdle();
        });
        ui::ServeEventsUntil([&] { return done.load(); }, std::nullopt);
        worker.join();
        spent += std::chrono::steady_clock::now() - start;
    }
    state.SetItemsProcessed(state.iterations() * kSends);
    state.counters["us_per_send"] =
        spent.count() / static_cast<double>(state.iterations() * kSends);
}
BENCHMARK(BM_SendToWindowRoundTrips)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    static char name[] = "console_send_bench";
    char* wxArgv[] = {name, nullptr};
    int wxArgc = 1;
    wxApp::SetInstance(new ui::ThreadDispatchingApp<wxAppConsole>);
    if (!wxEntryStart(wxArgc, wxArgv) || !wxTheApp->CallOnInit()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
