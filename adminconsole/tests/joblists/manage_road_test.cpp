// The job lists' Manage menu against a real controller on loopback (the
// connection server over TLS, the scheduler's daemons with a test stage),
// in both editions: the console logs on as its edition, so a member of the
// installation's AdminGroup (not root) is told an administrator, gets the
// Manage menu and its windows (the center's host sheet, the console SSL
// settings); a plain account's Manage menu stays disabled and the list
// holds its own jobs only.
// Jobs run as users the fixture makes, so it needs root.
#include <gtest/gtest.h>
#include <wx/docview.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <memory>
#include <string>

#include "console_road.h"
#include "controller_road.h"
#include "core/joblists/command_rules.h"
#include "core/joblists/query_doc.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "gui_test.h"
#include "jobctl.h"
#include "jobdef/replication_dialog.h"
#include "joblists/ctrl.h"
#include "joblists/view_commands.h"
#include "nodelink.h"
#include "organizer/console_settings.h"
#include "organizer/tree_node_prop_sheet.h"
#include "plantables.h"
#include "shell/communication.h"
#include "shell/gui_entry.h"
#include "shell/main_frame.h"
#include "shell/preferences_doc.h"
#include "shell/server_dialog.h"
#include "ui/testing/modal_hook.h"

namespace {

using ui::testing::RunUntil;

const char* const kJob =
    " -satellite=127.0.0.1 -user=nobody -password=none "
    "-source_directory=/data/source -target_directory=/data/target";

class ManageMenuRoad : public ::testing::TestWithParam<int>, protected hubtest::ControllerRoad {
  protected:
    ManageMenuRoad() : ControllerRoad(GetParam() == kEditionJ5 ? "vxmj" : "vxmq") {}
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY";
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        if (!admins_.made() || !user.made() || !plain_.made())
            GTEST_SKIP() << "the controller's users are made only as root";
        // The road's user administers the installation; the other one is a
        // plain account.
        ASSERT_EQ(hubtest::account_command("usermod -aG " + admins_.name() + " " + user.name()), 0);
        install.set_setting("AdminGroup", admins_.name());
        install.set_setting("GroupAdminPriv", "1");
        ASSERT_TRUE(start_controller());
        // The J-5 console logs on to a center with J-5 installed.
        if (GetParam() == kEditionJ5)
            std::filesystem::create_directories(install.set_j5_root("J5"));
        InitConsoleGlobals();
        g_consoleGlobals.appType = GetParam();
        g_consoleGlobals.captureMessages = 1;
        g_consoleGlobals.pPreferencesDoc = new CPreferencesDoc;
        main_.m_saveFlags = kSaveNever;
        g_consoleGlobals.pCommunication = &main_;
        previousRunner_ = CCommunication::SetConnectRunner(
            [](const std::function<int()>& connect) { return connect(); });
        stage_does("wait-hold 5");
    }
    void TearDown() override {
        if (IsSkipped()) return;
        if (CMainFrame* frame = GetMainFrame()) {
            frame->Close(true);
            RunUntil([] { return GetMainFrame() == nullptr; }, 10);
        }
        manager_.reset();
        consoletest::EndRoad(*this, main_, nullptr);
        CCommunication::SetConnectRunner(previousRunner_);
        delete g_consoleGlobals.pPreferencesDoc;
        InitConsoleGlobals();
    }

    // A job of `account`, submitted through the C API as that account.
    std::string SubmitAs(const hubtest::TestUser& account, const char* name) {
        session_handle api = ApiAs(account);
        char id[JOBCTL_RESULT_TEXT_SIZE] = "";
        EXPECT_EQ(qmt_submit((std::string("-name=") + name + kJob).c_str(), id, api),
                  QMT_API_SUCCESS);
        if (api != nullptr) qmt_disconnect(api);
        return id;
    }

