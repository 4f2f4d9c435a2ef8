// The common controls on real widgets under the X server: the sortable
// list in each editing mode driven by clicks and keys, its rejections,
// sorting, read-only form and buttons, the report list, the row and job
// tooltips, and the rich edit control's files.
#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/imaglist.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include <memory>
#include <string>

#include "baselib/errors.h"
#include "controls/button_st.h"
#include "controls/in_place_editors.h"
#include "controls/list_geometry.h"
#include "controls/report_list_ctrl.h"
#include "controls/richeditctrlgs.h"
#include "controls/sort_listctrl.h"
#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "joblists/tooltip.h"
#include "shell/replicationutil.h"

namespace {

using ui::testing::ClickAt;
using ui::testing::PressKey;
using ui::testing::RunUntil;

// MakeList gives this id to the lists it makes, so a test that calls it twice has to tell its
// lists apart by pointer, not by id.
constexpr int kListId = 4100;

// The fixture gives each test its own frame and panel and keeps console messages in
// g_consoleGlobals, where the tests read lastMessage. Controls are created with panel_ as parent,
// so wxWidgets deletes them with the frame and the tests hold plain pointers.
class ControlsTest : public ui::testing::GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        // A skip or fatal failure inside the base SetUp ends that function alone, so it has to be
        // asked for here. Returning early leaves frame_ null, which TearDown allows for, since
        // GoogleTest calls TearDown even then.
        if (IsSkipped() || HasFatalFailure()) return;
        g_consoleGlobals.captureMessages = 1;
        // The globals outlive a test. A text left by an earlier one could otherwise satisfy a
        // check of lastMessage.
        g_consoleGlobals.lastMessage.clear();
        frame_ = new wxFrame(nullptr, wxID_ANY, "controls", wxPoint(40, 40), wxSize(520, 360));
        panel_ = new wxPanel(frame_);
        frame_->Show();
        frame_->Raise();
        // Simulated clicks go to screen positions, so no test may start before the panel is really
        // on the screen.
        ASSERT_TRUE(RunUntil([this] { return panel_->IsShownOnScreen(); }));
    }
    void TearDown() override {
        g_consoleGlobals.captureMessages = 0;
        // The error stack is shared by the whole process as well; an error set by one test, such
        // as by a check function, must not turn up in the next one's messages.
        err_clear_error_stack();
        if (frame_ != nullptr) frame_->Destroy();
        // Destroy on a top-level window only queues the deletion. The condition is never true, so
        // the event loop runs for the whole time and gets to delete the frame and its children
        // before the next test opens its own.
        RunUntil([] { return false; }, 0.1);
    }

    // A list of the style with the columns and rows given.
    template <typename List = CSortListCtrl>
    List* MakeList(unsigned style, const std::vector<std::vector<CString>>& rows, int columns = 1,
                   long windowStyle = wxLC_REPORT | wxLC_EDIT_LABELS) {
        // Creation takes two steps, so that the window style can be passed to Create for any List
        // type. The list style is set before columns and rows go in.
        auto* list = new List();
        list->Create(panel_, kListId, wxPoint(10, 10), wxSize(420, 260), windowStyle);
        list->SetListStyle(style);
        static const wchar_t* kNames[] = {L"Name", L"Kind", L"Value"};
        // kNames holds three names, so columns may be 0 to 3. With 0 no column is made here.
        list->InsertColumns(kNames, columns);
        for (const auto& cells : rows) {
            // Rows are appended in the order given, so the index in the test's table is the row
            // number. Each row needs at least one cell; cells it leaves out stay unset.
            const long row = list->InsertItem(list->GetItemCount(), cells[0]);
            for (size_t column = 1; column < cells.size(); ++column) {
                list->SetItem(row, static_cast<int>(column), cells[column]);
            }
        }
        list->SetFocus();
        // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
        // value. A failed wait is recorded and the test still gets its list.
        EXPECT_TRUE(RunUntil([list] { return HasFocus(list); }));
        return list;
    }

    // The list control has an inner window for its rows, and the focus may be on either of the
    // two, so both count as the list having it.
    static bool HasFocus(wxListCtrl* list) {
        wxWindow* focus = wxWindow::FindFocus();
        return focus == list || focus == ListRowsWindow(list);
    }

    // The open editor of the list, when it holds the focus.
    template <typename Editor>
    static Editor* OpenEditor(wxListCtrl* list) {
        // The walk goes from the focused window up through its parents, because an editor may be
        // made of several windows with the focus on an inner one. It stops at the list. An editor
        // without the focus is not found, so null means no focused editor rather than no editor at
        // all.
        for (wxWindow* focus = wxWindow::FindFocus(); focus != nullptr;
             focus = focus->GetParent()) {
            if (auto* editor = dynamic_cast<Editor*>(focus)) return editor;
            if (focus == list) break;
        }
        return nullptr;
    }

    // Polls OpenEditor until it finds an editor or the time runs out. On a timeout the result is
    // null, so callers assert on it before using it.
    template <typename Editor>
    static Editor* WaitForEditor(wxListCtrl* list) {
        Editor* editor = nullptr;
        RunUntil([&] { return (editor = OpenEditor<Editor>(list)) != nullptr; }, 5);
        return editor;
    }

    // Clicks the middle of a cell and then lets the events be handled. The cell's left edge is the
    // row's left edge plus the widths of the columns before it: with widths 100 and 80, column 1
    // is clicked at 100 + 40 = 140 from the row's left. A failed ASSERT here leaves this helper
    // but not the calling test.
    static void ClickCell(wxListCtrl* list, long row, int column) {
        wxRect bounds;
        ASSERT_TRUE(list->GetItemRect(row, bounds, wxLIST_RECT_BOUNDS));
        int left = bounds.x;
        for (int i = 0; i < column; ++i) left += list->GetColumnWidth(i);
        const wxPoint inside(left + list->GetColumnWidth(column) / 2, bounds.y + bounds.height / 2);
        ClickAt(list->ClientToScreen(inside));
        RunUntil([] { return false; }, 0.3);
    }

    // Runs the event loop for a fixed time without waiting for anything. It serves checks that
    // something did not happen, which no condition can wait for, and it spaces out clicks.
    static void Settle() {
        RunUntil([] { return false; }, 0.3);
    }

    wxFrame* frame_ = nullptr;
    wxPanel* panel_ = nullptr;
};

