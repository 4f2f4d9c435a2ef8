// The change-password wizard on the screen: its pages, the Run button, the
// credentials' checks, a run followed to its end, Stop, Back and Run again,
// Finish and Cancel, and the dialog going while its worker is in a call.
// The host is the client library's scripted server (its version decides
// the execution mode); the run's calls on the host are scripted here.
#include "admintools/password_util_wizard.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "admintools/ids.h"
#include "admintools/password_util_conf.h"
#include "admintools/wizard_welcome.h"
#include "baselib/conf.h"
#include "baselib/env.h"
#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "fake_host_calls.h"
#include "fake_hub.h"
#include "gui_test.h"
#include "keytables.h"
#include "nl_env.h"
#include "organizer/tree_node.h"
#include "shell/communication.h"
#include "tool_wizard_fixture.h"
#include "ui/testing/modal_hook.h"

namespace {

namespace fs = std::filesystem;
using ui::testing::RunUntil;
using ui::testing::SaveScreenshot;

std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The host as the run sees it. The worker and the dialog's thread call it
// at once, so everything it shares is locked or atomic.
struct ScriptedHost {
    std::mutex lock;
    std::string defaults;                     // the host's defaults file; empty: none
    std::map<std::string, std::string> sent;  // host path -> content when put
    std::vector<std::string> deleted;
    std::vector<std::string> started;
    std::string report = "";
    std::atomic<int> state{0};  // what each state check answers
    std::atomic<int> checks{0};
    std::atomic<int> kills{0};
    std::atomic<int> syncRuns{0};
    std::atomic<bool> releaseSync{true};
    std::atomic<int> slowCheckMs{0};
    std::atomic<bool> putFails{false};

