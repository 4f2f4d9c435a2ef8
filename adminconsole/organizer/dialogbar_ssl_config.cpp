#include "organizer/dialogbar_ssl_config.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "baselib/errors.h"
#include "organizer/host_tools.h"
#include "organizer/tree_node.h"
#include "shell/check_error.h"

namespace {

using ui::ControlKind;
using ui::ControlSpec;

constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;
constexpr unsigned kWarningBox = MB_OK | MB_ICONEXCLAMATION;

// clang-format off
constexpr ControlSpec kSslBarControls[] = {
    {IDC_SSL_USE_ALTERNATE, ControlKind::CheckBox, "&Use Alternate Files", true, 0, {7, 7, 150, 10}},
    {-1, ControlKind::Static, "&Certificate:", false, 1, {17, 23, 60, 8}},
    {IDC_SSL_CERTIFICATE, ControlKind::Edit, "", true, 2, {80, 21, 320, 12}},
    {-1, ControlKind::Static, "Private &Key:", false, 3, {17, 39, 60, 8}},
    {IDC_SSL_PRIVATE_KEY, ControlKind::Edit, "", true, 4, {80, 37, 320, 12}},
    {-1, ControlKind::Static, "Key Pass&word:", false, 5, {17, 55, 60, 8}},
    {IDC_SSL_KEY_PHRASE, ControlKind::PasswordEdit, "", true, 6, {80, 53, 160, 12}},
    {IDC_SSL_PHRASE_NOTE, ControlKind::Static, "", false, 21, {80, 66, 320, 8}},
    {IDC_SSL_USE_CA, ControlKind::CheckBox, "Use &approved CA", true, 7, {7, 75, 150, 10}},
    {IDC_SSL_CA_PATH_RADIO, ControlKind::AutoRadioButton, "&Path:", true, 8, {17, 91, 55, 10}},
    {IDC_SSL_CA_PATH, ControlKind::Edit, "", true, 9, {80, 89, 320, 12}},
    {IDC_SSL_CA_FILE_RADIO, ControlKind::AutoRadioButton, "&File:", false, 10, {17, 107, 55, 10}},
    {IDC_SSL_CA_FILE, ControlKind::Edit, "", true, 11, {80, 105, 320, 12}},
    {-1, ControlKind::GroupBox, "Authentication of the other side", true, 12, {7, 125, 393, 58}},
    {IDC_SSL_AUTH_NONE, ControlKind::AutoRadioButton, "&None", true, 13, {17, 138, 150, 10}},
    {IDC_SSL_AUTH_CERT_NAME, ControlKind::AutoRadioButton, "Certificate and common na&me", false, 14, {17, 152, 150, 10}},
    {IDC_SSL_AUTH_CERT, ControlKind::AutoRadioButton, "Cer&tificate", false, 15, {17, 166, 150, 10}},
    {-1, ControlKind::Static, "Common Na&me:", false, 16, {180, 154, 60, 8}},
    {IDC_SSL_COMMON_NAME, ControlKind::Edit, "", true, 17, {240, 152, 150, 12}},
    {IDC_SSL_CIPHER_LABEL, ControlKind::Static, "C&ipher:", false, 18, {7, 193, 60, 8}},
    {IDC_SSL_CIPHER, ControlKind::ComboBox, "", true, 19, {80, 191, 100, 60}},
    {IDC_SSL_TLS_NOTE, ControlKind::Static,
     "Connections use TLS 1.2 or newer; a legacy cipher is used only where the host's settings allow legacy protocols.",
     false, 20, {7, 211, 393, 18}},
};
// clang-format on

constexpr ui::DialogTemplate kSslBarTemplate{IDD_SSL_CONFIG_BAR, "", 407, 232, kSslBarControls};

constexpr const char* kCipherChoices[] = {"Default", "DES", "3DES", "RC2", "RC4"};

}  // namespace

CDialogbarSSLConfig::CDialogbarSSLConfig() : CTabPageES(kSslBarTemplate) {}

CDialogbarSSLConfig::~CDialogbarSSLConfig() = default;

