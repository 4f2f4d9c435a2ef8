// The job list views on the screen, in the console window made by the
// console's template: columns from the preferences, sorting, the filter's
// refresh, the connection commands against the client library's scripted
// hub, the status panes and the stage bars. The query thread is a fake that
// records what the view asks of it.
#include "joblists/view.h"

#include <gtest/gtest.h>
#include <wx/docview.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "cf_text.h"
#include "controls/text_progress_ctrl.h"
#include "core/joblists/query_doc.h"
#include "core/shell/console_globals.h"
#include "fake_hub.h"
#include "gui_test.h"
#include "joblists/listdisplay.h"
#include "joblists/listdisplay_qmt.h"
#include "joblists/query.h"
#include "keytables.h"
#include "nl_env.h"
#include "plantables.h"
#include "shell/communication.h"
#include "shell/gui_entry.h"
#include "shell/main_frame.h"
#include "shell/preference_prop_sheet.h"
#include "shell/preferences_doc.h"
#include "shell/server_dialog.h"
#include "shell/thread_list.h"
#include "ui/testing/modal_hook.h"
#include "ui/thread_messages.h"

namespace {

using ui::testing::RunUntil;
using ui::testing::SaveScreenshot;

// The public flags are what the view is told and are set by the tests; the counters and the masks
// record what the view asked for. Nothing is ever answered, so rows come only from the test or
// from a display pass it starts.
class FakeQuery : public JobQueryControl {
  public:
    bool IsValid() const override { return valid; }
    bool IsDoingQuery() const override { return doing; }
    bool IsFirstLoad() const override { return firstLoad; }
    bool IsSessionConnected() const override { return sessionConnected; }
    void ExitQuery() override { ++exits; }
    void DisconnectSession() override { ++sessionDisconnects; }
    bool PostInitQuery(std::unique_ptr<CRepMask> filter, wxWindow*) override {
        // Only the mask's value is kept, because the filter object is freed when this call
        // returns.
        masks.push_back(filter->GetMask());
        return true;
    }
    bool PostDisconnect(bool, wxWindow*) override {
        ++disconnectRequests;
        return true;
    }
    void Terminate() override { ++terminates; }

    bool valid = true;
    bool doing = false;
    bool firstLoad = false;
    bool sessionConnected = false;
    int exits = 0;
    int sessionDisconnects = 0;
    int disconnectRequests = 0;
    int terminates = 0;
    // One entry for each posted request, oldest first: the size counts the requests and back() is
    // the latest filter.
    std::vector<int> masks;
};

// Makes a record on the heap that is handed to the list; the tests do not delete it. The edition's
// own kind is the default, and a distribution passes another one.
CQueryDoc* Job(int number, const char* name, int state, int kind = CVS_QMT_CORE) {
    auto* job = new CQueryDoc;
    job->m_jobNumber = number;
    job->m_jobId = wxString::Format("%d", number);
    job->m_name = name;
    job->m_state = state;
    job->m_applicationType = kind;
    return job;
}

// Opens the console window of either edition around one shared FakeQuery. A test that needs a
// session calls ConnectTo before OpenView, because the view's first update already depends on
// whether there is a connection.
class JobListViewTest : public nltest::NodelinkTest {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // Skips before any global is changed; TearDown runs all the same and checks IsSkipped for
        // that reason.
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY";
        NodelinkTest::SetUp();
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        std::filesystem::create_directories(root() + "/console/preferences");
        ASSERT_EQ(new_reg_set_key("SOFTWARE\\Vantorix"), 1);
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
        g_consoleGlobals.captureMessages = 1;
        g_consoleGlobals.pPreferencesDoc = new CPreferencesDoc;
        g_consoleGlobals.pCommunication = &communication_;
        // Runs the connect function directly on the calling thread, so the connection has
        // succeeded or failed by the time the call returns.
        previousRunner_ = CCommunication::SetConnectRunner(
            [](const std::function<int()>& connect) { return connect(); });
        query_ = std::make_shared<FakeQuery>();
        // Each view opened in a test gets the same query object, so its counters carry over from
        // one window to the next.
        CJobListCtrl::SetQueryFactory([this](CJobListCtrl&) { return query_; });
    }
    void TearDown() override {
        if (IsSkipped()) return;
        // The window is closed first, because it still uses the query, the connection and the
        // preferences that are taken away below.
        CloseFrame();
        CJobListCtrl::SetQueryFactory(nullptr);
        CCommunication::SetConnectRunner(previousRunner_);
        communication_.Disconnect();
        delete g_consoleGlobals.pPreferencesDoc;
        InitConsoleGlobals();
        new_reg_set_key(nullptr);
        NodelinkTest::TearDown();
    }

