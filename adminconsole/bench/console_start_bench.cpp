// The console's start as its host runs it: gui_start, then the event loop
// to its first idle turn (the moment the host's start check prints the
// window's title), connected to a connection server on loopback under TLS
// by the default connection. Goal: under 2 s. Needs a display (run it under xvfb-run); without one
// it says so and ends.
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "baselib/registry.h"
#include "bench_support.h"
#include "core/shell/console_globals.h"
#include "hub_test.h"
#include "keytables.h"
#include "shell/communication.h"
#include "shell/connection_defaults.h"
#include "shell/debug_class.h"
#include "shell/gui_entry.h"
#include "shell/preferences_doc.h"

namespace {

void SetMachineText(const char* key, const char* name, const std::string& text) {
    new_reg_set_key_value(key, name, REG_SZ, text.c_str(), static_cast<uint32_t>(text.size() + 1),
                          REG_ROOT_LOCAL_MACHINE, 0);
}

// Runs the event loop up to its first idle turn: every event the start left
// pending, then the idle processing.
void RunToFirstIdle() {
    wxEventLoop loop;
    wxEventLoopActivator active(&loop);
    while (loop.Pending()) loop.Dispatch();
    wxTheApp->ProcessIdle();
}

// What a start leaves, so that the next one begins afresh.
void EndConsole() {
    delete g_consoleGlobals.pCommunication;
    g_consoleGlobals.pCommunication = nullptr;
    delete g_consoleGlobals.pPreferencesDoc;
    delete g_consoleGlobals.pMainTrace;
    g_consoleGlobals.pPreferencesDoc = nullptr;
    g_consoleGlobals.pMainTrace = nullptr;
}

void BM_GuiStartToFirstIdle(benchmark::State& state) {
    hubtest::Installation install;
    hubtest::Server server;
    std::filesystem::create_directories(install.path("console/preferences"));
    for (const char* key : {"SOFTWARE\\Vantorix\\J5", "SOFTWARE\\Vantorix\\NVO"})
        SetMachineText(key, "RootDir", install.root());
    keytables_names_clean();
    gui_set_dll_app_type(kEditionQMT);
    // The default connection: the server as root (trusted without a
    // password), the dialog not shown.
    new_reg_set_key("SOFTWARE\\Vantorix");
    SetRegistryKeys("127.0.0.1", "root", CString(), CString(), TRUE, TRUE, server.port());
    SetRegistryShowFlag(FALSE);
    for (auto _ : state) {
        if (!gui_start() || !GetCommunication()->IsConnected()) {
            state.SkipWithError("the console did not start connected");
            break;
        }
        RunToFirstIdle();
        state.PauseTiming();
        EndConsole();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GuiStartToFirstIdle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::printf("console_start_bench: no display (run it under xvfb-run)\n");
        return 0;
    }
    int wxArgc = 1;
    char name[] = "console_start_bench";
    char* wxArgv[] = {name, nullptr};
    if (!wxEntryStart(wxArgc, wxArgv)) return 1;
    g_consoleGlobals.captureMessages = 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