TEST_F(ControlsTest, FirstClickSelectsSecondEdits) {
    auto* list = MakeList(seCheckBox, {{"alpha"}, {"beta"}});
    ClickCell(list, 1, 0);
    EXPECT_TRUE(list->GetItemState(1, wxLIST_STATE_SELECTED));
    // No further wait is needed before looking for an editor, as ClickCell has already run the
    // event loop for 0.3 seconds.
    EXPECT_EQ(OpenEditor<CEditInPlace>(list), nullptr);
    // Past the toolkit's double-click time (400 ms), as a person's second
    // click would be: two quick clicks are a double click, which edits
    // nothing.
    Settle();
    // The pause in ClickCell and the one in Settle add up to about 0.6 seconds since the first
    // click, beyond the 0.4 of a double click. Shortening either may turn the two clicks into one
    // double click.
    ClickCell(list, 1, 0);
    auto* editor = WaitForEditor<CEditInPlace>(list);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetId(), IDC_EDIT_IN_PLACE);
    EXPECT_EQ(editor->GetValue(), "beta");
    ui::testing::SaveScreenshot(frame_, "sort_list_text_edit");
    // The typed text replaces "beta" rather than joining it, and the spaces round it are there to
    // show that the commit trims them.
    wxUIActionSimulator().Text("  gamma ");
    PressKey(WXK_RETURN);
    EXPECT_TRUE(RunUntil([list] { return list->GetItemText(1) == "gamma"; }));
    // A row's text is kept twice, as the item's text and as the row data. An edit has to update
    // both.
    EXPECT_EQ(list->GetRowDataText(1), "gamma");
    EXPECT_TRUE(list->IsModified());
}

TEST_F(ControlsTest, ClickBelowTheRowsAddsOneAndLeavingCommits) {
    auto* list = MakeList(seCheckBox, {});
    // The list ends at y = 10 + 260 = 270, so a field at 290 lies clear of it and a click there
    // takes the focus out of the list.
    auto* other = new wxTextCtrl(panel_, wxID_ANY, "", wxPoint(10, 290), wxSize(200, -1));
    ClickAt(list->ClientToScreen(wxPoint(100, 120)));
    auto* editor = WaitForEditor<CEditInPlace>(list);
    ASSERT_NE(editor, nullptr);
    // The row is there as soon as the editor opens, before any text has been committed to it.
    EXPECT_EQ(list->GetItemCount(), 1);
    wxUIActionSimulator().Text("first");
    // The focus going elsewhere ends the edit and keeps the text.
    ClickAt(other->GetScreenRect().GetPosition() + wxPoint(20, 8));
    EXPECT_TRUE(RunUntil([list] { return list->GetItemText(0) == "first"; }));
    EXPECT_EQ(OpenEditor<CEditInPlace>(list), nullptr);
}

TEST_F(ControlsTest, TextEditEscapeAndTab) {
    auto* list = MakeList(seCheckBox, {{"alpha"}, {"beta"}});
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    PressKey(WXK_F2);
    ASSERT_NE(WaitForEditor<CEditInPlace>(list), nullptr);
    wxUIActionSimulator().Text("zzz");
    PressKey(WXK_ESCAPE);
    EXPECT_TRUE(RunUntil([list] { return HasFocus(list); }));
    // The cell reads "alpha" before the edit as well, so waiting for that text would prove
    // nothing. The pause gives a wrongly late commit time to show.
    Settle();
    EXPECT_EQ(list->GetItemText(0), "alpha");
    EXPECT_FALSE(list->IsModified());

    // Tab commits too.
    PressKey(WXK_F2);
    ASSERT_NE(WaitForEditor<CEditInPlace>(list), nullptr);
    wxUIActionSimulator().Text("delta");
    PressKey(WXK_TAB);
    EXPECT_TRUE(RunUntil([list] { return list->GetItemText(0) == "delta"; }));
}

