// The job detail document from detail buffers, and the details window's
// decisions over it (no display).
#include "core/joblists/detail_doc.h"

#include <gtest/gtest.h>

#include "core/joblists/job_display_texts.h"
#include "core/shell/console_globals.h"
#include "core/shell/display_formats.h"
#include "detail_fixture.h"
#include "joblists/detail_view_rules.h"
#include "keytables.h"

namespace {

using namespace detail_fixture;

class DetailDocTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
    }
    void TearDown() override { InitConsoleGlobals(); }
};

// A running upload in the transfer stage (QMT stage 10: display stage 6).
void Transferring(DetailBuffer& buffer) {
    buffer.Bool(kIsUpload, true)
        .Int(kLogic, 1)
        .Text(kName, "nightly")
        .Text(kDescription, "web root")
        .Text(kRemoteNode, "edge-1")
        .Text(kRemoteOs, "UNIX")
        .Text(kTargetDir, "/srv/www")
        .Int(kRetries, 2)
        .Lines(kExitMessage, {"first line", "second line"})
        .Int(kExistingReports, 0x1FF)
        .Lines(kTransferReports, {"t1.log", "t2.log"})
        .Int(kSourceFilesToReplicate, 40)
        .Int(kAccumulatedDeleted, 3)
        .Int(kTransferredFiles, 12)
        .Int(kFailedFiles, 1)
        .Large(kBytesTransferred, "600000")
        .Int(kStage, 10)
        .Int(kTransferSubStage, 4)
        .Int(kApplicationType, 1)
        .Int(kSchedulerState, 2)
        .Int(kUnicastEngine, 0)
        .Bool(kUseExpressTransfer, true)
        .Int(kActualStreams, 3)
        .Numbers(kFilesPerStream, {10, 20, 30})
        .Numbers(kCopiedFilesPerStream, {1, 2, 3})
        .Numbers(kFailedFilesPerStream, {0, 1, 0})
        .Numbers(kStreamStates, {2, 2, 3})
        .Text(kPreLocalCommand, "pre.sh")
        .Text(kPostLocalCommand, "post.sh")
        .Text(kRecordMessage, "recording")
        .Int(kRecordFileIndex, 3)
        .Int(kRecordFileTotal, 10);
}

