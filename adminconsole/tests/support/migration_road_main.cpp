// migration_road_check USER PASSWORD-FILE HOST-PORT admin|plain: the host's
// Tools page on the road, as the operator would use it. Run as one of the
// controller's programs, it logs a host node on to the controller's
// connection server as USER, opens the host's property sheet on its Tools
// page and presses each of the page's buttons through the X server:
// - "&Migrate QMT..." opens the edition migration wizard on its welcome
//   page; for an administrator "&Run >" arms the trigger, the controller's
//   connection server restarts its scheduler as the service, the wizard
//   waits for the trigger, shows the migration log and reconnects, and
//   Finish keeps the report on the host; for a plain account "&Run >" stays disabled and
//   the wizard is cancelled;
// - "&Run Command..." opens the Run Command Utility: an administrator's
//   "id -un" reports the account it ran as; a plain account cannot run;
// - "&Change Password..." opens the change-password wizard on its welcome
//   page, whose Next leads to its hosts page; the wizard is cancelled there
//   (its whole flow is the wizard flows test's).
// The trigger is then read back through the host session. Each step is
// printed; the first failure ends with 1. Needs a display. For the road's
// check; never installed.
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/filefn.h>
#include <wx/init.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "admintools/ids.h"
#include "admintools/migration_wizard.h"
#include "admintools/password_util_wizard.h"
#include "baselib/errors.h"
#include "controls/new_wiz_dialog.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "gui_test.h"
#include "nodelink.h"
#include "organizer/nodeproppage_execution.h"
#include "organizer/nodeproppage_tools.h"
#include "organizer/tree_node.h"
#include "organizer/tree_node_prop_sheet.h"
#include "organizer/tree_node_prop_sheet_tools.h"
#include "road_check.h"
#include "shell/communication.h"
#include "shell/server_dialog.h"
#include "ui/testing/modal_hook.h"

namespace {

using ui::testing::ClickWhenReady;
using ui::testing::ClickAndServe;
using ui::testing::RunUntil;
using ui::testing::SaveScreenshot;

std::string g_failure;

int Fail(const char* step, const ui::ModalHook& hook) {
    auto shown = hook.messagesShown();
    std::fprintf(stderr, "migration road: %s failed: %s%s\n", step, g_failure.c_str(),
                 shown.empty() ? err_get_error_msg() : shown.back().text.utf8_str().data());
    return 1;
}

bool Why(const char* step) {
    g_failure = step;
    return false;
}

void Say(const std::string& text) {
    std::printf("migration road: %s\n", text.c_str());
    std::fflush(stdout);
}

std::string Text(wxWindow* window) {
    return window != nullptr ? window->GetLabel().utf8_string() : std::string("(none)");
}

std::string Trigger(CTreeNode& node) {
    char value[100] = {};
    CCommunication* connection = node.GetConnection();
    if (connection == nullptr ||
        nodelink_get_reg_key_value(connection->m_session, "SOFTWARE\\Vantorix\\QMT2J-5", value,
                                   sizeof value, 0) != 1)
        return "(unreadable)";
    return value;
}

class Road {
  public:
    Road(const char* user, const CString& password, bool admin)
        : user_(user), password_(password), admin_(admin), mode_(admin ? "admin" : "plain") {}
    int Run(int port);