    CJobListCtrl* OpenView(int edition = kEditionQMT) {
        g_consoleGlobals.appType = edition;
        // The edition is set before this, so the defaults are filled in with J5 in force. Nothing
        // here switches the key or the preferences back, so a test that opens both editions has to
        // open QMT first.
        if (edition == kEditionJ5) {
            new_reg_set_key("SOFTWARE\\Vantorix\\J5");
            Preferences().SetDefaults();
        }
        // Replaces the manager of an earlier window, so CloseFrame has to come between two calls
        // in one test.
        manager_ = std::make_unique<wxDocManager>();
        void* made = nullptr;
        EXPECT_EQ(gui_allocate(0, &made), 1);
        if (!made) return nullptr;
        if (!static_cast<wxDocTemplate*>(made)->CreateDocument(wxEmptyString, wxDOC_NEW))
            return nullptr;
        CMainFrame* frame = GetMainFrame();
        if (!frame) return nullptr;
        frame->SetSize(wxSize(1000, 500));
        frame->Show();
        RunUntil([frame] { return frame->IsShownOnScreen(); }, 5);
        return dynamic_cast<CJobListCtrl*>(frame->GetViewWindow());
    }
    // Does nothing harmful when no window is open, so TearDown can call it after a test that
    // already did. It runs the event loop until the frame is really gone and only then releases
    // the manager that owns the template.
    void CloseFrame() {
        if (CMainFrame* frame = GetMainFrame()) {
            frame->Close(true);
            RunUntil([] { return GetMainFrame() == nullptr; }, 5);
        }
        manager_.reset();
    }
    // The console's session to the scripted hub.
    void ConnectTo(const nltest::FakeHub& hub) {
        // Points the session at the hub on this machine, with the port the hub itself reports.
        communication_.m_server = "127.0.0.1";
        communication_.m_user = "tester";
        communication_.m_password = "pw";
        communication_.m_useAlternatePort = 1;
        communication_.m_port = hub.port();
        ASSERT_EQ(communication_.RestartCommunication(), TRUE);
        // Set by hand once the restart has succeeded, so that the console counts as connected to
        // the scheduler as well.
        communication_.m_schedulerConnected = TRUE;
    }
    CPreferencesDoc& Preferences() { return *g_consoleGlobals.pPreferencesDoc; }
    // Reads the names from the records in row order and not from the cells, so it works whichever
    // columns are shown.
    static std::vector<CString> Names(CJobListCtrl* list) {
        std::vector<CString> names;
        for (long i = 0; i < list->GetItemCount(); ++i)
            names.push_back(list->GetItemDataFromHash(static_cast<int>(i))->m_name);
        return names;
    }
    // Sends the header click straight to the list's handler, so the rows are already sorted on
    // return. The number is the position in the list, which differs from the preferences' column
    // number once a column is hidden.
    static void ClickColumn(CJobListCtrl* list, int subItem) {
        wxListEvent click(wxEVT_LIST_COL_CLICK, list->GetId());
        click.SetEventObject(list);
        click.m_col = subItem;
        list->GetEventHandler()->ProcessEvent(click);
    }

    CCommunication communication_;
    std::shared_ptr<FakeQuery> query_;
    CCommunication::ConnectRunner previousRunner_;
    std::unique_ptr<wxDocManager> manager_;
};

