// Time frames evaluated at chosen local times.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "baselib.h"

namespace {

// 2024-01-07 is a Sunday.
zltime at(int day, int hour, int minute, int second = 0) {
    // The zeroed struct with year 124 and month 0 puts the given days in January 2024, since tm
    // counts years from 1900 and months from 0. mktime reads the fields as local time, and
    // tm_isdst = -1 lets it work out daylight saving itself. Just the seconds of the zltime are
    // filled in; the rest stays zero.
    struct tm tm {};
    tm.tm_year = 124;
    tm.tm_mon = 0;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    zltime value{};
    value.seconds = static_cast<int32_t>(mktime(&tm));
    return value;
}

// expected is 1 when the time lies inside the frame, 0 when it lies outside, and -1 when the
// expression is refused.
struct Case {
    const char* expression;
    zltime when;
    int expected;
};

TEST(Tframe, Expressions) {
    // Ranges may wrap: w:6-2 holds on the 6th, 7th and 8th (Saturday to Monday) but not on
    // Wednesday the 10th. An end value covers its whole unit, so h:-17 still holds at 17:59. A "p"
    // adds 12, so 2147483635p becomes 2147483647, the largest int, and merely fails to match,
    // while 2147483647p would overflow and gives -1.
    const Case cases[] = {
        {"(w:1-7)&(t:0000-2359)", at(7, 23, 59, 30), 1},
        {"(w:1-7)&(t:0000-2359)", at(10, 0, 0), 1},
        {"(h:22-6)", at(8, 23, 0), 1},
        {"(h:22-6)", at(8, 5, 0), 1},
        {"(h:22-6)", at(8, 12, 0), 0},
        {"(t:2200-0600)", at(8, 23, 30), 1},
        {"(t:2200-0600)", at(9, 3, 0), 1},
        {"(t:2200-0600)", at(9, 6, 1), 0},
        {"(h:8)", at(8, 8, 30), 1},
        {"(h:8)", at(8, 9, 0), 0},
        {"(h:8-)", at(8, 23, 0), 1},
        {"(h:8-)", at(8, 7, 59), 0},
        {"(h:-17)", at(8, 17, 59), 1},
        {"(h:-17)", at(8, 18, 0), 0},
        {"(h:1p-5p)", at(8, 13, 0), 1},
        {"(h:1p-5p)", at(8, 17, 59), 1},
        {"(h:1pm-5pm)", at(8, 12, 59), 0},
        {"(h:1p-5p)", at(8, 18, 0), 0},
        {"(M:1-12)&(D:1 t:0000-D:31 t:2359)", at(15, 12, 0), 1},
        {"!(w:1)", at(7, 12, 0), 0},
        {"!(w:1)", at(8, 12, 0), 1},
        {"(w:6-2)", at(6, 12, 0), 1},
        {"(w:6-2)", at(7, 12, 0), 1},
        {"(w:6-2)", at(8, 12, 0), 1},
        {"(w:6-2)", at(10, 12, 0), 0},
        {"(h:9-17)|(w:1)", at(7, 20, 0), 1},
        {"(h:9-17)|(w:1)", at(8, 20, 0), 0},
        {"h:8 & m:30-45", at(8, 8, 40), 1},
        {"h:8 & m:30-45", at(8, 8, 50), 0},
        {"(h:9) (10)", at(8, 10, 5), 1},
        {"(d:07012024)", at(7, 18, 0), 1},
        {"(d:07012024)", at(8, 1, 0), 0},
        {"(d:06012024-08012024)", at(8, 23, 0), 1},
        {"(W:2)", at(9, 12, 0), 1},
        {"(W:2)", at(7, 12, 0), 0},
        {"(Y:124)", at(9, 12, 0), 1},
        {"(t:9999)", at(9, 12, 0), 0},
        {"(t:garbage)", at(9, 12, 0), -1},
        {"", at(9, 12, 0), 1},
        {"   ", at(9, 12, 0), 1},
        {"()", at(9, 12, 0), 1},
        {"(h:8", at(9, 12, 0), -1},
        {"(M:1p)", at(9, 12, 0), -1},
        {"x", at(9, 12, 0), -1},
        {"!", at(9, 12, 0), -1},
        {"h:8)", at(9, 9, 0), -1},
        {"h:8)", at(9, 8, 0), 1},  // an inside run decides before the rest is read
        {"!h", at(9, 8, 0), -1},
        // Numbers that do not fit an int, "p" included, are refused.
        {"h:2147483647p", at(9, 8, 0), -1},
        {"h:2000000000-3000000000p", at(9, 8, 0), -1},
        {"(m:99999999999999999999)", at(9, 8, 0), -1},
        {"(s:0-2147483648)", at(9, 8, 0), -1},
        {"h:2147483635p", at(9, 8, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(tframe_time(c.expression, &c.when), c.expected);
    }
}

TEST(Tframe, DeepNestingIsAnErrorNotACrash) {
    std::string deep = std::string(5000, '(') + "h:8" + std::string(5000, ')');
    zltime when = at(9, 8, 0);
    EXPECT_EQ(tframe_time(deep.c_str(), &when), -1);
    EXPECT_EQ(tframe_time("((((h:8))))", &when), 1);
    // The count is even, so evaluating the chain would give 1 for the true h:8; the -1 shows that
    // it was refused for its length.
    std::string negations = std::string(60000, '!') + "(h:8)";
    EXPECT_EQ(tframe_time(negations.c_str(), &when), -1);
    std::string mixed;
    for (int level = 0; level < 30000; ++level) mixed += "!(";
    EXPECT_EQ(tframe_time(mixed.c_str(), &when), -1);
    EXPECT_EQ(tframe_time("!!!!(h:8)", &when), 1);
    EXPECT_EQ(tframe_time("!! !(h:8)", &when), 0);
}

// The evaluator pushes nothing on the error stack: a value that does not
// read as a time must not replace what the caller had there.
TEST(Tframe, LeavesTheCallersErrorsAlone) {
    zltime when = at(9, 12, 0);
    for (const char* expression : {"(t:9999)", "(d:31312024)", "(t:garbage)", "x"}) {
        SCOPED_TRACE(expression);
        err_clear_error_stack();
        err_add_error(ERR_GEN_GENERAL, "the caller's own");
        // The result is ignored on purpose: what counts is that the caller's entry is still the
        // single one, with its text unchanged.
        tframe_time(expression, &when);
        EXPECT_EQ(err_get_stack_depth(), 1);
        EXPECT_STREQ(err_get_error_text(0), "the caller's own");
    }
    err_clear_error_stack();
    tframe_time("(t:9999)", &when);
    EXPECT_EQ(err_get_stack_depth(), 0);
    err_clear_error_stack();
}

TEST(Tframe, PresentTimeAndCompare) {
    // This frame covers the whole week, so the result does not depend on when the test runs.
    EXPECT_EQ(tframe("(w:1-7)&(t:0000-2359)"), 1);
    EXPECT_EQ(tframe("(x"), -1);
    zltime when = at(9, 8, 0);
    // compare_two takes no unit of its own and relies on the one the last tframe_time call left,
    // so these calls must come before the comparisons. Under h, "1p" is 13 and exceeds 11; under w
    // it reads as 1, which is less than 11.
    tframe_time("h", &when);  // leaves unit h in force
    EXPECT_EQ(compare_two("1p", "11"), 1);
    EXPECT_EQ(compare_two("9", "9"), 0);
    tframe_time("w", &when);
    EXPECT_EQ(compare_two("1p", "11"), -1) << "other units compare as integers";
}

}  // namespace
