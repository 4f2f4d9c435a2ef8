// The environment of one C API test: its own registry, runtime directory
// and installation root, and the thread's output caught in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "baselib.h"
#include "jobctl.h"
#include "jobctl_internal.h"
#include "keytables.h"
#include "nodelink.h"
#include "test_env.h"

namespace jctest {

// Everything the calling thread prints while it lives.
class OutputCapture {
  public:
    OutputCapture();
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    FILE* stream() const { return stream_; }
    // What was printed so far.
    std::string text();

  private:
    FILE* stream_ = nullptr;
    char* buffer_ = nullptr;
    size_t size_ = 0;
};

class JobctlTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    static void set_machine_setting(const char* name, const std::string& text);
    static void set_user_setting(const char* key, const char* name, const std::string& text);
    std::string error() const { return err_get_error_msg(); }
    std::string file(const std::string& name) const { return dir_.file(name); }
    std::string root() const { return dir_.file("root"); }
    // The console's local preferences (defaults and templates kept locally
    // unless `preferences` says otherwise) and job defaults.
    void write_console(
        const std::string& defaults,
        const std::string& preferences = "[Location]\nDefaults location=0\nTemplate location=0\n");
    // Runs one command line; what it printed goes to output_.
    int run_command(const std::string& line, session_handle session);

    vxtest::TempDir dir_;
    std::string output_;
};

// Puts the printing form back to plain after a test that turned tags on.
struct PlainOutput {
    ~PlainOutput() {
        jobctl_print_set_tagged_output(0);
        jobctl_set_under_parse(0);
    }
};

}  // namespace jctest
