// What the job exit tools' tests share: a private installation (registry,
// runtime directory, installation root and a job working directory), the
// tools run as the scheduler runs them, and their exit_info read back.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "baselib.h"
#include "test_env.h"

namespace tooltest {

struct ExitInfo {
    bool exists = false;
    int code = -1;
    std::string message;
    std::vector<std::string> lines;  // the multi-line message
};

struct Outcome {
    int status = -1;     // exit status, -1 when killed or not started
    std::string output;  // standard output and error
};

class ToolTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A string setting under HKLM "SOFTWARE\Vantorix".
    static void set_setting(const std::string& name, const std::string& value);

    // Runs a program of the build (bin/<name>) with the job environment:
    // VX_JOB_WORKING_DIR (unless unset_working_dir), the test's registry and
    // runtime directories, and the extra variables.
    Outcome run_tool(const std::string& name, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env = {},
                     bool unset_working_dir = false, int timeout_seconds = 60);

    // What the next run_tool finds on its standard input (none: inherited).
    void set_input(const std::string& text) { input_ = text; }

    ExitInfo exit_info() const { return read_exit_info(work()); }
    static ExitInfo read_exit_info(const std::string& dir);

    std::string root() const { return dir_.file("root"); }
    std::string work() const { return dir_.file("work"); }
    std::string file(const std::string& name) const { return dir_.file(name); }
    std::string work_file(const std::string& name) const { return work() + "/" + name; }

    vxtest::TempDir dir_;
    std::string input_;
};

// Waits (polling, bounded) until the file exists; false on time-out.
bool wait_for_file(const std::string& path, int timeout_ms);

}  // namespace tooltest
