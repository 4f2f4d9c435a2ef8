// The job lists' pane texts and frames, stage bar values and column
// arithmetic, without a display.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/joblists/columns.h"
#include "core/joblists/job_display_texts.h"
#include "core/joblists/layout.h"
#include "core/joblists/panes.h"
#include "core/joblists/query_doc.h"
#include "core/shell/display_formats.h"
#include "joblists/ctrl.h"
#include "keytables.h"

namespace {

constexpr JobListEdition kQMT = JobListEdition::QMT;
constexpr JobListEdition kJ5 = JobListEdition::J5;

TEST(JobListPanes, CountsUserAndRefreshHaveEachEditionsSpacing) {
    EXPECT_EQ(JobsPaneText(kQMT, 12).text, "      12 Jobs      ");
    EXPECT_EQ(JobsPaneText(kJ5, 12).text, " 12 Jobs ");
    EXPECT_EQ(SelectedPaneText(kQMT, 0).text, "   0 Selected Jobs   ");
    EXPECT_EQ(SelectedPaneText(kJ5, 3).text, " 3 Selected Jobs ");
    // One job is one "Job".
    EXPECT_EQ(JobsPaneText(kQMT, 1).text, "      1 Job      ");
    EXPECT_EQ(JobsPaneText(kJ5, 1).text, " 1 Job ");
    EXPECT_EQ(SelectedPaneText(kQMT, 1).text, "   1 Selected Job   ");
    EXPECT_EQ(SelectedPaneText(kJ5, 1).text, " 1 Selected Job ");

    PaneText user = UserPaneText(true, "ops");
    EXPECT_EQ(user.text, " User: ops ");
    EXPECT_EQ(user.frame, PaneFrame::None);
    user = UserPaneText(false, "ops");
    EXPECT_EQ(user.text, " User: N.A. ");
    EXPECT_EQ(user.frame, PaneFrame::Red);

    PaneText refresh = RefreshPaneText(kQMT, 1, 10);
    EXPECT_EQ(refresh.text, "    Refresh Interval: 10 seconds    ");
    EXPECT_EQ(refresh.frame, PaneFrame::None);
    refresh = RefreshPaneText(kQMT, 0, 10);
    EXPECT_EQ(refresh.text, "    Refresh Interval: Paused    ");
    EXPECT_EQ(refresh.frame, PaneFrame::Red);
    refresh = RefreshPaneText(kJ5, 1, 30);
    EXPECT_EQ(refresh.text, " Refresh Interval: 30 seconds ");
    refresh = RefreshPaneText(kJ5, 0, 30);
    EXPECT_EQ(refresh.text, " Refresh Interval: Paused ");
    EXPECT_EQ(refresh.frame, PaneFrame::Red);
}

TEST(JobListPanes, SatelliteFilterIsFramedOnlyWithAPattern) {
    PaneText pane = SatelliteFilterPaneText("");
    EXPECT_TRUE(pane.text.empty());
    EXPECT_EQ(pane.frame, PaneFrame::None);
    pane = SatelliteFilterPaneText("web*");
    EXPECT_EQ(pane.text, "    Satellite Filter: web*    ");
    EXPECT_EQ(pane.frame, PaneFrame::Tooltip);
}

TEST(JobListPanes, CenterPaneFollowsTheConnection) {
    CenterPaneState state;
    state.centerName = "hub1";
    // Offline: the long or short text, red frame, no picture.
    PaneText pane = CenterPaneText(kQMT, state);
    EXPECT_EQ(pane.text, "          Offline          ");
    EXPECT_EQ(pane.frame, PaneFrame::Red);
    EXPECT_FALSE(pane.sslIcon);
    EXPECT_EQ(CenterPaneText(kJ5, state).text, "    Offline    ");

    // Connected, time not known: the short text.
    state.connected = true;
    state.schedulerConnected = true;
    EXPECT_EQ(CenterPaneText(kQMT, state).text, " Controller: hub1   ");
    EXPECT_EQ(CenterPaneText(kJ5, state).text, "  Center: hub1 ");
    EXPECT_EQ(CenterPaneText(kJ5, state).frame, PaneFrame::None);

    // With SSL and a known time: prefix, time and zone, the picture.
    state.useSsl = true;
    state.centerTime = 1700000000;
    state.minutesFromGmt = -120;
    state.daylight = 0;
    CString time = TimeToCString(state.centerTime, -120, TRUE);
    pane = CenterPaneText(kQMT, state);
    EXPECT_EQ(pane.text, "SSL - Controller: hub1 - " + time + "  GMT+02:00   ");
    EXPECT_TRUE(pane.sslIcon);
    EXPECT_EQ(CenterPaneText(kJ5, state).text, " SSL - Center: hub1 - " + time + "  GMT+02:00   ");

    // A query failure alone: its text without a frame.
    state.queryFailed = true;
    pane = CenterPaneText(kQMT, state);
    EXPECT_EQ(pane.text, " SSL - Controller: hub1 - Query Failure ");
    EXPECT_EQ(pane.frame, PaneFrame::None);
    EXPECT_EQ(CenterPaneText(kJ5, state).text, " SSL - Center: hub1 - Query Failure ");

    // The scheduler off wins over a query failure and is framed red.
    state.schedulerConnected = false;
    pane = CenterPaneText(kQMT, state);
    EXPECT_EQ(pane.text, "SSL - Controller: hub1 - Scheduler off    ");
    EXPECT_EQ(pane.frame, PaneFrame::Red);
    pane = CenterPaneText(kJ5, state);
    EXPECT_EQ(pane.text, " SSL - Center: hub1 - Scheduler Off ");
    EXPECT_EQ(pane.frame, PaneFrame::Red);
}

TEST(JobListStageBar, QMTValuesByDisplayStage) {
    struct Case {
        int stage;
        std::array<int, 6> values;
        bool progress;
    };
    const Case cases[] = {
        {0, {0, 0, 0, 0, 0, 0}, false},          {1, {50, 0, 0, 0, 0, 0}, false},
        {2, {100, 50, 0, 0, 0, 0}, false},       {3, {0, 0, 0, 0, 0, 0}, false},
        {4, {0, 0, 0, 0, 0, 0}, false},          {5, {100, 100, 50, 0, 0, 0}, false},
        {6, {100, 100, 100, 0, 0, 0}, true},     {7, {0, 0, 0, 0, 0, 0}, false},
        {8, {0, 0, 0, 0, 0, 0}, false},          {9, {100, 100, 100, 0, 50, 0}, true},
        {10, {100, 100, 100, 0, 100, 50}, true}, {11, {100, 100, 100, 0, 100, 100}, true},
        {12, {0, 0, 0, 0, 0, 0}, false},         {-1, {0, 0, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        QMTStageValues values = QMTStageValuesOf(c.stage);
        EXPECT_EQ(values.values, c.values) << "stage " << c.stage;
        EXPECT_EQ(values.transferShowsProgress, c.progress) << "stage " << c.stage;
    }
}

TEST(JobListStageBar, J5ValuesByStageIndex) {
    for (int index = -1; index <= 12; ++index) {
        J5StageValues values = J5StageValuesOf(index);
        const bool inRange = index >= 1 && index <= 11;
        EXPECT_EQ(values.transferShowsProgress, index >= 6 && index <= 11) << index;
        for (int pane = 0; pane < 10; ++pane) {
            int expected = 0;
            // The transfer pane carries the progress from index 6 on, else 0.
            if (inRange && pane != kJ5TransferPanePosition)
                expected = pane < index - 1 ? 100 : (pane == index - 1 ? 50 : 0);
            EXPECT_EQ(values.values[pane], expected) << "index " << index << " pane " << pane;
        }
    }
    // Spot rows of the table: 5 runs Planning, 7 runs E-Post-Cmd.
    EXPECT_EQ(J5StageValuesOf(5).values,
              (std::array<int, 10>{100, 100, 100, 100, 50, 0, 0, 0, 0, 0}));
    EXPECT_EQ(J5StageValuesOf(7).values,
              (std::array<int, 10>{100, 100, 100, 100, 100, 0, 50, 0, 0, 0}));
}

TEST(JobListLayout, SubItemsAndTableColumns) {
    const int shown[] = {1, 1, 0, 1, 0, 1};
    EXPECT_EQ(TableColumnOfSubItem(shown, 0), 0);
    EXPECT_EQ(TableColumnOfSubItem(shown, 2), 3);
    EXPECT_EQ(TableColumnOfSubItem(shown, 3), 5);
    EXPECT_EQ(TableColumnOfSubItem(shown, 4), -1);
    EXPECT_EQ(TableColumnOfSubItem(shown, -1), -1);
    EXPECT_EQ(SubItemOfTableColumn(shown, 3), 2);
    EXPECT_EQ(SubItemOfTableColumn(shown, 2), -1);
    EXPECT_EQ(SubItemOfTableColumn(shown, 6), -1);
}

TEST(JobListLayout, SavedOrderOnlyWhenItNamesEveryShownColumnOnce) {
    EXPECT_TRUE(SavedOrderApplies({2, 0, 1}, 3));
    EXPECT_FALSE(SavedOrderApplies({2, 0, 1, 3}, 3));  // a column was hidden since
    EXPECT_FALSE(SavedOrderApplies({0, 1}, 3));
    EXPECT_FALSE(SavedOrderApplies({0, 0, 1}, 3));
    EXPECT_FALSE(SavedOrderApplies({0, 1, 3}, 3));
    EXPECT_FALSE(SavedOrderApplies({}, 0));
    EXPECT_EQ(NaturalOrder(3), (std::vector<int>{0, 1, 2}));
}

TEST(JobListLayout, ColumnsGrowOnlyWhenWideningWithRoom) {
    // Widening by 30 over three columns that fit: 10 each.
    EXPECT_EQ(GrownColumnWidths({50, 50, 100}, 300, 30), (std::vector<int>{60, 60, 110}));
    // Narrowing, no gain, or a client narrower than the columns: nothing.
    EXPECT_TRUE(GrownColumnWidths({50, 50, 100}, 300, -30).empty());
    EXPECT_TRUE(GrownColumnWidths({50, 50, 100}, 300, 0).empty());
    EXPECT_TRUE(GrownColumnWidths({50, 50, 100}, 199, 30).empty());
    // Exactly the sum still grows; a gain smaller than the count adds 0.
    EXPECT_EQ(GrownColumnWidths({50, 50, 100}, 200, 2), (std::vector<int>{50, 50, 100}));
    // A zero-width column comes out at least one pixel wide.
    EXPECT_EQ(GrownColumnWidths({0, 10}, 100, 1), (std::vector<int>{1, 10}));
    // 16 columns grow, 17 never do, none neither.
    EXPECT_FALSE(GrownColumnWidths(std::vector<int>(16, 10), 1000, 32).empty());
    EXPECT_TRUE(GrownColumnWidths(std::vector<int>(17, 10), 1000, 34).empty());
    EXPECT_TRUE(GrownColumnWidths({}, 1000, 34).empty());
}

TEST(JobListLayout, ComparisonsAreThreeWayAndDirected) {
    EXPECT_EQ(CompareNumbers(1, 2), -1);
    EXPECT_EQ(CompareNumbers(2, 1), 1);
    EXPECT_EQ(CompareNumbers(7, 7), 0);
    // Far apart times: a difference would overflow an int.
    EXPECT_EQ(CompareNumbers(INT32_MIN, INT32_MAX), -1);
    EXPECT_EQ(CompareNumbers(INT32_MAX, INT32_MIN), 1);
    EXPECT_EQ(CompareTextsNoCase("alpha", "BETA"), -1);
    EXPECT_EQ(CompareTextsNoCase("Beta", "beta"), 0);
    // Direction 0 puts larger values first, nonzero ascending.
    EXPECT_EQ(DirectedResult(CompareNumbers(1, 2), 1), -1);
    EXPECT_EQ(DirectedResult(CompareNumbers(1, 2), 0), 1);
    EXPECT_EQ(InvertedSortType(0), 1);
    EXPECT_EQ(InvertedSortType(1), 0);
    EXPECT_EQ(InvertedSortType(-3), 0);
}

}  // namespace

namespace {

// A record with the fields the columns read.
std::unique_ptr<CQueryDoc> Job(int kind, int stage) {
    auto job = std::make_unique<CQueryDoc>();
    job->m_applicationType = kind;
    job->m_jobStage = stage;
    return job;
}

CString Text(JobListEdition edition, int column, const CQueryDoc& job) {
    return JobColumnText(edition, column, job, 781);
}

TEST(JobListColumns, QMTFileCountsOnlyFromTheirStages) {
    auto job = Job(CVS_QMT_CORE, 7);
    job->m_filesToReplicate = 120;
    job->m_transferredFiles = 80;
    EXPECT_EQ(Text(kQMT, 9, *job), "N.A.");
    EXPECT_EQ(Text(kQMT, 10, *job), "N.A.");
    job->m_jobStage = 8;
    EXPECT_EQ(Text(kQMT, 9, *job), "120");
    EXPECT_EQ(Text(kQMT, 10, *job), "N.A.");
    job->m_jobStage = 9;
    EXPECT_EQ(Text(kQMT, 10, *job), "80");
    // The rollback of a replication job never counts files.
    job->m_applicationType = CVS_QMT_CORE_ROLLBACK;
    job->m_jobStage = 12;
    EXPECT_EQ(Text(kQMT, 9, *job), "N.A.");
    EXPECT_EQ(Text(kQMT, 10, *job), "N.A.");
}

TEST(JobListColumns, QMTTextsOfTheOtherColumns) {
    auto job = Job(CVS_QMT_CORE, 3);
    job->m_name = "nightly";
    job->m_remote = "sat7";
    job->m_jobId = "00042";
    job->m_exitMessage = "Error in <file>";
    job->m_displayStage = 2;
    EXPECT_EQ(Text(kQMT, 0, *job), "");  // State: the picture only
    EXPECT_EQ(Text(kQMT, 1, *job), "nightly");
    EXPECT_EQ(Text(kQMT, 3, *job), "Download");
    EXPECT_EQ(Text(kQMT, 4, *job), "sat7");
    EXPECT_EQ(Text(kQMT, 7, *job), "Pre-Replication");
    EXPECT_EQ(Text(kQMT, 8, *job), "N.A.");  // submit time 0
    EXPECT_EQ(Text(kQMT, 11, *job), "Error in <file>");
    EXPECT_EQ(Text(kQMT, 13, *job), "00042");
    EXPECT_EQ(Text(kQMT, 14, *job), "N.A.");  // no priority
    job->m_priority = 0;
    EXPECT_EQ(Text(kQMT, 14, *job), "0");
    job->m_displayStage = 9;
    EXPECT_EQ(Text(kQMT, 7, *job), "Post-Replication");
    job->m_displayStage = 11;
    EXPECT_EQ(Text(kQMT, 7, *job), "End");
    EXPECT_EQ(Text(kQMT, 15, *job), "");
    EXPECT_EQ(Text(kQMT, -1, *job), "");
}

// The continuous-update cycle falls in the transfer stage, but reads as
// itself, as the job's details window has it.
TEST(JobListColumns, QMTStageOfAContinuousUpdateCycle) {
    auto job = Job(CVS_QMT_CORE, 14);
    job->m_displayStage = GetReplicationDisplayStage(1, 14);
    job->m_stageText = enum_to_core_stage(14);
    EXPECT_EQ(Text(kQMT, 7, *job), "Continuous Update Idle");
    job->m_jobStage = 12;
    job->m_stageText = enum_to_core_stage(12);
    EXPECT_EQ(Text(kQMT, 7, *job), "Transfer");
}

TEST(JobListColumns, J5TransportEngineByKind) {
    struct Case {
        int kind;
        int unicastEngine;
        BOOL express;
        int distributionType;
        BOOL complement;
        const char* text;
    };
    const Case cases[] = {
        {CVS_QMT_CORE, 2, FALSE, 0, FALSE, "UC: Express LAN Transfer Engine"},
        {CVS_SPRD_QMT_CORE, 0, TRUE, 0, FALSE, "UC: Express LAN Transfer Engine"},
        {4, 0, FALSE, 0, FALSE, "UC: Wide Area Transfer Engine"},
        {CVS_SPRD, 0, FALSE, 0, FALSE, "MC: Multicast File Engine"},
        {CVS_SPRD, 0, FALSE, 0, TRUE, "MC: Multicast File Engine UC: Per Edge"},
        {CVS_SPRD, 0, FALSE, 1, TRUE, "UC: Per Edge"},
        {CVS_SPRD, 0, FALSE, 2, FALSE, "N.A."},
        {CVS_SPRD_CONTINUOUS_UPDATE, 0, FALSE, 0, FALSE, "N.A."},
        {CVS_J5_EDGE_ROLLBACK, 1, FALSE, 0, FALSE, "N.A."},
    };
    for (const Case& c : cases) {
        auto job = Job(c.kind, 0);
        job->m_unicastEngine = c.unicastEngine;
        job->m_expressTransfer = c.express;
        job->m_distributionType = c.distributionType;
        job->m_fileLevelComplement = c.complement;
        job->m_multicastEngine = 1;
        EXPECT_EQ(Text(kJ5, 8, *job), c.text) << "kind " << c.kind;
    }
}

TEST(JobListColumns, J5FileColumnsAndProgress) {
    auto core = Job(CVS_SPRD_QMT_CORE, 8);
    core->m_filesToReplicate = 30;
    core->m_transferredFiles = 12;
    EXPECT_EQ(Text(kJ5, 11, *core), "30");
    EXPECT_EQ(Text(kJ5, 12, *core), "N.A.");
    core->m_jobStage = 9;
    EXPECT_EQ(Text(kJ5, 12, *core), "12");
    EXPECT_EQ(Text(kJ5, 10, *core), "N.A.");  // multicast files: distributions only

    auto distribution = Job(CVS_SPRD, 12);
    distribution->m_unicastProgress = 40;
    EXPECT_EQ(Text(kJ5, 12, *distribution), "N.A.");  // before stage 13
    distribution->m_jobStage = 13;
    EXPECT_EQ(Text(kJ5, 12, *distribution), "UC :40%");
    EXPECT_EQ(Text(kJ5, 10, *distribution), "N.A.");
    distribution->m_multicastFiles = 10;
    distribution->m_multicastFilesDone = 5;
    EXPECT_EQ(Text(kJ5, 10, *distribution), "10");
    EXPECT_EQ(Text(kJ5, 12, *distribution), "MC :5 files(50%), UC :40%");
    distribution->m_multicastFilesDone = 2000000000;  // no overflow, at most 100
    EXPECT_EQ(Text(kJ5, 12, *distribution), "MC :2000000000 files(100%), UC :40%");
    EXPECT_EQ(Text(kJ5, 11, *distribution), "N.A.");
    EXPECT_EQ(Text(kJ5, 16, *distribution), "N.A.");
}

TEST(JobListColumns, SortKeysAndDirection) {
    auto a = Job(CVS_QMT_CORE, 3);
    auto b = Job(CVS_QMT_CORE, 9);
    a->m_name = "alpha";
    b->m_name = "BETA";
    a->m_state = 4;
    b->m_state = 2;
    a->m_jobId = "9";
    a->m_jobNumber = 9;
    b->m_jobId = "10";
    b->m_jobNumber = 10;
    a->m_submitTime = INT32_MIN;
    b->m_submitTime = INT32_MAX;
    // Ascending (nonzero) and descending (0, larger first).
    EXPECT_LT(CompareJobRows(kQMT, 1, 1, a.get(), b.get()), 0);
    EXPECT_GT(CompareJobRows(kQMT, 1, 0, a.get(), b.get()), 0);
    EXPECT_GT(CompareJobRows(kQMT, 0, 1, a.get(), b.get()), 0);   // state number
    EXPECT_LT(CompareJobRows(kQMT, 7, 1, a.get(), b.get()), 0);   // stage number
    EXPECT_LT(CompareJobRows(kQMT, 13, 1, a.get(), b.get()), 0);  // id by number, not text
    EXPECT_LT(CompareJobRows(kQMT, 8, 1, a.get(), b.get()), 0);   // far apart times
    EXPECT_GT(CompareJobRows(kQMT, 8, 0, a.get(), b.get()), 0);
    EXPECT_LT(CompareJobRows(kJ5, 15, 1, a.get(), b.get()), 0);
    // Missing records and unknown columns compare equal.
    EXPECT_EQ(CompareJobRows(kQMT, 1, 1, nullptr, b.get()), 0);
    EXPECT_EQ(CompareJobRows(kQMT, 15, 1, a.get(), b.get()), 0);
    EXPECT_EQ(CompareJobRows(kJ5, 17, 1, a.get(), b.get()), 0);
    b->m_name = "ALPHA";
    EXPECT_EQ(CompareJobRows(kQMT, 1, 1, a.get(), b.get()), 0);
}

TEST(JobListColumns, StatePictureFollowsStateKindAndHoldMode) {
    auto job = Job(CVS_QMT_CORE_ROLLBACK, 0);
    job->m_state = kJobRunning;
    EXPECT_EQ(JobStateImage(*job), 13);
    job->m_state = kJobHold;
    job->m_holdMode = 2;
    EXPECT_EQ(JobStateImage(*job), 19);
}

}  // namespace

namespace {

// Texts from the center reach the rich tooltip's markup escaped, so a
// message in angle brackets shows whole.
TEST(JobListRows, TooltipMarkupEscapesTheCentersTexts) {
    auto* job = new CQueryDoc;
    job->m_jobId = "<42>";
    job->m_exitMessage = "Error in <file> & more";
    job->m_state = kJobFail;
    JobListRow row(job);  // owns the record
    CString markup = BuildJobTooltipMarkup(row);
    EXPECT_NE(markup.Find("Error in &lt;file&gt; &amp; more"), wxNOT_FOUND) << markup;
    EXPECT_NE(markup.Find("&lt;42&gt;"), wxNOT_FOUND) << markup;
    EXPECT_EQ(markup.Find("<file>"), wxNOT_FOUND);
    EXPECT_EQ(row.Message(), "Error in <file> & more");
    EXPECT_EQ(row.Kind(), 0);
    EXPECT_EQ(row.Release(), job);
    delete job;
}

}  // namespace
