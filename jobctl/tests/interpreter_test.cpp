// The interpreter: verb and qualifier matching, output set-up, the message
// in plain and tagged form, the status, and threads interpreting at once.
#include <gmock/gmock.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "jobctl_command_table.h"
#include "jobctl_env.h"

using ::testing::HasSubstr;
using ::testing::Not;

// Command tables are written with their trailing fields left out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace jctest {
namespace {

std::atomic<int> g_calls{0};
std::atomic<int> g_kind{-1};

// Prints a value, leaves a success message and succeeds.
int succeeding_handler(session_handle, int kind) {
    ++g_calls;
    g_kind = kind;
    jobctl_print_formated_string("value", "a<b");
    err_add_error(0x834A, 3);  // QMTAPI-S-SHS
    return 1;
}

int failing_handler(session_handle, int) {
    ++g_calls;
    err_set_error(0x8343, "17");  // QMTAPI-E-HJ
    return 0;
}

class Interpreter : public JobctlTest {
  protected:
    void SetUp() override {
        JobctlTest::SetUp();
        g_calls = 0;
        g_kind = -1;
        for (int verb = 0; verb < VERB_COUNT; ++verb) jobctl_test_set_handler(verb, nullptr);
    }
    void TearDown() override {
        for (int verb = 0; verb < VERB_COUNT; ++verb) jobctl_test_set_handler(verb, nullptr);
        JobctlTest::TearDown();
    }
    PlainOutput plain_;
};

TEST_F(Interpreter, VerbsAndQualifiersAreMatchedByPrefix) {
    jobctl_test_set_handler(VERB_INFORMATION, succeeding_handler);
    jobctl_test_set_handler(VERB_HOLD, succeeding_handler);
    const struct {
        const char* line;
        int status;
    } cases[] = {
        {"info -silent -controller_os_type", QMT_API_SUCCESS},
        {"s", QMT_API_SYNTAX_ERROR},
        {"hold -job=12 -silent", QMT_API_SUCCESS},
        {"hold -silent", QMT_API_SYNTAX_ERROR},
        {"hold -job=-1 -silent", QMT_API_SYNTAX_ERROR},
        {"hold -job=5 -output_mode=append -silent", QMT_API_SYNTAX_ERROR},
        {"hold -job=5 -controller_password=a -scrambled_controller_password=B -silent",
         QMT_API_SYNTAX_ERROR},
        {"hold -job=5 -controller_port=70000 -silent", QMT_API_SYNTAX_ERROR},
        {"hold -job=5 -nocontroller_ssl -silent", QMT_API_SUCCESS},
        {"frobnicate", QMT_API_SYNTAX_ERROR},
    };
    for (const auto& c : cases) {
        OutputCapture out;
        EXPECT_EQ(jobctl_do_command_ex(c.line, nullptr), c.status) << c.line;
        EXPECT_EQ(get_api_thread_state()->last_status, c.status) << c.line;
    }
    EXPECT_EQ(g_calls, 3);
}

TEST_F(Interpreter, ASyntaxErrorNamesTheParserAndTheCommandLine) {
    OutputCapture out;
    EXPECT_EQ(jobctl_do_command_ex("s", nullptr), QMT_API_SYNTAX_ERROR);
    EXPECT_THAT(out.text(), HasSubstr("command line syntax error"));
    EXPECT_THAT(out.text(), HasSubstr("CLI-"));
    EXPECT_EQ(out.text(), error() + "\n") << "the message printed stays for the caller";
}

// A value longer than the parser takes is named with its length, quoted or
// not, and the command does nothing.
TEST_F(Interpreter, AValueTooLongIsNamedAsSuch) {
    jobctl_test_set_handler(VERB_SUBMIT, succeeding_handler);
    const std::string description(200000, 'd');
    for (const std::string& line : {"submit -name=x -description=" + description,
                                    "submit -name=x -description=\"" + description + "\""}) {
        OutputCapture out;
        EXPECT_EQ(jobctl_do_command_ex(line.c_str(), nullptr), QMT_API_SYNTAX_ERROR);
        EXPECT_THAT(out.text(), HasSubstr("command line syntax error"));
        EXPECT_THAT(out.text(), HasSubstr("the value of qualifier 'description' is too long"));
        EXPECT_THAT(out.text(), HasSubstr("at most 99999"));
        EXPECT_THAT(out.text(), Not(HasSubstr("ddddd"))) << "the value is not echoed";
    }
    EXPECT_EQ(g_calls, 0);
    // Short of the bound the value is taken.
    OutputCapture out;
    std::string line = "submit -name=x -description=" + std::string(CLI_BUFFER_SIZE - 1, 'd');
    EXPECT_EQ(jobctl_do_command_ex(line.c_str(), nullptr), QMT_API_SUCCESS) << out.text();
}

TEST_F(Interpreter, PlainOutputEndsWithTheMessage) {
    jobctl_test_set_handler(VERB_HOLD, succeeding_handler);
    OutputCapture out;
    EXPECT_EQ(jobctl_do_command_ex("hold -job=3", nullptr), QMT_API_SUCCESS);
    EXPECT_EQ(out.text(),
              "Value                      : a<b\n"
              "QMTAPI-S-SHS, successfully displayed <3> jobs\n");
}

TEST_F(Interpreter, AnEmptySlotFailsAsAFailedHandler) {
    OutputCapture out;
    EXPECT_EQ(jobctl_do_command_ex("purge -noconfirm", nullptr), QMT_API_ERROR);
}

TEST_F(Interpreter, TaggedOutputWrapsEveryOutcomeInOneElementAndStaysOn) {
    jobctl_test_set_handler(VERB_HOLD, failing_handler);
    {
        OutputCapture out;
        EXPECT_EQ(jobctl_do_command_ex("hold -job=17 -output_style=tagged", nullptr),
                  QMT_API_ERROR);
        EXPECT_EQ(out.text(),
                  "<qmt_output>\n"
                  "<message>\n<type>ERROR</type>\n"
                  "<text>QMTAPI-E-HJ, error holding job  17 </text>\n"
                  "</message>\n"
                  "</qmt_output>\n");
    }
    std::string from_other_thread;
    std::thread other([&] {
        OutputCapture out;
        EXPECT_EQ(jobctl_do_command_ex("s", nullptr), QMT_API_SYNTAX_ERROR);
        from_other_thread = out.text();
    });
    other.join();
    EXPECT_EQ(from_other_thread.rfind("<qmt_output>\n<message>\n<type>ERROR</type>\n<text>", 0), 0u)
        << from_other_thread;
    EXPECT_THAT(from_other_thread, HasSubstr("command line syntax error"));
    EXPECT_THAT(from_other_thread, HasSubstr("</message>\n</qmt_output>\n"));
}

TEST_F(Interpreter, SilentSuppressesEverythingTheMessageIncluded) {
    jobctl_test_set_handler(VERB_HOLD, succeeding_handler);
    OutputCapture out;
    EXPECT_EQ(jobctl_do_command_ex("hold -job=3 -silent -output_style=tagged", nullptr),
              QMT_API_SUCCESS);
    EXPECT_EQ(out.text(), "");
}

TEST_F(Interpreter, QmtDoCommandPrintsOnlyIntoANamedOutputFileWhichStaysTheStream) {
    jobctl_test_set_handler(VERB_HOLD, succeeding_handler);
    testing::internal::CaptureStdout();
    EXPECT_EQ(qmt_do_command("hold -job=1", nullptr), QMT_API_SUCCESS);
    std::string path = file("out.txt");
    EXPECT_EQ(qmt_do_command(("hold -job=2 -output=" + path).c_str(), nullptr), QMT_API_SUCCESS);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    FILE* stream = get_output_stream();
    EXPECT_NE(stream, stdout);
    EXPECT_NE(stream, nullptr);
    jobctl_print_formated_string("after", "x");
    std::fflush(stream);
    EXPECT_THAT(vxtest::read_file(path), HasSubstr("successfully displayed"));
    EXPECT_THAT(vxtest::read_file(path), HasSubstr("After"));
    jobctl_set_output_stream(stdout);

    EXPECT_EQ(qmt_do_command(("hold -job=2 -output_mode=append -output=" + path).c_str(), nullptr),
              QMT_API_SUCCESS);
    jobctl_set_output_stream(stdout);
    std::string text = vxtest::read_file(path);
    EXPECT_NE(text.find("successfully displayed"), text.rfind("successfully displayed"))
        << "append keeps the first command's output";
}

TEST_F(Interpreter, JobctlDoCommandRestoresStandardOutputAndHandsOutTheResult) {
    auto set_result = [](session_handle, int) {
        std::strcpy(get_api_thread_state()->result_text, "4711");
        return 1;
    };
    jobctl_test_set_handler(VERB_HOLD, set_result);
    std::string path = file("out.txt");
    char result[JOBCTL_RESULT_TEXT_SIZE] = "untouched";
    EXPECT_EQ(jobctl_do_command(("hold -job=1 -output=" + path).c_str(), nullptr, result),
              QMT_API_SUCCESS);
    EXPECT_STREQ(result, "4711");
    EXPECT_EQ(get_output_stream(), stdout);
    EXPECT_THAT(vxtest::read_file(path), HasSubstr("\n"));

    jobctl_test_set_handler(VERB_HOLD, failing_handler);
    std::strcpy(result, "untouched");
    testing::internal::CaptureStdout();
    EXPECT_EQ(jobctl_do_command("hold -job=1", nullptr, result), QMT_API_ERROR);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("error holding job <17>"));
    EXPECT_STREQ(result, "untouched");
    EXPECT_EQ(jobctl_do_command(nullptr, nullptr, result), QMT_API_ERROR);
}