TEST_F(DetailDocTest, TransferStageReadsEveryFieldAndTheStreams) {
    DetailBuffer buffer;
    Transferring(buffer);
    CDetailDoc doc;
    ASSERT_TRUE(doc.IsBound());
    ASSERT_TRUE(doc.GetDetailData(buffer.Text().c_str()));
    EXPECT_TRUE(doc.m_isUpload);
    EXPECT_EQ(doc.m_logic, 1);
    EXPECT_EQ(doc.m_name, "nightly");
    EXPECT_EQ(doc.m_description, "web root");
    EXPECT_EQ(doc.m_remoteHost, "edge-1");
    EXPECT_TRUE(doc.m_remoteIsUnix);
    EXPECT_EQ(doc.m_targetDir, "/srv/www");
    EXPECT_EQ(doc.m_recoveryAttempts, 2);
    EXPECT_NE(doc.m_systemMessage.Find("first line"), wxNOT_FOUND);
    EXPECT_NE(doc.m_systemMessage.Find("second line"), wxNOT_FOUND);
    EXPECT_EQ(doc.m_existingReports, 0x1FF);
    ASSERT_EQ(doc.m_transferReports.size(), 2u);
    EXPECT_EQ(doc.m_transferReports[1], "t2.log");
    EXPECT_EQ(doc.m_sourceFilesToReplicate, 40);
    EXPECT_EQ(doc.m_accumulatedDeleted, 3);
    EXPECT_EQ(doc.m_transferredFiles, 12);
    EXPECT_EQ(doc.m_failedFiles, 1);
    EXPECT_EQ(doc.m_bytesTransferred, "600000");
    EXPECT_EQ(doc.m_stage, 10);
    EXPECT_EQ(doc.m_transferSubStage, 4);
    EXPECT_EQ(doc.m_schedulerState, 2);
    EXPECT_EQ(doc.m_displayStage, 6);
    EXPECT_TRUE(doc.m_useExpressTransfer);
    EXPECT_EQ(doc.m_actualStreams, 3);
    EXPECT_EQ(doc.m_filesPerStream, (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(doc.m_streamStates, (std::vector<int>{2, 2, 3}));
    EXPECT_EQ(doc.GetStreamCount(), 3);
    EXPECT_EQ(doc.m_preCommands.localCommand, "pre.sh");
    EXPECT_EQ(doc.m_postCommands.localCommand, "post.sh");
    EXPECT_EQ(doc.m_recordMessage, "recording");
    EXPECT_EQ(doc.m_recordFileIndex, 3);
    EXPECT_EQ(doc.m_recordFileTotal, 10);
}

TEST_F(DetailDocTest, StreamCountNeverPassesTheShortestArray) {
    DetailBuffer buffer;
    Transferring(buffer);
    buffer.Int(kActualStreams, 8).Numbers(kCopiedFilesPerStream, {1, 2});
    CDetailDoc doc;
    ASSERT_TRUE(doc.GetDetailData(buffer.Text().c_str()));
    EXPECT_EQ(doc.m_actualStreams, 8);
    EXPECT_EQ(doc.GetStreamCount(), 2);
}

TEST_F(DetailDocTest, OutsideTheTransferStageTheStreamsKeepTheirValues) {
    DetailBuffer first;
    Transferring(first);
    CDetailDoc doc;
    ASSERT_TRUE(doc.GetDetailData(first.Text().c_str()));
    DetailBuffer later;
    Transferring(later);
    later.Int(kStage, 16).Int(kActualStreams, 1).Numbers(kFilesPerStream, {99});  // cleanup
    ASSERT_TRUE(doc.GetDetailData(later.Text().c_str()));
    EXPECT_EQ(doc.m_displayStage, 10);
    EXPECT_EQ(doc.m_actualStreams, 3);
    EXPECT_EQ(doc.m_filesPerStream, (std::vector<int>{10, 20, 30}));
}

TEST_F(DetailDocTest, NextScheduleIsReadOnlyForAHeldJob) {
    CDetailDoc doc;
    DetailBuffer held;
    Transferring(held);
    held.Int(kSchedulerState, 8).Int(kNextSchedule, 1700000000);
    ASSERT_TRUE(doc.GetDetailData(held.Text().c_str()));
    EXPECT_EQ(doc.m_nextSchedule, 1700000000);
    DetailBuffer running;
    Transferring(running);
    running.Int(kNextSchedule, 42);
    ASSERT_TRUE(doc.GetDetailData(running.Text().c_str()));
    EXPECT_EQ(doc.m_nextSchedule, 1700000000);
}

TEST_F(DetailDocTest, MissingOrBrokenBufferChangesNothing) {
    CDetailDoc doc;
    DetailBuffer buffer;
    Transferring(buffer);
    ASSERT_TRUE(doc.GetDetailData(buffer.Text().c_str()));
    EXPECT_FALSE(doc.GetDetailData(nullptr));
    EXPECT_EQ(doc.m_name, "nightly");
    EXPECT_EQ(doc.m_displayStage, 6);
}

TEST_F(DetailDocTest, J5EditionMapsStagesItsOwnWay) {
    g_consoleGlobals.appType = kEditionJ5;
    DetailBuffer buffer;
    Transferring(buffer);
    buffer.Int(kStage, 5);
    CDetailDoc doc;
    ASSERT_TRUE(doc.GetDetailData(buffer.Text().c_str()));
    EXPECT_EQ(doc.m_displayStage, 4);
}

}  // namespace

namespace {

using namespace detail_fixture;

TEST(DetailRules, CaptionKeepsTheBlanksOfEmptyParts) {
    EXPECT_EQ(DetailCaption("nightly", "web root", "42"), "Job Details of nightly - web root");
    EXPECT_EQ(DetailCaption("", "", "42"), "Job Details  42  ");
}

TEST(DetailRules, ReportListOrderAndStreams) {
    CStringArray streams;
    for (const char* name : {"a.log", "b.log", "c.log"}) streams.push_back(name);
    std::vector<CString> expected{
        "General",           "Transfer Stream 1",  "Transfer Stream 2",  "Transfer Stream 3",
        "Local Pre Command", "Local Post Command", "Remote Pre Command", "Remote Post Command",
        "Deleted Files",     "Excluded Files",     "Rollback Recorder"};
    EXPECT_EQ(DetailReportItems(0x1FF, streams), expected);
    std::vector<CString> plain = DetailReportItems(0x1FF, CStringArray());
    ASSERT_GE(plain.size(), 2u);
    EXPECT_EQ(plain[1], "Transfer");
    // Transfer reports count even when the mask does not say so.
    CStringArray one;
    one.push_back("x.log");
    EXPECT_EQ(DetailReportItems(0, one), std::vector<CString>{"Transfer Stream 1"});
}

class DetailViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
    }
    void TearDown() override { InitConsoleGlobals(); }
    CDetailDoc record;
};

