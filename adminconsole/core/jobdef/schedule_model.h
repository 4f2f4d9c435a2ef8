// What the schedule dialog decides, without its windows: the values it
// reads from a job's schedule, the run option each mode's controls give,
// the gates of the connected center, and the values it writes back. The
// dialog builds a whole new set of values and swaps them into the job only
// when every step succeeded, so a failure (or Cancel) leaves the job as it
// was.
#pragma once

#include <ctime>

#include "core/jobdef/schedule_texts.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

// Run options and run types of a job's schedule.
enum ScheduleRunOption : int {
    kScheduleRunImmediately = 0,
    kScheduleRunOnce = 1,
    kScheduleRunEvery = 2,
    kScheduleRunDaily = 3,
    kScheduleRunWeekly = 4,
    kScheduleRunTriggerCenter = 5,
    kScheduleRunTriggerEdge = 7,
    kScheduleRunTriggerEither = 8,
    kScheduleRunTriggerBoth = 9,
    kScheduleRunOnDemand = 10,
};
inline constexpr int SCHED_SCHEDUELED_TYPE = 0;
inline constexpr int SCHED_CONTINUOUS_UPDATE_TYPE = 1;

// The schedule modes (radio group 1101).
enum ScheduleMode : int { kModeRunOnce = 0, kModeScheduled = 1, kModeContinuous = 2 };

// What the dialog needs of the connected center and of the console.
struct ScheduleCenter {
    BOOL offline = FALSE;
    double version = 0;
    BOOL unixCenter = FALSE;
    BOOL linuxCenter = FALSE;   // a center of this system on Linux
    time_t controllerTime = 0;  // below 1: unknown
    int minutesFromGmt = 781;   // 781: unknown
    int dst = 0;
    BOOL continuousUpdateEnabled = FALSE;
    BOOL qmtConsole = FALSE;

    BOOL AtLeast(int thousandths) const;  // TRUE offline
    BOOL Above(int thousandths) const;    // TRUE offline
    BOOL Is2008() const { return AtLeast(2008); }
    BOOL Is2015() const { return AtLeast(2015); }
    BOOL IsExecWindowVersion() const { return Above(2017); }
    BOOL IsDailyConvertVersion() const { return AtLeast(2027); }
};

// Continuous update is offered: enabled, a center that runs it (not Unix;
// a Linux center of this system does), 2.008 or newer, and not a download
// replication job. Offline passes the center's part.
ADMINCONSOLE_API BOOL IsContinuousUpdateOffered(const ScheduleCenter& center,
                                                BOOL isDownloadReplication);

// The schedule members of a job, as the job document keeps them. The
// record fields are those cleared before a write; the others keep their
// value unless the chosen run option writes them.
struct ScheduleValues {
    // The schedule record.
    int run_option = 0;
    time_t hold_until = 0;
    int every_minutes = 0;
    int daily_hour = 0;
    int daily_minute = 0;
    CStringArray daily_list;  // HHMM each
    CString weekly;           // the record's copy
    int terminate_after = 0;
    CString record_trigger_file;
    CString record_sattelite_trigger_file;
    int record_sat_check_interval = 0;
    // The job's members.
    int m_run_type = 0;
    int m_priority_level = -1;
    CString m_exec_window;
    int m_purge_level = -1;
    int m_max_sync_delay = 0;
    CString weekly_schedule;
    CString trigger_file;
    CString sattelite_trigger_file;
    int sat_trigger_intervals = 0;
    CString m_on_demand_users;
    CString m_on_demand_groups;
    int m_use_under_user_context = 0;

    void ClearRecord();
};

