// The job commands as the console window's job list view offers them: the
// context menu and the keys of a view filled through its fake query thread
// reach the commands with the selected job; the client library's control
// call is a stand-in that records the request.
#include "joblists/view_commands.h"

#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/docview.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/joblists/command_rules.h"
#include "core/joblists/job_window_modes.h"
#include "core/joblists/query_doc.h"
#include "core/joblists/report_menu.h"
#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "jobdef/container_resources.h"
#include "joblists/commands.h"
#include "joblists/ctrl.h"
#include "joblists/filter_by_dlg.h"
#include "joblists/job_window_threads.h"
#include "joblists/new_job_commands.h"
#include "nl_env.h"
#include "nodelink.h"
#include "shell/communication.h"
#include "shell/gui_entry.h"
#include "shell/main_frame.h"
#include "shell/preferences_doc.h"
#include "ui/testing/modal_hook.h"

namespace {

using ui::testing::RunUntil;

// Reports that no query runs and accepts each post without acting on it, so no answer ever reaches
// the view and the rows stay the ones OpenView adds. The filter mask given to PostInitQuery is
// owned by that call and freed when it returns.
class IdleQuery : public JobQueryControl {
  public:
    bool IsValid() const override { return true; }
    bool IsDoingQuery() const override { return false; }
    bool IsFirstLoad() const override { return false; }
    bool IsSessionConnected() const override { return false; }
    void ExitQuery() override {}
    void DisconnectSession() override {}
    bool PostInitQuery(std::unique_ptr<CRepMask>, wxWindow*) override { return true; }
    bool PostDisconnect(bool, wxWindow*) override { return true; }
    void Terminate() override {}
};

// One control request as it was sent. The texts are copies, so a test can still read them after
// the caller's request table is gone.
struct SentControl {
    std::string jobId;
    int operation;
    std::string parameter;
};

// What a context menu showed of a command.
struct ShownItem {
    // Both defaults are false because the tests read the map with operator[]: a command the menu
    // runner did not record then counts as absent and disabled.
    bool present = false;
    bool enabled = false;
};

// Puts recording replacements in front of the view's ways out: the query factory, the job control
// call and the context menu runner. A test opens the view with OpenView, selects a job, triggers a
// command, then reads what was sent and shown.
class JobListViewCommandsTest : public nltest::NodelinkTest {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // Leaves before anything global is changed. TearDown still runs after a skip, so it makes
        // the same distinction with IsSkipped.
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY";
        NodelinkTest::SetUp();
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        std::filesystem::create_directories(root() + "/console/preferences");
        ASSERT_EQ(new_reg_set_key("SOFTWARE\\Vantorix"), 1);
        // Comes before the assignments to the globals, so that it cannot overwrite them.
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
        // Held by a plain pointer, so TearDown deletes it, while pCommunication below points at a
        // member of the fixture and is not deleted.
        g_consoleGlobals.pPreferencesDoc = new CPreferencesDoc;
        g_consoleGlobals.pCommunication = &communication_;
        // Has to be in place before OpenView, because the view gets its query object through this
        // factory.
        CJobListCtrl::SetQueryFactory([](CJobListCtrl&) { return std::make_shared<IdleQuery>(); });
        JobControlCalls calls;
        // Records the requests in table order and answers 1 for each and for the whole call. Null
        // parameters become an empty text, since a std::string must not be built from a null
        // pointer.
        calls.control = [this](nodelink_session*, control_req** table, int count) {
            for (int n = 0; n < count; ++n) {
                sent.push_back({table[n]->job_id, table[n]->operation,
                                table[n]->parameters != nullptr ? table[n]->parameters : ""});
                table[n]->result = 1;
            }
            return 1;
        };
        previousCalls_ = SetJobControlCalls(calls);
        // Takes the place of the popup, which would wait for a user. It notes the state of three
        // commands and returns the test's choice as if it had been picked, even when that item is
        // disabled.
        previousRunner_ = SetJobContextMenuRunner([this](wxWindow*, wxMenu& menu, const wxPoint&) {
            for (int id : {ID_JOB_CONTINUE, ID_JOB_DELETE, ID_JOB_HOLD_INDEFINITELY}) {
                wxMenuItem* item = menu.FindItem(id);
                // The null check comes first in the condition, so IsEnabled is not called for a
                // command the menu lacks.
                shown[id] = {item != nullptr, item != nullptr && item->IsEnabled()};
            }
            return choice;
        });
    }
    void TearDown() override {
        if (IsSkipped()) return;
        // The window goes first, while the preferences, the replaced calls and the communication
        // object still exist for it to use. A frame is destroyed from the event loop, not inside
        // Close, so the loop has to run until the main frame is gone.
        if (CMainFrame* frame = GetMainFrame()) {
            frame->Close(true);
            RunUntil([] { return GetMainFrame() == nullptr; }, 5);
        }
        manager_.reset();
        SetJobContextMenuRunner(std::move(previousRunner_));
        SetJobControlCalls(std::move(previousCalls_));
        CJobListCtrl::SetQueryFactory(nullptr);
        delete g_consoleGlobals.pPreferencesDoc;
        InitConsoleGlobals();
        new_reg_set_key(nullptr);
        NodelinkTest::TearDown();
    }