TEST_F(Interpreter, AnOutputFileThatCannotBeOpenedFailsBeforeTheHandler) {
    jobctl_test_set_handler(VERB_HOLD, succeeding_handler);
    OutputCapture out;
    std::string path = file("no/such/dir/out.txt");
    EXPECT_EQ(jobctl_do_command_ex(("hold -job=1 -output=" + path).c_str(), nullptr),
              QMT_API_ERROR);
    EXPECT_EQ(g_calls, 0);
    EXPECT_THAT(out.text(), HasSubstr("error opening file <" + path + ">"));
    EXPECT_THAT(error(), HasSubstr("error opening file")) << "left on the stack";
}

TEST_F(Interpreter, RollbackVerbsGetTheirKind) {
    jobctl_test_set_handler(VERB_MIRRORREVERT, succeeding_handler);
    OutputCapture out;
    EXPECT_EQ(jobctl_do_command_ex("mirrorrevert -silent", nullptr), QMT_API_SUCCESS);
    EXPECT_EQ(g_kind, 0x400);
}

TEST_F(Interpreter, RunOptionsByName) {
    cli_init();
    cli_set_parse_mode(1);
    const struct {
        const char* value;
        int index;
    } cases[] = {
        {"immediate", 0},        {"FFU2", -1},  {"ffu9", -1},   {"center_and_edge_triggerfile", 9},
        {"edge_triggerfile", 7}, {"weekly", 4}, {"unknown", 18}};
    // The run option row arrives with the job qualifiers; a table of its own
    // stands in for it here.
    static const cli_qualifier_row rows[] = {{"run_option", 135, 0x4}};
    static cli_command_row table[] = {
        {"submit", nullptr, 0, nullptr, nullptr, 0, nullptr, rows, 1}};
    cli_set_command_table(table, 1);
    for (const auto& c : cases) {
        ASSERT_EQ(cli_dcl_parse((std::string("submit -run_option=") + c.value).c_str()), 1);
        EXPECT_EQ(get_run_option_index(), c.index) << c.value;
    }
    ASSERT_EQ(cli_dcl_parse("submit"), 1);
    EXPECT_EQ(get_run_option_index(), -1);
    cli_clean_up();
    EXPECT_EQ(compare_run_option(3, "daily"), 0);
    EXPECT_NE(compare_run_option(3, "weekly"), 0);
}