// The values of each dialog bar and of the dialog, as the controls show
// them (console local times).
struct RunOnceValues {
    int radio = 0;    // 0 immediately, 1 once at
    time_t time = 0;  // date and time of day, seconds 0
};
struct ScheduledValues {
    int radio = 0;  // 0 every, 1 daily, 2 weekly, 3 trigger file, 4 on demand
    int days = 0, hours = 0, minutes = 0;
    time_t dailyTime = 0;
    CStringArray dailyRows;  // HH:MM each
    time_t weeklyTime = 0;
    WeeklyEntries weekly;
    int triggerRadio = 0;  // 0 center only, 1 edge only, 2 both, 3 either
    CString triggerFile;
    CString satelliteTriggerFile;
    int satelliteCheckInterval = 60;
    int runAsDemandingUser = 0;
};
struct ContinuousValues {
    int radio = 0;  // 0 every, 1 daily
    int days = 0, hours = 0, minutes = 0;
    time_t dailyTime = 0;
    CStringArray dailyRows;
    int abortAfterSeconds = 0;
};

struct ScheduleDialogValues {
    CString label;
    BOOL useTimeFrame = FALSE;
    CString timeFrame;
    BOOL usePriority = FALSE;
    int priority = -1;
    BOOL useArchiveLimit = FALSE;
    int archiveLimit = -1;
    BOOL terminate = FALSE;
    int terminateDays = 0, terminateHours = 0, terminateMinutes = 0;
    int mode = -1;
    int runOption = 0;
    int runType = 0;
    RunOnceValues runOnce;
    ScheduledValues scheduled;
    ContinuousValues continuous;
    CStringArray users;
    CStringArray groups;
};

// Why reading or writing failed; the dialog shows the matching message.
enum ScheduleError : int {
    kScheduleOk = 0,
    kScheduleWeeklyFormat,    // GUI error 1
    kScheduleUnknownRunType,  // GUI error 33
    kScheduleUnknownOption,   // "Unknown scheduling type" / improper run option
};

// The notice line about the center's times.
ADMINCONSOLE_API CString ScheduleNoticeLabel(const ScheduleCenter& center);

// The starting time of every picker: the console's current time when the
// center's time is unknown, else the center's time in console time.
ADMINCONSOLE_API time_t ScheduleStartTime(const ScheduleCenter& center, time_t now);

// Init's reading. `out` holds everything read up to a failure.
ADMINCONSOLE_API ScheduleError ReadScheduleValues(const ScheduleValues& job,
                                                  const ScheduleCenter& center, time_t now,
                                                  ScheduleDialogValues& out);

// The mode the dialog opens in, after continuous update was offered or not
// (a run type of 1 becomes 0 when it is not).
ADMINCONSOLE_API int InitialScheduleMode(ScheduleDialogValues& values, BOOL continuousOffered);

// The scheduled bar's radio for a stored run option, and its trigger radio.
ADMINCONSOLE_API int ScheduledRadioForOption(int runOption, BOOL qmtConsole);
ADMINCONSOLE_API int TriggerRadioForOption(int runOption);

// The run option that each bar's radios give.
ADMINCONSOLE_API int RunOnceOption(const RunOnceValues& bar);
ADMINCONSOLE_API int ScheduledOption(const ScheduledValues& bar);
ADMINCONSOLE_API int ContinuousOption(const ContinuousValues& bar);

// The run option and run type of the chosen mode.
ADMINCONSOLE_API void ScheduleRunOptions(const ScheduleDialogValues& values, int& runOption,
                                         int& runType);

// GetData's writing: `job` as it was, `out` the new values (the record
// cleared first, so only the chosen option's fields carry values).
ADMINCONSOLE_API ScheduleError WriteScheduleValues(const ScheduleValues& job,
                                                   const ScheduleDialogValues& values,
                                                   const ScheduleCenter& center,
                                                   ScheduleValues& out);

// The job the schedule dialog edits, as the dialog sees it: its schedule
// values read, and written back as a whole once every value was built.
class ADMINCONSOLE_API ScheduleDocument {
  public:
    virtual ~ScheduleDocument() = default;
    virtual ScheduleValues GetScheduleValues() const = 0;
    // FALSE when the values could not be kept (the reason already shown);
    // the job is then as it was.
    virtual BOOL SetScheduleValues(const ScheduleValues& values) = 0;
    // A replication job that downloads (it never runs continuous update).
    virtual BOOL IsDownloadReplication() const = 0;
};
