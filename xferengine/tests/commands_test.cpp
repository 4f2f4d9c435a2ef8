// Commands around a transfer, through the real programs: the engine's own
// __mkdir__, a program given the file names, and the post order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "baselib.h"
#include "platform/partial_name.h"
#include "engine_env.h"

namespace {

using ::testing::HasSubstr;
using zltest::remote;

class CommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(daemon.running());
        gf_make_path(env.file("src").c_str(), 0755);
        gf_make_path(env.file("dst").c_str(), 0755);
        vxtest::write_file(env.file("src/a b.txt"), "commands\n");
    }
    zltest::RunResult copy_with(std::vector<std::string> extra) {
        std::vector<std::string> args = {env.file("src/a b.txt"), remote(env.file("dst/"))};
        args.insert(args.end(), extra.begin(), extra.end());
        return zltest::zlane(daemon, args);
    }
    zltest::EngineEnv env;
    zltest::Daemon daemon{env};
};

TEST_F(CommandsTest, MkdirAfterTheTransfer) {
    zltest::RunResult run = copy_with(
        {"-local_command=__mkdir__", "-local_parameter=" + env.file("made/x/y"), "-local_sync"});
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_EQ(gf_is_dir(env.file("made/x/y").c_str()), 1);
    EXPECT_THAT(run.out, HasSubstr("ZLANE-S-L_COMMAND, local command successfully completed"));
}

// %s and %t become the names, each one argument however it is spelt;
// %% is a percent sign and an unknown variable stays.
TEST_F(CommandsTest, VariablesBecomeWholeArguments) {
    std::string script = env.file("args.sh");
    vxtest::write_file(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > " +
                                   env.file("args.out") + "\n");
    chmod(script.c_str(), 0755);
    zltest::RunResult run =
        copy_with({"-local_command=" + script, "-local_parameter=%s %t 100%% %x", "-local_sync"});
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    std::string args = vxtest::read_file(env.file("args.out"));
    EXPECT_THAT(args, HasSubstr("[" + env.file("src/a b.txt") + "]\n"));
    EXPECT_THAT(args, HasSubstr("a b.txt]\n[100%]\n[%x]\n"));
}

// Local before remote: a failed local command stops the remote one.
TEST_F(CommandsTest, AFailedLocalCommandStopsTheRemoteOne) {
    zltest::RunResult run =
        copy_with({"-local_command=/bin/false", "-local_sync", "-remote_command=__mkdir__",
                   "-remote_parameter=" + env.file("dst/remote_made"), "-remote_sync"});
    EXPECT_NE(run.exit_code, 1);
    EXPECT_THAT(run.out + run.err, HasSubstr("POSTCOMMFAIL"));
    EXPECT_NE(gf_is_dir(env.file("dst/remote_made").c_str()), 1);
}

// The rules grant the engine's own requesters remote commands; a daemon
// marked secured refuses them all.
TEST_F(CommandsTest, ASecuredDaemonRefusesRemoteCommands) {
    env.set_engine_number("DaemonSecured", 1);
    zltest::RunResult run = copy_with(
        {"-remote_command=__mkdir__", "-remote_parameter=" + env.file("dst/made"), "-remote_sync"});
    EXPECT_NE(run.exit_code, 1);
    EXPECT_THAT(run.out + run.err, HasSubstr("NORCOMM"));
    EXPECT_NE(gf_is_dir(env.file("dst/made").c_str()), 1);
}

// __inquire__ answers each question on a line of the remote log; a secret
// registry value reads as an empty line.
TEST_F(CommandsTest, InquireAnswersTheQuestionsButNoSecrets) {
    env.set_engine_value("ControllerPassword", "do-not-tell");
    env.set_engine_value("Binaries Directory", VX_BIN_DIR);
    vxtest::write_file(env.file("questions"),
                       "I zlane_internal_version\nI os_type\nI os_name\n"
                       "R Zephlane\\CurrentVersion\\ControllerPassword\n"
                       "R Zephlane\\CurrentVersion\\Binaries Directory\n");
    zltest::RunResult run =
        copy_with({"-remote_command=__inquire__", "-remote_parameter=" + env.file("questions"),
                   "-remote_log_file=" + env.file("answers"), "-remote_sync"});
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_EQ(vxtest::read_file(env.file("answers")),
              std::string("0.46 \nUnix\nlinux\n\n") + VX_BIN_DIR + "\n");
}

