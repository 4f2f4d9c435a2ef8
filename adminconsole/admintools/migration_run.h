// One edition migration run on a center, as the migration wizard carries
// it out: the record shared by the wizard's thread and the run's worker,
// the worker's routine (stop the scheduler, start it, wait for the trigger
// to leave 0, fetch the migration log), the service commands, the kept
// report's name, the trigger's text and the report page's bar.
//
// The remote calls go through a replaceable table, so that the run can be
// followed against a scripted host without a display.
#pragma once

#include <atomic>
#include <functional>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

struct nodelink_session;

inline constexpr const char* kMigrationCaption = "QMT To J-5 Migration Wizard";
inline constexpr const char* kMigrationTriggerKey = "SOFTWARE\\Vantorix";
inline constexpr const char* kMigrationTriggerName = "QMT2J-5";
inline constexpr const char* kMigrationLogName = "QMT_to_J5_migration.log";
// A round of the wait for the trigger.
inline constexpr int kMigrationWaitRoundMs = 2000;
// The bound of that wait unless the console's setting says otherwise.
inline constexpr int kMigrationTriggerTimeoutDefault = 1800;

enum MigrationStatus : int {
    kMigrationRunning = -1,
    kMigrationFailed = 0,
    kMigrationEnded = 1,
};

// The client library calls of a run. A member left null keeps the
// library's own; `pause` sleeps by default, ending early once `abort` is
// set.
struct MigrationCalls {
    // Synchronous; the command's output comes back into localLog.
    std::function<int(nodelink_session*, const char* image, const char* parameters,
                      const char* remoteLog, const char* localLog)>
        execute;
    std::function<int(nodelink_session*, const char* remote, int* exists)> fileExist;
    std::function<int(nodelink_session*, const char* remote, const char* local)> getFile;
    std::function<int(nodelink_session*, const char* local, const char* remote)> putFile;
    std::function<int(nodelink_session*, const char* remote)> deleteFile;
    // "key\name" into value (size bytes).
    std::function<int(nodelink_session*, const char* fullName, char* value, int size)> getRegValue;
    std::function<int(nodelink_session*, const char* key, const char* name, const char* value)>
        setRegValue;
    std::function<void(int milliseconds, const std::atomic<bool>& abort)> pause;
    // The center's connection server restarts one of its services as the
    // service (administrators only); *restarted says it did.
    std::function<int(nodelink_session*, const char* service, int* restarted)> restartService;
};

// Puts `calls` in place and returns the table in place before.
ADMINCONSOLE_API MigrationCalls SetMigrationCalls(MigrationCalls calls);
// The table in use, every member set.
ADMINCONSOLE_API const MigrationCalls& MigrationRemote();

// What the worker asks of its wizard.
class ADMINCONSOLE_API MigrationRunOwner {
  public:
    virtual ~MigrationRunOwner() = default;
    // The trigger's value, -1 when it cannot be read; FALSE without a
    // session.
    virtual BOOL GetMigrationRegistry(int& value) = 0;
    virtual bool IsUnixCenter() const = 0;
};

// The worker's record, filled by the wizard before the worker starts. From
// then on only `status` and `abort` are shared, both atomic; the report
// text goes through `reportEdit`, which the wizard makes a send to its
// window.
struct ADMINCONSOLE_API CToolsWizardData {
    nodelink_session* session = nullptr;
    std::atomic<int> status{kMigrationRunning};
    // Set when the wizard closes: the wait ends at its next round.
    std::atomic<bool> abort{false};
    CString command;
    CString params;
    CString remoteExecLog;
    CString localReport;
    CString remoteMigrationLog;
    // The bound of the wait for the trigger, in seconds.
    int triggerTimeout = kMigrationTriggerTimeoutDefault;
    MigrationRunOwner* wizard = nullptr;
    std::function<void(const CString&)> reportEdit;
    // The stop and start commands run with the logon's rights, and only
    // root may stop or start the scheduler of a Unix center: for another
    // administrator the center's connection server restarts the scheduler
    // service instead.
    bool restartThroughServer = false;
};

// The scheduler's service name on a Unix center.
inline constexpr const char* kMigrationSchedulerService = "Vantorix Scheduler";

// The worker's routine without its thread; the final status, which is
// also stored in the record.
ADMINCONSOLE_API int RunMigrationWorker(CToolsWizardData* data);

// The trigger's value on the host: -1 when it cannot be read, else the
// decimal number its text starts with (0 without digits); `text` is what
// was read.
ADMINCONSOLE_API int ReadMigrationTrigger(nodelink_session* session, const CString& keyPath,
                                          const CString& valueName, CString& text);
// The number a trigger text starts with; 0 without digits.
ADMINCONSOLE_API int ParseTriggerValue(const char* text);

// The service command and its parameters for stopping the scheduler: a
// Unix center runs "vantorix_scheduler -stop", a Windows one
// `net stop "planservice.exe"`.
ADMINCONSOLE_API void MigrationStopCommand(bool unixCenter, CString& command, CString& params);
// The parameters that start it again: none on a Unix center, else every
// "stop" of the stop parameters made "start".
ADMINCONSOLE_API CString MigrationStartParams(const CString& stopParams, bool unixCenter);

// The host path under which the report is kept: the migration log's file
// name with ".log" made "_", then the time text (the center's, or the
// console's when the center's is "N.A.") with ":", "/" and "\" made "-",
// then ".log".
ADMINCONSOLE_API CString KeptMigrationReportName(const CString& remoteMigrationLog,
                                                 const CString& centerTime,
                                                 const CString& consoleTime);

// The console's bound of the wait for the trigger, in seconds: the setting
// MigrationTriggerTimeout (HKLM SOFTWARE\Vantorix, decimal text), 1800
// when it is not set or not a positive number.
ADMINCONSOLE_API int MigrationTriggerTimeout();

// One tick of the report page's bar timer.
struct MigrationTick {
    int position = 0;
    int interval = 0;      // the bar's interval after the tick
    bool restart = false;  // the timer starts again with the new interval
    bool stop = false;     // the timer is killed
    bool finished = false;
    bool repaint = false;
};
// What the tick does at `position` in lower..upper, with the bar's interval
// and the run's status.
ADMINCONSOLE_API MigrationTick NextMigrationTick(int position, int lower, int upper, int interval,
                                                 int status);
