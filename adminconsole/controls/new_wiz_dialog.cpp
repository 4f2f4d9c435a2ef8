#include "controls/new_wiz_dialog.h"

#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "baselib/debug.h"
#include "controls/resource_loader.h"
#include "core/shell/edition_words.h"
#include "shell/help.h"
#include "shell/thread_list.h"
#include "ui/resources.h"

#define GUI_ASSERT_CAPTION "E8F8B79A"
#include "shell/replicationutil.h"

CNewWizPage::CNewWizPage(int templateId) : ui::TemplateHost(nullptr), m_nDialogID(templateId) {}

CNewWizPage::CNewWizPage(const ui::DialogTemplate& dialogTemplate)
    : ui::TemplateHost(&dialogTemplate), m_nDialogID(dialogTemplate.id) {}

CNewWizPage::~CNewWizPage() {
    if (m_pParent != nullptr) m_pParent->ForgetPage(this);
}

bool CNewWizPage::MakeWindow(CNewWizDialog* wizard) {
    m_pParent = wizard;
    if (!windowMade_) {
        if (GetTemplate() == nullptr || GetTemplate()->id != static_cast<int>(m_nDialogID)) {
            if (const ui::DialogTemplate* found = ui::FindDialogTemplate(m_nDialogID)) {
                SetTemplate(found);
            }
        }
        const ui::DialogTemplate* dialog = GetTemplate();
        if (dialog == nullptr) return false;
        if (!Create(wizard, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL)) {
            return false;
        }
        Hide();
        SetSize(ConvertDialogToPixels(wxSize(dialog->cx, dialog->cy)));
        // Pages are white, their texts black.
        SetBackgroundColour(*wxWHITE);
        SetForegroundColour(*wxBLACK);
        BuildControls();
        for (wxWindow* child : GetChildren()) {
            if (dynamic_cast<wxStaticText*>(child) || dynamic_cast<wxCheckBox*>(child) ||
                dynamic_cast<wxRadioButton*>(child) || dynamic_cast<wxTextCtrl*>(child)) {
                child->SetForegroundColour(*wxBLACK);
                child->SetBackgroundColour(*wxWHITE);
            }
        }
        Bind(wxEVT_CHAR_HOOK, &CNewWizPage::OnCharHook, this);
        windowMade_ = true;
    }
    OnInitDialog();
    return true;
}

BOOL CNewWizPage::OnInitDialog() {
    m_LargeFont = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    m_LargeFont.SetWeight(wxFONTWEIGHT_BOLD);
    m_LargeFont.SetPixelSize(wxSize(0, 13));
    UpdateData(FALSE);
    return TRUE;
}

BOOL CNewWizPage::ShowPageHelp() {
    if (m_nHelpID == -1) return FALSE;
    ShowHelpTopic(m_nHelpID, this);
    return TRUE;
}

void CNewWizPage::OnCharHook(wxKeyEvent& event) {
    // Escape inside a page does nothing; F1 and the rest go on to the
    // wizard.
    if (!event.HasAnyModifiers() && event.GetKeyCode() == WXK_ESCAPE) return;
    event.Skip();
}

CNewWizDialog::CNewWizDialog(int templateId, wxWindow* parent) : ui::Dialog(templateId, parent) {}

CNewWizDialog::CNewWizDialog(const ui::DialogTemplate& dialogTemplate, wxWindow* parent)
    : ui::Dialog(dialogTemplate, parent) {}

CNewWizDialog::~CNewWizDialog() {
    ClosePages();
    // Pages that outlive the wizard leave its window whole, so that it does
    // not delete them with its other children.
    for (CNewWizPage* page : pages_) {
        page->m_pParent = nullptr;
        if (page->GetParent() == this) {
            RemoveChild(page);
            page->SetParent(nullptr);
        }
    }
}

void CNewWizDialog::ForgetPage(CNewWizPage* page) {
    std::erase(pages_, page);
}

int CNewWizDialog::DoModal() {
    int result = ui::Dialog::DoModal();
    ClosePages();
    return result;
}

void CNewWizDialog::ClosePages() {
    for (CNewWizPage* page : pages_) {
        if (!page->m_bCreated) continue;
        // A page that refuses to be left is closed all the same; only one
        // that agreed hears of it.
        if (page->OnKillActive()) page->OnDestroyPage();
        if (page->windowMade_) page->Hide();
        page->m_bCreated = FALSE;
        page->m_bActive = FALSE;
    }
}

BOOL CNewWizDialog::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    if (!wired_) {
        wired_ = true;
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { OnWizardBack(); }, ID_WIZBACK);
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { OnWizardNext(); }, ID_WIZNEXT);
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { OnWizardFinish(); }, ID_WIZFINISH);
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { OnWizardHelp(); }, ID_WIZHELP);
        Bind(wxEVT_HELP, [this](wxHelpEvent&) { OnWizardHelp(); });
        Bind(wxEVT_CHAR_HOOK, &CNewWizDialog::OnCharHook, this);
        Bind(wxEVT_PAINT, &CNewWizDialog::OnPaint, this);
    }
    GUI_ASSERT_RET(m_nPlaceholderID != 0, FALSE);
    ActivateFirstPage();
    return TRUE;
}

