/*
 * Translates a job's stored schedule into the values of the dialog's three bars and back again.
 * ReadScheduleValues fills the dialog values but leaves the mode and the radios alone;
 * InitialScheduleMode and the two radio functions derive those from the stored run option. On the
 * way back, ScheduleRunOptions turns mode and radios into a run option and run type, and
 * WriteScheduleValues stores the fields that option uses. The ScheduleCenter passed along decides
 * the daily format and the shift between center and console time. The option-to-radio and
 * radio-to-option mappings must stay inverse to each other, or a job would change merely by being
 * opened and confirmed.
 */
#include "core/jobdef/schedule_model.h"

#include <cmath>

#include "baselib/debug.h"
#include "core/jobdef/schedutil.h"
#include "core/shell/display_formats.h"
#include "core/shell/edition_words.h"
#include "keytables.h"

// The version is compared as a rounded whole number of thousandths, so 2.027 counts as 2027 even
// if the double lies a hair below it.
BOOL ScheduleCenter::AtLeast(int thousandths) const {
    return offline || std::lround(version * 1000) >= thousandths;
}

// Strict, unlike AtLeast: for Above(2017) version 2.017 fails and 2.018 passes.
BOOL ScheduleCenter::Above(int thousandths) const {
    return offline || std::lround(version * 1000) > thousandths;
}

BOOL IsContinuousUpdateOffered(const ScheduleCenter& center, BOOL isDownloadReplication) {
    if (!center.continuousUpdateEnabled || isDownloadReplication) return FALSE;
    // A Linux center of this system runs continuous update itself.
    BOOL unixCenter = !center.offline && center.unixCenter && !center.linuxCenter;
    // Offline drops only the center's part: the enabled flag and the job's direction were tested
    // above regardless. Connected, a Unix center that is not Linux is refused at any version, and
    // a Linux one at 2.007 fails the version test.
    return !unixCenter && center.Is2008();
}

// Leaves the job's own members alone, among them weekly_schedule and trigger_file. A cleared
// run_option of 0 equals kScheduleRunImmediately, so the real option has to be set afterwards.
void ScheduleValues::ClearRecord() {
    run_option = 0;
    hold_until = 0;
    every_minutes = 0;
    daily_hour = 0;
    daily_minute = 0;
    daily_list.Clear();
    weekly.clear();
    terminate_after = 0;
    record_trigger_file.clear();
    record_sattelite_trigger_file.clear();
    record_sat_check_interval = 0;
}

CString ScheduleNoticeLabel(const ScheduleCenter& center) {
    CString label = "Important: All scheduled times refer to the time on the Center ";
    CString bias = FormatTimeZoneBias(center.minutesFromGmt, center.dst);
    if (!bias.empty()) label += "[" + bias + "]";
    return ReplaceTextJ5ToQMT(label);
}

time_t ScheduleStartTime(const ScheduleCenter& center, time_t now) {
    // Without a known center time there is nothing to convert, so the console's clock stands in.
    // The conversion gets minutesFromGmt only; dst serves just the notice label.
    if (center.controllerTime < 1) return now;
    return controller_to_console_time(center.controllerTime, center.minutesFromGmt);
}

namespace {

// The time of `base`'s day at hour:minute, seconds 0.
time_t AtTimeOfDay(time_t base, int hour, int minute) {
    SYSTEMTIME fields;
    ConvertTimeToSystemTime(&base, fields);
    // With a base of 14:15:40, hour 8 and minute 5, the result is 08:05:00 on the same day.
    fields.wHour = static_cast<uint16_t>(hour);
    fields.wMinute = static_cast<uint16_t>(minute);
    fields.wSecond = 0;
    time_t result = 0;
    ConvertSystemTimeToTime(fields, result);
    return result;
}

CStringArray RowsOfDailyList(const CStringArray& stored) {
    CStringArray rows;
    for (const CString& text : stored) rows.Add(DailyStringToRow(text));
    return rows;
}

// Older centers store one hour and minute, which become a time on today's date; from 2.027 on the
// center has a list, which becomes rows. Only the bar that matches the run type is filled, and the
// other keeps the starting time set by ReadScheduleValues. A run type other than 0 or 1 fails and
// changes neither bar.
ScheduleError ReadDaily(const ScheduleValues& job, const ScheduleCenter& center, time_t now,
                        ScheduleDialogValues& out) {
    time_t daily = now;
    if (!center.IsDailyConvertVersion()) daily = AtTimeOfDay(now, job.daily_hour, job.daily_minute);
    CStringArray rows;
    if (center.IsDailyConvertVersion()) rows = RowsOfDailyList(job.daily_list);
    if (job.m_run_type == SCHED_SCHEDUELED_TYPE) {
        out.scheduled.dailyTime = daily;
        if (center.IsDailyConvertVersion()) out.scheduled.dailyRows = rows;
    } else if (job.m_run_type == SCHED_CONTINUOUS_UPDATE_TYPE) {
        out.continuous.dailyTime = daily;
        if (center.IsDailyConvertVersion()) out.continuous.dailyRows = rows;
    } else {
        return kScheduleUnknownRunType;
    }
    return kScheduleOk;
}

// Declared ahead because ReadScheduleValues calls it before its body appears; both unnamed
// namespaces in this file are the same one.
ScheduleError ReadRunOption(const ScheduleValues& job, const ScheduleCenter& center, time_t now,
                            ScheduleDialogValues& out);

}  // namespace