TEST_F(JobListViewTest, QMTColumnsComeFromThePreferencesAndSortBothWays) {
    // These are column numbers of the preferences table. One column is hidden and another shown,
    // so the count stays 7, and table column 13 ends up at position 6 in the list.
    Preferences().m_QMTColumns[5].shown = FALSE;  // Source Directory
    Preferences().m_QMTColumns[13].shown = TRUE;  // Unique ID
    CJobListCtrl* list = OpenView();
    ASSERT_NE(dynamic_cast<CListDisplayQMT*>(list), nullptr);
    // State, Name, Type, Satellite, Stage, Submit Time, Unique ID.
    ASSERT_EQ(list->GetColumnCount(), 7);
    EXPECT_EQ(list->GetColumnsInserted(), 7);
    wxListItem header;
    header.SetMask(wxLIST_MASK_TEXT);
    list->GetColumn(3, header);
    EXPECT_EQ(header.GetText(), "Satellite");
    list->GetColumn(6, header);
    EXPECT_EQ(header.GetText(), "Unique ID");

    EXPECT_EQ(list->AddJobItem(0, Job(12, "beta", kJobRunning)), 0);
    EXPECT_EQ(list->AddJobItem(1, Job(3, "Alpha", kJobFail)), 1);
    EXPECT_EQ(list->AddJobItem(2, Job(7, "gamma", kJobCompleted)), 2);
    EXPECT_EQ(list->GetItemText(0, 1), "beta");
    EXPECT_EQ(list->GetItemText(0, 6), "12");

    // Name's direction starts at 1: the first click makes it 0, larger first.
    ClickColumn(list, 1);
    EXPECT_EQ(Preferences().m_SortedByColumn, 1);
    EXPECT_EQ(Names(list), (std::vector<CString>{"gamma", "beta", "Alpha"}));
    ClickColumn(list, 1);
    EXPECT_EQ(Names(list), (std::vector<CString>{"Alpha", "beta", "gamma"}));
    // Unique ID (sub-item 6 is table column 13) sorts by number.
    ClickColumn(list, 6);
    EXPECT_EQ(Preferences().m_SortedByColumn, 13);
    // Larger first gives 12, 7, 3. Compared as text, the order would have been 7, 3, 12, with
    // gamma on top.
    EXPECT_EQ(Names(list), (std::vector<CString>{"beta", "gamma", "Alpha"}));
    EXPECT_EQ(Preferences().m_QMTColumns[1].sortType, 1);  // each column keeps its own

    // The stage bar follows the selected row, so a job is selected and given a stage before the
    // update.
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list->GetItemDataFromHash(0)->m_displayStage = 5;
    list->UpdateStageBar();
    EXPECT_EQ(ui::testing::UndrawnListRows(list), std::vector<long>{});
    SaveScreenshot(GetMainFrame(), "job_list_qmt");
}

TEST_F(JobListViewTest, OnlyStateShownGivesOneColumnSortedByState) {
    // Hides every column first, so the test does not depend on which ones are shown by default.
    for (CColumnRecord& column : Preferences().m_QMTColumns) column.shown = FALSE;
    Preferences().m_QMTColumns[0].shown = TRUE;
    CJobListCtrl* list = OpenView();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetColumnCount(), 1);
    list->AddJobItem(0, Job(1, "held", kJobHold));
    list->AddJobItem(1, Job(2, "new", kJobSubmit));
    list->AddJobItem(2, Job(3, "failed", kJobFail));
    // The click flips the direction, so starting from 0 makes it 1, which is ascending.
    Preferences().m_QMTColumns[0].sortType = 0;
    ClickColumn(list, 0);  // ascending now
    EXPECT_EQ(Preferences().m_SortedByColumn, 0);
    // The rows were added as held, new, failed. The expected order is neither that one nor the
    // alphabetical one, so only sorting by state can produce it.
    EXPECT_EQ(Names(list), (std::vector<CString>{"new", "failed", "held"}));
    // The state picture, no text.
    EXPECT_EQ(list->GetItemText(0, 0), "");
    wxListItem item;
    // After the sort the held job is in row 2.
    item.SetId(2);
    item.SetMask(wxLIST_MASK_IMAGE);
    ASSERT_TRUE(list->GetItem(item));
    EXPECT_EQ(item.GetImage(), 1);  // Hold without a hold mode: picture 1
}

