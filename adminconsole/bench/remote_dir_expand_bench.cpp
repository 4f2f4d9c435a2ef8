// The remote directory browser opening a directory of 10,000 entries (the
// listing read into the tree model, sorted, and shown in the multi-selection
// tree) against filling a plain wxTreeCtrl with the same 10,000 names (the
// anchor). Goal: within twice the anchor. Needs an X display (xvfb-run).
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/treectrl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "admintools/remote_dir_browser.h"
#include "controls/ms_tree_ctrl.h"
#include "core/shell/console_globals.h"
#include "ui/console_app.h"

namespace {

constexpr int kEntries = 10000;

std::vector<std::string> Names() {
    std::vector<std::string> names;
    // 7919 shares no factor with 10,000, so the products modulo 10,000 give each number from 0 to
    // 9999 once, in a scattered order: 0, 7919, 5838, 3757 and so on. The sort therefore has work
    // to do and no name repeats. The largest product, about 79 million, fits an int.
    for (int i = 0; i < kEntries; ++i)
        names.push_back("directory_" + std::to_string(i * 7919 % kEntries));
    return names;
}

// A remote host with one directory of kEntries directories below "/".
class WideHost : public RemoteBrowseHost {
  public:
    BOOL IsWindows() override { return FALSE; }
    CString Separator() override { return "/"; }
    CString HostName() override { return "bench"; }
    BOOL Drives(std::vector<RemoteDrive>& drives) override {
        drives.push_back({"/", "", ""});
        return TRUE;
    }
    BOOL DirectoryExists(const CString&, BOOL& exists) override {
        exists = TRUE;
        return TRUE;
    }
    BOOL List(const CString& path, BOOL, std::vector<RemoteTreeEntry>& entries) override {
        // A path other than the root succeeds with no entries, so it reads as an empty directory
        // and not as an error.
        if (path != "/") return TRUE;
        static const std::vector<std::string> names = Names();
        for (const std::string& name : names) entries.push_back({1, 0, CString("/") + name});
        return TRUE;
    }
};

void BM_PlainTreeFill(benchmark::State& state) {
    const std::vector<std::string> names = Names();
    for (auto _ : state) {
        state.PauseTiming();
        auto* frame = new wxFrame(nullptr, wxID_ANY, "anchor");
        auto* tree = new wxTreeCtrl(frame, wxID_ANY);
        wxTreeItemId root = tree->AddRoot("/");
        state.ResumeTiming();
        for (const std::string& name : names) {
            wxTreeItemId item = tree->AppendItem(root, wxString::FromUTF8(name), 0, 1);
            // Marks the item as expandable without giving it children, as a directory not yet read
            // would be.
            tree->SetItemHasChildren(item, true);
        }
        tree->SortChildren(root);
        tree->Expand(root);
        state.PauseTiming();
        frame->Destroy();
        // Destroy only schedules a top-level window for deletion. The idle pass deletes it, so
        // frames don't pile up from one iteration to the next.
        wxTheApp->ProcessIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlainTreeFill)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BrowserExpand(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto browser = std::make_unique<CRemoteDirBrowser>();
        browser->SetBrowseHost(std::make_unique<WideHost>());
        if (!browser->CreateFromTemplate()) {
            state.SkipWithError("no browser");
            return;
        }
        auto* tree = dynamic_cast<CMSTreeCtrl*>(browser->GetDlgItem(IDC_REMOTE_DIR_TREE));
        // WideHost reports a single drive, "/", so the first top item is the directory to open.
        wxTreeItemId root = browser->ItemOf(browser->Model()->TopItems()[0]);
        state.ResumeTiming();
        // The expansion is the only step timed; building the browser, checking the result and
        // tearing down all run with the timer paused.
        tree->Expand(root);
        state.PauseTiming();
        if (browser->Model()->Children(browser->Model()->TopItems()[0]).size() != kEntries)
            state.SkipWithError("not all entries shown");
        browser.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BrowserExpand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    // A missing display ends the run with 0, so a machine without X doesn't report a failure.
    if (display == nullptr || *display == '\0') {
        std::printf("remote_dir_expand_bench: no display (run it under xvfb-run)\n");
        return 0;
    }
    // wxWidgets gets an argument list of its own, holding just the name, which leaves the real
    // command line whole for benchmark::Initialize.
    int wxArgc = 1;
    char name[] = "remote_dir_expand_bench";
    char* wxArgv[] = {name, nullptr};
    // The application object must be set before wxEntryStart, which uses the instance it finds.
    wxApp::SetInstance(new ui::ConsoleApp);
    if (!wxEntryStart(wxArgc, wxArgv) || !wxTheApp->CallOnInit()) return 1;
    g_consoleGlobals.captureMessages = 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