TEST_F(ControlsTest, DuplicatesAndFailedChecksReopenTheEditor) {
    auto* list = MakeList(seCheckBox, {{"alpha"}, {"beta"}});
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    PressKey(WXK_F2);
    ASSERT_NE(WaitForEditor<CEditInPlace>(list), nullptr);
    // The text differs from row 0's "alpha" in case alone, so its refusal shows that names are
    // compared without regard to case.
    wxUIActionSimulator().Text("ALPHA");
    PressKey(WXK_RETURN);
    auto* reopened = WaitForEditor<CEditInPlace>(list);
    ASSERT_NE(reopened, nullptr);
    // The reopened editor holds the refused text, so the user can correct it, while the cell
    // underneath keeps "beta" until something valid is committed.
    EXPECT_EQ(reopened->GetValue(), "ALPHA");
    EXPECT_EQ(g_consoleGlobals.lastMessage,
              "Failed to add <ALPHA>.\nAn item with the same name already exists.");
    EXPECT_EQ(list->GetItemText(1), "beta");
    // Ends the reopened edit without a commit, so that the next part starts from a closed editor
    // and an unchanged row.
    PressKey(WXK_ESCAPE);
    Settle();

    // A check function refuses a text by returning FALSE and gives its reason through SetError.
    // The message then has the list's own sentence first and that reason after it, which is why
    // the two are looked for separately.
    list->SetOnVerifyFunction([](const CString&) -> BOOL {
        SetError("names begin with a letter");
        return FALSE;
    });
    PressKey(WXK_F2);
    ASSERT_NE(WaitForEditor<CEditInPlace>(list), nullptr);
    wxUIActionSimulator().Text("9lives");
    PressKey(WXK_RETURN);
    reopened = WaitForEditor<CEditInPlace>(list);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->GetValue(), "9lives");
    EXPECT_TRUE(g_consoleGlobals.lastMessage.StartsWith("<9lives> failed in validity check.\n"))
        << g_consoleGlobals.lastMessage;
    EXPECT_NE(g_consoleGlobals.lastMessage.Find("names begin with a letter"), wxNOT_FOUND);
    PressKey(WXK_ESCAPE);
    Settle();
    EXPECT_EQ(list->GetItemText(1), "beta");
}

TEST_F(ControlsTest, LabelEditAddDeleteAndEmptyNewRow) {
    auto* list = MakeList(seLabelEdit, {{"alpha"}});
    PressKey('N', wxMOD_CONTROL);
    ASSERT_TRUE(RunUntil([list] { return list->GetItemCount() == 2; }));
    // In this mode the list's own label editor is used, so the test asks GetEditControl and not
    // WaitForEditor. Typing before the control exists would lose the keys.
    ASSERT_TRUE(RunUntil([list] { return list->GetEditControl() != nullptr; }));
    wxUIActionSimulator().Text("omega");
    PressKey(WXK_RETURN);
    EXPECT_TRUE(RunUntil([list] { return list->GetItemText(1) == "omega"; }));
    EXPECT_EQ(list->GetRowDataText(1), "omega");

    // A new row left empty goes.
    PressKey('N', wxMOD_CONTROL);
    ASSERT_TRUE(RunUntil([list] { return list->GetEditControl() != nullptr; }));
    PressKey(WXK_ESCAPE);
    // The count of 2 stands for "alpha" and "omega"; the wait ends once the row added by the
    // second Ctrl+N is gone again.
    EXPECT_TRUE(RunUntil([list] { return list->GetItemCount() == 2; }));

    // Keys go to the focused window, so the list takes the focus back after the label edit; Delete
    // is meant for the row and not for a text field.
    list->SetFocus();
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    PressKey(WXK_DELETE);
    EXPECT_TRUE(RunUntil([list] { return list->GetItemCount() == 1; }));
    EXPECT_EQ(list->GetItemText(0), "omega");
}

TEST_F(ControlsTest, MultiColumnTabMovesAcrossColumns) {
    auto* list = MakeList(seMultiColumns, {{"a", "b", "c"}}, 3);
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    PressKey(WXK_F2);
    auto* editor = WaitForEditor<CEditInPlace>(list);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->Column(), 0);
    PressKey(WXK_TAB);
    // Tab closes one editor and opens another, so the old pointer must not be used again. The wait
    // asks for the column too, or the editor still open on column 0 could end it too early.
    editor = nullptr;
    ASSERT_TRUE(RunUntil([&] {
        editor = OpenEditor<CEditInPlace>(list);
        return editor != nullptr && editor->Column() == 1;
    }));
    PressKey(WXK_TAB, wxMOD_SHIFT);
    ASSERT_TRUE(RunUntil([&] {
        editor = OpenEditor<CEditInPlace>(list);
        return editor != nullptr && editor->Column() == 0;
    }));
    // Emptying a cell of a multi-column row is kept.
    PressKey(WXK_DELETE);
    PressKey(WXK_RETURN);
    EXPECT_TRUE(RunUntil([list] { return list->GetItemText(0, 0).empty(); }));
    // The row survives though its first cell is now empty, because the other cells still belong to
    // it. Compare the new label row above, which goes when it is left empty.
    EXPECT_EQ(list->GetItemCount(), 1);
}

