// The administration wizards as an administrator of the host who is not
// root would use them, against a real controller on loopback (the
// connection server over TLS and the scheduler's daemons, a test stage in
// the job engine's place): the host's property sheet is opened for a node
// that logs on as a member of the installation's AdminGroup, its Tools
// page's button opens the wizard, and the wizard's pages are filled and
// its buttons pressed through the X server. Each flow ends with the
// host's state read back (the held job's kept password, the report the host
// kept). The host runs the utility as the service for an administrator and
// refuses a plain account. As root (the accounts are made), on a display.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "admintools/ids.h"
#include "admintools/password_util_run.h"
#include "admintools/password_util_wizard.h"
#include "baselib.h"
#include "basic_vars.h"
#include "controller_road.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "gui_test.h"
#include "host_node.h"
#include "jobplanner.h"
#include "keytables.h"
#include "nodelink.h"
#include "organizer/nodeproppage_tools.h"
#include "organizer/tree_node.h"
#include "organizer/tree_node_prop_sheet.h"
#include "organizer/tree_node_prop_sheet_tools.h"
#include "plantables.h"
#include "shell/communication.h"
#include "ui/testing/modal_hook.h"
#include "waiting_job.h"

namespace {

namespace fs = std::filesystem;
using ui::testing::ClickAndServe;
using ui::testing::RunUntil;
using ui::testing::SaveScreenshot;

constexpr const char kNewPassword[] = "Vx-new-Pass2";

// Clicks a control through the X server, as a person would.
void Click(wxWindow* control) {
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(RunUntil([&] { return control->IsShownOnScreen() && control->IsEnabled(); }))
        << control->GetLabel().utf8_string();
    wxRect area = control->GetScreenRect();
    ui::testing::ClickAt(area.GetPosition() + wxSize(area.width / 2, area.height / 2));
}

// Types into a control, focused first, as a person would.
void Type(wxWindow* control, const std::string& text) {
    ASSERT_NE(control, nullptr);
    control->SetFocus();
    ASSERT_TRUE(RunUntil([&] { return control->HasFocus(); }));
    wxUIActionSimulator().Text(text.c_str());
    ASSERT_TRUE(RunUntil([&] {
        auto* edit = dynamic_cast<wxTextEntry*>(control);
        return edit != nullptr && edit->GetValue().utf8_string() == text;
    })) << text;
}

class WizardFlowsRoad : public ui::testing::GuiTest, protected hubtest::ControllerRoad {
  protected:
    WizardFlowsRoad() : ControllerRoad("vxwf") {}
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        if (!admins_.made() || !admin_.made() || !plain_.made())
            GTEST_SKIP() << "the test's accounts are made only as root";
        install.set_setting("AdminGroup", admins_.name());
        ASSERT_TRUE(start_controller());
        WriteBasicVars(install);
        const std::string root = install.root();
        hubtest::Installation::place_programs({{install.path("utilities/credrotator").c_str(),
                                                std::string(VX_TOOLS_BIN_DIR) + "/credrotator"}});
        for (const char* library : {"libplantables.so", "libcredtools.so", "libcredrotator.so"}) {
            if (!fs::exists(root + "/common/" + library))
                fs::create_symlink(std::string(VX_TOOLS_LIB_DIR) + "/" + library,
                                   root + "/common/" + library);
        }
        ASSERT_EQ(new_reg_set_key("SOFTWARE\\Vantorix"), 1);
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
        organizer_.m_session = hubtest::connect_root_session(*server, install);
        ASSERT_NE(organizer_.m_session, nullptr);
        organizer_.m_server = "127.0.0.1";
        g_consoleGlobals.pCommunication = &organizer_;
        ASSERT_TRUE(sa_allocate_handle(&api_, nullptr, user.name().c_str(),
                                       hubtest::TestUser::kPassword, nullptr, 0, 0, nullptr, 0, 0,
                                       0, nullptr, nullptr, nullptr, nullptr))
            << err_get_error_msg();
    }
    void TearDown() override {
        if (IsSkipped()) return;
        if (sheet_ != nullptr) sheet_->Destroy();
        RunUntil([] { return false; }, 0.2);
        node_.reset();
        if (!id_.empty()) vxtest::write_file(active_dir(id_) + "/go", "");
        if (api_ != nullptr) sa_free_handle(&api_);
        hubtest::end_session(organizer_.m_session);
        organizer_.m_session = nullptr;
        stop_controller();
        InitConsoleGlobals();
        new_reg_set_key(nullptr);
    }

