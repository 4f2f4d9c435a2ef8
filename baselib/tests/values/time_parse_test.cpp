// Reading date texts, relative dates, durations, time-zone texts and the
// syntax of time-frame texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "baselib.h"
#include "time_zone.h"

namespace {

using vxtest::utc;
using vxtest::Zone;

TEST(DateTextTest, AbsoluteDates) {
    Zone zone("Europe/Berlin");
    struct Case {
        const char* text;
        time_t expected;
    };
    const Case cases[] = {
        {"120105", utc(2005, 1, 11, 23, 0, 0)},
        {"311299", utc(1999, 12, 30, 23, 0, 0)},
        {"01011920", utc(2019, 12, 31, 23, 0, 0)},  // 1900-1937 stand for 2000-2037
        {"01012037", utc(2036, 12, 31, 23, 0, 0)},
        {"1201051330", utc(2005, 1, 12, 12, 30, 0)},
        {"1201050130P", utc(2005, 1, 12, 12, 30, 0)},
        {"12012005133045", utc(2005, 1, 12, 12, 30, 45)},
        {"01072021120000", utc(2021, 7, 1, 10, 0, 0)},  // summer time, whatever the season now
        {"310221", utc(2021, 3, 2, 23, 0, 0)},          // day numbers carry into the next month
        {"010720211200C2", utc(2021, 7, 1, 12, 0, 0)},
        {"010720211200c-1", utc(2021, 7, 1, 9, 0, 0)},
    };
    for (const Case& c : cases) {
        zltime out{};
        ASSERT_EQ(conv_string_to_zlane(c.text, &out), 1) << c.text;
        EXPECT_EQ(out.seconds, c.expected) << c.text;
        EXPECT_EQ(out.offset, get_timezone()) << c.text;
    }
    zltime out{};
    ASSERT_EQ(conv_string_to_zlane("010720211200G0", &out), 1);
    EXPECT_EQ(out.seconds, utc(2021, 7, 1, 10, 0, 0) - get_timezone());
}

TEST(DateTextTest, TimeOnlyMeansToday) {
    Zone zone("Asia/Kolkata");
    zltime out{};
    ASSERT_EQ(conv_string_to_zlane("0130P", &out), 1);
    struct tm tm {
    }, now_tm{};
    time_t seconds = out.seconds, now = time(nullptr);
    localtime_r(&seconds, &tm);
    localtime_r(&now, &now_tm);
    EXPECT_EQ(tm.tm_hour, 13);
    EXPECT_EQ(tm.tm_min, 30);
    EXPECT_EQ(tm.tm_sec, 0);
    EXPECT_EQ(tm.tm_yday, now_tm.tm_yday);
}

TEST(DateTextTest, MalformedTextsAreRefused) {
    Zone zone("Europe/Berlin");
    const char* bad[] = {
        "1201051330P",  // hour 13 plus 12
        "01011950",     // years 1938-1969 are refused
        "010150",         "01001999",     "01131999", "00011999", "32011999",
        "12345",          "1234567",      "2460",     "1260",     "12012005136060",
        "120105P",  // an afternoon mark needs an hour
        "12a105",         "1201051330Cx", "abc",      "",         "+2 fortnights",
        "01012038120000",  // past the maximum date
        "010170",          // 00:00 local in Berlin lies before the minimum date
    };
    for (const char* text : bad) {
        zltime out{};
        err_clear_error_stack();
        EXPECT_EQ(conv_string_to_zlane(text, &out), 0) << text;
        EXPECT_EQ(err_get_error_code(0), ZL_ERR_TIMEFRMT) << text;
        EXPECT_EQ(err_get_error_text(0), "unknown date/time format <" + std::string(text) + ">.")
            << text;
    }
    std::string long_text(200, '1');
    zltime out{};
    EXPECT_EQ(conv_string_to_zlane(long_text.c_str(), &out), 0);
    EXPECT_EQ(err_get_error_code(0), ZL_ERR_TIMEFRMT);

    EXPECT_EQ(conv_string_to_zlane(nullptr, &out), 0);
    EXPECT_EQ(err_get_error_code(0), ERR_GEN_PARAMS);
    EXPECT_NE(std::string(err_get_error_text(0)).find("<conv_string_to_zlane>/<string format>"),
              std::string::npos);
    EXPECT_EQ(conv_string_to_zlane("today", nullptr), 0);
    EXPECT_NE(std::string(err_get_error_text(0)).find("<time format>"), std::string::npos);
}

TEST(DateTextTest, NeutralForm) {
    Zone zone("Europe/Berlin");
    struct Case {
        const char* text;
        int32_t seconds;
        int32_t offset;
    };
    const Case cases[] = {
        {"G1000000000O7200", 1000000000, 7200},
        {"g5", 5, 0},
        {"G4294967291o-3600", -5, -3600},
        {"G0O-3600", 0, -3600},
    };
    for (const Case& c : cases) {
        zltime out{};
        ASSERT_EQ(conv_string_to_zlane(c.text, &out), 1) << c.text;
        EXPECT_EQ(out.seconds, c.seconds) << c.text;
        EXPECT_EQ(out.offset, c.offset) << c.text;
    }
    zltime out{};
    ASSERT_EQ(conv_string_to_zlane("Gxyz", &out), 1);  // nothing scans: the present time
    EXPECT_LE(std::labs(out.seconds - time(nullptr)), 1);
    EXPECT_EQ(out.offset, 0);
}

TEST(DateTextTest, RelativeAndNamedDays) {
    Zone zone("Asia/Kolkata");
    time_t before = time(nullptr);
    zltime out{};
    ASSERT_EQ(conv_string_to_zlane("+1 day", &out), 1);
    EXPECT_LE(std::labs(out.seconds - (before + 86400)), 1);
    EXPECT_EQ(out.offset, 19800);
    ASSERT_EQ(conv_string_to_zlane("-2h 30m", &out), 1);
    EXPECT_LE(std::labs(out.seconds - (before - 9000)), 1);
    ASSERT_EQ(conv_string_to_zlane("+60 years", &out), 1);  // held at the maximum date
    EXPECT_EQ(out.seconds, ZL_MAX_DATE);

    zltime today{}, yesterday{};
    ASSERT_EQ(conv_string_to_zlane("Today", &today), 1);
    ASSERT_EQ(conv_string_to_zlane("yesterday", &yesterday), 1);
    EXPECT_EQ(today.seconds % 86400, 0);
    EXPECT_EQ(today.seconds - yesterday.seconds, 86400);
    EXPECT_LE(today.seconds, time(nullptr));

    time_t base = 1000000;
    ASSERT_EQ(compute_relative_date_with_base("-1 week", &base), 1);
    EXPECT_EQ(base, 1000000 - 604800);
    EXPECT_EQ(compute_relative_date_with_base("+1 fortnight", &base), 0);
    EXPECT_EQ(base, 1000000 - 604800);
    ASSERT_EQ(compute_relative_date_with_base("-1 year", &base), 1);  // held at the minimum date
    EXPECT_EQ(base, 0);
}

TEST(DurationTest, Parses) {
    struct Case {
        const char* text;
        int result;
        int32_t seconds;
    };
    const Case cases[] = {
        {"90", 1, 90},
        {"1h 30m", 1, 5400},
        {"1 hour 1 hour", 1, 3600},  // a repeated unit replaces the earlier count
        {"  -2 days", 1, -172800},
        {"2 fortnights", 0, 0},
        {"010 minutes", 1, 480},
        {"0x10", 1, 16},
        {"1 mo", 1, 2592000},
        {"1 MIN", 1, 60},
        {"1w2d", 1, 777600},
        {"+5 Years", 1, 157680000},
        {"1 hour, 30 min", 1, 5400},
        {"68 years", 1, 2144448000},
        {"69 years", 0, 0},  // past 32 bits
        {"99999999999 seconds", 0, 0},
        {"", 0, 0},
        {"soon", 0, 0},
    };
    for (const Case& c : cases) {
        int32_t seconds = 0;
        EXPECT_EQ(conv_string_to_seconds(c.text, &seconds), c.result) << c.text;
        if (c.result == 1) {
            EXPECT_EQ(seconds, c.seconds) << c.text;
        }
    }
    int32_t seconds = 0;
    EXPECT_EQ(conv_string_to_seconds(nullptr, &seconds), 0);
}

TEST(TimeZoneTextTest, Parses) {
    struct Case {
        const char* text;
        int result;
        int kind;
        int32_t seconds;
    };
    const Case cases[] = {
        {"+5", 1, ZL_TZ_OFFSET, 18000},   {"+30", 1, ZL_TZ_OFFSET, 1800},
        {"-45", 1, ZL_TZ_OFFSET, -2700},  {"+90", 1, ZL_TZ_OFFSET, 90},
        {"-24", 1, ZL_TZ_OFFSET, -86400}, {"0230", 1, ZL_TZ_OFFSET, 9000},
        {"7", 1, ZL_TZ_OFFSET, 25200},    {"loc", 1, ZL_TZ_LOCAL, 0},
        {"", 1, ZL_TZ_LOCAL, 0},          {"source", 1, ZL_TZ_SOURCE, 0},
        {"utc", 1, ZL_TZ_UTC, 0},         {"mt", 1, ZL_TZ_UTC, 0},
        {"-loc", 1, ZL_TZ_LOCAL, 0},      {"UTC", 0, ZL_TZ_OFFSET, 0},
        {"0", 0, ZL_TZ_OFFSET, 0},        {"24", 0, ZL_TZ_OFFSET, 0},
        {"-5x", 0, ZL_TZ_OFFSET, 0},      {"12:30", 0, ZL_TZ_OFFSET, 0},
    };
    for (const Case& c : cases) {
        int kind = -1;
        int32_t seconds = 12345;
        EXPECT_EQ(conv_string_to_timezone(c.text, &kind, &seconds), c.result) << c.text;
        EXPECT_EQ(kind, c.kind) << c.text;
        if (c.result == 1) {
            EXPECT_EQ(seconds, c.seconds) << c.text;
        }
    }
}

TEST(TimeFrameSyntaxTest, Checks) {
    struct Case {
        const char* text;
        int valid;
    };
    const Case cases[] = {
        {"", 1},
        {"((", 1},
        {"frame name:1:2:3", 1},
        {"(weekdays:08:00:17) and more", 1},
        {"(weekdays:08:00:17)(x:1:2:3)", 1},
        {"w:1:2:3", 0},  // the first piece ends before 14 characters
        {"frame name:1:2", 0},
        {"frame name:1:x:3", 0},
        {"(weekdays:08:00:17)(x:1:2)", 0},
        {"(w:1-7)&(t:0000-2359)", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(check_time_string_format(c.text), c.valid) << c.text;
    EXPECT_EQ(check_time_string_format(nullptr), 0);
}

}  // namespace