    // The console window, connected as `account` through the dialog.
    CJobListCtrl* OpenAndConnectAs(const hubtest::TestUser& account) {
        consoletest::AimAtLocalServer(main_, account.name().c_str(), hubtest::TestUser::kPassword,
                                      server->port());
        manager_ = std::make_unique<wxDocManager>();
        void* made = nullptr;
        EXPECT_EQ(gui_allocate(0, &made), 1);
        if (!made || !static_cast<wxDocTemplate*>(made)->CreateDocument("", wxDOC_NEW))
            return nullptr;
        CMainFrame* frame = GetMainFrame();
        frame->Show();
        auto* list = dynamic_cast<CJobListCtrl*>(frame->GetViewWindow());
        if (!list) return nullptr;
        ui::ModalHook hook;
        hook.AnswerDialog(IDD_SERVER_DIALOG, IDOK);
        list->OnConnect();
        EXPECT_TRUE(main_.IsConnected()) << CStringToUTF8(main_.m_lastError).c_str();
        return list;
    }

    int SslSettingsId() const {
        return GetParam() == kEditionJ5 ? ID_J5_CONSOLE_SSL_SETTINGS : ID_QMT_CONSOLE_SSL_SETTINGS;
    }
    // What the Manage menu offers, as the item's update handler says when
    // the menu opens.
    static bool Enabled(int id) {
        CMainFrame* frame = GetMainFrame();
        wxMenuItem* item = frame->GetMenuBar()->FindItem(id);
        if (item == nullptr) return false;
        wxUpdateUIEvent update(id);
        update.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(update);
        return update.GetSetEnabled() ? update.GetEnabled() : item->IsEnabled();
    }
    static void Choose(int id) {
        wxCommandEvent chosen(wxEVT_MENU, id);
        GetMainFrame()->GetEventHandler()->ProcessEvent(chosen);
    }
    // Whether the list shows the job, asking for refreshes while it waits.
    static bool Lists(CJobListCtrl* list, const std::string& id, double seconds = 60) {
        auto listed = [&] {
            for (int row = 0; row < list->GetItemCount(); ++row) {
                CQueryDoc* record = list->GetItemDataFromHash(row);
                if (record && record->m_jobId.utf8_string() == id) return true;
            }
            return false;
        };
        return RunUntil(
            [&] {
                if (listed()) return true;
                if (list->QueryControl() && !list->QueryControl()->IsDoingQuery())
                    list->DisplayList();
                RunUntil([] { return false; }, 0.3);
                return listed();
            },
            seconds);
    }
    // The job's state in the list, -1 while it is not listed.
    static int StateInList(CJobListCtrl* list, const std::string& id) {
        for (int row = 0; row < list->GetItemCount(); ++row) {
            CQueryDoc* record = list->GetItemDataFromHash(row);
            if (record && record->m_jobId.utf8_string() == id) return record->m_state;
        }
        return -1;
    }
    // Waits for the list to show the job in `state`, asking for refreshes.
    static bool ListsIn(CJobListCtrl* list, const std::string& id, int state) {
        return RunUntil(
            [&] {
                if (StateInList(list, id) == state) return true;
                if (list->QueryControl() && !list->QueryControl()->IsDoingQuery())
                    list->DisplayList();
                RunUntil([] { return false; }, 0.3);
                return StateInList(list, id) == state;
            },
            60);
    }
    // The row of the job chosen, then `command` from the list's context menu.
    static void ChooseOnRow(CJobListCtrl* list, const std::string& id, int command) {
        for (int row = 0; row < list->GetItemCount(); ++row) {
            CQueryDoc* record = list->GetItemDataFromHash(row);
            const bool it = record && record->m_jobId.utf8_string() == id;
            list->SetItemState(row, it ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
        }
        JobContextMenuRunner previous = SetJobContextMenuRunner(
            [command](wxWindow*, wxMenu&, const wxPoint&) { return command; });
        wxContextMenuEvent event(wxEVT_CONTEXT_MENU, list->GetId(), wxDefaultPosition);
        event.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(event);
        SetJobContextMenuRunner(std::move(previous));
    }
    // The job's file as the job details window fetches it; empty when
    // refused.
    std::string JobDetails(const std::string& id) {
        char* buffer = nullptr;
        int length = 0;
        if (nodelink_get_job(main_.m_session, 1, id.c_str(), &buffer, &length) != 1) {
            err_clear_error_stack();
            return "";
        }
        std::string text(buffer != nullptr ? buffer : "", buffer != nullptr ? length : 0);
        nodelink_free_buffer(buffer);
        return text;
    }
    // A session of the C API as `account`.
    session_handle ApiAs(const hubtest::TestUser& account) {
        qmt_set_port(server->port());
        qmt_set_use_ssl(1);
        session_handle api = nullptr;
        EXPECT_EQ(qmt_connect("127.0.0.1", account.name().c_str(), hubtest::TestUser::kPassword, "",
                              "", &api),
                  QMT_API_SUCCESS);
        return api;
    }
    // The scheduler's record of a job, wherever in the store it is.
    std::string RecordOf(const std::string& id) {
        for (const char* suffix : {".submit", ".active", ".archive"}) {
            std::string text = vxtest::read_file(sched_root.private_file(id + suffix));
            if (!text.empty()) return text;
        }
        return {};
    }
    // A job of that name other than `except`; empty while there is none.
    std::string JobNamed(const std::string& name, const std::string& except) {
        namespace fs = std::filesystem;
        fs::path store = fs::path(sched_root.private_file(except + ".archive")).parent_path();
        for (const auto& entry : fs::directory_iterator(store)) {
            std::string id = entry.path().stem();
            std::string suffix = entry.path().extension();
            if (id != except &&
                (suffix == ".submit" || suffix == ".active" || suffix == ".archive") &&
                vxtest::read_file(entry.path()).find("\nJob Name=" + name + "\r\n") !=
                    std::string::npos)
                return id;
        }
        return {};
    }
    // The satellite password a scheduler record holds, deciphered.
    static std::string SatellitePassword(const std::string& record) {
        conf_handle* handle = nullptr;
        char* value = nullptr;
        std::string text = record + '\0';
        bool read = conf_allocate_handle(&handle) &&
                    conf_set_table(handle, get_plantables_file_table(), get_Num_PlantablesFile()) &&
                    conf_read_buffer_to_handle(handle, text.c_str()) &&
                    conf_get_string_field_by_const(handle, 11804, &value);
        std::string password = read && value != nullptr ? value : "";
        err_clear_error_stack();
        if (handle != nullptr) conf_free_handle(&handle);
        return password;
    }
    static CTreeNodePropSheet* ShownHostSheet() {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* sheet = dynamic_cast<CTreeNodePropSheet*>(window);
            if (sheet != nullptr && sheet->IsShownOnScreen()) return sheet;
        }
        return nullptr;
    }