// A delete list removes what it names; "ignore_all_delete_errors" as its
// first line lets it pass over what cannot go (a directory with files),
// without it the first failure ends the list. The unfinished copies of the
// job its first line names go with their files; a user's files only named
// like them stay.
TEST_F(CommandsTest, DeleteListsThroughTheDaemon) {
    const std::string tag = vx::platform::partial_tag("nightly");
    struct Case {
        std::string first_line;
        bool succeeds;
        bool tagged;
    };
    for (const Case& c :
         {Case{"ignore_all_delete_errors partial_copies=" + tag, true, true}, Case{"", false, false}}) {
        SCOPED_TRACE(c.first_line);
        gf_make_path(env.file("dst/full").c_str(), 0755);
        vxtest::write_file(env.file("dst/one"), "1");
        vxtest::write_file(env.file("dst/full/inside"), "2");
        vxtest::write_file(env.file("dst/two"), "3");
        // Unfinished copies of a listed file and of one already gone, and
        // a user's file named like one.
        vxtest::write_file(env.file("dst/.one." + tag + ".zlpart"), "1");
        vxtest::write_file(env.file("dst/.gone." + tag + ".zlpart"), "1");
        vxtest::write_file(env.file("dst/.one.zlpart"), "mine");
        vxtest::write_file(env.file("list"), std::string(c.first_line) + "\n" +
                                                 env.file("dst/gone") + "\n" + env.file("dst/one") +
                                                 "\n" + env.file("dst/full") + "\n" +
                                                 env.file("dst/two") + "\n");
        zltest::RunResult run = copy_with(
            {"-remote_command=__delete_from_list__", "-remote_parameter=" + env.file("list"),
             "-remote_log_file=" + env.file("deleted.log"), "-remote_sync"});
        EXPECT_EQ(run.exit_code == 1, c.succeeds) << run.out << run.err;
        EXPECT_EQ(gf_file_exist_no_error(env.file("dst/one").c_str()), 0);
        EXPECT_EQ(gf_file_exist_no_error(env.file("dst/.one." + tag + ".zlpart").c_str()),
                  c.tagged ? 0 : 1);
        EXPECT_EQ(gf_file_exist_no_error(env.file("dst/.gone." + tag + ".zlpart").c_str()),
                  c.tagged ? 0 : 1);
        EXPECT_EQ(vxtest::read_file(env.file("dst/.one.zlpart")), "mine");
        EXPECT_EQ(gf_is_dir(env.file("dst/full").c_str()), 1);
        EXPECT_EQ(gf_file_exist_no_error(env.file("dst/two").c_str()), c.succeeds ? 0 : 1);
        EXPECT_THAT(vxtest::read_file(env.file("deleted.log")),
                    HasSubstr("DELLIST-I-DELETED, file <" + env.file("dst/one") + "> deleted"));
    }
}

// The job engine's inquiry: a copy of the question file, __inquire__ run on
// it by the daemon, and its log brought back; every qualifier of it must
// survive the trip through the context file to the second image.
TEST_F(CommandsTest, TheJobEnginesInquiryRunsThroughTheContext) {
    vxtest::write_file(env.file("questions"), "I zlane_internal_version\nI os_name\n");
    zltest::RunResult run = zltest::zlane(
        daemon,
        {env.file("questions"), remote(env.file("dst/asked.dat")), "-replace", "-delete_remote_log",
         "-log_format=full", "-remote_command=__inquire__", "-remote_param=%1%t", "-remote_sync",
         "-type=text", "-retrieve_remote_log=" + env.file("answers.log"),
         "-remote_log_file=" + env.file("dst/inq_res.log"), "-log_file=" + env.file("init.log"),
         "-context_file=" + env.file("ctx")});
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err << vxtest::read_file(env.file("init.log"));
    EXPECT_EQ(vxtest::read_file(env.file("answers.log")), "0.46 \nlinux\n");
    EXPECT_EQ(gf_file_exist_no_error(env.file("dst/inq_res.log").c_str()), 0);
}

}  // namespace
