// One run of the change-password utility on a host, as the change-password
// wizard follows it: the working record shared by the dialog's thread and
// the run's worker, the worker's routine, its report cycle and the stop of
// a run, the names and the command line of a run, and the steps of the
// report page's progress indicator.
//
// The remote calls go through a replaceable table, so that the run can be
// followed against a scripted host. The report box is reached only through
// PasswordUtilReportBox: the wizard's box sends to the window, which does
// nothing once the window has gone.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

struct nodelink_session;
class HostCalls;

// The connection server's internal program that is the utility.
inline constexpr int kPasswordUtilImage = 7;
// Kill mode of a run that did not end on its termination request.
inline constexpr int kPasswordUtilKillMode = 1;
// The attempts of a stop before the run is killed.
inline constexpr int kPasswordUtilStopAttempts = 15;
// The pause after each report cycle and each stop attempt.
inline constexpr int kPasswordUtilCycleMs = 1000;

enum ExecutionStatus : int {
    es_in_progress = -1,
    es_failure = 0,
    es_execution_finished = 1,
    es_success_execution_before_report = 2,
    es_success_execution_plus_report = 3,
};

// The client library calls of a run. A member left null keeps the
// library's own; `pause` (milliseconds) sleeps by default.
struct PasswordUtilCalls {
    std::function<int(nodelink_session*, const char* remote, int* exists)> fileExist;
    std::function<int(nodelink_session*, const char* remote, const char* local)> getFile;
    std::function<int(nodelink_session*, const char* local, const char* remote)> putFile;
    std::function<int(nodelink_session*, const char* remote)> deleteFile;
    // Image 7, asynchronous, no logs; *id freed with freeBuffer.
    std::function<int(nodelink_session*, const char* parameters, char** id)> startAsync;
    // The executable, synchronous, no logs.
    std::function<int(nodelink_session*, const char* image, const char* parameters)> runSync;
    // *message freed with freeBuffer.
    std::function<int(nodelink_session*, const char* id, const char* exitFile, int* state,
                      int* exitStatus, char** message)>
        checkAsync;
    std::function<int(nodelink_session*, const char* id, int killMode, int* state)> killAsync;
    std::function<void(void*)> freeBuffer;
    std::function<void(int milliseconds)> pause;
    // The host's calls for the run's private directory.
    std::function<std::shared_ptr<HostCalls>(nodelink_session*)> hostCalls;
};

// Puts `calls` in place and returns the table in place before.
ADMINCONSOLE_API PasswordUtilCalls SetPasswordUtilCalls(PasswordUtilCalls calls);
// The table in use, every member set.
ADMINCONSOLE_API const PasswordUtilCalls& PasswordUtilRemote();

// The report page's box as a run writes it. Any thread; a box whose window
// has gone ignores what it is given.
class ADMINCONSOLE_API PasswordUtilReportBox {
  public:
    virtual ~PasswordUtilReportBox() = default;
    virtual bool Exists() = 0;
    // The text in place of the box's (after "--> " with mark set).
    virtual void SetText(const CString& text, bool mark) = 0;
    virtual void AppendText(const CString& text, bool mark) = 0;
    // The length of the text the box was last given (set and appended).
    virtual size_t TextLength() = 0;
};

// The record of one run. The dialog's thread fills it before the worker
// starts; from then on `_status`, `_bStarted` and `_abort` are shared
// atomics and `_execution_id` and `_error` are guarded by `lock`, which
// also serialises the report cycles of the worker and of a stop.
struct ADMINCONSOLE_API WorkingThreadStruct {
    WorkingThreadStruct() = default;
    ~WorkingThreadStruct();
    WorkingThreadStruct(const WorkingThreadStruct&) = delete;
    WorkingThreadStruct& operator=(const WorkingThreadStruct&) = delete;