TEST_F(DetailViewTest, StageTextDuringTransferHoldAndElsewhere) {
    record.m_displayStage = 6;
    record.m_stage = 10;
    record.m_transferSubStage = 4;
    record.m_schedulerState = 2;
    EXPECT_EQ(DetailStageText(record, 781), "Transfer - Permissions");
    record.m_stage = 14;  // continuous update, idle
    EXPECT_EQ(DetailStageText(record, 781), CString::FromUTF8(enum_to_core_stage(14)));
    record.m_displayStage = 10;
    record.m_stage = 16;
    EXPECT_EQ(DetailStageText(record, 781), CString::FromUTF8(enum_to_core_stage(16)));
    g_consoleGlobals.appType = kEditionJ5;
    EXPECT_EQ(DetailStageText(record, 781), CString::FromUTF8(enum_to_core_j5_stage(16)));
    record.m_schedulerState = 8;
    record.m_nextSchedule = 0;
    EXPECT_EQ(DetailStageText(record, 781), "Hold Until: Indefinitely");
    record.m_nextSchedule = 1700000000;
    EXPECT_EQ(DetailStageText(record, 781), "Hold Until: " + TimeToCString(1700000000, 781, TRUE));
}

TEST_F(DetailViewTest, PanelFollowsTheDisplayStage) {
    struct Case {
        int displayStage;
        int state;
        int recordStart;
        std::optional<DetailPanel> panel;
        bool pre;
    } cases[] = {
        {4, 2, 0, DetailPanel::kCommand, true},   {5, 2, 100, DetailPanel::kRecord, false},
        {5, 2, 0, std::nullopt, false},           {6, 2, 0, DetailPanel::kTransfer, false},
        {7, 2, 0, DetailPanel::kCommand, false},  {11, 3, 0, DetailPanel::kEnd, false},
        {6, 4, 0, DetailPanel::kEnd, false},      {6, 6, 0, DetailPanel::kEnd, false},
        {5, 4, 100, DetailPanel::kRecord, false}, {2, 2, 0, DetailPanel::kNone, false},
        {9, 2, 0, DetailPanel::kNone, false},
    };
    for (const Case& c : cases) {
        record.m_displayStage = c.displayStage;
        record.m_schedulerState = c.state;
        record.m_recordStartTime = c.recordStart;
        DetailPanelChoice choice = ChooseDetailPanel(record);
        EXPECT_EQ(choice.panel, c.panel) << c.displayStage << "/" << c.state;
        EXPECT_EQ(choice.preCommands, c.pre) << c.displayStage;
    }
}

