// The command line qmtcli builds, and its exit status as a shell sees it.
#include "qmtcli.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "test_env.h"

namespace {

TEST(QmtCli, WordsAreJoinedAndStandardInputServesWithoutThem) {
    char prog[] = "qmtcli";
    char verb[] = "show";
    char qualifier[] = "-job_id=7";
    char* argv[] = {prog, verb, qualifier, nullptr};
    EXPECT_EQ(qmtcli::command_line(3, argv, stdin), "show -job_id=7");

    FILE* input = fmemopen(const_cast<char*>("hold -job=3\r\n-silent\n"), 21, "r");
    EXPECT_EQ(qmtcli::command_line(1, argv, input), "hold -job=3  -silent ");
    std::fclose(input);
}

// The exit status of `qmtcli args` run by the shell, its output in *output.
int shell(const std::string& args, std::string* output) {
    vxtest::TempDir dir;
    std::string command = std::string(VX_QMTCLI) + " " + args + " > " + dir.file("out") + " 2>&1";
    int status = std::system(command.c_str());
    *output = vxtest::read_file(dir.file("out"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(QmtCli, TheStatusIsTheExitCode) {
    vxtest::TempDir dir;
    setenv("VX_REGISTRY_DIR", dir.file("registry").c_str(), 1);
    std::string output;
    EXPECT_EQ(shell("s", &output), 3);
    EXPECT_NE(output.find("command line syntax error"), std::string::npos) << output;
    EXPECT_EQ(shell("'hold -job=x'", &output), 3);
    EXPECT_EQ(shell("< /dev/null", &output), 0) << "an empty line prints the usage";
}

}  // namespace
