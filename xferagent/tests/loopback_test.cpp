// The transfer agent over the real command library and the real engine
// daemon on loopback: what its acknowledgement list names is what the
// target received.
#include <baselib.h>
#include <gtest/gtest.h>
#include <keytables.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_env.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

class AgentLoopback : public ::testing::Test {
  protected:
    void SetUp() override {
        // The agent binds its libraries from the installation's CommonDir.
        std::string lib = XFERAGENT_LIB_DIR;
        new_reg_set_key_value("SOFTWARE\\Vantorix", "CommonDir", REG_SZ, lib.c_str(),
                              static_cast<uint32_t>(lib.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
        for (const char* dir : {"job", "src/sub", "dst"}) fs::create_directories(env_.file(dir));
    }

    int run_agent(const std::string& command) {
        std::vector<std::string> entries = {
            "ZLANE_COMMAND_LINE=" + command,       "CV_HOME_DIR=" + env_.file("job"),
            "VANTORIX_CONFIG_FILE=" + job("1_job.cf"), "VANTORIX_MONITOR_TRANSFER=TRUE",
            "ZLANE_ACK_FILE=" + job("zlane_ack.rpl"),  "ZLANE_NACK_FILE=" + job("zlane_nack.rpl")};
        for (char** variable = environ; *variable; ++variable) entries.emplace_back(*variable);
        std::vector<char*> envp;
        for (std::string& entry : entries) envp.push_back(entry.data());
        envp.push_back(nullptr);
        char program[] = XFERAGENT_PROGRAM;
        char* argv[] = {program, nullptr};
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()), 0);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string job(const std::string& name) const { return env_.file("job/" + name); }

    zltest::EngineEnv env_;
};

TEST_F(AgentLoopback, TheAcknowledgedFilesAreTheOnesTheTargetHas) {
    zltest::Daemon daemon(env_);
    ASSERT_TRUE(daemon.running());
    std::vector<std::string> names = {"a.bin", "b.txt", "sub/c.dat"};
    for (size_t i = 0; i < names.size(); ++i)
        vxtest::write_file(env_.file("src/" + names[i]),
                           zltest::random_bytes(1000 + 70000 * i, static_cast<unsigned>(i)));
    std::string list;
    for (const std::string& name : names) list += env_.file("src/" + name) + "\n";
    vxtest::write_file(job("source_transfer.rpl"), list);
    std::string command = "zlane * \"\\\\\\\\localhost\\\\" + env_.file("dst/") + "\" -list=\"" +
                          job("source_transfer.rpl") + "\" -list_recursion_base=\"" +
                          env_.file("src") + "\" -path_create=all -replace -port=" +
                          std::to_string(daemon.port()) +
                          " -user=tester -password=any -context_file=\"" + job("ctx") + "\"";
    ASSERT_EQ(run_agent(command), 0) << vxtest::read_file(job("1_job.cf"));

    std::set<std::string> acknowledged;
    std::istringstream lines(vxtest::read_file(job("zlane_ack.rpl")));
    for (std::string line; std::getline(lines, line);) acknowledged.insert(line);
    std::set<std::string> received;
    for (const auto& entry : fs::recursive_directory_iterator(env_.file("dst")))
        if (entry.is_regular_file())
            received.insert(env_.file("src/") +
                            fs::relative(entry.path(), env_.file("dst")).string());
    EXPECT_EQ(acknowledged, received);
    EXPECT_EQ(received.size(), names.size());
    for (const std::string& name : names)
        EXPECT_TRUE(zltest::same_file(env_.file("src/" + name), env_.file("dst/" + name))) << name;
    EXPECT_EQ(vxtest::read_file(job("zlane_nack.rpl")), "");
}

}  // namespace
