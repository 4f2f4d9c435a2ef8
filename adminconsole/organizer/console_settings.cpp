#include "organizer/console_settings.h"

#include <unistd.h>

#include "baselib/conf.h"
#include "baselib/env.h"
#include "baselib/errors.h"
#include "joblists/window_commands.h"
#include "keytables.h"
#include "nodelink.h"
#include "shell/check_error.h"
#include "shell/local_files.h"
#include "ui/run_blocking.h"

namespace {

using ui::ControlKind;
using ui::ControlSpec;

constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;
constexpr unsigned kInfoBox = MB_OK | MB_ICONINFORMATION;
constexpr int kControlFileApp = 1;

// clang-format off
constexpr ControlSpec kConsoleSettingsControls[] = {
    {IDC_CONSOLE_SETTINGS_BAR, ControlKind::Static, "", true, 0, {4, 4, 407, 232}},
    {IDC_CONSOLE_SETTINGS_SAVE, ControlKind::PushButton, "&Save", true, 1, {224, 242, 58, 14}},
    {IDC_CONSOLE_SETTINGS_UNDO, ControlKind::PushButton, "&Undo", true, 2, {288, 242, 58, 14}},
    {IDCANCEL, ControlKind::PushButton, "&Close", true, 3, {352, 242, 58, 14}},
};
// clang-format on

constexpr ui::DialogTemplate kConsoleSettingsTemplate{IDD_CONSOLE_SETTINGS, "Console SSL Settings",
                                                      415, 262, kConsoleSettingsControls};

// This machine's connection server, as the console's other local sessions
// reach it: the installation's port on loopback, logged on as the account
// the console runs as, trusted by the socket it owns (no password).
constexpr int kOrganizerKind = 16384;
constexpr int kLocalConnectSeconds = 15;
// The server's refusal of an organizer logon to an account that is no
// administrator of its host.
constexpr int kNoAdministratorLogon = 0x663D;
constexpr const char* kNotAdministratorText =
    "Changing the console's SSL settings needs an administrator of this machine (root or a "
    "member of the installation's AdminGroup).\nThe settings are shown, but they cannot be "
    "saved from this account.";
constexpr const char* kNoServerText =
    "The console's SSL settings belong to root: this account saves them through this "
    "machine's connection server, which could not be reached.\nThe settings are shown, but "
    "they cannot be saved.\n";

std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

void EndSession(nodelink_session* session) {
    if (session == nullptr) return;
    nodelink_disconnect(session);
    nodelink_free_session(session);
    nodelink_free_session_handle(session);
}

// An unconnected session to this machine's server; nullptr with the
// reason on the error stack.
nodelink_session* LocalSession() {
    uint16_t port = 0;
    if (keytables_get_connhub_port_number(&port) != 1) return nullptr;
    nodelink_init();
    nodelink_session* session = nodelink_allocate_session(kOrganizerKind);
    if (session == nullptr) return nullptr;
    if (nodelink_set_session_connect_info(session, "127.0.0.1", port) != 1 ||
        nodelink_set_session_connect_timeout(session, kLocalConnectSeconds) != 1) {
        EndSession(session);
        return nullptr;
    }
    return session;
}

// A session logged on to this machine's server as the console's account,
// over TLS; nullptr with the server's answer on the error stack.
nodelink_session* LoggedOnLocalSession() {
    const char* account = env_get_current_username();
    if (account == nullptr) return nullptr;
    std::string user = account;
    nodelink_session* session = LocalSession();
    if (session == nullptr) return nullptr;
    CString work;
    if (GetConsoleWorkDirectory(work)) {
        nodelink_set_session_temp_dir(session, Utf8(work).c_str());
    } else {
        err_clear_error_stack();
    }
    bool connected =
        nodelink_set_session_credentials(session, user.c_str(), nullptr, nullptr) == 1 &&
        nodelink_set_session_ssl(session, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr) == 1 &&
        ui::RunBlocking([&] { return nodelink_connect(session); }) == 1;
    if (!connected) {
        EndSession(session);
        return nullptr;
    }
    return session;
}

// The stored form of the console's pass phrase, kept by this machine's
// server in its local machine store (it keeps it for a socket of root's or
// an administrator's only).
bool KeepPhraseThroughServer(const std::string& stored) {
    nodelink_session* session = LocalSession();
    if (session == nullptr) return false;
    bool kept = nodelink_set_console_client_ssl_password(session, stored.c_str()) == 1 &&
                ui::RunBlocking([&] { return nodelink_save_ssl_pass_data(session); }) == 1;
    EndSession(session);
    return kept;
}

// Whether the logon that just failed was refused because the account is no
// administrator of this machine.
bool RefusedAsNoAdministrator() {
    for (int entry = 0; entry < err_get_stack_depth(); ++entry) {
        if (err_get_error_code(entry) == kNoAdministratorLogon) return true;
    }
    const char* text = err_get_error_msg();
    return text != nullptr && std::string(text).find("NOAPRVNVO") != std::string::npos;
}

// The job lists' Manage commands open this dialog.
const bool g_runnerInstalled = [] {
    SetConsoleSettingsRunner([] {
        CConsoleSettings dialog;
        dialog.DoModal();
    });
    return true;
}();

}  // namespace

