// Commands around a transfer, through the real programs: the engine's own
// __mkdir__, a program given the file names, and the post order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "baselib.h"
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

}  // namespace