BOOL CDialogbarSSLConfig::OnInitDialog() {
    CTabPageES::OnInitDialog();
    if (auto* cipher = dynamic_cast<wxComboBox*>(FindWindow(IDC_SSL_CIPHER))) {
        cipher->SetWindowStyleFlag(cipher->GetWindowStyleFlag() | wxCB_READONLY);
        for (const char* choice : kCipherChoices) cipher->Append(choice);
    }
    bool server = IsSslServerComponent(m_component);
    for (int id : {IDC_SSL_CIPHER, IDC_SSL_CIPHER_LABEL}) {
        if (wxWindow* window = FindWindow(id)) window->Show(!server);
    }
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnControlChanged(); });
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnControlChanged(); });
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnControlChanged(); });
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnControlChanged(); });
    m_loaded = LoadData();
    ShowPhraseNote();
    return TRUE;
}

void CDialogbarSSLConfig::ShowPhraseNote() {
    wxWindow* note = FindWindow(IDC_SSL_PHRASE_NOTE);
    if (note == nullptr) return;
    const bool withheld = m_loaded && m_info.m_phrase_withheld;
    if (withheld)
        note->SetLabel(m_info.KeepsWithheldPhrase() ? kSslPhraseKeptNote : kSslPhraseNeededNote);
    note->Show(withheld);
}

BOOL CDialogbarSSLConfig::LoadData() {
    if (m_node != nullptr && m_host == nullptr)
        m_host = std::make_unique<NodeSslHost>(m_node, this);
    int component = m_node != nullptr ? m_component : kSslConsoleClient;
    CString root = m_node != nullptr ? m_node->m_rootDir : CString();
    if (!m_info.Init(m_handle, component, root, m_host.get())) {
        CheckError(this, "Failed to retrieve the SSL settings from the SSL configuration file.",
                   kSslConfigCaption, TRUE, kErrorBox, FALSE);
        return FALSE;
    }
    // The fallback notice of an old host: the record loaded, but the user
    // should know why it uses the default files.
    if (m_host != nullptr && component == kSslConsoleClient &&
        m_host->RemoteVersion() == kSslConsoleFallbackVersion)
        DisplayString(this, kSslOldVersionNotice, kSslConfigCaption, kWarningBox);
    return TRUE;
}

void CDialogbarSSLConfig::ShowData(int direction) {
    auto text = [this](int id) { return dynamic_cast<wxTextCtrl*>(FindWindow(id)); };
    auto check = [this](int id) { return dynamic_cast<wxCheckBox*>(FindWindow(id)); };
    auto radio = [this](int id) { return dynamic_cast<wxRadioButton*>(FindWindow(id)); };
    auto* cipher = dynamic_cast<wxComboBox*>(FindWindow(IDC_SSL_CIPHER));
    const std::pair<int, CString*> texts[] = {
        {IDC_SSL_CERTIFICATE, &m_info.m_certificate_file},
        {IDC_SSL_PRIVATE_KEY, &m_info.m_private_key_file},
        {IDC_SSL_KEY_PHRASE, &m_info.m_private_key_phrase},
        {IDC_SSL_CA_PATH, &m_info.m_ca_directory},
        {IDC_SSL_CA_FILE, &m_info.m_ca_file},
        {IDC_SSL_COMMON_NAME, &m_info.m_expected_common_name},
    };
    const int authIds[] = {IDC_SSL_AUTH_NONE, IDC_SSL_AUTH_CERT_NAME, IDC_SSL_AUTH_CERT};
    if (direction == 0) {
        m_showing = true;
        for (const auto& [id, field] : texts) {
            if (wxTextCtrl* edit = text(id)) edit->ChangeValue(*field);
        }
        if (wxCheckBox* box = check(IDC_SSL_USE_ALTERNATE))
            box->SetValue(m_info.m_use_alternative_cert);
        if (wxCheckBox* box = check(IDC_SSL_USE_CA)) box->SetValue(m_info.m_use_alternative_ca);
        if (wxRadioButton* button =
                radio(m_info.m_use_ca_file ? IDC_SSL_CA_FILE_RADIO : IDC_SSL_CA_PATH_RADIO))
            button->SetValue(true);
        int auth = m_info.m_authentication_type >= 0 && m_info.m_authentication_type < 3
                       ? m_info.m_authentication_type
                       : 2;
        if (wxRadioButton* button = radio(authIds[auth])) button->SetValue(true);
        if (cipher != nullptr) cipher->SetSelection(m_info.m_cipher);
        ApplyEnabling();
        m_showing = false;
        return;
    }
    for (const auto& [id, field] : texts) {
        if (wxTextCtrl* edit = text(id)) *field = edit->GetValue();
    }
    if (wxCheckBox* box = check(IDC_SSL_USE_ALTERNATE))
        m_info.m_use_alternative_cert = box->GetValue();
    if (wxCheckBox* box = check(IDC_SSL_USE_CA)) m_info.m_use_alternative_ca = box->GetValue();
    if (wxRadioButton* button = radio(IDC_SSL_CA_FILE_RADIO))
        m_info.m_use_ca_file = button->GetValue();
    for (int auth = 0; auth < 3; ++auth) {
        wxRadioButton* button = radio(authIds[auth]);
        if (button != nullptr && button->GetValue()) m_info.m_authentication_type = auth;
    }
    if (cipher != nullptr && cipher->GetSelection() >= 0) m_info.m_cipher = cipher->GetSelection();
}

