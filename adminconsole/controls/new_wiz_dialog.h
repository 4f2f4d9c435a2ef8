// The console's wizards: a dialog that owns an ordered list of pages and
// shows one at a time over a placeholder control of its template, driving
// Back, Next, Finish, Cancel and Help; and the base of its pages, child
// windows made the first time they are shown and asked, through virtual
// operations, whether they may be left, where Back and Next lead and
// whether the wizard may finish or be cancelled.
//
// The pages are the derived wizard's (usually its members, declared after
// the wizard's base so that they go first); the wizard only points at them.
// When the wizard's run ends its pages are closed: each is hidden and
// forgotten as created, and a wizard run again makes them afresh (their
// OnInitDialog and OnCreatePage run again).
#pragma once

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/panel.h>

#include <vector>

#include "ui/dialog.h"
#include "ui/template_host.h"

class CNewWizDialog;

class ADMINCONSOLE_API CNewWizPage : public wxPanel, public ui::TemplateHost {
  public:
    explicit CNewWizPage(int templateId);
    explicit CNewWizPage(const ui::DialogTemplate& dialogTemplate);
    ~CNewWizPage() override;

    // Once, right after the page was made; FALSE stops its activation.
    virtual BOOL OnCreatePage() { return TRUE; }
    // Before the page is closed with the wizard.
    virtual void OnDestroyPage() {}
    // Before the page is hidden, closed or the wizard finishes; FALSE keeps
    // it.
    virtual BOOL OnKillActive() { return TRUE; }
    // After the page was placed and shown, before it gets the focus.
    virtual void OnSetActive() {}
    // For every made page on Cancel; FALSE keeps the wizard open.
    virtual BOOL OnQueryCancel() { return TRUE; }
    // 0: the list's previous (next) page; -1: stay; any other value: the
    // resource id of the page to go to.
    virtual int OnWizardBack() { return 0; }
    virtual int OnWizardNext() { return 0; }
    // For every made page on Finish; FALSE stops finishing.
    virtual BOOL OnWizardFinish() { return TRUE; }
    // Loads the controls; the title font is made here.
    virtual BOOL OnInitDialog();

    void SetHelpID(int helpId) { m_nHelpID = helpId; }
    int GetHelpID() const { return m_nHelpID; }
    // FALSE without a help topic; otherwise opens it.
    BOOL ShowPageHelp();

    unsigned GetResourceID() const { return m_nDialogID; }
    BOOL IsCreated() const { return m_bCreated; }
    BOOL IsActive() const { return m_bActive; }
    CNewWizDialog* GetWizard() const { return m_pParent; }
    // The heading font: the toolkit's GUI font, bold, 13 pixels high.
    const wxFont& GetTitleFont() const { return m_LargeFont; }

    wxWindow* HostWindow() override { return this; }

  private:
    friend class CNewWizDialog;
    // Makes the window (the first time) and runs OnInitDialog; FALSE when
    // the page has no template.
    bool MakeWindow(CNewWizDialog* wizard);
    void OnCharHook(wxKeyEvent& event);

    wxFont m_LargeFont;
    CNewWizDialog* m_pParent = nullptr;
    int m_nHelpID = -1;
    BOOL m_bCreated = FALSE;
    BOOL m_bActive = FALSE;
    unsigned m_nDialogID = 0;
    bool windowMade_ = false;
};

class ADMINCONSOLE_API CNewWizDialog : public ui::Dialog {
  public:
    enum : int { ID_WIZBACK = 12323, ID_WIZNEXT = 12324, ID_WIZFINISH = 12325, ID_WIZHELP = 12326 };

    explicit CNewWizDialog(int templateId, wxWindow* parent = nullptr);
    explicit CNewWizDialog(const ui::DialogTemplate& dialogTemplate, wxWindow* parent = nullptr);
    ~CNewWizDialog() override;

    // Runs the wizard; its pages are closed when it ends.
    int DoModal() override;
    BOOL OnInitDialog() override;
    void OnCancel() override;

    void AddPage(CNewWizPage* page, unsigned resourceId);
    void SetPlaceholderID(unsigned id) { m_nPlaceholderID = id; }
    int GetPageCount() const { return static_cast<int>(pages_.size()); }
    CNewWizPage* GetPage(int index) const;
    int GetPageIndex(const CNewWizPage* page) const;
    int GetActiveIndex() const;
    CNewWizPage* GetActivePage() const;
    CNewWizPage* GetFirstPage() const;
    CNewWizPage* GetLastPage() const;
    CNewWizPage* GetNextPage() const;
    CNewWizPage* GetPageByResourceID(unsigned resourceId) const;

    BOOL ActivatePage(CNewWizPage* page);
    BOOL DeactivatePage();
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CNewWizPage* page);
    BOOL SetActivePageByID(unsigned resourceId);
    void ActivateNextPage();

    void EnableBack(BOOL enable) { EnableButton(ID_WIZBACK, enable); }
    void EnableNext(BOOL enable) { EnableButton(ID_WIZNEXT, enable); }
    void EnableFinish(BOOL enable) { EnableButton(ID_WIZFINISH, enable); }
    void EnableCancel(BOOL enable) { EnableButton(IDCANCEL, enable); }
    void EnableButton(int id, BOOL enable);
    void ShowButton(int id, BOOL show);
    void SetTitle(const wxString& text) override;
    void SetTitle(int stringId);
    void SetNextText(const CString& text) { SetControlText(text, ID_WIZNEXT); }
    void SetFinishText(const CString& text) { SetControlText(text, ID_WIZFINISH); }
    void SetFinishText(int stringId);
    void SetControlText(const CString& text, int id);
    BOOL UpdateActivePageData();

    void SetAbort(BOOL abort);
    BOOL GetAbort() const { return m_bAbort; }
    // TRUE without a window; otherwise serves the waiting events (so that
    // Cancel can be pressed) and answers the abort flag, which stays set
    // until SetAbort (FALSE).
    BOOL CheckCancelButton();

    void SetHelpID(int helpId) { m_nHelpID = helpId; }
    BOOL LoadBMP(int bitmapId);
    void FitBmpSize(BOOL stretched, int x, int y, int width, int height);

    // The buttons' commands.
    void OnWizardBack();
    void OnWizardNext();
    void OnWizardFinish();
    void OnWizardHelp();

  private:
    friend class CNewWizPage;
    void ForgetPage(CNewWizPage* page);
    void ActivateFirstPage();
    // What the end of the wizard's window does to its pages.
    void ClosePages();
    void OnPaint(wxPaintEvent& event);
    void OnCharHook(wxKeyEvent& event);

    std::vector<CNewWizPage*> pages_;
    unsigned m_nPlaceholderID = 0;
    BOOL m_bAbort = FALSE;
    int m_nHelpID = -1;
    wxBitmap m_bmpSide;
    BOOL m_bBmpLoaded = FALSE;
    BOOL m_bStretched = FALSE;
    int m_nX = 0;
    int m_nY = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    bool wired_ = false;
};