    // The QMT view with a held job 11 and a running job 12.
    CJobListCtrl* OpenView() {
        // A document manager owns its templates, so it is kept in a member and released only after
        // the frame made from the template is closed.
        manager_ = std::make_unique<wxDocManager>();
        void* made = nullptr;
        // EXPECT and a null result are used here because the ASSERT macros need a function
        // returning void. The tests turn the null into a failure with ASSERT_NE.
        EXPECT_EQ(gui_allocate(0, &made), 1);
        if (!made) return nullptr;
        if (!static_cast<wxDocTemplate*>(made)->CreateDocument(wxEmptyString, wxDOC_NEW))
            return nullptr;
        CMainFrame* frame = GetMainFrame();
        if (!frame) return nullptr;
        frame->SetSize(wxSize(1000, 500));
        frame->Show();
        RunUntil([frame] { return frame->IsShownOnScreen(); }, 5);
        // The cast gives null if the frame's view window is not a job list.
        auto* list = dynamic_cast<CJobListCtrl*>(frame->GetViewWindow());
        if (!list) return nullptr;
        // Job 11 gets row 0 and job 12 row 1; a test that fetches a record by row relies on this.
        list->AddJobItem(0, Job(11, kJobHold));
        list->AddJobItem(1, Job(12, kJobRunning));
        return list;
    }
    // Makes a record on the heap that is handed to the list; the tests do not delete it. The
    // number and the text id agree, because SelectOnly searches by number while the recorded
    // requests carry the text.
    static CQueryDoc* Job(int number, int state) {
        auto* job = new CQueryDoc;
        job->m_jobNumber = number;
        job->m_jobId = wxString::Format("%d", number);
        job->m_name = wxString::Format("job %d", number);
        job->m_state = state;
        job->m_applicationType = CVS_QMT_CORE;
        return job;
    }
    // Selects only the job's row and gives the list the focus.
    static void SelectOnly(CJobListCtrl* list, int jobNumber) {
        // Visits each row so that an earlier selection is removed as well. The mask names both
        // state bits, so a state of 0 clears them: for job 12, row 0 is cleared and row 1 becomes
        // selected and focused.
        for (int row = 0; row < list->GetItemCount(); ++row) {
            const bool it = list->GetItemDataFromHash(row)->m_jobNumber == jobNumber;
            list->SetItemState(row, it ? wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED : 0,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        }
        // Key presses go to the focused window, so the frame is brought forward first. Focus can
        // arrive later, which is why the key tests wait for FindFocus before they press anything.
        GetMainFrame()->Raise();
        list->SetFocus();
    }
    // Hands the event straight to the list's handler, so the menu runner has finished on return
    // and the results can be checked without waiting. The default position is what a context menu
    // opened from the keyboard carries.
    static void OpenContextMenu(CJobListCtrl* list) {
        wxContextMenuEvent event(wxEVT_CONTEXT_MENU, list->GetId(), wxDefaultPosition);
        event.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(event);
    }
    // Asks the frame the way the toolkit does before it draws a menu item. The event starts out
    // disabled, so an id that no handler enables also gives false.
    static bool ActionsMenuEnables(int id) {
        wxUpdateUIEvent update(id);
        GetMainFrame()->GetEventHandler()->ProcessEvent(update);
        return update.GetEnabled();
    }

    CCommunication communication_;
    std::vector<SentControl> sent;
    std::map<int, ShownItem> shown;
    // What the menu runner returns; wxID_NONE stands for a menu closed without a choice.
    int choice = wxID_NONE;

  private:
    std::unique_ptr<wxDocManager> manager_;
    // The two settings in force before SetUp, put back by TearDown.
    JobControlCalls previousCalls_;
    JobContextMenuRunner previousRunner_;
};

TEST_F(JobListViewCommandsTest, ContextMenuContinueControlsTheSelectedHeldJob) {
    CJobListCtrl* list = OpenView();
    ASSERT_NE(list, nullptr);
    SelectOnly(list, 11);
    // The frame's Actions menu carries the same command and state.
    ASSERT_NE(GetMainFrame()->GetMenuBar()->FindItem(ID_JOB_CONTINUE), nullptr);
    EXPECT_TRUE(ActionsMenuEnables(ID_JOB_CONTINUE));
    choice = ID_JOB_CONTINUE;
    // The hook has to exist before the command runs, because the confirmation box would otherwise
    // wait for a user.
    ui::ModalHook hook;
    hook.AnswerMessageBox(IDYES);
    OpenContextMenu(list);
    EXPECT_TRUE(shown[ID_JOB_CONTINUE].enabled);
    EXPECT_TRUE(shown[ID_JOB_DELETE].present);
    EXPECT_FALSE(shown[ID_JOB_DELETE].enabled);  // a held job has not ended
    // Stops the test on a wrong count, so that sent[0] is not read from an empty vector.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].jobId, "11");
    EXPECT_EQ(sent[0].operation, kControlContinue);
    ASSERT_EQ(hook.messagesShown().size(), 1u);
    EXPECT_EQ(hook.messagesShown()[0].text, "Continue job [11]?");
}

// Covers the key path for a running job: holding indefinitely goes out as a hold with the
// parameter "0", and no question is asked first.
TEST_F(JobListViewCommandsTest, CtrlLeftHoldsTheSelectedJobIndefinitely) {
    CJobListCtrl* list = OpenView();
    ASSERT_NE(list, nullptr);
    SelectOnly(list, 12);
    ASSERT_TRUE(RunUntil([list] { return wxWindow::FindFocus() == list; }, 5));
    ui::ModalHook hook;
    ui::testing::PressKey(WXK_LEFT, wxMOD_CONTROL);
    // The key press is handled by the event loop some time after PressKey, so the request has to
    // be waited for.
    ASSERT_TRUE(RunUntil([this] { return !sent.empty(); }, 5));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].jobId, "12");
    EXPECT_EQ(sent[0].operation, kControlHold);
    EXPECT_EQ(sent[0].parameter, "0");
    EXPECT_TRUE(hook.messagesShown().empty());
}