    hubtest::TestGroup admins_{"vxmga"};
    hubtest::TestUser plain_{"vxmp"};
    CCommunication main_;
    CCommunication::ConnectRunner previousRunner_;
    std::unique_ptr<wxDocManager> manager_;
};

TEST_P(ManageMenuRoad, AnAdministratorGetsManageAndItsWindows) {
    CJobListCtrl* list = OpenAndConnectAs(user);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(main_.m_administrator) << "an AdminGroup member is told an administrator";
    EXPECT_TRUE(Enabled(ID_MANAGE_CONTROLLER));
    EXPECT_TRUE(Enabled(SslSettingsId()));

    // Manage Center/Controller: the center's host sheet, logged on as the
    // administrator with the console's own settings: its logon asks
    // nothing about remembering them (the console's connect did).
    {
        ui::ModalHook hook;
        hook.AnswerDialog(IDD_SAVE_MESSAGE, IDCANCEL);
        Choose(ID_MANAGE_CONTROLLER);
        for (int shown : hook.dialogsShown()) EXPECT_NE(shown, IDD_SAVE_MESSAGE);
    }
    ASSERT_TRUE(RunUntil([] { return ShownHostSheet() != nullptr; }, 30))
        << CStringToUTF8(g_consoleGlobals.lastMessage).c_str();
    ui::testing::SaveScreenshot(ShownHostSheet(), GetParam() == kEditionJ5
                                                      ? "road_manage_center_j5"
                                                      : "road_manage_controller_qmt");
    list->SetManageNode(nullptr);
    EXPECT_TRUE(RunUntil([] { return ShownHostSheet() == nullptr; }, 15));

    // Console SSL Settings.
    {
        ui::ModalHook hook;
        hook.AnswerDialog(IDD_CONSOLE_SETTINGS, IDCANCEL);
        Choose(SslSettingsId());
        EXPECT_EQ(hook.dialogsShown(), std::vector<int>{IDD_CONSOLE_SETTINGS});
    }
}

