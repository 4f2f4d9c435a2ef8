// rules_road_check HOST-PORT USER PASSWORD-FILE: the Rules tab on the road,
// as the operator would drive it. Run as one of the target host's programs
// (as root, whose own loopback logon the host's connection server
// trusts), it connects to the target's connection server, opens the host's
// Rules page on the screen, adds with Ctrl+N a rule that rejects root and
// one that accepts USER, saves them with the tool bar's Save Rules, and
// checks that root's next connect is refused while USER's (with the
// password in PASSWORD-FILE) is accepted. Each step is printed; the first
// failure ends with 1. Needs a display. For the road's check; never
// installed.
#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/init.h>
#include <wx/radiobut.h>
#include <wx/toolbar.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "admintools/nodeproppage_rules.h"
#include "baselib/errors.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "keytables.h"
#include "nodelink.h"
#include "organizer/host_calls.h"
#include "test_env.h"
#include "ui/property_sheet.h"
#include "ui/testing/modal_hook.h"

namespace {

int Fail(const char* step, const ui::ModalHook& hook) {
    auto shown = hook.messagesShown();
    std::fprintf(stderr, "rules road: %s failed: %s\n", step,
                 shown.empty() ? err_get_error_msg() : shown.back().text.utf8_str().data());
    return 1;
}

void Say(const std::string& text) {
    std::printf("rules road: %s\n", text.c_str());
    std::fflush(stdout);
}

void FreeSession(nodelink_session* session) {
    nodelink_disconnect(session);
    nodelink_free_session(session);
    nodelink_free_session_handle(session);
}

nodelink_session* Connect(int port, const char* user, const char* password) {
    nodelink_session* session = nodelink_allocate_session(128);
    if (session == nullptr) return nullptr;
    nodelink_set_session_connect_info(session, "127.0.0.1", port);
    nodelink_set_session_credentials(session, user, password, nullptr);
    nodelink_set_session_temp_dir(session, keytables_get_temp_dir());
    if (nodelink_set_session_ssl(session, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr) != 1 ||
        nodelink_connect(session) != 1) {
        nodelink_free_session(session);
        nodelink_free_session_handle(session);
        return nullptr;
    }
    return session;
}

// The rule dialog filled as the operator would: the incoming user, Accept
// or Reject, then OK.
void AnswerRule(ui::ModalHook& hook, const std::string& user, bool accept) {
    hook.AnswerDialog(IDD_ADD_UPDATE_RULES, [=](ui::Dialog& shown) {
        auto& dialog = dynamic_cast<CAddUpdateRules&>(shown);
        dynamic_cast<wxComboBox*>(dialog.GetDlgItem(IDC_RULE_IN_USER))->SetValue(user);
        dynamic_cast<wxRadioButton*>(dialog.GetDlgItem(IDC_RULE_REAL))->SetValue(true);
        dialog.m_userType = 0;
        if (!accept) {
            dynamic_cast<wxRadioButton*>(dialog.GetDlgItem(IDC_RULE_REJECT))->SetValue(true);
        }
        dialog.SendCommand(IDC_RULE_OK);
        return dialog.GetResult();
    });
}

void CtrlN(wxWindow* list) {
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = 'N';
    key.m_controlDown = true;
    key.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(key);
}

// Adds the two rules on the page and saves them; 0, or 1 after saying
// what failed. The page is gone when this returns.
int SaveOnPage(nodelink_session* session, const RuleHostInfo& info, const char* user,
               ui::ModalHook& hook) {
    auto* sheet = new ui::PropertySheet("Host [127.0.0.1]");
    CAdminNodePropPage_Rules page;
    // The sheet goes first, the page after it.
    struct SheetEnd {
        ui::PropertySheet* sheet;
        ~SheetEnd() { sheet->Destroy(); }
    } end{sheet};
    page.SetHostCalls(std::make_unique<NodelinkHostCalls>(session), info);
    page.m_rule_files = 1;  // the host runs the transfer engine
    if (!page.GetSecurityFileFromServer()) return Fail("reading the host's rules", hook);
    sheet->AddPage(&page);
    if (!sheet->CreateSheet()) return Fail("opening the page", hook);
    sheet->Show();
    page.OnSetActive();
    Say("Rules page open with " + std::to_string(page.GetList()->GetItemCount()) + " rules");

    AnswerRule(hook, "root", false);
    CtrlN(page.GetList());
    AnswerRule(hook, user, true);
    CtrlN(page.GetList());
    if (page.GetList()->GetItemCount() < 2) return Fail("adding the rules", hook);
    Say("rules added: root (Reject), " + std::string(user) + " (Accept)");

    size_t before = hook.messagesShown().size();
    wxCommandEvent save(wxEVT_TOOL, ID_RULE_SAVE);
    save.SetEventObject(page.GetToolBar());
    page.GetToolBar()->GetEventHandler()->ProcessEvent(save);
    auto shown = hook.messagesShown();
    if (shown.size() != before + 1 || shown.back().text != "Rule base was successfully saved")
        return Fail("saving the rules", hook);
    Say("rules saved in " + std::string(page.Storage().m_remote_security_file.utf8_str().data()) +
        ", " + std::string(page.Storage().m_remote_corvalen_security_file.utf8_str().data()) +
        " and " + std::string(page.Storage().m_remote_corvalen_login_file.utf8_str().data()));
    return 0;
}

int Run(int port, const char* user, const std::string& password) {
    ui::ModalHook hook;
    nodelink_session* session = Connect(port, "root", nullptr);
    if (session == nullptr) return Fail("connecting to the host", hook);
    Say("connected to the host as root");
    RuleHostInfo info;
    info.displayName = "127.0.0.1";
    info.unixHost = nodelink_is_controller_unix(session) == 1;
    CString root;
    info.root = &root;

    if (int failed = SaveOnPage(session, info, user, hook)) {
        FreeSession(session);
        return failed;
    }
    // The page has removed its script and log from the host by now.
    FreeSession(session);

    if (nodelink_session* again = Connect(port, "root", nullptr)) {
        FreeSession(again);
        return Fail("refusing root's next connect", hook);
    }
    err_clear_error_stack();
    Say("root's next connect is refused");
    nodelink_session* accepted = Connect(port, user, password.c_str());
    if (accepted == nullptr) return Fail("accepting the road's user", hook);
    FreeSession(accepted);
    Say(std::string(user) + "'s connect is accepted");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s HOST-PORT USER PASSWORD-FILE\n", argv[0]);
        return 2;
    }
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(wxArgc, wxArgv)) {
        std::fprintf(stderr, "rules road: no display\n");
        return 2;
    }
    g_consoleGlobals.appType = kEditionQMT;
    std::string password = vxtest::read_file(argv[3]);
    while (!password.empty() && (password.back() == '\n' || password.back() == ' '))
        password.pop_back();
    int result = Run(std::atoi(argv[1]), argv[2], password);
    wxEntryCleanup();
    return result;
}