ScheduleError ReadScheduleValues(const ScheduleValues& job, const ScheduleCenter& center,
                                 time_t now, ScheduleDialogValues& out) {
    out.label = ScheduleNoticeLabel(center);
    out.priority = job.m_priority_level;
    // A negative level means "not set". 0 is a real level and ticks the box, which is why the test
    // is not for nonzero. The archive limit below follows the same rule.
    out.usePriority = job.m_priority_level >= 0;
    out.timeFrame = job.m_exec_window;
    out.useTimeFrame = !job.m_exec_window.empty();
    out.archiveLimit = job.m_purge_level;
    out.useArchiveLimit = job.m_purge_level >= 0;
    out.continuous.abortAfterSeconds = job.m_max_sync_delay;

    out.terminate = job.terminate_after != 0;
    out.terminateDays = out.terminateHours = out.terminateMinutes = 0;
    if (out.terminate)
        ConvertMinutesToDHM(job.terminate_after, out.terminateDays, out.terminateHours,
                            out.terminateMinutes);

    out.runOption = job.run_option;
    out.runType = job.m_run_type;

    // Every picker gets this default first; ReadRunOption then overwrites only the one the stored
    // option uses, so it has to run later.
    time_t start = ScheduleStartTime(center, now);
    out.runOnce.time = start;
    out.scheduled.dailyTime = out.scheduled.weeklyTime = start;
    out.continuous.dailyTime = start;

    // The interval goes to both bars whatever the run type, so either one shows it when the user
    // switches modes.
    ConvertMinutesToDHM(job.every_minutes, out.scheduled.days, out.scheduled.hours,
                        out.scheduled.minutes);
    ConvertMinutesToDHM(job.every_minutes, out.continuous.days, out.continuous.hours,
                        out.continuous.minutes);

    // An unreadable weekly text fails the reading, yet the rest is read:
    // the dialog still runs, and its OK must not lose the job's other
    // values (its users and groups, its trigger files).
    ScheduleError weeklyError = kScheduleOk;
    if (!job.weekly.empty()) {
        std::vector<CScheduleList> entries;
        if (ParseWeeklyText(job.weekly.utf8_str(), entries) != kWeeklyParsed)
            weeklyError = kScheduleWeeklyFormat;
        // Also runs after a failed parse, so whatever entries the parser delivered still reach the
        // dialog.
        for (const CScheduleList& entry : entries) out.scheduled.weekly.AddUnchecked(entry);
    }

    out.scheduled.runAsDemandingUser = job.m_use_under_user_context;
    // Taken from the job's members, not the record_ copies: those are blanked on each write, while
    // these still hold the last files when another option is in use.
    out.scheduled.triggerFile = job.trigger_file;
    out.scheduled.satelliteTriggerFile = job.sattelite_trigger_file;
    out.scheduled.satelliteCheckInterval = job.sat_trigger_intervals;
    out.users = SplitOnDemandNames(job.m_on_demand_users);
    out.groups = SplitOnDemandNames(job.m_on_demand_groups);

    ScheduleError optionError = ReadRunOption(job, center, now, out);
    // When both readings fail, the weekly error is the one reported; the option error is dropped.
    return weeklyError != kScheduleOk ? weeklyError : optionError;
}

