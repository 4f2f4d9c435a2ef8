// The continuous update details window under X, without a center: its menu
// bar, its sons grid with the footers and "N.A." cells, the context menus
// by where the click falls, Select All by its key, the close while a reply
// comes; and its control commands against stand-ins of the client
// library's calls, answered through the modal hook.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/grid.h>
#include <wx/menu.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "cf_text.h"
#include "core/joblists/query_doc.h"
#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "joblists/abort_dlg.h"
#include "joblists/command_error.h"
#include "joblists/detail_panels.h"
#include "joblists/detail_realtime_dlg.h"
#include "joblists/realtime_commands.h"
#include "keytables.h"
#include "nodelink.h"
#include "plantables.h"
#include "text_fit.h"
#include "ui/testing/modal_hook.h"

namespace {

using ui::testing::GuiTest;
using ui::testing::RunUntil;

// Stands in for a reply about sons. Each (id, state) pair of the list becomes one son, given out
// once and in the list's order. The position never goes back, so an object that has been merged is
// used up and a second merge needs a new one.
class Sons : public SonsAnswer {
  public:
    Sons(std::initializer_list<std::pair<int, int>> idsAndStates) {
        for (const auto& [id, state] : idsAndStates) {
            actest::CfText scheduler(get_query_fields_table(), get_Num_QueryFields());
            // The state lies in the scheduler's text and the name in the job's text, so a row is
            // complete only when both are read. The pair {21, 2} gives field 10203 "21", field
            // 10103 the number 2 and job field 502 "edge21", which the grid later shows in its
            // name column.
            scheduler.text(10203, std::to_string(id)).number(10708, 4).number(10103, state);
            actest::CfText job(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
            job.text(502, "edge" + std::to_string(id));
            m_jobs.push_back({std::to_string(id), job.str(), scheduler.str()});
        }
    }
    // The pointers passed on point into the strings of m_jobs. That vector doesn't change after
    // the constructor, so they hold for as long as the answer object lives.
    bool NextJob(SonsJob& job) override {
        if (m_next >= m_jobs.size()) return false;
        const auto& [id, jobText, schedulerText] = m_jobs[m_next++];
        job = SonsJob{CString::FromUTF8(id.c_str()), jobText.c_str(), schedulerText.c_str(), true};
        return true;
    }

  private:
    std::vector<std::tuple<std::string, std::string, std::string>> m_jobs;
    size_t m_next = 0;
};

class RealTimeWindowTest : public GuiTest {
  protected:
    // The base may skip the test, and then no window is made: window stays null, which is why
    // TearDown asks before it destroys. The job id and the application type are set before
    // OpenWindow, so the window opens with them in place.
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        InitConsoleGlobals();  // no connection: the query requests are dropped
        window = new CRealTimeDetailsDlg;
        window->SetJobId("00077");
        window->SetApplicationType(4);
        ASSERT_TRUE(window->OpenWindow());
        // Disconnected, the first sons request comes back without an
        // answer; then the timers stop, so that no later one empties the
        // rows a test gives.
        ASSERT_TRUE(RunUntil([&] { return window->IsDataShown() && window->MaySendSonsQuery(); }));
        window->StopWorkers();
    }
    // Destroy on a top-level window only schedules its deletion. Running the pending events here
    // lets it go before the next test builds its own window.
    void TearDown() override {
        if (window != nullptr) window->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
    // Turns a field name into the column number of the wxGrid, where hidden columns have no place.
    // With A visible, B hidden and C visible, C gives 1 and not 2. Ask only for a visible field;
    // an unknown name gives -1.
    int Column(const char* name) {
        int visible = 0;
        for (const DxGridColumn& column : window->GetGrid()->GetColumns()) {
            if (column.field == name) return visible;
            visible += column.visible ? 1 : 0;
        }
        return -1;
    }
    CRealTimeDetailsDlg* window = nullptr;
};

TEST_F(RealTimeWindowTest, OpensWithMenuBarEmptyGridFootersAndStageBars) {
    EXPECT_EQ(window->GetTitle(), "Continuous Update Job: 00077  ");
    wxMenuBar* bar = window->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), 3u);
    EXPECT_EQ(bar->GetMenuLabel(2), "&Actions");
    EXPECT_NE(bar->FindItem(ID_JOB_HOLD_INDEFINITELY), nullptr);
    CdxDBGrid* grid = window->GetGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_FALSE(grid->IsEnabled());  // until 1.5 s after the first sons answer
    auto footer = [&](const char* field) { return grid->FooterText(grid->ColumnByField(field)); };
    // The footers already have their texts because SetUp waited for the empty first answer. No
    // sons reads as words in the id column, as a zero total for the files and as "N.A." for a
    // time.
    EXPECT_EQ(footer(sons_field::kUniqueId), "No Jobs");
    EXPECT_EQ(footer(sons_field::kCopiedFiles), "Total: 0 Files");
    EXPECT_EQ(footer(sons_field::kSubmitTime), "N.A.");
    EXPECT_TRUE(grid->FooterColour(0).IsOk());
    for (const DxGridColumn& column : grid->GetColumns())
        EXPECT_NE(column.field, "PARAM(invisible)");
    EXPECT_EQ(window->GetStageBar(0)->GetText(), "Init");
    EXPECT_EQ(window->GetStageBar(9)->GetText(), "Cleanup");
}