    PasswordUtilCalls Calls() {
        PasswordUtilCalls calls;
        calls.fileExist = [this](nodelink_session*, const char* remote, int* exists) {
            std::lock_guard<std::mutex> hold(lock);
            std::string path = remote;
            *exists = path.find("password_util_defaults") != std::string::npos ? !defaults.empty()
                                                                               : !report.empty();
            return 1;
        };
        calls.getFile = [this](nodelink_session*, const char* remote, const char* local) {
            std::lock_guard<std::mutex> hold(lock);
            std::string path = remote;
            std::ofstream(local, std::ios::trunc)
                << (path.find("password_util_defaults") != std::string::npos ? defaults : report);
            return 1;
        };
        calls.putFile = [this](nodelink_session*, const char* local, const char* remote) {
            if (putFails.load()) return 0;
            std::lock_guard<std::mutex> hold(lock);
            sent[remote] = Read(local);
            return 1;
        };
        calls.deleteFile = [this](nodelink_session*, const char* remote) {
            std::lock_guard<std::mutex> hold(lock);
            deleted.emplace_back(remote);
            return 1;
        };
        calls.startAsync = [this](nodelink_session*, const char* parameters, char** id) {
            std::lock_guard<std::mutex> hold(lock);
            started.emplace_back(parameters);
            *id = strdup("run-7");
            return 1;
        };
        calls.runSync = [this](nodelink_session*, const char*, const char* parameters) {
            {
                std::lock_guard<std::mutex> hold(lock);
                started.emplace_back(parameters);
            }
            ++syncRuns;
            while (!releaseSync.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return 1;
        };
        calls.checkAsync = [this](nodelink_session*, const char*, const char*, int* value, int*,
                                  char** message) {
            if (int ms = slowCheckMs.load(); ms > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            ++checks;
            *value = state.load();
            *message = nullptr;
            return 1;
        };
        calls.killAsync = [this](nodelink_session*, const char*, int, int* value) {
            ++kills;
            *value = 1;
            return 1;
        };
        calls.freeBuffer = [](void* buffer) { free(buffer); };
        // Short cycles keep the test quick; the order of steps is the same.
        calls.pause = [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
        return calls;
    }
    void SetReport(const std::string& text) {
        std::lock_guard<std::mutex> hold(lock);
        report = text;
    }
    std::map<std::string, std::string> Sent() {
        std::lock_guard<std::mutex> hold(lock);
        return sent;
    }
    std::vector<std::string> Deleted() {
        std::lock_guard<std::mutex> hold(lock);
        return deleted;
    }
    std::vector<std::string> Started() {
        std::lock_guard<std::mutex> hold(lock);
        return started;
    }
};

class PasswordUtilWizardTest : public consoletest::ToolWizardTest {
  protected:
    void SetUp() override {
        ToolWizardTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        dirs_->localRoot = root() + "/";
        PasswordUtilCalls calls = host_.Calls();
        calls.hostCalls = [this](nodelink_session*) { return dirs_; };
        previous_ = SetPasswordUtilCalls(calls);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        wizard_.reset();
        node_.reset();
        hub_.reset();
        SetPasswordUtilCalls(previous_);
        ToolWizardTest::TearDown();
    }
    // A host of that version (2.0<minor>), connected as `user`, whose root
    // holds "temp" in a directory's name.
    void Connect(int minor, const char* user = "root") {
        nltest::FakeHub::Options options;
        options.minor = minor;
        options.version_text = "2.0" + std::to_string(minor) + ".3";
        hub_ = std::make_unique<nltest::FakeHub>(options);
        node_ = std::make_unique<CTreeNode>();
        ASSERT_TRUE(
            node_->ConnectToNode("127.0.0.1", user, "pw", "", 0, 1, hub_->port(), 0, 0, kSaveNever))
            << (node_->GetConnection() != nullptr
                    ? node_->GetConnection()->m_lastError.utf8_string()
                    : std::string());
        node_->m_name = "host/a";
        node_->m_rootDir = "/opt/contemp/";
        node_->m_unix = 1;
    }
    CVxAdminToolsPasswordUtilWizard& Open(int minor = 27, const char* user = "root") {
        Connect(minor, user);
        wizard_ = std::make_unique<CVxAdminToolsPasswordUtilWizard>();
        wizard_->m_node = node_.get();
        EXPECT_TRUE(wizard_->AddPages());
        EXPECT_TRUE(wizard_->CreateFromTemplate());
        wizard_->Show();
        return *wizard_;
    }
    wxWindow* Item(CNewWizPage& page, int id) { return page.GetDlgItem(id); }
    bool Enabled(int id) { return wizard_->GetDlgItem(id)->IsEnabled(); }
    CString Label(int id) { return wizard_->GetDlgItem(id)->GetLabel(); }
    void Idle() { wizard_->UpdateWindowUI(wxUPDATE_UI_RECURSE); }
    void Type(int id, const char* text) {
        auto* edit = dynamic_cast<wxTextCtrl*>(Item(wizard_->m_PageCredentials, id));
        ASSERT_NE(edit, nullptr);
        edit->SetValue(text);
        Idle();
    }
    // From the welcome page to the credentials page, one host listed.
    void ToCredentials() {
        wizard_->OnWizardNext();
        if (wizard_->m_PageMachines.m_list.GetItemCount() == 0)
            wizard_->m_PageMachines.m_list.InsertItem(0, "web01");
        wizard_->OnWizardNext();
        ASSERT_EQ(wizard_->GetActivePage(), &wizard_->m_PageCredentials);
    }
    void FillCredentials() {
        Type(IDC_PSW_USER, "alice");
        Type(IDC_PSW_OLD, "Old-Pw-1");
        Type(IDC_PSW_NEW, "New-Pw-2");
        Type(IDC_PSW_CONFIRM, "New-Pw-2");
    }
    // Presses "&Run >" and waits for the run to count as ended.
    bool RunToEnd() {
        wizard_->OnWizardNext();
        return RunUntil([&] { return wizard_->m_PageReport.m_stopped == 1; }, 20);
    }
    CString ReportBox() {
        return dynamic_cast<wxTextCtrl*>(Item(wizard_->m_PageReport, IDC_PSW_REPORT_BOX))
            ->GetValue();
    }
    // A defaults file as the host keeps it; with `more`, passwords and
    // "Include Local Machine" too.
    std::string Defaults(const std::vector<const char*>& names, const char* user,
                         const char* domain, bool more = false) {
        conf_handle* stored = NewPasswordUtilConf();
        CStringArray hosts;
        for (const char* name : names) hosts.Add(name);
        CString oldPw = "Kept-Old", newPw = "Kept-New";
        EXPECT_TRUE(FillPasswordUtilConf(stored, hosts, user, domain, more ? &oldPw : nullptr,
                                         more ? &newPw : nullptr));
        if (more) conf_set_bool_field_by_const(stored, kPswRowIncludeLocal, 1);
        EXPECT_EQ(conf_write(stored, file("defaults.cf").c_str()), 1);
        conf_free_handle(&stored);
        return Read(file("defaults.cf"));
    }
    std::string Params() {
        for (const auto& [path, content] : host_.Sent())
            if (path.find("__em_remote_filename_passwordutil_") != std::string::npos) return path;
        return {};
    }

    ScriptedHost host_;
    // The host's side of the run's private directory.
    std::shared_ptr<FakeHostCalls> dirs_ = std::make_shared<FakeHostCalls>();
    PasswordUtilCalls previous_;
    std::unique_ptr<nltest::FakeHub> hub_;
    std::unique_ptr<CTreeNode> node_;
    std::unique_ptr<CVxAdminToolsPasswordUtilWizard> wizard_;
    ui::ModalHook hook_;
};

TEST_F(PasswordUtilWizardTest, PagesShowTheirTextsAndTheDefaultsOfTheHost) {
    host_.defaults = Defaults({"web01", "10.0.0.7"}, "bob", "CORP");
    CVxAdminToolsPasswordUtilWizard& wizard = Open();
    EXPECT_EQ(wizard.GetTitle(), "Change Password Wizard - Welcome");
    CVxAdminToolsWizardWelcome& welcome = wizard.m_PageWelcome;
    EXPECT_EQ(Item(welcome, IDC_WIZ_TITLE)->GetLabel(), "Welcome to the Change Password Wizard");
    EXPECT_TRUE(Item(welcome, IDC_WELCOME_BODY)
                    ->GetLabel()
                    .StartsWith("The Change Password Wizard enables you to globally change"));
    EXPECT_EQ(Item(welcome, IDC_WELCOME_CLOSING)->GetLabel(), "To continue, click Next.");
    EXPECT_FALSE(Item(welcome, IDC_WELCOME_ICON)->IsShown());
    EXPECT_EQ(Label(CNewWizDialog::ID_WIZNEXT), "&Next >");
    SaveScreenshot(&wizard, "password_util_welcome");

    wizard.OnWizardNext();
    EXPECT_EQ(wizard.GetTitle(), "Change Password Wizard - Hosts");
    CSortListCtrl& list = wizard.m_PageMachines.m_list;
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemText(1), "10.0.0.7");
    EXPECT_EQ(list.GetColumnCount(), 1);
    EXPECT_TRUE(Item(wizard.m_PageMachines, IDC_PSW_HOSTS_TEXT)
                    ->GetLabel()
                    .StartsWith("Add the identities (i.e. names, IP addresses and/or aliases)"));
    SaveScreenshot(&wizard, "password_util_hosts");

    // An empty list keeps the page.
    list.DeleteAllItems();
    wizard.OnWizardNext();
    EXPECT_EQ(wizard.GetActivePage(), &wizard.m_PageMachines);
    ASSERT_EQ(hook_.messagesShown().size(), 1u);
    EXPECT_EQ(hook_.messagesShown()[0].text, "An host list cannot be empty.");
    list.InsertItem(0, "web01");
    wizard.OnWizardNext();
    EXPECT_EQ(wizard.GetTitle(), "Change Password Wizard - Credentials");
    EXPECT_EQ(Label(CNewWizDialog::ID_WIZNEXT), "&Run >");
    auto* user = dynamic_cast<wxTextCtrl*>(Item(wizard.m_PageCredentials, IDC_PSW_USER));
    auto* domain = dynamic_cast<wxTextCtrl*>(Item(wizard.m_PageCredentials, IDC_PSW_DOMAIN));
    EXPECT_EQ(user->GetValue(), "bob");
    EXPECT_EQ(domain->GetValue(), "CORP");
    SaveScreenshot(&wizard, "password_util_credentials");
    wizard.OnWizardBack();
    EXPECT_EQ(Label(CNewWizDialog::ID_WIZNEXT), "&Next >");
}

TEST_F(PasswordUtilWizardTest, RunIsEnabledByTypingAndTheChecksGoInOrder) {
    Open();
    ToCredentials();
    Idle();
    EXPECT_FALSE(Enabled(CNewWizDialog::ID_WIZNEXT));
    Type(IDC_PSW_USER, "alice");
    Type(IDC_PSW_OLD, "o");
    Type(IDC_PSW_NEW, "n");
    EXPECT_FALSE(Enabled(CNewWizDialog::ID_WIZNEXT));
    // Blanks count; the domain may stay empty.
    Type(IDC_PSW_CONFIRM, " ");
    EXPECT_TRUE(Enabled(CNewWizDialog::ID_WIZNEXT));

    struct Case {
        const char *user, *old, *fresh, *confirm;
        const char* message;
        int focus;
    };
    const Case cases[] = {
        {"", "", "", "", "A user name must be specified.", IDC_PSW_USER},
        {"u", "", "", "", "An old password must be specified.", IDC_PSW_OLD},
        {"u", "o", "", "x", "A new password must be specified.", IDC_PSW_NEW},
        {"u", "o", "n", "", "A confirmed new password must be specified.", IDC_PSW_CONFIRM},
        {"u", "o", "Secret", "secret",
         "The passwords you typed do not match.\nType the same password in both text boxes.",
         IDC_PSW_CONFIRM},
    };
    CVxAdminToolsWizardPswUtilCredentials& page = wizard_->m_PageCredentials;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Type(IDC_PSW_USER, c.user);
        Type(IDC_PSW_OLD, c.old);
        Type(IDC_PSW_NEW, c.fresh);
        Type(IDC_PSW_CONFIRM, c.confirm);
        size_t before = hook_.messagesShown().size();
        EXPECT_EQ(page.OnWizardNext(), -1);
        ASSERT_EQ(hook_.messagesShown().size(), before + 1);
        EXPECT_EQ(hook_.messagesShown().back().text, c.message);
        EXPECT_TRUE(hook_.messagesShown().back().caption.StartsWith(
            "Change Password Wizard - Credentials"));
        auto* focused = dynamic_cast<wxTextCtrl*>(Item(page, c.focus));
        EXPECT_EQ(wxWindow::FindFocus(), focused);
        long from = 0, to = 0;
        focused->GetSelection(&from, &to);
        EXPECT_EQ(to - from, focused->GetLastPosition());
    }
    // Old and new alike are accepted.
    Type(IDC_PSW_NEW, "o");
    Type(IDC_PSW_CONFIRM, "o");
    EXPECT_EQ(page.OnWizardNext(), 0);
}

// Run asks first, naming the account and every identity the run will use
// (the host's own names and addresses come in with any one of them); No
// stays on the page and starts nothing.
TEST_F(PasswordUtilWizardTest, RunNamesTheIdentitiesItWillUseBeforeItStarts) {
    Open();
    wizard_->OnWizardNext();
    wizard_->m_PageMachines.m_list.InsertItem(0, "web01");
    wizard_->m_PageMachines.m_list.InsertItem(1, "10.1.2.3");
    wizard_->m_PageMachines.m_list.InsertItem(2, "LocalHost");
    wizard_->OnWizardNext();
    ASSERT_EQ(wizard_->GetActivePage(), &wizard_->m_PageCredentials);
    FillCredentials();
    Type(IDC_PSW_DOMAIN, "corp");
    size_t before = hook_.messagesShown().size();
    hook_.AnswerMessageBox(IDNO);
    wizard_->OnWizardNext();
    ASSERT_EQ(hook_.messagesShown().size(), before + 1);
    const ui::ModalHook::Message asked = hook_.messagesShown().back();
    EXPECT_EQ(asked.type & MB_YESNO, static_cast<unsigned>(MB_YESNO));
    for (const char* named :
         {"<corp\\alice>", "<host/a>", "\tweb01\n", "\t10.1.2.3\n",
          "<LocalHost> names <host/a> itself, so its credentials kept under these identities "
          "are changed too:\n\t127.0.0.1\n\thost/a\n\tthe name <host/a> gives itself\n"
          "\tevery other address of <host/a>\n"})
        EXPECT_NE(asked.text.Find(named), wxNOT_FOUND) << named << " in " << asked.text;
    EXPECT_EQ(wizard_->GetActivePage(), &wizard_->m_PageCredentials);
    EXPECT_TRUE(host_.Started().empty());
    ui::testing::SaveScreenshot(wizard_.get(), "password_util_run_declined");

    hook_.AnswerMessageBox(IDYES);
    host_.SetReport("done\n");
    host_.state = 1;
    EXPECT_TRUE(RunToEnd());
    EXPECT_EQ(wizard_->GetActivePage(), &wizard_->m_PageReport);
    EXPECT_EQ(host_.Started().size(), 1u);
}

// A host reached as localhost is this machine: the Hosts page says that one
// of its identities brings in the others, and the question names the name
// the run adds for it (the one the system resolves for itself).
TEST_F(PasswordUtilWizardTest, OnThisMachineTheQuestionNamesTheHostsOwnName) {
    char ownName[256] = {};
    in_addr ownAddress{};
    ASSERT_EQ(env_get_node_and_addr(ownName, sizeof ownName, &ownAddress), 1);
    Open();
    node_->m_name = "localhost";
    wizard_->OnWizardNext();
    EXPECT_TRUE(Item(wizard_->m_PageMachines, IDC_PSW_HOSTS_TEXT)
                    ->GetLabel()
                    .EndsWith("add all of the host identities to the list below. For "
                              "<localhost> itself one identity is enough: the run adds all of "
                              "its others."))
        << Item(wizard_->m_PageMachines, IDC_PSW_HOSTS_TEXT)->GetLabel();
    wizard_->m_PageMachines.m_list.InsertItem(0, "localhost");
    SaveScreenshot(wizard_.get(), "password_util_hosts_this_machine");
    wizard_->OnWizardNext();
    ASSERT_EQ(wizard_->GetActivePage(), &wizard_->m_PageCredentials);
    FillCredentials();
    hook_.AnswerMessageBox(IDNO);
    wizard_->OnWizardNext();
    ASSERT_FALSE(hook_.messagesShown().empty());
    const CString asked = hook_.messagesShown().back().text;
    EXPECT_NE(asked.Find("<localhost> names <localhost> itself"), wxNOT_FOUND) << asked;
    EXPECT_NE(asked.Find("\t" + CString::FromUTF8(ownName) + "\n"), wxNOT_FOUND) << asked;
    EXPECT_EQ(asked.Find("gives itself"), wxNOT_FOUND) << asked;
    EXPECT_TRUE(host_.Started().empty());
}

TEST_F(PasswordUtilWizardTest, ARunShowsTheReportAndEndsWithFinishEnabled) {
    Open();
    ToCredentials();
    FillCredentials();
    host_.SetReport("Changing alice\n");
    wizard_->OnWizardNext();
    CVxAdminToolsWizardPswUtilReport& page = wizard_->m_PageReport;
    ASSERT_EQ(wizard_->GetActivePage(), &page);
    EXPECT_EQ(wizard_->GetTitle(), "Change Password Wizard - Progress Report");
    EXPECT_EQ(Label(CNewWizDialog::ID_WIZNEXT), "&Finish");
    EXPECT_EQ(Item(page, IDC_WIZ_TITLE)->GetLabel(), "Changing the user's password...");
    // While the run goes: Stop only.
    Idle();
    EXPECT_TRUE(Item(page, IDC_PSW_STOP)->IsEnabled());
    for (int id : {int(CNewWizDialog::ID_WIZNEXT), int(CNewWizDialog::ID_WIZBACK), int(IDCANCEL)})
        EXPECT_FALSE(Enabled(id)) << id;
    ASSERT_TRUE(RunUntil([&] { return ReportBox().Contains("Changing alice"); }));
    host_.SetReport("Changing alice\nDone: 3 jobs changed\n");
    host_.state = 1;
    ASSERT_TRUE(RunUntil([&] { return page.m_stopped == 1; }, 30));
    EXPECT_EQ(wizard_->GetExecutionStatus(), es_success_execution_plus_report);
    EXPECT_TRUE(ReportBox().Contains("Done: 3 jobs changed")) << ReportBox();
    Idle();
    EXPECT_FALSE(Item(page, IDC_PSW_STOP)->IsEnabled());
    for (int id : {int(CNewWizDialog::ID_WIZNEXT), int(CNewWizDialog::ID_WIZBACK), int(IDCANCEL)})
        EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_EQ(page.m_progress.GetPos(), 100);
    // The page's title no longer says the change is going on.
    EXPECT_EQ(Item(page, IDC_WIZ_TITLE)->GetLabel(), "The password change has ended.");

    // The command line names files only, the parameters went under the
    // host's root with the passwords enciphered, and no copy stays here.
    ASSERT_EQ(host_.Started().size(), 1u);
    std::string line = host_.Started()[0];
    EXPECT_EQ(line.find("Pw-"), std::string::npos);
    EXPECT_NE(line.find("-report_file=\"\\\"/opt/contemp/logs/"), std::string::npos) << line;
    // The parameters lie in the run's private directory, named after the
    // host without its "/".
    std::string params = Params();
    ASSERT_EQ(dirs_->CallsOf("mkdir").size(), 1u);
    std::string directory = dirs_->CallsOf("mkdir")[0].substr(6);
    EXPECT_EQ(directory.rfind("/opt/contemp/temp/__em_passwordutil_save_host_a_", 0), 0u)
        << directory;
    EXPECT_EQ(params.rfind(directory + "/", 0), 0u) << params;
    EXPECT_EQ(params.find("host/a"), std::string::npos) << params;
    std::string sent = host_.Sent()[params];
    EXPECT_EQ(sent.find("New-Pw-2"), std::string::npos);
    EXPECT_NE(sent.find("alice"), std::string::npos);
    EXPECT_FALSE(fs::exists(wizard_->m_local_params_file.utf8_string()));
    // The parameters left the host with the run.
    std::vector<std::string> deleted = host_.Deleted();
    EXPECT_NE(std::find(deleted.begin(), deleted.end(), params), deleted.end());
    CString reportPath = dynamic_cast<wxTextCtrl*>(Item(page, IDC_PSW_REPORT_PATH))->GetValue();
    EXPECT_TRUE(reportPath.StartsWith("/opt/contemp/logs/")) << reportPath;
    EXPECT_TRUE(reportPath.EndsWith("__em_change_password_utility_report__host_a.log"))
        << reportPath;
    SaveScreenshot(wizard_.get(), "password_util_report");
}

TEST_F(PasswordUtilWizardTest, StopSendsTheTerminationRequestAndKillsTheRun) {
    Open();
    ToCredentials();
    FillCredentials();
    wizard_->OnWizardNext();
    CVxAdminToolsWizardPswUtilReport& page = wizard_->m_PageReport;
    ASSERT_TRUE(RunUntil([&] { return host_.checks.load() > 0; }));
    page.OnButtonAbortPsw();
    ASSERT_TRUE(RunUntil([&] { return page.m_stopped == 1; }, 30));
    EXPECT_EQ(host_.kills.load(), 1);
    int requests = 0;
    for (const auto& [path, content] : host_.Sent())
        if (path.find("__em_passwordutil_user_exit_file_") != std::string::npos) ++requests;
    EXPECT_EQ(requests, 1);
    Idle();
    EXPECT_TRUE(Enabled(CNewWizDialog::ID_WIZBACK));
    EXPECT_FALSE(Item(page, IDC_PSW_STOP)->IsEnabled());
    // The box says what the stop did.
    EXPECT_TRUE(RunUntil([&] { return ReportBox().Contains("Stopped at your request"); }))
        << ReportBox();
    EXPECT_EQ(Item(page, IDC_WIZ_TITLE)->GetLabel(), "The password change was stopped.");
}

TEST_F(PasswordUtilWizardTest, BackAndRunAgainKeepTheParametersAndMakeNewReportNames) {
    Open();
    ToCredentials();
    FillCredentials();
    host_.SetReport("first\n");
    host_.state = 1;
    ASSERT_TRUE(RunToEnd());
    std::string params = Params();
    CString firstReport = wizard_->GetRemoteReportName();
    // Unchecked before Back: the first report goes when the next run starts.
    auto* keep = dynamic_cast<wxCheckBox*>(Item(wizard_->m_PageReport, IDC_PSW_KEEP_REPORT));
    keep->SetValue(false);
    wizard_->OnWizardBack();
    ASSERT_EQ(wizard_->GetActivePage(), &wizard_->m_PageCredentials);
    EXPECT_EQ(wizard_->GetKeepReport(), 0);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Params(), params);
    EXPECT_NE(wizard_->GetRemoteReportName(), firstReport);
    std::vector<std::string> deleted = host_.Deleted();
    EXPECT_NE(std::find(deleted.begin(), deleted.end(), firstReport.utf8_string()), deleted.end());
    ASSERT_EQ(host_.Started().size(), 2u);
    EXPECT_NE(host_.Started()[0], host_.Started()[1]);
}

TEST_F(PasswordUtilWizardTest, FinishStoresTheHostListUserAndDomainKeepingTheRest) {
    // The defaults hold more than the wizard writes.
    host_.defaults = Defaults({"old-host"}, "bob", "CORP", true);
    CStringArray hosts;
    Open();
    ToCredentials();
    FillCredentials();
    host_.state = 1;
    host_.SetReport("ok\n");
    ASSERT_TRUE(RunToEnd());
    wizard_->OnWizardNext();  // Finish
    std::string defaultsPath;
    for (const auto& [path, content] : host_.Sent())
        if (path.find("password_util_defaults.cf") != std::string::npos) defaultsPath = path;
    ASSERT_EQ(defaultsPath, "/opt/contemp/config/password_util_defaults.cf");
    std::ofstream(file("back.cf")) << host_.Sent()[defaultsPath];
    conf_handle* back = NewPasswordUtilConf();
    ASSERT_EQ(conf_read_file_to_handle(back, file("back.cf").c_str()), 1);
    CString user, domain;
    ASSERT_TRUE(ReadPasswordUtilDefaults(back, hosts, user, domain));
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts[0], "old-host");
    EXPECT_EQ(user, "alice");
    EXPECT_EQ(domain, "CORP");
    char* kept = nullptr;
    conf_get_string_field_by_const(back, kPswRowOldPassword, &kept);
    EXPECT_STREQ(kept, "Kept-Old");
    int32_t include = 0;
    conf_get_bool_field_by_const(back, kPswRowIncludeLocal, &include);
    EXPECT_EQ(include, 1);
    conf_free_handle(&back);
}

