// String lists, heap strings, report lines and code pages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

#include "baselib.h"
#include "test_env.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

ml_list make_list(std::initializer_list<const char*> items) {
    ml_list list = nullptr;
    ml_init(0, &list);
    for (const char* item : items) EXPECT_NE(ml_add(&list, item), nullptr);
    return list;
}

std::vector<std::string> items_of(char* const* list) {
    std::vector<std::string> out;
    for (int i = 0; list != nullptr && list[i] != nullptr; ++i) out.emplace_back(list[i]);
    return out;
}

TEST(StringListTest, NullListIsEmptyAndAddCreatesOne) {
    EXPECT_EQ(ml_list_count(nullptr), 0);
    ml_free(nullptr);

    ml_list list = nullptr;
    const char* original = "alpha";
    char* copy = ml_add(&list, original);
    ASSERT_NE(list, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_THAT(items_of(list), ElementsAre("alpha"));
    EXPECT_EQ(list[1], nullptr);
    ml_free(list);
}

TEST(StringListTest, PreallocatedListCountsAsEmptyUntilFilled) {
    ml_list list = nullptr;
    ASSERT_EQ(ml_init_list(5, &list), 1);
    EXPECT_EQ(ml_list_count(list), 0);
    ASSERT_EQ(ml_add_element(&list, "x"), 1);
    EXPECT_THAT(items_of(list), ElementsAre("x"));
    ml_free(list);
}

TEST(StringListTest, AddSkipsDuplicatesWithOrWithoutCase) {
    ml_list list = make_list({"Host"});
    EXPECT_EQ(ml_add_element_ex(&list, "Host", 1, 1), 1);
    EXPECT_EQ(ml_add_element_ex(&list, "HOST", 1, 0), 1);
    EXPECT_EQ(ml_add_element_ex(&list, "HOST", 1, 1), 1);
    EXPECT_EQ(ml_add_element_ex(&list, "Host", 0, 1), 1);
    EXPECT_THAT(items_of(list), ElementsAre("Host", "HOST", "Host"));
    ml_free(list);
}

TEST(StringListTest, FindByCaseAndIndex) {
    ml_list list = make_list({"a", "Bee", "c"});
    int found = -1, index = 7;
    ml_find_item(list, "bee", &found);
    EXPECT_EQ(found, 0);
    ml_find_insensitive_item(list, "bee", &found);
    EXPECT_EQ(found, 1);
    ml_find_index(list, "c", &index);
    EXPECT_EQ(index, 2);
    ml_find_index(list, "C", &index);
    EXPECT_EQ(index, -1);
    ml_find_item(nullptr, "a", &found);
    EXPECT_EQ(found, 0);
    ml_free(list);
}

TEST(StringListTest, RemoveTakesOnlyTheFirstOfTwinsAndKeepsTheArray) {
    ml_list list = make_list({"x", "dup", "y", "dup"});
    int removed = 0;
    ml_remove_item(list, "dup", &removed);
    EXPECT_EQ(removed, 1);
    EXPECT_THAT(items_of(list), ElementsAre("x", "y", "dup"));
    EXPECT_EQ(list[3], nullptr);
    ml_remove_item(list, "none", &removed);
    EXPECT_EQ(removed, 0);

    ml_remove(&list[0]);
    EXPECT_THAT(items_of(list), ElementsAre("y", "dup"));
    ml_free(list);
}

TEST(StringListTest, DiffSkipsEmptyStringsAndKeepsOrder) {
    ml_list a = make_list({"c", "", "a", "b", "a"});
    ml_list b = make_list({"b", "C"});
    ml_list diff = ml_diff(a, b);
    EXPECT_THAT(items_of(diff), ElementsAre("c", "a", "a"));
    ml_free(diff);

    diff = ml_diff(nullptr, b);
    ASSERT_NE(diff, nullptr);
    EXPECT_EQ(ml_list_count(diff), 0);
    ml_free(diff);
    ml_free(a);
    ml_free(b);
}

TEST(StringListTest, DupAndCopyDifferOnEmptyLists) {
    ml_list list = make_list({"one", "two"});
    ml_list dup = ml_dup(list);
    ml_list copy = nullptr;
    ASSERT_EQ(ml_copy(&copy, list), 1);
    EXPECT_THAT(items_of(dup), ElementsAre("one", "two"));
    EXPECT_THAT(items_of(copy), ElementsAre("one", "two"));
    EXPECT_NE(dup[0], list[0]);
    ml_free(dup);
    ml_free(copy);

    ml_list empty = make_list({});
    dup = ml_dup(nullptr);
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(dup[0], nullptr);
    copy = list;  // replaced even when there is nothing to copy
    EXPECT_EQ(ml_copy(&copy, empty), 1);
    EXPECT_EQ(copy, nullptr);
    ml_free(dup);
    ml_free(empty);
    ml_free(list);
}

TEST(StringListTest, LastItemAndEmptyStrings) {
    ml_list list = make_list({"first", "last"});
    char* last = nullptr;
    ASSERT_EQ(ml_get_last_item(list, &last), 1);
    EXPECT_STREQ(last, "last");
    cv_free(&last);

    ml_list empty = make_list({});
    char sentinel = 0;
    last = &sentinel;
    ml_get_last_item(empty, &last);
    EXPECT_EQ(last, nullptr);
    last = &sentinel;
    ml_get_last_item(nullptr, &last);
    EXPECT_EQ(last, &sentinel);

    int flag = -1;
    EXPECT_EQ(is_list_of_empty_strs(list, &flag), 1);
    EXPECT_EQ(flag, 0);
    ml_list blanks = make_list({"", ""});
    EXPECT_EQ(is_list_of_empty_strs(blanks, &flag), 1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(is_list_of_empty_strs(nullptr, &flag), 0);
    EXPECT_EQ(is_list_of_empty_strs(blanks, nullptr), 0);

    ml_free_list_items(blanks);
    EXPECT_EQ(blanks[0], nullptr);
    ml_free(blanks);
    ml_free(empty);
    ml_free(list);
}

TEST(HeapStringTest, StrdupAndFreeParams) {
    char* copy = nullptr;
    char sentinel = 0;
    char* untouched = &sentinel;
    EXPECT_EQ(cv_strdup(nullptr, &untouched), 1);
    EXPECT_EQ(untouched, &sentinel);
    ASSERT_EQ(cv_strdup("text", &copy), 1);
    EXPECT_STREQ(copy, "text");

    char* second = strdup("two");
    char* third = strdup("three");
    char* absent = nullptr;
    // Stops at the NULL address: `third` stays allocated.
    cv_free_params(4, &copy, &absent, &second, static_cast<char**>(nullptr), &third);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(second, nullptr);
    ASSERT_NE(third, nullptr);
    std::free(third);
}

class ReportTest : public ::testing::Test {
  protected:
    vxtest::TempDir dir_;
};

TEST_F(ReportTest, LinesCarryTheLocalTimeAndAppend) {
    std::string path = dir_.file("report.txt");
    vxtest::write_file(path, "old\n");
    FILE* stream = nullptr;
    ASSERT_EQ(rpt_report_init(&stream, path.c_str()), 1);
    std::time_t before = std::time(nullptr);
    EXPECT_EQ(rpt_report_line(stream, "copied %d of %s\n", 3, "files"), 27);
    std::time_t after = std::time(nullptr);
    rpt_report_2nd_line(stream, "detail %s\n", "x");
    rpt_report_space_line(stream);
    std::fclose(stream);

    std::string text = vxtest::read_file(path);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m,
                                 std::regex("old\n(\\d\\d):(\\d\\d):(\\d\\d) copied 3 of files\n"
                                            " detail x\n \n")))
        << text;
    int seconds = std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stoi(m[3]);
    bool near = false;
    for (std::time_t t = before; t <= after; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        near |= seconds == local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    }
    EXPECT_TRUE(near) << m[0];
}

