// The job display texts without a display: stage texts per edition, the
// display-stage mappings, run options, next runs, progress and the small
// name tables.
#include "core/joblists/job_display_texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "baselib/errors.h"
#include "baselib/string_lists.h"
#include "core/joblists/query_doc.h"
#include "core/shell/console_globals.h"
#include "core/shell/display_formats.h"
#include "core/shell/stringu.h"
#include "shell/communication.h"

namespace {

// Converts to UTF-8 and returns an owned std::string, so comparisons are by content and a failed
// check prints readable text.
std::string U8(const CString& text) {
    return std::string(CStringToUTF8(text).c_str());
}

// The functions under test take much of their input from g_consoleGlobals, namely the edition, the
// server version and the time offset. The fixture gives each test the same starting point, and
// tests then change appType or center_ in place.
class JobTextsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_consoleGlobals.appType = kEditionQMT;
        // High enough for the schedule texts to be shown; NextScheduleTexts lowers it to 2.012 and
        // gets "N.A." instead.
        center_.m_remoteVersion = 2.027;
        // The global borrows a member of the fixture, so the pointer is good only as long as this
        // test object lives.
        g_consoleGlobals.pCommunication = &center_;
        // The error stack is shared by the whole process. Clearing it here and in TearDown keeps
        // one test's errors out of the text another test reads.
        err_clear_error_stack();
    }
    void TearDown() override {
        InitConsoleGlobals();
        err_clear_error_stack();
    }
    CCommunication center_;
};

TEST_F(JobTextsTest, StageTextsFollowTheEdition) {
    const char* qmt[] = {
        "N.A.", "Init", "Pre-Replication",  "End",     "End", "Planning", "Transfer",
        "End",  "End",  "Post-Replication", "Cleanup", "End"};
    const char* j5[] = {"N.A.",     "Init",         "Init",    "Init",    "Pre-Command", "Planning",
                        "Transfer", "Post-Command", "Cleanup", "Cleanup", "Cleanup",     "End"};
    // GetStageString takes only the stage and picks its table by appType, so the edition is
    // switched twice per pass. Stage 4, for example, is "End" under QMT but "Pre-Command" under
    // J5.
    for (int stage = 0; stage < 12; ++stage) {
        g_consoleGlobals.appType = kEditionQMT;
        EXPECT_EQ(U8(GetStageString(stage)), qmt[stage]) << stage;
        g_consoleGlobals.appType = kEditionJ5;
        EXPECT_EQ(U8(GetStageString(stage)), j5[stage]) << stage;
    }
    // The loop leaves J5 set, so this checks the J5 form. A stage below the table gives "End", not
    // the "N.A." of stage 0.
    EXPECT_EQ(U8(GetStageString(-1)), "End");
}

TEST_F(JobTextsTest, SubStateAndTransferModeTexts) {
    // The index is the sub-state. Several states share one text, while 6, 8 and the -1 checked
    // below give "N.A.".
    const char* subStates[] = {"Transfer - Skeleton",
                               "Transfer - Skeleton",
                               "Transfer",
                               "Transfer",
                               "Transfer - Permissions",
                               "Transfer - Shares",
                               "N.A.",
                               "Transfer - End",
                               "N.A."};
    for (int state = 0; state < 9; ++state) {
        EXPECT_EQ(U8(GetTransferSubStateString(state)), subStates[state]) << state;
    }
    EXPECT_EQ(U8(GetTransferSubStateString(-1)), "N.A.");
    // The flag adds the words about the complement to mode 0 only; mode 1 stays plain "Unicast"
    // even with TRUE.
    EXPECT_EQ(U8(GetTransferModeString(0, TRUE)), "Multicast with Unicast complement");
    EXPECT_EQ(U8(GetTransferModeString(0, FALSE)), "Multicast");
    EXPECT_EQ(U8(GetTransferModeString(1, TRUE)), "Unicast");
    EXPECT_EQ(U8(GetTransferModeString(2, FALSE)), "N.A.");
}

