// Starting the job windows: the thread records of a thread list, the
// starters of the job definition window thread, the job property sheet and
// the schedule dialog run on the calling thread, and the parameters of the
// QMT job list's worker.
//
// Every starter makes the thread suspended, completes its record and lists
// it (the records of ended threads dropped first) before the thread runs:
// Resume only queues InitInstance, so the thread never sees a half-filled
// record. The started window reports its end with ID_THREAD_EXITED_REPLY
// to the owner window.
#pragma once

#include <functional>
#include <memory>

#include "core/joblists/job_window_modes.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "shell/thread_info.h"
#include "ui/thread_messages.h"
#include "ui/window_thread.h"

class CReplicationDoc;
class wxWindow;
struct container_handle;
struct query_context;

// What the starters need of the job definition window thread
// (CNewReplication): its start values and its record.
class ADMINCONSOLE_API JobDefinitionThread : public ui::WindowThread {
  public:
    // A new job (modes 131, 136, 137, 150).
    virtual void SetNewJobInfo(int mode, int direction, int thirdValue,
                               const ui::WindowRef& owner) = 0;
    // A job of a container (mode 130).
    virtual void SetContainerJobInfo(int containerAction, const CString& containerJob,
                                     const CString& containerId, BOOL useTemplate, int direction,
                                     const ui::WindowRef& owner) = 0;
    // An existing job.
    virtual void SetJobInfo(int mode, const CString& jobId, const ui::WindowRef& owner) = 0;
    // The container a container window saves into, held by the window that
    // started it (the container editor), which ends its job windows before
    // it frees the handle. Null: the window opens the container its id
    // names in the console's container directory.
    void SetContainerHandle(container_handle* container) { m_container = container; }
    container_handle* GetContainerHandle() const { return m_container; }
    // The record of the thread in its starter's list; not owned.
    void SetThreadInfo(const std::shared_ptr<CThreadInfo>& record) { m_threadInfo = record; }
    std::shared_ptr<CThreadInfo> GetThreadInfo() const { return m_threadInfo.lock(); }

  private:
    std::weak_ptr<CThreadInfo> m_threadInfo;
    container_handle* m_container = nullptr;
};

// Makes the job definition window thread, suspended; the job definition
// windows install theirs. Without one a starter reports that the window
// cannot be made. Returns the one it replaced.
using JobDefinitionThreadFactory = std::function<std::shared_ptr<JobDefinitionThread>()>;
ADMINCONSOLE_API JobDefinitionThreadFactory
SetJobDefinitionThreadFactory(JobDefinitionThreadFactory factory);

// A new record in `record`; FALSE after the out-of-memory box.
ADMINCONSOLE_API BOOL InitThreadInfo(std::shared_ptr<CThreadInfo>& record);

ADMINCONSOLE_API void StartNewReplication(int mode, int direction, int thirdValue,
                                          const ui::WindowRef& owner, ThreadList* list);
ADMINCONSOLE_API void StartNewContainerReplication(int containerAction, const CString& containerJob,
                                                   const CString& containerId, BOOL useTemplate,
                                                   int direction, const ui::WindowRef& owner,
                                                   ThreadList* list);
// The same on an open container handle (the job by its index, -1 for a new
// job): the job window writes into that handle, on the GUI thread as every
// window thread does, so the handle needs no lock.
ADMINCONSOLE_API void StartNewContainerReplication(int containerAction, int containerJob,
                                                   container_handle* container, BOOL useTemplate,
                                                   int direction, const ui::WindowRef& owner,
                                                   ThreadList* list);
// Fills the caller's record (allocated with InitThreadInfo) and starts the
// window; the caller lists the record after this returns.
ADMINCONSOLE_API void StartJobWindowThread(int mode, const CString& jobId,
                                           const ui::WindowRef& owner,
                                           const std::shared_ptr<CThreadInfo>& record);

// The job property sheet and the schedule dialog, run modally on the
// calling thread by what the job definition windows install.
struct JobDialogRunners {
    // Runs the sheet with its caption, first on the page given, as a window
    // of `parent` (the job window it is opened from; null: none); FALSE
    // when it could not be made.
    std::function<BOOL(CReplicationDoc&, const CString& caption, int firstPage, wxWindow* parent)>
        runPropertySheet;
    std::function<void(CReplicationDoc&, BOOL viewOnly, BOOL isDistribution)> runSchedule;
};
ADMINCONSOLE_API JobDialogRunners SetJobDialogRunners(JobDialogRunners runners);

// "Upload Properties" or "Download Properties".
ADMINCONSOLE_API CString PropertiesCaption(BOOL isUpload);
// The sheet belongs to `parent`, the job window it is opened from: it stays
// over that window whichever window has the keyboard.
ADMINCONSOLE_API void DisplayPropertiesDialog(CReplicationDoc& document,
                                              wxWindow* parent = nullptr);
ADMINCONSOLE_API void DisplayScheduleDialog(CReplicationDoc& document, BOOL viewOnly,
                                            BOOL isDistribution);

// What the QMT job list hands its list worker; the worker owns it.
class ADMINCONSOLE_API CListWorkerParams {
  public:
    CListWorkerParams() = default;
    CString text;
    int value = 0;
    query_context* query = nullptr;
    ui::WindowRef view;
    int flag = 0;
};