TEST_F(ReportTest, WithoutStreamOnlyMeasures) {
    EXPECT_EQ(rpt_report_line(nullptr, "%s-%d", "abc", 12), 6);
    EXPECT_EQ(rpt_report_space_line(nullptr), 0);
    FILE* stream = reinterpret_cast<FILE*>(&stream);
    EXPECT_EQ(rpt_report_init(&stream, dir_.file("missing/report.txt").c_str()), 0);
    EXPECT_EQ(stream, nullptr);
}

TEST_F(ReportTest, LongLinesAreWrittenWhole) {
    std::string path = dir_.file("long.txt");
    FILE* stream = nullptr;
    ASSERT_EQ(rpt_report_init(&stream, path.c_str()), 1);
    std::string big(30000, 'q');
    rpt_report_line(stream, "%s\n", big.c_str());
    std::fclose(stream);
    std::string text = vxtest::read_file(path);
    EXPECT_EQ(text.size(), 9 + big.size() + 1);
    EXPECT_EQ(text.substr(9), big + "\n");
}

TEST_F(ReportTest, FileIsCopiedInPiecesOfAtMost499) {
    std::string source = dir_.file("source.txt");
    std::string long_line(600, 'L');
    vxtest::write_file(source, "short 100%\n" + long_line + "\n");
    std::string path = dir_.file("report.txt");
    FILE* stream = nullptr;
    ASSERT_EQ(rpt_report_init(&stream, path.c_str()), 1);
    EXPECT_EQ(rpt_file_to_report(stream, source.c_str()), 1);
    EXPECT_EQ(rpt_file_to_report(stream, dir_.file("absent").c_str()), 0);
    EXPECT_EQ(rpt_file_to_report(stream, nullptr), 0);
    std::fclose(stream);
    EXPECT_EQ(vxtest::read_file(path),
              " short 100%\n " + long_line.substr(0, 499) + " " + long_line.substr(499) + "\n \n");
}

