// The job query record from small configuration texts: scheduler record
// alone, distributions before and after the multicast stage, replication
// jobs with transfer reports, the rollback real-time gate, the rollback
// kinds, an application type of no kind of its own, and Copy.
#include "core/joblists/query_doc.h"

#include <gtest/gtest.h>

#include <string>

#include "baselib/errors.h"
#include "cf_text.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "keytables.h"
#include "plantables.h"
#include "shell/communication.h"

namespace {

using actest::CfText;

std::string U8(const CString& text) {
    return std::string(CStringToUTF8(text).c_str());
}

CfText Scheduler(const std::string& id, int type, int state = 2) {
    CfText text(get_query_fields_table(), get_Num_QueryFields());
    text.text(10203, id).number(10708, type).number(10103, state);
    return text;
}

std::string SchedulerText(const std::string& id, int type, int state = 2) {
    return Scheduler(id, type, state).str();
}

CfText JobFile() {
    return CfText(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
}

CfText DistributionFile(int stage) {
    CfText text(keytables_get_sprd_cf_table(), keytables_get_sprd_cf_keys_number());
    text.number(53, stage)
        .text(602, "spread")
        .lines(104, {"edge1", "edge2"})
        .lines(260, {"/t1", "/t2"})
        .number(658, 5)
        .number(659, 2)
        .big(661, "1000")
        .big(660, "4000")
        .number(663, 40)
        .flag(801, true);
    return text;
}

class QueryDocTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_consoleGlobals.appType = kEditionQMT;
        err_clear_error_stack();
    }
    void TearDown() override { InitConsoleGlobals(); }
};