// The sons' columns are wider than the window at its first size: scrolled
// to the last column, the footers move with their columns and read whole.
TEST_F(RealTimeWindowTest, TheFootersFollowTheirColumnsWhenTheGridScrolls) {
    Sons answer({{21, 2}, {22, 3}});
    window->MergeSons(answer);
    CdxDBGrid* grid = window->GetGrid();
    // Filled with a pair for each footer looked at, the column's title and the footer's text, so
    // the test can tell that there was something to check and not merely no problem.
    std::vector<std::pair<std::string, std::string>> footers;
    std::vector<std::string> problems = ui::testing::GridFooterProblems(*grid, &footers);
    EXPECT_TRUE(problems.empty()) << testing::PrintToString(problems);
    ASSERT_FALSE(footers.empty());
    EXPECT_EQ(footers.front(), (std::pair<std::string, std::string>{"Unique ID", "Total: 2 Jobs"}));

    wxGrid* cells = grid->GetGridWindow();
    cells->MakeCellVisible(0, cells->GetNumberCols() - 1);
    // The condition is never true, so this simply runs the event loop for 0.3 seconds, time for
    // the scroll and the repaint to happen. Its result says nothing and is dropped.
    RunUntil([] { return false; }, 0.3);
    // The unscrolled position of the window's origin is the scroll offset itself. Were it 0, the
    // second look at the footers would only repeat the first and prove nothing about scrolling.
    ASSERT_GT(cells->CalcUnscrolledPosition(wxPoint(0, 0)).x, 0) << "the grid did not scroll";
    // Emptied so that the count below speaks of the scrolled view alone.
    footers.clear();
    problems = ui::testing::GridFooterProblems(*grid, &footers);
    EXPECT_TRUE(problems.empty()) << testing::PrintToString(problems);
    EXPECT_GT(footers.size(), 1u) << testing::PrintToString(footers);
    ui::testing::SaveScreenshot(window, "realtime_details_footers_scrolled");
}

