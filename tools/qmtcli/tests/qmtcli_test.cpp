// The command line qmtcli builds, and its exit status as a shell sees it.
#include "qmtcli.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "baselib.h"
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

TEST(QmtCli, DashHelpAndDashHAreTheHelpCommand) {
    char prog[] = "qmtcli";
    char* argv[] = {prog, nullptr, nullptr};
    for (const char* word : {"--help", "-h"}) {
        argv[1] = const_cast<char*>(word);
        EXPECT_EQ(qmtcli::command_line(2, argv, stdin), "help") << word;
    }
    char show[] = "show";
    char help[] = "--help";
    char* two[] = {prog, show, help, nullptr};
    EXPECT_EQ(qmtcli::command_line(3, two, stdin), "show --help") << "a qualifier stays one";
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

// Every spelling of help prints the full usage and succeeds, wherever the
// program runs: the usage text is found in the installation's docs folder,
// else in the build tree the program comes from.
class QmtCliHelp : public ::testing::Test {
  protected:
    void SetUp() override { setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1); }
    void TearDown() override { unsetenv("VX_REGISTRY_DIR"); }

    // An installation root (in the registry) whose docs folder holds
    // `usage`, or no usage text at all when it is empty.
    void install(const std::string& usage) {
        std::string root = dir_.file("root");
        std::filesystem::create_directories(root + "/docs");
        if (!usage.empty()) vxtest::write_file(root + "/docs/user_usage.txt", usage);
        ASSERT_TRUE(new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                                          static_cast<uint32_t>(root.size() + 1),
                                          REG_ROOT_LOCAL_MACHINE, 0));
    }

    void expect_usage(const std::string& first_line) {
        for (const char* spelling : {"help", "--help", "-h"}) {
            std::string output;
            EXPECT_EQ(shell(spelling, &output), 0) << spelling << ": " << output;
            EXPECT_EQ(output.rfind(first_line, 0), 0u) << spelling << ": " << output;
            EXPECT_EQ(output.find("-E-"), std::string::npos) << spelling << ": " << output;
        }
    }

    vxtest::TempDir dir_;
};

TEST_F(QmtCliHelp, AnInstalledHostPrintsItsOwnUsageText) {
    install("installed usage\n");
    expect_usage("installed usage\n");
}

TEST_F(QmtCliHelp, WithoutAnInstallationTheBuildTreesUsageIsPrinted) {
    expect_usage("qmt command language\n");
}

TEST_F(QmtCliHelp, AnInstallationWithoutUsageTextsFallsBackToTheBuildTree) {
    install("");
    expect_usage("qmt command language\n");
}

}  // namespace