    // A connected, probed host node that logs on as `account`; null when
    // the host refused it, with the reason in `refused` when asked for.
    CTreeNode* Connect(const hubtest::TestUser& account, std::string* refused = nullptr) {
        const std::string master = install.path("EM/master");
        fs::create_directories(master);
        const std::string path = master + "/127.0.0.1";
        consoletest::WriteHostNodeFile(path, account.name(), server->port());
        node_ = consoletest::HostNode("127.0.0.1", path);
        if (consoletest::ConnectHostNode(*node_)) return node_.get();
        CCommunication* connection = node_->GetConnection();
        std::string why = connection != nullptr ? connection->m_lastError.utf8_string() : "";
        if (refused != nullptr)
            *refused = why;
        else
            ADD_FAILURE() << "connect as " << account.name() << ": " << why;
        return nullptr;
    }
    // The node's property sheet, on its Tools page.
    CAdminNodePropPage_Tools* OpenToolsPage(CTreeNode* node) {
        sheet_ = new CTreeNodePropSheet("Host [127.0.0.1]");
        sheet_->SetNode(node);
        sheet_->AddPages();
        if (!sheet_->InitSheet()) return nullptr;
        sheet_->Show();
        RunUntil([this] { return sheet_->IsShownOnScreen(); }, 5);
        CAdminNodePropPage_Tools& tools = sheet_->ToolPages().ToolsPage();
        for (int index = 0; index < static_cast<int>(sheet_->GetPageCount()); ++index) {
            if (sheet_->GetPage(index) == &tools) sheet_->SetActivePage(index);
        }
        return RunUntil([&] { return tools.IsShownOnScreen(); }, 5) ? &tools : nullptr;
    }

