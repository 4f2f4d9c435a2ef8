// The job definition window thread: every window in which an operator
// views, creates, resubmits, rolls back or stores a job runs on a window
// thread of its own. The thread prepares the documents its window mode
// needs (the job fetched from the center, a template, the user's defaults,
// a container's job file or the wizard's results), runs the definition
// dialog that fits the mode, modal to this thread only, tells its owner
// window when the dialog ended with OK (WM_COMMAND 1000) and reports its own
// end (ID_THREAD_EXITED_REPLY), unless the console closed it.
//
// The distribution and rollback documents and dialogs, the template dialog
// and the new-job wizard are built by the windows of their own; the thread
// reaches them through JobWindowParts, whose stand-ins fail with the
// message the preparation shows for a failed read, or open a stand-in
// window with the caption of the window they stand for.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/jobdef/new_job_wizard_flow.h"
#include "core/joblists/job_window_modes.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "joblists/job_window_threads.h"
#include "ui/vocabulary.h"

class CDebugClass;
class CReplicationDoc;
class CDistributionDoc;
struct container_handle;
struct nodelink_session;

// What the owner window is told when a definition dialog ended with OK:
// WM_COMMAND with this id, so that its job list refreshes.
inline constexpr unsigned kWmCommand = 0x0111;
inline constexpr int ID_DEFINITION_DONE = 1000;

// The client library calls of the thread; a member left empty is the
// library's own on the console's session.
struct JobWindowCalls {
    // *buffer freed with freeBuffer.
    std::function<int(int level, const char* jobId, char** buffer, int* length)> getJob;
    std::function<int(int level, const char* jobId, char** job, int* jobLength, char** nodes,
                      int* nodeLength, char*** files, int* fileCount)>
        getSprdJob;
    std::function<int(char* job, char* nodes, char** files, int fileCount)> freeSprdJob;
    std::function<void(void* buffer)> freeBuffer;
};
ADMINCONSOLE_API JobWindowCalls SetJobWindowCalls(JobWindowCalls calls);

// The four results of a distribution fetch, freed together.
struct DistributionBuffers {
    char* job = nullptr;
    int jobLength = 0;
    char* nodes = nullptr;
    int nodeLength = 0;
    char** files = nullptr;
    int fileCount = 0;
};

// A distribution's document and its definition dialog.
class ADMINCONSOLE_API DistributionWindow {
  public:
    virtual ~DistributionWindow() = default;
    virtual BOOL GetDataFromBuffer(const DistributionBuffers& buffers, int flag) = 0;
    virtual BOOL ReadDefaults() = 0;
    virtual BOOL LoadTemplate(uint32_t objectKind, const char* name) = 0;
    // Run type scheduled, the schedule record released (run immediately),
    // no execution window.
    virtual void ResetSchedule() = 0;
    virtual BOOL SetScheduleProperties() = 0;
    virtual void SetViewOnly(BOOL viewOnly) = 0;
    // The wizard's distribution: name, description, edges, source, and the
    // edges' job (logic, credentials, target) set in the configuration.
    virtual BOOL ApplyWizardResults(const WizardResults& results, const CString& centerName) = 0;
    virtual int GetControllerPlatform() const = 0;
    // The distribution's document, which a rollback of it starts from.
    virtual CDistributionDoc* Document() { return nullptr; }
    // SetData, SetJobWindowParams and the modal run; IDCANCEL when SetData
    // refused the mode.
    virtual int RunDialog(int mode, const CString& jobId, container_handle* container,
                          int containerAction, int containerJob) = 0;
};

// A rollback's document and its submission dialog.
class ADMINCONSOLE_API RollbackWindow {
  public:
    virtual ~RollbackWindow() = default;
    // 153: the fetched rollback job, view-only.
    virtual BOOL ReadRollbackJob(const char* buffer) = 0;
    // 154: a rollback of the job.
    virtual BOOL LinkJob(CReplicationDoc* document, const CString& jobId, int direction) = 0;
    // 155: the fetched distribution rollback, view-only.
    virtual BOOL ReadDistributionRollback(const DistributionBuffers& buffers) = 0;
    // 156: a rollback of the distribution.
    virtual BOOL LinkDistribution(DistributionWindow* distribution) = 0;
    virtual int RunDialog(int mode, const CString& jobId) = 0;
};

