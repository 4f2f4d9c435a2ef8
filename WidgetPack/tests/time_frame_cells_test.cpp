// The time-frame picker's cells and text: every form it writes reads back
// to the same cells, the time-frame reader accepts it and finds the marked
// hours inside the frame and the others outside.
#include "time_frame_cells.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "baselib/tframe.h"
#include "time_zone.h"

namespace {

using widgetpack::TimeFrameCells;

// A local time of the week of Sunday 2026-12-13 (day 0) at hour:30.
zltime AtWeekHour(int day, int hour) {
    struct tm fields {};
    fields.tm_year = 2026 - 1900;
    fields.tm_mon = 11;
    fields.tm_mday = 13 + day;
    fields.tm_hour = hour;
    fields.tm_min = 30;
    fields.tm_isdst = -1;
    zltime when{};
    when.seconds = static_cast<int32_t>(mktime(&fields));
    return when;
}

TimeFrameCells Mark(std::initializer_list<std::array<int, 3>> ranges) {  // day, first, last hour
    TimeFrameCells cells;
    for (const auto& range : ranges)
        for (int hour = range[1]; hour <= range[2]; ++hour) cells.Set(range[0], hour, true);
    return cells;
}

TEST(TimeFrameCells, EveryFormReadsBackAndIsAFrameTheReaderEvaluates) {
    vxtest::Zone zone("Europe/Berlin");
    struct Case {
        const char* name;
        TimeFrameCells cells;
        const char* text;
    };
    TimeFrameCells weekdays;
    for (int day = 1; day <= 5; ++day)
        for (int hour = 0; hour < 24; ++hour) weekdays.Set(day, hour, true);
    TimeFrameCells all;
    for (int day = 0; day < 7; ++day)
        for (int hour = 0; hour < 24; ++hour) all.Set(day, hour, true);
    const Case cases[] = {
        {"one hour", Mark({{1, 8, 8}}), "(w:2)&(h:8)"},
        {"hour range", Mark({{1, 8, 17}}), "(w:2)&(h:8-17)"},
        {"day range with hours", Mark({{1, 8, 17}, {2, 8, 17}, {3, 8, 17}}), "(w:2-4)&(h:8-17)"},
        {"two hour ranges", Mark({{6, 0, 5}, {6, 22, 23}}), "(w:7)&((h:0-5)|(h:22-23))"},
        {"whole days", weekdays, "(w:2-6)"},
        {"whole day", Mark({{0, 0, 23}}), "(w:1)"},
        {"whole week", all, "(w:1-7)"},
        {"two runs", Mark({{0, 9, 9}, {3, 20, 21}}), "(w:1)&(h:9)|(w:4)&(h:20-21)"},
        {"nothing", TimeFrameCells(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.cells.Text(), c.text);
        TimeFrameCells read;
        read.Set(5, 5, true);
        ASSERT_TRUE(read.Parse(c.text));
        EXPECT_TRUE(read == c.cells);
        if (c.cells.Empty()) continue;
        EXPECT_NE(tframe(c.text), -1);
        for (int day = 0; day < 7; ++day)
            for (int hour = 0; hour < 24; ++hour) {
                zltime when = AtWeekHour(day, hour);
                EXPECT_EQ(tframe_time(c.text, &when), c.cells.Get(day, hour) ? 1 : 0)
                    << "day " << day << " hour " << hour;
            }
    }
}

TEST(TimeFrameCells, RefusesTextsItDoesNotWrite) {
    const char* texts[] = {
        "(t:0800-1800)",
        "(m:0-30)",
        "(D:1)",
        "(M:1-6)",
        "(w:2-6)&(t:0800-1800)",
        "(D:1 t:0800-D:3 t:1759)",
        "(w:2)|(w:3)",
        "(w:3)|(w:2)",
        "(w:8)",
        "(w:0)",
        "(w:2)&(h:24)",
        "(w:2)&(h:8-8)",
        "(w:2)&(h:0-23)",
        "(w:02)",
        "(w:2) ",
        "(w:2)&((h:1))",
        "(w:2)&((h:1)|(h:2))",
        "(h:22-6)",
        "w:2",
        "(w:2",
    };
    for (const char* text : texts) {
        TimeFrameCells cells;
        cells.Set(3, 3, true);
        EXPECT_FALSE(cells.Parse(text)) << text;
        EXPECT_TRUE(cells.Get(3, 3)) << text;
    }
}

}  // namespace
