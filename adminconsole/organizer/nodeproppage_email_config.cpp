#include "organizer/nodeproppage_email_config.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <string>

#include "baselib/conf.h"
#include "baselib/debug.h"
#include "core/shell/edition_words.h"
#include "keytables.h"
#include "nodelink.h"
#include "organizer/email_config_test.h"
#include "organizer/tree_node.h"
#include "shell/center_paths.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/local_files.h"
#include "ui/data_exchange.h"

#define GUI_ASSERT_CAPTION "Email Tab"
#include "shell/replicationutil.h"

namespace {

using ui::ControlKind;
using ui::ControlSpec;

constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;
constexpr unsigned kInfoBox = MB_OK | MB_ICONINFORMATION;
constexpr const char* kMailFileName = "vx_mail.cf";
constexpr const char* kExampleSender = "vantorix@example.com";

// clang-format off
constexpr ControlSpec kEmailControls[] = {
    {IDC_EMAIL_CONFIG_GROUP, ControlKind::GroupBox, "Configuration", true, 0, {7, 7, 416, 103}},
    {IDC_EMAIL_SMTP_HOST_LABEL, ControlKind::Static, "&SMTP Host Name:", false, 1, {14, 22, 70, 8}},
    {IDC_EMAIL_SMTP_HOST, ControlKind::Edit, "", false, 2, {88, 20, 150, 12}},
    {IDC_EMAIL_SMTP_HOST_HINT, ControlKind::Static, "(e.g. 192.168.0.25)", false, 3, {244, 22, 172, 8}},
    {IDC_EMAIL_SENDER_LABEL, ControlKind::Static, "S&MTP Sender:", false, 4, {14, 40, 70, 8}},
    {IDC_EMAIL_SENDER, ControlKind::Edit, "", false, 5, {88, 38, 150, 12}},
    {IDC_EMAIL_SENDER_HINT, ControlKind::Static, "(e.g. vantorix@example.com)", false, 6, {244, 40, 172, 8}},
    {IDC_EMAIL_USE_AUTHENTICATION, ControlKind::CheckBox, "&Use sender password authentication", true, 7, {14, 58, 200, 10}},
    {IDC_EMAIL_USER_LABEL, ControlKind::Static, "Us&er:", false, 8, {24, 76, 60, 8}},
    {IDC_EMAIL_USER, ControlKind::Edit, "", false, 9, {88, 74, 150, 12}},
    {IDC_EMAIL_PASSWORD_LABEL, ControlKind::Static, "&Password:", false, 10, {24, 92, 60, 8}},
    {IDC_EMAIL_PASSWORD, ControlKind::PasswordEdit, "", false, 11, {88, 90, 150, 12}},
    {IDC_EMAIL_SAVE, ControlKind::DefPushButton, "&Save", true, 12, {300, 116, 58, 14}},
    {IDC_EMAIL_RELOAD, ControlKind::PushButton, "&Reload", true, 13, {365, 116, 58, 14}},
    {IDC_EMAIL_TESTING_GROUP, ControlKind::GroupBox, "Testing", true, 14, {7, 136, 416, 36}},
    {IDC_EMAIL_TO_LABEL, ControlKind::Static, "&To:", false, 15, {14, 152, 30, 8}},
    {IDC_EMAIL_TO, ControlKind::Edit, "", false, 16, {48, 150, 190, 12}},
    {IDC_EMAIL_TO_HINT, ControlKind::Static, "(e.g. admin@example.com)", false, 17, {244, 152, 110, 8}},
    {IDC_EMAIL_TEST, ControlKind::PushButton, "&Test", true, 18, {365, 149, 50, 14}},
};
// clang-format on

constexpr ui::DialogTemplate kEmailTemplate{0, "Email", 430, 290, kEmailControls};

std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

}  // namespace

CAdminNodePropPage_EmailConfig::CAdminNodePropPage_EmailConfig() : CAdminNodePage(kEmailTemplate) {}

CAdminNodePropPage_EmailConfig::~CAdminNodePropPage_EmailConfig() {
    if (!m_localPath.empty()) GuiDeletePlainFile(m_localPath);
    if (m_handle != nullptr) conf_free_handle(&m_handle);
}

wxWindow* CAdminNodePropPage_EmailConfig::Parent() {
    return IsShown() ? this : nullptr;
}

