// The job lists' pane texts and frames, stage bar values and column
// arithmetic, without a display.
#include <gtest/gtest.h>

#include <vector>

#include "core/display_formats.h"
#include "core/job_list_layout.h"
#include "core/job_list_panes.h"

namespace {

constexpr JobListEdition kQMT = JobListEdition::QMT;
constexpr JobListEdition kJ5 = JobListEdition::J5;

TEST(JobListPanes, CountsUserAndRefreshHaveEachEditionsSpacing) {
    EXPECT_EQ(JobsPaneText(kQMT, 12).text, "      12 Jobs      ");
    EXPECT_EQ(JobsPaneText(kJ5, 12).text, " 12 Jobs ");
    EXPECT_EQ(SelectedPaneText(kQMT, 0).text, "   0 Selected Jobs   ");
    EXPECT_EQ(SelectedPaneText(kJ5, 3).text, " 3 Selected Jobs ");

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
