// The filter history and hold time rules of the job lists' dialogs,
// without a display.
#include "core/joblists/dialog_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/shell/console_globals.h"

namespace {

// Pins down the list a filter dialog offers and the history left after OK, then the arithmetic
// between a hold time on the Center's clock and what the pickers show. The filter cases pass plain
// arrays in and compare what comes back. The hold cases run under a fixture that fixes the
// process's time zone and restores it afterwards.
CStringArray Texts(std::initializer_list<const char*> texts) {
    CStringArray array;
    for (const char* text : texts) array.push_back(text);
    return array;
}

TEST(FilterByHistory, OpeningAddsAMissingPatternAndSelectsByPrefix) {
    const CStringArray history = Texts({"sat*", "EDGE?"});
    // The lookup ignores case: "edge?" counts as present because of "EDGE?", so nothing is
    // appended.
    EXPECT_EQ(FilterByItems(history, "edge?"), history);
    EXPECT_EQ(FilterByItems(history, ""), history);
    const CStringArray items = FilterByItems(history, "new*");
    EXPECT_EQ(items, Texts({"sat*", "EDGE?", "new*"}));
    EXPECT_EQ(FilterBySelection(items, "edge"), 1);
    // An empty pattern selects nothing, although it is a prefix of every item.
    EXPECT_EQ(FilterBySelection(items, ""), -1);
    EXPECT_EQ(FilterBySelection(items, "zzz"), -1);
}

TEST(FilterByHistory, OkPutsThePatternFirstOnceAndKeepsFifteen) {
    CStringArray twenty;
    for (int n = 0; n < 20; ++n) twenty.push_back(CString::Format("p%d", n));
    // Empty pattern: the filter clears and 15 earlier patterns stay.
    CStringArray cleared = FilterByHistoryAfterOK(twenty, "");
    ASSERT_EQ(cleared.size(), 15u);
    EXPECT_EQ(cleared.front(), "p0");
    EXPECT_EQ(cleared.back(), "p14");
    // A known pattern among the first 14 moves to the front.
    CStringArray moved = FilterByHistoryAfterOK(twenty, "p3");
    // One pattern in front plus the first 14 earlier ones, less the duplicate p3, gives 14; p14
    // does not move up to fill the gap.
    ASSERT_EQ(moved.size(), 14u);
    EXPECT_EQ(moved[0], "p3");
    EXPECT_EQ(moved[1], "p0");
    EXPECT_EQ(std::count(moved.begin(), moved.end(), "p3"), 1);
    // A new one: 15 in all.
    CStringArray added = FilterByHistoryAfterOK(twenty, "new");
    ASSERT_EQ(added.size(), 15u);
    EXPECT_EQ(added[0], "new");
    EXPECT_EQ(added[14], "p13");
    // A pattern differing only in case keeps the older entry.
    EXPECT_EQ(FilterByHistoryAfterOK(Texts({"Sat*", "b"}), "sat*"), Texts({"sat*", "Sat*", "b"}));
}

class HoldTime : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* zone = std::getenv("TZ");
        // Copied into a string because the setenv below may invalidate the pointer; had_ tells an
        // unset TZ from an empty one.
        saved_ = zone != nullptr ? zone : "";
        had_ = zone != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        if (had_) {
            setenv("TZ", saved_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
        InitConsoleGlobals();
    }
    std::string saved_;
    bool had_ = false;
};

TEST_F(HoldTime, AnUnknownZoneHasNoBracketAndMovesNothing) {
    g_consoleGlobals.appType = kEditionJ5;
    EXPECT_EQ(HoldNoteText(781, -1), "Note: time refers to the time on the Center ");
    EXPECT_EQ(HoldPickerStart(1000000, 781), 1000000);
    EXPECT_EQ(HoldTimeFromPickers(1000000, 781), 1000000);
    // The sign flips between the minutes and the bracket: -120 reads as GMT+02:00.
    EXPECT_EQ(HoldNoteText(-120, 0), "Note: time refers to the time on the Center [GMT+02:00]");
}

TEST_F(HoldTime, AKnownZoneRoundTrips) {
    const time_t center = 1700000000;
    const time_t shown = HoldPickerStart(center, 60);
    // 60 minutes are 3600 seconds; the absolute value leaves the direction of the shift open.
    EXPECT_EQ(std::abs(static_cast<long>(shown - center)), 3600);
    EXPECT_EQ(HoldTimeFromPickers(shown, 60), center);
}

TEST_F(HoldTime, PassedCountsTheSecondsTheDialogWasOpen) {
    EXPECT_FALSE(HoldTimeHasPassed(1000, 1000, 0));
    EXPECT_TRUE(HoldTimeHasPassed(999, 1000, 0));
    // With 60 seconds open the limit is 1000 + 60 = 1060: 1030 is before it, while 1060 itself has
    // not passed.
    EXPECT_TRUE(HoldTimeHasPassed(1030, 1000, 60));
    EXPECT_FALSE(HoldTimeHasPassed(1060, 1000, 60));
    EXPECT_FALSE(HoldTimeHasPassed(1000, 1000, -5));
}

}  // namespace