TEST_F(JobListViewCommandsTest, ContinueStaysDisabledForARunningJobEverywhere) {
    CJobListCtrl* list = OpenView();
    ASSERT_NE(list, nullptr);
    SelectOnly(list, 12);
    ASSERT_TRUE(RunUntil([list] { return wxWindow::FindFocus() == list; }, 5));
    ui::ModalHook hook;
    // Chosen from the menu anyway, by key, and in the Actions menu.
    choice = ID_JOB_CONTINUE;
    // The runner returns Continue although the item is disabled, so it is the command itself that
    // has to refuse the running job.
    OpenContextMenu(list);
    EXPECT_TRUE(shown[ID_JOB_CONTINUE].present);
    EXPECT_FALSE(shown[ID_JOB_CONTINUE].enabled);
    EXPECT_TRUE(shown[ID_JOB_HOLD_INDEFINITELY].enabled);
    EXPECT_FALSE(ActionsMenuEnables(ID_JOB_CONTINUE));
    ui::testing::PressKey(WXK_RIGHT, wxMOD_CONTROL);
    // A condition that stays false makes RunUntil process events for the full half second. Without
    // this the checks below could pass merely because the key had not been handled yet.
    RunUntil([] { return false; }, 0.5);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(hook.messagesShown().empty());
}