CConsoleSettings::CConsoleSettings() : ui::Dialog(kConsoleSettingsTemplate, nullptr) {
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(); }, IDC_CONSOLE_SETTINGS_SAVE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnUndo(); }, IDC_CONSOLE_SETTINGS_UNDO);
}

CConsoleSettings::~CConsoleSettings() {
    if (m_handle != nullptr) conf_free_handle(&m_handle);
}

void CConsoleSettings::EnableButtons(bool enable) {
    if (wxWindow* button = FindWindow(IDC_CONSOLE_SETTINGS_SAVE))
        button->Enable(enable && m_maySave);
    if (wxWindow* button = FindWindow(IDC_CONSOLE_SETTINGS_UNDO)) button->Enable(enable);
}

bool CConsoleSettings::CheckServerTakesChanges() {
    err_clear_error_stack();
    nodelink_session* session = LoggedOnLocalSession();
    if (session != nullptr) {
        EndSession(session);
        return true;
    }
    if (RefusedAsNoAdministrator()) {
        err_clear_error_stack();
        DisplayString(this, kNotAdministratorText, kConsoleSettingsCaption, kInfoBox);
    } else {
        CheckError(this, kNoServerText, kConsoleSettingsCaption, TRUE, kErrorBox, FALSE);
    }
    return false;
}

BOOL CConsoleSettings::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    const char* file = keytables_get_ssl_config_file_name(kControlFileApp);
    if (file != nullptr) m_controlFile = file;
    if (conf_allocate_handle(&m_handle) != 1 ||
        conf_set_table(m_handle, get_SslConfFileTable(), get_Num_SslConfFile()) != 1 ||
        file == nullptr || conf_read_file_to_handle(m_handle, file) != 1) {
        CheckError(this, "Configuration Error.", kConsoleSettingsCaption, TRUE, kErrorBox, FALSE);
        if (m_handle != nullptr) conf_free_handle(&m_handle);
    }
    // Root writes the installation's file and store itself; any other
    // account hands its changes to the server, which takes them from an
    // administrator only.
    m_throughServer = geteuid() != 0;
    if (m_throughServer) m_bar.Info().SetPhraseKeeper(KeepPhraseThroughServer);
    m_bar.SetConfHandle(m_handle);
    m_bar.SetComponent(kSslConsoleClient);
    m_bar.SetApplyWindow([this] { EnableButtons(true); });
    if (m_bar.CreatePage(this)) {
        if (wxWindow* place = FindWindow(IDC_CONSOLE_SETTINGS_BAR)) {
            m_bar.SetSize(place->GetRect());
            place->Hide();
        }
        m_bar.Show();
        if (m_bar.IsDataLoaded()) m_bar.ShowData(0);
    }
    if (m_bar.IsDataLoaded() && m_throughServer) m_maySave = CheckServerTakesChanges();
    EnableButtons(false);
    if (!m_bar.IsDataLoaded()) {
        m_maySave = false;
        for (int id : {IDC_CONSOLE_SETTINGS_SAVE, IDC_CONSOLE_SETTINGS_UNDO}) {
            if (wxWindow* button = FindWindow(id)) button->Hide();
        }
    }
    return TRUE;
}

bool CConsoleSettings::WriteControlFile() {
    if (!m_throughServer) return conf_write(m_handle, m_controlFile.c_str()) == 1;
    // A private copy of the console's, put in place by the server as the
    // service (the control file is among the host settings it writes for
    // administrators).
    CString local;
    if (!GuiUniqueName(local, "_ssl_control.conf", FALSE)) return false;
    bool written = conf_write(m_handle, Utf8(local).c_str()) == 1;
    if (written) {
        nodelink_session* session = LoggedOnLocalSession();
        std::string from = Utf8(local);
        written = session != nullptr &&
                  ui::RunBlocking([&] {
                      return nodelink_put_file(session, from.c_str(), m_controlFile.c_str(), 0);
                  }) == 1;
        EndSession(session);
    }
    GuiDeletePlainFile(local);
    return written;
}

int CConsoleSettings::OnSave() {
    // The account was told when the dialog opened; Save is not offered.
    if (!m_maySave) return 0;
    if (!m_bar.ValidateData()) return 0;
    BOOL changed = FALSE;
    if (!m_bar.SaveData(&changed)) return 0;
    // A file that could not be written stays due: the next save writes it
    // even when nothing changed since.
    if (changed) m_filePending = true;
    if (m_filePending && !WriteControlFile()) {
        CheckError(this, "Failed to save SSL settings in SSL configuration file.\n",
                   kConsoleSettingsCaption, TRUE, kErrorBox, FALSE);
        return 0;
    }
    m_filePending = false;
    DisplayString(this, "SSL Configuration was successfully saved", kConsoleSettingsCaption,
                  kInfoBox);
    EnableButtons(false);
    return 1;
}

void CConsoleSettings::OnUndo() {
    if (m_bar.LoadData()) m_bar.ShowData(0);
    EnableButtons(false);
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kConsoleSettingsTemplate};
}  // namespace
