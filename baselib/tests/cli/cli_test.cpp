// Command-line parser, parse results, contexts and the parse cache, seen
// through the exported interface: mostly tables of command lines with the
// result or the error they give.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"
#include "test_env.h"

using ::testing::HasSubstr;

// Command tables are written with their trailing fields left out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

enum {
    Q_OUTPUT = 1,
    Q_OUTPUT_MODE,
    Q_OUTPUT_STYLE,
    Q_WAIT,
    Q_USER,
    Q_COUNT,
    Q_PASSWORD,
    Q_CTRL_PASSWORD,
    Q_LEVEL,
    Q_TAGS,
    Q_NODE,
    Q_PRIORITY,
    Q_LOCAL,
    Q_REMOTE,
    Q_FORCE,
    Q_CONFIRM,
    Q_CONTEXT,
    Q_RETRY,
    Q_CHECKED,
    Q_ALT,
    Q_LOG,
};

const char* const kModes[] = {"append", "replace", "ffu_reserved"};
const char* const kLevels[] = {"low", "lower", "high"};
const char* const kColours[] = {"red", "green", "blue"};
const int32_t kNotRemote[] = {Q_REMOTE};
const int32_t kNeedsConfirm[] = {Q_CONFIRM};
const int32_t kNeedsCount[] = {Q_COUNT};

int g_checks = 0;  // calls of the counting value function

// Counts its checks and upper-cases the value, so a test sees both that it
// ran and that the node keeps the rewritten text.
int counting_check(int operation, char* text, void**, const cli_qualifier_row*) {
    if (operation != CLI_OP_CHECK) return 1;
    ++g_checks;
    if (std::strcmp(text, "bad") == 0) return 0;
    cli_to_upper(text);
    return 1;
}

cli_table_ref g_alt_ref;  // set up below: the alternative syntax

const cli_qualifier_row kSubmitQualifiers[] = {
    {"output", Q_OUTPUT, CLI_VALUE | CLI_PREFERRED},
    {"output_mode", Q_OUTPUT_MODE, CLI_VALUE, kModes, 3},
    {"output_style", Q_OUTPUT_STYLE, CLI_VALUE},
    {"wait", Q_WAIT, CLI_NEGATABLE},
    {"user", Q_USER, CLI_VALUE},
    {"count", Q_COUNT, CLI_VALUE | CLI_NUMERIC},
    {"password", Q_PASSWORD, CLI_VALUE | CLI_PASSWORD},
    {"controller_password", Q_CTRL_PASSWORD, CLI_VALUE | CLI_PASSWORD},
    {"level", Q_LEVEL, CLI_VALUE, kLevels, 3, nullptr, 0, nullptr, 0, "high"},
    {"tags", Q_TAGS, CLI_VALUE | CLI_LIST, kColours, 3},
    {"node", Q_NODE, CLI_VALUE | CLI_POSITIONAL},
    {"priority", Q_PRIORITY, CLI_VALUE | CLI_NUMERIC | CLI_DEFAULT, nullptr, 0, nullptr, 0, nullptr,
     0, "5"},
    {"local", Q_LOCAL, 0, nullptr, 0, kNotRemote, 1},
    {"remote", Q_REMOTE, 0},
    {"force", Q_FORCE, 0, nullptr, 0, nullptr, 0, kNeedsConfirm, 1},
    {"confirm", Q_CONFIRM, 0},
    {"context", Q_CONTEXT, CLI_VALUE | CLI_ERROR_CONTEXT},
    {"retry", Q_RETRY, CLI_VALUE | CLI_NUMERIC | CLI_CONDEF, nullptr, 0, nullptr, 0, kNeedsCount, 1,
     "3"},
    {"checked", Q_CHECKED, CLI_VALUE, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, counting_check},
    {"alt", Q_ALT, CLI_SYNTAX_SWITCH, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr,
     &g_alt_ref},
};
const cli_parameter_def kSubmitParams[] = {
    {CLI_PARAM_LIST | CLI_PARAM_POSITIONAL, nullptr},
    {CLI_PARAM_OPTIONAL | CLI_PARAM_POSITIONAL, "dflt"},
};
const char* const kSubmitParamNames[] = {"file", "target"};

const cli_qualifier_row kStatusQualifiers[] = {{"job", 1, CLI_VALUE | CLI_REQUIRED}};
const cli_qualifier_row kShutdownQualifiers[] = {{"now", 1, CLI_NOPARAMS}};
const cli_parameter_def kCopyParams[] = {{0, nullptr}, {CLI_PARAM_REST, nullptr}};
const cli_qualifier_row kShowQualifiers[] = {{"all", 1, 0}};

const char* const kSubmitUsage[] = {"submit file [target]", "  -user=name"};

std::string g_answer;  // what the prompt function answers; "" = end of input
int prompt_answer(const cli_command_row*, char* answer, size_t size) {
    if (g_answer.empty()) return 0;
    std::snprintf(answer, size, "%s", g_answer.c_str());
    return 1;
}

cli_command_row g_table[] = {
    {"submit", kSubmitUsage, 2, kSubmitParamNames, kSubmitParams, 2, prompt_answer,
     kSubmitQualifiers, sizeof kSubmitQualifiers / sizeof kSubmitQualifiers[0]},
    {"show", nullptr, 0, nullptr, nullptr, -1, nullptr, kShowQualifiers, 1},
    {"status", nullptr, 0, nullptr, nullptr, 0, nullptr, kStatusQualifiers, 1},
    {"shutdown", nullptr, 0, nullptr, nullptr, 1, nullptr, kShutdownQualifiers, 1},
    {"copy", nullptr, 0, nullptr, kCopyParams, 2, nullptr, nullptr, 0},
};
constexpr int kTableRows = sizeof g_table / sizeof g_table[0];

// The alternative syntax: "submit" with -alt as a plain qualifier and -log.
// The two loop tables switch to each other.
const cli_qualifier_row kAltQualifiers[] = {{"log", Q_LOG, 0}, {"alt", Q_ALT, 0}};
cli_command_row g_alt_table[] = {
    {"submit", nullptr, 0, nullptr, nullptr, -1, nullptr, kAltQualifiers, 2},
};
cli_command_row g_loop_a[1] = {};
cli_command_row g_loop_b[1] = {};
cli_table_ref g_loop_a_ref = {g_loop_a, 1};
cli_table_ref g_loop_b_ref = {g_loop_b, 1};
const cli_qualifier_row kLoopA[] = {{"alt", Q_ALT, CLI_SYNTAX_SWITCH, nullptr, 0, nullptr, 0,
                                     nullptr, 0, nullptr, nullptr, &g_loop_b_ref}};