TEST_F(ControlsTest, FileColumnsKeepTheirComboCellOnEscape) {
    auto* list = MakeList(se2Columns | se3ColumnCombo, {}, 3);
    // The three columns have set roles here: 0 and 1 are for typing and 2 takes its value from the
    // drop-down. The roles and strings are set before Ctrl+N, since the new row's combo cell is
    // filled with the first string, "Files".
    list->SetSecondEditColumn(1);
    list->SetComboColumn(2);
    list->ComboStrings().Add("Files");
    list->ComboStrings().Add("All");
    PressKey('N', wxMOD_CONTROL);
    auto* editor = WaitForEditor<CEditInPlace>(list);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->Column(), 0);
    EXPECT_EQ(list->GetItemText(0, 2), "Files");
    wxUIActionSimulator().Text("logs");
    // Ctrl+Left from the edit column goes to the combo column.
    PressKey(WXK_LEFT, wxMOD_CONTROL);
    auto* combo = WaitForEditor<CComboInPlaceList>(list);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->Column(), 2);
    EXPECT_EQ(list->GetItemText(0, 0), "logs");
    PressKey(WXK_ESCAPE);
    EXPECT_TRUE(RunUntil([list] { return OpenEditor<CComboInPlaceList>(list) == nullptr; }));
    Settle();
    EXPECT_EQ(list->GetItemText(0, 2), "Files") << "Escape leaves the cell as it was";
    EXPECT_EQ(list->GetItemCount(), 1);
}

TEST_F(ControlsTest, DropDownCommitsAndEscapeKeepsTheCell) {
    auto* list = MakeList(seCombo, {{"Files"}});
    // "Files" is second in the drop-down, so finding it selected shows that the editor starts from
    // the cell's text and not from the first string.
    list->ComboStrings().Add("All");
    list->ComboStrings().Add("Files");
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    PressKey(WXK_F2);
    auto* combo = WaitForEditor<CComboInPlaceList>(list);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetStringSelection(), "Files");
    PressKey(WXK_ESCAPE);
    EXPECT_TRUE(RunUntil([list] { return OpenEditor<CComboInPlaceList>(list) == nullptr; }));
    Settle();
    EXPECT_EQ(list->GetItemText(0), "Files");

    PressKey(WXK_F2);
    combo = WaitForEditor<CComboInPlaceList>(list);
    ASSERT_NE(combo, nullptr);
    // Setting the selection from code stands in for the user's choice. The cell is expected to
    // change once Return commits it.
    combo->SetSelection(0);
    PressKey(WXK_RETURN);
    EXPECT_TRUE(RunUntil([list] { return list->GetItemText(0) == "All"; }));
}

TEST_F(ControlsTest, AddressFieldCommitsDottedText) {
    auto* list = MakeList(seIPAddress, {{"10.0.0.1"}});
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    PressKey(WXK_F2);
    auto* field = WaitForEditor<CIPAddressInPlace>(list);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetId(), IDC_IP_IN_PLACE);
    uint32_t address = 0;
    EXPECT_EQ(field->GetAddress(address), 4);
    EXPECT_EQ(address, 0x0A000001u);
    PressKey(WXK_ESCAPE);
    Settle();
    EXPECT_EQ(list->GetItemText(0), "10.0.0.1");

    PressKey(WXK_F2);
    field = WaitForEditor<CIPAddressInPlace>(list);
    ASSERT_NE(field, nullptr);
    // Empties the parts first, so that no digit of the old address mixes with the typed ones. The
    // dots in the typed text carry the input from part to part.
    field->ClearAddress();
    wxUIActionSimulator().Text("192.168.1.20");
    ui::testing::SaveScreenshot(frame_, "sort_list_address_field");
    PressKey(WXK_RETURN);
    EXPECT_TRUE(RunUntil([list] { return list->GetItemText(0) == "192.168.1.20"; }))
        << list->GetItemText(0);
}

TEST_F(ControlsTest, HeaderClicksSortWithoutCase) {
    auto* list =
        MakeList(seCheckBox, {{"b", "x"}, {"A", "y"}, {"c", "z"}, {"9", "w"}, {"10", "v"}}, 2);
    // Checks row "c" before any sorting, so that the later checks can tell whether the mark
    // travels with the row or stays at index 2.
    list->CheckItem(2, true);
    // Hands the list a header click event directly instead of moving the pointer. ProcessEvent
    // returns after the handlers have run, so the order can be compared at once without a wait.
    auto click = [list](int column) {
        wxListEvent event(wxEVT_LIST_COL_CLICK, list->GetId());
        event.SetEventObject(list);
        event.m_col = column;
        list->GetEventHandler()->ProcessEvent(event);
    };
    auto texts = [list] {
        std::vector<CString> all;
        for (long row = 0; row < list->GetItemCount(); ++row) all.push_back(list->GetItemText(row));
        return all;
    };
    // Column 0 starts as the sort column, ascending: its first click turns
    // the order round.
    click(0);
    // The order is by text and not by number: "10" sorts before "9" as "1" is less than "9", so
    // turned round "9" comes first. "A" lies next to "b" because case is ignored.
    EXPECT_EQ(texts(), (std::vector<CString>{"c", "b", "A", "9", "10"}));
    EXPECT_FALSE(list->IsSortAscending());
    click(0);
    EXPECT_EQ(texts(), (std::vector<CString>{"10", "9", "A", "b", "c"}));
    EXPECT_TRUE(list->IsItemChecked(4)) << "the check moves with its row";
    // Another column sorts ascending, a check-box list's by check state.
    click(1);
    EXPECT_TRUE(list->IsSortAscending());
    EXPECT_EQ(list->GetItemText(4), "c");
    EXPECT_TRUE(list->IsItemChecked(4));

    // The style is added to a list that is already sorted, so a click that still worked would turn
    // the order round and differ from the saved one.
    list->AddListStyle(seNoSort);
    const std::vector<CString> before = texts();
    click(0);
    EXPECT_EQ(texts(), before);
}

