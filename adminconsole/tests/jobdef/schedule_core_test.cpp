// The schedule editor without a display: the time utilities, the weekly,
// daily and on-demand text forms, and what the schedule dialog reads from
// a job and writes back for each run option, over a center given by its
// facts (version, offline, time, offset).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "core/jobdef/schedule_model.h"
#include "core/jobdef/schedule_texts.h"
#include "core/jobdef/schedutil.h"
#include "core/shell/console_globals.h"
#include "time_zone.h"

namespace {

time_t LocalTime(int year, int month, int day, int hour, int minute) {
    struct tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_isdst = -1;
    return mktime(&fields);
}

TEST(ScheduleTimeUtilities, DurationsSplitAndJoin) {
    struct Case {
        int minutes, days, hours, rest;
    };
    for (const Case& c :
         {Case{1563, 1, 2, 3}, Case{0, 0, 0, 0}, Case{1440, 1, 0, 0}, Case{59, 0, 0, 59}}) {
        int d = -1, h = -1, m = -1;
        ConvertMinutesToDHM(c.minutes, d, h, m);
        EXPECT_EQ(d, c.days) << c.minutes;
        EXPECT_EQ(h, c.hours) << c.minutes;
        EXPECT_EQ(m, c.rest) << c.minutes;
        EXPECT_EQ(ConvertDHMToMinutes(d, h, m), c.minutes);
    }
    EXPECT_EQ(ConvertDHMToSeconds(1, 8, 30, 0), 117000);
    EXPECT_EQ(ConvertDHMToSeconds(0, 0, 1, 5), 65);

    struct SecondsCase {
        int seconds, days, hours, minutes, rest;
    };
    for (const SecondsCase& c : {SecondsCase{86400 + 3600 + 61, 1, 1, 1, 1},
                                 SecondsCase{-5, 0, 0, 0, 0}, SecondsCase{0, 0, 0, 0, 0}}) {
        int d = -1, h = -1, m = -1, s = -1;
        ConvertSecondsToDHMS(c.seconds, d, h, m, s);
        EXPECT_EQ(d, c.days) << c.seconds;
        EXPECT_EQ(h, c.hours) << c.seconds;
        EXPECT_EQ(m, c.minutes) << c.seconds;
        EXPECT_EQ(s, c.rest) << c.seconds;
    }
    int h = -1, m = -1, s = -1;
    ConvertSecondsToHMS(90061, h, m, s);
    EXPECT_EQ(h, 25);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(s, 1);
    ConvertSecondsToHMS(-1, h, m, s);
    EXPECT_EQ(h + m + s, 0);
    EXPECT_TRUE(InitDateControls());
}

TEST(ScheduleTimeUtilities, SystemTimeRoundTripsOnBothSidesOfDaylightSaving) {
    vxtest::Zone zone("Europe/Berlin");
    // Summer and winter dates whatever today's season is; the repeated
    // hour of the autumn change is left out, as it names two times.
    const time_t cases[] = {LocalTime(2026, 7, 15, 8, 30), LocalTime(2026, 12, 19, 8, 30),
                            LocalTime(2026, 3, 29, 3, 0), LocalTime(2026, 10, 25, 3, 0),
                            std::time(nullptr)};
    for (time_t value : cases) {
        SYSTEMTIME fields;
        ConvertTimeToSystemTime(&value, fields);
        time_t back = 0;
        ConvertSystemTimeToTime(fields, back);
        EXPECT_EQ(back, value) << value;
        EXPECT_EQ(fields.wMilliseconds, 0);
    }
    time_t summer = LocalTime(2026, 7, 15, 8, 30);
    SYSTEMTIME fields;
    ConvertTimeToSystemTime(&summer, fields);
    EXPECT_EQ(fields.wYear, 2026);
    EXPECT_EQ(fields.wMonth, 7);
    EXPECT_EQ(fields.wDay, 15);
    EXPECT_EQ(fields.wDayOfWeek, 3);
    EXPECT_EQ(fields.wHour, 8);
    EXPECT_EQ(fields.wMinute, 30);
}

TEST(WeeklyText, ParsesAndBuilds) {
    struct Case {
        const char* text;
        WeeklyParseResult result;
        const char* rebuilt;  // the entries sorted, built again
    };
    const Case cases[] = {
        {"(w:01 h:08 m:30) (w:03 h:17 m:00) ", kWeeklyParsed, "(w:01 h:08 m:30) (w:03 h:17 m:00) "},
        {"(w:03 h:17 m:00) (w:01 h:08 m:30) ", kWeeklyParsed, "(w:01 h:08 m:30) (w:03 h:17 m:00) "},
        {"(w:1 h:8 m:30)", kWeeklyParsed, "(w:01 h:08 m:30) "},
        {"", kWeeklyParsed, ""},
        {"(w:0 h:0 m:0)(w:6 h:23 m:59)", kWeeklyParsed, "(w:00 h:00 m:00) (w:06 h:23 m:59) "},
        {"(w:1 h:8)", kWeeklyBadElement, ""},
        {"(w:x h:8 m:30)", kWeeklyBadElement, ""},
        {"garbage", kWeeklyBadElement, ""},
        {"(w:9 h:0 m:0)", kWeeklyBadElement, ""},
        {"(w:-1 h:0 m:0)", kWeeklyBadElement, ""},
        {"(w:1 h:24 m:0)", kWeeklyBadElement, ""},
        {"(w:1 h:0 m:60)", kWeeklyBadElement, ""},
        {"(w:1 h:0 m:99999999999999999999)", kWeeklyBadElement, ""},
        {"(w:1 h:8 m:30) (w:2 h:8)", kWeeklyBadElement, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<CScheduleList> entries;
        EXPECT_EQ(ParseWeeklyText(c.text, entries), c.result);
        if (c.result != kWeeklyParsed) {
            EXPECT_TRUE(entries.empty());
            continue;
        }
        WeeklyEntries list;
        for (const CScheduleList& entry : entries) list.AddUnchecked(entry);
        EXPECT_EQ(list.Text(), c.rebuilt);
    }
    std::vector<CScheduleList> entries;
    EXPECT_EQ(ParseWeeklyText(nullptr, entries), kWeeklyMissing);
}

TEST(WeeklyText, EntriesNameTheirDayAndTimeAndRefuseDuplicates) {
    CScheduleList monday(1, 8, 30);
    EXPECT_EQ(monday.GetDayName(), "Monday");
    EXPECT_EQ(monday.GetTimeText(), "08:30");
    EXPECT_EQ(monday.GetWeeklyElement(), "(w:01 h:08 m:30) ");
    EXPECT_EQ(monday.GetSortKey(), 117000);
    EXPECT_EQ(CScheduleList(7, 0, 0).GetDayName(), "");
    EXPECT_EQ(CScheduleList::GetDayIndex("Saturday"), 6);
    EXPECT_EQ(CScheduleList::GetDayIndex("saturday"), -1);
    EXPECT_EQ(CScheduleList::GetDayIndex(nullptr), -1);

    WeeklyEntries list;
    EXPECT_TRUE(list.Add(CScheduleList(3, 17, 0)));
    EXPECT_TRUE(list.Add(monday));
    EXPECT_FALSE(list.Add(CScheduleList(1, 8, 30)));
    ASSERT_EQ(list.Entries().size(), 2u);
    EXPECT_EQ(list.Entries()[0].GetDayName(), "Monday");
    list.RemoveAt(0);
    list.RemoveAt(5);
    EXPECT_EQ(list.Text(), "(w:03 h:17 m:00) ");
}

TEST(DailyAndOnDemandText, ShowAndStore) {
    EXPECT_EQ(DailyStringToRow("0830"), "08:30");
    EXPECT_EQ(DailyStringToRow("17:00"), "17:00");
    EXPECT_EQ(DailyStringToRow("8"), "8");
    EXPECT_EQ(DailyRowToString("08:30"), "0830");
    EXPECT_EQ(DailyRowToString(DailyStringToRow("1700")), "1700");

    CStringArray names = SplitOnDemandNames("alice;bob");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(JoinOnDemandNames(names), "alice,bob,");
    EXPECT_EQ(JoinOnDemandNames(SplitOnDemandNames("a,b,")), "a,b,");
    EXPECT_EQ(JoinOnDemandNames(CStringArray()), "");
}

ScheduleCenter Center(double version, BOOL offline = FALSE) {
    ScheduleCenter center;
    center.version = version;
    center.offline = offline;
    center.continuousUpdateEnabled = TRUE;
    return center;
}

TEST(ScheduleGates, ByVersionEditionAndCenter) {
    struct Case {
        const char* name;
        ScheduleCenter center;
        BOOL download;
        BOOL continuous, daily, timeFrame, lists2008, lists2015;
    };
    ScheduleCenter unixCenter = Center(2.027);
    unixCenter.unixCenter = TRUE;
    ScheduleCenter linuxCenter = unixCenter;
    linuxCenter.linuxCenter = TRUE;
    ScheduleCenter disabled = Center(2.027);
    disabled.continuousUpdateEnabled = FALSE;
    ScheduleCenter offlineUnix = Center(0, TRUE);
    offlineUnix.unixCenter = TRUE;
    const Case cases[] = {
        {"offline", Center(0, TRUE), FALSE, TRUE, TRUE, TRUE, TRUE, TRUE},
        {"offline unix", offlineUnix, FALSE, TRUE, TRUE, TRUE, TRUE, TRUE},
        {"2.007", Center(2.007), FALSE, FALSE, FALSE, FALSE, FALSE, FALSE},
        {"2.008", Center(2.008), FALSE, TRUE, FALSE, FALSE, TRUE, FALSE},
        {"2.015", Center(2.015), FALSE, TRUE, FALSE, FALSE, TRUE, TRUE},
        {"2.017", Center(2.017), FALSE, TRUE, FALSE, FALSE, TRUE, TRUE},
        {"2.018", Center(2.018), FALSE, TRUE, FALSE, TRUE, TRUE, TRUE},
        {"2.027", Center(2.027), FALSE, TRUE, TRUE, TRUE, TRUE, TRUE},
        {"download", Center(2.027), TRUE, FALSE, TRUE, TRUE, TRUE, TRUE},
        {"unix", unixCenter, FALSE, FALSE, TRUE, TRUE, TRUE, TRUE},
        {"linux center", linuxCenter, FALSE, TRUE, TRUE, TRUE, TRUE, TRUE},
        {"disabled", disabled, FALSE, FALSE, TRUE, TRUE, TRUE, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsContinuousUpdateOffered(c.center, c.download), c.continuous);
        EXPECT_EQ(c.center.IsDailyConvertVersion(), c.daily);
        EXPECT_EQ(c.center.IsExecWindowVersion(), c.timeFrame);
        EXPECT_EQ(c.center.Is2008(), c.lists2008);
        EXPECT_EQ(c.center.Is2015(), c.lists2015);
    }
}

TEST(ScheduleRead, StartingTimeAndNotice) {
    const time_t now = 1'800'000'000;
    ScheduleCenter center = Center(2.027);
    EXPECT_EQ(ScheduleStartTime(center, now), now);  // unknown center time
    center.controllerTime = 1'700'000'000;
    EXPECT_EQ(ScheduleStartTime(center, now), 1'700'000'000);  // 781: unchanged
    center.minutesFromGmt = 0;
    center.dst = 0;
    EXPECT_TRUE(ScheduleNoticeLabel(center).EndsWith("[GMT]")) << ScheduleNoticeLabel(center);
    center.minutesFromGmt = 781;
    CString label = ScheduleNoticeLabel(center);
    EXPECT_FALSE(label.Contains("[")) << label;
    EXPECT_TRUE(label.StartsWith("Important: All scheduled times refer to the time on the "));
}

ScheduleValues StoredJob() {
    ScheduleValues job;
    job.m_priority_level = 3;
    job.m_exec_window = "(w:1-5)";
    job.m_purge_level = 7;
    job.m_max_sync_delay = 120;
    job.terminate_after = 1563;
    job.every_minutes = 90;
    job.weekly = job.weekly_schedule = "(w:01 h:08 m:30) (w:03 h:17 m:00) ";
    job.trigger_file = "/in/go";
    job.sattelite_trigger_file = "/out/go";
    job.sat_trigger_intervals = 30;
    job.m_on_demand_users = "alice;bob";
    job.m_on_demand_groups = "ops,";
    return job;
}

TEST(ScheduleRead, ByRunOption) {
    vxtest::Zone zone("Europe/Berlin");
    const time_t now = LocalTime(2026, 12, 19, 14, 0);
    struct Case {
        int runOption;
        int runType;
        ScheduleError result;
        int mode;
    };
    const Case cases[] = {
        {0, 0, kScheduleOk, kModeRunOnce},
        {1, 0, kScheduleOk, kModeRunOnce},
        {2, 0, kScheduleOk, kModeScheduled},
        {3, 0, kScheduleOk, kModeScheduled},
        {3, 1, kScheduleOk, kModeContinuous},
        {3, 2, kScheduleUnknownRunType, kModeScheduled},
        {4, 0, kScheduleOk, kModeScheduled},
        {5, 0, kScheduleOk, kModeScheduled},
        {6, 0, kScheduleUnknownOption, kModeRunOnce},
        {10, 0, kScheduleOk, kModeScheduled},
        {11, 0, kScheduleUnknownOption, kModeRunOnce},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runOption * 10 + c.runType);
        ScheduleValues job = StoredJob();
        job.run_option = c.runOption;
        job.m_run_type = c.runType;
        job.hold_until = LocalTime(2027, 1, 2, 9, 15);
        job.daily_list.Add("0830");
        job.daily_list.Add("1700");
        ScheduleDialogValues values;
        EXPECT_EQ(ReadScheduleValues(job, Center(2.027), now, values), c.result);
        EXPECT_EQ(InitialScheduleMode(values, TRUE), c.mode);
        if (c.result != kScheduleOk) continue;
        EXPECT_TRUE(values.usePriority);
        EXPECT_EQ(values.priority, 3);
        EXPECT_TRUE(values.useTimeFrame);
        EXPECT_EQ(values.timeFrame, "(w:1-5)");
        EXPECT_TRUE(values.terminate);
        EXPECT_EQ(
            values.terminateDays * 10000 + values.terminateHours * 100 + values.terminateMinutes,
            10203);
        EXPECT_EQ(values.scheduled.hours, 1);
        EXPECT_EQ(values.scheduled.minutes, 30);
        EXPECT_EQ(values.scheduled.weekly.Entries().size(), 2u);
        EXPECT_EQ(values.users.size(), 2u);
        EXPECT_EQ(values.continuous.abortAfterSeconds, 120);
        if (c.runOption == 1) {
            EXPECT_EQ(values.runOnce.time, job.hold_until);
        }
        if (c.runOption == 3) {
            const CStringArray& rows =
                c.runType == 0 ? values.scheduled.dailyRows : values.continuous.dailyRows;
            ASSERT_EQ(rows.size(), 2u);
            EXPECT_EQ(rows[0], "08:30");
        }
    }
}

TEST(ScheduleRead, BadWeeklyTextAndOldDaily) {
    vxtest::Zone zone("Europe/Berlin");
    const time_t now = LocalTime(2026, 12, 19, 14, 0);
    ScheduleValues job = StoredJob();
    job.weekly = "(w:9 h:0 m:0)";
    ScheduleDialogValues values;
    EXPECT_EQ(ReadScheduleValues(job, Center(2.027), now, values), kScheduleWeeklyFormat);
    // The rest is read all the same: OK must not lose it.
    EXPECT_EQ(values.users.size(), 2u);
    EXPECT_EQ(values.scheduled.triggerFile, "/in/go");

    job = StoredJob();
    job.run_option = kScheduleRunDaily;
    job.daily_hour = 6;
    job.daily_minute = 45;
    job.daily_list.Add("0830");
    values = ScheduleDialogValues();
    ASSERT_EQ(ReadScheduleValues(job, Center(2.026), now, values), kScheduleOk);
    SYSTEMTIME fields;
    ConvertTimeToSystemTime(&values.scheduled.dailyTime, fields);
    EXPECT_EQ(fields.wHour, 6);
    EXPECT_EQ(fields.wMinute, 45);
    EXPECT_TRUE(values.scheduled.dailyRows.empty());

    // A download never opens in continuous update.
    job.m_run_type = 1;
    values = ScheduleDialogValues();
    ASSERT_EQ(ReadScheduleValues(job, Center(2.026), now, values), kScheduleOk);
    EXPECT_EQ(InitialScheduleMode(values, FALSE), kModeScheduled);
    EXPECT_EQ(values.runType, 0);

    EXPECT_EQ(ScheduledRadioForOption(kScheduleRunOnDemand, TRUE), 0);
    EXPECT_EQ(ScheduledRadioForOption(kScheduleRunOnDemand, FALSE), 4);
    EXPECT_EQ(ScheduledRadioForOption(kScheduleRunTriggerBoth, FALSE), 3);
    EXPECT_EQ(TriggerRadioForOption(kScheduleRunTriggerBoth), 2);
    EXPECT_EQ(TriggerRadioForOption(kScheduleRunTriggerEither), 3);
}

TEST(ScheduleWrite, ByRunOption) {
    vxtest::Zone zone("Europe/Berlin");
    const time_t now = LocalTime(2026, 12, 19, 14, 0);
    ScheduleValues job = StoredJob();
    job.run_option = kScheduleRunWeekly;
    job.daily_list.Add("0600");
    ScheduleDialogValues read;
    ASSERT_EQ(ReadScheduleValues(job, Center(2.027), now, read), kScheduleOk);
    read.scheduled.dailyRows.Add("08:30");
    read.scheduled.dailyTime = LocalTime(2026, 12, 19, 6, 45);
    read.runOnce.time = LocalTime(2027, 7, 1, 9, 15);

    struct Case {
        const char* name;
        int mode;
        int scheduledRadio;
        int triggerRadio;
        double version;
        int runOption;
        int runType;
    };
    const Case cases[] = {
        {"immediately", kModeRunOnce, 0, 0, 2.027, 0, 0},
        {"once", kModeRunOnce, 0, 0, 2.027, 1, 0},
        {"every", kModeScheduled, 0, 0, 2.027, 2, 0},
        {"daily list", kModeScheduled, 1, 0, 2.027, 3, 0},
        {"daily time", kModeScheduled, 1, 0, 2.026, 3, 0},
        {"weekly", kModeScheduled, 2, 0, 2.027, 4, 0},
        {"trigger center", kModeScheduled, 3, 0, 2.027, 5, 0},
        {"trigger edge", kModeScheduled, 3, 1, 2.027, 7, 0},
        {"trigger both", kModeScheduled, 3, 2, 2.027, 9, 0},
        {"trigger either", kModeScheduled, 3, 3, 2.027, 8, 0},
        {"on demand", kModeScheduled, 4, 0, 2.027, 10, 0},
        {"continuous every", kModeContinuous, 0, 0, 2.027, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScheduleDialogValues values = read;
        values.mode = c.mode;
        values.runOnce.radio = c.runOption == 1 ? 1 : 0;
        values.scheduled.radio = c.scheduledRadio;
        values.scheduled.triggerRadio = c.triggerRadio;
        values.scheduled.runAsDemandingUser = 1;
        values.scheduled.days = 0;
        values.scheduled.hours = 1;
        values.scheduled.minutes = 30;
        values.continuous.hours = 2;
        values.continuous.minutes = 0;
        ScheduleValues out;
        ASSERT_EQ(WriteScheduleValues(job, values, Center(c.version), out), kScheduleOk);
        EXPECT_EQ(out.run_option, c.runOption);
        EXPECT_EQ(out.m_run_type, c.runType);
        EXPECT_EQ(out.terminate_after, 1563);
        EXPECT_EQ(out.m_priority_level, 3);
        EXPECT_EQ(out.m_on_demand_users, "alice,bob,");
        EXPECT_EQ(out.m_on_demand_groups, "ops,");
        // Only the chosen option's record fields carry values.
        EXPECT_EQ(out.hold_until != 0, c.runOption == 1);
        EXPECT_EQ(out.weekly.empty(), c.runOption != 4);
        EXPECT_EQ(out.every_minutes != 0, c.runOption == 2);
        EXPECT_EQ(out.daily_list.empty(), !(c.runOption == 3 && c.version >= 2.027));
        EXPECT_EQ(out.daily_hour != 0, c.runOption == 3 && c.version < 2.027);
        EXPECT_EQ(out.record_trigger_file.empty(), c.runOption < 5 || c.runOption > 9);
        if (c.runOption == 1) {
            EXPECT_EQ(out.hold_until, values.runOnce.time);
        }
        if (c.runOption == 2) {
            EXPECT_EQ(out.every_minutes, c.runType == 0 ? 90 : 120);
        }
        if (c.runOption == 3 && c.version >= 2.027) {
            ASSERT_EQ(out.daily_list.size(), 1u);
            EXPECT_EQ(out.daily_list[0], "0830");
        }
        if (c.runOption == 3 && c.version < 2.027) {
            EXPECT_EQ(out.daily_hour, 6);
            EXPECT_EQ(out.daily_minute, 45);
        }
        if (c.runOption == 4) {
            EXPECT_EQ(out.weekly, "(w:01 h:08 m:30) (w:03 h:17 m:00) ");
        }
        if (c.runOption == 10) {
            EXPECT_EQ(out.m_use_under_user_context, 1);
        }
    }
}

TEST(ScheduleWrite, ClearedFlagsAndUnknownOptionFromInit) {
    ScheduleValues job = StoredJob();
    job.run_option = 6;
    ScheduleDialogValues values;
    EXPECT_EQ(ReadScheduleValues(job, Center(2.027), 1'800'000'000, values),
              kScheduleUnknownOption);
    values.mode = InitialScheduleMode(values, TRUE);
    values.usePriority = FALSE;
    values.useArchiveLimit = FALSE;
    values.useTimeFrame = FALSE;
    values.terminateDays = values.terminateHours = values.terminateMinutes = 0;
    ScheduleValues out;
    ASSERT_EQ(WriteScheduleValues(job, values, Center(2.027), out), kScheduleOk);
    EXPECT_EQ(out.run_option, kScheduleRunImmediately);
    EXPECT_EQ(out.m_priority_level, -1);
    EXPECT_EQ(out.m_purge_level, -1);
    EXPECT_EQ(out.m_exec_window, "");
    EXPECT_EQ(out.terminate_after, 0);
}

}  // namespace