TEST_F(JobTextsTest, DisplayStagesOfEveryJobStage) {
    // One raw job stage and the display stage expected from each mapping: distribution,
    // replication under J5 and replication under QMT.
    struct Row {
        int stage;
        int distribution;
        int replicationJ5;
        int replication;
    };
    // The mappings differ most in the middle: stage 4 becomes 2, 3 and 1, and stage 15 becomes 6,
    // 7 and 9. At the ends they agree: -3 is held at 1 and 99 at 11.
    const Row rows[] = {
        {-3, 1, 1, 1},    {0, 1, 1, 1},    {1, 1, 1, 1},    {2, 1, 3, 1},     {3, 1, 3, 1},
        {4, 2, 3, 1},     {5, 3, 4, 2},    {6, 3, 5, 5},    {7, 4, 5, 5},     {8, 4, 5, 5},
        {9, 5, 6, 6},     {12, 5, 6, 6},   {13, 6, 6, 6},   {14, 6, 6, 6},    {15, 6, 7, 9},
        {16, 7, 10, 10},  {17, 8, 10, 10}, {18, 9, 11, 11}, {19, 10, 11, 11}, {20, 11, 11, 11},
        {99, 11, 11, 11},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stage);
        EXPECT_EQ(GetDisplayStage(1, row.stage), row.distribution);
        // Only the replication mapping is checked under both editions. QMT is set again below, so
        // the next row's GetDisplayStage call runs under the same edition as the first.
        g_consoleGlobals.appType = kEditionJ5;
        EXPECT_EQ(GetReplicationDisplayStage(1, row.stage), row.replicationJ5);
        g_consoleGlobals.appType = kEditionQMT;
        EXPECT_EQ(GetReplicationDisplayStage(1, row.stage), row.replication);
        // A job that has not started is at stage 0 in every mapping.
        EXPECT_EQ(GetDisplayStage(0, row.stage), 0);
        EXPECT_EQ(GetReplicationDisplayStage(0, row.stage), 0);
    }
    // Rollback stages come in tens, so entry i belongs to stage (i + 1) * 10. Entry 5 is stage 60,
    // which is display stage 2 in a rollback and 6 in a distribution rollback. Stage 120 is 0 in
    // the first and 11 in the second.
    const int rollback[] = {1, 1, 1, 1, 1, 2, 6, 9, 10, 10, 11, 0};
    const int distributionRollback[] = {1, 1, 2, 3, 4, 6, 7, 8, 9, 10, 10, 11};
    for (int i = 0; i < 12; ++i) {
        const int stage = (i + 1) * 10;
        EXPECT_EQ(GetRollbackDisplayStage(1, stage), rollback[i]) << stage;
        EXPECT_EQ(GetDistributionRollbackDisplayStage(1, stage), distributionRollback[i]) << stage;
        EXPECT_EQ(GetRollbackDisplayStage(0, stage), 0);
        EXPECT_EQ(GetDistributionRollbackDisplayStage(0, stage), 0);
    }
    // Only the exact tens from 10 to 120 are mapped. A value between them, such as 15, is not
    // rounded to a neighbour but gives 0.
    for (int other : {0, 5, 15, 130, -10}) {
        EXPECT_EQ(GetRollbackDisplayStage(1, other), 0) << other;
        EXPECT_EQ(GetDistributionRollbackDisplayStage(1, other), 0) << other;
    }
}