void CNewWizDialog::ActivateFirstPage() {
    GUI_ASSERT_QUIT(!pages_.empty());
    DeactivatePage();
    EnableBack(FALSE);
    if (pages_.size() < 2) {
        EnableFinish(TRUE);
        EnableCancel(TRUE);
        EnableNext(FALSE);
    } else {
        EnableFinish(FALSE);
        EnableNext(TRUE);
        EnableCancel(TRUE);
    }
    ActivatePage(pages_.front());
}

void CNewWizDialog::AddPage(CNewWizPage* page, unsigned resourceId) {
    GUI_ASSERT_QUIT(page != nullptr);
    page->m_nDialogID = resourceId;
    page->m_pParent = this;
    pages_.push_back(page);
}

CNewWizPage* CNewWizDialog::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? pages_[static_cast<size_t>(index)] : nullptr;
}

int CNewWizDialog::GetPageIndex(const CNewWizPage* page) const {
    auto found = std::find(pages_.begin(), pages_.end(), page);
    return found != pages_.end() ? static_cast<int>(found - pages_.begin()) : -1;
}

int CNewWizDialog::GetActiveIndex() const {
    return GetPageIndex(GetActivePage());
}

CNewWizPage* CNewWizDialog::GetActivePage() const {
    for (CNewWizPage* page : pages_) {
        if (page->m_bActive) return page;
    }
    return nullptr;
}

CNewWizPage* CNewWizDialog::GetFirstPage() const {
    return pages_.empty() ? nullptr : pages_.front();
}

CNewWizPage* CNewWizDialog::GetLastPage() const {
    return pages_.empty() ? nullptr : pages_.back();
}

CNewWizPage* CNewWizDialog::GetNextPage() const {
    int active = GetActiveIndex();
    return active >= 0 ? GetPage(active + 1) : nullptr;
}

CNewWizPage* CNewWizDialog::GetPageByResourceID(unsigned resourceId) const {
    for (CNewWizPage* page : pages_) {
        if (page->m_nDialogID == resourceId) return page;
    }
    return nullptr;
}

BOOL CNewWizDialog::ActivatePage(CNewWizPage* page) {
    GUI_ASSERT_RET(m_nPlaceholderID != 0 && page != nullptr && GetHandle() != nullptr, FALSE);
    if (!page->m_bCreated) {
        if (!page->MakeWindow(this)) return FALSE;
        page->m_bCreated = TRUE;
        if (!page->OnCreatePage()) return FALSE;
    }
    if (!DeactivatePage()) return FALSE;
    wxWindow* placeholder = GetDlgItem(static_cast<int>(m_nPlaceholderID));
    GUI_ASSERT_RET(placeholder != nullptr, FALSE);
    wxRect area = placeholder->GetRect();
    page->SetSize(area.x, area.y, area.width, area.height - 2);
    page->Enable();
    page->Show();
    page->Raise();
    page->Refresh();
    page->Update();
    page->OnSetActive();
    page->SetFocus();
    page->m_bActive = TRUE;
    return TRUE;
}

BOOL CNewWizDialog::DeactivatePage() {
    CNewWizPage* active = GetActivePage();
    if (active == nullptr) return TRUE;
    GUI_ASSERT_RET(active->m_bCreated, FALSE);
    if (!active->OnKillActive()) return FALSE;
    active->Hide();
    active->m_bActive = FALSE;
    return TRUE;
}

BOOL CNewWizDialog::SetActivePage(int index) {
    CNewWizPage* page = GetPage(index);
    if (page == nullptr) return FALSE;
    ActivatePage(page);
    return TRUE;
}

BOOL CNewWizDialog::SetActivePage(CNewWizPage* page) {
    ActivatePage(page);
    return TRUE;
}

BOOL CNewWizDialog::SetActivePageByID(unsigned resourceId) {
    CNewWizPage* page = GetPageByResourceID(resourceId);
    if (page == nullptr || !DeactivatePage()) return FALSE;
    return ActivatePage(page);
}

void CNewWizDialog::ActivateNextPage() {
    CNewWizPage* next = GetNextPage();
    if (next != nullptr && ActivatePage(next)) EnableBack(TRUE);
}

void CNewWizDialog::EnableButton(int id, BOOL enable) {
    wxWindow* button = GetDlgItem(id);
    GUI_ASSERT_QUIT(button != nullptr);
    button->Enable(enable != FALSE);
}

void CNewWizDialog::ShowButton(int id, BOOL show) {
    wxWindow* button = GetDlgItem(id);
    GUI_ASSERT_QUIT(button != nullptr);
    button->Show(show != FALSE);
}

void CNewWizDialog::SetTitle(const wxString& text) {
    ui::Dialog::SetTitle(text);
}

void CNewWizDialog::SetTitle(int stringId) {
    const char* text = ui::Resources::FindString(stringId);
    SetTitle(wxString::FromUTF8(text != nullptr ? text : ""));
}