const cli_qualifier_row kLoopB[] = {{"alt", Q_ALT, CLI_SYNTAX_SWITCH, nullptr, 0, nullptr, 0,
                                     nullptr, 0, nullptr, nullptr, &g_loop_a_ref}};

// A short text of the current result: command, parameters (list values
// joined by ","), then each qualifier present as name, "!" when negated,
// "=value", "(d)" when a defaults pass made it.
std::string describe(const cli_command_row* table) {
    int index = cli_get_command();
    if (index < 0) return "<none>";
    const cli_command_row& command = table[index];
    std::string out = command.name;
    cli_parse_node* node = nullptr;
    for (int id = -1; cli_true_present(id, 'P', &node); --id) {
        out += " P" + std::to_string(-id) + "=";
        for (cli_parse_node* v = node; v != nullptr; v = v->next_value) {
            if (v != node) out += ",";
            out += v->value != nullptr ? v->value : "";
        }
    }
    cli_goto_param(nullptr);
    for (int i = 0; i < command.qualifier_count; ++i) {
        const cli_qualifier_row& row = command.qualifiers[i];
        if (!cli_true_present(row.id, 'Q', &node) || node->definition != &row) continue;
        out += " " + std::string(row.name);
        if (!node->given) out += "!";
        if (node->value != nullptr) out += "=" + std::string(node->value);
        if (node->marks & CLI_MARK_DEFAULTED) out += "(d)";
    }
    return out;
}

class CliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        cli_clean_up();
        cli_init();
        cli_set_command_table(g_table, kTableRows);
        cli_set_parse_mode(1);
        err_clear_error_stack();
        g_alt_ref = {g_alt_table, 1};
        g_answer.clear();
        g_checks = 0;
    }
    void TearDown() override { cli_clean_up(); }

    std::string command_line() {
        std::vector<char> buffer(cli_get_command_line_len() + 1);
        cli_get_command_line(buffer.data(), buffer.size());
        return buffer.data();
    }
};

struct ParseCase {
    const char* line;
    const char* result;  // describe() of the result, or nullptr for an error
    int code;            // error code when result is nullptr
    const char* text;    // text of the newest error entry
};

// The defaulted priority appears in every successful submit.
const ParseCase kModeOneCases[] = {
    {"sub -out=x a", "submit P1=a P2=dflt output=x priority=5(d)"},
    {"SUBMIT a -OUTPUT_M=REP", "submit P1=a P2=dflt output_mode=replace priority=5(d)"},
    {"submit a -output_ ", nullptr, CLI_AMBQUAL, "qualifier 'output_' is ambiguous"},
    {"s a", nullptr, CLI_AMBCOM, "command s is ambiguous"},
    {"xyz a", nullptr, CLI_CNOTFOUND, "command xyz is unknown"},
    {"   ", nullptr, CLI_CNOTFOUND, "command   is unknown"},
    {"submit a -nowait", "submit P1=a P2=dflt wait! priority=5(d)"},
    {"submit a -nouser", nullptr, CLI_QNOTNEG, "qualifier 'user' cannot be negated!"},
    {"submit a -count=-5", "submit P1=a P2=dflt count=-5 priority=5(d) retry=3(d)"},
    {"submit a -count=99999999999", nullptr, CLI_INVVAL,
     "value '99999999999' is not allowed for qualifier 'count'"},
    {"submit a -user=-5", nullptr, CLI_SYNERR, "syntax error near '-user=-5'"},
    {"submit a -user=\"-5\"", "submit P1=a P2=dflt user=-5 priority=5(d)"},
    {"submit a -count=x", nullptr, CLI_INVVAL, "value 'x' is not allowed for qualifier 'count'"},
    {"submit a -output_mode=zz", nullptr, CLI_INVALP,
     "value 'zz' is not allowed for qualifier 'output_mode'.Allowed values are: append, replace."},
    {"submit a -level=lo", nullptr, CLI_AMBKEYW, "keyword 'lo' is ambiguous"},
    {"submit a -level", "submit P1=a P2=dflt level=high priority=5(d)"},
    {"submit a -level = hi", "submit P1=a P2=dflt level=high priority=5(d)"},
    {"submit a -tags=(r, BLUE,g)", "submit P1=a P2=dflt tags=red,blue,green priority=5(d)"},
    {"submit a -user", nullptr, CLI_QMUSTVAL, "qualifier 'user' must have a value!"},
    {"submit a -user=\"\"", "submit P1=a P2=dflt user= priority=5(d)"},
    {"submit a -bogus", nullptr, CLI_QNOTFOUND, "qualifier '-bogus' is not valid"},
    {"submit a -", nullptr, CLI_QNOTFOUND, "qualifier '-' is not valid"},
    {"submit a -local -remote", nullptr, CLI_INVQCOMB,
     "qualifiers 'local' and 'remote' can not be specified together"},
    {"submit a -force", nullptr, CLI_BQMUST,
     "qualifier 'force' must be specified with one of the following qualifiers 'confirm'"},
    {"submit a -force -confirm", "submit P1=a P2=dflt priority=5(d) force confirm"},
    {"submit a b c", nullptr, CLI_TOOMANYP, "too many parameters specified"},
    {"submit a,b, c -user=x", "submit P1=a,b,c P2=dflt user=x priority=5(d)"},
    {"submit a b,c", nullptr, CLI_PARAMNOTLIST, "parameter number 2 can not be a list of values"},
    {"submit ,a", nullptr, CLI_TOOMANYP, "too many parameters specified"},
    {"submit a =b", nullptr, CLI_SYNERR, "syntax error near '=b'"},
    {"submit =a", "submit P1==a P2=dflt priority=5(d)"},
    {"submit \"a b,c\" -user=\"x y, \\\"z\\\"\"",
     "submit P1=a b,c P2=dflt user=x y, \"z\" priority=5(d)"},
    {"submit a -user=(p, \"q\")", "submit P1=a P2=dflt user=p, \"q\" priority=5(d)"},
    {"submit a -user=(\"paren(1).txt\")",
     "submit P1=a P2=dflt user=\"paren(1).txt\" priority=5(d)"},
    {"submit a -user=(\"a\\\"b)\", c)", "submit P1=a P2=dflt user=\"a\"\"b)\", c priority=5(d)"},
    {"submit a -tags=(\"r\", \"BLUE\")", "submit P1=a P2=dflt tags=red,blue priority=5(d)"},
    {"submit a -user=\"abc", nullptr, CLI_MISSQ, "unclosed quotation mark"},
    {"submit a -user=(abc", nullptr, CLI_MISSPART, "unclosed parentheses"},
    {"submit a -user=x -user=y", "submit P1=a P2=dflt user=y priority=5(d)"},
    {"submit a -priority=7", "submit P1=a P2=dflt priority=7"},
    {"submit a -count=2", "submit P1=a P2=dflt count=2 priority=5(d) retry=3(d)"},
    {"submit a -checked=ok", "submit P1=a P2=dflt priority=5(d) checked=OK"},
    {"submit a -checked=bad", nullptr, CLI_INVVAL,
     "value 'bad' is not allowed for qualifier 'checked'"},
    {"submit\ta -user=x", "submit P1=a P2=dflt user=x priority=5(d)"},
    {"submit a\t-user=x", "submit P1=a\t-user=x P2=dflt priority=5(d)"},
    {"status", nullptr, CLI_QMUST, "qualifier 'job' can not be omitted!"},
    {"status -job=7", "status job=7"},
    {"status x -job=7", nullptr, CLI_TOOMANYP, "too many parameters specified"},
    {"shutdown -now x", nullptr, CLI_PARAMNOT, "Parameters are not allowed in this command"},
    {"shutdown -now", "shutdown now"},
    {"copy a b  c -x", "copy P1=a P2=b  c -x"},
    {"show 1 2 3 -all", "show P1=1 P2=2 P3=3 all"},
};