TEST_F(ControlsTest, LabelListSortsByItsStoredTexts) {
    auto* list = MakeList(seLabelEdit, {});
    for (const char* name : {"pear", "Apple", "fig"}) ASSERT_TRUE(list->Add(name));
    // Add answers FALSE for a name that differs from a present one in case alone, and the list
    // keeps its three rows.
    EXPECT_FALSE(list->Add("APPLE"));
    EXPECT_EQ(g_consoleGlobals.lastMessage,
              "Failed to add <APPLE>.\nAn item with the same name already exists.");
    list->SortColumn(0, TRUE);
    EXPECT_EQ(list->GetItemText(0), "Apple");
    // Sorting must carry the row data along with the shown text, or later edits and lookups would
    // work on another row's name.
    EXPECT_EQ(list->GetRowDataText(0), "Apple");
    EXPECT_EQ(list->GetItemText(2), "pear");
}

TEST_F(ControlsTest, MovesAndEmptyLines) {
    auto* list = MakeList(seMultiColumns, {{"a", "1"}, {"", ""}, {"c", "3"}}, 2);
    auto texts = [list] {
        std::vector<CString> all;
        for (long row = 0; row < list->GetItemCount(); ++row) all.push_back(list->GetItemText(row));
        return all;
    };
    list->RemoveEmptyLines();
    EXPECT_EQ(texts(), (std::vector<CString>{"a", "c"}));
    // Lowers the flag after the removal, so that the last check of this test speaks for the moves
    // alone: moving rows does not mark the list as modified.
    list->SetModified(FALSE);

    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list->MoveUp();
    EXPECT_EQ(texts(), (std::vector<CString>{"a", "c"})) << "the first row stays";
    list->MoveDown();
    EXPECT_EQ(texts(), (std::vector<CString>{"c", "a"}));
    // The move takes the whole row, second column included, and the selection goes with it, so a
    // repeated MoveDown goes on with the same row.
    EXPECT_EQ(list->GetItemText(1, 1), "1");
    EXPECT_TRUE(list->GetItemState(1, wxLIST_STATE_SELECTED));
    EXPECT_FALSE(list->GetItemState(0, wxLIST_STATE_SELECTED));
    list->MoveDown();
    EXPECT_EQ(texts(), (std::vector<CString>{"c", "a"})) << "the last row stays";
    EXPECT_FALSE(list->IsModified());
}

TEST_F(ControlsTest, CompanionsFollowWithoutEchoing) {
    auto* first = MakeList(seCheckBox | seSynchronized, {{"a"}, {"b"}, {"c"}});
    auto* second = new CSortListCtrl(panel_, wxID_ANY, wxPoint(10, 280), wxSize(420, 60));
    second->SetListStyle(seCheckBox | seSynchronized);
    second->InsertColumn(0, "Value");
    for (const char* text : {"1", "2", "3"}) second->InsertItem(second->GetItemCount(), text);
    // The lists are joined after both have been filled, so the inserts above are not passed on.
    // Each names the other as its companion, which makes a loop that the lists have to break
    // themselves.
    first->SetCompanions(second, nullptr);
    second->SetCompanions(first, nullptr);

    first->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_TRUE(second->GetItemState(1, wxLIST_STATE_SELECTED));
    // Removes "b" here and "2" in the companion. If the companion's deletion were sent back, the
    // first list would lose "c" as well and the counts would fall below 2.
    first->RemoveSelected();
    EXPECT_EQ(first->GetItemCount(), 2);
    ASSERT_EQ(second->GetItemCount(), 2) << "the companion lost the same row, once";
    EXPECT_EQ(second->GetItemText(1), "3");
    // The companion's own deletion comes back as well, once.
    second->DeleteItem(0);
    // Deleting "1" in the second list takes "a" from the first, which leaves "c". The joining
    // works in both directions.
    EXPECT_EQ(first->GetItemCount(), 1);
    EXPECT_EQ(first->GetItemText(0), "c");
}

