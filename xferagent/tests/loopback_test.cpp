// The transfer agent over the real command library and the real engine
// daemon on loopback: what its acknowledgement list names is what the
// target received.
#include <baselib.h>
#include <fcntl.h>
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
            "ZLANE_COMMAND_LINE=" + command,           "CV_HOME_DIR=" + env_.file("job"),
            "VANTORIX_CONFIG_FILE=" + job("1_job.cf"), "VANTORIX_MONITOR_TRANSFER=TRUE",
            "ZLANE_ACK_FILE=" + job("zlane_ack.rpl"),  "ZLANE_NACK_FILE=" + job("zlane_nack.rpl")};
        for (char** variable = environ; *variable; ++variable) entries.emplace_back(*variable);
        std::vector<char*> envp;
        for (std::string& entry : entries) envp.push_back(entry.data());
        envp.push_back(nullptr);
        char program[] = XFERAGENT_PROGRAM;
        char* argv[] = {program, nullptr};
        // What the engine says goes to a file, for the failures to show.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, job("agent.out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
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
                          env_.file("src") +
                          "\" -path_create=all -replace -port=" + std::to_string(daemon.port()) +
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

// The job engine's quoting of a value: in double quotes, with '"', '\\',
// tabs and line feeds escaped.
std::string as_quoted(const std::string& value) {
    return std::string("\"") + str_re_escape(value.c_str()) + "\"";
}

// A listed name the engine does not take (here one outside the list's
// base) is a failed file of the run: the result counts it and the refused
// list names it, while the run goes on with the others.
TEST_F(AgentLoopback, AListedNameNotTakenIsAFailedFile) {
    zltest::Daemon daemon(env_);
    ASSERT_TRUE(daemon.running());
    fs::create_directories(env_.file("srcx"));
    vxtest::write_file(env_.file("src/a.txt"), "a");
    vxtest::write_file(env_.file("srcx/out.txt"), "out");
    vxtest::write_file(job("source_transfer.rpl"),
                       env_.file("srcx/out.txt") + "\n" + env_.file("src/a.txt") + "\n");
    std::string command =
        std::string("zlane * \"\\\\\\\\localhost\\\\") + str_re_escape(env_.file("dst/").c_str()) +
        "\" -list=" + as_quoted(job("source_transfer.rpl")) +
        " -list_recursion_base=" + as_quoted(env_.file("src")) +
        " -noerror_abort -warning_status=success -path_create=all -replace -port=" +
        std::to_string(daemon.port()) +
        " -user=tester -password=any -context_file=" + as_quoted(job("ctx")) +
        " -log_file=" + as_quoted(job("zlane.log"));
    run_agent(command);
    conf_handle* result = nullptr;
    ASSERT_TRUE(conf_allocate_handle(&result));
    ASSERT_TRUE(conf_set_table(result, keytables_get_trans_cf_table(),
                               keytables_get_trans_cf_keys_number()));
    ASSERT_TRUE(conf_read_file_to_handle(result, job("1_job.cf").c_str()));
    int32_t copied = -1, failed = -1;
    EXPECT_TRUE(conf_get_int_field_by_const(result, 702, &copied));
    EXPECT_TRUE(conf_get_int_field_by_const(result, 703, &failed));
    conf_free_handle(&result);
    EXPECT_EQ(copied, 1) << vxtest::read_file(job("zlane.log"));
    EXPECT_EQ(failed, 1) << vxtest::read_file(job("1_job.cf"));
    EXPECT_EQ(vxtest::read_file(job("zlane_nack.rpl")), env_.file("srcx/out.txt") + "\n");
    EXPECT_EQ(vxtest::read_file(job("zlane_ack.rpl")), env_.file("src/a.txt") + "\n");
    EXPECT_TRUE(zltest::same_file(env_.file("src/a.txt"), env_.file("dst/a.txt")));
    EXPECT_FALSE(fs::exists(env_.file("dst/out.txt")));
}

}  // namespace