TEST_F(CliTest, ModeOneLines) {
    for (const ParseCase& c : kModeOneCases) {
        SCOPED_TRACE(c.line);
        err_clear_error_stack();
        int ok = cli_dcl_parse(c.line);
        if (c.result != nullptr) {
            ASSERT_EQ(ok, 1) << err_get_error_msg();
            EXPECT_EQ(describe(g_table), c.result);
        } else {
            ASSERT_EQ(ok, 0) << describe(g_table);
            EXPECT_EQ(cli_get_err_code(), c.code);
            EXPECT_EQ(err_get_error_code(0), c.code);
            EXPECT_STREQ(err_get_error_text(0), c.text);
            cli_parse_node* node = nullptr;
            EXPECT_EQ(cli_true_present(-1, 'P', &node), 0) << "a failed parse leaves no result";
        }
    }
}

TEST_F(CliTest, EmptyLineAndNull) {
    EXPECT_EQ(cli_dcl_parse(""), 0);
    EXPECT_EQ(err_get_error_code(0), CLI_EMPSTR);
    EXPECT_STREQ(err_get_error_text(0), "empty string was passed to CLI");
    EXPECT_EQ(cli_dcl_parse(nullptr), 0);
    EXPECT_EQ(cli_get_err_code(), CLI_EMPSTR);
}

TEST_F(CliTest, ErrorContextFollowsTheError) {
    EXPECT_EQ(cli_dcl_parse("submit a -__ei=job_17 -bogus"), 0);
    EXPECT_EQ(err_get_error_code(0), CLI_INFO);
    EXPECT_STREQ(err_get_error_text(0), "error at or near job_17");
    EXPECT_EQ(err_get_error_code(1), CLI_QNOTFOUND);
    // A row of the table can play the same part; it makes no node.
    EXPECT_EQ(cli_dcl_parse("submit a -context=here -count=z"), 0);
    EXPECT_STREQ(err_get_error_text(0), "error at or near here");
    ASSERT_EQ(cli_dcl_parse("submit a -context=here"), 1);
    EXPECT_EQ(cli_true_present(Q_CONTEXT, 'Q', nullptr), 0);
    // The context of an earlier line does not stick to the next failure.
    EXPECT_EQ(cli_dcl_parse("submit a -bogus"), 0);
    EXPECT_EQ(err_get_error_code(0), CLI_QNOTFOUND);
}

// The first parameter too many is named beneath the message: a qualifier
// value whose blank lost its quotes in the shell becomes one.
TEST_F(CliTest, TooManyParametersNamesTheFirstExtraOne) {
    for (auto [line, extra] : {std::pair{"submit a b c", "error at or near \"c\""},
                               std::pair{"status x -job=7", "error at or near \"x\""},
                               std::pair{"submit ,a", "error at or near \"a\""}}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(cli_dcl_parse(line), 0);
        EXPECT_EQ(err_get_error_code(0), CLI_TOOMANYP);
        EXPECT_EQ(err_get_error_code(1), CLI_INFO);
        EXPECT_STREQ(err_get_error_text(1), extra);
    }
}

TEST_F(CliTest, NegatedSwitchPresence) {
    ASSERT_EQ(cli_dcl_parse("submit a -nowait"), 1);
    cli_parse_node* node = nullptr;
    EXPECT_EQ(cli_get_value(Q_WAIT, 'Q', &node), 0);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->given, 0);
    EXPECT_EQ(cli_true_present(Q_WAIT, 'Q', nullptr), 1);
    EXPECT_EQ(cli_present(Q_WAIT, 'Q'), 0);
    ASSERT_EQ(cli_dcl_parse("submit a -wait"), 1);
    EXPECT_EQ(cli_get_value(Q_WAIT, 'Q', &node), 1);
    EXPECT_EQ(cli_present(Q_WAIT, 'Q'), 1);
}

TEST_F(CliTest, DefaultedQualifierIsPresentButNotGiven) {
    ASSERT_EQ(cli_dcl_parse("submit a"), 1);
    cli_parse_node* node = nullptr;
    EXPECT_EQ(cli_present(Q_PRIORITY, 'Q'), 1);
    EXPECT_EQ(cli_true_present(Q_PRIORITY, 'Q', &node), 1);
    EXPECT_EQ(node->number, 5);
    EXPECT_EQ(node->marks & (CLI_MARK_DEFAULTED | CLI_MARK_ROW_DEFAULT),
              CLI_MARK_DEFAULTED | CLI_MARK_ROW_DEFAULT);
    EXPECT_EQ(cli_true_present_no_default(Q_PRIORITY, 'Q', nullptr), 0);
    EXPECT_EQ(cli_true_present(Q_RETRY, 'Q', nullptr), 0)
        << "conditional default needs its companion";
    cli_remove_defaults();
    EXPECT_EQ(cli_true_present(Q_PRIORITY, 'Q', nullptr), 0);
}

TEST_F(CliTest, PositionalQualifiersBindToTheirParameter) {
    ASSERT_EQ(cli_dcl_parse("submit -node=global a -node=bound -node=again"), 1);
    cli_parse_node* node = nullptr;
    ASSERT_EQ(cli_get_value(Q_NODE, 'Q', &node), 1);
    EXPECT_STREQ(node->value, "global");
    ASSERT_EQ(cli_get_value(-1, 'P', &node), 1);
    ASSERT_EQ(cli_get_value(Q_NODE, 'Q', &node), 1);
    EXPECT_STREQ(node->value, "again") << "the later of two bound to one parameter stays";
    EXPECT_EQ(cli_goto_param("nomatch"), 0);
    ASSERT_EQ(cli_get_value(Q_NODE, 'Q', &node), 1);
    EXPECT_STREQ(node->value, "global");
    EXPECT_EQ(cli_goto_param("a"), -1);
    EXPECT_EQ(cli_present_all(Q_NODE, 'Q'), 1);
}

