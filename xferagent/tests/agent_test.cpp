// The transfer agent as the job engine runs it: a child process with its
// environment, beside a scripted command library, leaving its result file,
// acknowledgement files and exit code.
#include <baselib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <keytables.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "test_env.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Environment = std::map<std::string, std::string>;

struct Result {
    bool present = false;
    int exit_code = -1;
    bool finished = false;
    std::string message;
    std::optional<int> files_copied;
    std::string bytes;
};

class Agent : public ::testing::Test {
  protected:
    void SetUp() override {
        err_init();
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        set_common_dir(XFERAGENT_LIB_DIR);
        home_ = dir_.file("job");
        fs::create_directories(home_);
    }

    static void set_common_dir(const std::string& directory) {
        ASSERT_EQ(new_reg_set_key_value(
                      "SOFTWARE\\Vantorix", "CommonDir", REG_SZ, directory.c_str(),
                      static_cast<uint32_t>(directory.size() + 1), REG_ROOT_LOCAL_MACHINE, 0),
                  1);
    }

    std::string path(const std::string& name) const { return home_ + "/" + name; }

    // The environment of a monitored stream run, less what a case removes.
    Environment stream_environment() const {
        return {{"ZLANE_COMMAND_LINE", "zlane * \\\\sat\\/dst -list=\"l\""},
                {"CV_HOME_DIR", home_},
                {"VANTORIX_CONFIG_FILE", path("1_job.cf")},
                {"VANTORIX_MONITOR_TRANSFER", "TRUE"},
                {"ZLANE_ACK_FILE", path("zlane_ack.rpl")},
                {"ZLANE_NACK_FILE", path("zlane_nack.rpl")},
                {"XFERAPI_SCRIPT", path("script")}};
    }

