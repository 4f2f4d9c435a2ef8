#include "admintools/wizard_welcome.h"

#include <wx/statbmp.h>

#include "admintools/ids.h"
#include "controls/resource_loader.h"

#define GUI_ASSERT_CAPTION "Wizard - Welcome"
#include "shell/replicationutil.h"

namespace {

// The room the sign takes in front of its anchor's text.
constexpr const char* kIconRoom = "        ";
constexpr int kIconRaise = 3;

}  // namespace

CVxAdminToolsWizardWelcome::CVxAdminToolsWizardWelcome() : CNewWizPage(IDD_ADMIN_TOOLS_WELCOME) {}

CVxAdminToolsWizardWelcome::~CVxAdminToolsWizardWelcome() = default;

void CVxAdminToolsWizardWelcome::LoadWarningIcon() {
    CResourceLoader loader;
    m_icon = loader.LoadIcon(IDI_ADMIN_TOOLS_WARNING, 16, 16, 0);
}

BOOL CVxAdminToolsWizardWelcome::OnInitDialog() {
    CNewWizPage::OnInitDialog();
    if (wxWindow* heading = GetDlgItem(IDC_WIZ_TITLE)) {
        heading->SetFont(GetTitleFont());
        heading->Refresh();
    }
    const std::pair<int, const CString*> texts[] = {{IDC_WIZ_TITLE, &m_heading},
                                                    {IDC_WELCOME_BODY, &m_body},
                                                    {IDC_WELCOME_CLOSING, &m_closing}};
    for (const auto& [id, text] : texts) {
        wxWindow* control = GetDlgItem(id);
        if (control != nullptr && !text->empty()) control->SetLabel(*text);
    }
    if (m_icon.IsOk() && m_iconAnchorId != 0) {
        PlaceIcon();
    } else {
        HideIcon();
    }
    return TRUE;
}

void CVxAdminToolsWizardWelcome::PlaceIcon() {
    m_iconAnchor = GetDlgItem(m_iconAnchorId);
    wxWindow* placeholder = GetDlgItem(IDC_WELCOME_ICON);
    if (m_iconAnchor == nullptr || placeholder == nullptr) {
        HideIcon();
        return;
    }
    // The template's static becomes a picture in the same place and order.
    wxWindow* picture = dynamic_cast<wxStaticBitmap*>(placeholder);
    if (picture == nullptr) {
        wxRect area = placeholder->GetRect();
        picture =
            new wxStaticBitmap(this, IDC_WELCOME_ICON, m_icon, area.GetPosition(), area.GetSize());
        picture->MoveAfterInTabOrder(placeholder);
        placeholder->Destroy();
    }
    // A wizard run again makes the page afresh on the same windows: the
    // room is made once.
    if (!m_iconAnchor->GetLabel().StartsWith(kIconRoom))
        m_iconAnchor->SetLabel(kIconRoom + m_iconAnchor->GetLabel());
    wxPoint corner = m_iconAnchor->GetPosition();
    picture->SetSize(corner.x, corner.y - kIconRaise, m_icon.GetWidth(), m_icon.GetHeight());
    picture->Show();
    picture->Raise();
}

void CVxAdminToolsWizardWelcome::HideIcon() {
    if (wxWindow* icon = GetDlgItem(IDC_WELCOME_ICON)) icon->Hide();
}

void CVxAdminToolsWizardWelcome::OnSetActive() {
    CNewWizDialog* wizard = GetWizard();
    GUI_ASSERT_QUIT(wizard != nullptr);
    wizard->SetTitle(m_caption.empty() ? CString("Wizard - Welcome") : m_caption);
    wizard->EnableNext(TRUE);
    if (!m_nextText.empty()) wizard->SetNextText(m_nextText);
}