TEST_F(CliTest, ListParameterIteration) {
    ASSERT_EQ(cli_dcl_parse("submit x,y,z -node=n"), 1);
    char value[8];
    cli_init_iterator(-1);
    std::vector<std::string> seen;
    while (cli_iterator_next(value, sizeof value)) seen.push_back(value);
    EXPECT_THAT(seen, ::testing::ElementsAre("x", "y", "z"));
    cli_init_iterator(-1);
    ASSERT_EQ(cli_iterator_next(value, 2), 1);
    EXPECT_STREQ(value, "x");
    ASSERT_TRUE(cli_push_iterator());
    ASSERT_EQ(cli_iterator_next(value, sizeof value), 1);
    EXPECT_STREQ(value, "y");
    ASSERT_TRUE(cli_pop_iterator());
    ASSERT_EQ(cli_iterator_next(value, sizeof value), 1);
    EXPECT_STREQ(value, "y");
}

TEST_F(CliTest, QualifierListIterator) {
    struct Case {
        const char* text;
        std::vector<std::string> items;
    } cases[] = {
        {" a ,\tb  ,c", {"a", "b", "c"}},
        {"a,,b", {"a", "", "b"}},
        {"a,b,", {"a", "b"}},
        {",a", {"", "a"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        cli_init_qual_iterator(c.text);
        std::vector<std::string> items;
        char item[16];
        while (cli_qual_iterator_next(item, sizeof item)) items.push_back(item);
        EXPECT_EQ(items, c.items);
    }
    cli_set_separator_char(';');
    cli_init_qual_iterator("a,b;c");
    char item[16];
    ASSERT_TRUE(cli_qual_iterator_next(item, sizeof item));
    EXPECT_STREQ(item, "a,b");
}

// A quoted item of a parenthesised list is one item, its quotes removed,
// whatever separators, parentheses or brackets it holds; a quote that opens
// no well-formed item is an ordinary character, as it always was.
TEST_F(CliTest, QuotedItemsOfAParenthesisedList) {
    struct Case {
        const char* value;
        std::vector<std::string> items;
    } cases[] = {
        {"(\"sp ace.txt\")", {"sp ace.txt"}},
        {"(\"comma,name.txt\")", {"comma,name.txt"}},
        {"(\"paren(1).txt\")", {"paren(1).txt"}},
        {"(a, \"b,c\" ,d)", {"a", "b,c", "d"}},
        {"(\" lead \",\"\")", {" lead ", ""}},
        {"(\"say \"\"hi\"\"\")", {"say \"hi\""}},
        {"(\"a\\\"b\")", {"a\"b"}},
        {"(\"back\\\\\")", {"back\\"}},
        {"(x\"y,z\")", {"x\"y", "z\""}},
        {"(\"a\"b,c)", {"\"a\"b", "c"}},
        {"(\"open)", {"\"open"}},
        {"(a,b)", {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(cli_dcl_parse((std::string("submit a -user=") + c.value).c_str()), 1)
            << err_get_error_msg();
        cli_parse_node* node = nullptr;
        ASSERT_EQ(cli_get_value(Q_USER, 'Q', &node), 1);
        cli_init_qual_iterator(node->value);
        std::vector<std::string> items;
        char item[64];
        while (cli_qual_iterator_next(item, sizeof item)) items.push_back(item);
        EXPECT_EQ(items, c.items);
    }
    // Pairs in brackets: a "]" inside a quoted item is its own.
    ASSERT_EQ(cli_dcl_parse("submit a -user=([dir,\"a]b\"][x, \"y,z\"])"), 1)
        << err_get_error_msg();
    cli_parse_node* node = nullptr;
    ASSERT_EQ(cli_get_value(Q_USER, 'Q', &node), 1);
    ASSERT_EQ(cli_init_qual_multi_list_iterator(node->value), 1);
    std::vector<std::vector<std::string>> lists;
    char** list = nullptr;
    while (cli_qual_multi_list_iterator_next(&list)) {
        lists.emplace_back();
        for (char** entry = list; entry != nullptr && *entry != nullptr; ++entry)
            lists.back().push_back(*entry);
    }
    EXPECT_EQ(lists, (std::vector<std::vector<std::string>>{{"dir", "x"}, {"a]b", "y,z"}}));
}

TEST_F(CliTest, ModeZeroLines) {
    static const cli_qualifier_row rows[] = {
        {"a", 1, 0},         {"n", 2, CLI_VALUE | CLI_NUMERIC},
        {"o", 3, CLI_VALUE}, {"v", 4, CLI_NEGATABLE},
        {"A", 5, 0},
    };
    static cli_command_row table[] = {{"ls", nullptr, 0, nullptr, nullptr, -1, nullptr, rows, 5}};
    cli_set_command_table(table, 1);
    cli_set_parse_mode(0);
    const ParseCase cases[] = {
        {"ls -a x", "ls P1=x a"},
        {"ls -A", "ls A"},
        {"ls -n5 -n-", nullptr, CLI_QNOTNEG, "qualifier 'n' cannot be negated!"},
        {"ls -n12", "ls n=12"},
        {"ls -ofile", "ls o=file"},
        {"ls -o\"a b\" y", "ls P1=y o=a b"},
        {"ls -v-", "ls v!"},
        {"ls -a-", nullptr, CLI_QNOTNEG, "qualifier 'a' cannot be negated!"},
        {"ls -ab", nullptr, CLI_SYNERR, "syntax error near '-ab'"},
        {"ls -o", nullptr, CLI_QMUSTVAL, "qualifier 'o' must have a value!"},
        {"ls -x", nullptr, CLI_QNOTFOUND, "qualifier '-x' is not valid"},
        {"ls x\"y z\"w", "ls P1=xy zw"},
        {"ls a\\\"b", "ls P1=a\"b"},
        {"ls a,b c", "ls P1=a,b P2=c"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.line);
        int ok = cli_dcl_parse(c.line);
        if (c.result != nullptr) {
            ASSERT_EQ(ok, 1) << err_get_error_msg();
            EXPECT_EQ(describe(table), c.result);
        } else {
            ASSERT_EQ(ok, 0) << describe(table);
            EXPECT_EQ(err_get_error_code(0), c.code);
            EXPECT_STREQ(err_get_error_text(0), c.text);
        }
    }
}

TEST_F(CliTest, UnescapeSwitch) {
    ASSERT_EQ(cli_dcl_parse("submit a -user=\"x\\\\y\\\"\""), 1);
    cli_parse_node* node = nullptr;
    cli_get_value(Q_USER, 'Q', &node);
    EXPECT_STREQ(node->value, "x\\y\"");
    cli_set_unescape(0);
    ASSERT_EQ(cli_dcl_parse("submit a -user=\"x\\\\y\\\"\""), 1);
    cli_get_value(Q_USER, 'Q', &node);
    EXPECT_STREQ(node->value, "x\\\\y\\\"");
}

TEST_F(CliTest, SwitchCharacterOtherThanDash) {
    cli_set_switch_char('/');
    ASSERT_EQ(cli_dcl_parse("submit a /user=x/nowait"), 1);
    EXPECT_EQ(describe(g_table), "submit P1=a P2=dflt wait! user=x priority=5(d)");
}

TEST_F(CliTest, PromptsForMissingParameters) {
    g_answer = "pa";
    ASSERT_EQ(cli_dcl_parse("submit -user=x"), 1) << err_get_error_msg();
    EXPECT_EQ(describe(g_table), "submit P1=pa P2=pa user=x priority=5(d)");
    EXPECT_EQ(command_line(), "submit -user=x pa pa");
    g_answer.clear();
    err_clear_error_stack();
    EXPECT_EQ(cli_dcl_parse("submit -user=x"), 0);
    EXPECT_EQ(cli_get_err_code(), CLI_CTRLZ);
    EXPECT_EQ(err_get_stack_depth(), 0) << "end of input pushes nothing";
}

TEST_F(CliTest, OverLongValueIsASyntaxError) {
    std::string line = "submit a -user=" + std::string(CLI_BUFFER_SIZE + 10, 'v');
    EXPECT_EQ(cli_dcl_parse(line.c_str()), 0);
    EXPECT_EQ(cli_get_err_code(), CLI_SYNERR);
    line = "submit \"" + std::string(CLI_BUFFER_SIZE + 10, 'v') + "\"";
    EXPECT_EQ(cli_dcl_parse(line.c_str()), 0);
    EXPECT_EQ(cli_get_err_code(), CLI_SYNERR);
}

TEST_F(CliTest, SyntaxSwitchRestartsWithTheOtherTable) {
    ASSERT_EQ(cli_dcl_parse("submit -log -alt"), 0) << "-log is not in the first table";
    ASSERT_EQ(cli_dcl_parse("submit -alt -log x y"), 1) << err_get_error_msg();
    EXPECT_EQ(describe(g_alt_table), "submit P1=x P2=y log alt");
    // A switch back and forth ends with an error instead of looping.
    g_loop_a[0] = {"submit", nullptr, 0, nullptr, nullptr, -1, nullptr, kLoopA, 1};
    g_loop_b[0] = {"submit", nullptr, 0, nullptr, nullptr, -1, nullptr, kLoopB, 1};
    cli_set_command_table(g_loop_a, 1);
    EXPECT_EQ(cli_dcl_parse("submit -alt"), 0);
    EXPECT_EQ(cli_get_err_code(), CLI_SYNERR);
}

// --- files lists ------------------------------------------------------------

TEST_F(CliTest, FilesListIsSplicedIntoTheLine) {
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("list"), "a\n# a comment\n-user=x\r\n-count=4\n");
    vxtest::write_file(dir.file("joined"), "b\nc\n");
    std::string line = "submit @" + dir.file("list") + " -wait";
    ASSERT_EQ(cli_dcl_parse(line.c_str()), 1) << err_get_error_msg();
    EXPECT_EQ(describe(g_table),
              "submit P1=a P2=dflt wait user=x count=4 priority=5(d) retry=3(d)");
    EXPECT_EQ(command_line(), "submit a -user=x -count=4 -wait");
    line = "submit x -user=@" + dir.file("joined");
    ASSERT_EQ(cli_dcl_parse(line.c_str()), 1);
    EXPECT_EQ(command_line(), "submit x -user=bc");
}

TEST_F(CliTest, FilesListErrors) {
    vxtest::TempDir dir;
    std::string missing = dir.file("missing");
    std::string line = "submit @" + missing;
    EXPECT_EQ(cli_dcl_parse(line.c_str()), 0);
    EXPECT_EQ(err_get_error_code(0), CLI_FILELIST);
    EXPECT_EQ(err_get_error_text(0), "error opening files list '" + missing + "'");
    // A list that names itself ends with an error instead of looping.
    vxtest::write_file(dir.file("self"), "x @" + dir.file("self") + "\n");
    line = "show @" + dir.file("self");
    EXPECT_EQ(cli_dcl_parse(line.c_str()), 0);
    EXPECT_EQ(cli_get_err_code(), CLI_FILELIST);
}

TEST_F(CliTest, FilesListsCanBeTurnedOffForPeers) {
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("list"), "secret\n");
    cli_set_files_lists(0);
    cli_clean_up();
    cli_init();  // the setting survives both
    cli_set_command_table(g_table, kTableRows);
    cli_set_parse_mode(1);
    EXPECT_EQ(cli_get_files_lists(), 0);
    std::string line = "submit @" + dir.file("list") + " -user=@" + dir.file("list");
    ASSERT_EQ(cli_dcl_parse(line.c_str()), 1);
    EXPECT_EQ(describe(g_table), "submit P1=@" + dir.file("list") + " P2=dflt user=@" +
                                     dir.file("list") + " priority=5(d)");
    cli_set_files_lists(1);
}

// --- hiding passwords -------------------------------------------------------

TEST_F(CliTest, HideReplacesPasswordValues) {
    struct Case {
        const char* line;
        const char* hidden;
    } cases[] = {
        {"submit a -password=ab", "submit a -password=PA"},
        {"submit a -password=abcdefghij -user=u", "submit a -password=PASSWORD -user=u"},
        {"submit a -password=\"a b\"", "submit a -password=PASSW"},
        {"submit a -password=(\"p)w\") -user=u", "submit a -password=PASSWOR -user=u"},
        {"submit a -controller_password=abcdefghijk", "submit a -controller_password=????????"},
        {"submit a -controller_password=xyz", "submit a -controller_password=???"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string line = c.line;
        ASSERT_EQ(cli_hide(line.data()), 1) << err_get_error_msg();
        EXPECT_STREQ(line.c_str(), c.hidden);
    }
    std::string bad = "submit a -password=x -bogus";
    EXPECT_EQ(cli_hide(bad.data()), 0);
    EXPECT_EQ(bad, "submit a -password=x -bogus");
    EXPECT_EQ(err_get_error_code(0), CLI_QNOTFOUND);
}

TEST_F(CliTest, GetVxQualValue) {
    char line[] = "x -controller_pass=secret -y";
    EXPECT_EQ(get_vx_qual_value("controller_password", line), 1);
    EXPECT_STREQ(line, "x -controller_pass=?????? -y");
    char other[] = "x -controller_user=joe";
    EXPECT_EQ(get_vx_qual_value("controller_password", other), 0);
    EXPECT_STREQ(other, "x -controller_user=joe");
}

// --- contexts and merges ----------------------------------------------------

TEST_F(CliTest, SavedContextSurvivesLaterParses) {
    ASSERT_EQ(cli_dcl_parse("submit first -user=one"), 1);
    ASSERT_EQ(cli_save_context(7), 1);
    ASSERT_EQ(cli_dcl_parse("status -job=2"), 1);
    EXPECT_EQ(describe(g_table), "status job=2");
    ASSERT_EQ(cli_load_context(7), 1);
    EXPECT_EQ(describe(g_table), "submit P1=first P2=dflt user=one priority=5(d)");
    EXPECT_EQ(cli_load_context(8), 0);
    EXPECT_EQ(cli_free_context(7), 1);
    EXPECT_EQ(cli_free_context(7), -1);
    // The loaded result is still the thread's current one.
    EXPECT_EQ(describe(g_table), "submit P1=first P2=dflt user=one priority=5(d)");
}

TEST_F(CliTest, AllContextSlotsTaken) {
    ASSERT_EQ(cli_dcl_parse("show"), 1);
    for (int id = 0; id < CLI_CONTEXT_SLOTS; ++id) ASSERT_EQ(cli_save_context(id), 1);
    vxtest::StreamCapture out(1);
    EXPECT_EQ(cli_save_context(500), 0);
    EXPECT_EQ(cli_delete_context(501), -1);
    EXPECT_EQ(out.stop(), "error allocating new context\ncontext 501 was not found in delete!\n");
}

TEST_F(CliTest, HandlesHoldResults) {
    ASSERT_EQ(cli_dcl_parse("submit a -user=one"), 1);
    cli_context_handle handle = cli_get_context_handle();
    ASSERT_EQ(cli_save_context_to_handle(handle), 1);
    ASSERT_EQ(cli_dcl_parse("show"), 1);
    ASSERT_EQ(cli_load_context_from_handle(handle), 1);
    EXPECT_EQ(describe(g_table), "submit P1=a P2=dflt user=one priority=5(d)");
    ASSERT_EQ(cli_truncate_handle(handle), 1);
    EXPECT_EQ(cli_get_context_changes(handle), 0);
    EXPECT_EQ(describe(g_table), "submit P1=a P2=dflt user=one priority=5(d)")
        << "the thread's own handle still holds it";
    EXPECT_EQ(cli_free_context_handle(handle), 1);
}

TEST_F(CliTest, MergeParseKeepsTheCurrentResultsQualifiers) {
    ASSERT_EQ(cli_dcl_parse("submit a -user=x -count=1"), 1);
    cli_context_handle before = cli_get_context_handle();
    cli_save_context_to_handle(before);
    ASSERT_EQ(cli_dcl_parse_overriden("submit b -user=y -wait"), 1) << err_get_error_msg();
    cli_parse_node* node = nullptr;
    ASSERT_EQ(cli_get_value(Q_USER, 'Q', &node), 1);
    EXPECT_STREQ(node->value, "x");
    EXPECT_EQ(cli_present(Q_WAIT, 'Q'), 1);
    ASSERT_EQ(cli_get_value(Q_COUNT, 'Q', &node), 1);
    EXPECT_EQ(node->number, 1);
    EXPECT_EQ(cli_get_context_changes(before), 1) << "the saved result is the merged one";
    EXPECT_EQ(cli_dcl_parse_overriden("submit b -bogus"), 0);
    EXPECT_EQ(err_get_error_code(0), CLI_QNOTFOUND);
    cli_free_context_handle(before);
}

TEST_F(CliTest, MergeOfTwoHandlesLetsTheSecondWin) {
    ASSERT_EQ(cli_dcl_parse("submit a -user=first -wait"), 1);
    cli_context_handle first = cli_get_context_handle();
    cli_save_context_to_handle(first);
    ASSERT_EQ(cli_dcl_parse("submit b -user=second"), 1);
    cli_context_handle second = cli_get_context_handle();
    cli_save_context_to_handle(second);
    ASSERT_EQ(cli_dcl_parse("show"), 1);
    ASSERT_EQ(cli_dcl_parse_overridden_new(first, second), 1);
    cli_parse_node* node = nullptr;
    ASSERT_EQ(cli_get_value(Q_USER, 'Q', &node), 1);
    EXPECT_STREQ(node->value, "second");
    EXPECT_EQ(cli_present(Q_WAIT, 'Q'), 1);
    EXPECT_EQ(cli_get_command(), 0);
}

TEST_F(CliTest, NotInitialised) {
    cli_clean_up();
    EXPECT_EQ(cli_present(Q_USER, 'Q'), 0);
    cli_parse_node* node = reinterpret_cast<cli_parse_node*>(1);
    EXPECT_EQ(cli_get_value(Q_USER, 'Q', &node), 0);
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(cli_free_context_handle(nullptr), 0);
}

// --- output -----------------------------------------------------------------

TEST_F(CliTest, IniDump) {
    ASSERT_EQ(cli_dcl_parse("submit a -user=u -password=p -nowait -count=3"), 1);
    vxtest::TempDir dir;
    FILE* file = std::fopen(dir.file("dump.ini").c_str(), "w");
    ASSERT_EQ(cli_dump_to_ini(file, "job"), 1);
    std::fclose(file);
    EXPECT_EQ(vxtest::read_file(dir.file("dump.ini")),
              "\n\n\n"
              "[job_005]\nNAME=user\nVALUE=u\n\n"
              "[job_007]\nNAME=password\nVALUE=\n\n"
              "[job_004]\nNAME=wait\nNEGATED=1\n\n"
              "[job_006]\nNAME=count\nVALUE=3\n\n"
              "[job_012]\nNAME=priority\nDEFAULT=1\nVALUE_DEFAULT=1\nVALUE=5\n\n"
              "[job_018]\nNAME=retry\nDEFAULT=1\nVALUE_DEFAULT=1\nVALUE=3\n\n");
}

TEST_F(CliTest, UsageLines) {
    int count = 0;
    const char* const* lines = cli_get_command_usage("sub", &count);
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(cli_get_command_usage("s", &count), nullptr);
    vxtest::StreamCapture out(1);
    cli_print_usage(g_table, 0);
    EXPECT_EQ(out.stop(), "submit file [target]\n  -user=name\n");
}

TEST(CliWeekly, Renders) {
    EXPECT_STREQ(parse_weekly("(w:01 h:09 m:05) (w:03 h:17 m:30)"),
                 "Monday 09:05, Wednesday 17:30");
    EXPECT_STREQ(parse_weekly("(w:00 h:00 m:00) junk"), "Sunday 00:00 junk");
    EXPECT_STREQ(parse_weekly("(w:06 h:23 m:59) (w:09 h:01 m:01)"),
                 "Saturday 23:59 (w:09 h:01 m:01)");
    std::string long_text(226, 'x');
    EXPECT_EQ(parse_weekly(long_text.c_str()), long_text.c_str());
    EXPECT_STREQ(parse_weekly("every day"), "every day");
}

TEST_F(CliTest, KeywordBitSets) {
    static const cli_bit_keyword kDays[] = {{"mon", 1}, {"tue", 2}, {"sun", 159}, {nullptr, 0}};
    static const cli_qualifier_row rows[] = {{"days", 1, CLI_VALUE, nullptr, 0, nullptr, 0, nullptr,
                                              0, "mon", cli_user_bit_mask, kDays}};
    static cli_command_row table[] = {{"plan", nullptr, 0, nullptr, nullptr, 0, nullptr, rows, 1}};
    cli_set_command_table(table, 1);
    ASSERT_EQ(cli_dcl_parse("plan -days=(SUN, tue)"), 1) << err_get_error_msg();
    cli_parse_node* node = nullptr;
    ASSERT_EQ(cli_get_value(1, 'Q', &node), 1);
    EXPECT_EQ(cli_user_bit_mask_test(1, node->converted), 1) << "from the default";
    EXPECT_EQ(cli_user_bit_mask_test(2, node->converted), 1);
    EXPECT_EQ(cli_user_bit_mask_test(159, node->converted), 1);
    EXPECT_EQ(cli_user_bit_mask_test(3, node->converted), 0);
    char text[CLI_RENDER_SIZE];
    ASSERT_EQ(cli_user_bit_mask(CLI_OP_RENDER, text, &node->converted, &rows[0]), 1);
    EXPECT_STREQ(text, "mon, tue, sun");
    EXPECT_EQ(cli_dcl_parse("plan -days=fri"), 0);
    EXPECT_EQ(err_get_error_code(0), CLI_INVVAL);
}

TEST(CliCheckNumber, Cases) {
    EXPECT_EQ(cli_check_number("-12", 3), 1);
    EXPECT_EQ(cli_check_number("12x", 2), 1);
    EXPECT_EQ(cli_check_number("12x", 3), 0);
    EXPECT_EQ(cli_check_number("-", 1), 1);
    EXPECT_EQ(cli_check_number("", 0), 1);
    EXPECT_EQ(cli_check_number("1-", 2), 0);
}

// --- parse cache ------------------------------------------------------------

class CliCacheTest : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        ASSERT_EQ(cc_set_command_table_cache(g_table, 1), 1);
    }
    void TearDown() override {
        cc_set_command_table_cache(g_table, 0);
        CliTest::TearDown();
    }
};

TEST_F(CliCacheTest, RepeatedLineIsNotParsedAgain) {
    ASSERT_EQ(cli_dcl_parse("submit a -checked=x"), 1);
    ASSERT_EQ(cli_dcl_parse("show"), 1);  // one slot: replaces the first
    ASSERT_EQ(cli_dcl_parse("show"), 1);
    EXPECT_EQ(describe(g_table), "show");
    ASSERT_EQ(cli_dcl_parse("submit a -checked=x"), 1);
    ASSERT_EQ(cli_dcl_parse("submit a -checked=x"), 1);
    EXPECT_EQ(g_checks, 2) << "a hit runs no value function";
    EXPECT_EQ(describe(g_table), "submit P1=a P2=dflt priority=5(d) checked=X");
    ASSERT_EQ(cli_dcl_parse("SUBMIT a -checked=x"), 1);
    EXPECT_EQ(g_checks, 3) << "letter case matters";
}

TEST_F(CliCacheTest, MergeParseInvalidatesTheSlot) {
    ASSERT_EQ(cli_dcl_parse("submit a -checked=x"), 1);
    ASSERT_EQ(cli_dcl_parse_overriden("submit z -user=u"), 1);
    ASSERT_EQ(cli_dcl_parse("submit a -checked=x"), 1);
    EXPECT_EQ(g_checks, 2);
    EXPECT_EQ(cli_true_present(Q_USER, 'Q', nullptr), 0);
}

TEST_F(CliCacheTest, FailedParseKeepsTheSlot) {
    ASSERT_EQ(cli_dcl_parse("submit a -checked=x"), 1);
    EXPECT_EQ(cli_dcl_parse("submit a -checked=bad"), 0);
    ASSERT_EQ(cli_dcl_parse("submit a -checked=x"), 1);
    EXPECT_EQ(g_checks, 2);
}

}  // namespace