struct Utf8Case {
    std::u16string wide;
    std::string utf8;
};

TEST(CodePageTest, RoundTripsEveryPlane) {
    const Utf8Case cases[] = {
        {u"", ""},
        {u"plain", "plain"},
        {u"Gr\u00fc\u00dfe",
         "Gr\xc3\xbc\xc3\x9f"
         "e"},
        {u"\u20ac\uffff", "\xe2\x82\xac\xef\xbf\xbf"},
        {u"\U0001F600x\U0010FFFF", "\xf0\x9f\x98\x80x\xf4\x8f\xbf\xbf"},
    };
    for (const auto& c : cases) {
        char narrow[64];
        ASSERT_EQ(MyWideCharToMultiByte(sizeof narrow, c.wide.c_str(), narrow), narrow);
        EXPECT_EQ(std::string(narrow), c.utf8);
        char16_t wide[64];
        ASSERT_EQ(MyMultiByteToWideChar(64, c.utf8.c_str(), wide), wide);
        EXPECT_EQ(std::u16string(wide), c.wide);
    }
}

TEST(CodePageTest, BufferExactlyLargeEnoughOrOneTooSmall) {
    const char16_t* text = u"a\u00e9\U0001F600";  // 1 + 2 + 4 bytes and the terminator
    char out[8];
    EXPECT_EQ(MyWideCharToMultiByte(8, text, out), out);
    err_clear_error_stack();
    EXPECT_EQ(MyWideCharToMultiByte(7, text, out), nullptr);
    EXPECT_THAT(err_get_error_msg(), ::testing::HasSubstr("too small"));

    char16_t wide[4];
    EXPECT_EQ(MyMultiByteToWideChar(4, "a\xf0\x9f\x98\x80", wide), wide);  // 1 + 2 + 1 units
    EXPECT_EQ(MyMultiByteToWideChar(3, "a\xf0\x9f\x98\x80", wide), nullptr);
    EXPECT_EQ(MyWideCharToMultiByte(8, text, nullptr), nullptr);
    EXPECT_EQ(MyMultiByteToWideChar(4, nullptr, wide), nullptr);
}

TEST(CodePageTest, InvalidSequencesAreRefused) {
    const std::u16string bad_wide[] = {u"\xD800",
                                       std::u16string(u"a\xDC00"
                                                      u"b"),
                                       std::u16string(u"\xD800\xD800")};
    for (const auto& text : bad_wide) {
        char out[32];
        err_clear_error_stack();
        EXPECT_EQ(MyWideCharToMultiByte(sizeof out, text.c_str(), out), nullptr);
        EXPECT_THAT(err_get_error_msg(), ::testing::HasSubstr("invalid UTF-16"));
    }
    const char* bad_utf8[] = {
        "\x80",              // continuation without lead
        "\xc0\xaf",          // overlong
        "\xe0\x80\xaf",      // overlong
        "\xed\xa0\x80",      // surrogate
        "\xf4\x90\x80\x80",  // beyond U+10FFFF
        "ok\xe2\x82",        // cut short by the terminator
        "\xff",
    };
    for (const char* text : bad_utf8) {
        char16_t out[32];
        err_clear_error_stack();
        EXPECT_EQ(MyMultiByteToWideChar(32, text, out), nullptr) << text;
        EXPECT_THAT(err_get_error_msg(), ::testing::HasSubstr("invalid UTF-8"));
    }
}

}  // namespace