    // A job of the road's user that runs until it is told to go on.
    void StartJob() {
        id_ = consoletest::SubmitWaitingJob(*this, api_);
        ASSERT_FALSE(id_.empty());
        // The working directory's job file, as the job engine keeps it,
        // with the job's transfer credential (the test stage writes none).
        ASSERT_TRUE(RunUntil([&] { return fs::exists(active_dir(id_)); }, 30));
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
        conf_set_string_field_by_const(handle, 54, NodeName().c_str());
        conf_set_string_field_by_const(handle, 602, user.name().c_str());
        conf_set_string_field_by_const(handle, 603, hubtest::TestUser::kPassword);
        ASSERT_TRUE(conf_write(handle, WorkingJobFile().c_str())) << err_get_error_msg();
        conf_free_handle(&handle);
        const passwd* account = getpwnam(user.name().c_str());
        ASSERT_NE(account, nullptr);
        ASSERT_EQ(chown(WorkingJobFile().c_str(), account->pw_uid, account->pw_gid), 0);
    }
    static std::string NodeName() {
        char name[256] = {};
        uint32_t size = sizeof name;
        env_get_nodename(name, &size);
        return name;
    }
    std::string WorkingJobFile() const { return active_dir(id_) + "/job.cf"; }
    // The transfer credential's password in the working directory's job file.
    std::string WorkingJobPassword() {
        conf_handle* handle = nullptr;
        char* value = nullptr;
        std::string password = "<unreadable>";
        conf_allocate_handle(&handle);
        conf_set_table(handle, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
        if (conf_read_file_to_handle(handle, WorkingJobFile().c_str()) &&
            conf_get_string_field_by_const(handle, 603, &value))
            password = value != nullptr ? value : "";
        conf_free_handle(&handle);
        err_clear_error_stack();
        return password;
    }
    // The password the scheduler keeps in the job's file.
    std::string JobPassword() {
        std::string file;
        for (const char* suffix : {".active", ".archive", ".job"})
            if (fs::exists(sched_root.private_file(id_ + suffix)))
                file = sched_root.private_file(id_ + suffix);
        conf_handle* handle = nullptr;
        char* value = nullptr;
        std::string password = "<unreadable>";
        conf_allocate_handle(&handle);
        conf_set_table(handle, get_sched_file_table(get_Num_SchedFile()), get_Num_SchedFile());
        if (conf_read_file_to_handle(handle, file.c_str()) &&
            conf_get_string_field_by_const(handle, 10803, &value))
            password = value != nullptr ? value : "";
        conf_free_handle(&handle);
        err_clear_error_stack();
        return password;
    }

    struct PasswordRun {
        bool reached = false;  // the report page was shown
        std::string report;    // what its box held at the end
        std::string kept;      // the report's path on the host
    };
    // Opens the wizard from the Tools page of a node that logs on as
    // `account` and changes the road user's password to kNewPassword
    // through its pages, as a person would; the run ends by itself or is
    // stopped.
    PasswordRun RunPasswordWizard(const hubtest::TestUser& account,
                                  const std::string& old = hubtest::TestUser::kPassword) {
        CTreeNode* node = Connect(account);
        EXPECT_NE(node, nullptr) << Seen();
        if (node == nullptr) return {};
        CAdminNodePropPage_Tools* tools = OpenToolsPage(node);
        EXPECT_NE(tools, nullptr) << Seen();
        if (tools == nullptr) return {};
        EXPECT_TRUE(tools->FindWindow(IDC_TOOLS_PASSWORD)->IsEnabled()) << node->m_components;
        std::string report, kept;
        bool reached = false, finished = false;
        // The wizard is made from its template and shown on the screen (not
        // modal: the test's own loop serves it) when the button opens it.
        hook_.AnswerDialog(IDD_PASSWORD_UTIL_WIZARD, [&](ui::Dialog& dialog) {
            auto* wizard = dynamic_cast<CVxAdminToolsPasswordUtilWizard*>(&dialog);
            EXPECT_NE(wizard, nullptr);
            if (wizard == nullptr) return IDCANCEL;
            wizard->Show();
            [&] {
                ASSERT_TRUE(RunUntil([&] { return wizard->IsShownOnScreen(); }));
                Click(wizard->GetDlgItem(CNewWizDialog::ID_WIZNEXT));
                ASSERT_TRUE(
                    RunUntil([&] { return wizard->GetActivePage() == &wizard->m_PageMachines; }));
                char name[256] = {};
                uint32_t size = sizeof name;
                env_get_nodename(name, &size);
                for (const char* host : {static_cast<const char*>(name), "127.0.0.1"}) {
                    Click(wizard->m_PageMachines.GetDlgItem(IDC_PSW_HOSTS_ADD));
                    wxListCtrl& list = wizard->m_PageMachines.m_list;
                    ASSERT_TRUE(RunUntil([&] { return list.GetEditControl() != nullptr; }));
                    Type(list.GetEditControl(), host);
                    ui::testing::PressKey(WXK_RETURN);
                }
                Click(wizard->GetDlgItem(CNewWizDialog::ID_WIZNEXT));
                ASSERT_TRUE(RunUntil([&] {
                    return wizard->GetActivePage() == &wizard->m_PageCredentials;
                })) << Seen();
                CNewWizPage& credentials = wizard->m_PageCredentials;
                Type(credentials.GetDlgItem(IDC_PSW_USER), user.name());
                Type(credentials.GetDlgItem(IDC_PSW_OLD), old);
                Type(credentials.GetDlgItem(IDC_PSW_NEW), kNewPassword);
                Type(credentials.GetDlgItem(IDC_PSW_CONFIRM), kNewPassword);
                Click(wizard->GetDlgItem(CNewWizDialog::ID_WIZNEXT));
                ASSERT_TRUE(RunUntil([&] {
                    return wizard->GetActivePage() == &wizard->m_PageReport;
                })) << Seen();
                reached = true;
                auto* box =
                    dynamic_cast<wxTextCtrl*>(wizard->m_PageReport.GetDlgItem(IDC_PSW_REPORT_BOX));
                ASSERT_NE(box, nullptr);
                bool ended = RunUntil([&] { return wizard->m_PageReport.m_stopped == 1; }, 60);
                report = box->GetValue().utf8_string();
                kept = wizard->GetRemoteReportName().utf8_string();
                SaveScreenshot(wizard, "wizard_flows_password_" + account.name());
                EXPECT_TRUE(ended) << report;
                if (!ended) Click(wizard->m_PageReport.GetDlgItem(IDC_PSW_STOP));
                Click(wizard->GetDlgItem(CNewWizDialog::ID_WIZNEXT));
            }();
            finished = true;
            return IDOK;
        });
        EXPECT_TRUE(ClickAndServe(
            tools->FindWindow(IDC_TOOLS_PASSWORD), [&] { return finished; }, 300))
            << Seen();
        return {reached, report, kept};
    }

    std::string Seen() const {
        std::string seen;
        for (const auto& message : hook_.messagesShown())
            seen += message.text.utf8_string() + " | ";
        return seen;
    }

    hubtest::TestGroup admins_{"vxwfg"};
    hubtest::TestUser admin_{"vxwfa", admins_.name()};
    hubtest::TestUser plain_{"vxwfp"};
    ui::ModalHook hook_;
    CCommunication organizer_;
    sa_session* api_ = nullptr;
    std::string id_;
    std::unique_ptr<CTreeNode> node_;
    CTreeNodePropSheet* sheet_ = nullptr;
};

// The host runs the utility as the service for an administrator who is
// not root: the held job's password changes, the report is the
// administrator's own in the run's directory on the host, and the box ends
// with the utility's own word.
TEST_F(WizardFlowsRoad, AnAdministratorWhoIsNotRootChangesTheHeldJobsPassword) {
    StartJob();
    PasswordRun run = RunPasswordWizard(admin_);
    EXPECT_TRUE(run.reached) << Seen();
    EXPECT_NE(run.report.find("Change Password Utility Completed"), std::string::npos)
        << run.report;
    EXPECT_NE(run.report.find("--> Change Password Utility completed successfully."),
              std::string::npos)
        << run.report;
    EXPECT_EQ(run.report.find(kNewPassword), std::string::npos);
    EXPECT_EQ(JobPassword(), kNewPassword) << run.report;
    EXPECT_EQ(WorkingJobPassword(), kNewPassword) << run.report;
    // Both of the job's credentials are for this host.
    EXPECT_NE(run.report.find("Result for each host:"), std::string::npos) << run.report;
    EXPECT_NE(run.report.find("\t<" + NodeName() + ">: 2 passwords changed"), std::string::npos)
        << run.report;
    // The kept report is the administrator's, and says what the box said.
    struct stat facts {};
    ASSERT_EQ(stat(run.kept.c_str(), &facts), 0) << run.kept;
    EXPECT_EQ(facts.st_uid, admin_.uid());
    std::string kept = vxtest::read_file(run.kept);
    EXPECT_NE(kept.find("Hold all running jobs..."), std::string::npos) << kept;
    std::istringstream lines(kept);
    for (std::string line; std::getline(lines, line);)
        EXPECT_NE(run.report.find(line), std::string::npos) << line;
    fs::remove_all(fs::path(run.kept).parent_path());
}

// A wrong old password: the box and the kept report give the utility's
// cause, and the job keeps its password.
TEST_F(WizardFlowsRoad, AWrongOldPasswordIsToldInTheUtilitysOwnWords) {
    StartJob();
    PasswordRun run = RunPasswordWizard(admin_, "Not-the-Pass1");
    EXPECT_TRUE(run.reached) << Seen();
    EXPECT_NE(run.report.find("does not match the used password"), std::string::npos) << run.report;
    EXPECT_NE(run.report.find("--> Change Password Utility completed with "), std::string::npos)
        << run.report;
    EXPECT_EQ(JobPassword(), hubtest::TestUser::kPassword) << run.report;
    EXPECT_EQ(WorkingJobPassword(), hubtest::TestUser::kPassword) << run.report;
    EXPECT_NE(run.report.find("\t<" + NodeName() + ">: 2 passwords not the old one"),
              std::string::npos)
        << run.report;
    std::string kept = vxtest::read_file(run.kept);
    EXPECT_NE(kept.find("does not match the used password"), std::string::npos) << kept;
    EXPECT_NE(kept.find("Change Password Utility completed with "), std::string::npos) << kept;
    fs::remove_all(fs::path(run.kept).parent_path());
}

// A plain account is refused when it logs on to administer the host, with
// the reason, and so never reaches the wizard; the host's own refusal of a
// plain account's start of the utility is the connection server's test.
TEST_F(WizardFlowsRoad, APlainAccountIsRefusedWithTheReason) {
    StartJob();
    std::string refused;
    EXPECT_EQ(Connect(plain_, &refused), nullptr);
    EXPECT_NE(refused.find("Only members of the Administrators/Root group"), std::string::npos)
        << refused;
    EXPECT_EQ(JobPassword(), hubtest::TestUser::kPassword);
}

}  // namespace
