// The propagate wizard: it copies chosen property sets of one host (the
// source) to the hosts checked in a copy of the hosts tree. Its pages: the
// target hosts, the property sets, the error policy, the alternate
// credentials and the run with its report. The source is connected and
// its property sets loaded, never shown, when the wizard opens.
#pragma once

#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/treebase.h>

#include <map>
#include <vector>

#include "admintools/local_host_forms.h"
#include "admintools/propagation_run.h"
#include "controls/new_wiz_dialog.h"
#include "controls/sort_listctrl.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

class CMyTreeCtrl;
class CTreeNode;
class CVxAdminPropagateWizard;
class wxTreeEvent;

enum : int {
    IDD_PROPAGATE_TREE = 5025,
    IDD_PROPAGATE_WIZARD = 5026,
    IDD_PROPAGATE_SETS = 5027,
    IDD_PROPAGATE_CREDENTIALS = 5028,
    IDD_PROPAGATE_RUN = 5029,
    IDD_PROPAGATE_ERRORS = 5031,
    IDB_PROPAGATE_SIDE = 5028,
    IDI_PROPAGATE_WIZARD = 5030,
    IDC_PROPAGATE_BUTTON = 29115,
    IDC_PROPAGATE_TREE = 29079,
    IDC_PROPAGATE_SETS_TITLE = 29080,
    IDC_PROPAGATE_SETS_LIST = 29081,
    IDC_PROPAGATE_CREDENTIALS_TITLE = 29082,
    IDC_PROPAGATE_USER1 = 29083,
    IDC_PROPAGATE_PASSWORD1 = 29084,
    IDC_PROPAGATE_DOMAIN1 = 29085,
    IDC_PROPAGATE_SSL1 = 29086,
    IDC_PROPAGATE_USER2 = 29087,
    IDC_PROPAGATE_PASSWORD2 = 29088,
    IDC_PROPAGATE_DOMAIN2 = 29089,
    IDC_PROPAGATE_SSL2 = 29090,
    IDC_PROPAGATE_ALT_PORT1 = 21001,
    IDC_PROPAGATE_PORT1 = 21002,
    IDC_PROPAGATE_ALT_PORT2 = 21003,
    IDC_PROPAGATE_PORT2 = 21004,
    IDC_PROPAGATE_ERRORS_TITLE = 29113,
    IDC_PROPAGATE_ABORT_ON_ERROR = 29110,
    IDC_PROPAGATE_SKIP_ON_ERROR = 29111,
    IDC_PROPAGATE_PROMPT_ON_ERROR = 29112,
    IDC_PROPAGATE_RUN_TITLE = 29092,
    IDC_PROPAGATE_LOG = 21030,
    IDC_PROPAGATE_SAVE_REPORT = 29116,
    IDC_PROPAGATE_ABORT = 29095,
};

inline constexpr int kPropagateHelpId = 94;
inline constexpr int kPropagateRunTimer = 999;

// The property-set list: one checkable row per offered kind.
class ADMINCONSOLE_API CManageTabsListCtrl : public CSortListCtrl {
  public:
    CManageTabsListCtrl();
    void SetAllowedSets(int mask) { m_allowed_sets = mask; }
    void InitData();
    // The kinds of the checked rows.
    int GetSelectedSets();

    int m_allowed_sets = 0;

  protected:
    bool RowsEditable() const override { return false; }
};

class ADMINCONSOLE_API CVxAdminWizardProppageTree : public CNewWizPage {
  public:
    CVxAdminWizardProppageTree();
    BOOL OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;

    CMyTreeCtrl* m_tree = nullptr;  // the copy, made on the page
    CMyTreeCtrl* m_hosts_tree = nullptr;
    std::vector<CTreeNode*> m_targets;

  private:
    CVxAdminPropagateWizard* Wizard() const;
    void OnSelChanging(wxTreeEvent& event);
    void OnItemExpanding(wxTreeEvent& event);
    void OnDeleteitemTreeWizard(wxTreeEvent& event);
    // The copied nodes' originals, item by item.
    void MapOriginals(const wxTreeItemId& copy, const wxTreeItemId& original);
    // Closes the open property sheets of the targets after one question;
    // FALSE when the operator keeps them.
    bool CloseOpenSheets();
    // Marks, from the item down, the copies of hosts that are the source
    // under another name, as the source's own copy is marked.
    void MarkSourceHostCopies(const wxTreeItemId& item);