TEST_F(RealTimeWindowTest, ShowsSonsWithNotAvailableTimesAndMenusByPlace) {
    Sons answer({{21, 2}, {22, 0}});
    window->MergeSons(answer);
    wxGrid* cells = window->GetGrid()->GetGridWindow();
    ASSERT_EQ(cells->GetNumberRows(), 2);
    EXPECT_EQ(cells->GetCellValue(0, Column(sons_field::kName)), "edge21");
    EXPECT_EQ(cells->GetCellValue(1, Column(sons_field::kSubmitTime)), "N.A.");
    EXPECT_EQ(window->GetGrid()->FooterText(0), "Total: 2 Jobs");
    EXPECT_TRUE(window->IsDataShown());
    EXPECT_TRUE(window->MaySendSonsQuery());

    // The empty first answer was the one shown first: this one focuses row
    // 0 without selecting it.
    EXPECT_EQ(window->GetGrid()->GetDataSet().FocusedRow(), 0);
    EXPECT_EQ(window->GetGrid()->GetDataSet().SelectedCount(), 0);
    // The merge leaves nothing selected, and the menu's items go by the selection, so the row is
    // chosen by hand before the menu is built. Son 21 alone can be aborted and shown, but not
    // deleted.
    window->GetGrid()->GetDataSet().SetSelected(0, true);  // the running job
    RealTimePopup which = RealTimePopup::kNone;
    // The menu belongs to the caller, hence the unique_ptr. The place decides which one is built:
    // at x 20, y 60 gives the actions and y 10 the view menu, while x -5 lies outside and gives
    // null.
    std::unique_ptr<wxMenu> actions(window->BuildContextMenu(wxPoint(20, 60), &which));
    ASSERT_EQ(which, RealTimePopup::kActions);
    EXPECT_TRUE(actions->IsEnabled(ID_JOB_ABORT));
    EXPECT_FALSE(actions->IsEnabled(ID_JOB_DELETE));
    EXPECT_TRUE(actions->IsEnabled(ID_JOB_PROPERTIES));
    std::unique_ptr<wxMenu> view(window->BuildContextMenu(wxPoint(20, 10), &which));
    ASSERT_EQ(which, RealTimePopup::kView);
    EXPECT_TRUE(view->IsEnabled(ID_RT_CUSTOMIZE));
    EXPECT_TRUE(view->IsEnabled(ID_RT_REFRESH));
    EXPECT_EQ(window->BuildContextMenu(wxPoint(-5, 60), &which), nullptr);

    // Both rows: Delete is blocked by the unfinished ones, Properties needs one row.
    window->GetGrid()->GetDataSet().SelectAll();
    EXPECT_FALSE(window->IsCommandEnabled(ID_JOB_DELETE));
    EXPECT_FALSE(window->IsCommandEnabled(ID_JOB_PROPERTIES));
    EXPECT_TRUE(window->IsCommandEnabled(ID_JOB_ABORT));
    window->UpdateStageBar();
    EXPECT_EQ(window->GetStageBar(0)->GetPos(), 0);
    // Drawn at once, while "Retrieving job..." still shows.
    EXPECT_EQ(ui::testing::UndrawnGridRows(cells), std::vector<int>{});
    ui::testing::SaveScreenshot(window, "realtime_details_sons");
}

// The grid's tooltip tells the son under the pointer, the fields' tooltip
// a field's whole text (the schedule a part a line); the window has its
// icon.
TEST_F(RealTimeWindowTest, TooltipsTellTheSonUnderThePointerAndTheFieldsWholeText) {
    EXPECT_TRUE(window->GetIcon().IsOk());
    Sons answer({{21, 2}, {22, 0}});
    window->MergeSons(answer);
    wxGrid* cells = window->GetGrid()->GetGridWindow();
    const wxRect second = cells->CellToRect(1, 0);
    // A point 4 pixels into the second row and halfway down it, well away from the borders, so the
    // tooltip must tell son 22 and not its neighbour.
    ASSERT_TRUE(window->SetSonTool(wxPoint(second.x + 4, second.y + second.height / 2)));
    PPTOOLTIP_INFO tool;
    ASSERT_TRUE(window->GetJobsTooltip().GetTool(0, tool));
    EXPECT_NE(tool.sTooltip.Find("Job ID [22]"), wxNOT_FOUND) << tool.sTooltip;
    EXPECT_NE(tool.sTooltip.Find("<ilst = "), wxNOT_FOUND);  // the state's image
    // Below the last row there is no son to tell.
    EXPECT_FALSE(window->SetSonTool(wxPoint(4, second.GetBottom() + 3 * second.height)));

    // The texts go into the controls first, since SetFieldTool makes the tooltip from what the
    // field shows when it is called.
    SetShownText(window->GetDlgItem(IDC_RT_FULL_SYNC), "Weekly, on: Mon, Tue");
    SetShownText(window->GetDlgItem(IDC_RT_SOURCE), "/srv/a <b>");
    window->SetFieldTool(IDC_RT_FULL_SYNC);
    window->SetFieldTool(IDC_RT_SOURCE);
    std::map<int, CString> told;
    // GetTool returns false past the last tool, which ends the loop. The map is keyed by the
    // control's id, so the checks don't depend on the order in which the tools were added.
    for (int i = 0; window->GetFieldsTooltip().GetTool(i, tool); ++i)
        told[tool.window->GetId()] = tool.sTooltip;
    ASSERT_EQ(told.size(), 7u);  // source, engine, the four command fields, the schedule
    // "Weekly, on: Mon, Tue" is cut at its commas and after "on:", which makes four lines. The
    // first stands at the margin and each later one is led by a tab mark.
    EXPECT_EQ(told[IDC_RT_FULL_SYNC], "Weekly<br><t = 1> on:<br><t = 1> Mon<br><t = 1> Tue");
    EXPECT_EQ(told[IDC_RT_SOURCE].Find("<b>"), wxNOT_FOUND);  // outside text is escaped
    // No SetFieldTool call was made for the engine field, so it still has its placeholder text.
    EXPECT_EQ(told[IDC_RT_ENGINE], "This text will be changing dynamically");
}

