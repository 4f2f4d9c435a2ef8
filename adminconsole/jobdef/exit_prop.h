// The "On Exit" page: what happens when a job ends, for each completion
// status (Success, Error, Abort): no exit procedure, an e-mail, a custom
// command with parameters, or a list of the transferred files, and whether
// the completion goes to the controller's system log. The page keeps all
// three statuses and shows one at a time through one of three child
// panels. The job sheet, the distribution sheet and the rollback sheets
// use it; the owner decides which keys it reads and writes.
//
// Exit commands are stored as typed: only the job engine runs them, split
// by the system's quoting rules and without a shell.
#pragma once

#include "controls/button_st.h"
#include "controls/report_list_ctrl.h"
#include "controls/sort_listctrl.h"
#include "controls/tab_page.h"
#include "core/jobdef/exit_settings.h"
#include "core/shell/console_api.h"
#include "jobdef/job_prop_sheet.h"
#include "jobdef/page_owners.h"
#include "ui/vocabulary.h"

enum ExitPageIds : int {
    IDD_EXIT_PROP = 201,
    IDD_EXIT_EMAIL = 222,
    IDD_EXIT_CUSTOM = 223,
    IDD_EXIT_FILE_LIST = 335,
    IDC_EXIT_GROUP = 1509,
    IDC_EXIT_STATUS = 1203,
    IDC_EXIT_PROPAGATE = 1213,
    IDC_EXIT_NONE = 1072,
    IDC_EXIT_EMAIL = 1073,
    IDC_EXIT_CUSTOM = 1074,
    IDC_EXIT_FILE_LIST = 1633,
    IDC_EXIT_REPORT_EVENT = 1517,
    // Custom panel.
    IDC_CUSTOM_COMMAND = 1064,
    IDC_CUSTOM_PARAMETERS = 1065,
    // E-mail panel.
    IDC_EMAIL_RECIPIENTS = 1062,
    IDC_EMAIL_REPORTS = 30099,
    IDC_EMAIL_ATTACHMENTS = 1210,
    IDC_EMAIL_BROWSE = 1320,
    IDC_EMAIL_ADD = 1208,
    IDC_EMAIL_REMOVE = 1209,
    // File-list panel.
    IDC_FILE_LIST_NONE = 1013,
    IDC_FILE_LIST_MAIL = 1627,
    IDC_FILE_LIST_EXECUTE = 1628,
    IDC_FILE_LIST_TEMPLATE = 1631,
    IDC_FILE_LIST_TEMPLATE_BROWSE = 1632,
    IDC_FILE_LIST_DIRECTORY = 1208,
    IDC_FILE_LIST_DIRECTORY_BROWSE = 1321,
    IDC_FILE_LIST_RECIPIENTS_GROUP = 1634,
    IDC_FILE_LIST_RECIPIENTS_LABEL = 1068,
    IDC_FILE_LIST_RECIPIENTS = 1062,
};

// The page's tab text: the template's, or the one a distribution or
// rollback sheet names.
enum class ExitPageCaption : int { OnExit, CenterExit, EdgeExit };

class ADMINCONSOLE_API CExitCustomDialog : public CTabPageES {
  public:
    CExitCustomDialog();
    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

    CString m_command;
    CString m_parameters;
};

class ADMINCONSOLE_API CExitEmailDialog : public CTabPageES {
  public:
    CExitEmailDialog();
    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

    CString m_recipients;
    ExitReportVariant m_variant = ExitReportVariant::Job;
    BOOL m_hide_browse = FALSE;
    CReportListCtrl m_reports;
    CSortListCtrl m_attachments;
    CButtonST m_browse;
    CButtonST m_add;
    CButtonST m_remove;
};

class ADMINCONSOLE_API CExitFileListDlg : public CTabPageES {
  public:
    CExitFileListDlg();
    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

    void SetActionType(const CString& word) { m_action = FileListActionIndex(word); }
    CString GetActionType() const { return FileListActionWord(m_action); }
    void RefreshAction();

    int m_action = 0;
    CString m_template;
    CString m_directory;
    CString m_recipients;

  private:
    void OnBrowse(bool directory);
};

class ADMINCONSOLE_API CExitProp : public CJobPage {
  public:
    explicit CExitProp(ExitPageCaption caption = ExitPageCaption::OnExit);

    // A distribution's or rollback's page (instead of SetDocument).
    void SetExitOwner(IExitPageOwner* owner, BOOL edgePage = FALSE) {
        m_owner = owner;
        m_edge_page = edgePage;
    }

    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    ExitSettings m_settings;
    int m_status = kExitSuccess;
    int m_choice = kExitNone;
    int m_event = 0;
    BOOL m_view_only = FALSE;
    ExitPageContext m_context;

    CExitEmailDialog m_email;
    CExitCustomDialog m_custom;
    CExitFileListDlg m_file_list;

    // What the handlers do, callable from tests as the controls call them.
    void OnExitType();
    void OnStatusChanged();
    void OnEventCheck();
    void OnPropagateAll();

  private:
    BOOL DeriveContext();
    void CreatePanels();
    void ShowPanel(int type);
    void FillPanel(int type, int status);
    BOOL StorePanel(int status);
    // Warns about an empty field of the shown panel; FALSE when one is.
    BOOL CheckShownPanel();

    IExitPageOwner* m_owner = nullptr;
    BOOL m_edge_page = FALSE;
    BOOL m_switching = FALSE;
    int m_shown = kExitNone;  // the panel on show
};
