// The edition migration wizard on the screen: the welcome page and its
// Run gate, a run followed to its end with the main window's answer,
// Finish keeping the report or not, a trigger that cannot be armed, and
// Close while the worker waits. The host is the client library's scripted
// server; the run's calls on the center are scripted here.
#include "admintools/migration_wizard.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "admintools/ids.h"
#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "fake_hub.h"
#include "gui_test.h"
#include "nl_env.h"
#include "organizer/tree_node.h"
#include "shell/communication.h"
#include "tool_wizard_fixture.h"
#include "ui/testing/modal_hook.h"
#include "ui/thread_messages.h"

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

// The center as the run sees it; the worker and the dialog's thread both
// call it.
struct ScriptedCenter {
    std::mutex lock;
    std::atomic<int> trigger{0};
    std::atomic<bool> setFails{false};
    std::vector<std::string> written;  // "key|name|value"
    std::vector<std::string> ran;
    std::atomic<int> runs{0};
    std::map<std::string, std::string> sent;
    std::vector<std::string> deleted;

    MigrationCalls Calls() {
        MigrationCalls calls;
        calls.getRegValue = [this](nodelink_session*, const char*, char* value, int size) {
            snprintf(value, static_cast<size_t>(size), "%d", trigger.load());
            return 1;
        };
        calls.setRegValue = [this](nodelink_session*, const char* key, const char* name,
                                   const char* value) {
            if (setFails.load()) {
                err_add_text_error("access denied");
                return 0;
            }
            std::lock_guard<std::mutex> hold(lock);
            written.push_back(std::string(key) + "|" + name + "|" + value);
            return 1;
        };
        calls.execute = [this](nodelink_session*, const char* image, const char* parameters,
                               const char*, const char* local) {
            std::string word = *parameters != '\0' ? "stopped" : "started";
            std::ofstream(local, std::ios::trunc) << "vantorix_scheduler: " << word << "\n";
            std::lock_guard<std::mutex> hold(lock);
            ran.push_back(std::string(image) + "|" + parameters);
            // The scheduler migrates when it starts.
            if (*parameters == '\0') trigger = 1;
            ++runs;
            return 1;
        };
        calls.restartService = [this](nodelink_session*, const char* service, int* restarted) {
            std::lock_guard<std::mutex> hold(lock);
            ran.push_back(std::string("restart|") + service);
            trigger = 1;
            ++runs;
            *restarted = 1;
            return 1;
        };
        calls.fileExist = [](nodelink_session*, const char*, int* exists) {
            *exists = 1;
            return 1;
        };
        calls.getFile = [](nodelink_session*, const char*, const char* local) {
            std::ofstream(local, std::ios::trunc) << "Migration done: 4 jobs\n";
            return 1;
        };
        calls.putFile = [this](nodelink_session*, const char* local, const char* remote) {
            std::lock_guard<std::mutex> hold(lock);
            sent[remote] = Read(local);
            return 1;
        };
        calls.deleteFile = [this](nodelink_session*, const char* remote) {
            std::lock_guard<std::mutex> hold(lock);
            deleted.emplace_back(remote);
            return 1;
        };
        calls.pause = [](int, const std::atomic<bool>&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        return calls;
    }
};

class MigrationWizardTest : public consoletest::ToolWizardTest {
  protected:
    void SetUp() override {
        ToolWizardTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        previous_ = SetMigrationCalls(center_.Calls());
    }
    void TearDown() override {
        if (IsSkipped()) return;
        wizard_.reset();
        node_.reset();
        hub_.reset();
        SetMigrationCalls(previous_);
        ToolWizardTest::TearDown();
    }
    CVxAdminToolsMigrationWizard& Open(bool administrator = true, const char* user = "root") {
        hub_ = std::make_unique<nltest::FakeHub>();
        node_ = std::make_unique<CTreeNode>();
        // Root's run stops and starts the scheduler itself.
        EXPECT_TRUE(node_->ConnectToNode("127.0.0.1", user, "pw", "", 0, 1, hub_->port(), 0, 0,
                                         kSaveNever));
        node_->m_name = "center/1";
        node_->m_rootDir = "/opt/center/";
        node_->m_unix = 1;
        node_->GetConnection()->m_administrator = administrator ? TRUE : FALSE;
        wizard_ = std::make_unique<CVxAdminToolsMigrationWizard>();
        wizard_->m_node = node_.get();
        EXPECT_TRUE(wizard_->AddPages());
        EXPECT_TRUE(wizard_->CreateFromTemplate());
        wizard_->Show();
        return *wizard_;
    }
    bool Enabled(int id) { return wizard_->GetDlgItem(id)->IsEnabled(); }
    CString Label(int id) { return wizard_->GetDlgItem(id)->GetLabel(); }
    void Idle() { wizard_->UpdateWindowUI(wxUPDATE_UI_RECURSE); }
    wxWindow* ReportItem(int id) { return wizard_->m_reportPage.GetDlgItem(id); }
    // The box's text, whose lines end in "\r\n".
    std::string Report() {
        CString text = dynamic_cast<wxTextCtrl*>(ReportItem(IDC_MIGRATION_REPORT))->GetValue();
        text.Replace("\r\n", "\n");
        return text.utf8_string();
    }
    // "&Run >", then the run to its end as the page sees it.
    bool RunToEnd() {
        wizard_->OnWizardNext();
        return RunUntil([&] { return wizard_->m_reportPage.m_finished == 1; }, 20);
    }
    void Answer() {
        ui::PostToWindow(ui::WindowRef(wizard_.get()),
                         ui::ThreadMessage{WM_RESTART_COMMUNICATION_REPLY, 0, 0});
        RunUntil([&] { return wizard_->m_restartAnswered == 1; }, 5);
        Idle();
    }

