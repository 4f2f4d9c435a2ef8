// The base of every page shown on a tab (a job's include and exclude tabs,
// a host's tabs): a child window built from its template that can check
// and save its data, be switched on and off as a whole, and show data
// only (then it always validates and saves nothing). Enter moves to the
// next control; Enter and Escape never close anything from inside a page.
//
// Its controls' events stay in the page unless it forwards them: commands
// (buttons, boxes, edits, menus), notifications (lists, trees, spin
// buttons) and the events of the other controls (the WidgetPack
// controls') each have their own flag, and a forwarded event goes, after
// the page's own handling, to the window the page is shown for: the parent
// of its tab control, or its own parent.
#pragma once

#include <wx/panel.h>

#include "core/shell/console_api.h"
#include "ui/template_host.h"
#include "ui/vocabulary.h"

// What holds a page on a tab: told when the page goes first, so that it
// never keeps a dead page.
class ADMINCONSOLE_API TabPageHolder {
  public:
    virtual void ForgetPage(wxWindow* page) = 0;

  protected:
    ~TabPageHolder() = default;
};

class ADMINCONSOLE_API CTabPageES : public wxPanel, public ui::TemplateHost {
  public:
    CTabPageES();
    explicit CTabPageES(int templateId);
    explicit CTabPageES(const ui::DialogTemplate& dialogTemplate);
    ~CTabPageES() override;

    // Makes the page's window and controls as a child of parent (hidden)
    // and runs OnInitDialog. FALSE without a template.
    BOOL CreatePage(wxWindow* parent);
    virtual BOOL OnInitDialog();

    // Saves and checks the page's data; always TRUE while view-only or
    // without a window.
    virtual BOOL ValidatePage();
    // Derived pages write their data here, unless view-only.
    virtual BOOL SavePage();
    // Switches the page's controls on or off.
    virtual void EnablePage(BOOL enable);
    void SetViewOnly(BOOL viewOnly) { m_bViewOnly = viewOnly; }
    BOOL GetViewOnly() const { return m_bViewOnly; }

    // The window forwarded events go to.
    wxWindow* GetForwardTarget() const;

    // Set by the control that shows the page.
    void SetHolder(TabPageHolder* holder) { holder_ = holder; }

    wxWindow* HostWindow() override { return this; }
    bool ProcessEvent(wxEvent& event) override;

  protected:
    BOOL m_bViewOnly = FALSE;
    bool m_bForwardCommands = false;
    bool m_bForwardCmdMsg = false;
    bool m_bForwardNotify = false;

  private:
    void OnCharHook(wxKeyEvent& event);

    int templateId_ = 0;
    TabPageHolder* holder_ = nullptr;
};