TEST_P(ManageMenuRoad, APlainAccountsManageMenuStaysDisabled) {
    const std::string administrators = SubmitAs(user, "administrators");
    const std::string own = SubmitAs(plain_, "own");
    CJobListCtrl* list = OpenAndConnectAs(plain_);
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(main_.m_administrator);
    EXPECT_FALSE(Enabled(ID_MANAGE_CONTROLLER));
    EXPECT_FALSE(Enabled(SslSettingsId()));
    ui::ModalHook hook;
    Choose(ID_MANAGE_CONTROLLER);
    Choose(SslSettingsId());
    RunUntil([] { return false; }, 1);
    EXPECT_TRUE(hook.dialogsShown().empty());
    EXPECT_EQ(ShownHostSheet(), nullptr);
    // The jobs are QMT jobs, which the J-5 list does not show.
    if (GetParam() != kEditionQMT) return;
    ASSERT_TRUE(Lists(list, own));
    EXPECT_FALSE(Lists(list, administrators, 3)) << "another account's job is not listed";
}

// "Allow Local Admin to view all jobs" on the host: a member of the
// AdminGroup who is not root sees another account's job in the list and
// acts on it as its owner may (held from the list's menu, then deleted);
// with the setting cleared he sees his own jobs only and the scheduler
// refuses him the other's. A plain account never sees another's job (the
// test above, with the setting on).
class ViewAllJobsRoad : public ManageMenuRoad {};

TEST_P(ViewAllJobsRoad, AnAdministratorSeesAndActsOnEveryJobWhileTheHostAllowsIt) {
    stage_does("wait-hold 3");
    const std::string others = SubmitAs(plain_, "others");
    const std::string own = SubmitAs(user, "own");
    CJobListCtrl* list = OpenAndConnectAs(user);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(main_.m_administrator);
    ASSERT_TRUE(Lists(list, own));
    ASSERT_TRUE(Lists(list, others)) << "the other account's job is listed";
    ui::testing::SaveScreenshot(GetMainFrame(), "road_view_all_jobs_qmt");

    // Its details, as its details window fetches them over the console's
    // session.
    EXPECT_NE(JobDetails(others).find("Replication Name=others"), std::string::npos);

    // Held from the list (the stage's first run ends at the hold),
    // continued to its end, then deleted.
    g_consoleGlobals.captureMessages = 0;
    ui::ModalHook hook;
    hook.AnswerMessageBox(IDYES);
    ChooseOnRow(list, others, ID_JOB_HOLD_INDEFINITELY);
    EXPECT_TRUE(ListsIn(list, others, kJobHold)) << "listed as " << StateInList(list, others);
    hook.AnswerMessageBox(IDYES);
    ChooseOnRow(list, others, ID_JOB_CONTINUE);
    EXPECT_TRUE(ListsIn(list, others, kJobCompleted)) << "listed as " << StateInList(list, others);
    hook.AnswerMessageBox(IDYES);
    ChooseOnRow(list, others, ID_JOB_DELETE);
    EXPECT_TRUE(ListsIn(list, others, -1)) << "a deleted job leaves the list";
}