TEST_F(PasswordUtilWizardTest, WithoutDefaultsOnTheHostFinishMakesThem) {
    Open();
    ToCredentials();
    EXPECT_EQ(wizard_->m_PageCredentials.m_user, "");
    FillCredentials();
    host_.state = 1;
    host_.SetReport("ok\n");
    ASSERT_TRUE(RunToEnd());
    wizard_->OnWizardNext();  // Finish
    const std::string path = "/opt/contemp/config/password_util_defaults.cf";
    ASSERT_EQ(host_.Sent().count(path), 1u);
    std::ofstream(file("back.cf")) << host_.Sent()[path];
    conf_handle* back = NewPasswordUtilConf();
    ASSERT_EQ(conf_read_file_to_handle(back, file("back.cf").c_str()), 1);
    CStringArray hosts;
    CString user, domain;
    ASSERT_TRUE(ReadPasswordUtilDefaults(back, hosts, user, domain));
    EXPECT_EQ(hosts.size(), 1u);
    EXPECT_EQ(user, "alice");
    char* old = nullptr;
    conf_get_string_field_by_const(back, kPswRowOldPassword, &old);
    EXPECT_TRUE(old == nullptr || *old == '\0');
    conf_free_handle(&back);
}

TEST_F(PasswordUtilWizardTest, AFailedRunKeepsThePageRunningUntilStop) {
    Open();
    ToCredentials();
    FillCredentials();
    host_.putFails = true;
    wizard_->OnWizardNext();
    CVxAdminToolsWizardPswUtilReport& page = wizard_->m_PageReport;
    ASSERT_EQ(wizard_->GetActivePage(), &page);
    EXPECT_FALSE(wizard_->IsWorkerRunning());
    EXPECT_TRUE(host_.Started().empty());
    RunUntil([] { return false; }, 0.5);
    EXPECT_EQ(page.m_stopped, 0);
    page.OnButtonAbortPsw();
    EXPECT_EQ(page.m_stopped, 1);
    Idle();
    EXPECT_TRUE(Enabled(CNewWizDialog::ID_WIZBACK));
}

