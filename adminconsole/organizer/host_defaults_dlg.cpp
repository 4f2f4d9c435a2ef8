#include "organizer/host_defaults_dlg.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <cstdlib>

#include "baselib/conf.h"
#include "baselib/errors.h"
#include "core/organizer/rules.h"
#include "organizer/ids.h"
#include "shell/check_error.h"
#include "shell/connection_defaults.h"
#include "shell/ddx.h"
#include "shell/server_dialog.h"

#define GUI_ASSERT_CAPTION "Host Defaults"
#include "shell/replicationutil.h"

namespace {

constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;
constexpr int kMissingParameter = 4110;

enum HostDefaultsKey : int32_t {
    kKeyNodeName = 62,
    kKeyLogonUser = 73,
    kKeyLogonPassword = 74,
    kKeyLogonDomain = 75,
    kKeyUseSsl = 76,
    kKeySaveSettings = 77,
    kKeyUseAlternatePort = 78,
    kKeyAlternatePort = 79,
};

std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

}  // namespace

CHostDefaultsDlg::CHostDefaultsDlg(wxWindow* parent)
    : ui::Dialog(IDD_HOST_DEFAULTS, parent), m_alternatePort(DefaultHostPort()) {
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnUseAlternatePort(); },
        IDC_HOST_USE_ALTERNATE_PORT);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnHostDefSettings(); }, IDC_HOST_SETTINGS);
}

CHostDefaultsDlg::~CHostDefaultsDlg() {
    m_password.assign(m_password.length(), ' ');
}

void CHostDefaultsDlg::DoDataExchange(ui::DataExchange& dx) {
    DDX_Check(&dx, IDC_HOST_USE_SSL, m_useSsl);
    DDX_Text(&dx, IDC_HOST_PREFIX, m_hostPrefix);
    DDX_Text(&dx, IDC_HOST_USER, m_user);
    DDX_Text(&dx, IDC_HOST_PASSWORD, m_password);
    DDX_Text(&dx, IDC_HOST_DOMAIN, m_domain);
    DDX_Check(&dx, IDC_HOST_USE_ALTERNATE_PORT, m_useAlternatePort);
    wxWindow* port = GetDlgItem(IDC_HOST_ALTERNATE_PORT);
    if (!dx.m_bSaveAndValidate || (port != nullptr && port->IsEnabled())) {
        DDX_TextInt(&dx, IDC_HOST_ALTERNATE_PORT, m_alternatePort);
        DDV_MaxCharsInt(&dx, m_alternatePort, 5);
        DDV_MinMaxIntField(&dx, m_alternatePort, 1, 65535, kHostDefaultsCaption,
                           IDC_HOST_USE_ALTERNATE_PORT);
    }
}

BOOL CHostDefaultsDlg::GetSettingsFromConfHandle() {
    if (m_pConfHandle == nullptr) {
        err_add_error(kMissingParameter, "CHostDefaultsDlg::GetSettingsFromConfHandle",
                      "Configuration Handle");
        CheckError(this, "Error in initializing 'Host Defaults' dialog", kHostDefaultsCaption, TRUE,
                   kErrorBox, FALSE);
        return FALSE;
    }
    char* user = nullptr;
    char* prefix = nullptr;
    char* password = nullptr;
    char* domain = nullptr;
    int32_t saveSettings = 0, useAlternatePort = 0, port = 0, useSsl = 0;
    bool ok =
        conf_get_string_field_by_const(m_pConfHandle, kKeyLogonUser, &user) == 1 &&
        conf_get_string_field_by_const(m_pConfHandle, kKeyNodeName, &prefix) == 1 &&
        conf_get_string_field_by_const(m_pConfHandle, kKeyLogonPassword, &password) == 1 &&
        conf_get_string_field_by_const(m_pConfHandle, kKeyLogonDomain, &domain) == 1 &&
        conf_get_int_field_by_const(m_pConfHandle, kKeySaveSettings, &saveSettings) == 1 &&
        conf_get_bool_field_by_const(m_pConfHandle, kKeyUseAlternatePort, &useAlternatePort) == 1 &&
        conf_get_int_field_by_const(m_pConfHandle, kKeyAlternatePort, &port) == 1 &&
        conf_get_bool_field_by_const(m_pConfHandle, kKeyUseSsl, &useSsl) == 1;
    if (!ok) {
        CheckError(this, GuiFormat(0), kHostDefaultsCaption, TRUE, kErrorBox, FALSE);
        return FALSE;
    }
    m_user = CString::FromUTF8(user ? user : "");
    m_hostPrefix = CString::FromUTF8(prefix ? prefix : "");
    m_domain = CString::FromUTF8(domain ? domain : "");
    m_saveSettings = saveSettings;
    m_useAlternatePort = useAlternatePort;
    m_alternatePort = port == 0 ? DefaultHostPort() : port;
    m_useSsl = useSsl;
    m_password.clear();
    if (password != nullptr && *password != '\0' && !Decrypt(password, m_password)) {
        m_password.clear();
        CheckError(this, "Error in decrypting password.\nPassword will be empty!",
                   kHostDefaultsCaption, FALSE, kErrorBox, FALSE);
    }
    return TRUE;
}

