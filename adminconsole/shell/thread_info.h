// The record of one job-window thread or child process in a window's
// thread list. Records are shared-owned: the list, a walk over it and the
// thread's own end may each hold one, so a handler that removes a record
// while a walk holds it never frees it under the walk. Destroying a record
// deletes its file.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/thread_messages.h"
#include "ui/waitable.h"

namespace ui {
class WindowThread;
}

// Kinds of the thread lists: what runs.
enum : int {
    kThreadKindDetails = 138,  // job details window thread
    kThreadKindProcess = 139,  // child process (a report viewer)
    kThreadKindReport = 140,   // job report window thread
};

class ADMINCONSOLE_API CThreadInfo : public std::enable_shared_from_this<CThreadInfo> {
  public:
    CThreadInfo();
    virtual ~CThreadInfo();
    CThreadInfo(const CThreadInfo&) = delete;
    CThreadInfo& operator=(const CThreadInfo&) = delete;

    // Takes the handle and id of a window thread that is about to start;
    // the thread marks this record finished at its end and tells the parent
    // window (ID_THREAD_EXITED_REPLY with the kind and the job id). Set
    // jobId, kind and parentWindow first; the record must be shared-owned.
    void AttachWindowThread(const std::shared_ptr<ui::WindowThread>& thread);

    // The thread's or process's handle: a window thread, a worker or a
    // child process.
    std::shared_ptr<ui::Waitable> handle;
    ui::DWORD threadId = 0;
    int jobId = 0;
    int kind = 0;
    ui::WindowRef parentWindow;
    // The thread's main window, or none.
    ui::WindowRef window;
    // The report file a report window shows; empty otherwise.
    CString reportName;
    // Deleted when the record is destroyed; empty for none.
    CString fileToDelete;
    // Set while a list operation ends the thread or process.
    int terminating = 0;
    // Set when the thread has ended, or after a process was ended.
    int finished = 0;
    // The process the record is of: a forked child's copy of the record is
    // not the child's to end.
    pid_t ownerProcess = getpid();
};

using ThreadList = std::vector<std::shared_ptr<CThreadInfo>>;
