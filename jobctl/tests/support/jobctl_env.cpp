/*
 * Gives a C API test its own registry, runtime directory and installation root under dir_, and
 * catches printed output in memory. SetUp sets the two environment variables before it writes
 * RootDir, so that the setting lands in the test's registry. run_command captures one command's
 * output and leaves it in output_.
 */
#include "jobctl_env.h"

#include <cstdlib>
#include <filesystem>

namespace jctest {

OutputCapture::OutputCapture() {
    stream_ = open_memstream(&buffer_, &size_);
    jobctl_set_output_stream(stream_);
}

OutputCapture::~OutputCapture() {
    // Output returns to stdout before the stream closes, so nothing prints to a closed stream. An
    // inner capture's end also restores stdout, not an outer capture.
    jobctl_set_output_stream(stdout);
    std::fclose(stream_);
    std::free(buffer_);
}

std::string OutputCapture::text() {
    // A memory stream updates buffer_ and size_ only when flushed or closed.
    std::fflush(stream_);
    return std::string(buffer_, size_);
}

void JobctlTest::SetUp() {
    setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
    setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
    std::filesystem::create_directories(root() + "/config/SSL");
    std::filesystem::create_directories(root() + "/temp");
    std::filesystem::create_directories(root() + "/logs");
    keytables_names_clean();
    set_machine_setting("RootDir", root());
    err_clear_error_stack();
}

void JobctlTest::TearDown() {
    jobctl_set_output_stream(stdout);
    keytables_names_clean();
}

void JobctlTest::write_console(const std::string& defaults, const std::string& preferences) {
    std::filesystem::create_directories(root() + "/console/preferences");
    vxtest::write_file(root() + "/console/preferences/preferences.cf", preferences);
    vxtest::write_file(root() + "/console/preferences/defaults.cf", defaults);
}

int JobctlTest::run_command(const std::string& line, session_handle session) {
    OutputCapture out;
    int status = jobctl_do_command_ex(line.c_str(), session);
    output_ = out.text();
    return status;
}

void JobctlTest::set_machine_setting(const char* name, const std::string& text) {
    // The size includes the terminating null, so "ab" is passed as 3.
    ASSERT_EQ(
        new_reg_set_key_value("SOFTWARE\\Vantorix", name, REG_SZ, text.c_str(),
                              static_cast<uint32_t>(text.size() + 1), REG_ROOT_LOCAL_MACHINE, 0),
        1)
        << err_get_error_msg();
}

void JobctlTest::set_user_setting(const char* key, const char* name, const std::string& text) {
    ASSERT_EQ(
        new_reg_set_key_value(key, name, REG_SZ, text.c_str(),
                              static_cast<uint32_t>(text.size() + 1), REG_ROOT_CURRENT_USER, 0),
        1)
        << err_get_error_msg();
}

}  // namespace jctest