BOOL CAdminNodePropPage_EmailConfig::Report(const CString& text) {
    CheckError(Parent(), text, kEmailCaption, TRUE, kErrorBox, FALSE);
    return FALSE;
}

bool CAdminNodePropPage_EmailConfig::IsEmailAuthenticationVersion(
    const CCommunication* connection) {
    if (connection == nullptr) return false;
    return EmailAuthenticationAllowed(connection->m_remoteVersion, connection->m_offline != FALSE);
}

BOOL CAdminNodePropPage_EmailConfig::MakeHandle() {
    if (m_handle != nullptr) return TRUE;
    if (conf_allocate_handle(&m_handle) == 1 &&
        conf_set_table(m_handle, get_MailConfigTable(), get_Num_MailConfigTable()) == 1 &&
        conf_set_owner_only(m_handle) == 1)
        return TRUE;
    if (m_handle != nullptr) conf_free_handle(&m_handle);
    return FALSE;
}

int CAdminNodePropPage_EmailConfig::GetEmailConfigFromServer() {
    CCommunication* connection = m_node != nullptr ? m_node->GetConnection() : nullptr;
    GUI_ASSERT_RET(connection != nullptr && connection->m_session != nullptr, 0);
    nodelink_session* session = connection->m_session;
    if (m_hostPath.empty()) {
        const char* configDir = keytables_get_config_dir();
        if (configDir == nullptr || *configDir == '\0') return Report("Error in misc module");
        CString local = CString::FromUTF8(configDir) + "/" + kMailFileName;
        CString hostPath;
        if (!GetControllerKeytablesFunction(session, local, hostPath, m_node->m_rootDir, 0))
            return Report("Error in retrieving current configuration file at host");
        m_hostPath = hostPath;
    }
    if (m_localPath.empty() &&
        !GuiUniqueName(m_localPath, CString::Format("__em_node_email_config_%s.cf", m_node->m_name),
                       TRUE))
        return 0;
    int exists = 0;
    if (nodelink_file_exist(session, Utf8(m_hostPath).c_str(), &exists) != 1)
        return Report("Error in retrieving mail configuration file (client-server issue)\n");
    if (exists &&
        nodelink_get_file(session, Utf8(m_hostPath).c_str(), Utf8(m_localPath).c_str(), 0) != 1)
        return Report("Failed to retrieve email file from controller.\n");
    if (!MakeHandle()) return Report(GuiFormat(0));
    // Without the host's file the page shows the key table's defaults and
    // the first save makes the file.
    if (exists && conf_read_file_to_handle(m_handle, Utf8(m_localPath).c_str()) != 1) {
        // A save from what could not be read would put defaults over the
        // host's other mail keys: the operator is told before editing.
        new_dbg_str(kConsoleTraceMask, "GetEmailConfigFromServer: the copy could not be read\n");
        Report(GuiFormat(0));
    }
    if (!LoadMailSettings(m_handle, m_settings)) return Report(GuiFormat(0));
    return 1;
}

int CAdminNodePropPage_EmailConfig::EmailSaveDefaultsOnServer() {
    CCommunication* connection = m_node != nullptr ? m_node->GetConnection() : nullptr;
    GUI_ASSERT_RET(m_handle != nullptr && connection != nullptr && connection->m_session != nullptr,
                   0);
    if (!m_propagateMode) {
        switch (StoreMailSettings(m_handle, m_settings)) {
            case MailStoreResult::kOk:
                break;
            case MailStoreResult::kSenderWithoutAt: {
                DisplayString(Parent(),
                              CString("Error in SMTP sender format (\"@\" is missing)\nA correct "
                                      "format is:  ") +
                                  kExampleSender + "\n",
                              kEmailCaption, kErrorBox);
                if (auto* sender = dynamic_cast<wxTextCtrl*>(GetDlgItem(IDC_EMAIL_SENDER))) {
                    sender->SetFocus();
                    sender->SelectAll();
                }
                return 0;
            }
            case MailStoreResult::kWriteFailed:
                return Report(GuiFormat(0));
        }
    }
    if (conf_write(m_handle, Utf8(m_localPath).c_str()) != 1) return Report(GuiFormat(0));
    if (nodelink_put_file(connection->m_session, Utf8(m_localPath).c_str(),
                          Utf8(m_hostPath).c_str(), 0) != 1)
        return Report("Failed to put e-mail configuration file on server\n");
    m_modified = FALSE;
    return 1;
}

