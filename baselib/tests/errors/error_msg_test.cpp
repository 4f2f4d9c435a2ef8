// Error stack and message catalog, seen through the exported interface.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "baselib.h"
#include "test_env.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Exercises the error stack through the exported calls, and the message catalog behind it. Most
// tests push entries with a code or a plain text and read them back, either as one joined text or
// by position, where position 0 is the newest entry. The stack belongs to the calling thread and
// not to the fixture, so SetUp empties it before each test. The catalog test at the end only looks
// up rows and runs without the fixture.
class ErrorStackTest : public ::testing::Test {
  protected:
    void SetUp() override { err_clear_error_stack(); }
};

TEST_F(ErrorStackTest, JoinedTextNewestFirst) {
    err_set_error(ERR_GEN_PARAMS, "op", "arg");
    err_add_error(ERR_GEN_GENERAL, "outer failure");
    // Entries are joined by a newline, a blank and a dash, and the entry set first is read last.
    // The catalog wording puts the two arguments of ERR_GEN_PARAMS in as <op>/<arg>.
    EXPECT_STREQ(
        err_get_error_msg(),
        "GEN-E-GENERAL, outer failure\n -GEN-E-PARAMS, invalid function parameter (<op>/<arg>)");
    EXPECT_EQ(err_get_stack_depth(), 2);
    EXPECT_EQ(err_get_error_code(0), ERR_GEN_GENERAL);
    EXPECT_EQ(err_get_error_code(1), ERR_GEN_PARAMS);
    EXPECT_STREQ(err_get_error_text(1), "invalid function parameter (<op>/<arg>)");
}

TEST_F(ErrorStackTest, SetErrorEmptiesTheStack) {
    err_add_error(ERR_GEN_GENERAL, "old");
    // Setting an error replaces what is there, while adding one puts it on top.
    err_set_error(ERR_GEN_GENERAL, "new");
    EXPECT_STREQ(err_get_error_msg(), "GEN-E-GENERAL, new");
}

TEST_F(ErrorStackTest, KeepsTheNewestNineEntries) {
    err_set_error(ERR_GEN_GENERAL, "first");
    // One set and nine adds make ten entries for nine places, so "first" drops out and position 8,
    // the oldest, holds "entry 1".
    for (int i = 1; i <= 9; ++i)
        err_add_error(ERR_GEN_GENERAL, ("entry " + std::to_string(i)).c_str());
    EXPECT_EQ(err_get_stack_depth(), 9);
    EXPECT_THAT(err_get_error_msg(), StartsWith("GEN-E-GENERAL, entry 9\n"));
    EXPECT_THAT(err_get_error_msg(), ::testing::Not(HasSubstr("first")));
    EXPECT_STREQ(err_get_error_text(8), "entry 1");
}

TEST_F(ErrorStackTest, LongTextsAreCutAfter5116Characters) {
    // 5119 characters is the longest text kept whole. One character more is cut to the first 5116
    // plus three dots, which comes to 5119 again.
    std::string fits(5119, 'a');
    err_add_text_error(fits.c_str());
    EXPECT_EQ(std::string(err_get_error_text(0)), fits);

    std::string too_long(5120, 'b');
    err_add_text_error(too_long.c_str());
    std::string kept = err_get_error_text(0);
    EXPECT_EQ(kept.size(), 5119u);
    EXPECT_EQ(kept, std::string(5116, 'b') + "...");
    // The joined text holds both entries whole.
    EXPECT_EQ(std::string(err_get_error_msg()).size(), 5119u + 3 + 5119u);
}

TEST_F(ErrorStackTest, CodesSeveritiesAndFacilitiesByPosition) {
    // An empty stack reads as zeros and an empty text, not as null.
    EXPECT_EQ(err_get_error_code(0), 0);
    EXPECT_EQ(err_get_error_severity(0), 0);
    EXPECT_EQ(err_get_error_facility(0), 0);
    EXPECT_STREQ(err_get_error_text(0), "");

    err_set_error(ERR_GEN_MEMORY, "op", "module", 12);  // severity F
    err_add_error(ERR_GEN_GENERAL, "b");
    err_add_text_error("plain");
    // The positions are now 0 for the plain text, 1 for GENERAL and 2 for MEMORY. A text without a
    // code reads as ERR_UNKNOWN.
    EXPECT_EQ(err_get_error_code(0), ERR_UNKNOWN);
    EXPECT_EQ(err_get_error_code(5), ERR_GEN_MEMORY);  // beyond the oldest: the oldest
    EXPECT_EQ(err_get_error_severity(2), ERR_SEV_F);
    // 0x1000 is the facility part of the GENERAL code 0x1002.
    EXPECT_EQ(err_get_error_facility(1), 0x1000);
    // The maximum covers the whole stack: the F entry is the oldest of the three.
    EXPECT_EQ(err_get_max_error_severity(), ERR_SEV_F);
}

TEST_F(ErrorStackTest, UnknownCodeReadsUnknownError) {
    // A code without a catalog row takes the wording of the unknown row, and the arguments leave
    // no trace in the text.
    err_set_error(0x7777, "ignored", 1);
    EXPECT_STREQ(err_get_error_msg(), "UNKNWN-E-UNKNWN, Unknown error");
    EXPECT_EQ(err_get_error_code(0), ERR_UNKNOWN);
}

TEST_F(ErrorStackTest, SystemErrorPutsTheCodeWordFirst) {
    // The error number is taken from errno, so it is assigned right before the call. ENOENT is 2
    // and gives LNX_2 with argument 0; EACCES is 13 and gives WU_13 with argument 1.
    errno = ENOENT;
    err_set_system_error(0);
    EXPECT_THAT(err_get_error_msg(), StartsWith("LNX_2SYS-E-ERRMSG, No such file or directory"));
    errno = EACCES;
    err_set_system_error(1);
    EXPECT_THAT(err_get_error_msg(), StartsWith("WU_13SYS-E-ERRMSG, Permission denied"));
}

