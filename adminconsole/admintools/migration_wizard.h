// The edition migration wizard: it moves a center's QMT environment to the
// J-5 edition by arming the migration trigger in the center's registry,
// restarting the center's scheduler (which migrates when it starts and
// finds the trigger armed), waiting for the trigger to change, showing the
// migration log, and reconnecting the console.
//
// The wizard owns the run's record and its worker and stays until the
// worker has ended: closing it sets the abort flag and waits for the
// worker, serving the worker's sends to the report text.
#pragma once

#include <wx/textctrl.h>
#include <wx/timer.h>

#include <memory>
#include <mutex>

#include "admintools/migration_run.h"
#include "admintools/wizard_welcome.h"
#include "controls/new_wiz_dialog.h"
#include "controls/progress_ctrl_busy.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

class CTreeNode;
class CCommunication;
class CVxAdminToolsMigrationWizard;
struct nodelink_session;
namespace ui {
class WorkerThread;
}

enum : int {
    IDD_MIGRATION_WIZARD = 5040,
    IDD_MIGRATION_REPORT = 5041,
    IDB_MIGRATION_SIDE = 5041,
    IDI_MIGRATION_WIZARD = 8055,
    IDC_MIGRATION_PROGRESS = 21016,
    IDC_MIGRATION_KEEP = 21022,
    IDC_MIGRATION_PATH = 21025,
    IDC_MIGRATION_REPORT = 21028,
};

inline constexpr int kMigrationHelpId = 96;
inline constexpr int kMigrationProgressTimer = 9435;

// The welcome page, whose "&Run >" needs an administrator's session: the
// run restarts a service on the center.
class ADMINCONSOLE_API CVxAdminToolsMigrationWelcome : public CVxAdminToolsWizardWelcome {
  public:
    void OnSetActive() override;
};

class ADMINCONSOLE_API CVxAdminToolsWizardMigrationReport : public CNewWizPage {
  public:
    CVxAdminToolsWizardMigrationReport();
    ~CVxAdminToolsWizardMigrationReport() override;

    BOOL OnInitDialog() override;
    void OnSetActive() override;
    void OnDestroyPage() override;
    int OnWizardBack() override;
    int OnWizardNext() override;
    void DoDataExchange(ui::DataExchange& dx) override;

    void OnTimer(wxTimerEvent& event);
    // The idle update: Finish, Close and Back from the run's state.
    void OnUpdateProgress();

    CProgressCtrlBusy m_progress;
    int m_keep = 1;
    CString m_reportPath;
    int m_finished = 0;
    int m_restartAnsweredSeen = 0;

  private:
    CVxAdminToolsMigrationWizard* Wizard() const;
    void RepaintProgress();

    wxTimer m_timer;
};

class ADMINCONSOLE_API CVxAdminToolsMigrationWizard : public CNewWizDialog,
                                                      public MigrationRunOwner {
  public:
    explicit CVxAdminToolsMigrationWizard(wxWindow* parent = nullptr);
    ~CVxAdminToolsMigrationWizard() override;

    BOOL AddPages();
    BOOL OnInitDialog() override;
    int DoModal() override;
    // Close: ends a run's wait and waits for its worker before the base.
    void OnCancel() override;
    void OnDestroy();

    BOOL InitData();
    BOOL GetValues();
    BOOL GetMigrationRegistry(int& value) override;
    bool IsUnixCenter() const override;
    BOOL SetMigrationConfOnServer(const CString& value);
    BOOL Save(BOOL yes);
    void SetReportCtrl(wxTextCtrl* control);
    BOOL RunServices();
    int GetExecutionStatus() const;
    void ResetExecutionStatus();
    CString GetUniqueReportName();
    void SetKeepReport(BOOL keep);
    void ClearReports();
    BOOL RestablishConnection();
    void OnRestartCommunicationAnswer() { m_restartAnswered = 1; }
    // Whether a run's worker is still going; the wait for it serves its
    // sends.
    bool IsWorkerRunning() const;
    void JoinWorker();

    CTreeNode* m_node = nullptr;
    CString m_regKeyPath;
    CString m_regValueName;
    CString m_regValue;
    CString m_localReport;
    CString m_remoteExecLog;
    CString m_command;
    CString m_commandParams;
    CString m_remoteMigrationLog;
    CString m_keptReportName;
    CToolsWizardData m_data;
    CVxAdminToolsMigrationWelcome m_welcomePage;
    CVxAdminToolsWizardMigrationReport m_reportPage;
    wxTextCtrl* m_reportEdit = nullptr;
    int m_keepReport = 1;
    int m_restartAnswered = 0;
    // The error text of the last failed trigger write.
    CString m_saveError;

  private:
    CCommunication* Connection() const;
    nodelink_session* Session() const;
    void Fail(const CString& text);
    // The host path of a local directory joined with a file name.
    BOOL MapToHost(const CString& localDir, const CString& name, CString& mapped,
                   const CString& failure);
    void DeleteOnHost(const CString& path);

    std::shared_ptr<ui::WorkerThread> m_worker;
    // The trigger's text, written by the worker's reads too.
    mutable std::mutex m_regLock;
    bool m_destroyed = false;
};

// What the host's Tools page calls: the wizard for the host, modal over
// the parent.
ADMINCONSOLE_API int RunMigrationWizard(CTreeNode* node, wxWindow* parent);
