// user_definition_road_check HOST-PORT USER PASSWORD-FILE: the User
// Definition tab on the road, as the operator would drive it. Run as one
// of the target host's programs (as root, whose own loopback logon the
// host's connection server trusts), it connects to the target's connection
// server, opens the host's User Definition page on the screen, adds a
// virtual user ("roadvirtual") and a real one (USER, with the password in
// PASSWORD-FILE as its system password) through the page's dialog, saves
// with Ctrl+S, and checks that the transfer engine's password file of the
// host holds both. Each step is printed; the first failure ends with 1.
// Needs a display. For the road's check; never installed.
#include <unistd.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "admintools/nodeproppage_vu.h"
#include "admintools/vu_add_update_virtual.h"
#include "baselib/errors.h"
#include "baselib/registry.h"
#include "controls/data_grid.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "keytables.h"
#include "nodelink.h"
#include "organizer/host_calls.h"
#include "test_env.h"
#include "ui/property_sheet.h"
#include "ui/testing/modal_hook.h"
#include "xferbase.h"

namespace {

constexpr const char* kVirtualUser = "roadvirtual";
constexpr const char* kVirtualPassword = "Road-Virtual 1";

int Fail(const char* step, const ui::ModalHook& hook) {
    auto shown = hook.messagesShown();
    std::fprintf(stderr, "user definition road: %s failed: %s\n", step,
                 shown.empty() ? err_get_error_msg() : shown.back().text.utf8_str().data());
    return 1;
}

void Say(const std::string& text) {
    std::printf("user definition road: %s\n", text.c_str());
    std::fflush(stdout);
}

nodelink_session* ConnectAsRoot(int port) {
    nodelink_session* session = nodelink_allocate_session(128);
    if (session == nullptr) return nullptr;
    nodelink_set_session_connect_info(session, "127.0.0.1", port);
    nodelink_set_session_credentials(session, "root", nullptr, nullptr);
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

// The dialog filled as the operator would type: a real user is one whose
// Real button is set (hidden on a Unix host, so set here as the page's
// record would have it).
void AnswerAdd(ui::ModalHook& hook, const char* user, const CString& password, bool real) {
    hook.AnswerDialog(IDD_VU_ADD_UPDATE_VIRTUAL, [=](ui::Dialog& shown) {
        auto& dialog = dynamic_cast<CAddUpdateVirtual&>(shown);
        dynamic_cast<wxTextCtrl*>(dialog.GetDlgItem(IDC_VU_USER))->ChangeValue(user);
        dynamic_cast<wxTextCtrl*>(dialog.GetDlgItem(IDC_VU_PASSWORD))->ChangeValue(password);
        if (real) dynamic_cast<wxRadioButton*>(dialog.GetDlgItem(IDC_VU_REAL))->SetValue(true);
        dialog.OnOK();
        return dialog.GetResult();
    });
}

void Key(CdxDBGrid* grid, int key, int shift) {
    DxGridEvent event(EVT_DXGRID, IDC_VU_GRID, kDxEventKeyDown);
    event.key = key;
    event.shift = shift;
    event.SetEventObject(grid);
    grid->GetEventHandler()->ProcessEvent(event);
}

// The engine's password file, read on a thread of its own (its names are
// fixed per thread).
bool EngineHolds(const char* user) {
    int found = 0;
    std::thread reader([&] {
        ps_set_temp_work_mode(0);
        ps_check_record(user, &found);
    });
    reader.join();
    return found != 0;
}

int Run(int port, const char* user, const CString& password) {
    ui::ModalHook hook;
    nodelink_session* session = ConnectAsRoot(port);
    if (session == nullptr) return Fail("connecting to the host", hook);
    Say("connected to the host");
    VuHostInfo info;
    info.displayName = "127.0.0.1";
    info.unixHost = nodelink_is_controller_unix(session) == 1;
    const char* os = nodelink_get_os_version_string(session);
    info.linuxHost = os != nullptr && strncmp(os, "Linux", 5) == 0;
    info.engineFlag = true;
    nodelink_get_remote_version(session, &info.version);
    CString root;
    info.root = &root;

    auto* sheet = new ui::PropertySheet("Host [127.0.0.1]");
    CAdminNodePropPage_VU page;
    page.SetHostCalls(std::make_unique<NodelinkHostCalls>(session), info);
    if (!page.GetServerPasswordFile()) return Fail("reading the host's users", hook);
    sheet->AddPage(&page);
    if (!sheet->CreateSheet()) return Fail("opening the page", hook);
    sheet->Show();
    Say("User Definition page open");

    AnswerAdd(hook, kVirtualUser, kVirtualPassword, false);
    Key(page.GetGrid(), 'N', kDxCtrl);
    AnswerAdd(hook, user, password, true);
    Key(page.GetGrid(), 'N', kDxCtrl);
    if (page.GetGrid()->GetDataSet().RecordCount() < 2) return Fail("adding the users", hook);
    Say("users added: roadvirtual (Virtual), " + std::string(user) + " (Real)");

    size_t before = hook.messagesShown().size();
    Key(page.GetGrid(), 'S', kDxCtrl);
    auto shown = hook.messagesShown();
    if (shown.size() != before + 1 ||
        shown.back().text != "User definition list was successfully saved.")
        return Fail("saving the users", hook);
    Say("users saved");

    keytables_names_clean();
    if (!EngineHolds(kVirtualUser) || !EngineHolds(user))
        return Fail("the engine's password file", hook);
    Say("the engine's password file holds both users");
    sheet->Destroy();
    nodelink_disconnect(session);
    nodelink_free_session(session);
    nodelink_free_session_handle(session);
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
        std::fprintf(stderr, "user definition road: no display\n");
        return 2;
    }
    g_consoleGlobals.appType = kEditionQMT;
    CString password = CStringU(vxtest::read_file(argv[3]).c_str());
    password.Trim();
    int result = Run(std::atoi(argv[1]), argv[2], password);
    wxEntryCleanup();
    return result;
}