TEST_F(JobListViewTest, SavedColumnOrderAppliesOnlyWhenItFits) {
    // Each entry is a column's place in the natural order, so this puts the second column, Name,
    // in front of State. It has to be set before OpenView, which builds the headers.
    Preferences().m_ColumnOrder = {1, 0, 2, 3, 4, 5, 6};  // QMT shows 7 columns by default
    CJobListCtrl* list = OpenView();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetColumnCount(), 7);
    // Whether the toolkit keeps the order or the view does, Name comes first
    // and the order in force goes back to the preferences.
    wxListItem header;
    header.SetMask(wxLIST_MASK_TEXT);
    // Either the toolkit keeps a display order and the columns keep their numbers, or the view
    // inserts the columns already rearranged. In the second case ListColumnOf and
    // SubItemOfListColumn translate: sub-item 0 sits in list column 1, and the other way round.
    if (list->IsColumnOrderKeptByList()) {
        EXPECT_EQ(list->GetColumnsOrder()[0], 1);
    } else {
        list->GetColumn(0, header);
        EXPECT_EQ(header.GetText(), "Name");
        EXPECT_EQ(list->ListColumnOf(0), 1);
        EXPECT_EQ(list->SubItemOfListColumn(0), 1);
    }
    ASSERT_EQ(list->AddJobItem(0, Job(4, "first", kJobRunning)), 0);
    // Going through ListColumnOf makes this check hold in both of those cases.
    EXPECT_EQ(list->GetItemText(0, list->ListColumnOf(1)), "first");
    // A click on the Name header sorts by Name wherever it is.
    ClickColumn(list, list->ListColumnOf(1));
    EXPECT_EQ(Preferences().m_SortedByColumn, 1);
    // Writes the order in force back to the preferences, which must give the same seven entries
    // again.
    list->GatherColumnInfo();
    EXPECT_EQ(Preferences().m_ColumnOrder, (std::vector<int>{1, 0, 2, 3, 4, 5, 6}));

    // A column shown since: the saved order no longer fits, the natural one
    // is used and saved.
    Preferences().m_QMTColumns[2].shown = TRUE;
    // Eight columns are shown now while the saved order has seven entries, so it cannot be
    // applied.
    ASSERT_TRUE(list->InitializeListHeaders());
    ASSERT_EQ(list->GetItemCount(), 1);  // the rows stay for the pass to refill
    EXPECT_NE(list->GetItemDataFromHash(0), nullptr);
    list->GetColumn(0, header);
    EXPECT_EQ(header.GetText(), "State");
    list->GatherColumnInfo();
    EXPECT_EQ(Preferences().m_ColumnOrder, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(JobListViewTest, PanesShowOfflineFramedRed) {
    CJobListCtrl* list = OpenView();
    ASSERT_NE(list, nullptr);
    list->AddJobItem(0, Job(1, "a", kJobRunning));
    list->UpdatePanes();
    // No session was opened in this test, which is what gives the offline text and the missing
    // user.
    EXPECT_EQ(list->PaneTextOf(143), "          Offline          ");
    EXPECT_EQ(list->FrameOfPane(143), PaneFrame::Red);
    EXPECT_EQ(list->PaneTextOf(144), " User: N.A. ");
    EXPECT_EQ(list->FrameOfPane(144), PaneFrame::Red);
    // One row gives the singular form. The view's own record of the text and the frame's real pane
    // have to agree.
    EXPECT_EQ(list->PaneTextOf(59139), "      1 Job      ");
    EXPECT_EQ(GetMainFrame()->GetPaneText(59139), "      1 Job      ");
    EXPECT_FALSE(list->IsSslIconShown());
    // An interval of 0 means that automatic refresh is paused, and that is framed red like being
    // offline.
    Preferences().m_AutoRefresh = 0;
    list->UpdatePanes();
    EXPECT_EQ(list->PaneTextOf(145), "    Refresh Interval: Paused    ");
    EXPECT_EQ(list->FrameOfPane(145), PaneFrame::Red);
    // Each red frame is made of four thin child windows of the status bar. The panes were updated
    // twice, so the total also shows that a second update does not add another frame to a pane
    // that has one.
    int strips = 0;
    for (wxWindow* child : GetMainFrame()->GetStatusBar()->GetChildren())
        if (child->GetName() == "red frame") ++strips;
    EXPECT_EQ(strips, 12);  // four sides of three panes
    SaveScreenshot(GetMainFrame()->GetStatusBar(), "job_list_qmt_panes");
}

TEST_F(JobListViewTest, RefreshPostsOneRequestAndNothingWhileAQueryRuns) {
    nltest::FakeHub hub;
    // Connected before the view opens, because without a connection the first update posts no
    // request.
    ConnectTo(hub);
    CJobListCtrl* list = OpenView();
    ASSERT_NE(list, nullptr);
    // Serves as the base for the later counts, since the opening itself may post more than one
    // request.
    const size_t first = query_->masks.size();
    EXPECT_GE(first, 1u);  // the initial update asked for the first answer
    list->DisplayList();
    EXPECT_EQ(query_->masks.size(), first + 1);
    // While the query says it is busy, a refresh must be dropped and not added to the requests.
    query_->doing = true;
    list->DisplayList();
    EXPECT_EQ(query_->masks.size(), first + 1);
    query_->doing = false;

    // Three toggles within a second: one request, a second after the last.
    list->OnFilterState(ID_FILTER_RUNNING);
    list->OnFilterState(ID_FILTER_FAILED);
    list->OnFilterState(ID_FILTER_HOLD);
    // A running display pass is told to stop at once, although the new request itself is delayed.
    EXPECT_TRUE(list->IsPassStopRequested());
    // All eleven state bits are set at first, and each toggle clears one of them.
    const int toggled = 0x7FF & ~(kMaskRunning | kMaskFail | kMaskHold);
    EXPECT_EQ(query_->masks.size(), first + 1);
    EXPECT_TRUE(RunUntil([&] { return query_->masks.size() > first + 1; }, 5));
    // Waits longer than the one-second delay, so that a second request left over from the earlier
    // toggles would have arrived. The exact count after it shows that the three were merged.
    RunUntil([] { return false; }, 1.2);
    ASSERT_EQ(query_->masks.size(), first + 2);
    EXPECT_EQ(query_->masks.back(), toggled);
    EXPECT_EQ(Preferences().m_StateFilterMask, toggled);
    EXPECT_FALSE(list->IsFilterStateSet(ID_FILTER_HOLD));
}

TEST_F(JobListViewTest, RefreshWhileDisconnectedEmptiesTheList) {
    CJobListCtrl* list = OpenView();
    ASSERT_NE(list, nullptr);
    list->AddJobItem(0, Job(1, "a", kJobRunning));
    // The map leads from a job number to its row. It is filled by hand so that the refresh has an
    // entry to remove.
    list->JobMap()[1] = 0;
    list->DisplayList();
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_TRUE(list->JobMap().empty());
    // No session was ever opened, so neither the opening of the view nor the refresh may have
    // posted a request.
    EXPECT_TRUE(query_->masks.empty());
}

TEST_F(JobListViewTest, ReconnectAndDisconnectRequestsPerEdition) {
    nltest::FakeHub hub;
    for (int edition : {kEditionQMT, kEditionJ5}) {
        // Each round ends disconnected, so the session is opened again for the next edition.
        ConnectTo(hub);
        CJobListCtrl* list = OpenView(edition);
        ASSERT_NE(list, nullptr);
        // The query object is shared by both rounds, and opening the view may already have counted
        // something.
        query_->disconnectRequests = 0;
        list->OnReconnect();
        // Reconnecting posts two disconnect requests in the J5 view and one in the QMT view, and
        // the session is open again afterwards.
        EXPECT_EQ(query_->disconnectRequests, edition == kEditionJ5 ? 2 : 1) << edition;
        EXPECT_TRUE(communication_.IsConnected());

        // Disconnect: the QMT view posts nothing.
        query_->disconnectRequests = 0;
        list->OnDisconnectController();
        EXPECT_EQ(query_->disconnectRequests, edition == kEditionJ5 ? 1 : 0) << edition;
        EXPECT_FALSE(communication_.IsConnected());
        CloseFrame();
    }
}

TEST_F(JobListViewTest, LostSessionEmptiesTheListAndKeepsTheFilter) {
    nltest::FakeHub hub;
    ConnectTo(hub);
    CJobListCtrl* list = OpenView();
    ASSERT_NE(list, nullptr);
    list->AddJobItem(0, Job(1, "a", kJobRunning));
    list->JobMap()[1] = 0;
    // Changes the filter away from its default first; otherwise a clean-up that merely reset it
    // would pass unnoticed.
    list->OnFilterState(ID_FILTER_FAILED);
    const int mask = list->StateFilter().GetMask();
    list->DoSessionDisconnectCleanUp();
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_TRUE(list->JobMap().empty());
    // The filter went through the saved preferences and came back.
    EXPECT_EQ(list->StateFilter().GetMask(), mask);
    EXPECT_EQ(Preferences().m_StateFilterMask, mask);
}

TEST_F(JobListViewTest, ConnectCancelledWhileConnectedChangesNothing) {
    nltest::FakeHub hub;
    ConnectTo(hub);
    CJobListCtrl* list = OpenView();
    ASSERT_NE(list, nullptr);
    list->AddJobItem(0, Job(1, "kept", kJobRunning));
    // Taken after the view has opened, so only requests caused by the cancelled dialog would
    // change the number.
    const int requests = query_->disconnectRequests;
    {
        // The hook cancels the server dialog, which would otherwise wait for a user inside
        // OnConnect.
        ui::ModalHook hook;
        hook.AnswerDialog(IDD_SERVER_DIALOG, IDCANCEL);
        list->OnConnect();
    }
    EXPECT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(query_->disconnectRequests, requests);
    EXPECT_TRUE(communication_.IsConnected());
}

TEST_F(JobListViewTest, RestartAnswersOnlyAWindowThatStillExists) {
    nltest::FakeHub hub;
    ConnectTo(hub);
    CJobListCtrl* list = OpenView();
    ASSERT_NE(list, nullptr);
    int replies = 0;
    auto* asking = new wxFrame(nullptr, wxID_ANY, "asking");
    // Counts only the reply to the restart, so other console messages to this window do not
    // matter.
    asking->Bind(ui::EVT_CONSOLE_MESSAGE, [&](ui::MessageEvent& event) {
        if (event.GetMessageNumber() == WM_RESTART_COMMUNICATION_REPLY) ++replies;
    });
    // The reference can be asked whether its window still exists, which a plain pointer could not
    // tell after the window is destroyed.
    ui::WindowRef askingRef(asking);
    list->OnRestartCommunication(askingRef);
    EXPECT_TRUE(RunUntil([&] { return replies == 1; }, 5));
    EXPECT_TRUE(communication_.IsConnected());

    asking->Destroy();
    // Destroy on a frame takes effect from the event loop, so the second request has to wait until
    // the reference reports the window as gone.
    RunUntil([&] { return !askingRef.IsAlive(); }, 5);
    list->OnRestartCommunication(askingRef);
    // Gives a wrongly sent reply time to arrive before the count is checked again.
    RunUntil([] { return false; }, 0.3);
    EXPECT_EQ(replies, 1);
}

TEST_F(JobListViewTest, J5ViewShowsEngineTextsAndTenStagePanes) {
    CJobListCtrl* list = OpenView(kEditionJ5);
    ASSERT_NE(dynamic_cast<CListDisplay*>(list), nullptr);
    // 17 columns but Description, Unicast Files and Scheduled Time.
    EXPECT_EQ(list->GetColumnCount(), 14);
    // The record is filled in before it is added, so the cell texts are made from these values: a
    // unicast progress of 60 becomes "UC :60%".
    CQueryDoc* distribution = Job(20, "spread", kJobRunning, CVS_SPRD);
    distribution->m_multicastEngine = 1;
    distribution->m_jobStage = 13;
    distribution->m_unicastProgress = 60;
    distribution->m_displayStage = 7;
    ASSERT_EQ(list->AddJobItem(0, distribution), 0);
    EXPECT_EQ(list->GetItemText(0, 7), "MC: Multicast File Engine");
    EXPECT_EQ(list->GetItemText(0, 10), "UC :60%");
    ASSERT_NE(list->StageControl(9), nullptr);
    EXPECT_EQ(list->StageControl(2)->GetText(), "E-Connect");
    EXPECT_EQ(list->StageControl(9)->GetId(), 140);

    list->UpdateStageBar();  // nothing selected: zeros and "Transfer"
    EXPECT_EQ(list->StagePercents(), std::vector<int>(10, 0));
    EXPECT_EQ(list->StageControl(5)->GetText(), "Transfer");
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list->UpdateStageBar();
    // The display stage is 7 and the list counts from 0: index 4 lies before the current stage and
    // is full, while index 6 is the seventh pane and stands at 50.
    EXPECT_EQ(list->StagePercents()[4], 100);
    EXPECT_EQ(list->StagePercents()[6], 50);
    EXPECT_EQ(list->StageControl(6)->GetPos(), 50);
    EXPECT_EQ(ui::testing::UndrawnListRows(list), std::vector<long>{});
    SaveScreenshot(GetMainFrame(), "job_list_j5");
}

TEST_F(JobListViewTest, PreferencesFromEitherListAreCaptionedPreferences) {
    for (int edition : {kEditionQMT, kEditionJ5}) {
        CJobListCtrl* list = OpenView(edition);
        ASSERT_NE(list, nullptr);
        CString caption;
        // Has to be set up before OnShowColumns, which does not return while the sheet is open.
        // The first function looks for the visible sheet and gives null until there is one; the
        // second reads the caption and cancels, which lets the call return.
        ui::testing::WhenShown(
            [] {
                for (wxWindow* window : wxTopLevelWindows)
                    if (dynamic_cast<CPreferencePropSheet*>(window) && window->IsShown())
                        return window;
                return static_cast<wxWindow*>(nullptr);
            },
            [&](wxWindow* sheet) {
                caption = sheet->GetLabel();
                SaveScreenshot(sheet, edition == kEditionJ5 ? "preferences_from_list_j5"
                                                            : "preferences_from_list_qmt");
                static_cast<CPreferencePropSheet*>(sheet)->OnCancel();
            });
        list->OnShowColumns();
        EXPECT_EQ(caption, "Preferences") << edition;
        CloseFrame();
    }
}

TEST_F(JobListViewTest, QMTStageBarShowsTheSelectedJobsTransfer) {
    CJobListCtrl* list = OpenView();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->StageControl(5), nullptr);
    EXPECT_EQ(list->StageControl(0)->GetId(), ID_QMT_STAGE_CONTROL);
    EXPECT_EQ(list->StageControl(5)->GetText(), "Cleanup");
    CQueryDoc* job = Job(5, "copy", kJobRunning);
    // The bytes are given as text. 1048576 of 4194304 is a quarter, hence 25 in the fourth pane,
    // and divided by 1024 they give the 1024.0 KB and 4096.0 KB of its label.
    job->m_displayStage = 6;
    job->m_transferredBytes = "1048576";
    job->m_bytesToTransfer = "4194304";
    list->AddJobItem(0, job);
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list->UpdateStageBar();
    EXPECT_EQ(list->StagePercents(), (std::vector<int>{100, 100, 100, 25, 0, 0}));
    EXPECT_EQ(list->StageControl(3)->GetText(), "Total 1024.0 KB out of 4096.0 KB (25%)");
    // Two selected: back to zeros.
    list->AddJobItem(1, Job(6, "other", kJobRunning));
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list->UpdateStageBar();
    // The bar describes a single job, so a second selected row clears it even though the first is
    // still selected.
    EXPECT_EQ(list->StagePercents(), std::vector<int>(6, 0));
    EXPECT_EQ(list->StageControl(3)->GetText(), "Transfer");
}