void CNewWizDialog::SetFinishText(int stringId) {
    const char* text = ui::Resources::FindString(stringId);
    SetFinishText(wxString::FromUTF8(text != nullptr ? text : ""));
}

void CNewWizDialog::SetControlText(const CString& text, int id) {
    wxWindow* control = GetDlgItem(id);
    GUI_ASSERT_QUIT(control != nullptr);
    control->SetLabel(text);
}

BOOL CNewWizDialog::UpdateActivePageData() {
    for (CNewWizPage* page : pages_) {
        if (page->m_bCreated && !page->UpdateData(TRUE)) return FALSE;
    }
    return TRUE;
}

void CNewWizDialog::SetAbort(BOOL abort) {
    new_dbg_str(kConsoleTraceMask, "->%s - %s\n", "CNewWizDialog::SetAbort",
                abort ? "TRUE" : "FALSE");
    m_bAbort = abort;
}

BOOL CNewWizDialog::CheckCancelButton() {
    if (GetHandle() == nullptr) return TRUE;
    PumpWaitingMessages();
    return m_bAbort;
}

BOOL CNewWizDialog::LoadBMP(int bitmapId) {
    CResourceLoader loader;
    wxBitmap bitmap = loader.LoadImage(bitmapId, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
    GUI_ASSERT_RET(bitmap.IsOk(), FALSE);
    m_bmpSide = bitmap;
    m_bBmpLoaded = TRUE;
    m_nWidth = bitmap.GetWidth();
    m_nHeight = bitmap.GetHeight();
    return TRUE;
}

void CNewWizDialog::FitBmpSize(BOOL stretched, int x, int y, int width, int height) {
    m_bStretched = stretched;
    m_nX = x;
    m_nY = y;
    m_nWidth = width;
    m_nHeight = height;
}

void CNewWizDialog::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    if (!m_bBmpLoaded || !m_bmpSide.IsOk()) return;
    if (m_bStretched && m_nWidth > 0 && m_nHeight > 0) {
        wxImage image = m_bmpSide.ConvertToImage().Scale(m_nWidth, m_nHeight);
        dc.DrawBitmap(wxBitmap(image), m_nX, m_nY, true);
    } else {
        dc.DrawBitmap(m_bmpSide, m_nX, m_nY, true);
    }
}

void CNewWizDialog::OnWizardNext() {
    CNewWizPage* active = GetActivePage();
    GUI_ASSERT_QUIT(active != nullptr);
    int next = active->OnWizardNext();
    if (next == -1) return;
    CNewWizPage* target = nullptr;
    if (next == 0) {
        int index = GetPageIndex(active);
        GUI_ASSERT_QUIT(index != -1);
        target = GetPage(index + 1);
    } else {
        target = GetPageByResourceID(static_cast<unsigned>(next));
    }
    if (target == nullptr || !ActivatePage(target)) return;
    if (target == GetLastPage()) EnableFinish(TRUE);
    EnableBack(TRUE);
    EnableCancel(TRUE);
}

void CNewWizDialog::OnWizardBack() {
    CNewWizPage* active = GetActivePage();
    GUI_ASSERT_QUIT(active != nullptr);
    int back = active->OnWizardBack();
    if (back == -1) return;
    CNewWizPage* target = nullptr;
    if (back == 0) {
        int index = GetPageIndex(active);
        GUI_ASSERT_QUIT(index != -1);
        target = GetPage(index - 1);
    } else {
        target = GetPageByResourceID(static_cast<unsigned>(back));
    }
    if (target == nullptr || !ActivatePage(target)) return;
    if (target == GetFirstPage()) {
        EnableBack(FALSE);
        EnableFinish(FALSE);
    }
    EnableNext(TRUE);
    EnableCancel(TRUE);
}

void CNewWizDialog::OnWizardFinish() {
    CNewWizPage* active = GetActivePage();
    if (active != nullptr && !active->OnKillActive()) return;
    for (CNewWizPage* page : pages_) {
        if (page->m_bCreated && !page->OnWizardFinish()) return;
    }
    if (!UpdateData(TRUE)) return;
    EndDialog(ID_WIZFINISH);
}

void CNewWizDialog::OnCancel() {
    GUI_ASSERT_QUIT(GetHandle() != nullptr);
    SetAbort(TRUE);
    for (CNewWizPage* page : pages_) {
        if (page->m_bCreated && !page->OnQueryCancel()) return;
    }
    EndDialog(IDCANCEL);
}

void CNewWizDialog::OnWizardHelp() {
    CNewWizPage* active = GetActivePage();
    GUI_ASSERT_QUIT(active != nullptr);
    if (!active->ShowPageHelp()) ShowHelpTopic(m_nHelpID, this);
}

void CNewWizDialog::OnCharHook(wxKeyEvent& event) {
    if (!event.HasAnyModifiers() && event.GetKeyCode() == WXK_F1) {
        OnWizardHelp();
        return;
    }
    event.Skip();
}
