// The change-password wizard's own pages: the hosts on which the password
// changes, the account's credentials (whose Next button is the Run button)
// and the progress report, which starts the run when it is shown, follows
// it on a timer, offers Stop and finishes the wizard.
#pragma once

#include <wx/textctrl.h>
#include <wx/timer.h>

#include "controls/button_st.h"
#include "controls/new_wiz_dialog.h"
#include "controls/progress_ctrl_busy.h"
#include "controls/sort_listctrl.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

class CVxAdminToolsPasswordUtilWizard;

class ADMINCONSOLE_API CVxAdminToolsWizardPswUtilMachines : public CNewWizPage {
  public:
    CVxAdminToolsWizardPswUtilMachines();

    BOOL OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;
    void DoDataExchange(ui::DataExchange& dx) override;

    // The rows of the list, or the hosts read from the defaults while the
    // page has not been made.
    CStringArray GetHostNames() const;

    CSortListCtrl m_list;
    CButtonST m_add;
    CButtonST m_remove;
    CStringArray m_strings_array;

  private:
    CString HostsText() const;
};

class ADMINCONSOLE_API CVxAdminToolsWizardPswUtilCredentials : public CNewWizPage {
  public:
    CVxAdminToolsWizardPswUtilCredentials();

    BOOL OnInitDialog() override;
    void OnSetActive() override;
    BOOL OnKillActive() override;
    int OnWizardNext() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void UpdateNextButton();

    CString m_user;
    CString m_domain;
    CString m_old_password;
    CString m_new_password;
    CString m_confirm_password;

  private:
    // Shows the message and gives the control the focus with its text
    // selected; -1.
    int Refuse(const CString& text, int controlId);
    // Asks whether to run for the identities the run will use.
    bool ConfirmRun();
};

class ADMINCONSOLE_API CVxAdminToolsWizardPswUtilReport : public CNewWizPage {
  public:
    CVxAdminToolsWizardPswUtilReport();
    ~CVxAdminToolsWizardPswUtilReport() override;

    BOOL OnInitDialog() override;
    void OnSetActive() override;
    BOOL OnKillActive() override;
    void OnDestroyPage() override;
    BOOL OnQueryCancel() override { return TRUE; }
    int OnWizardBack() override;
    int OnWizardNext() override;
    void DoDataExchange(ui::DataExchange& dx) override;

    void OnTimer(wxTimerEvent& event);
    void OnButtonAbortPsw();
    // The buttons from the stopped flag.
    void UpdateButtons();

    CProgressCtrlBusy m_progress;
    int m_keep_report = 1;
    CString m_report_path;
    int m_stopped = 0;

  private:
    CVxAdminToolsPasswordUtilWizard* Wizard() const;
    void RepaintProgress();
    // The run has ended: the buttons, and the page's title says how.
    void OnRunEnded();

    wxTimer m_timer;
};