TEST_F(JobListViewCommandsTest, SendToSupportHandsTheJobToTheMainWindow) {
    CJobListCtrl* list = OpenView();
    ASSERT_NE(list, nullptr);
    // Row 1 holds job 12, the one selected next. The record is changed before the menu opens so
    // that the menu is built from the new value.
    list->GetItemDataFromHash(1)->m_existingReports = 0x001;
    SelectOnly(list, 12);
    std::vector<std::string> handed;
    // The hook receives the job as an untyped pointer. The id is copied out at once, so the test
    // keeps no pointer to the record.
    CMainFrame::SetSendToSupportHook([&handed](void* job, unsigned long) {
        handed.push_back(static_cast<CQueryDoc*>(job)->m_jobId.utf8_string());
    });
    choice = ID_REPORT_SEND_TO_SUPPORT;
    OpenContextMenu(list);
    // The hook refers to the local vector, so it is removed before that vector goes out of scope.
    CMainFrame::SetSendToSupportHook(nullptr);
    EXPECT_EQ(handed, std::vector<std::string>{"12"});
}

TEST_F(JobListViewCommandsTest, SatelliteFilterOfTheFilterMenuFiltersTheList) {
    CJobListCtrl* list = OpenView();
    ASSERT_NE(list, nullptr);
    wxMenuItem* item = GetMainFrame()->GetMenuBar()->FindItem(ID_FILTER_BY_SATELLITE);
    ASSERT_NE(item, nullptr);
    // What the status bar tells while the item is highlighted.
    EXPECT_EQ(item->GetHelp(), "Jobs will be filtered by satellite name matching wildcard");
    ui::ModalHook hook;
    // Runs in place of the user: it types the wildcard and confirms through the dialog's own OnOK.
    // If the combo box is not there it cancels, and the checks below fail instead of a null
    // pointer being used.
    hook.AnswerDialog(IDD_FILTER_BY, [](ui::Dialog& dialog) {
        auto* combo = dynamic_cast<wxComboBox*>(dialog.FindWindow(IDC_FILTER_BY_COMBO));
        if (combo == nullptr) return IDCANCEL;
        combo->SetValue("edge*");
        static_cast<FilterByDlg&>(dialog).OnOK();
        return IDOK;
    });
    // Sent to the frame and not to the list, so the check also covers the way from the window's
    // menu to the view.
    wxCommandEvent chosen(wxEVT_MENU, ID_FILTER_BY_SATELLITE);
    GetMainFrame()->GetEventHandler()->ProcessEvent(chosen);
    EXPECT_EQ(list->StateFilter().GetSatelliteFilter(), "edge*");
    // front() must not be called on an empty history, hence the ASSERT. The newest entry is
    // expected at the front.
    ASSERT_FALSE(g_consoleGlobals.pPreferencesDoc->m_SatelliteHistory.empty());
    EXPECT_EQ(g_consoleGlobals.pPreferencesDoc->m_SatelliteHistory.front(), "edge*");
}