  private:
    CAdminNodePropPage_Tools* OpenToolsPage() {
        sheet_ = new CTreeNodePropSheet("Host [127.0.0.1]");
        sheet_->SetNode(&node_);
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
    bool Migrate(CVxAdminToolsMigrationWizard& wizard);
    bool RunCommand(CAdminNodeDialog_Execution& dialog);
    bool ChangePassword(CVxAdminToolsPasswordUtilWizard& wizard);
    // Presses the Tools page's button `id`, whose window `templateId` is
    // driven by `drive`; true when the window was driven to its end.
    template <typename Window>
    bool Press(CAdminNodePropPage_Tools& tools, int id, int templateId,
               bool (Road::*drive)(Window&)) {
        bool answered = false, driven = false;
        hook_.AnswerDialog(templateId, [&](ui::Dialog& dialog) {
            auto* window = dynamic_cast<Window*>(&dialog);
            driven = window != nullptr && (this->*drive)(*window);
            answered = true;
            return driven ? IDOK : IDCANCEL;
        });
        if (!ClickAndServe(tools.FindWindow(id), [&] { return answered; }, 400))
            return Why("the button's window; ");
        return driven;
    }

    const char* user_;
    CString password_;
    bool admin_;
    std::string mode_;
    ui::ModalHook hook_;
    CTreeNode node_;
    CTreeNodePropSheet* sheet_ = nullptr;
};

bool Road::Migrate(CVxAdminToolsMigrationWizard& wizard) {
    wizard.Show();
    if (!RunUntil([&] { return wizard.IsShownOnScreen(); })) return Why("showing the wizard; ");
    wxWindow* next = wizard.GetDlgItem(CNewWizDialog::ID_WIZNEXT);
    RunUntil([] { return false; }, 0.3);
    SaveScreenshot(&wizard, "migration_road_welcome_" + mode_);
    if (wizard.GetTitle() != "QMT to J-5 Migration Wizard - Welcome" ||
        Text(wizard.m_welcomePage.FindWindow(1374)) != "Welcome to the QMT to J-5 Migration Wizard" ||
        Text(next) != "&Run >")
        return Why("the welcome page's texts; ");
    Say("the migration wizard opened on its welcome page");
    if (!admin_) {
        if (next->IsEnabled()) return Why("a disabled Run for a plain account; ");
        Say("Run is disabled for an account that does not administer the host");
        return ClickWhenReady(wizard.GetDlgItem(IDCANCEL)) || Why("Cancel; ");
    }
    if (!ClickWhenReady(next)) return Why("Run; ");
    Say("Run pressed; the trigger armed");
    bool ended = RunUntil([&] { return wizard.m_reportPage.m_finished == 1; }, 300);
    auto* box = dynamic_cast<wxTextCtrl*>(wizard.m_reportPage.GetDlgItem(IDC_MIGRATION_REPORT));
    CString report = box != nullptr ? box->GetValue() : CString();
    report.Replace("\r\n", "\n");
    std::printf("%s\n", report.utf8_string().c_str());
    SaveScreenshot(&wizard, "migration_road_report_" + mode_);
    if (!ended) return Why("the run's end; ");
    if (wizard.GetExecutionStatus() != kMigrationEnded) return Why("the run; ");
    // Only root stops and starts the scheduler itself: the connection
    // server restarts it for another administrator.
    if (!report.Contains("Service <Vantorix Scheduler> restarted by the center's connection "
                         "server."))
        return Why("the scheduler's restart; ");
    if (report.Contains("Migration log retrieval failure")) return Why("fetching the log; ");
    Say("the scheduler restarted and the migration log shows");
    const std::string local = wizard.m_localReport.utf8_string();
    const std::string kept = wizard.m_keptReportName.utf8_string();
    g_consoleGlobals.lastMessage.clear();
    const size_t shown = hook_.messagesShown().size();
    if (!ClickWhenReady(next) || !RunUntil([&] { return !wizard.IsShown(); }, 30))
        return Why("Finish; ");
    // Only root writes the host's logs directory: another administrator is
    // told, and the report stays on the console.
    std::string said = g_consoleGlobals.lastMessage.utf8_string();
    auto messages = hook_.messagesShown();
    for (size_t i = shown; i < messages.size(); ++i) said += messages[i].text.utf8_string();
    if (said.find("Error in saving report as <" + kept + ">") != std::string::npos) {
        if (said.find("(Report will be kept as <" + local + ">)") == std::string::npos ||
            !wxFileExists(local))
            return Why("the report kept on the console; ");
        Say("Finish pressed; the report stays on the console at " + local + ": " + said);
        wxRemoveFile(local);
    } else {
        if (!said.empty()) std::printf("%s\n", said.c_str());
        Say("Finish pressed; the report kept on the host as <" + kept + ">");
    }
    return true;
}

bool Road::RunCommand(CAdminNodeDialog_Execution& dialog) {
    dialog.Show();
    if (!RunUntil([&] { return dialog.IsShownOnScreen(); })) return Why("showing the dialog; ");
    if (dialog.GetTitle() != "Run Command Utility") return Why("the dialog's title; ");
    auto* command = dynamic_cast<wxTextEntry*>(dialog.FindWindow(IDC_EXECUTION_COMMAND));
    auto* report = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(IDC_EXECUTION_REPORT));
    if (command == nullptr || report == nullptr) return Why("the dialog's controls; ");
    dialog.FindWindow(IDC_EXECUTION_COMMAND)->SetFocus();
    RunUntil([] { return false; }, 0.2);
    wxUIActionSimulator().Text("id -un");
    RunUntil([&] { return command->GetValue() == "id -un"; }, 5);
    dialog.UpdateWindowUI(wxUPDATE_UI_RECURSE);
    wxWindow* run = dialog.FindWindow(IDC_EXECUTION_RUN);
    if (!admin_) {
        RunUntil([] { return false; }, 0.3);
        SaveScreenshot(&dialog, "migration_road_run_command_" + mode_);
        if (run->IsEnabled()) return Why("a disabled Run for a plain account; ");
        Say("Run Command's Run is disabled for an account that does not administer the host");
        return ClickWhenReady(dialog.FindWindow(IDCANCEL)) || Why("Cancel; ");
    }
    if (!ClickWhenReady(run)) return Why("Run; ");
    // The program's output is a line of its own: the account it ran as.
    auto ranAsUser = [&] {
        CString text = report->GetValue();
        text.Replace("\r\n", "\n");
        return ("\n" + text.utf8_string() + "\n").find("\n" + std::string(user_) + "\n") !=
               std::string::npos;
    };
    bool reported = RunUntil(ranAsUser, 30);
    SaveScreenshot(&dialog, "migration_road_run_command_" + mode_);
    if (!reported) return Why("the command's report; ");
    Say("Run Command ran id -un as " + std::string(user_));
    return ClickWhenReady(dialog.FindWindow(IDCANCEL)) || Why("Cancel; ");
}

bool Road::ChangePassword(CVxAdminToolsPasswordUtilWizard& wizard) {
    wizard.Show();
    if (!RunUntil([&] { return wizard.IsShownOnScreen(); })) return Why("showing the wizard; ");
    RunUntil([] { return false; }, 0.3);
    SaveScreenshot(&wizard, "migration_road_password_welcome_" + mode_);
    if (wizard.GetTitle() != "Change Password Wizard - Welcome") return Why("the welcome title; ");
    if (!ClickWhenReady(wizard.GetDlgItem(CNewWizDialog::ID_WIZNEXT)) ||
        !RunUntil([&] { return wizard.GetActivePage() == &wizard.m_PageMachines; }))
        return Why("Next to the hosts page; ");
    Say("the change-password wizard's welcome page leads to its hosts page");
    return ClickWhenReady(wizard.GetDlgItem(IDCANCEL)) || Why("Cancel; ");
}

int Road::Run(int port) {
    auto* organizer = roadcheck::NewConnection(user_, password_, port);
    if (!organizer->RestartCommunication()) return Fail("connecting the console", hook_);
    hook_.AnswerDialog(IDD_SERVER_DIALOG, IDOK);
    node_.SetNodeInfo("127.0.0.1", "", kNodeHost);
    if (!node_.ConnectToNode("127.0.0.1", user_, password_, "", 1, 1, port, 0, 0, kSaveNever)) {
        CCommunication* connection = node_.GetConnection();
        const std::string why =
            connection != nullptr ? connection->m_lastError.utf8_string() : std::string();
        std::fprintf(stderr, "migration road: %s\n", why.c_str());
        // The host's organizer takes administrators only: a plain account
        // is refused its property sheet, and so every tool of it.
        if (!admin_ && why.find("QMTSVR-E-NOAPRVNVO") != std::string::npos) {
            Say("a plain account is refused the host's organizer: " + why);
            return 0;
        }
        return Fail("connecting to the controller", hook_);
    }
    node_.GetControllerComponents();
    const bool administrator = node_.GetConnection()->m_administrator != FALSE;
    Say(std::string("connected to the controller as ") + user_ +
        (administrator ? ", an administrator" : ", not an administrator"));
    if (administrator != admin_) return Fail("the host's word on the administrator", hook_);
    const std::string before = Trigger(node_);

    CAdminNodePropPage_Tools* tools = OpenToolsPage();
    if (tools == nullptr) return Fail("opening the Tools page", hook_);
    SaveScreenshot(sheet_, "migration_road_tools_" + mode_);
    if (!tools->FindWindow(IDC_TOOLS_MIGRATION)->IsEnabled())
        return Fail("the Tools page's offer of the migration", hook_);
    Say("the Tools page offers the migration (components " +
        node_.GetComponentsText().utf8_string() + ")");

    if (!Press(*tools, IDC_TOOLS_MIGRATION, IDD_MIGRATION_WIZARD, &Road::Migrate))
        return Fail("the migration", hook_);
    const std::string after = Trigger(node_);
    if (admin_ && (!node_.IsConnected() || after != "1")) {
        std::fprintf(stderr, "migration road: the trigger reads %s\n", after.c_str());
        return Fail("the migration", hook_);
    }
    if (!admin_ && after != before) {
        std::fprintf(stderr, "migration road: the trigger read %s and now %s\n", before.c_str(),
                     after.c_str());
        return Fail("leaving the trigger", hook_);
    }
    Say("the trigger reads " + after);

    if (!Press(*tools, IDC_TOOLS_RUN_COMMAND, IDD_NODE_EXECUTION, &Road::RunCommand))
        return Fail("Run Command", hook_);
    if (tools->FindWindow(IDC_TOOLS_PASSWORD)->IsEnabled()) {
        if (!Press(*tools, IDC_TOOLS_PASSWORD, IDD_PASSWORD_UTIL_WIZARD, &Road::ChangePassword))
            return Fail("Change Password", hook_);
    } else {
        Say("the host offers no change-password utility (components " +
            node_.GetComponentsText().utf8_string() + ")");
    }
    sheet_->Destroy();
    RunUntil([] { return false; }, 0.2);
    node_.Disconnect();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || (std::strcmp(argv[4], "admin") != 0 && std::strcmp(argv[4], "plain") != 0)) {
        std::fprintf(stderr, "usage: %s USER PASSWORD-FILE HOST-PORT admin|plain\n", argv[0]);
        return 2;
    }
    return roadcheck::RunOnDisplay("migration road", argv[0], argv[2], [&](const CString& password) {
        g_consoleGlobals.appType = kEditionQMT;
        g_consoleGlobals.captureMessages = 1;
        // The connects run inline: this program has no connection window.
        CCommunication::SetConnectRunner(
            [](const std::function<int()>& connect) { return connect(); });
        return Road(argv[1], password, std::strcmp(argv[4], "admin") == 0).Run(std::atoi(argv[3]));
    });
}