TEST_F(JobListViewTest, FilterMenuAndConnectionCommandsAreInTheWindowsMenus) {
    CJobListCtrl* list = OpenView();
    ASSERT_NE(list, nullptr);
    wxMenuBar* bar = GetMainFrame()->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(bar->FindMenu("Filter"), wxNOT_FOUND);
    EXPECT_NE(bar->FindItem(ID_JOBS_RECONNECT), nullptr);
    EXPECT_NE(bar->FindItem(ID_JOBS_DISCONNECT), nullptr);
    wxMenuItem* hold = bar->FindItem(ID_FILTER_HOLD);
    ASSERT_NE(hold, nullptr);
    EXPECT_TRUE(hold->IsCheckable());
    // The menu's command reaches the view through the frame.
    const bool before = list->IsFilterStateSet(ID_FILTER_HOLD);
    wxCommandEvent command(wxEVT_MENU, ID_FILTER_HOLD);
    GetMainFrame()->GetEventHandler()->ProcessEvent(command);
    EXPECT_NE(list->IsFilterStateSet(ID_FILTER_HOLD), before);
    // The check mark is requested through the frame as well and has to follow the view's new
    // filter state.
    wxUpdateUIEvent update(ID_FILTER_HOLD);
    GetMainFrame()->GetEventHandler()->ProcessEvent(update);
    EXPECT_EQ(update.GetChecked(), !before);
}

