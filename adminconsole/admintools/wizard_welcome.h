// The first page of the admin tools wizards (the change-password and the
// edition migration wizards): it shows what its wizard hands it before the
// page is made, namely the wizard's caption while the page is active, a
// heading, a body text, a closing line, the Next button's caption and,
// optionally, the warning sign in front of one of its texts.
#pragma once

#include <wx/icon.h>

#include "controls/new_wiz_dialog.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

class ADMINCONSOLE_API CVxAdminToolsWizardWelcome : public CNewWizPage {
  public:
    CVxAdminToolsWizardWelcome();
    ~CVxAdminToolsWizardWelcome() override;

    // Each replaces what the page shows; set them before the wizard runs.
    void SetPageCaption(const CString& text) { m_caption = text; }
    void SetHeading(const CString& text) { m_heading = text; }
    void SetBodyText(const CString& text) { m_body = text; }
    void SetClosingText(const CString& text) { m_closing = text; }
    void SetNextButtonText(const CString& text) { m_nextText = text; }
    // The warning sign (icon 334, 16 x 16 pixels).
    void LoadWarningIcon();
    void SetIconAnchor(int controlId) { m_iconAnchorId = controlId; }

    BOOL OnInitDialog() override;
    void OnSetActive() override;

    wxWindow* GetIconAnchor() const { return m_iconAnchor; }

  private:
    void PlaceIcon();
    void HideIcon();

    wxIcon m_icon;
    wxWindow* m_iconAnchor = nullptr;
    int m_iconAnchorId = 0;
    CString m_caption;
    CString m_heading;
    CString m_body;
    CString m_closing;
    CString m_nextText;
};