namespace {

std::string canonical(int strip) {
    char* text = cli_new_get_canon_command_line(strip);
    std::string copy = text != nullptr ? text : "<null>";
    cv_free(&text);
    return copy;
}

TEST_F(CliTest, CanonicalLine) {
    ASSERT_EQ(cli_dcl_parse("SUB a -OUTPUT_M=REP -user=\"x y\" -count=-5 -nowait -level"), 1);
    EXPECT_EQ(canonical(0),
              "submit a dflt -output_mode=replace -user=\"x y\" -count=-5 -nowait -level ");
    ASSERT_EQ(cli_dcl_parse("submit a -user=\"a b,c.d\\\"e\" -tags=(b,r)"), 1);
    EXPECT_EQ(canonical(0), "submit a dflt -user=\"a b,c.d\\\"e\" -tags=\"blue,red\" ");
    EXPECT_EQ(canonical(1), "submit a dflt -user=\"abcd\\\"e\" -tags=\"bluered\" ");
    char* text = cli_get_canon_command_line();
    EXPECT_STREQ(text, "submit a dflt -user=\"a b,c.d\\\"e\" -tags=\"blue,red\" ");
    cv_free(&text);
    // The canonical line parses back to the same values.
    ASSERT_EQ(cli_dcl_parse("submit a dflt -user=\"a b,c.d\\\"e\" -tags=\"blue,red\" "), 1);
    cli_parse_node* node = nullptr;
    cli_get_value(Q_USER, 'Q', &node);
    EXPECT_STREQ(node->value, "a b,c.d\"e");
}

TEST_F(CliTest, CanonicalLineUsesTheValueFunctionsRendering) {
    static const cli_bit_keyword kDays[] = {{"mon", 1}, {"tue", 2}, {nullptr, 0}};
    static const cli_qualifier_row rows[] = {{"days", 1, CLI_VALUE, nullptr, 0, nullptr, 0, nullptr,
                                              0, nullptr, cli_user_bit_mask, kDays}};
    static cli_command_row table[] = {{"plan", nullptr, 0, nullptr, nullptr, 0, nullptr, rows, 1}};
    cli_set_command_table(table, 1);
    ASSERT_EQ(cli_dcl_parse("pl -days=(TUE,Mon)"), 1);
    EXPECT_EQ(canonical(0), "plan -days=\"mon, tue\" ");
}

TEST_F(CliTest, MultiListForm) {
    struct Case {
        const char* text;
        std::vector<std::vector<std::string>> lists;
    } cases[] = {
        {"[x][y, z]", {{"x", "y"}, {"", "z"}}},
        {"x,y", {{"x"}, {"y"}}},
        {"[a,b] junk [c,d,e]", {{"a", "c"}, {"b", "d"}, {"", "e"}}},
        {"[a,][b]", {{"a", "b"}, {"", ""}}},
        {"  ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(cli_init_qual_multi_list_iterator(c.text), 1);
        std::vector<std::vector<std::string>> lists;
        char** list = nullptr;
        while (cli_qual_multi_list_iterator_next(&list)) {
            lists.emplace_back();
            for (char** item = list; item != nullptr && *item != nullptr; ++item)
                lists.back().push_back(*item);
        }
        EXPECT_EQ(lists, c.lists);
    }
    std::string wide = "[";
    for (int i = 0; i < 25; ++i) wide += std::to_string(i) + ",";
    wide += "]";
    ASSERT_EQ(cli_init_qual_multi_list_iterator(wide.c_str()), 1);
    int count = 0;
    char** list = nullptr;
    while (cli_qual_multi_list_iterator_next(&list)) ++count;
    EXPECT_EQ(count, CLI_MULTI_LISTS);
    EXPECT_EQ(cli_init_qual_multi_list_iterator(nullptr), 0);
    EXPECT_EQ(err_get_error_code(0), CLI_EMPSTR);
}

TEST_F(CliTest, DateAndDurationValues) {
    static const cli_qualifier_row rows[] = {
        {"when", 1, CLI_VALUE | CLI_DATE},
        {"timeout", 2, CLI_VALUE, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
         cli_conv_string_to_seconds},
        {"every", 3, CLI_VALUE, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
         cli_conv_string_to_minutes},
        {"frame", 4, CLI_VALUE, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
         cli_check_time_string_format},
    };
    static cli_command_row table[] = {{"plan", nullptr, 0, nullptr, nullptr, 0, nullptr, rows, 4}};
    cli_set_command_table(table, 1);
    ASSERT_EQ(cli_dcl_parse("plan -when=01022024 -timeout=\"1h 30m\" -every=90"), 1)
        << err_get_error_msg();
    cli_parse_node* node = nullptr;
    cli_get_value(1, 'Q', &node);
    EXPECT_EQ(node->date.tm_mday, 1);
    EXPECT_EQ(node->date.tm_mon, 1);
    EXPECT_EQ(node->date.tm_year, 124);
    cli_get_value(2, 'Q', &node);
    EXPECT_STREQ(node->value, "5400");
    cli_get_value(3, 'Q', &node);
    EXPECT_STREQ(node->value, "90");
    ASSERT_EQ(cli_dcl_parse("plan -every=2h"), 1);
    cli_get_value(3, 'Q', &node);
    EXPECT_STREQ(node->value, "120");
    EXPECT_EQ(cli_dcl_parse("plan -when=someday"), 0);
    EXPECT_EQ(err_get_error_code(0), CLI_INVVAL);
    EXPECT_STREQ(err_get_error_text(0), "value 'someday' is not allowed for qualifier 'when'");
    EXPECT_EQ(err_get_stack_depth(), 2) << "the date check's own message stays below";
    EXPECT_EQ(cli_dcl_parse("plan -timeout=\"2 fortnights\""), 0);
    EXPECT_EQ(err_get_error_code(0), CLI_INVVAL);
    EXPECT_EQ(cli_dcl_parse("plan -frame=bad"), 0);
    struct tm date {};
    EXPECT_EQ(cli_check_date(0, "31122023", &date), 1);
    EXPECT_EQ(date.tm_mday, 31);
    EXPECT_EQ(cli_asc_to_clidate("01012024", &date), 1);
    EXPECT_EQ(date.tm_mday, 1);
}

}  // namespace

namespace {

TEST_F(CliTest, PasswordValuesStayOutOfErrorTexts) {
    static const cli_qualifier_row rows[] = {
        {"pin", 1, CLI_VALUE | CLI_NUMERIC | CLI_PASSWORD},
        {"secret", 2, CLI_VALUE | CLI_PASSWORD},
    };
    static cli_command_row table[] = {{"login", nullptr, 0, nullptr, nullptr, 0, nullptr, rows, 2}};
    cli_set_command_table(table, 1);
    EXPECT_EQ(cli_dcl_parse("login -pin=hunter2"), 0);
    EXPECT_STREQ(err_get_error_text(0), "value '********' is not allowed for qualifier 'pin'");
    EXPECT_EQ(cli_dcl_parse("login -secret=-hunter2"), 0);
    EXPECT_STREQ(err_get_error_text(0), "syntax error near '-secret'");
    std::string line = "login -secret=" + std::string(CLI_BUFFER_SIZE, 'h');
    EXPECT_EQ(cli_dcl_parse(line.c_str()), 0);
    EXPECT_STREQ(err_get_error_text(0), "syntax error near '********'");
}

TEST_F(CliTest, ThreadsParseWithTheirOwnTables) {
    auto work = [](cli_command_row* table, int rows, int mode, const char* line, std::string* out) {
        cli_init();
        cli_set_command_table(table, rows);
        cli_set_parse_mode(mode);
        for (int i = 0; i < 200; ++i) {
            if (!cli_dcl_parse(line)) {
                *out = err_get_error_msg();
                break;
            }
            *out = describe(table);
        }
        cli_clean_up();
    };
    static const cli_qualifier_row rows[] = {{"a", 1, 0}};
    static cli_command_row other[] = {{"ls", nullptr, 0, nullptr, nullptr, -1, nullptr, rows, 1}};
    std::string first, second;
    std::thread one(work, g_table, kTableRows, 1, "submit a -user=x", &first);
    std::thread two(work, other, 1, 0, "ls -a y", &second);
    one.join();
    two.join();
    EXPECT_EQ(first, "submit P1=a P2=dflt user=x priority=5(d)");
    EXPECT_EQ(second, "ls P1=y a");
}

}  // namespace