TEST_F(ControlsTest, ReadOnlyListOpensNothingAndHidesItsButtons) {
    auto* list = MakeList(seCheckBox | seReadOnly, {{"alpha"}, {"beta"}});
    auto* add = new CButtonST(panel_, wxID_ANY, wxPoint(440, 10), wxSize(24, 24));
    auto* remove = new CButtonST(panel_, wxID_ANY, wxPoint(440, 40), wxSize(24, 24));
    list->AttachButton(add, kSortListAdd, "a name");
    list->AttachButton(remove, kSortListRemove, "a name");
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    for (int key : {int(WXK_F2), int(WXK_DELETE)}) PressKey(key);
    PressKey('N', wxMOD_CONTROL);
    // Row 0 is already selected, so in an editable list this would be the click that opens the
    // editor.
    ClickCell(list, 0, 0);
    Settle();
    EXPECT_EQ(OpenEditor<CEditInPlace>(list), nullptr);
    EXPECT_EQ(list->GetItemCount(), 2);
    EXPECT_FALSE(add->IsShown());
    EXPECT_FALSE(remove->IsShown());

    // Editable again: the buttons show, Remove only with a selection.
    list->EnableControl(TRUE);
    // Clears the selection made above, since Remove is expected to be disabled when no row is
    // selected.
    list->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    Settle();
    // The button states are brought up to date by update events, which normally come in idle time.
    // Sending them now makes the checks below independent of that timing.
    frame_->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(add->IsShown());
    EXPECT_TRUE(add->IsEnabled());
    EXPECT_FALSE(remove->IsEnabled());
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    frame_->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(remove->IsEnabled());
    // Switching a button off by hand holds even though the list is editable, where Add would
    // otherwise be enabled.
    list->EnableButton(kSortListAdd, FALSE);
    frame_->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(add->IsEnabled());
}

TEST_F(ControlsTest, ReportListRowsAreFixedAndChecksMakeTheMask) {
    auto* list = MakeList<CReportListCtrl>(seCheckBox, {}, 0, wxLC_REPORT | wxLC_EDIT_LABELS);
    // The mask has ten bits set, 0x3FF, and each gives a row, so ten rows are expected.
    list->InitReportList(0x3FF);
    ASSERT_EQ(list->GetItemCount(), 10);
    EXPECT_EQ(list->GetItemText(4), "Rollback Pre Command");
    list->CheckItem(4, true);
    // Row 4 carries the bit 0x8 and not 0x10: the row order is not the bit order. The bit is kept
    // as the row's item data, so it must not be worked out from the row number.
    EXPECT_EQ(list->GetCheckedMask(), 0x8u);

    // F2, Delete, Ctrl+N and clicks change no row, and free no kind bit.
    list->SetFocus();
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    PressKey(WXK_F2);
    PressKey(WXK_DELETE);
    PressKey('N', wxMOD_CONTROL);
    ClickCell(list, 0, 0);
    ClickCell(list, 0, 0);
    Settle();
    EXPECT_EQ(OpenEditor<CEditInPlace>(list), nullptr);
    ASSERT_EQ(list->GetItemCount(), 10);
    EXPECT_EQ(list->GetItemText(0), "General");
    EXPECT_EQ(list->GetItemData(0), 0x1u);

    // 0x800 lies outside the 0x3FF the list was made with, so no row can hold it and the mask
    // reads back as 0x1 + 0x200 = 0x201.
    list->SetCheckedMask(0x1 | 0x200 | 0x800);
    EXPECT_EQ(list->GetCheckedMask(), 0x201u) << "bits without a row stay out";
    // Space checks every selected row as the first one's opposite.
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list->SetFocus();
    // Row 0 is still selected from before and is checked through bit 0x1. Its opposite is
    // unchecked, so both selected rows end unchecked.
    PressKey(WXK_SPACE);
    EXPECT_TRUE(RunUntil([list] { return !list->IsItemChecked(0) && !list->IsItemChecked(1); }));
}

TEST_F(ControlsTest, RowTooltipEscapesTheOwnersTexts) {
    auto* list = MakeList(seCheckBox | seToolTips, {{"alpha"}, {"beta"}});
    list->SetToolTipTexts("Paths <root>", "a & b");
    wxRect bounds;
    ASSERT_TRUE(list->GetItemRect(0, bounds));
    wxUIActionSimulator simulator;
    simulator.MouseMove(list->ClientToScreen(bounds.GetPosition() + wxPoint(30, 4)));
    ASSERT_TRUE(RunUntil([list] { return list->IsToolTipSet(); }, 5));
    PPTOOLTIP_INFO tool;
    ASSERT_TRUE(list->ToolTip().GetTool(0, tool));
    // The tip text is markup, so the owner's <, > and & have to be escaped or they would be read
    // as tags. The tags round them come from the list itself.
    EXPECT_EQ(tool.sTooltip,
              "<ct = 0x0000FF><b>Paths &lt;root&gt;</b><br><ct = 0x00AA00><hr = "
              "100%></ct><br><b> a &amp; b </b><br>");
    EXPECT_EQ(tool.nDirection, PPTOOLTIP_LEFT_BOTTOM) << "last column, upper rows";
    EXPECT_EQ(tool.nIDIcon, 315);
    // The tip being set and the tip being visible are two steps with a delay between them, so each
    // has its own wait.
    EXPECT_TRUE(RunUntil([list] { return list->ToolTip().IsShown(); }, 5));
    ui::testing::SaveScreenshot(frame_, "sort_list_row_tooltip");
}

