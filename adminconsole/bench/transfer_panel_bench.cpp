// The transfer progress panel refreshed from a detail record of 64 streams
// (texts, bars, the stream list rebuilt with the view kept), against a
// plain report list refilled with the same rows. Goal: within 2 times the
// plain refill. Needs an X display.
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/listctrl.h>

#include <cstdlib>

#include "core/joblists/detail_doc.h"
#include "core/joblists/transfer_progress.h"
#include "joblists/transfer_dialog.h"

namespace {

constexpr int kStreams = 64;

// Both benchmarks share this frame. It is made on the first call, so wxWidgets must be running by
// then.
wxFrame* Frame() {
    static wxFrame* frame = [] {
        auto* made = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(700, 300));
        made->Show();
        return made;
    }();
    return frame;
}

const CDetailDoc& Record() {
    static const CDetailDoc* record = [] {
        auto* made = new CDetailDoc;
        made->m_actualStreams = kStreams;
        made->m_transferredFiles = 300;
        made->m_sourceFilesToReplicate = 6400;
        made->m_bytesTransferred = "5368709120";
        made->m_bytesToTransfer = "10737418240";
        // Each per-stream list gets one value per pass, so all of them have m_actualStreams
        // entries. Stream i has copied i of its 100 files, the states cycle through 0 to 3, and 64
        // streams of 100 files give the 6400 set above.
        for (int i = 0; i < kStreams; ++i) {
            made->m_filesPerStream.push_back(100);
            made->m_copiedFilesPerStream.push_back(i);
            made->m_failedFilesPerStream.push_back(1);
            made->m_streamStates.push_back(i % 4);
            made->m_sourceFileNames.Add(CString::Format("/data/source/dir%d/file%d.bin", i, i));
        }
        return made;
    }();
    return *record;
}

void BM_TransferPanelUpdate(benchmark::State& state) {
    auto* panel = new CTransferDialog;
    panel->CreatePage(Frame());
    panel->SetSize(Frame()->GetClientSize());
    panel->Show();
    const CDetailDoc& record = Record();
    // The first update is left out of the timing, so the loop measures refreshing a panel that is
    // already filled.
    panel->Update(record);
    for (auto _ : state) panel->Update(record);
    panel->Destroy();
}
BENCHMARK(BM_TransferPanelUpdate)->Unit(benchmark::kMillisecond);

// The anchor: the same seven texts per row into a plain report list.
void BM_PlainListRefill(benchmark::State& state) {
    auto* list = new wxListCtrl(Frame(), wxID_ANY, wxPoint(0, 0), wxSize(680, 200), wxLC_REPORT);
    for (const char* name :
         {"Stream", "State", "Files to transfer", "Current file", "Copied", "Failed", "Percent"})
        list->InsertColumn(list->GetColumnCount(), name, wxLIST_FORMAT_LEFT, 80);
    // The row texts are worked out once, before the loop, so the anchor's time is that of the list
    // control alone.
    const TransferProgress progress = TransferProgressOf(Record());
    for (auto _ : state) {
        // Holds back repainting until Thaw; the two must stay paired in each pass.
        list->Freeze();
        list->DeleteAllItems();
        for (size_t i = 0; i < progress.rows.size(); ++i) {
            const TransferStreamRow& row = progress.rows[i];
            // InsertItem sets column 0 and returns the row's index, which the calls for columns 1
            // to 6 need.
            const long at = list->InsertItem(static_cast<long>(i), row.number);
            list->SetItem(at, 1, row.state);
            list->SetItem(at, 2, row.files);
            list->SetItem(at, 3, row.currentFile);
            list->SetItem(at, 4, row.copied);
            list->SetItem(at, 5, row.failed);
            list->SetItem(at, 6, row.percent);
        }
        list->Thaw();
    }
    list->Destroy();
}
BENCHMARK(BM_PlainListRefill)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "transfer_panel_bench: no DISPLAY\n");
        return 0;
    }
    wxApp::SetInstance(new wxApp);
    int wxArgc = 1;
    // A count of 1 shows wxWidgets only the program name, so the benchmark flags remain for
    // Initialize.
    if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Must come before wxEntryCleanup. If no benchmark ran, for instance because a filter matched
    // none, this call makes the frame first and then destroys it.
    Frame()->Destroy();
    wxEntryCleanup();
    return 0;
}