// An account other than root may not write the host's logs directory: its
// report lies in the run's own directory, which a kept report keeps.
TEST_F(PasswordUtilWizardTest, AnotherAccountKeepsItsReportInTheRunsDirectory) {
    for (int keep : {1, 0}) {
        SCOPED_TRACE(keep);
        dirs_->calls.clear();
        Open(27, "tester");
        ToCredentials();
        FillCredentials();
        host_.state = 1;
        host_.SetReport("ok\n");
        wizard_->SetKeepReport(keep);
        ASSERT_TRUE(RunToEnd());
        ASSERT_EQ(dirs_->CallsOf("mkdir").size(), 1u);
        std::string directory = dirs_->CallsOf("mkdir")[0].substr(6);
        EXPECT_EQ(wizard_->GetRemoteReportName().utf8_string().rfind(directory + "/", 0), 0u)
            << wizard_->GetRemoteReportName();
        wizard_->OnDestroy();
        EXPECT_EQ(dirs_->CallsOf("rmdir").size(), keep ? 0u : 1u);
        wizard_.reset();
    }
}

TEST_F(PasswordUtilWizardTest, CancelStoresNothing) {
    Open();
    ToCredentials();
    FillCredentials();
    host_.state = 1;
    host_.SetReport("ok\n");
    ASSERT_TRUE(RunToEnd());
    wizard_->OnCancel();
    wizard_->OnDestroy();
    for (const auto& [path, content] : host_.Sent())
        EXPECT_EQ(path.find("password_util_defaults"), std::string::npos) << path;
    // The run's private directory goes with the dialog.
    ASSERT_EQ(dirs_->CallsOf("rmdir").size(), 1u);
    EXPECT_EQ(dirs_->CallsOf("rmdir")[0].substr(6), dirs_->CallsOf("mkdir")[0].substr(6));
}