// The tip shows only over a row of its own: never over an empty list, nor
// beside an open editor, which it would cover.
TEST_F(ControlsTest, NoTooltipOverAnEmptyListOrBesideAnOpenEditor) {
    wxUIActionSimulator simulator;
    auto* empty = MakeList(seToolTips, {});
    empty->SetToolTipTexts("Paths", "text");
    simulator.MouseMove(empty->GetScreenRect().GetPosition() + wxPoint(60, 80));
    // The result is left unused on purpose: the call gives a tip up to two seconds to appear and
    // the check after it decides. Checking at once would pass before any tip had had time to show.
    RunUntil([empty] { return empty->ToolTip().IsShown(); }, 2);
    EXPECT_FALSE(empty->ToolTip().IsShown()) << "over an empty list";
    // The next list is made at the same place, so this one has to go first, or it could get the
    // pointer and keys meant for the other.
    empty->Destroy();

    auto* list = MakeList(seMultiColumns | seToolTips, {{"a", "b"}}, 2);
    list->SetToolTipTexts("Paths", "text");
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    PressKey(WXK_F2);
    ASSERT_NE(WaitForEditor<CEditInPlace>(list), nullptr);
    wxRect bounds;
    ASSERT_TRUE(list->GetItemRect(0, bounds));
    // The editor is open on column 0, so the pointer goes 20 pixels into column 1 of the same row,
    // where a tip would normally be due.
    simulator.MouseMove(
        list->ClientToScreen(bounds.GetPosition() + wxPoint(list->GetColumnWidth(0) + 20, 4)));
    RunUntil([list] { return list->ToolTip().IsShown(); }, 2);
    EXPECT_FALSE(list->ToolTip().IsShown()) << "beside the open editor";
}

// A job with fixed answers, of which the id alone differs from job to job. The message contains
// angle brackets so that the test can see them escaped in the tip.
struct TooltipJob : JobTooltipRecord {
    explicit TooltipJob(int number) : id(CString::Format("%d", number)) {}
    CString id;
    int State() const override { return 2; }
    int RunType() const override { return 0; }
    int Kind() const override { return 1; }
    int HoldMode() const override { return 0; }
    CString JobIdText() const override { return id; }
    CString StageText() const override { return "Transfer"; }
    CString Message() const override { return "error opening configuration file <a.cf>"; }
    int DisplayStage() const override { return 6; }
    CString ProgressText(bool files) const override { return files ? "3 files" : "3 KB"; }
};

TEST_F(ControlsTest, JobTooltipOverTheStateIconOnly) {
    auto* list = new wxListCtrl(panel_, wxID_ANY, wxPoint(10, 10), wxSize(420, 300), wxLC_REPORT);
    wxImageList images(16, 16, true, 1);
    images.Add(wxBitmap(16, 16));
    list->SetImageList(&images, wxIMAGE_LIST_SMALL);
    list->InsertColumn(0, "State", wxLIST_FORMAT_LEFT, 120);
    list->InsertColumn(1, "Name", wxLIST_FORMAT_LEFT, 200);
    // The rows hold bare pointers to these jobs in their item data, and the vector owns them. Each
    // job has its own allocation, so growing the vector does not move it and the stored pointers
    // stay good.
    std::vector<std::unique_ptr<TooltipJob>> jobs;
    for (int row = 0; row < 10; ++row) {
        jobs.push_back(std::make_unique<TooltipJob>(100 + row));
        list->InsertItem(row, "Running", 0);
        list->SetItem(row, 1, CString::Format("job %d", row));
        list->SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(jobs.back().get()));
    }
    CPPToolTip tooltip;
    InitJobsToolTip(list, &tooltip, 30000);
    EXPECT_EQ(tooltip.GetAutoPopDelay(), 30000);
    EXPECT_EQ(tooltip.GetImageCount(), 20);
    ASSERT_TRUE(RunUntil([list] { return list->IsShownOnScreen(); }));
    Settle();

    // A point 12 pixels in from the row's left edge and halfway down, which falls on the 16-pixel
    // state icon.
    auto iconCentre = [list](long row) {
        wxRect bounds;
        EXPECT_TRUE(list->GetItemRect(row, bounds, wxLIST_RECT_BOUNDS));
        return bounds.GetPosition() + wxPoint(12, bounds.height / 2);
    };
    // 7 is neither TRUE nor FALSE, so finding it unchanged proves that the call did not write to
    // the flag at all.
    BOOL shown = 7;
    ShowJobListTooltip(0, iconCentre(0), list, nullptr, &tooltip, FALSE, &shown);
    EXPECT_EQ(shown, 7) << "tooltips off: nothing happens";
    ShowJobListTooltip(0, iconCentre(0), list, nullptr, &tooltip, TRUE, &shown);
    EXPECT_EQ(shown, TRUE);
    PPTOOLTIP_INFO tool;
    ASSERT_TRUE(tooltip.GetTool(0, tool));
    EXPECT_TRUE(tool.sTooltip.StartsWith("<ilst = 2><t = 1><b><ct = 0x0000FF>Job ID [100]"));
    EXPECT_NE(tool.sTooltip.Find("file &lt;a.cf&gt;"), wxNOT_FOUND);
    EXPECT_EQ(tool.nDirection, PPTOOLTIP_RIGHT_BOTTOM);
    tooltip.ShowNow(0, iconCentre(0));
    EXPECT_TRUE(tooltip.IsShown());
    ui::testing::SaveScreenshot(frame_, "job_list_tooltip");
    tooltip.Pop();

    ShowJobListTooltip(0, iconCentre(7), list, nullptr, &tooltip, TRUE, &shown);
    ASSERT_TRUE(tooltip.GetTool(0, tool));
    EXPECT_EQ(tool.nDirection, PPTOOLTIP_RIGHT_BOTTOM);
    // Row 8 can be pointed at only when the page holds more than eight rows, which depends on the
    // font and theme. Where it fits, its tip opens upwards, while row 7's still opens downwards.
    if (list->GetCountPerPage() > 8) {
        ShowJobListTooltip(0, iconCentre(8), list, nullptr, &tooltip, TRUE, &shown);
        ASSERT_TRUE(tooltip.GetTool(0, tool));
        EXPECT_EQ(tool.nDirection, PPTOOLTIP_RIGHT_TOP);
    }

    // The name column is in the same row but off the icon, and here the flag is written as FALSE,
    // unlike the call with tooltips off.
    wxRect name;
    ASSERT_TRUE(list->GetSubItemRect(0, 1, name));
    ShowJobListTooltip(0, name.GetPosition() + wxPoint(20, 4), list, nullptr, &tooltip, TRUE,
                       &shown);
    EXPECT_EQ(shown, FALSE);
    // SetImageList does not take ownership, and the list lives on until TearDown while images ends
    // with this function, so the list has to let go of it first.
    list->SetImageList(nullptr, wxIMAGE_LIST_SMALL);
}