    pid_t start(const Environment& environment) {
        std::vector<std::string> entries;
        for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
        entries.push_back("VX_REGISTRY_DIR=" + dir_.file("registry"));
        for (char** variable = environ; *variable; ++variable)
            if (strncmp(*variable, "ASAN_", 5) == 0 || strncmp(*variable, "PATH=", 5) == 0)
                entries.push_back(*variable);
        std::vector<char*> envp;
        for (std::string& entry : entries) envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, dir_.file("out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        char program[] = XFERAGENT_SCRIPTED;
        char* argv[] = {program, nullptr};
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    static int wait_exit(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    int run(const Environment& environment) { return wait_exit(start(environment)); }

    std::string output() const { return vxtest::read_file(dir_.file("out")); }

    void script(const std::string& text) const { vxtest::write_file(path("script"), text); }

    static Result read_result(const std::string& file) {
        Result result;
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_lock_use_on_handle(handle, 1);
        conf_set_table(handle, keytables_get_trans_cf_table(),
                       keytables_get_trans_cf_keys_number());
        if (fs::exists(file) && conf_read_file_to_handle(handle, file.c_str())) {
            result.present = true;
            int32_t value = 0;
            if (conf_get_int_field_by_const(handle, 705, &value)) result.exit_code = value;
            if (conf_get_bool_field_by_const(handle, 707, &value)) result.finished = value != 0;
            char* text = nullptr;
            if (conf_get_ml_string_field_by_const_as_string(handle, 706, &text) && text) {
                result.message = text;
                conf_free_buffer(&text);
            }
            // Counts never set are written with the table's default, 0.
            if (conf_get_int_field_by_const(handle, 702, &value)) result.files_copied = value;
            cvbn* count = nullptr;
            if (conf_get_big_int_field_by_const(handle, 704, &count) && count) {
                char digits[CVBN_TEXT_SIZE] = "";
                cvbn_toasc(count, digits);
                result.bytes = digits;
            }
            if (count) cvbn_free_handle(count);
        }
        conf_free_handle(&handle);
        return result;
    }
    Result result() const { return read_result(path("1_job.cf")); }

    vxtest::TempDir dir_;
    std::string home_;
};

// Multi-line texts read back without their last line end.
constexpr char kSuccess[] = "Zephlane operation completed successfully";

TEST_F(Agent, ExitCodesAndResultFollowTheStatus) {
    struct Case {
        const char* name;
        std::string script;
        bool monitored;
        int exit_code;
        int result_code;
        std::string message;
    };
    const Case cases[] = {
        {"success", "status\t1\n", false, 0, 0, kSuccess},
        {"odd status above 255", "status\t257\n", false, 0, 0, kSuccess},
        {"failure", "status\t4\tZLANE-E-NOFILE, no file\\n\n", false, 4, 4,
         "ZLANE-E-NOFILE, no file"},
        {"failure that would read as 0", "status\t256\tbig\n", false, 255, 256, "big"},
        {"monitored failure", "status\t6\tlost\n", true, 6, 6, "lost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script(c.script);
        Environment environment = stream_environment();
        if (!c.monitored) environment.erase("VANTORIX_MONITOR_TRANSFER");
        EXPECT_EQ(run(environment), c.exit_code) << output();
        Result r = result();
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.exit_code, c.result_code);
        EXPECT_EQ(r.message, c.message);
    }
}

TEST_F(Agent, EndsEarlyWithoutItsInputs) {
    struct Case {
        const char* name;
        std::vector<std::string> removed;
        Environment changed;
        int exit_code;
        std::string output;
    };
    const Case cases[] = {
        {"no command line", {"ZLANE_COMMAND_LINE"}, {}, 0, "no command line\n"},
        {"no job directory", {"CV_HOME_DIR"}, {}, 0, ""},
        {"ack list cannot be made",
         {},
         {{"ZLANE_ACK_FILE", "/nonexistent/dir/ack"}},
         0,
         "error opening file </nonexistent/dir/ack>"},
        {"trace file cannot be opened",
         {},
         {{"VANTORIX_TRANSFER_TRACE", "/nonexistent/dir/trace"}},
         1,
         "error opening vantorix transfer log file"},
    };
    script("status\t1\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path("1_job.cf"));
        Environment environment = stream_environment();
        for (const std::string& name : c.removed) environment.erase(name);
        for (const auto& [name, value] : c.changed) environment[name] = value;
        EXPECT_EQ(run(environment), c.exit_code);
        EXPECT_NE(output().find(c.output), std::string::npos) << output();
        EXPECT_FALSE(result().present) << "the command never ran";
    }
}

TEST_F(Agent, LibrariesThatCannotBeBoundGive101) {
    set_common_dir(dir_.file("empty"));
    script("status\t1\n");
    EXPECT_EQ(run(stream_environment()), 101);
    EXPECT_EQ(output(), "failed to load baselib.dll\n");
}

TEST_F(Agent, AcknowledgementsFollowFileEndsOnlyWhenMonitored) {
    script(
        "update\t/s/a\t/t/a\t5\nend\t1\t/s/a\nend\t0\t/s/b\tdenied\ncounters\t1\t1\t5\n"
        "status\t1\n");
    EXPECT_EQ(run(stream_environment()), 0);
    EXPECT_EQ(vxtest::read_file(path("zlane_ack.rpl")), "/s/a\n");
    EXPECT_EQ(vxtest::read_file(path("zlane_nack.rpl")), "/s/b\n");
    EXPECT_EQ(result().files_copied, 1);
    EXPECT_EQ(result().bytes, "5");

    Environment unmonitored = stream_environment();
    unmonitored.erase("VANTORIX_MONITOR_TRANSFER");
    EXPECT_EQ(run(unmonitored), 0);
    EXPECT_EQ(vxtest::read_file(path("zlane_ack.rpl")), "") << "emptied and never written";
    EXPECT_EQ(vxtest::read_file(path("zlane_nack.rpl")), "");
    EXPECT_EQ(result().files_copied, 0) << "the file is made anew by each run";
}

// A name the result file must escape (0xFF ends a cf buffer) is recorded
// and read back whole, and the stream goes on to its end.
TEST_F(Agent, ANameWithTheEndByteIsRecordedAndEndsNoStream) {
    const std::string name = "/s/a\xFF b";
    script("update\t" + name + "\t/t/x\t5\nwait_file\t" + path("go") + "\t5000\nend\t1\t" + name +
           "\ncounters\t1\t0\t5\nstatus\t1\n");
    pid_t agent = start(stream_environment());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(path("1_job.cf")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    conf_handle* handle = nullptr;
    conf_allocate_handle(&handle);
    conf_set_table(handle, keytables_get_trans_cf_table(), keytables_get_trans_cf_keys_number());
    char* source = nullptr;
    ASSERT_TRUE(conf_read_file_to_handle(handle, path("1_job.cf").c_str())) << err_get_error_msg();
    ASSERT_TRUE(conf_get_string_field_by_const(handle, 655, &source));
    EXPECT_EQ(std::string(source), name);
    conf_free_handle(&handle);
    vxtest::write_file(path("go"), "");
    EXPECT_EQ(wait_exit(agent), 0) << output();
    Result r = result();
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.files_copied, 1);
    EXPECT_EQ(vxtest::read_file(path("zlane_ack.rpl")), name + "\n");
}

TEST_F(Agent, WritesTheResultOnFirstEventAndOnChangesOnly) {
    // A first counters event with nothing copied writes the file without
    // the counts; repeats and unknown events write nothing more, a changed
    // count once the last write is old enough, and the end.
    script("counters\t0\t0\t0\nwait_file\t" + path("go") +
           "\t5000\ncounters\t0\t0\t0\nother\nsleep\t600\ncounters\t2\t0\t30\n"
           "counters\t2\t0\t30\nstatus\t1\n");
    Environment environment = stream_environment();
    environment["VANTORIX_TRANSFER_TRACE"] = path("trace.log");
    environment["ZLANE_COMMAND_LINE"] =
        "zlane * \\\\sat\\/dst -user=\"bob\" -password=\"s3c \\\"r\" -key_phrase=k3y -port=1";
    pid_t agent = start(environment);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(path("1_job.cf")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Result first = result();
    EXPECT_TRUE(first.present);
    EXPECT_EQ(first.files_copied, 0);
    EXPECT_EQ(first.bytes, "0");
    EXPECT_FALSE(first.finished);
    vxtest::write_file(path("go"), "");
    EXPECT_EQ(wait_exit(agent), 0);
    std::string trace = vxtest::read_file(path("trace.log"));
    EXPECT_EQ(trace.rfind(std::string(81, '-') + "\n", 0), 0u);
    EXPECT_NE(trace.find("result file written 3 times, status 1"), std::string::npos) << trace;
    // The command line is traced without its secrets.
    EXPECT_NE(trace.find("-user=\"bob\" -password= -key_phrase= -port=1"), std::string::npos)
        << trace;
    EXPECT_EQ(trace.find("s3c"), std::string::npos);
    EXPECT_EQ(trace.find("k3y"), std::string::npos);
    EXPECT_EQ(result().files_copied, 2);
}

TEST_F(Agent, ReaderNeverSeesATornResultFile) {
    // Each write is a whole file renamed into place: 2,000 of them keep
    // the reader busy without a long test.
    script("count\t2000\nstatus\t1\n");
    pid_t agent = start(stream_environment());
    std::atomic<bool> done{false};
    int reads = 0, torn = 0, last = 0, backwards = 0;
    std::thread reader([&] {
        // Reads while the agent writes, and once more after it ended: a
        // fast agent may be done before the reader's first turn.
        for (bool last_turn = false; !last_turn;) {
            last_turn = done;
            if (!fs::exists(path("1_job.cf"))) continue;
            Result r = result();
            ++reads;
            if (!r.present) {
                ++torn;
                continue;
            }
            int copied = r.files_copied.value_or(0);
            if (copied < last) ++backwards;
            if (r.files_copied && r.bytes != std::to_string(copied * 10)) ++torn;
            last = copied;
        }
    });
    EXPECT_EQ(wait_exit(agent), 0);
    done = true;
    reader.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(result().files_copied, 2000);
}

TEST_F(Agent, ProgressAndCountsAreWrittenAtMostTwiceASecond) {
    std::string updates, counts;
    for (int done = 1; done <= 2000; ++done) {
        updates += "update\t/s/a\t/t/a\t" + std::to_string(done) + "\n";
        counts += "end\t1\t/s/" + std::to_string(done) + "\ncounters\t" + std::to_string(done) +
                  "\t0\t" + std::to_string(done) + "\n";
    }
    struct Case {
        const char* name;
        std::string script;
        int copied;
    };
    const Case cases[] = {
        {"progress of one file", updates + "counters\t1\t0\t2000\nstatus\t1\n", 1},
        {"a count per file", counts + "status\t1\n", 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script(c.script);
        Environment environment = stream_environment();
        environment["VANTORIX_TRANSFER_TRACE"] = path("trace.log");
        EXPECT_EQ(run(environment), 0);
        std::string trace = vxtest::read_file(path("trace.log"));
        size_t at = trace.find("result file written ");
        ASSERT_NE(at, std::string::npos) << trace;
        EXPECT_LT(std::stoi(trace.substr(at + 20)), 1000) << trace;  // not once per step
        // The end writes what was left pending.
        EXPECT_EQ(result().files_copied, c.copied);
        EXPECT_EQ(result().bytes, "2000");
        std::string acks = vxtest::read_file(path("zlane_ack.rpl"));
        EXPECT_EQ(std::count(acks.begin(), acks.end(), '\n'), c.copied == 1 ? 0 : 2000)
            << "every file end is acknowledged";
        fs::remove(path("trace.log"));
    }
}

TEST_F(Agent, EndsWhenItsIssuerHasEnded) {
    pid_t issuer = fork();
    if (issuer == 0) {
        pause();
        _exit(0);
    }
    script("counters\t1\t0\t1\nupdate\t/s/a\t/t/a\t1\nwait_file\t" + path("go") +
           "\t10000\ncounters\t2\t0\t2\nstatus\t1\n");
    Environment environment = stream_environment();
    environment["VANTORIX_ISSUER_PID"] = std::to_string(issuer);
    pid_t agent = start(environment);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (result().files_copied != 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    kill(issuer, SIGKILL);
    waitpid(issuer, nullptr, 0);
    vxtest::write_file(path("go"), "");
    EXPECT_EQ(wait_exit(agent), 0);
    Result last = result();
    EXPECT_EQ(last.files_copied, 1) << "the result keeps its last contents";
    EXPECT_FALSE(last.finished);
}

}  // namespace