// One job of an answer as the center sends it: its scheduler record and
// its job file.
CopiedQueryJob AnswerJob(const std::string& id, const std::string& name, bool changed = true) {
    CopiedQueryJob job;
    job.id = id;
    // Each buffer is written with its own field table. The scheduler part carries the id, the kind
    // and the state, and the job file part carries the name.
    actest::CfText scheduler(get_query_fields_table(), get_Num_QueryFields());
    scheduler.text(10203, id).number(10708, CVS_QMT_CORE).number(10103, kJobRunning);
    actest::CfText file(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
    file.text(502, name);
    job.schedulerBuffer = scheduler.str();
    job.jobBuffer = file.str();
    // Both flags are needed for the job to get a row; a test clears one of them to get a job that
    // is left out.
    job.hasJobBuffer = job.hasSchedulerBuffer = true;
    job.changed = changed;
    return job;
}

TEST_F(JobListViewTest, QMTPassOverANullQueryEmptiesTheList) {
    CJobListCtrl* list = OpenView();
    ASSERT_NE(list, nullptr);
    list->AddJobItem(0, Job(1, "a", kJobRunning));
    list->AddJobItem(1, Job(2, "b", kJobFail));
    // The notice as another thread sends it, without a query.
    EXPECT_EQ(ui::SendToWindow(ui::WindowRef(list), {ID_THREAD_QUERY_REPLY, 0, 0}), 0);
    auto* qmt = dynamic_cast<CListDisplayQMT*>(list);
    ASSERT_NE(qmt, nullptr);
    ASSERT_NE(qmt->GetPassThread(), nullptr);
    EXPECT_TRUE(RunUntil([&] { return list->GetItemCount() == 0; }, 10));
    // The row count can reach 0 before the thread has ended, so its end is waited for separately,
    // before the window is closed.
    EXPECT_TRUE(RunUntil([&] { return !IsThreadActive(qmt->GetPassThread()); }, 10));
    EXPECT_TRUE(list->JobMap().empty());
}

TEST_F(JobListViewTest, QMTPassKeepsOneRowForAJobListedTwiceAndDropsTheUnlisted) {
    CJobListCtrl* list = OpenView();
    ASSERT_NE(list, nullptr);
    list->AddJobItem(0, Job(7, "gone", kJobRunning));
    // The pointer is kept to tell later whether the pass updated this record or put another one in
    // its place.
    CQueryDoc* kept = Job(6, "old name", kJobRunning);
    list->AddJobItem(1, kept);
    std::vector<CopiedQueryJob> answer;
    // Job 5 is listed twice and job 7 not at all, so the pass has to merge one pair of entries and
    // remove one existing row.
    answer.push_back(AnswerJob("5", "twice"));
    answer.push_back(AnswerJob("5", "twice"));
    answer.push_back(AnswerJob("6", "new name"));
    CopiedQueryJob broken = AnswerJob("8", "no file");
    broken.hasJobBuffer = false;  // a job without both buffers gets no row
    answer.push_back(broken);
    std::shared_ptr<ui::Waitable> pass = StartDisplayPass(*list, std::move(answer));
    ASSERT_NE(pass, nullptr);
    // The wait runs the event loop, so the window can handle what the pass asks of it while the
    // thread works.
    ASSERT_TRUE(RunUntil([&] { return !IsThreadActive(pass); }, 10));
    std::vector<CString> names = Names(list);
    // Sorted here so that the comparison does not depend on the order of the rows.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<CString>{"new name", "twice"}));
    // The listed record was read again in place, not replaced (the rows
    // were sorted after the pass mapped them: look it up by its number).
    bool found = false;
    for (int row = 0; row < list->GetItemCount(); ++row)
        if (list->GetItemDataFromHash(row)->m_jobNumber == 6)
            found = list->GetItemDataFromHash(row) == kept;
    EXPECT_TRUE(found);
    // One entry each for jobs 5 and 6; the dropped job 7 and the incomplete job 8 must leave none
    // behind.
    EXPECT_EQ(list->JobMap().size(), 2u);
}

TEST_F(JobListViewTest, J5ViewIgnoresTheQueryNotice) {
    CJobListCtrl* list = OpenView(kEditionJ5);
    ASSERT_NE(list, nullptr);
    list->AddJobItem(0, Job(1, "a", kJobRunning));
    // The same notice without a query empties the QMT list, so the row that remains shows that
    // this view started no pass for it.
    ui::SendToWindow(ui::WindowRef(list), {ID_THREAD_QUERY_REPLY, 0, 0});
    RunUntil([] { return false; }, 0.5);
    EXPECT_EQ(list->GetItemCount(), 1);
}

}  // namespace