TEST_F(JobTextsTest, RunOptionTexts) {
    ScheduleStruct schedule;
    // All the fields are filled at once, so each run option below must pick its own field and
    // ignore the others.
    schedule.every_minutes = 15;
    schedule.daily.hour = 7;
    schedule.daily.minute = 5;
    // The texts are heap copies because FreeScheduleStruct releases them later in this test; a
    // string literal could not be freed.
    schedule.weekly = strdup("(w:01 h:09 m:05) (w:03 h:17 m:30)");
    schedule.trigger_file = strdup("/data/go");
    schedule.sattelite_trigger_file = strdup("C:\\go.txt");
    struct Case {
        int option;
        const char* text;
    };
    // In the weekly text "(w:01 h:09 m:05)" becomes "Monday 09:05", so day 1 is Monday. Options 8
    // and 9 name the same two files and differ only in "or" and "and". Options 6, 11 and -1 have
    // no text.
    const Case cases[] = {
        {0, "Immediate"},
        {1, "Once"},
        {2, "Every 15 minutes"},
        {3, "Daily at 07:05"},
        {4, "Weekly on: Monday 09:05, Wednesday 17:30"},
        {5, "By Trigger file - /data/go"},
        {6, ""},
        {7, "By remote trigger file - C:\\go.txt"},
        {8, "By trigger file - controller file [/data/go] or remote file [C:\\go.txt]"},
        {9, "By trigger file - controller file [/data/go] and remote file [C:\\go.txt]"},
        {10, "On Demand"},
        {11, ""},
        {-1, ""},
    };
    for (const Case& c : cases) {
        schedule.run_option = c.option;
        EXPECT_EQ(U8(GetRunOptionAsString(schedule)), c.text) << c.option;
    }
    // The daily list: HHMM entries get their colon; short ones are not
    // read past their end.
    ml_add_element(&schedule.daily_list, "0930");
    ml_add_element(&schedule.daily_list, "17:45");
    // Once daily_list has entries they replace the single time: daily.hour and daily.minute still
    // hold 7 and 5 but no longer appear.
    schedule.run_option = kRunDaily;
    EXPECT_EQ(U8(GetRunOptionAsString(schedule)), "Daily at: 09:30, 17:45");
    // An entry is split after its second character, unless it has a colon already. "0930" gives
    // "09:30", while "9" has nothing left for the minutes and gives "9:".
    ml_add_element(&schedule.daily_list, "9");
    ml_add_element(&schedule.daily_list, "");
    EXPECT_EQ(U8(GetRunOptionAsString(schedule)), "Daily at: 09:30, 17:45, 9:, :");
    // Besides releasing the texts this resets the option and the pointers, which lets the same
    // struct be used again below.
    FreeScheduleStruct(&schedule);
    EXPECT_EQ(schedule.run_option, 0);
    EXPECT_EQ(schedule.weekly, nullptr);
    EXPECT_EQ(schedule.daily_list, nullptr);
    // Without texts the options still give their words.
    schedule.run_option = kRunByTriggerFileOr;
    EXPECT_EQ(U8(GetRunOptionAsString(schedule)),
              "By trigger file - controller file [] or remote file []");
    schedule.run_option = kRunWeekly;
    EXPECT_EQ(U8(GetRunOptionAsString(schedule)), "Weekly on: ");
}

TEST_F(JobTextsTest, NextScheduleTexts) {
    CQueryDoc job;
    job.m_state = kJobHold;
    job.m_runOption = kRunEveryMinutes;
    // A hold time of 0 means that no end is set, which is shown as "Indefinitely".
    job.m_holdUntil = 0;
    job.m_nextSchedule = 1700000000;  // not used: the run option is 2
    EXPECT_EQ(U8(GetNextScheduleStr(job)), "Indefinitely");
    // Run type 1 marks a continuous update; on a held job it is added in brackets after the hold
    // text.
    job.m_runType = 1;
    EXPECT_EQ(U8(GetNextScheduleStr(job)), "Indefinitely (Continuous Update)");

    // Run options 0 and 1 hold until their next schedule.
    job.m_runType = 0;
    job.m_runOption = kRunOnce;
    job.m_scheduleText = "Once";
    // The offset comes from the connection. The expected text is built with the same TimeToCString
    // call, so the test checks which time and offset are used, not how a date is written.
    center_.m_minutesFromGmt = 120;
    const std::string held = U8(TimeToCString(1700000000, 120, TRUE));
    // m_holdUntil is still 0 here, yet a time is shown, because run option kRunOnce takes
    // m_nextSchedule instead.
    EXPECT_EQ(U8(GetNextScheduleStr(job)), held + " (Once)");

    CQueryDoc running;
    running.m_state = kJobRunning;
    running.m_scheduleText = "Every 15 minutes";
    // A running job shows its schedule text as it stands, without a time; run type 1 replaces that
    // text altogether.
    EXPECT_EQ(U8(GetNextScheduleStr(running)), "Every 15 minutes");
    running.m_runType = 1;
    EXPECT_EQ(U8(GetNextScheduleStr(running)), "Continuous Update");
    running.m_runType = 0;
    // With this older server version the schedule text is not used, although the job still has
    // one.
    center_.m_remoteVersion = 2.012;
    EXPECT_EQ(U8(GetNextScheduleStr(running)), "N.A.");
    // Offline the version no longer matters, so the stored text comes back. Only an empty text
    // then leads to "N.A.".
    center_.m_offline = TRUE;
    EXPECT_EQ(U8(GetNextScheduleStr(running)), "Every 15 minutes");
    running.m_scheduleText.clear();
    EXPECT_EQ(U8(GetNextScheduleStr(running)), "N.A.");
}