TEST_F(RealTimeWindowTest, ControlASelectsEveryRow) {
    Sons answer({{21, 2}, {22, 3}, {23, 3}});
    window->MergeSons(answer);
    // The grid opens disabled and SetUp has stopped the timers, so the test enables it itself; a
    // disabled grid would not take the key.
    window->GetGrid()->Enable();
    window->Raise();
    ASSERT_TRUE(RunUntil([&] { return window->IsShownOnScreen(); }, 5));
    // The first GetGridWindow gives the wxGrid inside the control, the second the wxGrid's own
    // cell area, which is the window that takes the keyboard.
    window->GetGrid()->GetGridWindow()->GetGridWindow()->SetFocus();
    RunUntil([] { return false; }, 0.3);
    ui::testing::PressKey('a', wxMOD_CONTROL);
    EXPECT_TRUE(RunUntil([&] { return window->GetGrid()->GetDataSet().SelectedCount() == 3; }, 5));
}

TEST_F(RealTimeWindowTest, DeleteKeyAsksForACompletedRowOnly) {
    Sons answer({{21, 2}, {22, 3}});
    window->MergeSons(answer);
    window->GetGrid()->Enable();
    window->Raise();
    ASSERT_TRUE(RunUntil([&] { return window->IsShownOnScreen(); }, 5));
    window->GetGrid()->GetGridWindow()->GetGridWindow()->SetFocus();
    RunUntil([] { return false; }, 0.3);
    DataSet& data = window->GetGrid()->GetDataSet();
    ui::ModalHook hook;
    // The running row must bring up no question, so its wait has to run the whole two seconds
    // before the next row is tried. The count after the loop and the id 22 in the text then show
    // which row asked.
    for (int row : {0, 1}) {  // running, then completed
        data.ClearSelection();
        data.SetSelected(row, true);
        hook.AnswerMessageBox(IDNO);
        ui::testing::PressKey(WXK_DELETE);
        RunUntil([&] { return hook.messagesShown().size() > static_cast<size_t>(row); }, 2);
    }
    ASSERT_EQ(hook.messagesShown().size(), 1u);
    EXPECT_EQ(hook.messagesShown()[0].text, "Delete job [22]?");
}

TEST_F(RealTimeWindowTest, AGridErrorStopsTheSonsRefresh) {
    // An inactive data set can't take the rows, which is how the test brings about an error in the
    // middle of a merge.
    window->GetGrid()->GetDataSet().SetActive(false);
    window->OnRefresh();  // a sons request under way, answered below
    ui::ModalHook hook;
    Sons answer({{21, 2}});
    window->MergeSons(answer);
    ASSERT_EQ(hook.messagesShown().size(), 1u);
    EXPECT_TRUE(hook.messagesShown()[0].text.StartsWith("Error in retrieving job [21] data\n"));
    EXPECT_TRUE(hook.messagesShown()[0].text.Contains("File: detail_realtime_dlg"));
    EXPECT_TRUE(hook.messagesShown()[0].caption.Contains("Continuous Update Job Details"));
    EXPECT_FALSE(window->MaySendSonsQuery());
    // With the data set working again, the refusal that follows can only come from the window
    // remembering the error.
    window->GetGrid()->GetDataSet().SetActive(true);
    window->OnRefresh();  // the sons are not asked again
    EXPECT_FALSE(window->MaySendSonsQuery());
}

