// The console's string editing, tagged values, text chores, display formats
// and list conversions, without a display.
#include "core/shell/text_helpers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib/errors.h"
#include "core/controls/variant_value.h"
#include "core/shell/cstring_ops.h"
#include "core/shell/display_formats.h"
#include "core/shell/ml_lists.h"

namespace {

// Runs fixed inputs through the string editor, the tagged value, the text helpers, the display
// formats and the list conversions, and compares the results with literal expectations. Many
// checks are tables whose rows carry both input and expected output, so a new edge case is usually
// one more row. The tests share no objects, but some touch state of the whole process: the numeric
// locale, the TZ variable and the error stack. A test that changes one of these resets it before
// it ends. Lists made by the conversions belong to the test, which releases them through the
// matching free function.
TEST(CStringOps, EditingByPosition) {
    // Insert rows leave count at 0 and delete rows leave text empty, because the branch for that
    // operation does not read them.
    struct Case {
        const char* before;
        const char* op;
        int position;
        int count;
        const char* text;
        const char* after;
    };
    // A position past the end is padded with blanks: "abc" has length 3, so inserting at 5 adds
    // two blanks before "xy", and replacing at 5 does the same. Negative positions differ by
    // operation: insert moves -4 to the front, delete at -1 changes nothing. A delete count of -1
    // removes up to the end, and a count that is too large stops there.
    const Case cases[] = {
        {"abc", "insert", 5, 0, "xy", "abc  xy"},  {"abc", "insert", 3, 0, "xy", "abcxy"},
        {"abc", "insert", 1, 0, "xy", "axybc"},    {"abc", "insert", -4, 0, "x", "xabc"},
        {"abc", "insert", 1, 0, "", "abc"},        {"", "insert", 2, 0, "x", "  x"},
        {"abcdef", "delete", 1, -1, "", "a"},      {"abcdef", "delete", 1, 2, "", "adef"},
        {"abcdef", "delete", 4, 9, "", "abcd"},    {"abcdef", "delete", 6, 1, "", "abcdef"},
        {"abcdef", "delete", -1, 1, "", "abcdef"}, {"abcdef", "replace", 1, 2, "XY", "aXYdef"},
        {"abc", "replace", 5, 2, "XY", "abc  XY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " into " + c.before);
        CStringOps s(c.before);
        // The operation is picked by its name, and whatever is neither "insert" nor "delete" runs
        // as a replace. A misspelt name in a row would therefore test ReplaceAt.
        if (std::strcmp(c.op, "insert") == 0) {
            s.InsertAt(c.position, CString(c.text));
        } else if (std::strcmp(c.op, "delete") == 0) {
            s.DeleteAt(c.position, c.count);
        } else {
            s.ReplaceAt(c.position, c.count, CString(c.text));
        }
        EXPECT_EQ(s, c.after);
    }
    CStringOps s("ab");
    // The character form pads as well and returns the edited text: length 2, position 4, so two
    // blanks come before the z.
    EXPECT_EQ(s.InsertAt(4, wxT('z')), "ab  z");
}

TEST(CStringOps, Searching) {
    CStringOps s("abXabxAB");
    // Results count from the start of the string, not from the position where the search begins.
    // An empty pattern and a start past the end both give -1.
    EXPECT_EQ(s.FindFrom(wxT('a'), 1), 3);
    EXPECT_EQ(s.FindFrom(CString("ab"), 4), -1);
    EXPECT_EQ(s.FindFrom(CString("AB"), 0), 6);
    EXPECT_EQ(s.FindFrom(CString(""), 0), -1);
    EXPECT_EQ(s.FindFrom(wxT('a'), 99), -1);
    // The text reads a0 b1 X2 a3 b4 x5 A6 B7, so "xab" matches at 2 without regard to case. From 3
    // on, the next match is at 5.
    EXPECT_EQ(s.FindNoCase(CString("xab"), 0), 2);
    EXPECT_EQ(s.FindNoCase(CString("XAB"), 3), 5);
    // Character form: the smaller of the positions found, whichever form
    // is absent.
    EXPECT_EQ(s.FindNoCase(wxT('x'), 0), 2);
    EXPECT_EQ(s.FindNoCase(wxT('X'), 3), 5);
    // Just one of the two case forms occurs here. The -1 for the absent form must not be taken as
    // the smaller position.
    EXPECT_EQ(CStringOps("only lower").FindNoCase(wxT('L'), 0), 2);
    EXPECT_EQ(CStringOps("ONLY UPPER").FindNoCase(wxT('u'), 0), 5);
    EXPECT_EQ(CStringOps("none").FindNoCase(wxT('z'), 0), -1);

    // The second argument is the last index at which a match may begin, and -1 means no limit. In
    // "abxab" a limit of 2 rules out the match at 3 and leaves the one at 0; a limit past the end,
    // such as 99, acts like none.
    EXPECT_EQ(CStringOps("abxab").FindLast(CString("ab"), -1), 3);
    EXPECT_EQ(CStringOps("abxx").FindLast(CString("ab"), -1), 0);
    EXPECT_EQ(CStringOps("abxab").FindLast(CString("ab"), 2), 0);
    EXPECT_EQ(CStringOps("abxab").FindLast(CString("ab"), 99), 3);
    EXPECT_EQ(CStringOps("").FindLast(CString("ab"), -1), -1);
    EXPECT_EQ(CStringOps("abc").FindLast(CString(""), -1), -1);
    EXPECT_EQ(CStringOps("aBxAb").FindLastNoCase(CString("AB"), -1), 3);
    // The b at 4 lies beyond the limit of 3, so the B at 1 is the answer.
    EXPECT_EQ(CStringOps("aBxAb").FindLastNoCase(wxT('b'), 3), 1);
}

TEST(CStringOps, Replacing) {
    struct Case {
        const char* before;
        const char* pattern;
        const char* replacement;
        BOOL all;
        bool noCase;
        int count;
        const char* after;
    };
    // Matches are taken from left to right without overlap, and inserted text is not searched
    // again. "aaa" with "aa" to "b" replaces the first pair and keeps the last a, hence "ba" and a
    // count of 1. "Aa" with "a" to "aA" stops after two replacements although each new piece
    // contains the pattern.
    const Case cases[] = {
        {"aXa", "a", "aa", TRUE, false, 2, "aaXaa"},
        {"aXa", "a", "aa", FALSE, false, 1, "aaXa"},
        {"aaa", "aa", "b", TRUE, false, 1, "ba"},
        {"abc", "", "x", TRUE, false, 0, "abc"},  // an empty pattern ends at once
        {"abc", "z", "x", TRUE, false, 0, "abc"},
        {"AxaXA", "a", "bb", TRUE, true, 3, "bbxbbXbb"},
        {"AbcABC", "abc", "", TRUE, true, 2, ""},
        {"xABx", "ab", "q", FALSE, true, 1, "xqx"},
        {"Aa", "a", "aA", TRUE, true, 2, "aAaA"},
        {"abc", "", "x", TRUE, true, 0, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " / " + c.pattern);
        CStringOps s(c.before);
        // Both calls edit s in place and return the number of replacements, so count and text are
        // checked separately.
        int count = c.noCase ? s.ReplaceTextNoCase(c.pattern, c.replacement, c.all)
                             : s.ReplaceText(c.pattern, c.replacement, c.all);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(s, c.after);
    }
}

TEST(CStringOps, Fields) {
    CStringOps s("a,b,c");
    // Fields count from 0. An index outside the range gives an empty text, which looks the same as
    // an empty field; CountFields tells the two apart.
    EXPECT_EQ(s.GetField(wxT(','), 1), "b");
    EXPECT_EQ(s.GetField(CString(","), 0), "a");
    EXPECT_EQ(s.GetField(wxT(','), 2), "c");
    EXPECT_EQ(s.GetField(wxT(','), 3), "");
    EXPECT_EQ(s.GetField(wxT(','), -1), "");
    EXPECT_EQ(s.CountFields(wxT(',')), 3);
    EXPECT_EQ(CStringOps("a::b").GetField(CString("::"), 1), "b");
    // Each delimiter starts another field, even at the end: "a,," has "a" and two empty fields.
    EXPECT_EQ(CStringOps("a,,").CountFields(wxT(',')), 3);
    // An empty delimiter: one field, the whole string.
    EXPECT_EQ(s.CountFields(CString()), 1);
    EXPECT_EQ(s.GetField(CString(), 0), "a,b,c");
    EXPECT_EQ(s.GetField(CString(), 1), "");

    CStringOps enclosed("[a][b]");
    // The index counts enclosed pieces from 0. A missing piece, an empty mark on either side or an
    // opening mark that is never closed gives an empty text.
    EXPECT_EQ(enclosed.GetEnclosed("[", "]", 0), "a");
    EXPECT_EQ(enclosed.GetEnclosed("[", "]", 1), "b");
    EXPECT_EQ(enclosed.GetEnclosed("[", "]", 2), "");
    EXPECT_EQ(enclosed.GetEnclosed("", "]", 0), "");
    EXPECT_EQ(enclosed.GetEnclosed("[", "", 0), "");
    EXPECT_EQ(CStringOps("<<x>>").GetEnclosed("<<", ">>", 0), "x");
    EXPECT_EQ(CStringOps("[a").GetEnclosed("[", "]", 0), "");
}

TEST(CVariantValue, ScalarsAndReferences) {
    CVariantValue v;
    EXPECT_EQ(v.GetType(), VT_EMPTY);
    EXPECT_FALSE(v.IsNumber(0));
    v.SetLong(-7);
    EXPECT_TRUE(v.IsNumber(42));  // a non-array is its own item, whatever the index
    EXPECT_EQ(v.GetInt(0), -7);
    v.SetShort(-2);
    EXPECT_EQ(v.GetType(), VT_I2);
    EXPECT_EQ(v.GetInt(0), -2);
    v.SetByte(200);
    // The byte is read back unsigned: 200, not -56.
    EXPECT_EQ(v.GetInt(0), 200);
    EXPECT_TRUE(v.IsNumber(0));
    v.SetBool(1);
    EXPECT_TRUE(v.IsBool(0));
    EXPECT_EQ(v.GetBool(0), 1);
    // A boolean is not converted to a number. GetInt gives 0 although GetBool has just given 1,
    // and a string likewise reads as 0 below.
    EXPECT_EQ(v.GetInt(0), 0);
    v.SetString(wxT("text"));
    EXPECT_TRUE(v.IsString(0));
    EXPECT_EQ(v.GetString(0), "text");
    EXPECT_EQ(v.GetInt(0), 0);
    v.SetString(v.GetString(0) + "s");  // from its own text
    EXPECT_EQ(v.GetString(0), "texts");

    CVariantValue ref;
    // The reference keeps the address of v, so v must outlive it. Reads look through to the
    // target's string.
    ref.SetReference(&v);
    EXPECT_EQ(ref.GetType(), VT_VARIANT);
    EXPECT_TRUE(ref.IsString(0));
    EXPECT_EQ(ref.GetString(0), "texts");
    ref.PutLong(9, 0);  // writes go to the target
    // The target held a string until now; writing a number through the reference changes its type
    // along with its value.
    EXPECT_EQ(v.GetType(), VT_I4);
    EXPECT_EQ(v.GetInt(0), 9);
    CVariantValue dangling;
    // With a null target, reads give null or 0 and a write reports null.
    dangling.SetReference(nullptr);
    EXPECT_EQ(dangling.GetItem(0), nullptr);
    EXPECT_EQ(dangling.GetInt(0), 0);
    EXPECT_EQ(dangling.PutString(wxT("x"), 0), nullptr);
}

TEST(CVariantValue, ArraysCheckTheirBounds) {
    CVariantValue array;
    // Valid indexes are 1 to 3. The neighbours 0 and 4 give a null item, and elements start out as
    // VT_EMPTY.
    array.SetArray(1, 3);
    EXPECT_EQ(array.GetType(), VT_ARRAY | VT_VARIANT);
    EXPECT_TRUE(array.IsArray(0));
    EXPECT_EQ(array.GetItem(0), nullptr);
    EXPECT_EQ(array.GetItem(4), nullptr);
    for (int index = 1; index <= 3; ++index) {
        ASSERT_NE(array.GetItem(index), nullptr);
        EXPECT_EQ(array.GetItem(index)->GetType(), VT_EMPTY);
    }
    // A put returns the address of the stored value, or null when the index is refused, so it is
    // checked before it is dereferenced.
    const CString* written = array.PutString(wxT("one"), 1);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(*written, "one");
    EXPECT_NE(array.PutLong(2, 2), nullptr);
    array.PutBool(0x1FF, 3);  // the low byte
    EXPECT_EQ(array.GetString(1), "one");
    EXPECT_EQ(array.GetInt(2), 2);
    EXPECT_TRUE(array.IsBool(3));
    EXPECT_EQ(array.GetBool(3), 0xFF);
    // Out of range: nothing is read or written.
    EXPECT_EQ(array.PutString(wxT("x"), 0), nullptr);
    EXPECT_EQ(array.PutLong(1, 4), nullptr);
    // The smallest int, written as a difference because 2147483648 does not fit an int literal. A
    // bounds check that subtracted the lower bound 1 in plain int would overflow here.
    array.PutBool(1, -2147483647 - 1);
    EXPECT_EQ(array.GetString(4), "");
    EXPECT_FALSE(array.IsString(2147483647));

    // A string element is let go when the element takes a number.
    array.PutLong(5, 1);
    EXPECT_FALSE(array.IsString(1));
    EXPECT_EQ(array.GetInt(1), 5);

    // Copying duplicates the elements: element 2 becomes a string in the copy and stays the number
    // 2 in the source.
    CVariantValue copy = array;
    copy.PutString(wxT("copy"), 2);
    EXPECT_EQ(array.GetInt(2), 2);
    EXPECT_EQ(copy.GetString(2), "copy");

    CVariantValue ref;
    ref.SetReference(&array);
    EXPECT_TRUE(ref.IsArray(0));
    // An index given to the reference is applied to the target array, and count and lower bound
    // are the target's too.
    EXPECT_EQ(ref.GetInt(2), 2);
    EXPECT_EQ(ref.GetCount(), 3);
    EXPECT_EQ(ref.GetLowerBound(), 1);

    // Setting a scalar drops the elements, after which GetCount gives 0.
    array.SetLong(3);  // the array goes
    EXPECT_FALSE(array.IsArray(1));
    EXPECT_EQ(array.GetCount(), 0);
    array.Clear();
    EXPECT_EQ(array.GetType(), VT_EMPTY);
}

TEST(TextHelpers, LineEndsTrimmingAndBlanks) {
    struct Case {
        const char* before;
        const char* after;
        int count;
    };
    // Carriage returns are dropped and each line feed becomes "\r\n". The count is of line feeds,
    // including those already in the right form: "a\r\nb" stays as it is and still counts 1, while
    // "a\rb" loses its lone return and counts 0.
    const Case lines[] = {
        {"a\r\r\nb\n", "a\r\nb\r\n", 2}, {"a\r\nb", "a\r\nb", 1}, {"a\rb", "ab", 0}, {"", "", 0},
        {"\n\n", "\r\n\r\n", 2},
    };
    for (const Case& c : lines) {
        CString text(c.before);
        EXPECT_EQ(NormalizeNewLines(text), c.count) << c.before;
        EXPECT_EQ(text, c.after);
    }
    // Blanks, tabs and line feeds are trimmed from the ends, but a carriage return is not. It also
    // shields the blanks behind it, so "\r x \r" keeps its full text. The count column is not used
    // by these rows.
    const Case trims[] = {
        {" \t a b \n", "a b", 0}, {"\r x \r", "\r x \r", 0}, {" \t\n", "", 0}, {"", "", 0}};
    for (const Case& c : trims) {
        CString text(c.before);
        TrimSpaces(text);
        EXPECT_EQ(text, c.after);
        // A text is not blank exactly when trimming leaves something, so the expectation is
        // derived from the trimmed column.
        EXPECT_EQ(IsStringNotBlank(CString(c.before)), *c.after != 0);
    }
}

TEST(TextHelpers, EscapedBlanksFitTheBuffer) {
    char text[32] = "a b  c";
    // Each blank gets a backslash in front, in place: 6 characters with 3 blanks grow to 9, well
    // within the 32 bytes.
    EXPECT_TRUE(handle_double_spaces(text, sizeof text));
    EXPECT_STREQ(text, "a\\ b\\ \\ c");

    // The escaped text needs one byte more than the buffer has: kept as it is.
    char tight[8] = "a b c";  // escaped "a\ b\ c" is 7 characters and the end
    EXPECT_TRUE(handle_double_spaces(tight, sizeof tight));
    char tighter[7] = "a b c";
    EXPECT_FALSE(handle_double_spaces(tighter, sizeof tighter));
    EXPECT_STREQ(tighter, "a b c");

    // Longer than the 519 characters an escaped text may have, whatever
    // the buffer.
    std::string blanks(260, ' ');
    // With 2048 bytes the buffer is no limit, so the refusal can come just from the length: 260
    // blanks would need 520 characters.
    std::string big(2048, '\0');
    std::memcpy(big.data(), blanks.c_str(), blanks.size() + 1);
    EXPECT_FALSE(handle_double_spaces(big.data(), big.size()));
    EXPECT_EQ(std::string(big.c_str()), blanks);
    // One blank fewer doubles to 518 characters, which is within the limit.
    std::string fits(259, ' ');
    std::memcpy(big.data(), fits.c_str(), fits.size() + 1);
    EXPECT_TRUE(handle_double_spaces(big.data(), big.size()));
    EXPECT_EQ(std::strlen(big.c_str()), 518u);

    // No terminating zero lies within the three bytes, so the function has to stop at the given
    // size and refuse.
    char unterminated[3] = {'a', ' ', 'b'};
    EXPECT_FALSE(handle_double_spaces(unterminated, sizeof unterminated));

    char number[4];
    IntToString(-12, number, sizeof number);
    EXPECT_STREQ(number, "-12");
    // At most size - 1 characters are written, then the end: "-12" fills the four bytes exactly,
    // and 12345 is cut to "123".
    IntToString(12345, number, sizeof number);
    EXPECT_STREQ(number, "123");
}

TEST(DisplayFormats, ByteSizes) {
    struct Case {
        int64_t bytes;
        const char* text;
    };
    // Kilobytes start at 512 KB (524288), megabytes at 8 MB (8388608), gigabytes and terabytes at
    // one whole unit. Just below a step, rounding can show the full figure in the smaller unit:
    // 8388607 / 1024 is 8191.999 and prints as "8192.0 KB". Decimals grow from one for KB and MB
    // to three for GB and four for TB. Negative sizes read as 0.
    const Case cases[] = {
        {-1, "0 bytes"},
        {0, "0 bytes"},
        {524287, "524287 bytes"},
        {524288, "512.0 KB"},
        {8388607, "8192.0 KB"},
        {8388608, "8.0 MB"},
        {1073741823, "1024.0 MB"},
        {1073741824, "1.000 GB"},
        {(int64_t{1} << 40) - 1, "1024.000 GB"},
        {int64_t{1} << 40, "1.0000 TB"},
        {int64_t{3} << 39, "1.5000 TB"},
    };
    // A locale with a decimal comma does not change the texts.
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    // A copy, because the string setlocale returns may be overwritten by the next call.
    std::string old = saved != nullptr ? saved : "C";
    // Where this locale is not installed, setlocale changes nothing and the rows are checked under
    // the current one.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const Case& c : cases) EXPECT_EQ(FormatByteSize(c.bytes), c.text) << c.bytes;
    std::setlocale(LC_NUMERIC, old.c_str());
}

TEST(DisplayFormats, TimeZoneBias) {
    struct Case {
        int minutes;
        int daylight;
        const char* text;
    };
    // Minutes count west of GMT, so a positive value prints with a minus sign. A daylight value of
    // 1 adds 60: 300 becomes 360, "GMT-06:00", and -60 becomes 0, "GMT". The value 2 adds nothing.
    // The outermost rows with a text are -778 and 780; one minute beyond either gives an empty
    // text.
    const Case cases[] = {
        {0, 0, "GMT"},          {-60, 1, "GMT"},       {-120, 0, "GMT+02:00"},
        {300, 0, "GMT-05:00"},  {300, 1, "GMT-06:00"}, {-330, 0, "GMT+05:30"},
        {780, 0, "GMT-13:00"},  {781, 0, ""},          {781, 1, ""},
        {-778, 0, "GMT+12:58"}, {-779, 0, ""},         {-60, 2, "GMT+01:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatTimeZoneBias(c.minutes, c.daylight), c.text) << c.minutes;
}

TEST(DisplayFormats, TimesUnitsAndNumbers) {
    const char* saved = std::getenv("TZ");
    // Copied before setenv replaces the variable; saved itself is later compared with null and not
    // read.
    std::string old = saved != nullptr ? saved : "";
    setenv("TZ", "UTC0", 1);
    // Makes the C library take up the new TZ value; the expected clock times below hold for UTC.
    tzset();
    EXPECT_EQ(TimeToCString(0, 0, TRUE), "N.A.");
    // 781: the center's bias is unknown, the time stays.
    EXPECT_EQ(TimeToCString(1700000000, 781, TRUE), "Tue Nov 14 22:13:20 2023");
    EXPECT_EQ(TimeToCString(1700000000, 781, FALSE), "Tue Nov 14 22:13:20 2023");
    EXPECT_EQ(TimeToCString(86400 * 3, 781, TRUE), "Sun Jan  4 00:00:00 1970");
    // A center two hours east of a console on GMT, both ways.
    EXPECT_EQ(TimeToCString(1700000000, -120, TRUE), "Wed Nov 15 00:13:20 2023");
    // TRUE adds the two hours, so 22:13:20 passes midnight into Wednesday. FALSE takes them off
    // and gives 20:13:20.
    EXPECT_EQ(TimeToCString(1700000000, -120, FALSE), "Tue Nov 14 20:13:20 2023");
    // The text differs from run to run, so just its form is checked.
    CString now = GetCurrentTimeString();
    EXPECT_FALSE(now.empty());
    EXPECT_EQ(now.find(':'), CString::npos);
    EXPECT_EQ(now.find('/'), CString::npos);
    // A variable that was not set is removed, not set to an empty text, since an empty TZ means
    // UTC and not the system's zone.
    if (saved != nullptr) {
        setenv("TZ", old.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();

    // Each row is the text, then its code. Codes depend on case, since "MB" and "Mb" differ in
    // nothing else, while texts are matched in any case.
    const char* pairs[][2] = {{"MBytes", "MB"},      {"Mbits", "Mb"},        {"KBytes", "KB"},
                              {"Kbits", "Kb"},       {"KByte/Sec", "KBSec"}, {"MByte/Sec", "MBSec"},
                              {"Kbit/Sec", "KbSec"}, {"Mbit/Sec", "MbSec"}};
    for (const auto& pair : pairs) {
        EXPECT_EQ(UnitCodeToText(pair[1]), pair[0]);
        EXPECT_EQ(UnitTextToCode(pair[0]), pair[1]);
        EXPECT_EQ(UnitTextToCode(CString(pair[0]).Upper()), pair[1]);
    }
    // Unknown or empty input falls back to megabytes in both directions.
    EXPECT_EQ(UnitCodeToText("mb"), "MBytes");
    EXPECT_EQ(UnitCodeToText(""), "MBytes");
    EXPECT_EQ(UnitTextToCode("Gigabytes"), "MB");

    // Leading blanks are skipped and reading stops at the first character that is no digit. Too
    // large a number stays at INT64_MAX, and a text without digits gives 0.
    EXPECT_EQ(CStringToInt64("  -42abc"), -42);
    EXPECT_EQ(CStringToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(CStringToInt64("99999999999999999999"), INT64_MAX);
    EXPECT_EQ(CStringToInt64("x"), 0);
    EXPECT_EQ(CStringToInt64(""), 0);
}

TEST(MlLists, RoundTripsAndJoins) {
    CStringArray strings;
    strings.push_back("one");
    strings.push_back(wxString::FromUTF8("zwei \xC3\xBC"));
    ml_list list = nullptr;
    ASSERT_EQ(StringsArrayTo_Ml(strings, &list), 1);
    ASSERT_EQ(ml_list_count(list), 2);
    // List entries are UTF-8, so the umlaut is compared as its two bytes.
    EXPECT_STREQ(list[1], "zwei \xC3\xBC");

    CStringArray back;
    // The old entry has to vanish: the copy replaces the target's contents. A null list counts as
    // success and leaves the target empty.
    back.push_back("stale");
    EXPECT_EQ(Copy_ml_to_CStringArray(list, back), 1);
    EXPECT_EQ(back, strings);
    EXPECT_EQ(Copy_ml_to_CStringArray(nullptr, back), 1);
    EXPECT_TRUE(back.empty());

    ml_list copy = nullptr;
    // The target comes first. The copy is a separate list with its own release.
    ASSERT_EQ(ML_to_Local_ML(&copy, list), 1);
    EXPECT_NE(copy, list);
    EXPECT_STREQ(copy[0], "one");
    CString joined;
    ML_to_Sting_BySeparator(copy, joined, ", ");
    EXPECT_EQ(joined, wxString::FromUTF8("one, zwei \xC3\xBC"));
    ML_to_Sting_BySeparator(nullptr, joined, ", ");
    EXPECT_TRUE(joined.empty());
    Free_Ml(&copy);
    Free_Ml(&list);
    EXPECT_EQ(list, nullptr);
    // Free_Ml has set the pointer to null, and a second call on it must do nothing.
    Free_Ml(&list);

    // No strings still give a list, empty but not null, that has to be released.
    ASSERT_EQ(StringsArrayTo_Ml(CStringArray(), &list), 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ml_list_count(list), 0);
    Free_Ml(&list);

    // A text UTF-8 cannot carry fails the whole list.
    CStringArray bad;
    bad.push_back("fine");
    // A lone surrogate has no UTF-8 form. The entry before it converts, yet no partial list may be
    // handed back.
    bad.push_back(CString(static_cast<wchar_t>(0xD800)));
    EXPECT_EQ(StringsArrayTo_Ml(bad, &list), 0);
    EXPECT_EQ(list, nullptr);
    err_clear_error_stack();
}

TEST(MlLists, IntArraysAndSplitting) {
    int* values = nullptr;
    int count = -1;
    ASSERT_TRUE(IntArrayTo_Ml({3, 1, 2}, &values, &count));
    ASSERT_EQ(count, 3);
    std::vector<int> array{9};
    IntArray_to_CArray(values, count, array);
    EXPECT_EQ(array, (std::vector<int>{3, 1, 2}));
    // A count of 0 leaves the target as it was, with its three numbers, unlike the string copy,
    // which empties it.
    IntArray_to_CArray(values, 0, array);
    EXPECT_EQ(array.size(), 3u);
    // The block belongs to the caller and is released with free. The next call must overwrite the
    // stale pointer, which it does with null for an empty input.
    std::free(values);
    ASSERT_TRUE(IntArrayTo_Ml({}, &values, &count));
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(count, 0);

    CStringArray names;
    names.push_back("old");
    // Commas, semicolons and blanks all separate, and a run of them counts as one, so ", " and
    // ";;" and the comma at the end produce no empty names.
    CString_to_CStringArray("alice, bob;;carol,", names);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "alice");
    EXPECT_EQ(names[1], "bob");
    EXPECT_EQ(names[2], "carol");
    CString_to_CStringArray(" ,; ", names);
    EXPECT_TRUE(names.empty());

    // Both path lists end with a null pointer, which takes the place of a count.
    char* nonRecursive[] = {const_cast<char*>("/data/*.log"), nullptr};
    char* recursive[] = {const_cast<char*>("/data/tmp/"), nullptr};
    api_filter_spec** filters = nullptr;
    ASSERT_EQ(basic_filter_to_api_filter(nonRecursive, recursive, &filters), 1);
    ASSERT_NE(filters, nullptr);
    Free_api_filter_List(&filters);  // the leak check sees anything left
    EXPECT_EQ(filters, nullptr);
    Free_api_filter_List(&filters);
}

}  // namespace
