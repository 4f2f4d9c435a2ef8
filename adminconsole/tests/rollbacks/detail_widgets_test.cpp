// The distribution rollback details window on the screen, without a
// center: its template, the scheduled father, the Reports combo box, the
// close, and the sons' context menu and commands.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/gauge.h>
#include <wx/grid.h>
#include <wx/menu.h>

#include <string>
#include <vector>

#include "cf_text.h"
#include "controls/data_grid.h"
#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "joblists/detail_panels.h"
#include "keytables.h"
#include "plantables.h"
#include "rollbacks/detail_dist.h"
#include "text_fit.h"
#include "ui/testing/modal_hook.h"

namespace {

using ui::testing::GuiTest;
using ui::testing::RunUntil;

// A sons answer: (job id, state) pairs, every one changed.
class SonsAnswer {
  public:
    // `stages`: the sons' stages, in order (60 "Pre Commands" for the rest).
    explicit SonsAnswer(std::vector<std::pair<int, int>> sons, std::vector<int> stages = {}) {
        for (const auto& [id, state] : sons) {
            // The size before the push is the index of the son being added, so `stages` may be
            // shorter than `sons`: with two stages for three sons, the third gets 60.
            const size_t index = sons_.size();
            const int stage = index < stages.size() ? stages[index] : 60;
            actest::CfText scheduler(get_query_fields_table(), get_Num_QueryFields());
            scheduler.text(10203, std::to_string(id))
                .number(10708, 512)
                .number(10103, state)
                .number(10501, 1700000000);
            actest::CfText job(GetEdgeRolbckTable(), GetEdgeRolbckNum());
            job.text(2, "undo edge").text(601, "edge" + std::to_string(id)).number(201, stage);
            sons_.push_back({std::to_string(id), job.str(), scheduler.str()});
        }
    }
    EdgeAnswer Reader() {
        // Starts again from the first son, so one answer can be merged more than once. The
        // returned function uses this object's strings and cursor, so the object must outlive it,
        // and two readers in use at the same time would disturb each other.
        next_ = 0;
        return [this](EdgeAnswerJob* job) {
            if (next_ >= sons_.size()) return false;
            const Son& son = sons_[next_++];
            job->id = CString::FromUTF8(son.id.c_str());
            job->jobBuffer = son.job.c_str();
            job->schedulerBuffer = son.scheduler.c_str();
            job->changed = true;
            return true;
        };
    }