void CHostDefaultsDlg::EnablePort() {
    auto* check = dynamic_cast<wxCheckBox*>(GetDlgItem(IDC_HOST_USE_ALTERNATE_PORT));
    if (wxWindow* port = GetDlgItem(IDC_HOST_ALTERNATE_PORT)) {
        port->Enable(check != nullptr && check->GetValue());
    }
}

BOOL CHostDefaultsDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    if (GetSettingsFromConfHandle()) UpdateData(FALSE);
    EnablePort();
    m_initialised = TRUE;
    return TRUE;
}

void CHostDefaultsDlg::OnUseAlternatePort() {
    if (!m_initialised) return;
    auto* check = dynamic_cast<wxCheckBox*>(GetDlgItem(IDC_HOST_USE_ALTERNATE_PORT));
    auto* port = dynamic_cast<wxTextCtrl*>(GetDlgItem(IDC_HOST_ALTERNATE_PORT));
    if (check == nullptr || port == nullptr) return;
    m_useAlternatePort = check->GetValue() ? 1 : 0;
    EnablePort();
    if (m_useAlternatePort) return;
    long value = 0;
    if (!port->GetValue().ToLong(&value) || value < 1 || value > 65535) {
        m_alternatePort = DefaultHostPort();
        port->ChangeValue(CString::Format("%d", m_alternatePort));
    } else {
        m_alternatePort = static_cast<int>(value);
    }
}

void CHostDefaultsDlg::OnHostDefSettings() {
    CSaveMessage settings(this);
    settings.m_mode = 1;
    settings.m_saveFlags = m_saveSettings;
    if (settings.DoModal() == IDOK) m_saveSettings = settings.m_saveFlags;
}

void CHostDefaultsDlg::OnOK() {
    if (!UpdateData(TRUE)) return;
    // The prefix names new hosts' files on the organizer.
    if (!m_hostPrefix.empty() && !IsValidNodeName(m_hostPrefix)) {
        CheckError(
            this,
            CString::Format("The host prefix [%s] cannot name a host: it may not be \".\" or "
                            "\"..\" nor hold \"/\", \"\\\" or control characters.",
                            m_hostPrefix),
            kHostDefaultsCaption, FALSE, kErrorBox, FALSE);
        return;
    }
    bool ok =
        conf_set_string_field_by_const(m_pConfHandle, kKeyNodeName, Utf8(m_hostPrefix).c_str()) ==
            1 &&
        conf_set_string_field_by_const(m_pConfHandle, kKeyLogonUser, Utf8(m_user).c_str()) == 1 &&
        conf_set_string_field_by_const(m_pConfHandle, kKeyLogonDomain, Utf8(m_domain).c_str()) ==
            1 &&
        conf_set_int_field_by_const(m_pConfHandle, kKeySaveSettings, m_saveSettings) == 1 &&
        conf_set_bool_field_by_const(m_pConfHandle, kKeyUseAlternatePort, m_useAlternatePort) ==
            1 &&
        conf_set_int_field_by_const(m_pConfHandle, kKeyAlternatePort, m_alternatePort) == 1 &&
        conf_set_bool_field_by_const(m_pConfHandle, kKeyUseSsl, m_useSsl) == 1;
    if (!ok) {
        CheckError(this, GuiFormat(0), kHostDefaultsCaption, TRUE, kErrorBox, FALSE);
        return;
    }
    char* enciphered = nullptr;
    if (!Encrypt(m_password, &enciphered)) {
        CheckError(this, "Error in encrypting password to registry:\nPassword will not be saved!",
                   kHostDefaultsCaption, TRUE, kErrorBox, FALSE);
        return;
    }
    int set = conf_set_string_field_by_const(m_pConfHandle, kKeyLogonPassword, enciphered);
    free(enciphered);
    if (set != 1) {
        CheckError(this, GuiFormat(0), kHostDefaultsCaption, TRUE, kErrorBox, FALSE);
        return;
    }
    ui::Dialog::OnOK();
}