TEST_F(PasswordUtilWizardTest, TheOldModeWaitsForTheSynchronousRun) {
    Open(26);
    EXPECT_EQ(wizard_->GetNewExecutionVersion(), 0);
    ToCredentials();
    FillCredentials();
    host_.releaseSync = false;
    host_.SetReport("old host report\n");
    wizard_->OnWizardNext();
    CVxAdminToolsWizardPswUtilReport& page = wizard_->m_PageReport;
    ASSERT_TRUE(RunUntil([&] { return host_.syncRuns.load() == 1; }));
    EXPECT_TRUE(ReportBox().Contains("Running change password process...")) << ReportBox();
    // Stop does not end the remote run: the page waits for the worker.
    page.OnButtonAbortPsw();
    RunUntil([] { return false; }, 0.5);
    EXPECT_EQ(page.m_stopped, 0);
    Idle();
    EXPECT_FALSE(Enabled(CNewWizDialog::ID_WIZBACK));
    host_.releaseSync = true;
    ASSERT_TRUE(RunUntil([&] { return page.m_stopped == 1; }, 20));
    EXPECT_EQ(host_.checks.load(), 0);
    EXPECT_EQ(host_.kills.load(), 0);
}

TEST_F(PasswordUtilWizardTest, TheDialogGoesOnlyAfterItsWorkerLeftASlowCall) {
    Open();
    ToCredentials();
    FillCredentials();
    host_.slowCheckMs = 300;
    wizard_->OnWizardNext();
    ASSERT_TRUE(RunUntil([&] { return wizard_->IsWorkerRunning(); }));
    RunUntil([] { return false; }, 0.1);
    wizard_.reset();  // joins the worker while serving its sends
    int checks = host_.checks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(host_.checks.load(), checks);
}