    std::map<const CTreeNode*, CTreeNode*> m_originals;
    LocalHostForms m_local_forms;
};

class ADMINCONSOLE_API CVxAdminWizardPropageTabsList : public CNewWizPage {
  public:
    CVxAdminWizardPropageTabsList();
    BOOL OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void InitListData();

    CManageTabsListCtrl m_list;

  private:
    CVxAdminPropagateWizard* Wizard() const;
};

class ADMINCONSOLE_API CVxAdminWizardPropageErrorHandling : public CNewWizPage {
  public:
    CVxAdminWizardPropageErrorHandling();
    BOOL OnInitDialog() override;
    void OnSetActive() override;
    void DoDataExchange(ui::DataExchange& dx) override;

    int m_on_error = kPolicyAbort;
};

class ADMINCONSOLE_API CVxAdminWizardProppageGeneral : public CNewWizPage {
  public:
    CVxAdminWizardProppageGeneral();
    BOOL OnInitDialog() override;
    void OnSetActive() override;
    BOOL OnKillActive() override;
    void DoDataExchange(ui::DataExchange& dx) override;

    bool FirstSupplied() const { return !m_user1.empty() && !m_password1.empty(); }
    bool SecondSupplied() const { return !m_user2.empty() && !m_password2.empty(); }
    PropagationCredentials First() const;
    PropagationCredentials Second() const;

    CString m_user1, m_password1, m_domain1;
    int m_use_ssl1 = 0, m_use_alt_port1 = 0, m_port1;
    CString m_user2, m_password2, m_domain2;
    int m_use_ssl2 = 0, m_use_alt_port2 = 0, m_port2;
    BOOL m_initialised = FALSE;

  private:
    void OnAlternatePort(int checkId, int portId);
};

class ADMINCONSOLE_API CVxAdminWizardProppageRun : public CNewWizPage, public PropagationPage {
  public:
    CVxAdminWizardProppageRun();
    ~CVxAdminWizardProppageRun() override;
    BOOL OnInitDialog() override;
    void OnSetActive() override;
    BOOL OnKillActive() override;
    BOOL OnQueryCancel() override;
    int OnWizardNext() override;
    void OnDestroyPage() override;

    void Run();
    BOOL CreateNewLog();
    void OnSaveReport();
    // Save Report onto that path; the file dialog's answer.
    void SaveReportTo(const CString& chosen);
    void UpdateButtons();

    // The run's page.
    void Append(const CString& text, bool mark) override;
    bool StopRequested() override;
    BOOL ReconnectSource() override;
    int AskOnError(const CString& message) override;
    BOOL IsStopped();

    int m_stopped = 0;
    CString m_log_path;
    BOOL m_report_kept = FALSE;

  private:
    CVxAdminPropagateWizard* Wizard() const;
    wxTextCtrl* LogBox() const;
    void OnTimer(wxTimerEvent& event);

    wxTimer m_timer;
};

class ADMINCONSOLE_API CVxAdminPropagateWizard : public CNewWizDialog {
  public:
    explicit CVxAdminPropagateWizard(wxWindow* parent = nullptr);
    ~CVxAdminPropagateWizard() override;

    BOOL AddPages();
    BOOL OnInitDialog() override;
    int DoModal() override;
    void OnDestroy();
    BOOL ConnectToSelectedNode();
    void DeleteSelectedProperties();
    // The Propagate button: shown, enabled, the default.
    void ShowPropagate(bool show);
    void EnablePropagate(bool enable);
    void MakePropagateDefault(bool propagateIsDefault);

    CMyTreeCtrl* m_hosts_tree = nullptr;
    CTreeNode* m_source_node = nullptr;
    BOOL m_source_was_connected = FALSE;
    // The wizard ended as it opened: the source could not be had.
    bool m_closed_at_open = false;

    CVxAdminWizardProppageTree m_tree_page;
    CVxAdminWizardPropageTabsList m_sets_page;
    CVxAdminWizardPropageErrorHandling m_error_page;
    CVxAdminWizardProppageGeneral m_credentials_page;
    CVxAdminWizardProppageRun m_run_page;

  private:
    void Fail(const CString& message);
    bool m_destroyed = false;
};

// What the hosts view runs for "Propagate To": the wizard over the parent
// for the source host of the tree.
ADMINCONSOLE_API int RunPropagateWizard(CMyTreeCtrl* tree, CTreeNode* source, wxWindow* parent);