int CAdminNodePropPage_EmailConfig::ChangeDefaultCF(conf_handle* source) {
    GUI_ASSERT_RET(source != nullptr && m_handle != nullptr, 0);
    if (conf_copy_handle_by_table(source, m_handle, get_MailConfigTable(),
                                  get_Num_MailConfigTable()) != 1)
        return Report("Error in changing defaults");
    return 1;
}

int CAdminNodePropPage_EmailConfig::OnButtonEmailSave() {
    if (m_initialized) UpdateData(TRUE);
    if (!EmailSaveDefaultsOnServer()) return 0;
    UpdateButtons();
    DisplayString(Parent(), "Email configuration was successfully saved.", kEmailCaption, kInfoBox);
    return 1;
}

void CAdminNodePropPage_EmailConfig::OnButtonEmailReload() {
    if (!GetEmailConfigFromServer()) return;
    // A host below the authentication version keeps the flag off, as the
    // page showed it.
    CCommunication* connection = m_node != nullptr ? m_node->GetConnection() : nullptr;
    if (!IsEmailAuthenticationVersion(connection)) m_settings.authenticate = 0;
    bool wasInitialized = m_initialized;
    m_initialized = FALSE;  // the controls' changes are the page's own
    UpdateData(FALSE);
    m_initialized = wasInitialized;
    OnCheckUseAuthentic();
    m_modified = FALSE;
    UpdateButtons();
}

int CAdminNodePropPage_EmailConfig::OnSavePrompt(unsigned style) {
    if (!m_modified) return IDOK;
    int answer = DisplayString(Parent(), "Would you like to save modified email settings?",
                               kEmailCaption, style);
    if (answer == IDYES) return OnButtonEmailSave() ? IDYES : IDCANCEL;
    if (answer == IDNO) m_modified = FALSE;
    return answer;
}

void CAdminNodePropPage_EmailConfig::OnButtonEmailTest() {
    if (!UpdateData(TRUE)) return;
    MailTestRequest request;
    request.node = m_node;
    request.pageHandle = m_handle;
    request.to = m_testRecipients;
    request.smtpHost = m_settings.smtpHost;
    request.sender = m_settings.sender;
    request.pageModified = m_modified != FALSE;
    request.parent = Parent();
    request.save = [this] { OnButtonEmailSave(); };
    request.focusSender = [this] {
        if (auto* sender = dynamic_cast<wxTextCtrl*>(GetDlgItem(IDC_EMAIL_SENDER))) {
            sender->SetFocus();
            sender->SelectAll();
        }
    };
    RunMailConfigTest(request);
}

void CAdminNodePropPage_EmailConfig::DoDataExchange(ui::DataExchange& dx) {
    dx.Text(IDC_EMAIL_SMTP_HOST, m_settings.smtpHost);
    dx.Text(IDC_EMAIL_SENDER, m_settings.sender);
    dx.Text(IDC_EMAIL_TO, m_testRecipients);
    dx.Text(IDC_EMAIL_USER, m_settings.authUser);
    dx.Text(IDC_EMAIL_PASSWORD, m_settings.authPass);
    dx.Check(IDC_EMAIL_USE_AUTHENTICATION, m_settings.authenticate);
}

BOOL CAdminNodePropPage_EmailConfig::OnInitDialog() {
    CAdminNodePage::OnInitDialog();
    if (auto* save = dynamic_cast<wxButton*>(GetDlgItem(IDC_EMAIL_SAVE))) save->SetDefault();
    UpdateData(FALSE);
    HandleAuthenticationSection();
    for (int id : {IDC_EMAIL_SMTP_HOST, IDC_EMAIL_SENDER, IDC_EMAIL_USER, IDC_EMAIL_PASSWORD}) {
        Bind(
            wxEVT_TEXT, [this](wxCommandEvent&) { OnEditChanged(true); }, id);
    }
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { OnEditChanged(false); }, IDC_EMAIL_TO);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnCheckUseAuthentic(); },
        IDC_EMAIL_USE_AUTHENTICATION);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonEmailSave(); }, IDC_EMAIL_SAVE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonEmailReload(); }, IDC_EMAIL_RELOAD);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonEmailTest(); }, IDC_EMAIL_TEST);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent&) { UpdateButtons(); });
    m_initialized = TRUE;
    UpdateButtons();
    return FALSE;
}

