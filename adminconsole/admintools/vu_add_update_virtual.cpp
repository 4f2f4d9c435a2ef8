#include "admintools/vu_add_update_virtual.h"

#include <wx/textctrl.h>

#include "core/admintools/virtual_user_rules.h"
#include "shell/check_error.h"
#include "shell/ddx.h"
#include "shell/help.h"
#include "ui/data_exchange.h"
#include "ui/dialog_template.h"

namespace {

using ui::ControlKind;
using ui::ControlSpec;

// clang-format off
constexpr ControlSpec kControls[] = {
    {-1, ControlKind::GroupBox, "", true, 0, {7, 4, 140, 72}},
    {-1, ControlKind::Static, "&User:", true, 1, {14, 16, 40, 8}},
    {IDC_VU_USER, ControlKind::Edit, "", true, 2, {56, 14, 84, 12}},
    {-1, ControlKind::Static, "&Password:", true, 3, {14, 34, 40, 8}},
    {IDC_VU_PASSWORD, ControlKind::PasswordEdit, "", true, 4, {56, 32, 84, 12}},
    {-1, ControlKind::Static, "&Domain:", true, 5, {14, 52, 40, 8}},
    {IDC_VU_DOMAIN, ControlKind::Edit, "", true, 6, {56, 50, 84, 12}},
    {-1, ControlKind::GroupBox, "Type", true, 7, {7, 80, 140, 40}},
    {IDC_VU_REAL, ControlKind::AutoRadioButton, "&Real", true, 8, {14, 92, 60, 10}},
    {IDC_VU_VIRTUAL, ControlKind::AutoRadioButton, "&Virtual", false, 9, {14, 106, 60, 10}},
    {IDOK, ControlKind::DefPushButton, "&OK", true, 10, {30, 130, 50, 14}},
    {IDCANCEL, ControlKind::PushButton, "&Cancel", true, 11, {90, 130, 50, 14}},
};
// clang-format on

constexpr ui::DialogTemplate kTemplate{IDD_VU_ADD_UPDATE_VIRTUAL, "Add User", 154, 151, kControls};

constexpr const char* kIllegal = "@\\";

// A text whose UTF-8 form does not fit its field is refused, not cut.
void DDV_FitsField(ui::DataExchange* pDX, int id, const CString& value, const char* word) {
    if (!pDX->m_bSaveAndValidate) return;
    wxWindow* control = pDX->PrepareEditCtrl(id);
    if (control == nullptr || !control->IsShown() || !control->IsEnabled()) return;
    if (FitsVuField(value)) return;
    DisplayString(control, CString::Format("A %s cannot be longer than 519 bytes.", word),
                  "Utilities", MB_OK | MB_ICONEXCLAMATION);
    pDX->Fail();
}

}  // namespace

CAddUpdateVirtual::CAddUpdateVirtual(wxWindow* parent) : ui::Dialog(kTemplate, parent) {}

void CAddUpdateVirtual::SetUsersList(const std::vector<CString>& users,
                                     const std::vector<CString>& domains, int count) {
    m_users = users;
    m_domains = domains;
    m_count = count;
    if (static_cast<int>(m_users.size()) != count || static_cast<int>(m_domains.size()) != count)
        CheckError(this, "Error in list counter.", kEditUserCaption, TRUE, MB_OK | MB_ICONSTOP,
                   FALSE);
}

void CAddUpdateVirtual::DoDataExchange(ui::DataExchange& dx) {
    DDX_Text(&dx, IDC_VU_DOMAIN, m_domain);
    DDX_Text(&dx, IDC_VU_PASSWORD, m_password);
    DDX_Text(&dx, IDC_VU_USER, m_user);
    DDX_Radio(&dx, IDC_VU_REAL, m_type);
    DDV_IllegalCharacters(&dx, IDC_VU_DOMAIN, m_domain, "domain name", kIllegal);
    DDV_IllegalCharacters(&dx, IDC_VU_USER, m_user, "user name", kIllegal);
    DDV_ParenthesesAndSpaces(&dx, IDC_VU_USER, m_user);
    DDV_ParenthesesAndSpaces(&dx, IDC_VU_PASSWORD, m_password);
    DDV_ParenthesesAndSpaces(&dx, IDC_VU_DOMAIN, m_domain);
    DDV_FitsField(&dx, IDC_VU_USER, m_user, "user name");
    DDV_FitsField(&dx, IDC_VU_PASSWORD, m_password, "password");
    DDV_FitsField(&dx, IDC_VU_DOMAIN, m_domain, "domain name");
}

BOOL CAddUpdateVirtual::OnInitDialog() {
    m_loading = true;
    ui::Dialog::OnInitDialog();
    for (int id : {IDC_VU_USER, IDC_VU_PASSWORD, IDC_VU_DOMAIN}) {
        if (auto* edit = dynamic_cast<wxTextCtrl*>(GetDlgItem(id))) {
            edit->SetMaxLength(kVuEditMaxChars);
            edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnEditChange(); });
        }
    }
    if (m_editMode) {
        m_startUser = m_user;
        m_startDomain = m_domain;
        SetTitle("Update User Data");
    } else {
        SetTitle("Add New User");
    }
    if (m_unix) {
        if (wxWindow* real = GetDlgItem(IDC_VU_REAL)) real->Hide();
        if (wxWindow* domain = GetDlgItem(IDC_VU_DOMAIN)) domain->Disable();
        if (!m_editMode) {
            m_type = 1;
            UpdateData(FALSE);
        }
    }
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            wxWindow* user = GetDlgItem(IDC_VU_USER);
            wxWindow* password = GetDlgItem(IDC_VU_PASSWORD);
            auto text = [](wxWindow* w) {
                auto* edit = dynamic_cast<wxTextCtrl*>(w);
                return edit != nullptr ? CString(edit->GetValue()) : CString();
            };
            event.Enable(VirtualUserOkEnabled(text(user), text(password)));
        },
        IDOK);
    Bind(wxEVT_HELP, [this](wxHelpEvent&) { ShowHelpTopic(kHelpAddUpdateVirtual, this); });
    m_loading = false;
    return TRUE;
}

void CAddUpdateVirtual::OnEditChange() {
    if (m_loading) return;
    // Every change is checked at once, so a wrong character is reported
    // while it is typed.
    m_loading = true;
    UpdateData(TRUE);
    m_loading = false;
}

void CAddUpdateVirtual::OnOK() {
    if (!UpdateData(TRUE)) return;
    std::vector<CString> users(m_users.begin(),
                               m_users.begin() + std::min<size_t>(m_count, m_users.size()));
    if (FindDuplicateUser(users, m_domains, m_user, m_domain, m_editMode != 0, m_startUser,
                          m_startDomain) >= 0) {
        DisplayString(this, "User and Domain combination already exists!", kEditUserCaption,
                      MB_OK | MB_ICONEXCLAMATION);
        if (wxWindow* user = GetDlgItem(IDC_VU_USER)) user->SetFocus();
        return;
    }
    ui::Dialog::OnOK();
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kTemplate};
}  // namespace
