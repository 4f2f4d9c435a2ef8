// Property sheets: a dialog of pages on tabs, each page built from a dialog
// template. A page's OnInitDialog runs the first time it is shown; leaving a
// page asks its OnKillActive, which saves and checks its data and can keep
// the page shown; OK asks the shown page, then runs every visited page's
// OnOK.
//
// In wizard mode the pages follow each other without tabs, under Back,
// Next (or Finish) and Cancel: Next and Back ask the shown page where to
// go, Finish ends the sheet with ID_WIZFINISH.
//
// Pages are not owned by the sheet: they are members of the sheet's class
// or live in the calling function, declared after the sheet so that they go
// first.
#pragma once

#include <wx/bookctrl.h>
#include <wx/panel.h>
#include <wx/propdlg.h>

#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/template_host.h"
#include "ui/vocabulary.h"

namespace ui {

class PropertySheet;

class ADMINCONSOLE_API PropertyPage : public wxPanel, public TemplateHost {
  public:
    explicit PropertyPage(int templateId);
    explicit PropertyPage(const DialogTemplate& dialogTemplate);
    ~PropertyPage() override;

    virtual BOOL OnInitDialog();
    virtual BOOL OnSetActive();
    // Saves and checks the page; FALSE keeps it shown.
    virtual BOOL OnKillActive();
    virtual void OnOK() {}
    virtual void OnCancel() {}
    // Wizard mode: where Next or Back leads, 0 for the adjacent page in
    // sheet order, -1 to stay, else the template id of the page to show.
    virtual int OnWizardNext() { return 0; }
    virtual int OnWizardBack() { return 0; }
    // FALSE keeps the wizard open.
    virtual BOOL OnWizardFinish() { return TRUE; }

    PropertySheet* GetSheet() const { return sheet_; }
    // The tab's text: the template's caption.
    CString GetTitle() const;
    bool IsInitialised() const { return initialised_; }

    wxWindow* HostWindow() override { return this; }

  private:
    friend class PropertySheet;
    bool CreatePage(PropertySheet* sheet, wxWindow* book);
    void Activate();

    int templateId_;
    PropertySheet* sheet_ = nullptr;
    bool initialised_ = false;
};

// The wizard's buttons, as SetWizardButtons combines them, and their ids.
enum WizardButtonFlag : unsigned { PSWIZB_BACK = 1, PSWIZB_NEXT = 2, PSWIZB_FINISH = 4 };
enum WizardButtonId : int {
    ID_WIZBACK = 12323,
    ID_WIZNEXT = 12324,
    ID_WIZFINISH = 12325,
};

class ADMINCONSOLE_API PropertySheet : public wxPropertySheetDialog {
  public:
    explicit PropertySheet(const CString& caption, wxWindow* parent = nullptr, int selectPage = 0);
    ~PropertySheet() override;

    void AddPage(PropertyPage* page);
    int GetPageCount() const { return static_cast<int>(pages_.size()); }
    PropertyPage* GetPage(int index) const;
    int GetActiveIndex() const;
    PropertyPage* GetActivePage() const;
    // Switches to the page unless the shown one refuses to be left.
    BOOL SetActivePage(int index);

    // Shows the sheet and waits: IDOK or IDCANCEL (or EndDialog's result);
    // -1 when a page has no template.
    virtual int DoModal();
    // Makes the sheet and its pages and shows the first page's data,
    // without showing the window. FALSE when a page has no template.
    BOOL CreateSheet();
    void EndDialog(int result);
    int GetResult() const { return result_; }

    virtual void OnOK();
    virtual void OnCancel();

    // Before the sheet is made.
    void SetWizardMode() { wizard_ = true; }
    // The window style the sheet is made with (title bar buttons).
    void SetCreateStyle(long style) { createStyle_ = style; }
    bool IsWizardMode() const { return wizard_; }
    // Which of Back, Next and Finish are offered; Finish takes Next's place.
    void SetWizardButtons(unsigned flags);
    unsigned GetWizardButtons() const { return wizardButtons_; }
    // The page made from that template; -1 when none is.
    int FindPageOfTemplate(int templateId) const;
    // What the wizard's buttons do.
    void PressWizardNext();
    void PressWizardBack();
    void PressWizardFinish();
    // A window thread's own sheet shows as a window of its own.
    bool Show(bool show = true) override;

  protected:
    wxBookCtrlBase* CreateBookCtrl() override;

  private:
    friend class PropertyPage;
    void CreateWizardButtons();
    // Shows the page a Next or Back answer names.
    void GoToWizardPage(int answer, int step);
    void ForgetPage(PropertyPage* page);
    void OnPageChanging(wxBookCtrlEvent& event);
    void OnPageChanged(wxBookCtrlEvent& event);
    // Ctrl+PgDn and Ctrl+PgUp (Ctrl+Tab, Ctrl+Shift+Tab) go through the
    // sheet's pages wherever the focus is, inner notebooks too.
    void OnSheetKey(wxKeyEvent& event);
    // A click on the tab strip's scroll arrows goes one page on.
    void OnTabStripClick(wxMouseEvent& event);
    // One page on (1) or back (-1), wrapping round, unless the shown page
    // refuses to be left.
    void StepPage(int step, bool wrap);

    CString caption_;
    wxWindow* parent_;
    int startPage_;
    std::vector<PropertyPage*> pages_;
    bool ended_ = false;
    int result_ = 0;
    bool wizard_ = false;
    bool removingPages_ = false;  // the book's page changes are no one's
    long createStyle_ = wxDEFAULT_DIALOG_STYLE;
    unsigned wizardButtons_ = PSWIZB_BACK | PSWIZB_NEXT;
};

}  // namespace ui