BOOL CAdminNodePropPage_EmailConfig::OnSetActive() {
    if (wxWindow* save = GetDlgItem(IDC_EMAIL_SAVE); save != nullptr && save->IsEnabled())
        save->SetFocus();
    return CAdminNodePage::OnSetActive();
}

void CAdminNodePropPage_EmailConfig::OnEditChanged(bool setsModified) {
    if (!m_initialized) return;
    UpdateData(TRUE);
    if (setsModified) m_modified = TRUE;
    UpdateButtons();
}

void CAdminNodePropPage_EmailConfig::UpdateButtons() {
    const bool canTest = m_testRecipients.Find('@') != wxNOT_FOUND &&
                         !m_settings.smtpHost.empty() && !m_settings.sender.empty();
    if (wxWindow* test = GetDlgItem(IDC_EMAIL_TEST)) test->Enable(canTest);
    for (int id : {IDC_EMAIL_SAVE, IDC_EMAIL_RELOAD}) {
        if (wxWindow* button = GetDlgItem(id)) button->Enable(m_modified != FALSE);
    }
}

void CAdminNodePropPage_EmailConfig::OnCheckUseAuthentic() {
    if (m_initialized) {
        UpdateData(TRUE);
        m_modified = TRUE;
    }
    for (int id : {IDC_EMAIL_USER, IDC_EMAIL_PASSWORD}) {
        if (wxWindow* edit = GetDlgItem(id)) edit->Enable(m_settings.authenticate != 0);
    }
}

void CAdminNodePropPage_EmailConfig::HandleAuthenticationSection() {
    CCommunication* connection = m_node != nullptr ? m_node->GetConnection() : nullptr;
    if (!IsEmailAuthenticationVersion(connection)) {
        if (wxWindow* box = GetDlgItem(IDC_EMAIL_USE_AUTHENTICATION)) box->Disable();
        m_settings.authenticate = 0;
        if (auto* box = dynamic_cast<wxCheckBox*>(GetDlgItem(IDC_EMAIL_USE_AUTHENTICATION)))
            box->SetValue(false);
    }
    OnCheckUseAuthentic();
    if (m_node != nullptr && m_node->m_unix) CloseAuthenticationGap();
}

void CAdminNodePropPage_EmailConfig::CloseAuthenticationGap() {
    // The user and password keep their loaded values (a save writes them
    // back); only their controls go, and what lies below moves up into the
    // room they leave.
    for (int id : {IDC_EMAIL_USE_AUTHENTICATION, IDC_EMAIL_USER_LABEL, IDC_EMAIL_USER,
                   IDC_EMAIL_PASSWORD_LABEL, IDC_EMAIL_PASSWORD}) {
        if (wxWindow* control = GetDlgItem(id)) control->Hide();
    }
    wxWindow* box = GetDlgItem(IDC_EMAIL_USE_AUTHENTICATION);
    wxWindow* group = GetDlgItem(IDC_EMAIL_CONFIG_GROUP);
    wxWindow* testing = GetDlgItem(IDC_EMAIL_TESTING_GROUP);
    if (box == nullptr || group == nullptr || testing == nullptr) return;
    const int gap = group->GetRect().GetBottom() - box->GetRect().GetBottom();
    if (gap <= 0) return;
    group->SetSize(group->GetSize().GetWidth(), group->GetSize().GetHeight() - gap);
    const int testingTop = testing->GetPosition().y;
    for (int id : {IDC_EMAIL_SAVE, IDC_EMAIL_RELOAD}) {
        if (wxWindow* button = GetDlgItem(id))
            button->Move(button->GetPosition() - wxPoint(0, gap));
    }
    for (const ControlSpec& spec : kEmailControls) {
        wxWindow* control = GetDlgItem(spec.id);
        if (control != nullptr && control->GetPosition().y >= testingTop)
            control->Move(control->GetPosition() - wxPoint(0, gap));
    }
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kEmailTemplate};
}  // namespace