namespace {

ScheduleError ReadRunOption(const ScheduleValues& job, const ScheduleCenter& center, time_t now,
                            ScheduleDialogValues& out) {
    switch (job.run_option) {
        case kScheduleRunOnce:
            // The inverse of the conversion in WriteScheduleValues; both must use the same
            // minutesFromGmt, or the hour would shift with every edit.
            out.runOnce.time = controller_to_console_time(job.hold_until, center.minutesFromGmt);
            return kScheduleOk;
        case kScheduleRunDaily:
            return ReadDaily(job, center, now, out);
        case kScheduleRunImmediately:
        case kScheduleRunEvery:
        case kScheduleRunWeekly:
        case kScheduleRunTriggerCenter:
        case kScheduleRunTriggerEdge:
        case kScheduleRunTriggerEither:
        case kScheduleRunTriggerBoth:
        case kScheduleRunOnDemand:
            // Nothing more to read: the caller has already filled the interval, weekly entries and
            // trigger files.
            return kScheduleOk;
        default:
            return kScheduleUnknownOption;
    }
}

}  // namespace

int InitialScheduleMode(ScheduleDialogValues& values, BOOL continuousOffered) {
    // Changes the caller's values too, so that the run type agrees with the returned mode. A
    // continuous job with option 3 then opens in kModeScheduled as a daily job.
    if (!continuousOffered && values.runType == SCHED_CONTINUOUS_UPDATE_TYPE) {
        values.runType = SCHED_SCHEDUELED_TYPE;
        new_dbg_str(kConsoleTraceMask,
                    "run option was changed from SCHED_CONTINUOUS_UPDATE_TYPE to "
                    "SCHED_SCHEDUELED_TYPE\n");
    }
    if (values.runType == SCHED_CONTINUOUS_UPDATE_TYPE) return kModeContinuous;
    int option = values.runOption;
    // Reached only for jobs that are not continuous. 6 is the gap in the option numbers; it and
    // anything above 10 open the run-once bar, since no scheduled radio stands for them.
    if (option == kScheduleRunImmediately || option == kScheduleRunOnce || option == 6 ||
        option > kScheduleRunOnDemand)
        return kModeRunOnce;
    return kModeScheduled;
}

int ScheduledRadioForOption(int runOption, BOOL qmtConsole) {
    switch (runOption) {
        case kScheduleRunDaily:
            return 1;
        case kScheduleRunWeekly:
            return 2;
        case kScheduleRunTriggerCenter:
        case kScheduleRunTriggerEdge:
        case kScheduleRunTriggerEither:
        case kScheduleRunTriggerBoth:
            return 3;
        case kScheduleRunOnDemand:
            // With qmtConsole set, an on-demand job falls back to the first radio, "every".
            return qmtConsole ? 0 : 4;
        default:
            return 0;
    }
}

int TriggerRadioForOption(int runOption) {
    switch (runOption) {
        case kScheduleRunTriggerEdge:
            return 1;
        case kScheduleRunTriggerEither:
            return 3;
        case kScheduleRunTriggerBoth:
            return 2;
        default:
            return 0;
    }
}

int RunOnceOption(const RunOnceValues& bar) {
    return bar.radio == 1 ? kScheduleRunOnce : kScheduleRunImmediately;
}

int ScheduledOption(const ScheduledValues& bar) {
    // Indexed by trigger radio, not in the order of the option numbers: radio 2 is both (9) and
    // radio 3 is either (8). TriggerRadioForOption must mirror it: radio 2 is stored as 9, and 9
    // reads back as 2.
    static constexpr int kTriggerOptions[4] = {kScheduleRunTriggerCenter, kScheduleRunTriggerEdge,
                                               kScheduleRunTriggerBoth, kScheduleRunTriggerEither};
    switch (bar.radio) {
        case 1:
            return kScheduleRunDaily;
        case 2:
            return kScheduleRunWeekly;
        case 3:
            return bar.triggerRadio >= 0 && bar.triggerRadio < 4 ? kTriggerOptions[bar.triggerRadio]
                                                                 : kScheduleRunTriggerCenter;
        case 4:
            return kScheduleRunOnDemand;
        default:
            return kScheduleRunEvery;
    }
}

int ContinuousOption(const ContinuousValues& bar) {
    return bar.radio == 1 ? kScheduleRunDaily : kScheduleRunEvery;
}

void ScheduleRunOptions(const ScheduleDialogValues& values, int& runOption, int& runType) {
    switch (values.mode) {
        case kModeScheduled:
            runOption = ScheduledOption(values.scheduled);
            runType = SCHED_SCHEDUELED_TYPE;
            break;
        case kModeContinuous:
            runOption = ContinuousOption(values.continuous);
            runType = SCHED_CONTINUOUS_UPDATE_TYPE;
            break;
        // Also catches the initial mode of -1, so values whose mode was never set are treated as
        // run once.
        default:
            runOption = RunOnceOption(values.runOnce);
            runType = SCHED_SCHEDUELED_TYPE;
            break;
    }
}