TEST_F(RealTimeWindowTest, ACloseWhileAReplyComesLeavesTheGridAlone) {
    Sons first({{21, 2}});
    window->MergeSons(first);
    window->OnRefresh();  // requests under way while the window closes
    window->CleanUp();
    // Called twice on purpose: a repeated clean-up must do no harm.
    window->CleanUp();
    EXPECT_EQ(window->GetSons()->RecordAt(0), nullptr);  // records gone, row kept
    // Two sons that must not arrive: the grid has to stay at the one row of the first answer, and
    // the two display handlers must leave it so even when handed null.
    Sons late({{22, 2}, {23, 2}});
    window->MergeSons(late);
    window->OnDisplayList(nullptr);
    window->OnDisplayFather(nullptr);
    EXPECT_EQ(window->GetGrid()->GetDataSet().RecordCount(), 1);
    EXPECT_TRUE(window->IsCleanedUp());
}

// The commands over a view of the test's own records.
class FakeView : public JobListView {
  public:
    std::vector<CQueryDoc*> SelectedRecords() override { return selected; }
    wxWindow* ViewWindow() override { return nullptr; }
    void DisplayList() override {}
    void Add(const CString& jobId, int type = 4, int runType = 0) {
        auto record = std::make_unique<CQueryDoc>();
        record->m_jobId = jobId;
        record->m_applicationType = type;
        record->m_runType = runType;
        selected.push_back(record.get());
        owned.push_back(std::move(record));
    }
    std::vector<CQueryDoc*> selected;
    std::vector<std::unique_ptr<CQueryDoc>> owned;
};

// A copy of what one request held, so that a test can check it after the command has returned,
// whatever became of the request table.
struct Sent {
    std::string jobId;
    int operation;
    std::string parameter;
};

class RealTimeCommandsTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        JobControlCalls calls;
        // The return value 1 tells that the call itself worked. Whether a job succeeded is told
        // entry by entry through Answer, so one call can carry both outcomes.
        calls.control = [this](nodelink_session*, control_req** table, int count) {
            jobs = Record(table, count);
            for (int n = 0; n < count; ++n) Answer(*table[n]);
            return 1;
        };
        calls.sprdControl = [this](nodelink_session*, control_req** table, int count, int scope,
                                   int* affected, control_req*** result) {
            distributions = Record(table, count);
            this->scope = scope;
            *affected = count;
            *result = static_cast<control_req**>(std::calloc(count, sizeof(control_req*)));
            // Here the outcomes go into new entries and not into the request table. Array and
            // entries come from calloc and are handed to the caller; nothing in this fixture frees
            // them.
            for (int n = 0; n < count; ++n) {
                (*result)[n] = static_cast<control_req*>(std::calloc(1, sizeof(control_req)));
                std::strcpy((*result)[n]->job_id, table[n]->job_id);
                Answer(*(*result)[n]);
            }
            return 1;
        };
        previous_ = SetRealTimeControlCalls(calls);
    }
    void TearDown() override {
        if (!IsSkipped()) SetRealTimeControlCalls(std::move(previous_));
    }
    static std::vector<Sent> Record(control_req** table, int count) {
        std::vector<Sent> sent;
        for (int n = 0; n < count; ++n) {
            sent.push_back({table[n]->job_id, table[n]->operation,
                            table[n]->parameters != nullptr ? table[n]->parameters : "<none>"});
        }
        return sent;
    }
    // A job succeeds unless its id is in failing. With {"42", "Access denied"}, job 41 gets result
    // 1 and job 42 gets 0 and its own heap copy of the message.
    void Answer(control_req& entry) {
        auto found = failing.find(entry.job_id);
        entry.result = found == failing.end() ? 1 : 0;
        if (found != failing.end()) entry.error_message = strdup(found->second.c_str());
    }
    // Must be called before the command, because the dialog is answered while the command runs.
    // Its rows are read inside the handler and kept as "id:text", such as "41:Operation
    // succeeded".
    void CaptureList(ui::ModalHook& hook) {
        hook.AnswerDialog(IDD_COMMAND_ERROR, [this](ui::Dialog& dialog) {
            for (const auto& row : static_cast<CCommandError&>(dialog).GetResults())
                listed.push_back(row.jobId.utf8_string() + ":" + row.text.utf8_string());
            return IDOK;
        });
    }
    FakeView view;
    std::vector<Sent> jobs, distributions;
    std::map<std::string, std::string> failing;
    std::vector<std::string> listed;
    int scope = -1;

  private:
    JobControlCalls previous_;
};