// A job window that writes down what it was started for and ends at once.
class RecordingJobWindow : public JobDefinitionThread {
  public:
    // Only borrows the vector, which has to outlive the window that writes to it.
    explicit RecordingJobWindow(std::vector<std::vector<int>>* started) : started_(started) {}
    void SetNewJobInfo(int mode, int direction, int thirdValue, const ui::WindowRef&) override {
        started_->push_back({mode, direction, thirdValue});
    }
    void SetContainerJobInfo(int, const CString&, const CString&, BOOL, int,
                             const ui::WindowRef&) override {}
    void SetJobInfo(int, const CString&, const ui::WindowRef&) override {}

  protected:
    // FALSE is what makes the window end at once, before it does any work of its own.
    BOOL InitInstance() override { return FALSE; }

  private:
    std::vector<std::vector<int>>* started_;
};

TEST_F(JobListViewCommandsTest, FileMenuStartsTheNewJobWindowsAndSelectAllSelectsEveryRow) {
    CJobListCtrl* list = OpenView();
    ASSERT_NE(list, nullptr);
    std::vector<std::vector<int>> started;
    // The factory refers to the local vector, so the previous factory is put back before the test
    // ends.
    JobDefinitionThreadFactory previous = SetJobDefinitionThreadFactory(
        [&started] { return std::make_shared<RecordingJobWindow>(&started); });
    auto choose = [](int id) {
        wxCommandEvent chosen(wxEVT_MENU, id);
        GetMainFrame()->GetEventHandler()->ProcessEvent(chosen);
    };
    wxMenuBar* bar = GetMainFrame()->GetMenuBar();
    // The menu lacks the distribution command; further down the same command is sent anyway and
    // must start no window.
    EXPECT_EQ(bar->FindItem(ID_JOB_NEW_DISTRIBUTION), nullptr) << "not in the QMT menu";
    const struct {
        int command;
        std::vector<int> window;  // mode, direction, third value
    } cases[] = {
        {ID_JOB_NEW_DOWNLOAD, {JOB_REGULAR, 0, 0}},
        {ID_JOB_NEW_UPLOAD, {JOB_REGULAR, 1, 0}},
        {ID_JOB_TEMPLATE, {JOB_TEMPLATE, 0, 0}},
        {ID_JOB_WIZARD, {JOB_WIZARD, 0, 0}},
    };
    // Each command has to start exactly one window, so the record is emptied before each choice.
    // Download and upload differ only in the direction, 0 against 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_NE(bar->FindItem(c.command), nullptr);
        started.clear();
        choose(c.command);
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0], c.window);
    }
    started.clear();
    choose(ID_JOB_NEW_DISTRIBUTION);
    EXPECT_TRUE(started.empty());
    SetJobDefinitionThreadFactory(std::move(previous));

    {
        // The block limits the hook to the container dialog, which is cancelled as soon as it
        // opens.
        ui::ModalHook hook;
        hook.AnswerDialog(IDD_CONTAINER_MAINT, IDCANCEL);
        choose(ID_JOB_CONTAINER);
        EXPECT_EQ(hook.dialogsShown(), std::vector<int>{IDD_CONTAINER_MAINT});
    }
    choose(ID_JOB_SELECT_ALL);
    EXPECT_EQ(list->GetSelectedItemCount(), list->GetItemCount());
}

TEST_F(JobListViewCommandsTest, ManageCommandsWaitForAnAdministratorsConnection) {
    CJobListCtrl* list = OpenView();
    ASSERT_NE(list, nullptr);
    int managed = 0;
    // Counts the runs instead of opening the controller management, so a command that gets through
    // shows up as a number.
    ManageControllerRunner previous =
        SetManageControllerRunner([&managed](CJobListCtrl&) { ++managed; });
    ASSERT_NE(GetMainFrame()->GetMenuBar()->FindItem(ID_MANAGE_CONTROLLER), nullptr);
    // Being an administrator is not enough without a connection: both menu items stay disabled,
    // and the command sent directly is refused too.
    communication_.m_administrator = TRUE;  // but not connected
    EXPECT_FALSE(ActionsMenuEnables(ID_MANAGE_CONTROLLER));
    EXPECT_FALSE(ActionsMenuEnables(ID_QMT_CONSOLE_SSL_SETTINGS));
    wxCommandEvent chosen(wxEVT_MENU, ID_MANAGE_CONTROLLER);
    GetMainFrame()->GetEventHandler()->ProcessEvent(chosen);
    EXPECT_EQ(managed, 0);
    SetManageControllerRunner(std::move(previous));
}