namespace {

CStringArray StoredDailyList(const CStringArray& rows) {
    CStringArray stored;
    for (const CString& row : rows) stored.Add(DailyRowToString(row));
    return stored;
}

// Fills the job's member and the record's copy together. Under other options this is not called,
// so the record's copies stay cleared while the job's members keep their old values.
void WriteTriggerFiles(const ScheduledValues& bar, ScheduleValues& out) {
    out.trigger_file = out.record_trigger_file = bar.triggerFile;
    out.sattelite_trigger_file = out.record_sattelite_trigger_file = bar.satelliteTriggerFile;
    out.sat_trigger_intervals = out.record_sat_check_interval = bar.satelliteCheckInterval;
}

}  // namespace

ScheduleError WriteScheduleValues(const ScheduleValues& job, const ScheduleDialogValues& values,
                                  const ScheduleCenter& center, ScheduleValues& out) {
    out = job;
    // Must come after the copy, which would bring the old record back, and before the assignments
    // below, since it zeroes terminate_after and run_option.
    out.ClearRecord();
    out.terminate_after =
        ConvertDHMToMinutes(values.terminateDays, values.terminateHours, values.terminateMinutes);
    ScheduleRunOptions(values, out.run_option, out.m_run_type);
    // -1 is the stored form of an unticked box and reads back as such, as does the empty time
    // frame below.
    out.m_purge_level = values.useArchiveLimit ? values.archiveLimit : -1;
    out.m_priority_level = values.usePriority ? values.priority : -1;
    out.m_exec_window = values.useTimeFrame ? values.timeFrame : CString();
    out.m_max_sync_delay = values.continuous.abortAfterSeconds;
    out.m_on_demand_users = JoinOnDemandNames(values.users);
    out.m_on_demand_groups = JoinOnDemandNames(values.groups);

    const BOOL continuous = out.m_run_type == SCHED_CONTINUOUS_UPDATE_TYPE;
    switch (out.run_option) {
        case kScheduleRunImmediately:
            return kScheduleOk;
        case kScheduleRunOnce:
            out.hold_until = console_to_controller_time(values.runOnce.time, center.minutesFromGmt);
            return kScheduleOk;
        case kScheduleRunEvery:
            if (continuous)
                out.every_minutes = ConvertDHMToMinutes(
                    values.continuous.days, values.continuous.hours, values.continuous.minutes);
            else
                out.every_minutes = ConvertDHMToMinutes(
                    values.scheduled.days, values.scheduled.hours, values.scheduled.minutes);
            return kScheduleOk;
        case kScheduleRunDaily: {
            time_t daily = continuous ? values.continuous.dailyTime : values.scheduled.dailyTime;
            const CStringArray& rows =
                continuous ? values.continuous.dailyRows : values.scheduled.dailyRows;
            // Only one format is written; the other stays cleared. For an older center, 14:30 is
            // stored as daily_hour 14 and daily_minute 30.
            if (center.IsDailyConvertVersion()) {
                out.daily_list = StoredDailyList(rows);
            } else {
                SYSTEMTIME fields;
                ConvertTimeToSystemTime(&daily, fields);
                out.daily_hour = fields.wHour;
                out.daily_minute = fields.wMinute;
            }
            return kScheduleOk;
        }
        case kScheduleRunWeekly:
            // Both copies are set because reading uses weekly, which ClearRecord empties, while
            // weekly_schedule survives a change to another option.
            out.weekly_schedule = out.weekly = values.scheduled.weekly.Text();
            return kScheduleOk;
        case kScheduleRunTriggerCenter:
        case kScheduleRunTriggerEdge:
        case kScheduleRunTriggerEither:
        case kScheduleRunTriggerBoth:
            WriteTriggerFiles(values.scheduled, out);
            return kScheduleOk;
        case kScheduleRunOnDemand:
            // Written for on-demand jobs only; under any other option the job keeps its former
            // setting.
            out.m_use_under_user_context = values.scheduled.runAsDemandingUser;
            return kScheduleOk;
        // ScheduleRunOptions gives no option without a case above, so this guards against one
        // added there alone. `out` is partly filled by now and must not be put into the job.
        default:
            return kScheduleUnknownOption;
    }
}
