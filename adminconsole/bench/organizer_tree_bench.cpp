// Loading one group of 5,000 hosts into the Organizer's tree (the level
// read from the organizer, a node and a sorted item per host, the looks of
// the visible ones) against the anchor: reading the same level with
// nodelink_get_controller_tree alone. Goal: within 3 times the anchor.
// The organizer is a connection server on loopback under TLS; needs a
// display (run it under xvfb-run), without one it says so and ends.
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "baselib/errors.h"
#include "bench_support.h"
#include "core/shell/console_globals.h"
#include "hub_test.h"
#include "nodelink.h"
#include "organizer/tree_ctrl.h"
#include "organizer/tree_node.h"
#include "shell/communication.h"

namespace {

constexpr int kHosts = 5000;

// The organizer with one group of kHosts node files.
struct Organizer {
    Organizer() {
        group = install.path("EM/master/farm");
        std::filesystem::create_directories(group);
        for (int i = 0; i < kHosts; ++i) std::ofstream(group + "/host" + std::to_string(i)) << "\n";
        g_consoleGlobals.pCommunication = new CCommunication;
        g_consoleGlobals.pCommunication->m_session = hubtest::connect_root_session(server, install);
    }
    ~Organizer() {
        hubtest::end_session(g_consoleGlobals.pCommunication->m_session);
        g_consoleGlobals.pCommunication->m_session = nullptr;
        delete g_consoleGlobals.pCommunication;
        g_consoleGlobals.pCommunication = nullptr;
    }
    bool connected() const { return g_consoleGlobals.pCommunication->m_session != nullptr; }

    hubtest::Installation install;
    hubtest::Server server;
    std::string group;
};

Organizer* g_organizer = nullptr;

void BM_ReadLevelAlone(benchmark::State& state) {
    nodelink_session* session = OrganizerSession();
    for (auto _ : state) {
        nodelink_tree_entry* entries = nullptr;
        int count = 0;
        if (nodelink_get_controller_tree(session, g_organizer->group.c_str(), 1, 1, 0, 0, &entries,
                                         &count) != 1 ||
            count != kHosts) {
            state.SkipWithError(err_get_error_msg());
            break;
        }
        nodelink_free_controller_tree(&entries, count);
    }
}
BENCHMARK(BM_ReadLevelAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_LoadGroupIntoTree(benchmark::State& state) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(400, 600));
    auto* tree = new CMyTreeCtrl(frame, wxID_ANY, wxTR_HAS_BUTTONS | wxTR_EDIT_LABELS);
    frame->Show();
    // The master directory's level, as the view loads it; then the group.
    if (!tree->AddTreeLevel()) {
        state.SkipWithError("the master directory did not load");
        frame->Destroy();
        return;
    }
    wxTreeItemId root = tree->FindChildItem(tree->GetRootItem(), "farm");
    for (auto _ : state) {
        state.PauseTiming();
        tree->DeleteChildItems(root);
        tree->SetItemChildren(root, true);
        state.ResumeTiming();
        if (!tree->AddTreeLevel(root) || tree->GetChildrenCount(root, false) != kHosts) {
            state.SkipWithError("the group did not load");
            break;
        }
        tree->SortChildrenByKind(root);
        tree->Expand(root);
        tree->UpdateItemLooks();
    }
    frame->Destroy();
}
BENCHMARK(BM_LoadGroupIntoTree)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::printf("organizer_tree_bench: no display (run it under xvfb-run)\n");
        return 0;
    }
    int wxArgc = 1;
    char name[] = "organizer_tree_bench";
    char* wxArgv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(wxArgc, wxArgv)) return 1;
    g_consoleGlobals.captureMessages = 1;
    g_consoleGlobals.appType = kEditionQMT;
    {
        Organizer organizer;
        if (!organizer.connected()) {
            std::printf("organizer_tree_bench: no organizer session: %s\n", err_get_error_msg());
            return 1;
        }
        g_organizer = &organizer;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_organizer = nullptr;
    }
    wxEntryCleanup();
    return 0;
}