// The template the operator chose in the template dialog's load mode.
struct TemplateChoice {
    uint32_t type = 0;
    int onController = 0;
    int common = 0;
    CString name;
};

struct JobWindowParts {
    std::function<std::unique_ptr<DistributionWindow>()> newDistribution;
    std::function<std::unique_ptr<RollbackWindow>(bool distribution)> newRollback;
    // The template dialog in its load mode; IDOK with the choice.
    std::function<int(BOOL showDistribution, TemplateChoice& choice)> chooseTemplate;
    // The new-job wizard; ID_WIZFINISH (12325) with its results.
    std::function<int(WizardResults& results)> runWizard;
};
ADMINCONSOLE_API JobWindowParts SetJobWindowParts(JobWindowParts parts);

class ADMINCONSOLE_API CNewReplication : public JobDefinitionThread {
  public:
    CNewReplication();
    ~CNewReplication() override;

    void SetJobInfo(int mode, const CString& jobId, const ui::WindowRef& owner) override;
    // The third start value is not used: it never took effect.
    void SetNewJobInfo(int mode, int direction, int thirdValue,
                       const ui::WindowRef& owner) override;
    // The container is named by its name in the console's container
    // directory; the job by its index in the container, as text.
    void SetContainerJobInfo(int containerAction, const CString& containerJob,
                             const CString& containerId, BOOL useTemplate, int direction,
                             const ui::WindowRef& owner) override;

    // Prepares the documents and runs the dialog: 1 when it ran to its end,
    // whatever the operator did; 0 when a document could not be allocated
    // or a rollback document could not be prepared.
    int RunModelessDialog();

    // What the dialogs and their ends left behind, for the tests.
    int GetMode() const { return m_mode; }
    int GetDirection() const { return m_direction; }
    int GetDialogResult() const { return m_dialog_result; }
    int GetControllerPlatform() const { return m_controller_platform; }

  protected:
    BOOL InitInstance() override;
    void OnThreadMessage(const ui::ThreadMessage& message) override;
    void OnTerminate(uintptr_t wParam);
    void OnSetFocus();
    // Tells the owner window that a definition dialog ended with OK.
    virtual void PostDefinitionDone();
    // Runs the upload or the download dialog on the document; its result.
    virtual int RunJobDialog(CReplicationDoc& document, bool upload, container_handle* container);

  private:
    struct Run;
    void Prepare(Run& run);
    void PrepareFetchedJob(Run& run);
    void PrepareDistribution(Run& run);
    void PrepareTemplate(Run& run);
    void PrepareWizard(Run& run);
    void PrepareContainer(Run& run);
    void PrepareDefaults(Run& run);
    // The controller platform: the document's when connected, else the
    // operator's choice. The dialog result.
    int ChooseControllerPlatform(CReplicationDoc& document);
    int RunDefinitionDialog(Run& run);
    int LoadTemplate(CReplicationDoc& document, int onController, int common, const CString& name);
    int GetTemplate(CReplicationDoc& document, BOOL flag);

    CString m_job_id;
    BOOL m_use_template = FALSE;
    int m_direction = 1;
    int m_mode = 0;
    ui::WindowRef m_owner;
    int m_terminating = 0;
    int m_ended = 0;
    CString m_container_id;
    int m_container_action = 0;
    int m_container_job = 0;
    std::unique_ptr<CDebugClass> m_debug;
    int m_dialog_result = IDOK;
    int m_controller_platform = 0;
};

// Makes the job definition window thread the starters start.
ADMINCONSOLE_API void InstallJobDefinitionWindows();