TEST_F(ErrorStackTest, TextBeforeStackReadsOldErrorsFirst) {
    err_set_error(ERR_GEN_GENERAL, "old");
    // The new entry goes below the existing ones, so it is joined last instead of first.
    err_add_text_error_before_stack("summary");
    EXPECT_STREQ(err_get_error_msg(), "GEN-E-GENERAL, old\n -summary");
}

TEST_F(ErrorStackTest, FacilityRenameIsPerThreadAndBounded) {
    // Renames stay with the thread that made them, so a thread of its own keeps them away from the
    // rest of the process.
    std::thread([] {
        ASSERT_EQ(err_change_facility(0x1000, "TOOL"), 1);
        err_set_error(ERR_GEN_GENERAL, "x");
        EXPECT_STREQ(err_get_error_msg(), "TOOL-E-GENERAL, x");
        // The rename of 0x1000 already took one place, so the loop starts at 1. Renaming the same
        // facility again takes a further place each time, which is why the next call finds none
        // left.
        for (int i = 1; i < ERR_MAX_RENAMES; ++i) ASSERT_EQ(err_change_facility(0x1100, "C"), 1);
        EXPECT_EQ(err_change_facility(0x1100, "C"), 0);
    }).join();
    err_set_error(ERR_GEN_GENERAL, "x");
    EXPECT_STREQ(err_get_error_msg(), "GEN-E-GENERAL, x");
}

TEST_F(ErrorStackTest, ThreadsNeverSeeEachOthersErrors) {
    err_set_error(ERR_GEN_GENERAL, "main");
    std::string seen;
    // join() makes the write to seen complete before it is read here.
    std::thread([&] { seen = err_get_error_msg(); }).join();
    EXPECT_EQ(seen, "");
    EXPECT_STREQ(err_get_error_msg(), "GEN-E-GENERAL, main");
}

TEST_F(ErrorStackTest, RawViewRoundTripsThroughAnotherThread) {
    err_set_error(ERR_GEN_PARAMS, "a", "b");
    err_add_text_error("plain text");
    const err_stack_entry* entries = nullptr;
    int size = 0, count = 0;
    ASSERT_EQ(err_get_stack_desc(&entries, &size, &count), 1);
    EXPECT_EQ(count, 2);
    // Each entry takes 5124 bytes however short its text is.
    EXPECT_EQ(size, 2 * 5124);
    // The length is passed because the raw entries contain NUL bytes. The other thread then works
    // from this copy, not from this thread's own stack.
    std::string copy(reinterpret_cast<const char*>(entries), size);
    std::string expected = err_get_error_msg();
    std::string rebuilt;
    std::thread([&] {
        err_set_stack_desc(reinterpret_cast<const err_stack_entry*>(copy.data()), size, count);
        rebuilt = err_get_error_msg();
    }).join();
    EXPECT_EQ(rebuilt, expected);
}

TEST_F(ErrorStackTest, PrintGoesToStdoutForInformationalNewestEntry) {
    err_set_error(ERR_GEN_GENERAL, "an error");
    err_add_error(0x8316);  // QMTAPI DMS, severity I
    vxtest::StreamCapture out(1), err(2);
    EXPECT_EQ(err_print_error_msg(), 1);
    std::string printed_out = out.stop(), printed_err = err.stop();
    EXPECT_THAT(printed_out, HasSubstr("QMTAPI-I-DMS"));
    EXPECT_EQ(printed_err, "");
}

TEST_F(ErrorStackTest, PrintAndLogFile) {
    vxtest::TempDir dir;
    std::string log = dir.file("errors.log");
    ASSERT_EQ(err_set_log_file(log.c_str()), 1);
    err_set_error(ERR_GEN_GENERAL, "logged");
    vxtest::StreamCapture err(2);
    EXPECT_EQ(err_print_error_msg(), 1);
    EXPECT_EQ(err.stop(), "GEN-E-GENERAL, logged\n");
    // The log gets a line of 79 dashes and blank lines around the text, while stderr gets the text
    // alone.
    EXPECT_EQ(vxtest::read_file(log), std::string(79, '-') + "\n\nGEN-E-GENERAL, logged\n\n");
    err_set_log_file(nullptr);

    err_clear_error_stack();
    EXPECT_EQ(err_print_error_msg(), 0);
}

TEST(ErrorCatalogTest, LookupFindsOutOfOrderAndDuplicateCodes) {
    struct Case {
        uint32_t code;
        const char* identifier;
        uint32_t severity;
    } cases[] = {
        {0x100C, "CORRUPT", ERR_SEV_F},  // out of order inside GEN
        {0x1002, "GENERAL", ERR_SEV_E},    {0x203, "ERRMSG", ERR_SEV_E},
        {0x3132, "RECVACK", ERR_SEV_E},  // stands twice
        {0x10209, "GEN", ERR_SEV_E},     // first row of UPDPWD, out of order
        {0x1020B, "SOCKCLEAN", ERR_SEV_E}, {0xFFFF, "UNKNWN", ERR_SEV_E},
        {0x1100, "UNKNWN", ERR_SEV_E},  // a facility code itself is no message
    };
    for (const Case& c : cases) {
        // An unknown code still gives a row, the UNKNWN one, so null is wrong for every case.
        const err_entry* row = err_get_entry(c.code);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->identifier, c.identifier) << std::hex << c.code;
        EXPECT_EQ(row->severity, c.severity) << std::hex << c.code;
    }
}

}  // namespace