TEST_F(Interpreter, ThreadsInterpretAtOnceEachWithItsOwnOutputAndStatus) {
    jobctl_test_set_handler(VERB_HOLD, succeeding_handler);
    jobctl_test_set_handler(VERB_RESUME, failing_handler);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                OutputCapture out;
                bool hold = (t + i) % 2 == 0;
                int status = jobctl_do_command_ex(hold ? "hold -job=1" : "resume -job=2", nullptr);
                std::string text = out.text();
                bool right = hold ? status == QMT_API_SUCCESS &&
                                        text.find("successfully displayed") != std::string::npos
                                  : status == QMT_API_ERROR &&
                                        text.find("error holding job") != std::string::npos;
                if (!right || text.find("successfully") != text.rfind("successfully")) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(Interpreter, AnEmptyLinePrintsTheBriefUsage) {
    std::filesystem::create_directories(root() + "/docs");
    vxtest::write_file(root() + "/docs/brief_usage.txt", "usage: qmt verb ...\n");
    OutputCapture out;
    EXPECT_EQ(jobctl_do_command_ex("", nullptr), QMT_API_SUCCESS);
    EXPECT_EQ(jobctl_do_command_ex("   ", nullptr), QMT_API_SUCCESS);
    EXPECT_EQ(out.text(), "usage: qmt verb ...\nusage: qmt verb ...\n");
}

}  // namespace
}  // namespace jctest
