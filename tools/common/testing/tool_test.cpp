/*
 * Gives a tool test its own registry, directories and settings, runs a tool as a child process in
 * the test's work directory, and reads back the exit_info it left. SetUp() must come first, since
 * it creates the directories run_tool() uses and sets the variables that job_environment() passes
 * on to the tool. Output goes through a file, so the parent need not drain a pipe while it waits.
 */
#include "tool_test.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "keytables.h"

extern char** environ;

namespace tooltest {

namespace {

std::vector<std::string> job_environment(const std::map<std::string, std::string>& extra,
                                         bool unset_working_dir, const std::string& work) {
    std::map<std::string, std::string> values;
    // Entries are split at the first '=', so a value may contain more of them. The map keeps one
    // value a name, and later assignments replace earlier ones.
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        size_t equal = text.find('=');
        if (equal != std::string::npos) values[text.substr(0, equal)] = text.substr(equal + 1);
    }
    values["VX_JOB_WORKING_DIR"] = work;
    if (unset_working_dir) values.erase("VX_JOB_WORKING_DIR");
    // Applied last, so a test's own values win, even over unset_working_dir: a VX_JOB_WORKING_DIR
    // in extra is put back after the erase.
    for (const auto& [name, value] : extra) values[name] = value;
    std::vector<std::string> list;
    for (const auto& [name, value] : values) list.push_back(name + "=" + value);
    return list;
}

}  // namespace

void ToolTest::SetUp() {
    namespace fs = std::filesystem;
    // Set before the first registry call below, so that the settings land in this test's
    // directory.
    setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
    setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
    for (const char* sub : {"root/config", "root/temp", "root/controller/bin",
                            "root/controller/scheduler/active/active_eraser", "work", "tmp"})
        fs::create_directories(dir_.file(sub));
    keytables_names_clean();
    set_setting("RootDir", root());
    set_setting("CommonDir", VX_TOOLS_LIB_DIR);
    err_clear_error_stack();
}

void ToolTest::TearDown() {
    keytables_names_clean();
}

void ToolTest::set_setting(const std::string& name, const std::string& value) {
    // The size includes the terminating NUL: "abc" is stored with 4 bytes.
    ASSERT_EQ(
        new_reg_set_key_value("SOFTWARE\\Vantorix", name.c_str(), REG_SZ, value.c_str(),
                              static_cast<uint32_t>(value.size() + 1), REG_ROOT_LOCAL_MACHINE, 0),
        1)
        << err_get_error_msg();
}

Outcome ToolTest::run_tool(const std::string& name, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env, bool unset_working_dir,
                           int timeout_seconds) {
    std::string program = std::string(VX_TOOLS_BIN_DIR) + "/" + name;
    std::vector<std::string> environment = job_environment(env, unset_working_dir, work());
    std::vector<char*> argv{program.data()};
    // execve() wants writable strings, so the arguments are copied. argv and envp point into
    // program, arguments and environment, which must not change or go away before the fork.
    std::vector<std::string> arguments = args;
    for (std::string& arg : arguments) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string output_file = file("output." + name);
    std::string input_file = file("input." + name);
    bool with_input = !input_.empty();
    if (with_input) vxtest::write_file(input_file, input_);
    // Input serves one run. The next run without new input inherits the test program's standard
    // input.
    input_.clear();
    Outcome outcome;
    pid_t pid = fork();
    if (pid == 0) {
        if (with_input) {
            int in = open(input_file.c_str(), O_RDONLY);
            dup2(in, 0);
        }
        int fd = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        // 126 tells a work directory that could not be entered, 127 a program that could not be
        // executed. _exit() keeps the child from running the test program's exit handlers.
        if (chdir(work().c_str()) != 0) _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    if (pid < 0) return outcome;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    int status = 0;
    // waitpid() returns 0 as long as the tool runs, so the loop looks every 10 ms until it ends or
    // the deadline passes.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // The killed tool is still reaped, so no zombie stays behind. The outcome goes back
            // without a status or output from this run.
            waitpid(pid, &status, 0);
            ADD_FAILURE() << name << " did not end within " << timeout_seconds << " s";
            return outcome;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (with_input) unlink(input_file.c_str());
    // -1 stands for a tool ended by a signal, which has no exit status of its own.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.output = vxtest::read_file(output_file);
    return outcome;
}

ExitInfo ToolTest::read_exit_info(const std::string& dir) {
    ExitInfo info;
    std::string path = dir + "/exit_info";
    if (!std::filesystem::exists(path)) return info;
    conf_handle* handle = nullptr;
    int32_t code = -1;
    char* message = nullptr;
    char** lines = nullptr;
    // Reads with the field table from keytables, not the one the writer has, so a difference
    // between the two can show up in a test. info is filled only if every call succeeds; a file
    // that cannot be read looks like a missing one.
    if (conf_allocate_handle(&handle) &&
        conf_set_table(handle, keytables_get_exit_info_table(),
                       keytables_get_exit_info_keys_number()) &&
        conf_read_file_to_handle(handle, path.c_str()) &&
        conf_get_int_field_by_const(handle, KT_EXIT_CODE, &code) &&
        conf_get_string_field_by_const(handle, KT_EXIT_MESSAGE, &message) &&
        conf_get_ml_string_field_by_const(handle, KT_EXIT_MULTI_LINE_MESSAGE, &lines)) {
        info.exists = true;
        info.code = code;
        info.message = message ? message : "";
        for (char** line = lines; line && *line; ++line) info.lines.push_back(*line);
    }
    conf_free_handle(&handle);
    // A failed read must not leave its errors for the test's later checks of the error stack.
    err_clear_error_stack();
    return info;
}

bool wait_for_file(const std::string& path, int timeout_ms) {
    // Counts the sleeps, not the clock, so the real wait can be somewhat longer. A timeout of 25
    // looks at 0, 10 and 20 ms and once more after the last sleep; a timeout of 0 looks just once.
    for (int waited = 0; waited < timeout_ms; waited += 10) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::filesystem::exists(path);
}

}  // namespace tooltest
