// migration_road_check HOST-PORT: the edition migration wizard on the
// road, as the operator would drive it. Run as one of the controller's
// programs (as root, whose own loopback logon the host's connection server
// trusts), it connects a host node to the controller's connection server,
// checks that the host's Tools page would offer the wizard, opens it on
// the screen and presses "&Run >": the trigger is armed, vantorix_scheduler
// stops and starts the controller's scheduler through the connection
// server, the wizard waits for the trigger, shows the migration log and
// reconnects. Each step is printed; the first failure ends with 1. Needs a
// display. For the road's check; never installed.
#include <wx/app.h>
#include <wx/init.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "admintools/migration_wizard.h"
#include "baselib/errors.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "gui_test.h"
#include "nodelink.h"
#include "organizer/nodeproppage_tools.h"
#include "organizer/tree_node.h"
#include "shell/communication.h"
#include "shell/server_dialog.h"
#include "ui/testing/modal_hook.h"

namespace {

int Fail(const char* step, const ui::ModalHook& hook) {
    auto shown = hook.messagesShown();
    std::fprintf(stderr, "migration road: %s failed: %s\n", step,
                 shown.empty() ? err_get_error_msg() : shown.back().text.utf8_str().data());
    return 1;
}

void Say(const std::string& text) {
    std::printf("migration road: %s\n", text.c_str());
    std::fflush(stdout);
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

int Run(int port) {
    ui::ModalHook hook;
    CTreeNode node;
    // Root logs on without a password, which the connection dialog asks
    // for first: it is answered as typed.
    hook.AnswerDialog(IDD_SERVER_DIALOG, IDOK);
    if (!node.ConnectToNode("127.0.0.1", "root", "", "", 1, 1, port, 0, 0, kSaveNever)) {
        if (CCommunication* connection = node.GetConnection())
            std::fprintf(stderr, "migration road: %s\n", connection->m_lastError.utf8_str().data());
        return Fail("connecting to the controller", hook);
    }
    node.GetControllerComponents();
    Say("connected to the controller as root");
    // The connection server tells no console logon whether its user
    // administers the host; root does, and the wizard's Run needs it.
    node.GetConnection()->m_administrator = TRUE;
    if (!IsQMT2J5MigrationVersion(node.GetConnection()) || !node.GetComponentFlag20())
        return Fail("the Tools page's offer of the migration", hook);
    Say("the Tools page offers the migration (components " +
        node.GetComponentsText().utf8_string() + ")");

    CVxAdminToolsMigrationWizard wizard;
    wizard.m_node = &node;
    if (!wizard.AddPages() || !wizard.CreateFromTemplate()) return Fail("opening the wizard", hook);
    wizard.Show();
    if (!wizard.GetDlgItem(CNewWizDialog::ID_WIZNEXT)->IsEnabled())
        return Fail("the Run button of an administrator's session", hook);
    wizard.OnWizardNext();
    Say("Run pressed; the trigger armed");
    if (!ui::testing::RunUntil([&] { return wizard.m_reportPage.m_finished == 1; }, 240))
        return Fail("the run's end", hook);
    auto* box = dynamic_cast<wxTextCtrl*>(wizard.m_reportPage.GetDlgItem(IDC_MIGRATION_REPORT));
    CString report = box != nullptr ? box->GetValue() : CString();
    report.Replace("\r\n", "\n");
    std::printf("%s", report.utf8_string().c_str());
    if (wizard.GetExecutionStatus() != kMigrationEnded) return Fail("the run", hook);
    if (!report.Contains("vantorix_scheduler: service <Vantorix Scheduler> stopped") ||
        !report.Contains("vantorix_scheduler: service <Vantorix Scheduler> started"))
        return Fail("the scheduler's restart", hook);
    if (report.Contains("Migration log retrieval failure"))
        return Fail("fetching the migration log", hook);
    Say("the scheduler restarted and the migration log shows");
    if (!node.IsConnected()) return Fail("the reconnection", hook);
    std::string trigger = Trigger(node);
    if (trigger != "1") {
        std::fprintf(stderr, "migration road: the trigger reads %s\n", trigger.c_str());
        return Fail("the migration", hook);
    }
    Say("the console reconnected and the trigger reads 1");
    wizard.OnCancel();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s HOST-PORT\n", argv[0]);
        return 2;
    }
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(wxArgc, wxArgv)) {
        std::fprintf(stderr, "migration road: no display\n");
        return 2;
    }
    InitConsoleGlobals();
    g_consoleGlobals.appType = kEditionQMT;
    // The connects run inline: this program has no connection window.
    CCommunication::SetConnectRunner([](const std::function<int()>& connect) { return connect(); });
    int result = Run(std::atoi(argv[1]));
    wxEntryCleanup();
    return result;
}