  private:
    struct Son {
        std::string id, job, scheduler;
    };
    std::vector<Son> sons_;
    size_t next_ = 0;
};

class RollbackDetailsTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        InitConsoleGlobals();  // no connection: every answer comes without context
        // The dialog is created but not opened, so a test can still change the application type or
        // the document's state before Open() acts on them.
        dialog = new CRollbackDetailDist;
        dialog->SetJobId("R42");
        dialog->SetApplicationType(128);
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
    // with a window that did not open.
    void Open() { ASSERT_TRUE(dialog->OpenWindow()); }
    // Open, the first (empty) sons answer handled and the refresh stopped,
    // so the sons come only from the test.
    void OpenQuiet() {
        Open();
        // The wait comes before the stop on purpose. The opening answer is empty, and an empty
        // answer empties the list, so if it arrived later it would remove the sons that the test
        // has merged. Stopping the timer keeps further answers away.
        ASSERT_TRUE(RunUntil([&] { return dialog->HasSonsData(); }));
        dialog->GetRefreshTimer().Stop();
    }
    void TearDown() override {
        // A wx top-level window is destroyed through Destroy(), not delete, because events for it
        // may still be queued. The pending ones are then processed before the next test builds its
        // own dialog.
        if (dialog != nullptr) dialog->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
    CString Shown(int id) const { return GetShownText(dialog->GetDlgItem(id)); }
    void Command(int id) {
        // Sends the command straight to the window's handlers, as an accelerator key would. No
        // menu is involved, so a greyed menu item does not stop it, and the handler's own checks
        // are what gets tested.
        wxCommandEvent event(wxEVT_MENU, id);
        dialog->ProcessWindowEvent(event);
    }
    // The item must be in the menu: FindItem returns null for an unknown id and the result is used
    // at once. To test that an entry is missing, call FindItem directly.
    bool Enabled(wxMenu& menu, int id) { return menu.FindItem(id)->IsEnabled(); }
    CRollbackDetailDist* dialog = nullptr;
};

TEST_F(RollbackDetailsTest, StartsAsTheTemplateWithoutFatherData) {
    Open();
    // The job id is known from SetJobId, but the brackets for the distribution job stay empty
    // until father data arrives.
    EXPECT_EQ(dialog->GetTitle(), "Rollback Job [R42] : of Distribution Job []");
    EXPECT_EQ(Shown(IDC_RD_ID), "R42");
    EXPECT_EQ(Shown(IDC_RD_STATE), "");
    EXPECT_NE(dialog->GetGrid(), nullptr);
    for (int id : {IDC_RD_BAR_INIT, IDC_RD_BAR_PRE, IDC_RD_BAR_RELOADING, IDC_RD_BAR_POST,
                   IDC_RD_BAR_CLEANUP}) {
        ASSERT_NE(dialog->GetBar(id), nullptr) << id;
    }
    EXPECT_EQ(dialog->GetBar(IDC_RD_BAR_RELOADING)->GetText(), "Reloading");
    for (int id :
         {int{IDC_RD_REPORTS}, int{IDC_RD_VIEW}, int{IDC_RD_MESSAGE}, int{IDC_RD_SCHEDULED},
          int{IDCANCEL}, int{IDC_RD_BUSY_LABEL}, int{IDC_RD_STATE_ICON}}) {
        EXPECT_NE(dialog->GetDlgItem(id), nullptr) << id;
    }
    // Checked before any event has been processed: the grid is disabled at opening and becomes
    // usable only when the first sons answer is handled, which is also when the busy label goes
    // away.
    EXPECT_FALSE(dialog->GetGrid()->IsEnabled());
    EXPECT_TRUE(RunUntil([&] { return dialog->GetGrid()->IsEnabled(); }));
    EXPECT_FALSE(dialog->GetDlgItem(IDC_RD_BUSY_LABEL)->IsShown());
    EXPECT_EQ(dialog->GetGrid()->FooterText(0), "No Jobs");
    ui::testing::SaveScreenshot(dialog, "rollback_detail_dist");
}

// The rollback of one job names the job it rolls back and counts no edges.
TEST_F(RollbackDetailsTest, TheRollbackOfOneJobShowsNoEdges) {
    // Replaces the 128 from SetUp before the window opens. With 256 the document is an edge
    // rollback, which changes the title and hides the edge counters.
    dialog->SetApplicationType(256);
    ASSERT_TRUE(dialog->GetDocument()->IsEdgeRollback());
    Open();
    EXPECT_EQ(dialog->GetTitle(), "Rollback Job [R42] : of Job []");
    for (int id : {IDC_RD_EDGES, IDC_RD_TOTAL, IDC_RD_LABEL_ABORTED, IDC_RD_ABORTED})
        EXPECT_FALSE(dialog->GetDlgItem(id)->IsShown()) << id;
    // Only the edge controls are hidden; the scheduling and commands parts have to stay visible.
    EXPECT_TRUE(dialog->GetDlgItem(IDC_RD_SCHEDULING)->IsShown());
    EXPECT_TRUE(dialog->GetDlgItem(IDC_RD_COMMANDS)->IsShown());
}

TEST_F(RollbackDetailsTest, AScheduledFatherSendsNoSonsQueryAndTheBusyBarCompletes) {
    // State 7, "Scheduled", has to be set before Open(), because opening decides then whether to
    // ask for the sons.
    dialog->GetDocument()->m_state = 7;
    Open();
    EXPECT_TRUE(dialog->HasSonsData()) << "counts as arrived at once";
    // No answer will come to end the waiting, so the busy bar has to run to 100 by itself and then
    // enable the grid.
    EXPECT_TRUE(RunUntil([&] { return dialog->GetBusyBar()->GetValue() == 100; }));
    EXPECT_TRUE(RunUntil([&] { return dialog->GetGrid()->IsEnabled(); }));
    dialog->OnRefresh();
    // The count covers both chances to send a query, the opening and the explicit refresh.
    EXPECT_EQ(dialog->GetSonsQueriesPosted(), 0);
    EXPECT_EQ(dialog->GetGrid()->GetDataSet().RecordCount(), 0);
}

TEST_F(RollbackDetailsTest, TheReportsComboIsNotRefilledWhileDroppedDown) {
    OpenQuiet();
    auto* reports = dynamic_cast<wxComboBox*>(dialog->GetDlgItem(IDC_RD_REPORTS));
    ASSERT_NE(reports, nullptr);
    CRollbackDistDetailDoc& doc = *dialog->GetDocument();
    doc.m_existingReports = 0x1 | 0x4;
    dialog->DisplayFatherData();
    ASSERT_EQ(reports->GetCount(), 2u);
    // The second entry is chosen so that the refill at the end has a selection to preserve; index
    // 0 could also be the result of a reset.
    reports->SetSelection(1);

    // The events are sent by hand, so the window believes that the list is open without a real
    // popup on the screen.
    wxCommandEvent drop(wxEVT_COMBOBOX_DROPDOWN, IDC_RD_REPORTS);
    dialog->ProcessWindowEvent(drop);
    doc.m_existingReports = 0x1 | 0x4 | 0x8 | 0x200;
    dialog->DisplayFatherData();
    // Four reports exist by now, but the open list keeps its two entries, so nothing moves under
    // the user's pointer. The new ones appear with the first display after the close.
    EXPECT_EQ(reports->GetCount(), 2u);
    wxCommandEvent close(wxEVT_COMBOBOX_CLOSEUP, IDC_RD_REPORTS);
    dialog->ProcessWindowEvent(close);
    dialog->DisplayFatherData();
    ASSERT_EQ(reports->GetCount(), 4u);
    EXPECT_EQ(reports->GetSelection(), 1);
    EXPECT_EQ(reports->GetString(2), "Rollback Pre Command");
}

// Every cell of the sons list whose text is wider than its column.
std::vector<std::string> CutCells(CdxDBGrid& grid) {
    // The two calls named GetGridWindow are different: the first gives the wxGrid inside the
    // control, the second the area where wxGrid draws its cells, which is what a client DC needs
    // for measuring.
    wxGrid* cells = grid.GetGridWindow();
    wxClientDC dc(cells->GetGridWindow());
    dc.SetFont(cells->GetDefaultCellFont());
    const int state = grid.ColumnByField(sons_fields::kState);
    std::vector<std::string> cut;
    for (int row = 0; row < cells->GetNumberRows(); ++row) {
        for (int col = 0; col < cells->GetNumberCols(); ++col) {
            const wxString text = cells->GetCellValue(row, col);
            // Allows 4 pixels around the text and another 20 in the state column. A text 50 pixels
            // wide therefore needs a column of 54, or 74 where the state is shown.
            int needed = dc.GetTextExtent(text).x + 4;
            if (col == state) needed += 16 + 4;  // the state's picture
            if (!text.empty() && needed > cells->GetColSize(col))
                cut.push_back(cells->GetColLabelValue(col).ToStdString() + ": " +
                              text.ToStdString());
        }
    }
    return cut;
}

// The QMT console rolls jobs back: the window speaks of satellites, no
// text of its own nor any cell is cut, and View waits for a report to view.
TEST_F(RollbackDetailsTest, AJobsRollbackInTheQmtConsoleSpeaksItsWordsAndFits) {
    // The console type is global and is set before the window opens, so that the window is built
    // with this edition's words. It goes back to 0 at the end, or the next tests would run in the
    // same edition.
    g_consoleGlobals.appType = kEditionQMT;
    dialog->SetApplicationType(256);
    OpenQuiet();
    auto* reports = dynamic_cast<wxComboBox*>(dialog->GetDlgItem(IDC_RD_REPORTS));
    ASSERT_NE(reports, nullptr);
    EXPECT_EQ(reports->GetCount(), 0u);
    EXPECT_FALSE(dialog->GetDlgItem(IDC_RD_VIEW)->IsEnabled()) << "nothing to view";

    // The longest stage texts of a job's rollback.
    SonsAnswer answer({{11, 2}, {12, 3}, {13, 2}}, {30, 50, 30});
    dialog->MergeSons(answer.Reader());
    CdxDBGrid* grid = dialog->GetGrid();
    ASSERT_EQ(grid->GetDataSet().RecordCount(), 3);
    EXPECT_EQ(grid->GetGridWindow()->GetCellValue(0, grid->ColumnByField(sons_fields::kStage)),
              "Gather Remote Information");
    // Problems from both checks are gathered and tested once, so a failure lists all of them
    // instead of stopping at the first group.
    std::vector<ui::testing::FitProblem> problems =
        ui::testing::CheckEditionWords(dialog, "rollback_detail_qmt", false);
    for (auto& problem : ui::testing::CheckShownWindow(dialog, "rollback_detail_qmt"))
        problems.push_back(problem);
    EXPECT_TRUE(problems.empty()) << ui::testing::Describe(problems);
    const std::vector<std::string> cut = CutCells(*grid);
    EXPECT_TRUE(cut.empty()) << testing::PrintToString(cut);

    CRollbackDistDetailDoc& doc = *dialog->GetDocument();
    doc.m_existingReports = 0x1;
    // The button follows the mask at each display, in both directions: one report enables View,
    // and none disables it again.
    dialog->DisplayFatherData();
    EXPECT_EQ(reports->GetCount(), 1u);
    EXPECT_TRUE(dialog->GetDlgItem(IDC_RD_VIEW)->IsEnabled());
    doc.m_existingReports = 0;
    dialog->DisplayFatherData();
    EXPECT_FALSE(dialog->GetDlgItem(IDC_RD_VIEW)->IsEnabled());
    g_consoleGlobals.appType = 0;
}

TEST_F(RollbackDetailsTest, ClosingTwiceCleansUpOnce) {
    Open();
    // Three ways to close follow one another: cancel, a direct clean-up and a forced close. The
    // count must stay at 1, and the document is already null when the later calls run, so none of
    // them may use it.
    dialog->OnCancel();
    EXPECT_TRUE(dialog->IsCleanedUp());
    dialog->CleanUp();
    dialog->Close(true);
    EXPECT_EQ(dialog->GetCleanUpCount(), 1);
    EXPECT_EQ(dialog->GetDocument(), nullptr);
    // A father answer after the clean-up finds no data and is ignored.
    dialog->OnDisplayFather(nullptr);
}

TEST_F(RollbackDetailsTest, TheContextMenuFollowsOneOrSeveralSons) {
    OpenQuiet();
    SonsAnswer answer({{11, 2}, {12, 8}, {13, 3}});
    dialog->MergeSons(answer.Reader());
    DataSet& data = dialog->GetGrid()->GetDataSet();
    ASSERT_EQ(data.RecordCount(), 3);
    // Focus and selection are set here so that the first menu is certain to be about job 11 alone,
    // in state 2.
    data.SetFocusedRow(0);
    data.SetSelected(0, true);

    std::unique_ptr<wxMenu> one = dialog->BuildContextMenu();
    ASSERT_NE(one, nullptr);
    // The menu has no entry for this id at all, which is different from a greyed one, so the item
    // is looked up directly.
    EXPECT_EQ(one->FindItem(ID_RD_DETAIL), nullptr);
    EXPECT_TRUE(Enabled(*one, ID_SON_ABORT));
    EXPECT_FALSE(Enabled(*one, ID_SON_DELETE));
    EXPECT_FALSE(Enabled(*one, ID_SON_CONTINUE));
    EXPECT_TRUE(Enabled(*one, ID_SON_HOLD_UNTIL));
    EXPECT_TRUE(Enabled(*one, ID_SON_PROPERTIES));

    // Adds the held son 12 to the selection. Abort suits both 2 and 8 and stays enabled; Continue
    // would suit 12 alone but not 11; Properties is for a single son.
    data.SetSelected(1, true);
    std::unique_ptr<wxMenu> several = dialog->BuildContextMenu();
    ASSERT_NE(several, nullptr);
    EXPECT_TRUE(Enabled(*several, ID_SON_ABORT));
    EXPECT_FALSE(Enabled(*several, ID_SON_CONTINUE)) << "11 is running";
    EXPECT_FALSE(Enabled(*several, ID_SON_PROPERTIES));
    EXPECT_FALSE(Enabled(*several, ID_SON_DELETE));
    ui::testing::SaveScreenshot(dialog, "rollback_detail_dist_sons");
}

// The sons read in Job ID order, each with its state's picture before its
// state in grey, and the completion message in blue.
TEST_F(RollbackDetailsTest, SonsAreInJobIdOrderWithTheirStatePictures) {
    OpenQuiet();
    SonsAnswer answer({{23, 4}, {21, 3}, {22, 2}, {24, 6}});
    dialog->MergeSons(answer.Reader());
    CdxDBGrid* grid = dialog->GetGrid();
    const DataSet& data = grid->GetDataSet();
    ASSERT_EQ(data.RecordCount(), 4);
    const int state = grid->ColumnByField(sons_fields::kState);
    // The sons were given in the order 23, 21, 22, 24. Each pair is a job id and its picture:
    // state 3 gives 3, 2 gives 13, 4 gives 4 and 6 gives 14.
    const std::vector<std::pair<int, int>> expected = {{21, 3}, {22, 13}, {23, 4}, {24, 14}};
    for (int row = 0; row < data.RecordCount(); ++row) {
        EXPECT_EQ(data.TextAt(row, data.FieldIndex(sons_fields::kUniqueId)),
                  CString::Format("%d", expected[row].first));
        EXPECT_EQ(grid->ImageOfCell(row, state), expected[row].second) << row;
    }
    ASSERT_NE(grid->GetImageList(), nullptr);
    // The highest picture index used above is 14, so the image list must hold at least 15.
    EXPECT_GT(grid->GetImageList()->GetImageCount(), 14) << "the job state pictures";
    wxGrid* cells = grid->GetGridWindow();
    EXPECT_EQ(cells->GetCellValue(2, state), "Failed");
    EXPECT_EQ(cells->GetCellTextColour(0, state), wxColour(128, 128, 128));
    EXPECT_EQ(cells->GetCellTextColour(0, grid->ColumnByField(sons_fields::kCompletionMessage)),
              wxColour(0, 0, 255));
    EXPECT_EQ(grid->FooterText(0), "4 Jobs");
    // Drawn as soon as the grid holds them, the busy bar or not.
    EXPECT_EQ(ui::testing::UndrawnGridRows(cells), std::vector<int>{});
    ui::testing::SaveScreenshot(dialog, "rollback_detail_dist_sorted_sons");
}

TEST_F(RollbackDetailsTest, CtrlEndOnACompletedSonDoesNothingAndDeleteOnARunningSonAsks) {
    OpenQuiet();
    SonsAnswer answer({{11, 3}, {12, 2}});
    dialog->MergeSons(answer.Reader());
    ui::ModalHook hook;
    // The first answer focuses and selects its first row, job 11 in state 3, and Abort does not
    // apply to that state. The command must end quietly, without a question or an error message.
    Command(ID_SON_ABORT);  // Ctrl+End with the completed son focused
    EXPECT_TRUE(hook.dialogsShown().empty());
    EXPECT_TRUE(hook.messagesShown().empty());

    DataSet& data = dialog->GetGrid()->GetDataSet();
    // Without this, job 11 would stay selected and the question would be about two jobs.
    data.ClearSelection();
    data.SetSelected(1, true);
    data.SetFocusedRow(1);
    // The answer is prepared first because the message box is modal and opens inside the command.
    // Answering No ends the command at the question.
    hook.AnswerMessageBox(IDNO);
    Command(ID_SON_DELETE);  // the Delete key
    const std::vector<ui::ModalHook::Message> shown = hook.messagesShown();
    ASSERT_EQ(shown.size(), 1u);
    // Job 12 is in state 2, for which the context menu greys Delete, yet the command still asks.
    // With one son the question names the job; with several it gives their number.
    EXPECT_EQ(shown[0].text, "Delete job [12]?");
    EXPECT_EQ(shown[0].caption.rfind("Delete Confirmation", 0), 0u) << shown[0].caption;

    data.SetSelected(0, true);
    hook.AnswerMessageBox(IDNO);
    Command(ID_SON_DELETE);
    ASSERT_EQ(hook.messagesShown().size(), 2u);
    // The hook keeps the earlier message as well, so the second question is at index 1.
    EXPECT_EQ(hook.messagesShown()[1].text, "Delete 2 selected jobs?");
}

}  // namespace
