// The internal time value: clock values, conversions, fixed texts, digit
// styles, SYSTEMTIME records and timers, under explicit time zones.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <thread>

#include "baselib.h"
#include "test_env.h"
#include "time_zone.h"

namespace {

// Sets TZ for one test and restores the one before.
using vxtest::utc;
using vxtest::Zone;

zltime zl(time_t seconds, int32_t offset = 0) {
    return {static_cast<int32_t>(seconds), offset};
}

// Berlin changes to summer time at 01:00 UTC on 2021-03-28 and back at
// 01:00 UTC on 2021-10-31; the hour before the change back repeats.
const time_t kBerlinEdges[] = {
    0,
    utc(2021, 3, 28, 0, 59, 59),
    utc(2021, 3, 28, 1, 0, 0),
    utc(2021, 10, 30, 23, 59, 59),
    utc(2021, 10, 31, 2, 0, 0),
    ZL_MAX_DATE,
};

TEST(TimeZoneTest, OffsetComesFromTheZoneData) {
    {
        Zone zone("Asia/Kolkata");
        EXPECT_EQ(get_timezone(), 19800);
        zltime now{};
        ASSERT_EQ(get_system_time(&now), 1);
        EXPECT_EQ(now.offset, 19800);
        EXPECT_LE(std::labs(now.seconds - time(nullptr)), 1);
    }
    {
        Zone zone("America/New_York");
        struct tm local {};
        time_t now = time(nullptr);
        localtime_r(&now, &local);
        EXPECT_EQ(get_timezone(), local.tm_isdst > 0 ? -14400 : -18000);
    }
    Zone zone("UTC");
    EXPECT_EQ(get_timezone(), 0);
}

TEST(TimeZoneTest, BrokenDownTimeRoundTripsAcrossDaylightSavingAndRangeEnds) {
    Zone zone("Europe/Berlin");
    for (time_t t : kBerlinEdges) {
        SCOPED_TRACE(t);
        zltime value = zl(t, 5);
        struct tm tm {};
        ASSERT_EQ(conv_zephlane_to_tm(&value, &tm), 1);
        zltime back{};
        ASSERT_EQ(conv_tm_to_zephlane(&tm, &back), 1);
        EXPECT_EQ(back.seconds, t);

        zltime_old old{};
        ASSERT_EQ(conv_zephlane_new_to_old(&value, &old), 1);
        zltime from_old{};
        ASSERT_EQ(conv_zephlane_old_to_new(&from_old, &old), 1);
        EXPECT_EQ(from_old.seconds, t);
    }
}

TEST(TimeZoneTest, DigitTextsRoundTripWhateverTheSeasonNow) {
    Zone zone("Europe/Berlin");
    for (time_t t : kBerlinEdges) {
        SCOPED_TRACE(t);
        zltime value = zl(t);
        std::string text = conv_zltime_to_string(&value, ZL_STYLE_DDMMYYYYHHMMSS);
        time_t back = -1;
        ASSERT_EQ(conv_string_to_zltime(text.c_str(), &back, ZL_STYLE_DDMMYYYYHHMMSS), 14);
        EXPECT_EQ(back, t);

        zltime parsed{};
        ASSERT_EQ(conv_string_to_zlane(text.c_str(), &parsed), 1) << text;
        EXPECT_EQ(parsed.seconds, t);
    }
    zltime first{};
    ASSERT_EQ(conv_string_to_zlane("01011970010000", &first), 1);
    EXPECT_EQ(first.seconds, 0);
}

TEST(TimeZoneTest, SystemTimeRecordsReadLocalTimeOfTheirOwnSeason) {
    Zone zone("Europe/Berlin");
    struct Case {
        zl_systemtime record;
        time_t expected;
    };
    const Case cases[] = {
        {{2021, 7, 4, 1, 12, 0, 0, 0}, utc(2021, 7, 1, 10, 0, 0)},
        {{2021, 1, 5, 15, 12, 0, 0, 999}, utc(2021, 1, 15, 11, 0, 0)},
        {{2021, 3, 0, 28, 3, 0, 0, 0}, utc(2021, 3, 28, 1, 0, 0)},
    };
    for (const Case& c : cases) {
        time_t seconds = -1;
        ASSERT_EQ(conv_nttime_to_zephlane(&c.record, &seconds), 1);
        EXPECT_EQ(seconds, c.expected);
    }
    zl_systemtime zero{};
    time_t untouched = 77;
    EXPECT_EQ(conv_nttime_to_zephlane(&zero, &untouched), 0);
    EXPECT_EQ(untouched, 77);

    zl_systemtime record{};
    ASSERT_EQ(conv_gmtime_to_nttime(utc(2005, 1, 12, 13, 30, 45), &record), 1);
    EXPECT_EQ(record.year, 2005);
    EXPECT_EQ(record.month, 1);
    EXPECT_EQ(record.day_of_week, 3);
    EXPECT_EQ(record.day, 12);
    EXPECT_EQ(record.hour, 13);
    EXPECT_EQ(record.minute, 30);
    EXPECT_EQ(record.second, 45);
    EXPECT_EQ(record.milliseconds, 0);

    record.year = 9;
    EXPECT_EQ(conv_gmtime_to_nttime(INT64_MAX, &record), 1);
    EXPECT_EQ(record.year, 0);
    EXPECT_EQ(record.month, 0);
}

TEST(TimeZoneTest, OldFormIsRangeCheckedAndZeroMeansMinimum) {
    Zone zone("UTC");
    zltime out{123, 45};
    zltime_old unset{};
    unset.tm_mday = 17;  // the day alone does not count
    ASSERT_EQ(conv_zephlane_old_to_new(&out, &unset), 1);
    EXPECT_EQ(out.seconds, 0);
    EXPECT_EQ(out.offset, 45);

    const zltime_old bad[] = {
        {0, 60, 12, 1, 0, 105, 0, 0, 0}, {62, 0, 12, 1, 0, 105, 0, 0, 0},
        {0, 0, 24, 1, 0, 105, 0, 0, 0},  {0, 0, 12, 32, 0, 105, 0, 0, 0},
        {0, 0, 12, 1, 12, 105, 0, 0, 0}, {0, 0, 12, 1, 0, 2501, 0, 0, 0},
        {0, 0, 12, 1, 0, 105, 7, 0, 0},  {0, 0, 12, 1, 0, 105, 0, 366, 0},
        {0, 0, 12, 1, 0, 2500, 0, 0, 0},  // in range, but past what 32 bits hold
    };
    for (const zltime_old& old : bad) {
        out = {123, 45};
        EXPECT_EQ(conv_zephlane_old_to_new(&out, &old), 0);
        EXPECT_EQ(out.seconds, 123);
    }
}

TEST(TimeValueTest, ComparisonsUseSecondsOnly) {
    zltime a{1000, 7200}, b{1000, -3600}, c{999, 0};
    EXPECT_EQ(zlane_difftime(&a, &b), 0);
    EXPECT_EQ(zlane_difftime(&c, &a), -1);
    EXPECT_EQ(zlane_difftime(&a, &c), 1);
    EXPECT_EQ(get_zephlane_time_diff(&c, &a), -1);
    EXPECT_EQ(min_time(&a, &b), &b);
    EXPECT_EQ(min_time(&c, &a), &c);
    zltime lo{0, 0}, hi{ZL_MAX_DATE, 0};
    EXPECT_EQ(get_zephlane_time_diff(&hi, &lo), ZL_MAX_DATE);
}

TEST(TimeValueTest, SettersAndArithmetic) {
    Zone zone("Asia/Kolkata");
    zltime value{55, 66};
    ASSERT_EQ(get_max_date(&value), 1);
    EXPECT_EQ(value.seconds, ZL_MAX_DATE);
    EXPECT_EQ(value.offset, 66);
    ASSERT_EQ(get_min_date(&value), 1);
    EXPECT_EQ(value.seconds, 0);
    EXPECT_EQ(get_min_date(nullptr), 0);

    ASSERT_EQ(conv_sys_to_zephlane(1000, &value), 1);
    EXPECT_EQ(value.offset, 19800);
    EXPECT_EQ(conv_zephlane_to_sys(&value), 1000);
    ASSERT_EQ(conv_sys_to_gmt_zephlane(1000, &value), 1);
    EXPECT_EQ(value.offset, 0);

    ASSERT_EQ(add_seconds_to_zephlane(&value, -1000), 1);
    EXPECT_EQ(value.seconds, 0);
    value.seconds = INT32_MAX - 5;
    EXPECT_EQ(add_seconds_to_zephlane(&value, 6), 0);  // would wrap
    EXPECT_EQ(value.seconds, INT32_MAX - 5);

    zltime ahead{};
    ASSERT_EQ(get_ahead_time(&ahead, 3600), 1);
    EXPECT_LE(std::labs(ahead.seconds - 3600 - time(nullptr)), 1);
    EXPECT_EQ(ahead.offset, 19800);
}

TEST(TimeValueTest, NetworkOrderSwapsBothFieldsInPlace) {
    zltime value{0x01020304, -2};
    ASSERT_EQ(hton_time(&value), 1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[3], 4);
    EXPECT_EQ(bytes[4], 0xFF);
    EXPECT_EQ(bytes[7], 0xFE);
    ASSERT_EQ(ntoh_time(&value), 1);
    EXPECT_EQ(value.seconds, 0x01020304);
    EXPECT_EQ(value.offset, -2);
}

TEST(TimeValueTest, MidnightIsLocalWhileTomorrowIsAUtcDay) {
    Zone zone("Asia/Kolkata");
    zltime today{};
    ASSERT_EQ(get_today(&today), 1);
    struct tm tm {};
    ASSERT_EQ(conv_zephlane_to_tm(&today, &tm), 1);
    EXPECT_EQ(tm.tm_hour, 0);
    EXPECT_EQ(tm.tm_min, 0);
    EXPECT_EQ(tm.tm_sec, 0);
    EXPECT_NE(today.seconds % 86400, 0);  // 18:30 UTC

    time_t before = time(nullptr);
    zltime tomorrow{};
    ASSERT_EQ(conv_string_to_zlane("TOMORROW", &tomorrow), 1);
    EXPECT_EQ(tomorrow.seconds % 86400, 0);
    EXPECT_EQ(tomorrow.offset, 19800);
    time_t day_start = before - before % 86400;
    EXPECT_TRUE(tomorrow.seconds == day_start + 86400 || tomorrow.seconds == day_start + 172800);

    time_t noon = utc(2021, 6, 1, 6, 30, 0);
    time_t t = noon;
    ASSERT_EQ(conv_time_to_midnight(&t), 1);
    EXPECT_EQ(t, utc(2021, 5, 31, 18, 30, 0));
}

TEST(FixedTextTest, AsciiModes) {
    Zone zone("Asia/Kolkata");
    char buffer[ZL_ASCII_SIZE];
    zltime value = zl(utc(2005, 1, 5, 8, 0, 0), 0);
    struct Case {
        int mode;
        int32_t extra;
        const char* text;
    };
    const Case cases[] =
        {
            {0, 0, "Wed Jan  5 13:30:00 2005\n"},
            {1, 0, "Wed Jan  5 19:00:00 2005\n"},  // shifted by this host's offset less the value's
            {2, 0, "Wed Jan  5 08:00:00 2005\n"},
            {3, -86400, "Tue Jan  4 13:30:00 2005\n"},
            {9, 0, ""},
        };
    for (const Case& c : cases) {
        ASSERT_EQ(conv_zlane_to_ascii(&value, buffer, c.mode, c.extra), 1);
        EXPECT_STREQ(buffer, c.text) << c.mode;
    }
    ASSERT_EQ(conv_zephlane_to_ascii(&value, buffer), 1);
    EXPECT_STREQ(buffer, "Wed Jan  5 13:30:00 2005\n");
    EXPECT_STREQ(conv_time_to_string(value.seconds), "Wed Jan  5 13:30:00 2005");

    Zone utc_zone("UTC");
    zltime edge = zl(ZL_MAX_DATE);
    ASSERT_EQ(conv_zephlane_to_ascii(&edge, buffer), 1);
    EXPECT_STREQ(buffer, "Fri Jan  1 01:59:59 2038\n");
    EXPECT_STREQ(conv_time_to_string(0), "Thu Jan  1 00:00:00 1970");
    EXPECT_STREQ(conv_time_to_string(INT64_MAX), "");  // cannot be broken down
}

TEST(DigitStyleTest, WritesEachStyle) {
    Zone zone("Europe/Berlin");
    zltime value = zl(utc(2005, 1, 12, 12, 30, 45), 3600);
    const char* expected[] = {"1330",           "120105",   "1201051330",
                              "12012005133045", "12012005", "120120051330"};
    for (int style = 0; style <= 5; ++style)
        EXPECT_STREQ(conv_zltime_to_string(&value, style), expected[style]) << style;
    std::string neutral = "G" + std::to_string(value.seconds) + "O3600";
    EXPECT_EQ(conv_zltime_to_string(&value, ZL_STYLE_NEUTRAL), neutral);
    EXPECT_EQ(conv_zltime_to_string(&value, 42), neutral);  // buffer unchanged

    zltime zero{0, -3600};
    EXPECT_STREQ(conv_zltime_to_string(&zero, ZL_STYLE_NEUTRAL), "G0O-3600");
    zltime negative{-5, 0};
    EXPECT_STREQ(conv_zltime_to_string(&negative, ZL_STYLE_NEUTRAL), "G4294967291O0");
    EXPECT_EQ(conv_zltime_to_string(nullptr, 0), nullptr);
}

TEST(DigitStyleTest, ReadsEachStyle) {
    Zone zone("Europe/Berlin");
    struct Case {
        const char* text;
        int style;
        int result;
        time_t expected;  // -1: not compared
    };
    const Case cases[] = {
        {"120105", 1, 6, utc(2005, 1, 11, 23, 0, 0)},
        {"010169", 1, 0, -1},  // 2069 does not fit
        {"010170", 1, 6, utc(1969, 12, 31, 23, 0, 0)},
        {"1201051330", 2, 10, utc(2005, 1, 12, 12, 30, 0)},
        {"01072021120000", 3, 14, utc(2021, 7, 1, 10, 0, 0)},
        {"31022021", 4, 8, utc(2021, 3, 2, 23, 0, 0)},  // no range checks: 31 Feb is 3 Mar
        {"010720211200xyz", 5, 12, utc(2021, 7, 1, 10, 0, 0)},
        {"0107202", 4, 0, -1},
        {"01a72021", 4, 0, -1},
    };
    for (const Case& c : cases) {
        time_t seconds = -1;
        EXPECT_EQ(conv_string_to_zltime(c.text, &seconds, c.style), c.result) << c.text;
        if (c.expected != -1) {
            EXPECT_EQ(seconds, c.expected) << c.text;
        }
    }

    time_t seconds = 0;
    ASSERT_EQ(conv_string_to_zltime("0945", &seconds, ZL_STYLE_HHMM), 4);
    struct tm tm {};
    localtime_r(&seconds, &tm);
    EXPECT_EQ(tm.tm_hour, 9);
    EXPECT_EQ(tm.tm_min, 45);
    EXPECT_EQ(tm.tm_sec, 0);
    EXPECT_LT(std::labs(seconds - time(nullptr)), 86400 + 3600);

    seconds = 0;
    EXPECT_EQ(conv_string_to_zltime("0945", &seconds, 6), 0);  // unknown style: the present time
    EXPECT_LE(std::labs(seconds - time(nullptr)), 1);
}

TEST(MonthNameTextTest, WritesAndReadsBack) {
    Zone zone("Europe/Berlin");
    char buffer[14];
    time_t t = utc(2005, 1, 12, 12, 30, 45);
    ASSERT_EQ(conv_time_to_vms_string(t, buffer), 13);
    EXPECT_STREQ(buffer, "12Jan20051330");
    EXPECT_EQ(conv_vms_string_to_time_t(buffer), t - 45);
    EXPECT_EQ(conv_vms_string_to_time_t("01Jul20211200"), utc(2021, 7, 1, 10, 0, 0));

    for (const char* bad : {"12jan20051330", "12Foo20051330", "12Jan2005133", "", "1xJan20051330"})
        EXPECT_EQ(conv_vms_string_to_time_t(bad), 0) << bad;
    EXPECT_EQ(conv_vms_string_to_time_t(nullptr), 0);
}

TEST(TimerTest, ActOnlyWithMiscOutputOn) {
    EXPECT_EQ(start_seconds_timer(), 0);
    EXPECT_EQ(set_delta_time(), 0);

    vxtest::TempDir dir;
    std::string path = dir.file("debug.log");
    ASSERT_EQ(dbg_set_debug_output_filename(path.c_str()), 1);
    dbg_add_debug_mask("MISC");
    time_t start = start_seconds_timer();
    EXPECT_LE(std::labs(start - time(nullptr)), 1);
    time_t end = end_seconds_timer();
    EXPECT_EQ(get_stoper_time(), end - start + 1);
    ASSERT_EQ(set_delta_time(), 1);
    EXPECT_EQ(get_delta_time(), end - start + 1);
    dbg_add_debug_mask("NOMISC");
    EXPECT_EQ(get_delta_time(), 0);
    dbg_close_debug_output();

    std::string expected = "timer: start-" + std::to_string(start) + ",end-" + std::to_string(end) +
                           ",delta-" + std::to_string(end - start + 1) + "\n";
    EXPECT_EQ(vxtest::read_file(path), expected);
}

TEST(TimeStateTest, TextBufferBelongsToTheThread) {
    Zone zone("UTC");
    const char* mine = conv_time_to_string(0);
    std::thread([] {
        EXPECT_STREQ(conv_time_to_string(86400), "Fri Jan  2 00:00:00 1970");
    }).join();
    EXPECT_STREQ(mine, "Thu Jan  1 00:00:00 1970");
}

}  // namespace