TEST_F(RealTimeCommandsTest, HoldSplitsTheTablesAndAllSucceedingShowsNothing) {
    view.Add("31", 2, 0);  // a distribution: its own request
    view.Add("32", 2, 1);  // continuous: a job like the others
    view.Add("33", 16, 0);
    ui::ModalHook hook;
    // Type 2 with run type 0 sends 31 through sprdControl; 32, with run type 1, and 33, of type
    // 16, go through control. No answer is prepared in the hook, as Hold is expected to ask
    // nothing even for three jobs.
    RealTimeCommonCommand(view, "Hold", kControlHold, 0);
    ASSERT_EQ(distributions.size(), 1u);
    EXPECT_EQ(distributions[0].jobId, "31");
    EXPECT_EQ(distributions[0].parameter, "0");
    EXPECT_EQ(scope, 2);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].jobId, "32");
    EXPECT_EQ(jobs[1].operation, kControlHold);
    EXPECT_TRUE(hook.messagesShown().empty());
    EXPECT_TRUE(hook.dialogsShown().empty());
}

TEST_F(RealTimeCommandsTest, OneFailureListsEveryJobAndALongIdIsRefusedUnsent) {
    const CString longId(60, '9');
    view.Add("41");
    view.Add("42");
    view.Add(longId);
    failing = {{"42", "Access denied"}};
    ui::ModalHook hook;
    hook.AnswerMessageBox(IDYES);
    CaptureList(hook);
    RealTimeCommonCommand(view, "Continue", kControlContinue, 0);
    // The question counts all three selected jobs, though only two are sent. The refused id comes
    // back in the list, in its place in the selection.
    ASSERT_EQ(hook.messagesShown().size(), 1u);
    EXPECT_EQ(hook.messagesShown()[0].text, "Continue 3 selected jobs?");
    ASSERT_EQ(jobs.size(), 2u);  // the long id never reaches a request
    EXPECT_EQ(listed, (std::vector<std::string>{"41:Operation succeeded", "42:Access denied",
                                                longId.utf8_string() + ":" + kJobIdTooLong}));
}

TEST_F(RealTimeCommandsTest, DeleteNoAndAbortCancelSendNothing) {
    view.Add("51");
    {
        ui::ModalHook hook;
        hook.AnswerMessageBox(IDNO);
        RealTimeCommonCommand(view, "Delete", kControlDelete, 0);
        ASSERT_EQ(hook.messagesShown().size(), 1u);
        EXPECT_EQ(hook.messagesShown()[0].text, "Delete job [51]?");
        EXPECT_TRUE(hook.messagesShown()[0].caption.Contains("Delete Confirmation"));
    }
    {
        ui::ModalHook hook;
        hook.AnswerDialog(IDD_ABORT_DLG, IDCANCEL);
        RealTimeCommonCommand(view, "Abort", kControlAbort, 0);
    }
    EXPECT_TRUE(jobs.empty());
    ui::ModalHook hook;
    CString preset;
    // The reason is read before OK is returned, so it is the text the dialog opens with. Left
    // unchanged, the same text must arrive as the request's parameter.
    hook.AnswerDialog(IDD_ABORT_DLG, [&](ui::Dialog& dialog) {
        preset = static_cast<CAbortDlg&>(dialog).m_reason;
        return IDOK;
    });
    RealTimeCommonCommand(view, "Abort", kControlAbort, 0);
    EXPECT_EQ(preset, "J5-E-Aborted by user command");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].parameter, "J5-E-Aborted by user command");
}

}  // namespace
