// The distribution details window's data from the two buffers of a query
// answer (the distribution job file and the scheduler's fields), without a
// display.
#include "core/distributions/detail_distribution_doc.h"

#include <gtest/gtest.h>

#include <string>

#include "cf_text.h"
#include "core/shell/display_formats.h"
#include "keytables.h"
#include "plantables.h"

namespace {

// The same value goes to the document and to TimeToCString, so the expected times do not depend on
// the zone of the machine.
constexpr int kNoBias = 781;

// Builds the distribution job file. Only the stage varies, as it decides whether the multicast
// progress is read; the other values are fixed and are the ones the tests expect, such as 2 edges
// in total with 1 running and 1 completed.
actest::CfText JobText(int stage) {
    actest::CfText job(keytables_get_sprd_cf_table(), keytables_get_sprd_cf_keys_number());
    job.text(52, "edges running")
        .number(53, stage)
        .text(101, "/srv/source")
        .lines(104, {"edge-1", "edge-2"})
        .number(107, 0)
        .flag(125, true)
        .flag(126, false)
        .number(208, 0)
        .lines(260, {"/srv/a", "/srv/b"})
        .text(451, "pre.sh")
        .text(452, "-x")
        .text(501, "post.sh")
        .text(502, "-y")
        .text(601, "D42")
        .text(602, "nightly")
        .text(603, "web roots")
        .number(651, 2)
        .number(652, 1)
        .number(653, 1)
        .number(656, 1)
        .number(657, 1)
        .number(658, 3)
        .number(659, 2)
        .big(660, "9000000000")
        .big(661, "4500000000")
        .number(662, 5)
        .number(663, 40)
        .number(664, 4)
        .number(721, 0x3);
    return job;
}

// Builds the scheduler's half of the answer. The schedule's details are always present (15
// minutes, 6 hours and 5 minutes, the days, the trigger file), and the run option decides which of
// them the document turns into text.
actest::CfText SchedulerText(int state, int runOption) {
    actest::CfText scheduler(get_query_fields_table(), get_Num_QueryFields());
    scheduler.number(10103, state)
        .number(10202, 5)
        .number(10401, runOption)
        .number(10403, 15)
        .number(10404, 6)
        .number(10405, 5)
        .text(10406, "1010100")
        .text(10409, "/tmp/go")
        .number(10411, 0)
        .number(10501, 1700000000)
        .number(10503, 0)
        .number(10504, 2)
        .lines(10706, {"first", "second"});
    return scheduler;
}

// Owns both texts. The document is given bare pointers into them, so an Answer has to live through
// the GetDetailData call.
struct Answer {
    std::string job;
    std::string scheduler;
};

// The stage goes into the job file, the state and the run option into the scheduler's fields. An
// empty text would mean that the builder failed, and is reported here rather than as a puzzling
// difference later.
Answer MakeAnswer(int stage, int state, int runOption) {
    Answer answer{JobText(stage).str(), SchedulerText(state, runOption).str()};
    EXPECT_FALSE(answer.job.empty());
    EXPECT_FALSE(answer.scheduler.empty());
    return answer;
}

TEST(DetailDistributionDocTest, ReadsTheFatherFieldsAndTheirTexts) {
    CDetailDistributionDoc doc;
    ASSERT_TRUE(doc.IsBound());
    Answer answer = MakeAnswer(14, 2, 0);
    ASSERT_TRUE(doc.GetDetailData(answer.job.c_str(), answer.scheduler.c_str(), kNoBias));
    EXPECT_EQ(doc.m_uniqueId, "D42");
    EXPECT_EQ(doc.m_name, "nightly");
    EXPECT_EQ(doc.m_description, "web roots");
    EXPECT_EQ(doc.m_message, "edges running");
    EXPECT_EQ(doc.m_sourceDirectory, "/srv/source");
    // The expected stage and state texts come from the same conversion functions, so a change of
    // wording does not break the test.
    EXPECT_EQ(doc.m_stageText, CString::FromUTF8(enum_to_sprd_stage(14)));
    EXPECT_EQ(doc.m_stateText, CString::FromUTF8(enum_to_state(2, 0)));
    // The lines of the message are joined with a carriage return and a line feed, with none after
    // the last.
    EXPECT_EQ(doc.m_exitMessage, "first\r\nsecond");
    EXPECT_EQ(doc.m_scheduleType, "Immediate");
    EXPECT_EQ(doc.m_submitTime, TimeToCString(1700000000, kNoBias, TRUE));
    EXPECT_EQ(doc.m_endTime, "N.A.");
    // The scheduler's field 10503 is 0 here, which reads as no next run; the test of the scheduled
    // state sets it to a time.
    EXPECT_EQ(doc.m_nextSchedule, "Not Scheduled");
    EXPECT_EQ(doc.m_priority, 5);
    EXPECT_EQ(doc.m_retries, 2);
    EXPECT_EQ(doc.m_totalEdges, 2);
    EXPECT_EQ(doc.m_runningEdges, 1);
    EXPECT_EQ(doc.m_completedEdges, 1);
    EXPECT_TRUE(doc.m_edgeLevelComplement);
    EXPECT_FALSE(doc.m_fileLevelComplement);
    // The byte counts are kept as text: 4500000000 and 9000000000 both exceed what 32 bits can
    // hold.
    EXPECT_EQ(doc.m_multicastBytesProgress, "4500000000");
    EXPECT_EQ(doc.m_totalMulticastBytes, "9000000000");
    EXPECT_EQ(doc.m_multicastFilesProgress, 2);
    EXPECT_EQ(doc.m_packedFiles, 5);
    EXPECT_EQ(doc.m_unicastTransferProgress, 40);
    ASSERT_EQ(doc.m_edgesList.size(), 2u);
    EXPECT_EQ(doc.m_edgesList[1], "edge-2");
    ASSERT_EQ(doc.m_targetDirsList.size(), 2u);
    EXPECT_EQ(doc.m_preCommand, "pre.sh");
    EXPECT_EQ(doc.m_postCommandParam, "-y");
    EXPECT_EQ(doc.m_existingReports, 3);
    // A distribution keeps its commands apart: the record stays empty.
    EXPECT_TRUE(doc.m_executionCommands.m_PreLocalCommand.empty());
    EXPECT_TRUE(doc.m_executionCommands.m_PostRemoteParam.empty());
}

// The multicast progress is read from stage 13 on. At stage 12 a new document keeps its initial
// zeros although the job file already has the values, while the edge counts are read all the same.
TEST(DetailDistributionDocTest, BeforeTheTransferTheMulticastProgressKeepsItsValues) {
    CDetailDistributionDoc doc;
    Answer early = MakeAnswer(12, 2, 0);
    ASSERT_TRUE(doc.GetDetailData(early.job.c_str(), early.scheduler.c_str(), kNoBias));
    EXPECT_EQ(doc.m_multicastBytesProgress, "0");
    EXPECT_EQ(doc.m_totalMulticastBytes, "0");
    EXPECT_EQ(doc.m_packedFiles, 0);
    EXPECT_EQ(doc.m_unicastEdges, 1);
    EXPECT_EQ(doc.m_totalEdges, 2);

    Answer transfer = MakeAnswer(13, 2, 0);
    ASSERT_TRUE(doc.GetDetailData(transfer.job.c_str(), transfer.scheduler.c_str(), kNoBias));
    EXPECT_EQ(doc.m_multicastBytesProgress, "4500000000");
    // Going back to an earlier stage with the same document does not reset the progress: the
    // values read at stage 13 remain.
    ASSERT_TRUE(doc.GetDetailData(early.job.c_str(), early.scheduler.c_str(), kNoBias));
    EXPECT_EQ(doc.m_multicastBytesProgress, "4500000000");
}

// Each run option has its own text. For the daily option a list of times wins over the single hour
// and minute: "0830" becomes 08:30, "17:00" stays, and "7", too short to split, is shown as it is.
// Option 7 has no text and gives an empty string.
TEST(DetailDistributionDocTest, ScheduleTypeTexts) {
    const struct {
        int runOption;
        std::vector<std::string> daily;
        const char* expected;
    } cases[] = {
        {1, {}, "Once"},
        {2, {}, "Every 15 minutes"},
        {3, {}, "Daily at 06:05"},
        {3, {"0830", "17:00"}, "Daily at: 08:30, 17:00"},
        {3, {"7"}, "Daily at: 7"},
        {5, {}, "By Trigger file - /tmp/go"},
        {7, {}, ""},
        {10, {}, "On Demand"},
    };
    for (const auto& c : cases) {
        actest::CfText scheduler = SchedulerText(2, c.runOption);
        // Added only when the case has times, so that the first daily case falls back to hour 6
        // and minute 5, padded to 06:05.
        if (!c.daily.empty()) scheduler.lines(10417, c.daily);
        Answer answer{JobText(14).str(), scheduler.str()};
        CDetailDistributionDoc doc;
        ASSERT_TRUE(doc.GetDetailData(answer.job.c_str(), answer.scheduler.c_str(), kNoBias))
            << c.runOption;
        EXPECT_EQ(doc.m_scheduleType, c.expected) << c.runOption;
    }
    Answer weekly = MakeAnswer(14, 2, 4);
    CDetailDistributionDoc doc;
    ASSERT_TRUE(doc.GetDetailData(weekly.job.c_str(), weekly.scheduler.c_str(), kNoBias));
    EXPECT_EQ(doc.m_weekly, "1010100");
    EXPECT_TRUE(doc.m_scheduleType.StartsWith("Weekly on: "));
    // Checks only that something follows the prefix; which days are named is left open.
    EXPECT_GT(doc.m_scheduleType.length(), CString("Weekly on: ").length());
}

// For a held distribution, state 8, the text does not depend on the time field, which is 0 here.
// For a scheduled one, state 7, the time is shown with the bias that was passed in.
TEST(DetailDistributionDocTest, NextScheduleOfAHeldOrScheduledDistribution) {
    CDetailDistributionDoc doc;
    Answer held = MakeAnswer(14, 8, 0);
    ASSERT_TRUE(doc.GetDetailData(held.job.c_str(), held.scheduler.c_str(), kNoBias));
    EXPECT_EQ(doc.m_nextSchedule, "Indefinitely");

    actest::CfText scheduler = SchedulerText(7, 1);
    // Sets the field a second time, over the 0 from SchedulerText.
    scheduler.number(10503, 1800000000);
    Answer scheduled{JobText(14).str(), scheduler.str()};
    ASSERT_TRUE(doc.GetDetailData(scheduled.job.c_str(), scheduled.scheduler.c_str(), -120));
    EXPECT_EQ(doc.m_nextSchedule, TimeToCString(1800000000, -120, TRUE));
}

// Global because the reporter below is a lambda without captures and has no other place to leave
// the text.
CString g_shown;

TEST(DetailDistributionDocTest, MissingBuffersFailSilentlyAndABrokenOneIsShown) {
    // The reporter is shared by all documents, so the previous one is kept and put back at the end
    // of the test.
    auto previous =
        SetDetailDistributionDocReporter([](const CString& text, const char*) { g_shown = text; });
    CDetailDistributionDoc doc;
    Answer answer = MakeAnswer(14, 2, 0);
    EXPECT_FALSE(doc.GetDetailData(nullptr, answer.scheduler.c_str(), kNoBias));
    EXPECT_FALSE(doc.GetDetailData(answer.job.c_str(), nullptr, kNoBias));
    // A missing buffer only makes the call return false; nothing is reported to the user.
    EXPECT_TRUE(g_shown.empty());

    // A counter that is no number: the buffer cannot be read.
    std::string job = answer.job;
    const std::string total = "Total Edges Number";
    const size_t at = job.find(total);
    ASSERT_NE(at, std::string::npos) << job;
    // Looks for the first digit after the label, wherever the text builder put it, and replaces
    // that digit with a word. The rest of the file stays valid, so the failure can only come from
    // this counter.
    const size_t value = job.find_first_of("0123456789", at + total.size());
    job.replace(value, 1, "many");
    EXPECT_FALSE(doc.GetDetailData(job.c_str(), answer.scheduler.c_str(), kNoBias));
    EXPECT_EQ(g_shown, "Configuration Error.");
    SetDetailDistributionDocReporter(previous);
}

}  // namespace