TEST_F(ControlsTest, RichEditFilesRoundTripAsUtf8WithCrLf) {
    auto* edit = new CRichEditCtrlGS(panel_, wxID_ANY, wxPoint(10, 10), wxSize(400, 200));
    const CString text = CString::FromUTF8("Zürich → 東京\r\nsecond line");
    ASSERT_TRUE(edit->SetUnicodeText(text));
    CString back;
    ASSERT_TRUE(edit->GetUnicodeText(back));
    EXPECT_EQ(back, text);

    // CreateTempFileName also creates the file, so it is removed before a directory can be made
    // under the same unique name.
    const CString directory = wxFileName::CreateTempFileName("vx_richedit");
    wxRemoveFile(directory);
    ASSERT_TRUE(wxFileName::Mkdir(directory));
    const CString path = directory + "/report.log";
    ASSERT_TRUE(edit->WriteFile(path));
    wxFFile file(path, "rb");
    wxString bytes;
    // Latin-1 maps each byte to one character, so the file's bytes arrive unchanged, and the
    // binary mode leaves the line ends alone. The comparison therefore covers the exact UTF-8
    // bytes, with CR LF kept and no byte order mark.
    ASSERT_TRUE(file.ReadAll(&bytes, wxConvISO8859_1));
    EXPECT_EQ(std::string(bytes.mb_str(wxConvISO8859_1)), text.utf8_string());

    // Empties the control first; otherwise the text from before would pass for a successful load.
    edit->SetUnicodeText(CString());
    EXPECT_TRUE(edit->GetValue().empty());
    ASSERT_TRUE(edit->LoadFile(path));
    edit->GetUnicodeText(back);
    EXPECT_EQ(back, text);

    // A directory is no file: the content stays.
    EXPECT_FALSE(edit->LoadFile(directory));
    EXPECT_EQ(g_consoleGlobals.lastMessage, CString::Format("Invalid file name <%s>.", directory));
    edit->GetUnicodeText(back);
    EXPECT_EQ(back, text);

    // Rich text has no form here.
    edit->SetTextFromString("{\\rtf1 bold}");
    edit->GetUnicodeText(back);
    EXPECT_EQ(back, text);
    // The file has to go first, because Rmdir removes only an empty directory.
    wxRemoveFile(path);
    wxFileName::Rmdir(directory);
}

TEST_F(ControlsTest, RichEditEffectsOverTheSelection) {
    auto* edit = new CRichEditCtrlGS(panel_, wxID_ANY, wxPoint(10, 10), wxSize(400, 200));
    edit->SetUnicodeText("plain and bold");
    // "bold" takes up positions 10 to 14 of the 14 characters, with the end not included.
    edit->SetSelection(10, 14);
    edit->ToggleBold();
    EXPECT_EQ(edit->IsBold(), 1);
    edit->SetSelection(0, 14);
    // The answer has three values: 1 when the whole selection has the effect, 0 when none of it
    // has, and -1 when it is mixed, as here with ten plain and four bold characters. Toggling a
    // mixed selection makes all of it bold.
    EXPECT_EQ(edit->IsBold(), -1);
    edit->ToggleBold();
    EXPECT_EQ(edit->IsBold(), 1);
    edit->ToggleBold();
    EXPECT_EQ(edit->IsBold(), 0);
    // Protection and bullets answer -1 although the text is uniform and nothing has set them, so
    // here -1 does not mean a mixed selection.
    EXPECT_EQ(edit->IsProtected(), -1);
    EXPECT_EQ(edit->IsBulleted(), -1);
}

}  // namespace
