// The zlane command language: the qualifier table's checks and hiding the
// secrets of a command line.
#include "core/cli_acc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "baselib.h"
#include "core/secrets.h"
#include "xferengine.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The parser keeps its result outside the fixture, and the qual_ calls read whatever was parsed
// last. Each test therefore selects the command table and parses its own line before asking for
// qualifiers.
class CommandTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        xferengine_startup();
        cli_acc_set_command_table(1);
        err_clear_error_stack();
    }
    // Gives 0 for a good line, otherwise the parser's error code. Clearing the stack first keeps
    // an earlier line's message out of the failure text.
    int parse(const std::string& line) {
        err_clear_error_stack();
        int ok = cli_dcl_parse(("zlane " + line).c_str());
        return ok ? 0 : cli_get_err_code();
    }
};

TEST_F(CommandTableTest, ParseErrorsAreTheParsersOwn) {
    struct Case {
        const char* line;
        int code;
    } cases[] = {
        {"a \\\\n\\b -re", 4357},                    // ambiguous abbreviation
        {"a \\\\n\\b -max_small_file=55001", 4360},  // value out of range
        {"a \\\\n\\b -ack_interval=0", 4360},
        {"a \\\\n\\b -noassume", 4369},  // may not be negated
        {"a \\\\n\\b -q_link_up_command=x", 4363},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parse(c.line), c.code) << err_get_error_msg();
    }
}

TEST_F(CommandTableTest, AbbreviationsAndDefaults) {
    // Three letters are enough here, whereas -re in the test above is ambiguous.
    ASSERT_EQ(parse("-rec"), 0) << err_get_error_msg();
    EXPECT_TRUE(zl::qual_present(zl::kQualRecover));
    ASSERT_EQ(parse("a \\\\n\\b"), 0);
    // The second parse must forget the -recover of the first.
    EXPECT_FALSE(zl::qual_present(zl::kQualRecover));
    int32_t window = 0;
    ASSERT_EQ(parse("a \\\\n\\b -max_window_size=64 -compression"), 0) << err_get_error_msg();
    EXPECT_TRUE(zl::qual_number(zl::kQualMaxWindowSize, &window));
    EXPECT_EQ(window, 64);
    // Given without a value, the qualifier still yields a text, its default.
    EXPECT_STREQ(zl::qual_text(zl::kQualCompression), "ap");
}

TEST_F(CommandTableTest, SecretsAreHiddenAndTheParseKept) {
    // This parse comes first so that port 7 is there to lose: the line hidden next has no -port,
    // and if hiding it replaced the current parse, the last check would fail.
    ASSERT_EQ(parse("a \\\\n\\b -port=7"), 0);
    std::string shown =
        zl::zl_hidden("zlane a \\\\n\\b -password=s3cret -line_phrase=hush -key_phrase=k -user=u");
    EXPECT_THAT(shown, Not(HasSubstr("s3cret")));
    EXPECT_THAT(shown, Not(HasSubstr("hush")));
    EXPECT_THAT(shown, HasSubstr("-user=u"));
    int32_t port = 0;
    EXPECT_TRUE(zl::qual_number(zl::kQualPort, &port));
    EXPECT_EQ(port, 7);
}

}  // namespace