TEST_P(ViewAllJobsRoad, WithoutTheSettingAnAdministratorHasHisOwnJobsOnly) {
    install.set_setting("GroupAdminPriv", "");
    const std::string others = SubmitAs(plain_, "others");
    const std::string own = SubmitAs(user, "own");
    CJobListCtrl* list = OpenAndConnectAs(user);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(main_.m_administrator) << "still an administrator, with his Manage menu";
    ASSERT_TRUE(Lists(list, own));
    EXPECT_FALSE(Lists(list, others, 3)) << "another account's job is not listed";
    // Nor may he read its details or act on it by its id.
    EXPECT_EQ(JobDetails(others), "");
    session_handle api = ApiAs(user);
    ASSERT_NE(api, nullptr);
    EXPECT_NE(qmt_hold_job(nullptr, others.c_str(), api), QMT_API_SUCCESS);
    EXPECT_NE(qmt_delete_job(nullptr, others.c_str(), api), QMT_API_SUCCESS);
    qmt_disconnect(api);
}

// Another account's job comes to him without its password, which the
// center keeps: his Resubmit goes with the password box left empty, and
// the new job is the owner's, on the stored logon.
TEST_P(ViewAllJobsRoad, AnAdministratorResubmitsAnothersJobOnTheStoredPassword) {
    stage_does("code 3");
    const std::string others = SubmitAs(plain_, "others");
    CJobListCtrl* list = OpenAndConnectAs(user);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(Lists(list, others));
    ASSERT_TRUE(ListsIn(list, others, kJobCompleted)) << "listed as " << StateInList(list, others);
    // What the dialog showed; it acts in its own thread's modal loop.
    struct Shown {
        bool acted = false;
        CString password = "unset";
        bool enabled = false;
    };
    auto shown = std::make_shared<Shown>();
    ui::testing::WhenShown(
        [title = "Job [" + others + "] - Resubmit"] { return ui::testing::FindTopLevel(title); },
        [shown](wxWindow* dialog) {
            wxWindow* password = dialog->FindWindow(IDC_UP_PASSWORD);
            if (password == nullptr) password = dialog->FindWindow(IDC_DOWN_PASSWORD);
            if (auto* edit = dynamic_cast<wxTextCtrl*>(password))
                shown->password = edit->GetValue();
            shown->enabled = RunUntil([&] { return dialog->FindWindow(IDOK)->IsEnabled(); }, 10);
            shown->acted = true;
            static_cast<ui::Dialog*>(dialog)->SendCommand(shown->enabled ? IDOK : IDCANCEL);
        });
    ChooseOnRow(list, others, ID_JOB_RESUBMIT);
    ASSERT_TRUE(RunUntil([&] { return shown->acted; }, 60)) << "the Resubmit window opened";
    EXPECT_EQ(shown->password, "");
    EXPECT_TRUE(shown->enabled) << "Resubmit stays enabled without the password";
    std::string again;
    EXPECT_TRUE(RunUntil(
        [&] {
            again = JobNamed("others", others);
            return !again.empty();
        },
        60))
        << g_consoleGlobals.lastMessage;
    ASSERT_FALSE(again.empty());
    std::string record = RecordOf(again);
    EXPECT_NE(record.find("\nUser Name=" + plain_.name() + "\r\n"), std::string::npos) << record;
    EXPECT_EQ(SatellitePassword(record), "none") << "the stored logon goes on";
}

INSTANTIATE_TEST_SUITE_P(QMT, ViewAllJobsRoad, ::testing::Values(kEditionQMT),
                         [](const ::testing::TestParamInfo<int>&) { return std::string("QMT"); });

INSTANTIATE_TEST_SUITE_P(Editions, ManageMenuRoad, ::testing::Values(kEditionQMT, kEditionJ5),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == kEditionJ5 ? std::string("J5")
                                                             : std::string("QMT");
                         });

}  // namespace