    ScriptedCenter center_;
    MigrationCalls previous_;
    std::unique_ptr<nltest::FakeHub> hub_;
    std::unique_ptr<CTreeNode> node_;
    std::unique_ptr<CVxAdminToolsMigrationWizard> wizard_;
    ui::ModalHook hook_;
};

TEST_F(MigrationWizardTest, WelcomeShowsItsTextsAndRunNeedsAnAdministrator) {
    CVxAdminToolsMigrationWizard& wizard = Open();
    EXPECT_EQ(wizard.GetTitle(), "QMT to J-5 Migration Wizard - Welcome");
    CNewWizPage& welcome = wizard.m_welcomePage;
    EXPECT_EQ(welcome.GetDlgItem(IDC_WIZ_TITLE)->GetLabel(),
              "Welcome to the QMT to J-5 Migration Wizard");
    EXPECT_TRUE(welcome.GetDlgItem(IDC_WELCOME_BODY)
                    ->GetLabel()
                    .StartsWith("        Use this wizard to migrate the QMT environment"));
    EXPECT_EQ(welcome.GetDlgItem(IDC_WELCOME_CLOSING)->GetLabel(),
              "To run the migration process, click Run");
    EXPECT_TRUE(welcome.GetDlgItem(IDC_WELCOME_ICON)->IsShown());
    EXPECT_EQ(Label(CNewWizDialog::ID_WIZNEXT), "&Run >");
    EXPECT_TRUE(Enabled(CNewWizDialog::ID_WIZNEXT));
    SaveScreenshot(&wizard, "migration_welcome");
    // The trigger was read once, and nothing was written.
    EXPECT_EQ(wizard.m_regKeyPath, "SOFTWARE\\Vantorix");
    EXPECT_EQ(wizard.m_regValueName, "QMT2J-5");
    EXPECT_TRUE(center_.written.empty());

    wizard_.reset();
    Open(false);
    EXPECT_FALSE(Enabled(CNewWizDialog::ID_WIZNEXT));
}

TEST_F(MigrationWizardTest, ARunArmsRestartsShowsTheLogAndFinishKeepsTheReport) {
    CVxAdminToolsMigrationWizard& wizard = Open();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(wizard.GetTitle(), "QMT To J-5 Migration Wizard - Report");
    EXPECT_EQ(center_.written, (std::vector<std::string>{"SOFTWARE\\Vantorix|QMT2J-5|0"}));
    EXPECT_EQ(center_.ran,
              (std::vector<std::string>{"vantorix_scheduler|-stop", "vantorix_scheduler|"}));
    EXPECT_EQ(Report(),
              "Running the QMT To J-5 migration process...\nRestarting Vantorix Scheduler "
              "service.\nvantorix_scheduler: stopped\nvantorix_scheduler: started\nMigration "
              "done: 4 jobs\n");
    EXPECT_EQ(wizard.GetExecutionStatus(), kMigrationEnded);
    EXPECT_EQ(wizard.m_reportPage.m_progress.GetPos(), 100);
    const CString kept = dynamic_cast<wxTextCtrl*>(ReportItem(IDC_MIGRATION_PATH))->GetValue();
    EXPECT_TRUE(kept.StartsWith("/opt/center/logs/QMT_to_J5_migration_")) << kept.utf8_string();
    EXPECT_FALSE(kept.AfterLast('/').Contains(":")) << kept;
    // The console reconnected the wizard's session.
    EXPECT_TRUE(node_->GetConnection()->IsConnected());

    // No job list is there to reconnect (as in the Organizer): Finish does
    // not wait for its answer.
    Idle();
    EXPECT_EQ(Label(CNewWizDialog::ID_WIZNEXT), "&Finish");
    EXPECT_EQ(Label(IDCANCEL), "&Close");
    EXPECT_TRUE(Enabled(CNewWizDialog::ID_WIZNEXT));
    EXPECT_TRUE(Enabled(IDCANCEL));
    EXPECT_FALSE(Enabled(CNewWizDialog::ID_WIZBACK));
    SaveScreenshot(&wizard, "migration_report");

    const CString local = wizard.m_localReport;
    wizard.OnWizardNext();
    ASSERT_EQ(center_.sent.count(kept.utf8_string()), 1u);
    EXPECT_EQ(center_.sent[kept.utf8_string()], "Migration done: 4 jobs\n");
    EXPECT_FALSE(fs::exists(local.utf8_string()));
    ASSERT_FALSE(center_.deleted.empty());
    EXPECT_NE(center_.deleted.back().find("__em_execute_remote_log_migration_center_1.log"),
              std::string::npos)
        << center_.deleted.back();
}

// Only root may stop and start the scheduler of a Unix center: another
// administrator's run has the connection server restart it.
TEST_F(MigrationWizardTest, AnAdministratorWhoIsNotRootHasTheServerRestartTheScheduler) {
    CVxAdminToolsMigrationWizard& wizard = Open(true, "tester");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(center_.ran, (std::vector<std::string>{"restart|Vantorix Scheduler"}));
    EXPECT_EQ(Report(),
              "Running the QMT To J-5 migration process...\nRestarting Vantorix Scheduler "
              "service.\nService <Vantorix Scheduler> restarted by the center's connection "
              "server.\nMigration done: 4 jobs\n");
    EXPECT_EQ(wizard.GetExecutionStatus(), kMigrationEnded);
}

TEST_F(MigrationWizardTest, UncheckedKeepSendsNothingAndDropsTheLocalReport) {
    CVxAdminToolsMigrationWizard& wizard = Open();
    ASSERT_TRUE(RunToEnd());
    Answer();
    dynamic_cast<wxCheckBox*>(ReportItem(IDC_MIGRATION_KEEP))->SetValue(false);
    const CString local = wizard.m_localReport;
    wizard.OnWizardNext();
    EXPECT_TRUE(center_.sent.empty());
    EXPECT_FALSE(fs::exists(local.utf8_string()));
}

TEST_F(MigrationWizardTest, ATriggerThatCannotBeArmedStartsNothingAndCloseEnds) {
    center_.setFails = true;
    CVxAdminToolsMigrationWizard& wizard = Open();
    wizard.OnWizardNext();
    ASSERT_EQ(hook_.messagesShown().size(), 1u);
    EXPECT_TRUE(hook_.messagesShown()[0].text.StartsWith("Failed to set migration trigger.\n"))
        << hook_.messagesShown()[0].text;
    EXPECT_EQ(Report(),
              "Running the QMT To J-5 migration process...\nError in setting migration "
              "trigger.\naccess denied\n");
    EXPECT_TRUE(center_.ran.empty());
    Idle();
    EXPECT_TRUE(Enabled(IDCANCEL));
    EXPECT_FALSE(Enabled(CNewWizDialog::ID_WIZNEXT));
    wizard.OnCancel();
    EXPECT_FALSE(wizard.IsWorkerRunning());
}

TEST_F(MigrationWizardTest, CloseWhileTheWorkerWaitsEndsTheWaitAndTheWorker) {
    CVxAdminToolsMigrationWizard& wizard = Open();
    // The scheduler never changes the trigger.
    MigrationCalls calls = center_.Calls();
    calls.getRegValue = [](nodelink_session*, const char*, char* value, int) {
        strcpy(value, "0");
        return 1;
    };
    SetMigrationCalls(calls);
    wizard.OnWizardNext();
    ASSERT_TRUE(RunUntil([&] { return center_.runs.load() == 2; }, 10));
    Idle();
    EXPECT_TRUE(Enabled(IDCANCEL));
    wizard.OnCancel();
    EXPECT_FALSE(wizard.IsWorkerRunning());
    EXPECT_EQ(wizard.GetExecutionStatus(), kMigrationFailed);
}

}  // namespace