TEST_F(JobTextsTest, ReplicationProgress) {
    CQueryDoc job;
    job.m_applicationType = CVS_QMT_CORE;
    CString progress;
    CString detail;
    // Nothing to transfer: complete by bytes, nothing by files.
    job.m_bytesToTransfer = "0";
    // The last argument picks the measure, FALSE for bytes and TRUE for files. The same empty job
    // is therefore 100% done by bytes but 0% by files.
    EXPECT_EQ(GetProgressString(job, progress, detail, TRUE, FALSE), 100);
    EXPECT_EQ(U8(progress), "Transfer 100%");
    EXPECT_EQ(GetProgressString(job, progress, detail, TRUE, TRUE), 0);
    EXPECT_EQ(U8(detail), "Total 0 files out of 0 (0%)");
    // The QMT form counts an empty transfer as nothing done.
    EXPECT_EQ(GetProgressStringQMT(job, progress, detail, FALSE, FALSE), 0);

    job.m_filesToReplicate = 8;
    job.m_transferredFiles = 3;
    job.m_bytesToTransfer = "16777216";
    job.m_transferredBytes = "8388608";
    // 3 of 8 files is 37.5%, and the fraction is cut off, not rounded up.
    EXPECT_EQ(GetProgressString(job, progress, detail, TRUE, TRUE), 37);
    EXPECT_EQ(U8(detail), "Total 3 files out of 8 (37%)");
    EXPECT_EQ(GetProgressString(job, progress, detail, TRUE, FALSE), 50);
    EXPECT_EQ(U8(progress), "Transfer 50%");
    // Sizes use units of 1024: 8388608 bytes divided by 1048576 is 8.0 MB.
    EXPECT_EQ(U8(detail), "Total 8.0 MB out of 16.0 MB (50%)");
    // A marker text: with the detail flag FALSE the function must leave the caller's string
    // untouched.
    detail = "kept";
    EXPECT_EQ(GetTransferStageProgress(job, progress, detail, FALSE, FALSE), 50);
    EXPECT_EQ(U8(detail), "kept");
    EXPECT_EQ(U8(GetTransferStageLabel(job)), "Transfer");
    // More done than there was: held at 100.
    job.m_transferredFiles = 12;
    // 12 of 8 files would be 150%.
    EXPECT_EQ(GetProgressStringQMT(job, progress, detail, FALSE, TRUE), 100);
    // ... and the texts never have more done than the total: a file that
    // grew after the job counted it raises the total to what was sent.
    EXPECT_EQ(GetProgressString(job, progress, detail, TRUE, TRUE), 100);
    EXPECT_EQ(U8(detail), "Total 12 files out of 12 (100%)");
    // More bytes sent than counted, now with the byte measure. 3226010 / 1024 is 3150.4, and the
    // smaller total of 3221811 is raised to it, so both sides read 3150.4 KB.
    job.m_transferredBytes = "3226010";
    job.m_bytesToTransfer = "3221811";
    EXPECT_EQ(GetProgressString(job, progress, detail, TRUE, FALSE), 100);
    EXPECT_EQ(U8(detail), "Total 3150.4 KB out of 3150.4 KB (100%)");
}