    // The error text the report cycles add while the status is 0.
    void SetError(const CString& text);
    CString GetError();
    // The utility's own last word once the host reported its end: its exit
    // message, and its exit status when that is not 0. Shown after the
    // final report.
    void SetOutcome(const CString& text);
    CString GetOutcome();
    // The id of the asynchronous run (empty: none); replaces and frees the
    // previous one.
    void SetExecutionId(char* id);
    CString GetExecutionId();
    // Back to a record of no run: status -1, not started, no id, no error.
    void Reset();

    nodelink_session* _session = nullptr;
    std::atomic<int> _status{es_in_progress};
    CString _exe;
    CString _params;
    CString _report_remote_filename;
    CString _exit_filename;
    CString _user_exit_filename;
    CString _report_local_filename;
    // The parameters file on the host, removed when the worker ends.
    CString _params_remote_filename;
    int _bNewExecutionVersion = 1;
    std::atomic<int> _bStarted{0};
    // The wizard's abort state as the worker sees it: set by Stop and when
    // the wizard's window goes.
    std::atomic<bool> _abort{false};
    std::shared_ptr<PasswordUtilReportBox> _report_ctrl;
    std::mutex lock;

  private:
    CString _error;
    CString _outcome;
    char* _execution_id = nullptr;
};

// The worker's routine without its thread: starts the utility, follows it
// until the status is 0 or 3 or the run is aborted, then removes the
// parameters file from the host. 1, or 0 for a null record.
ADMINCONSOLE_API int RunPasswordUtilWorker(WorkingThreadStruct* data);
// One report cycle.
ADMINCONSOLE_API BOOL DoReport(WorkingThreadStruct* data);
// Stops an asynchronous run: the termination request once, up to 15 state
// checks, then the kill; one last report cycle. The local empty file is
// sent as the request. Always TRUE.
ADMINCONSOLE_API BOOL KillPasswordUtilRun(WorkingThreadStruct* data, const CString& localUserExit,
                                          const CString& remoteUserExit);

// "change -params_file=... -report_file=... -exit_file=... -user_exit_file=..."
// with each path wrapped for the host's command line (outer quotes on a Unix
// host), and " -debug_mask=all" while console tracing is on. FALSE when a
// path cannot be wrapped.
ADMINCONSOLE_API BOOL PasswordUtilCommandLine(const CString& params, const CString& report,
                                              const CString& exit, const CString& userExit,
                                              bool unixHost, bool trace, CString& line);
// The report's path on the host: the file name of `reserved` (a name made
// in the console's temporary directory) in the host's logs directory.
ADMINCONSOLE_API CString PasswordUtilReportPath(const CString& mappedLogsDir,
                                                const CString& reserved);

// What the run is about to change, asked before it starts: the account, the
// identities listed and, when one of them names the host itself (localhost,
// 127.0.0.1, its name, `ownName` or one of `hostAddresses`), each of the
// host's names and addresses that the utility adds to the list then.
// `ownName` is the name the host gives itself, known only when the host is
// this machine; `hostAddresses` are then all of its addresses. Unknown, the
// question says that the host's own name and other addresses come in too.
ADMINCONSOLE_API CString PasswordUtilRunQuestion(const CStringArray& hosts, const CString& user,
                                                 const CString& domain, const CString& hostName,
                                                 const CStringArray& hostAddresses = {},
                                                 const CString& ownName = CString());

// The report page's progress indicator: one tick of its timer.
struct ProgressTick {
    int position = 0;
    int interval = 0;      // the indicator's interval after the tick
    bool reset = false;    // the timer is set again with the new interval
    bool stop = false;     // the timer is killed
    bool stopped = false;  // the run counts as ended for the page
    bool repaint = false;
};
// What the tick does at `position` in lower..upper with the run's status,
// the wizard's abort state and the indicator's current interval.
ADMINCONSOLE_API ProgressTick NextProgressTick(int position, int lower, int upper, int interval,
                                               bool aborted, int status);