// The Actions menu in each edition's words, with the keys that run its
// commands beside them; QMT has no Submit menu and no Reinitialize.
TEST_F(JobListViewCommandsTest, ActionsMenuTextsAndKeysOfEachEdition) {
    struct Row {
        int id;
        const char* j5;
        const char* qmt;  // nullptr: no such item
    };
    const Row rows[] = {
        {ID_JOB_PROPERTIES, "Pr&operties...\tCtrl+Space", "Pr&operties...\tCtrl+Space"},
        {ID_JOB_DETAILS, "De&tails...\tSpace", "De&tails...\tSpace"},
        {ID_JOB_PREVIEW, "&Preview...", "&Preview..."},
        {ID_JOB_ABORT, "&Abort...\tCtrl+End", "&Abort...\tCtrl+End"},
        {ID_JOB_DELETE, "&Delete\tDelete", "&Delete\tDelete"},
        {ID_JOB_HOLD_INDEFINITELY, "Hold Indefinitely\tCtrl+Left", "&Hold Indefinitely\tCtrl+Left"},
        {ID_JOB_HOLD_UNTIL, "&Hold Until...\tCtrl+Shift+Left", "Hold &Until...\tCtrl+Shift+Left"},
        {ID_JOB_CONTINUE, "&Continue\tCtrl+Right", "&Continue\tCtrl+Right"},
        {ID_JOB_REINITIALIZE, "R&einitialize\tCtrl+E", nullptr},
        {ID_JOB_SUBMIT_NOW, "Submit &Now\tCtrl+B", nullptr},
        {ID_JOB_SUBMIT_AND_HOLD_UNTIL, "Submit And Hold &Until...\tCtrl+Shift+B", nullptr},
        {ID_JOB_RESUBMIT, "&Resubmit...\tCtrl+R", "&Resubmit...\tCtrl+R"},
        {ID_JOB_IMMEDIATE_INSTANCE, "&Immediate Instance...\tCtrl+I",
         "&Immediate Instance...\tCtrl+I"},
        {ID_JOB_ROLLBACK, "Roll&back...", "Roll&back..."},
    };
    for (bool j5 : {true, false}) {
        // The menu is built by itself, with no console window, so both editions can be checked in
        // one test.
        wxMenu menu;
        AppendJobCommands(&menu, j5);
        for (const Row& row : rows) {
            const char* want = j5 ? row.j5 : row.qmt;
            // FindItem also searches sub-menus, so the hold and submit commands are found by id
            // wherever they sit.
            wxMenuItem* item = menu.FindItem(row.id);
            if (want == nullptr) {
                EXPECT_EQ(item, nullptr) << row.id;
                continue;
            }
            ASSERT_NE(item, nullptr) << row.id << (j5 ? " J-5" : " QMT");
            // GetItemLabel keeps the ampersand and the key text after the tab, so a changed
            // mnemonic or shortcut fails here too.
            EXPECT_EQ(item->GetItemLabel().ToStdString(), want);
        }
        // The sub-menus hold the hold commands, and in J-5 the submit ones.
        std::vector<std::string> popups;
        // GetMenuItems lists only the top level, so the commands inside the sub-menus do not
        // appear here.
        for (wxMenuItem* item : menu.GetMenuItems()) {
            if (item->IsSubMenu()) popups.push_back(item->GetItemLabel().ToStdString());
        }
        const std::vector<std::string> want =
            j5 ? std::vector<std::string>{"&Hold", "&Submit"} : std::vector<std::string>{"&Hold"};
        EXPECT_EQ(popups, want);
    }
}

}  // namespace