TEST_F(JobTextsTest, DistributionProgress) {
    CQueryDoc job;
    job.m_applicationType = CVS_SPRD;
    CString progress;
    CString detail;
    job.m_unicastProgress = 150;  // out of range: no progress
    EXPECT_EQ(GetProgressString(job, progress, detail, TRUE, TRUE), 0);
    EXPECT_EQ(U8(progress), "Transfer 0%");
    // A distribution has no files or bytes line; the detail repeats the progress text.
    EXPECT_EQ(U8(detail), "Transfer 0%");
    job.m_applicationType = CVS_SPRD_CONTINUOUS_UPDATE;
    job.m_unicastProgress = 20;
    job.m_multicastFiles = 4;
    job.m_multicastFilesDone = 2;
    // Multicast is 2 of 4 files, so 50%, and unicast is 20%. The result is their mean, (50 + 20) /
    // 2 = 35, while the text shows both parts.
    EXPECT_EQ(GetProgressString(job, progress, detail, FALSE, TRUE), 35);
    EXPECT_EQ(U8(progress), "MC:50% UC:20%");
    EXPECT_EQ(U8(GetTransferColumnString(job)), "Transfer");
}

TEST_F(JobTextsTest, RollbackProgress) {
    CQueryDoc job;
    job.m_applicationType = CVS_QMT_CORE_ROLLBACK;
    CString progress;
    CString detail;
    // The display stage drives rollback progress: 5 is before the reload (0%), 6 is during it,
    // where the recorder's counts are used, and 7 is after it (100%).
    job.m_displayStage = 5;
    EXPECT_EQ(GetProgressString(job, progress, detail, TRUE, TRUE), 0);
    EXPECT_EQ(U8(progress), "Reloading");
    EXPECT_EQ(U8(detail), "Reloading");
    EXPECT_EQ(U8(GetTransferColumnString(job)), "Reloading");
    job.m_displayStage = 6;
    EXPECT_EQ(GetProgressString(job, progress, detail, FALSE, TRUE), 50);  // no total yet
    job.m_recorderMessage = "Reloading files";
    job.m_recorderFileTotal = 40000000;
    job.m_recorderFileIndex = 30000000;  // times 100 is past 32 bits
    // 30000000 * 100 is 3000000000, above the signed 32-bit limit of 2147483647, so the product
    // needs a wider type to come out as 75.
    EXPECT_EQ(GetProgressStringQMT(job, progress, detail, TRUE, FALSE), 75);
    EXPECT_EQ(U8(progress), "Reloading files");
    EXPECT_EQ(U8(GetTransferStageLabel(job)), "Reloading files");
    job.m_displayStage = 7;
    // The recorder still stands at 30000000 of 40000000, but stage 7 overrides the counts.
    EXPECT_EQ(GetProgressString(job, progress, detail, TRUE, TRUE), 100);
    EXPECT_EQ(U8(progress), "Reloaded");
    // The distribution rollback is a rollback in the J5 form only.
    job.m_applicationType = CVS_SPRD_ROLLBACK;
    EXPECT_EQ(GetProgressString(job, progress, detail, FALSE, TRUE), 100);
    EXPECT_EQ(U8(GetTransferColumnString(job)), "Reloading files");
    // The QMT form treats this type as an ordinary distribution and reads the unicast progress,
    // which was not set here, so it ignores display stage 7.
    EXPECT_EQ(GetProgressStringQMT(job, progress, detail, FALSE, TRUE), 0);
    EXPECT_EQ(U8(progress), "Transfer 0%");
}