TEST(JobNumbers, ReadAsLeadingDigitsAndChecked) {
    struct Case {
        const char* text;
        int number;
    };
    const Case cases[] = {
        {"00123", 123},
        {"12ab", 12},
        {" 7", 7},
        {"-5", -5},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 0},
        {"4294967296", 0},
        {"99999999999999999999999", 0},
        {"abc", 0},
        {"", 0},
        {"-", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(JobNumberFromText(c.text), c.number) << c.text;
}

TEST_F(QueryDocTest, SchedulerRecordAlone) {
    CfText scheduler = Scheduler("00042", CVS_QMT_CORE, kJobRunning);
    scheduler.text(10204, "7")
        .number(10411, 0)
        .number(10401, 2)
        .number(10403, 15)
        .number(10202, 3)
        .number(10501, 1700000000)
        .lines(10706, {"first", "second"});
    const std::string text = scheduler.str();
    ASSERT_TRUE(scheduler.ok());
    CQueryDoc job;
    ASSERT_TRUE(job.GetQueryDataFromBuffer(nullptr, text.c_str())) << err_get_error_msg();
    EXPECT_EQ(U8(job.m_jobId), "00042");
    EXPECT_EQ(job.m_jobNumber, 42);
    EXPECT_EQ(U8(job.m_fatherId), "7");
    EXPECT_EQ(job.m_applicationType, CVS_QMT_CORE);
    EXPECT_EQ(job.m_state, kJobRunning);
    EXPECT_EQ(job.m_priority, 3);
    EXPECT_EQ(job.m_submitTime, 1700000000);
    EXPECT_EQ(U8(job.m_exitMessage), "first\r\nsecond");
    EXPECT_EQ(U8(job.m_scheduleText), "Every 15 minutes");
    EXPECT_EQ(job.m_displayStage, 1);
    EXPECT_TRUE(job.m_name.empty());
    EXPECT_TRUE(job.m_stageText.empty());

    CQueryDoc none;
    EXPECT_FALSE(none.GetQueryDataFromBuffer(nullptr, nullptr));
    EXPECT_EQ(none.m_priority, -1);
}

TEST_F(QueryDocTest, DistributionMulticastCountersOnlyFromStage13) {
    const std::string scheduler = SchedulerText("9", CVS_SPRD);
    CQueryDoc job;
    ASSERT_TRUE(job.GetQueryDataFromBuffer(DistributionFile(10).str().c_str(), scheduler.c_str()))
        << err_get_error_msg();
    EXPECT_EQ(U8(job.m_name), "spread");
    EXPECT_EQ(U8(job.m_remote), "edge1, edge2");
    EXPECT_EQ(job.m_edges.size(), 2u);
    EXPECT_EQ(U8(job.m_target), "/t1, /t2");
    EXPECT_EQ(job.m_multicastFiles, 0);
    EXPECT_EQ(job.m_multicastFilesDone, 0);
    EXPECT_TRUE(job.m_multicastBytesDone.empty());
    EXPECT_EQ(job.m_unicastProgress, 40);
    EXPECT_TRUE(job.m_rollbackRealTime);
    EXPECT_EQ(U8(job.m_stageText), enum_to_sprd_stage(10));
    EXPECT_EQ(job.m_displayStage, 5);

    ASSERT_TRUE(job.GetQueryDataFromBuffer(DistributionFile(13).str().c_str(), scheduler.c_str()));
    EXPECT_EQ(job.m_multicastFiles, 5);
    EXPECT_EQ(job.m_multicastFilesDone, 2);
    EXPECT_EQ(U8(job.m_multicastBytesDone), "1000");
    EXPECT_EQ(U8(job.m_multicastBytesTotal), "4000");
    EXPECT_EQ(job.m_displayStage, 6);

    // Back before the stage: the two file counters go, the byte texts stay.
    CfText earlier = DistributionFile(12);
    earlier.big(661, "1").big(660, "2");
    ASSERT_TRUE(job.GetQueryDataFromBuffer(earlier.str().c_str(), scheduler.c_str()));
    EXPECT_EQ(job.m_multicastFiles, 0);
    EXPECT_EQ(job.m_multicastFilesDone, 0);
    EXPECT_EQ(U8(job.m_multicastBytesDone), "1000");
    EXPECT_EQ(U8(job.m_multicastBytesTotal), "4000");
}

TEST_F(QueryDocTest, ReplicationJobWithTransferReports) {
    CfText file = JobFile();
    file.text(502, "nightly")
        .text(55, "/target")
        .text(52, "/source")
        .text(54, "edge7")
        .text(76, "UNIX")
        .text(362, "Windows")
        .flag(51, true)
        .number(552, 10)
        .number(371, 4)
        .big(704, "5000000000")
        .big(1065, "9000000000")
        .number(801, 1)
        .lines(802, {"stream1.log", "stream2.log"})
        .number(402, 9)
        .text(201, "pre.sh");
    const std::string text = file.str();
    ASSERT_TRUE(file.ok());
    CQueryDoc job;
    ASSERT_TRUE(job.GetQueryDataFromBuffer(text.c_str(), SchedulerText("5", CVS_QMT_CORE).c_str()))
        << err_get_error_msg();
    EXPECT_EQ(U8(job.m_name), "nightly");
    EXPECT_EQ(U8(job.m_remote), "edge7");
    EXPECT_EQ(job.m_controllerPlatform, 1);
    EXPECT_EQ(job.m_remotePlatform, 0);
    EXPECT_TRUE(job.m_upload);
    EXPECT_EQ(job.m_filesToReplicate, 10);
    EXPECT_EQ(U8(job.m_transferredBytes), "5000000000");
    EXPECT_EQ(U8(job.m_bytesToTransfer), "9000000000");
    EXPECT_EQ(job.m_existingReports, 3);
    EXPECT_EQ(job.m_transferReports.size(), 2u);
    EXPECT_EQ(U8(job.m_stageText), enum_to_core_stage(9));
    EXPECT_EQ(job.m_displayStage, 6);
    EXPECT_TRUE(job.m_preLocalCommand.empty());  // the main list's level
    EXPECT_EQ(U8(job.GetJobTypeString()), "Upload");

    CQueryDoc detailed;
    detailed.m_queryLevel = kQueryLevelDetailed;
    ASSERT_TRUE(detailed.GetQueryDataFromBuffer(text.c_str(), SchedulerText("5", 1).c_str()));
    EXPECT_EQ(U8(detailed.m_preLocalCommand), "pre.sh");

    g_consoleGlobals.appType = kEditionJ5;
    ASSERT_TRUE(
        job.GetQueryDataFromBuffer(text.c_str(), SchedulerText("5", CVS_SPRD_QMT_CORE).c_str()));
    EXPECT_EQ(U8(job.m_stageText), enum_to_core_j5_stage(9));
}

TEST_F(QueryDocTest, RollbackRealTimeFollowsTheCentersVersion) {
    CfText file = JobFile();
    file.flag(1151, true).number(1161, 0);
    const std::string text = file.str();
    const std::string scheduler = SchedulerText("5", CVS_QMT_CORE);
    CCommunication center;
    struct Case {
        double version;
        int status;
        bool realTime;
    };
    const Case cases[] = {{2.026, 0, true}, {2.026, 1, true}, {2.027, 0, false}, {2.027, 1, true}};
    for (const Case& c : cases) {
        center.m_remoteVersion = c.version;
        CfText withStatus = JobFile();
        withStatus.flag(1151, true).number(1161, c.status);
        CQueryDoc job(&center);
        ASSERT_TRUE(job.GetQueryDataFromBuffer(withStatus.str().c_str(), scheduler.c_str()));
        EXPECT_EQ(job.m_rollbackRealTime != 0, c.realTime) << c.version << " " << c.status;
    }
    CQueryDoc withoutSession;
    ASSERT_TRUE(withoutSession.GetQueryDataFromBuffer(text.c_str(), scheduler.c_str()));
    EXPECT_TRUE(withoutSession.m_rollbackRealTime);
}

TEST_F(QueryDocTest, RollbackKindsAndOtherTypes) {
    CfText edge(GetEdgeRolbckTable(), GetEdgeRolbckNum());
    edge.text(2, "undo")
        .text(601, "edge3")
        .text(608, "/rec")
        .number(201, 60)
        .number(622, 3)
        .number(623, 9)
        .text(619, "Reloading 3 of 9");
    CQueryDoc rollback;
    ASSERT_TRUE(rollback.GetQueryDataFromBuffer(edge.str().c_str(),
                                                SchedulerText("8", CVS_QMT_CORE_ROLLBACK).c_str()))
        << err_get_error_msg();
    EXPECT_EQ(U8(rollback.m_name), "undo");
    EXPECT_EQ(U8(rollback.m_remote), "edge3");
    EXPECT_EQ(U8(rollback.m_source), "/rec");
    EXPECT_EQ(rollback.m_recorderFileTotal, 9);
    EXPECT_EQ(U8(rollback.m_recorderMessage), "Reloading 3 of 9");
    EXPECT_EQ(U8(rollback.m_stageText), enum_to_rollback_stage(60));
    EXPECT_EQ(rollback.m_displayStage, 2);
    EXPECT_EQ(U8(rollback.GetJobTypeString()), "Rollback");

    CfText distribution(GetDstrbRolbckTable(), GetDstrbRolbckNum());
    distribution.text(1, "undo spread").number(217, 30).number(651, 4);
    CQueryDoc distributionRollback;
    ASSERT_TRUE(distributionRollback.GetQueryDataFromBuffer(
        distribution.str().c_str(), SchedulerText("9", CVS_SPRD_ROLLBACK).c_str()));
    EXPECT_EQ(U8(distributionRollback.m_name), "undo spread");
    EXPECT_EQ(distributionRollback.m_existingReports, 4);
    EXPECT_EQ(distributionRollback.m_displayStage, 2);
    EXPECT_EQ(U8(distributionRollback.GetJobTypeString()), "Distribution Rollback");

    // Type 4 has no kind of its own: a replication job.
    CfText file = JobFile();
    file.text(502, "plain").flag(51, false);
    CQueryDoc other;
    ASSERT_TRUE(other.GetQueryDataFromBuffer(file.str().c_str(), SchedulerText("10", 4).c_str()));
    EXPECT_EQ(U8(other.m_name), "plain");
    EXPECT_EQ(U8(other.GetJobTypeString()), "Download");

    CQueryDoc kinds;
    const std::pair<int, const char*> names[] = {
        {2, "Distribution"}, {16, "Distribution"}, {18, "Distribution"},
        {512, "Rollback"},   {1024, "Rollback"},   {128, "Distribution Rollback"},
        {1, "Download"}};
    for (const auto& [type, name] : names) {
        kinds.m_applicationType = type;
        EXPECT_EQ(U8(kinds.GetJobTypeString()), name) << type;
    }
}

TEST_F(QueryDocTest, FailedReadsKeepEarlierValues) {
    CQueryDoc job;
    job.m_name = "before";
    EXPECT_FALSE(job.GetQueryDataFromBuffer("[Broken\n", SchedulerText("11", 1).c_str()));
    EXPECT_EQ(U8(job.m_jobId), "11");
    EXPECT_EQ(U8(job.m_name), "before");
}

TEST_F(QueryDocTest, CopyTakesListsAndKeepsItsOwnSessionAndRecorder) {
    CCommunication first;
    CCommunication second;
    CQueryDoc source(&first);
    source.m_name = "copied";
    source.m_edges.Add("a");
    source.m_edges.Add("b");
    source.m_transferReports.Add("r");
    source.m_bInList = TRUE;
    source.m_queryLevel = 2;
    source.m_recorderFileIndex = 5;
    source.m_recorderMessage = "theirs";
    CQueryDoc copy(&second);
    copy.m_recorderFileIndex = 1;
    copy.m_recorderMessage = "mine";
    copy.Copy(&source);
    EXPECT_EQ(U8(copy.m_name), "copied");
    ASSERT_EQ(copy.m_edges.size(), 2u);
    EXPECT_EQ(U8(copy.m_edges[1]), "b");
    EXPECT_EQ(copy.m_transferReports.size(), 1u);
    EXPECT_TRUE(copy.m_bInList);
    EXPECT_EQ(copy.m_queryLevel, 2);
    EXPECT_EQ(copy.m_pCommunication, &second);
    EXPECT_EQ(copy.m_recorderFileIndex, 1);
    EXPECT_EQ(U8(copy.m_recorderMessage), "mine");
    copy.Copy(nullptr);
    EXPECT_EQ(U8(copy.m_name), "copied");
}

}  // namespace
