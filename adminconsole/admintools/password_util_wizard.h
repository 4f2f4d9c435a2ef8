// The change-password wizard: it changes the password stored for one
// account across a host's jobs, templates and other files. It writes the
// parameters file, runs the change-password utility on the host, shows
// the utility's report as it grows, can stop the run, and keeps the host
// list, user and domain as the host's defaults.
//
// The wizard owns the run's record and its worker. A run counts as ended
// only once its worker has ended: the record is reused, and the dialog
// goes, only after the worker was waited for, the wait serving the
// worker's sends to the report box.
#pragma once

#include <memory>

#include "admintools/password_util_run.h"
#include "admintools/psw_util_pages.h"
#include "admintools/wizard_welcome.h"
#include "controls/new_wiz_dialog.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "organizer/host_save_dir.h"
#include "ui/worker_thread.h"

class CTreeNode;
class CCommunication;
struct conf_handle;
class wxTextCtrl;

inline constexpr const char* kPasswordUtilCaption = "Change Password Wizard";

class ADMINCONSOLE_API CVxAdminToolsPasswordUtilWizard : public CNewWizDialog {
  public:
    explicit CVxAdminToolsPasswordUtilWizard(wxWindow* parent = nullptr);
    ~CVxAdminToolsPasswordUtilWizard() override;

    BOOL AddPages();
    BOOL OnInitDialog() override;
    int DoModal() override;
    void OnCancel() override;
    void OnDestroy();

    // The pages' operations.
    BOOL Run();
    int GetExecutionStatus() const { return m_data._status.load(); }
    void ResetExecutionState();
    void ClearReports();
    void SetReportCtrl(wxTextCtrl* control);
    CString GetRemoteReportName() const { return m_remote_report_file; }
    void SetKeepReport(BOOL keep) { m_keep_report = keep ? 1 : 0; }
    int GetKeepReport() const { return m_keep_report; }
    BOOL KillProcess();
    void OnSavePrompt();
    // The abort state the worker sees, beside the wizard base's.
    void SetRunAbort(BOOL abort);
    // Whether a run's worker is still going.
    bool IsWorkerRunning() const;
    // Waits for the worker, serving its sends, and forgets it.
    void JoinWorker();

    BOOL IsPasswordUtilVersion(CCommunication* connection);
    int GetNewExecutionVersion() const { return m_new_execution_version; }

    CTreeNode* m_node = nullptr;
    int m_new_execution_version = 1;
    conf_handle* m_run_conf = nullptr;
    conf_handle* m_defaults_conf = nullptr;
    CString m_local_params_file, m_remote_params_file;
    CString m_local_defaults_file, m_remote_defaults_file;
    CString m_local_report_file, m_remote_report_file;
    CString m_remote_exe;
    CString m_execution_params;
    CString m_remote_exit_file;
    CString m_local_user_exit_file, m_remote_user_exit_file;
    int m_keep_report = 1;
    wxTextCtrl* m_report_ctrl = nullptr;
    WorkingThreadStruct m_data;

    CVxAdminToolsWizardWelcome m_PageWelcome;
    CVxAdminToolsWizardPswUtilMachines m_PageMachines;
    CVxAdminToolsWizardPswUtilCredentials m_PageCredentials;
    CVxAdminToolsWizardPswUtilReport m_PageReport;

  private:
    BOOL InitData();
    BOOL GetValues();
    BOOL GetPasswordUtilConfFile();
    BOOL SetValuesInConf(BOOL bInDefaults);
    BOOL SetPasswordUtilConfOnServer(BOOL bInDefaults);
    BOOL PrepareNames();
    // The run's private directory on the host, made once for the dialog:
    // the parameters, exit and termination-request files lie in it, and
    // the report when the node's account is not root (the host's logs
    // directory is root's); such a kept report keeps the directory.
    BOOL MakeRunDirectory();
    CString InRunDirectory(const CString& reserved) const;
    // The host's name as it may stand in a file name.
    CString NamePart() const;
    // The host path of a local path (the console's own installation's
    // path mapped onto the host's root); FALSE after the error box.
    BOOL MapToHost(const CString& local, CString& mapped, const CString& failure);
    nodelink_session* Session() const;
    void Fail(const CString& text, BOOL appendStack = TRUE);
    void DeleteOnHost(const CString& path);

    HostSaveDir m_run_dir{"passwordutil"};
    std::shared_ptr<HostCalls> m_host;
    std::shared_ptr<ui::WorkerThread> m_worker;
    std::shared_ptr<PasswordUtilReportBox> m_report_box;
    bool m_destroyed = false;
    bool m_report_in_run_dir = false;
};

// What the host's Tools page calls: the wizard for the host, modal over
// the parent; the wizard's result (IDCANCEL when it could not be opened).
ADMINCONSOLE_API int RunPasswordUtilWizard(CTreeNode* node, wxWindow* parent);