TEST_F(DetailViewTest, RecordPanelValues) {
    record.m_recordStartTime = 1000;
    record.m_recordFileTotal = 10;
    record.m_schedulerState = 2;
    record.m_recordFileIndex = 3;
    RecordPanelValues three = ComputeRecordPanel(record, 2000);
    EXPECT_EQ(three.startLabel, "Started At:");
    EXPECT_EQ(three.startText, CTimeText(1000));
    EXPECT_EQ(three.endLabel, "Estimated End Time:");
    EXPECT_EQ(three.endText, CTimeText(2000 + (1000 * 10 / 3) / 2));
    EXPECT_EQ(three.itemsText, CString("Handling 3 of 10 items"));
    EXPECT_EQ(three.percentText, "40%");
    EXPECT_EQ(three.barShown, true);
    EXPECT_EQ(three.barPosition, 40);

    record.m_recordFileIndex = 9;
    RecordPanelValues nine = ComputeRecordPanel(record, 2000);
    EXPECT_EQ(nine.percentText, "100%");
    EXPECT_EQ(nine.barPosition, 100);
    EXPECT_FALSE(nine.itemsText.has_value());  // the previous text stays

    record.m_recordFileIndex = -1;
    record.m_recordEndTime = 5000;
    RecordPanelValues none = ComputeRecordPanel(record, 2000);
    EXPECT_EQ(none.itemsText, CString("N.A."));
    EXPECT_TRUE(none.percentText.empty());
    EXPECT_EQ(none.barShown, false);
    EXPECT_EQ(none.endLabel, "Ended At:");
    EXPECT_EQ(none.endText, CTimeText(5000));
    // The C library's form, without its line end.
    time_t start = 1000;
    char expected[64] = {};
    ctime_r(&start, expected);
    EXPECT_EQ(CTimeText(1000) + "\n", CString::FromUTF8(expected));
}

TEST_F(DetailViewTest, EstimateWithLargeCountsStaysInTheFuture) {
    // An hour into a run over 600,000 files, at file 1.
    const int64_t start = 1700000000;
    const int64_t now = start + 3600;
    int64_t end = EstimatedRecordEnd(now, start, 600000, 1);
    EXPECT_EQ(end, now + 3600LL * 600000 / 2);
    EXPECT_GT(end, now);
    record.m_recordStartTime = static_cast<int>(start);
    record.m_recordFileTotal = 600000;
    record.m_recordFileIndex = 1;
    record.m_schedulerState = 2;
    EXPECT_EQ(ComputeRecordPanel(record, now).endText, CTimeText(end));
    // Far beyond what a time can show: an empty text.
    record.m_recordFileTotal = INT32_MAX;
    record.m_recordStartTime = 1;
    EXPECT_TRUE(ComputeRecordPanel(record, INT32_MAX).endText.empty());
    record.m_recordFileIndex = INT32_MAX - 2;
    EXPECT_EQ(ComputeRecordPanel(record, 2000).percentText, "99%");
}

TEST_F(DetailViewTest, LogicEngineAndRefreshPeriod) {
    EXPECT_EQ(DetailLogicString(0), "Mirror source to target");
    EXPECT_EQ(DetailLogicString(2), "Purge target");
    EXPECT_EQ(DetailLogicString(7), "Unknown");
    record.m_unicastEngine = 2;
    EXPECT_EQ(DetailEngineString(record), GetTransferEngineTypeName(2));
    record.m_unicastEngine = 0;
    record.m_useExpressTransfer = TRUE;
    EXPECT_EQ(DetailEngineString(record), GetTransferEngineName(1));
    EXPECT_EQ(DetailRefreshMilliseconds(0), 3000);
    EXPECT_EQ(DetailRefreshMilliseconds(10), 10000);
}

}  // namespace
