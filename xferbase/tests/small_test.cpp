// The small additions: one-way hash, dates, large counts, unique
// directories, section files and configuration copies.
#include <sys/stat.h>

#include <ctime>

#include "xb_fixture.h"

namespace {

using xbtest::Fixture;
using SmallTest = Fixture;

// Each byte comes out with its two hex digits swapped and in upper case, so the first digest byte
// d4 reads "4D" and the next, 1d, reads "D1".
TEST_F(SmallTest, OneWayHashWritesEachByteLowDigitFirst) {
    // MD5("") is d41d8cd98f00b204e9800998ecf8427e.
    EXPECT_STREQ(cr_one_way_str("", ""), "4DD1C89DF8002B409E089089CE8F24E7");
    // The two arguments are hashed as one run of bytes with nothing marking the boundary, so
    // moving the split between them must not change the digest.
    EXPECT_STREQ(cr_one_way_str("pass", "word"), cr_one_way_str("password", ""));
}

// The text is day, month, year, hour and minute, and its length settles how the year and seconds
// are read. Failure is reported as -1.
TEST_F(SmallTest, DateTimeTexts) {
    struct Case {
        const char* text;
        int day, month, year, hour, minute, second;
    };
    // Ten digits carry a two-digit year, so 03 becomes 2003. Twelve digits are read as a
    // four-digit year without seconds, not as a short year with seconds, and fourteen add the
    // seconds. A trailing P adds twelve hours: 1005P is 22:05.
    const Case good[] = {
        {"0102031405", 1, 2, 2003, 14, 5, 0},
        {"010220031405", 1, 2, 2003, 14, 5, 0},
        {"01022003140559", 1, 2, 2003, 14, 5, 59},
        {"0102031005P", 1, 2, 2003, 22, 5, 0},
    };
    for (const Case& c : good) {
        time_t value = get_ddmmyyhhmmxx(c.text);
        ASSERT_NE(value, -1) << c.text;
        // The value is broken down with localtime_r because the text is taken as local time;
        // comparing in UTC would fail wherever the zone has an offset.
        struct tm tm {};
        localtime_r(&value, &tm);
        EXPECT_EQ(tm.tm_mday, c.day) << c.text;
        EXPECT_EQ(tm.tm_mon + 1, c.month) << c.text;
        EXPECT_EQ(tm.tm_year + 1900, c.year) << c.text;
        EXPECT_EQ(tm.tm_hour, c.hour) << c.text;
        EXPECT_EQ(tm.tm_min, c.minute) << c.text;
        EXPECT_EQ(tm.tm_sec, c.second) << c.text;
    }
    // In order: empty, eight digits, nine digits, 31 February, month 13, hour 24, a letter among
    // the digits, and hour 13 combined with P. The February case shows that a day is checked
    // against its month rather than rolled over into March.
    for (const char* bad : {"", "01020314", "010203140", "3102031405", "0113031405", "0102032405",
                            "01020a1405", "0102031305P"})
        EXPECT_EQ(get_ddmmyyhhmmxx(bad), -1) << bad;
}

// A cvbn holds a count in two parts, the low one first in the initializer and the high one in
// millions: {7, 5000} is 5000 * 1000000 + 7 = 5000000007.
TEST_F(SmallTest, LargeCountsAsSixtyFourBits) {
    cvbn a{7, 5000};
    uint64_t value = 0;
    ASSERT_TRUE(cvbn_to_int64(&a, &value));
    EXPECT_EQ(value, 5000000007ull);
    EXPECT_TRUE(cvbn_is_number_big(&a));
    // 4294 * 1000000 + 967295 is 4294967295, the largest value of 32 bits, so this is the last
    // count that is not big. A null pointer also answers false.
    cvbn small{967295, 4294};
    EXPECT_FALSE(cvbn_is_number_big(&small));
    EXPECT_FALSE(cvbn_is_number_big(nullptr));

    // 5000000007 / 10 is 500000000 with remainder 7. The quotient is split again into 500 million
    // and 0, so the result must be carried back into the two-part form.
    cvbn b{10, 0};
    cvbn result{};
    ASSERT_TRUE(cvbn_div(&a, &b, &result));
    EXPECT_EQ(result.high, 500u);
    EXPECT_EQ(result.low, 0u);
    ASSERT_TRUE(cvbn_mod(&a, &b, &result));
    EXPECT_EQ(result.high, 0u);
    EXPECT_EQ(result.low, 7u);

    // A zero divisor makes both calls return false and leaves an error text, instead of raising
    // the processor's division fault.
    cvbn zero{0, 0};
    EXPECT_FALSE(cvbn_div(&a, &zero, &result));
    EXPECT_FALSE(cvbn_mod(&a, &zero, &result));
    EXPECT_NE(errors().find("division by zero"), std::string::npos);
}

// The returned name is the caller's to release with cv_free, and a null prefix is accepted.
TEST_F(SmallTest, UniqueDirectoryIsPrivateAndNew) {
    char* first = gf_create_unique_dir(dir.path().c_str(), "job");
    char* second = gf_create_unique_dir(dir.path().c_str(), nullptr);
    ASSERT_NE(first, nullptr) << errors();
    ASSERT_NE(second, nullptr);
    std::string name = first;
    EXPECT_EQ(name.rfind(dir.path() + "/job", 0), 0u);
    // The length is the parent, one slash, the three letters of "job" and eighteen generated
    // characters. A change in the generated part's width shows up here.
    EXPECT_EQ(name.size(), dir.path().size() + 1 + 3 + 18);
    struct stat status {};
    ASSERT_EQ(stat(first, &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // Only the owner may enter, so the mode has to be exactly 0700, with no group or other bits.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_STRNE(first, second);
    cv_free(&first);
    cv_free(&second);
    // Only the last directory is made. With the parent "missing/deeper" absent the call returns
    // null rather than building the whole path.
    EXPECT_EQ(gf_create_unique_dir(dir.file("missing/deeper").c_str(), "x"), nullptr);
}

// Section names match without regard to case or to the blanks inside the brackets, so "[ First ]"
// answers to "FIRST". Entries lose their outer blanks, and empty lines and comments are skipped.
TEST_F(SmallTest, SectionFiles) {
    std::string path = dir.file("sections");
    vxtest::write_file(path, "# comment\n[ First ]\n  one  \n\ntwo\n[second]\nthree\n");
    ASSERT_TRUE(conf_init(path.c_str()));
    conf_section_search* context = conf_find_section("FIRST");
    ASSERT_NE(context, nullptr);
    EXPECT_STREQ(conf_get_next(context), "one");
    EXPECT_STREQ(conf_get_next(context), "two");
    // The search stops at the next header: "three" belongs to [second] and must not follow "two".
    EXPECT_EQ(conf_get_next(context), nullptr);
    // The search context belongs to the caller and is released with plain free.
    free(context);
    EXPECT_EQ(conf_find_section("third"), nullptr);

    // One text has an entry before any header, the other a header without its closing bracket.
    // After either failure "s" must not be found, even though the first text does hold a
    // well-formed [s] further down.
    for (const char* bad : {"line before\n[s]\n", "[s\nx\n"}) {
        vxtest::write_file(path, bad);
        EXPECT_FALSE(conf_init(path.c_str())) << bad;
        EXPECT_EQ(conf_find_section("s"), nullptr) << bad;
    }
    conf_cleanup();
}

TEST_F(SmallTest, ConfigurationCopies) {
    conf_handle* from = nullptr;
    ASSERT_TRUE(conf_allocate_handle(&from));
    ASSERT_TRUE(conf_read_buffer_to_handle(from, "[A]\nx=1\n[B]\ny=two\n"));
    EXPECT_TRUE(conf_section_exist(from, "A"));
    EXPECT_FALSE(conf_section_exist(from, "C"));
    EXPECT_FALSE(conf_section_exist(nullptr, "A"));
    EXPECT_NE(errors().find("conf_section_exist - handle is NULL"), std::string::npos);

    conf_handle* copy = nullptr;
    ASSERT_TRUE(conf_copy_handle(from, &copy)) << errors();
    char* text = nullptr;
    ASSERT_TRUE(conf_get_string_field(copy, "B", "y", &text));
    EXPECT_STREQ(text, "two");

    // The target already has a B of its own, so the copy must overwrite y=old with "two". Section
    // A staying absent shows that only the named section moves. What becomes of z is not asserted.
    conf_handle* to = nullptr;
    ASSERT_TRUE(conf_allocate_handle(&to));
    ASSERT_TRUE(conf_read_buffer_to_handle(to, "[B]\ny=old\nz=3\n"));
    ASSERT_TRUE(conf_copy_section(from, to, "B")) << errors();
    ASSERT_TRUE(conf_get_string_field(to, "B", "y", &text));
    EXPECT_STREQ(text, "two");
    EXPECT_FALSE(conf_section_exist(to, "A"));
    EXPECT_FALSE(conf_copy_section(from, to, "C"));
    EXPECT_NE(errors().find("section doesn't exist in source handle"), std::string::npos);
    EXPECT_FALSE(conf_copy_handle(nullptr, &copy));
    conf_free_handle(&from);
    conf_free_handle(&copy);
    conf_free_handle(&to);
}

// Each dial-up call must return 0 and do so without a usable handle, since the allocation before
// the dial has already failed.
TEST_F(SmallTest, NoDialUpOnThisPlatform) {
    EXPECT_EQ(cv_ras_init(), 0);
    void* handle = nullptr;
    EXPECT_EQ(cv_ras_allocate_handle(&handle), 0);
    EXPECT_EQ(cv_ras_dial_sync(handle, "entry", "user", "password"), 0);
}

// A name ending in ":" is a Linux name like any other: it exists when it is
// there, and this host has no drives or devices written that way.
TEST_F(SmallTest, FileExistence) {
    // Both odd names are made as real directories, so a true answer has to come from the file
    // system. "C:" has the same form but was not created, and "x:/none:" is missing below a parent
    // that exists.
    ASSERT_EQ(mkdir(dir.file(":").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("x:").c_str(), 0755), 0);
    EXPECT_TRUE(gf_file_exist_1(dir.path().c_str()));
    EXPECT_TRUE(gf_file_exist_1(dir.file(":").c_str()));
    EXPECT_TRUE(gf_file_exist_1(dir.file("x:").c_str()));
    EXPECT_FALSE(gf_file_exist_1(dir.file("none").c_str()));
    EXPECT_FALSE(gf_file_exist_1(dir.file("C:").c_str()));
    EXPECT_FALSE(gf_file_exist_1(dir.file("x:/none:").c_str()));
}

}  // namespace

namespace {

// The calls take no message handle, so the library itself keeps one current message. The outer
// message is therefore ended before the inner one is begun.
TEST(TypedMessageTest, PushKeepsTheReceivedMessageAcrossANestedOne) {
    unsigned char outer[64];
    unsigned char inner[64];
    gm_init_message_sized(outer, sizeof outer);
    gm_add_str_to_message(1, "outer");
    int outer_length = gm_end_message();
    gm_init_message_sized(inner, sizeof inner);
    gm_add_str_to_message(1, "inner");
    int inner_length = gm_end_message();

    ASSERT_TRUE(gm_disassemble_message(outer, outer_length));
    GAhandle saved = gm_push();
    ASSERT_GE(saved, 0);
    const char* text = nullptr;
    // After the push no message is current, and the outer parameter must not show through.
    // Otherwise a nested message lacking a parameter could pick up the outer one's value.
    EXPECT_FALSE(gm_get_str_param(1, &text));
    ASSERT_TRUE(gm_disassemble_message(inner, inner_length));
    ASSERT_TRUE(gm_get_str_param(1, &text));
    EXPECT_STREQ(text, "inner");
    // Popping with the handle from the push drops the inner message and makes parameter 1 read
    // "outer" again, without disassembling the buffer a second time.
    gm_pop(saved);
    ASSERT_TRUE(gm_get_str_param(1, &text));
    EXPECT_STREQ(text, "outer");
    gm_clean();
}

}  // namespace