void CDialogbarSSLConfig::ApplyEnabling() {
    auto checked = [this](int id) {
        auto* box = dynamic_cast<wxCheckBox*>(FindWindow(id));
        return box != nullptr && box->GetValue();
    };
    auto radioOn = [this](int id) {
        auto* button = dynamic_cast<wxRadioButton*>(FindWindow(id));
        return button != nullptr && button->GetValue();
    };
    bool alternate = checked(IDC_SSL_USE_ALTERNATE);
    bool ca = checked(IDC_SSL_USE_CA);
    const std::pair<int, bool> rules[] = {
        {IDC_SSL_CERTIFICATE, alternate},
        {IDC_SSL_PRIVATE_KEY, alternate},
        {IDC_SSL_CA_PATH_RADIO, ca},
        {IDC_SSL_CA_FILE_RADIO, ca},
        {IDC_SSL_CA_PATH, ca && radioOn(IDC_SSL_CA_PATH_RADIO)},
        {IDC_SSL_CA_FILE, ca && radioOn(IDC_SSL_CA_FILE_RADIO)},
        {IDC_SSL_COMMON_NAME, radioOn(IDC_SSL_AUTH_CERT_NAME)},
    };
    for (const auto& [id, enabled] : rules) {
        if (wxWindow* window = FindWindow(id)) window->Enable(enabled);
    }
}

void CDialogbarSSLConfig::OnControlChanged() {
    if (m_showing) return;
    ApplyEnabling();
    m_info.SetModified(1);
    if (m_onChange) m_onChange();
}

BOOL CDialogbarSSLConfig::ValidateData() {
    ShowData(1);
    struct Need {
        bool applies;
        const CString& value;
        const char* text;
        int focus;
    };
    bool alternate = m_info.m_use_alternative_cert != 0;
    bool ca = m_info.m_use_alternative_ca != 0;
    const Need needs[] = {
        {alternate, m_info.m_certificate_file,
         "Please enter an alternative certificate location or use default settings\n",
         IDC_SSL_CERTIFICATE},
        {alternate, m_info.m_private_key_file,
         "Please enter an alternative private key location or use default settings\n",
         IDC_SSL_PRIVATE_KEY},
        {alternate && !m_info.KeepsWithheldPhrase(), m_info.m_private_key_phrase,
         "Please enter a private key password or use default settings\n", IDC_SSL_KEY_PHRASE},
        {ca && !m_info.m_use_ca_file, m_info.m_ca_directory,
         "Please enter an alternative CA directory or use default settings\n", IDC_SSL_CA_PATH},
        {ca && m_info.m_use_ca_file, m_info.m_ca_file,
         "Please enter an alternative CA  or use default settings\n", IDC_SSL_CA_FILE},
    };
    for (const Need& need : needs) {
        if (!need.applies || !need.value.empty()) continue;
        DisplayString(this, need.text, kSslConfigCaption, kWarningBox);
        if (wxWindow* window = FindWindow(need.focus)) window->SetFocus();
        return FALSE;
    }
    return TRUE;
}

BOOL CDialogbarSSLConfig::IsDataModified() {
    if (!m_loaded) return FALSE;
    ShowData(1);
    return m_info.IsModified();
}

BOOL CDialogbarSSLConfig::SaveData(BOOL* changed) {
    if (changed != nullptr) *changed = FALSE;
    if (!m_loaded) return TRUE;
    ShowData(1);
    if (!m_info.IsModified()) return TRUE;
    if (!m_info.UpdateConfHandle()) {
        CheckError(this, "Failed to save SSL settings in SSL configuration file.\n",
                   kSslConfigCaption, TRUE, kErrorBox, FALSE);
        return FALSE;
    }
    m_info.SetModified(0);
    if (changed != nullptr) *changed = TRUE;
    return TRUE;
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kSslBarTemplate};
}  // namespace
