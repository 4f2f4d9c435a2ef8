// Command templates through the transfer command: the values of a template
// come from the parameter file, then the command's own parameters; the
// result is saved instead of run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "baselib.h"
#include "engine_env.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Needs no daemon: each test runs the command once through save() and then reads what it left in
// saved.txt.
class TemplateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // With the C++ escapes resolved, the file holds four backslashes before node and two after
        // it. The name missing has no value in p.txt, so it shows what happens to an unknown one.
        vxtest::write_file(env.file("t.tpl"),
                           "zlane \"$(src)\" \"\\\\\\\\node\\\\$(dst)\" -comment=\"a $$(x) "
                           "b$(missing)\" -verify=crc\n");
        vxtest::write_file(env.file("p.txt"), "src=/from/file\ndst=/target/\n");
    }
    zltest::RunResult save(std::vector<std::string> extra, const std::string& input = {}) {
        std::vector<std::string> args = {"-template_file=" + env.file("t.tpl"),
                                         "-template_parameter_file=" + env.file("p.txt"),
                                         "-save_command=" + env.file("saved.txt")};
        // The test's own arguments go in front of the three template options.
        args.insert(args.begin(), extra.begin(), extra.end());
        return zltest::run_program(VX_ZLANE, args, input);
    }
    zltest::EngineEnv env;
};

TEST_F(TemplateTest, TheCommandsValuesWinAndUnknownOnesBecomeNothing) {
    // src is also in p.txt, so /from/line in the result proves which value wins; dst comes from
    // p.txt alone.
    zltest::RunResult run = save({"src=/from/line", "-report"});
    ASSERT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_THAT(run.out, Not(HasSubstr("Please enter value")));
    std::string saved = vxtest::read_file(env.file("saved.txt"));
    // The backslashes stay doubled exactly as the template wrote them.
    EXPECT_THAT(saved, HasSubstr("zlane \"/from/line\" \"\\\\\\\\node\\\\/target/\" "));
    // $$(x) is kept literally, not taken as a parameter, while b$(missing) shrinks to b.
    EXPECT_THAT(saved, HasSubstr("-comment=\"a $$(x) b\""));
    EXPECT_THAT(saved, HasSubstr("-verify=\"crc\""));  // the template's qualifier
    EXPECT_THAT(saved, HasSubstr("-report"));          // and the command's
    EXPECT_THAT(saved, Not(HasSubstr("template_file")));
}

TEST_F(TemplateTest, MissingValuesAreAskedForWhenWanted) {
    // The input line answers the one prompt expected, for missing, so b$(missing) becomes bgiven.
    zltest::RunResult run = save({"-query_parameter_answers"}, "given\n");
    ASSERT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("Please enter value for parameter missing"));
    EXPECT_THAT(vxtest::read_file(env.file("saved.txt")), HasSubstr("-comment=\"a $$(x) bgiven\""));
}

}  // namespace
