// Schedule calculation in local time, with the clock injected.
#include "submit/schedule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using namespace jobplanner;

class Schedule : public ::testing::Test {
  protected:
    void zone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }
    // Local wall-clock time of a date in the zone in force.
    static time_t at(int year, int month, int day, int hour, int minute, int second = 0) {
        struct tm local {};
        local.tm_year = year - 1900;
        local.tm_mon = month - 1;
        local.tm_mday = day;
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_sec = second;
        local.tm_isdst = -1;
        return mktime(&local);
    }
};

TEST_F(Schedule, EveryMinutesCountsFromTheCalculation) {
    zone("UTC");
    EXPECT_EQ(cns_every_minutes(at(2026, 5, 6, 10, 0, 20), 0, 30), at(2026, 5, 6, 10, 0, 20));
    EXPECT_EQ(cns_every_minutes(at(2026, 5, 6, 10, 0, 25), at(2026, 5, 6, 10, 0, 20), 30),
              at(2026, 5, 6, 10, 30, 25));
}

TEST_F(Schedule, DailyListsAndSingleTimes) {
    zone("UTC");
    struct Case {
        time_t now;
        time_t stored;
        time_t expected;
    } lists[] = {
        {at(2026, 5, 6, 10, 0, 30), 0, at(2026, 5, 6, 15, 0)},
        {at(2026, 5, 6, 15, 0, 10), at(2026, 5, 6, 15, 0), at(2026, 5, 7, 10, 0)},
        {at(2026, 5, 6, 11, 0), at(2026, 5, 6, 15, 0), at(2026, 5, 6, 15, 0)},
    };
    for (const Case& c : lists) {
        time_t next = 0;
        ASSERT_TRUE(cns_daily_list(c.now, c.stored, {"10:00", "15:00"}, &next));
        EXPECT_EQ(next, c.expected) << c.now;
    }
    time_t next = 0;
    EXPECT_FALSE(cns_daily_list(at(2026, 5, 6, 10, 0), 0, {}, &next));
    EXPECT_FALSE(cns_daily_list(at(2026, 5, 6, 10, 0), 0, {"not a time"}, &next));
    // A new job's single time is tomorrow's; after a run, one day on.
    EXPECT_EQ(cns_daily_single(at(2026, 5, 6, 10, 0), 0, 15, 0), at(2026, 5, 7, 15, 0));
    EXPECT_EQ(cns_daily_single(at(2026, 5, 7, 15, 0, 5), at(2026, 5, 7, 15, 0), 15, 0),
              at(2026, 5, 8, 15, 0));
}

TEST_F(Schedule, DailyTimesKeepTheirWallClockAcrossDaylightSaving) {
    zone("Europe/Berlin");
    // Summer time begins on 29 March 2026 at 02:00.
    time_t next = 0;
    ASSERT_TRUE(cns_daily_list(at(2026, 3, 28, 12, 0), 0, {"10:00"}, &next));
    struct tm local {};
    localtime_r(&next, &local);
    EXPECT_EQ(local.tm_mday, 29);
    EXPECT_EQ(local.tm_hour, 10);
    EXPECT_EQ(local.tm_min, 0);
    EXPECT_EQ(cns_daily_single(at(2026, 3, 28, 16, 0), at(2026, 3, 28, 15, 0), 15, 0),
              at(2026, 3, 29, 15, 0));
}

TEST_F(Schedule, WeeklyEntries) {
    zone("UTC");
    const std::string week = "Mon:1:9:30(Fri:5:17:0";
    struct Case {
        time_t now;
        time_t expected;
    } cases[] = {
        {at(2026, 5, 6, 12, 0), at(2026, 5, 8, 17, 0)},   // Wednesday -> Friday
        {at(2026, 5, 9, 12, 0), at(2026, 5, 11, 9, 30)},  // Saturday -> Monday
    };
    for (const Case& c : cases) {
        time_t next = 0;
        ASSERT_TRUE(cns_weekly(c.now, 0, week, &next));
        EXPECT_EQ(next, c.expected);
    }
    time_t next = 0;
    EXPECT_FALSE(cns_weekly(at(2026, 5, 6, 12, 0), 0, "nothing(here", &next));
}

}  // namespace