TEST_F(JobTextsTest, PercentArithmetic) {
    // The total comes first and the amount done second: 4 done of 3 is held at 100, while 1 of 4
    // is 25. A total of zero or less gives 0, so nothing is divided by it.
    EXPECT_EQ(ComputePercent(3, 4), 100.0);
    EXPECT_EQ(ComputePercent(4, 1), 25.0);
    EXPECT_EQ(ComputePercent(0, 5), 0.0);
    EXPECT_EQ(ComputePercent(-2, 5), 0.0);
    // Multiplying the largest int64_t by 100 would overflow, so this pins an order of arithmetic
    // that can take the full range.
    EXPECT_EQ(
        ComputePercent(std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max()),
        100.0);
    // Both numbers are past 32 bits (2^33 and 2^32), so the text must be read as 64-bit values.
    EXPECT_EQ(ComputePercentFromText("8589934592", "4294967296"), 50.0);
    EXPECT_EQ(ComputePercentFromText("", "12"), 0.0);
}

TEST_F(JobTextsTest, ModeNames) {
    EXPECT_EQ(U8(GetModeString(129)), "JOB_VIEW");
    EXPECT_EQ(U8(GetModeString(140)), "JOB_REPORT_EXECUTIVE_SUMMARY");
    EXPECT_EQ(U8(GetModeString(156)), "ROLLBACK_DISTRIBUTION_SUBMIT");
    // 132, 145 and 152 are gaps between named modes, so a lookup may not assume an unbroken run of
    // names.
    for (int unnamed : {128, 132, 145, 152, 157})
        EXPECT_EQ(U8(GetModeString(unnamed)), "") << unnamed;
}

TEST_F(JobTextsTest, SchedulerTables) {
    const cf_key_def* table = nullptr;
    int count = 0;
    ASSERT_TRUE(GetSchedTable(&table, &count, FALSE));
    EXPECT_NE(table, nullptr);
    EXPECT_GT(count, 0);
    const cf_key_def* apiTable = nullptr;
    int apiCount = 0;
    ASSERT_TRUE(GetSchedTable(&apiTable, &apiCount, TRUE));
    // The last argument chooses between two separate tables; comparing addresses shows that TRUE
    // does not just return the first one again.
    EXPECT_NE(apiTable, table);
    EXPECT_GT(apiCount, 0);
    // A null output pointer is refused, and the reason goes on the error stack rather than back to
    // the caller.
    EXPECT_FALSE(GetSchedTable(nullptr, &count, FALSE));
    const std::string stack = err_get_error_msg();
    // Substring searches, because the stack text holds both the message and the function name.
    EXPECT_NE(stack.find("Error in rerieving query table."), std::string::npos) << stack;
    EXPECT_NE(stack.find("GetSchedTable"), std::string::npos) << stack;
}

TEST_F(JobTextsTest, SizesRatesAndEngineNames) {
    // 524287 is one below 512 * 1024 and is still written out in plain bytes.
    EXPECT_EQ(U8(FormatSizeOrRate("524287")), "524287 bytes");
    EXPECT_EQ(U8(FormatSizeOrRate("8388608")), "8.0 MB");
    EXPECT_EQ(U8(FormatSizeOrRate("8388608", TRUE)), "8.0 MB/sec");
    // Negative and unreadable values both count as 0, so a bad field never shows as a negative
    // size.
    EXPECT_EQ(U8(FormatSizeOrRate("-4")), "0 bytes");
    EXPECT_EQ(U8(FormatSizeOrRate("not a number")), "0 bytes");
    // Engine types count from 1 and engine names from 0, so type n is name n - 1. Type 0 has no
    // name and gives "N.A.".
    EXPECT_EQ(GetTransferEngineTypeName(1), GetTransferEngineName(0));
    EXPECT_EQ(GetTransferEngineTypeName(2), GetTransferEngineName(1));
    EXPECT_NE(GetTransferEngineName(0), GetTransferEngineName(1));
    EXPECT_EQ(U8(GetTransferEngineName(2)), "N.A.");
    EXPECT_EQ(U8(GetTransferEngineTypeName(0)), "N.A.");
    EXPECT_EQ(U8(GetMulticastEngineName(0)), "N.A.");
    EXPECT_NE(U8(GetMulticastEngineName(1)), "N.A.");
}

}  // namespace
