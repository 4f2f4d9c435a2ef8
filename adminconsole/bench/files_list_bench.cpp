// The file specification list filled from 5,000 new-form entries (the job's
// parallel lists read into rows, with their Includes texts and row data),
// against filling a plain report list with the same three texts per row.
// Goal: within 3 times the plain fill. Needs an X display.
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/listctrl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "jobdef/files_listctrl.h"

namespace {

// Both benchmarks turn the same parallel lists into rows of a list control on one shared frame,
// and empty the control with the timer paused so that every iteration fills an empty list. The
// controls need a running toolkit, so main starts wx before the benchmarks and destroys the frame
// before the cleanup.
constexpr int kEntries = 5000;

struct Lists {
    std::vector<std::string> nonRecursive, recursive;
    std::vector<char*> nonPointers, recPointers;
    Lists() {
        for (int i = 0; i < kEntries; ++i) {
            nonRecursive.push_back("dir" + std::to_string(i) + "/");
            // Entry 0 pairs "dir0/" with "*.log/", entry 1 pairs "dir1/" with "*.c", and so on by
            // turns.
            recursive.push_back(i % 2 ? "*.c" : "*.log/");
        }
        // Pointers are taken only once both vectors are full: a later push_back could reallocate
        // and move the strings, leaving the pointers dangling.
        for (auto& text : nonRecursive) nonPointers.push_back(text.data());
        for (auto& text : recursive) recPointers.push_back(text.data());
        // The readers are given no count, so a null pointer closes each list.
        nonPointers.push_back(nullptr);
        recPointers.push_back(nullptr);
    }
};

// Hand this out by reference only; the pointers in a copy would still lead into the original's
// strings.
const Lists& Entries() {
    static const Lists lists;
    return lists;
}

// The first call creates the frame, so it must come after wx has started. Once main destroys the
// frame, the kept pointer is no longer usable.
wxFrame* Frame() {
    static wxFrame* frame = [] {
        auto* made = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(600, 400));
        made->Show();
        return made;
    }();
    return frame;
}

void BM_FilesListAddData(benchmark::State& state) {
    auto* list = new CFilesListCtrl();
    list->Create(Frame(), wxID_ANY, wxPoint(0, 0), wxSize(580, 380));
    list->SetListStyle(se2Columns | se3ColumnCombo | seToolTips | seGridLines);
    list->Init();
    const Lists& lists = Entries();
    for (auto _ : state) {
        list->AddData(lists.nonPointers.data(), lists.recPointers.data());
        state.PauseTiming();
        list->DeleteAllItems();
        state.ResumeTiming();
    }
    // The frame outlives this function, so without this the control would stay on it during later
    // runs.
    list->Destroy();
}
BENCHMARK(BM_FilesListAddData)->Unit(benchmark::kMillisecond);

// The anchor: the rows AddData shows (the merged entries), as plain texts.
void BM_PlainListFill(benchmark::State& state) {
    auto* list = new wxListCtrl(Frame(), wxID_ANY, wxPoint(0, 0), wxSize(580, 380), wxLC_REPORT);
    for (const char* name : {"Non-Recursive", "Recursive", "Includes"})
        list->InsertColumn(list->GetColumnCount(), name, wxLIST_FORMAT_LEFT, 150);
    const Lists& lists = Entries();
    std::vector<FileSpecRow> rows;
    // The entries are merged into rows before the loop, so the anchor times only the list
    // control's work.
    FileSpecRowsFromLists(const_cast<char**>(lists.nonPointers.data()),
                          const_cast<char**>(lists.recPointers.data()), rows);
    for (auto _ : state) {
        // Freezing holds back repainting until Thaw, after the last row is in.
        list->Freeze();
        for (const FileSpecRow& row : rows) {
            const long at = list->InsertItem(list->GetItemCount(), row.nonRecursive);
            list->SetItem(at, 1, row.recursive);
            list->SetItem(at, 2, row.includes);
        }
        list->Thaw();
        state.PauseTiming();
        list->DeleteAllItems();
        state.ResumeTiming();
    }
    list->Destroy();
}
BENCHMARK(BM_PlainListFill)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "files_list_bench: no DISPLAY\n");
        return 0;
    }
    wxApp::SetInstance(new wxApp);
    int wxArgc = 1;
    // CallOnInit needs the application that wxEntryStart has set up, so the order of the two tests
    // matters.
    if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Frame()->Destroy();
    wxEntryCleanup();
    return 0;
}