// ---- The shared welcome page ----

// A wizard of the welcome page and one more page, as the migration wizard
// will set it up.
struct WelcomeWizard {
    WelcomeWizard() : wizard(IDD_PASSWORD_UTIL_WIZARD), second(IDD_PSW_UTIL_CREDENTIALS) {
        wizard.SetPlaceholderID(IDC_WIZARD_PLACEHOLDER);
        wizard.AddPage(&welcome, IDD_ADMIN_TOOLS_WELCOME);
        wizard.AddPage(&second, IDD_PSW_UTIL_CREDENTIALS);
    }
    CString Text(int id) { return welcome.GetDlgItem(id)->GetLabel(); }

    CNewWizDialog wizard;
    CVxAdminToolsWizardWelcome welcome;
    CNewWizPage second;
};

class WelcomePageTest : public ui::testing::GuiTest {};

TEST_F(WelcomePageTest, WithoutTextsTheTemplatesShow) {
    WelcomeWizard w;
    ASSERT_TRUE(w.wizard.CreateFromTemplate());
    EXPECT_EQ(w.wizard.GetTitle(), "Wizard - Welcome");
    EXPECT_EQ(w.Text(IDC_WIZ_TITLE), "Welcome to the Propagate Wizard ");
    EXPECT_TRUE(w.Text(IDC_WELCOME_BODY).StartsWith("Propagate configuration files"));
    EXPECT_EQ(w.Text(IDC_WELCOME_CLOSING), "To continue, click Next.");
    EXPECT_EQ(w.wizard.GetDlgItem(CNewWizDialog::ID_WIZNEXT)->GetLabel(), "&Next >");
    EXPECT_FALSE(w.welcome.GetDlgItem(IDC_WELCOME_ICON)->IsShown());
    EXPECT_EQ(w.welcome.GetDlgItem(IDC_WIZ_TITLE)->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
}

TEST_F(WelcomePageTest, TheIconNeedsBothItselfAndAnAnchor) {
    for (bool icon : {true, false}) {
        WelcomeWizard w;
        if (icon) w.welcome.LoadWarningIcon();
        if (!icon) w.welcome.SetIconAnchor(IDC_WELCOME_BODY);
        ASSERT_TRUE(w.wizard.CreateFromTemplate());
        EXPECT_FALSE(w.welcome.GetDlgItem(IDC_WELCOME_ICON)->IsShown()) << icon;
        EXPECT_FALSE(w.Text(IDC_WELCOME_BODY).StartsWith(" ")) << icon;
    }
}

TEST_F(WelcomePageTest, TheIconStandsBeforeItsAnchorAndTheTextsAreSetOnce) {
    WelcomeWizard w;
    w.welcome.SetPageCaption("Migration Wizard - Welcome");
    w.welcome.SetHeading("Welcome");
    w.welcome.SetBodyText("Body text.");
    w.welcome.SetClosingText("Close.");
    w.welcome.SetNextButtonText("&Start >");
    w.welcome.LoadWarningIcon();
    w.welcome.SetIconAnchor(IDC_WELCOME_BODY);
    ASSERT_TRUE(w.wizard.CreateFromTemplate());
    EXPECT_EQ(w.wizard.GetTitle(), "Migration Wizard - Welcome");
    EXPECT_EQ(w.Text(IDC_WIZ_TITLE), "Welcome");
    EXPECT_EQ(w.Text(IDC_WELCOME_BODY), "        Body text.");
    EXPECT_EQ(w.Text(IDC_WELCOME_CLOSING), "Close.");
    EXPECT_EQ(w.wizard.GetDlgItem(CNewWizDialog::ID_WIZNEXT)->GetLabel(), "&Start >");
    wxWindow* icon = w.welcome.GetDlgItem(IDC_WELCOME_ICON);
    ASSERT_TRUE(icon->IsShown());
    wxPoint body = w.welcome.GetDlgItem(IDC_WELCOME_BODY)->GetPosition();
    EXPECT_EQ(icon->GetPosition(), wxPoint(body.x, body.y - 3));
    EXPECT_EQ(icon->GetSize(), wxSize(16, 16));
    EXPECT_EQ(w.welcome.GetIconAnchor(), w.welcome.GetDlgItem(IDC_WELCOME_BODY));
    w.wizard.Show();
    RunUntil([] { return false; }, 0.2);
    SaveScreenshot(&w.wizard, "admin_tools_welcome_icon");
    // Back on the page: the caption and Next again, the text not twice.
    w.wizard.OnWizardNext();
    w.wizard.SetTitle("elsewhere");
    w.wizard.SetNextText("&Next >");
    w.wizard.OnWizardBack();
    EXPECT_EQ(w.wizard.GetTitle(), "Migration Wizard - Welcome");
    EXPECT_EQ(w.wizard.GetDlgItem(CNewWizDialog::ID_WIZNEXT)->GetLabel(), "&Start >");
    EXPECT_EQ(w.Text(IDC_WELCOME_BODY), "        Body text.");
}

}  // namespace
