// A test installation for the console hosts: copies of a host in the
// console's program folder and of the libraries in the common folder, a
// registry of its own, and the host run as a child with its exit code and
// standard error kept.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "test_env.h"

namespace consoletest {

namespace fs = std::filesystem;
namespace reg = vx::platform::registry;

constexpr int kStartFailed = 2;
constexpr int kExportMissing = 1;
constexpr int kRunMilliseconds = 60000;

const char* const kLibraries[] = {"libbaselib.so", "libkeytables.so", "libnodelink.so",
                                  "libplantables.so", "libadminconsole.so"};

struct HostRun {
    int code = -1;
    std::string errors;
    std::string output;
};

class ConsoleHost : public ::testing::Test {
  protected:
    void SetUp() override {
        bin_ = dir_.file("console/bin");
        common_ = dir_.file("common");
        fs::create_directories(bin_);
        fs::create_directories(common_);
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        SetMachineText("CommonDir", common_);
        SetMachineText("RootDir", dir_.path());
    }
    void TearDown() override { reg::reset_cache(); }

    void SetMachineText(const char* name, const std::string& text) {
        SetKeyText("SOFTWARE\\Vantorix", name, text);
    }
    static void SetKeyText(const char* key, const char* name, const std::string& text) {
        ASSERT_EQ(reg::set_value(reg::Root::kLocalMachine, key, name, reg::kTypeString,
                                 text.c_str(), text.size() + 1, false),
                  reg::Status::kOk);
    }
    void RemoveRootDir() {
        reg::delete_value(reg::Root::kLocalMachine, "SOFTWARE\\Vantorix", "RootDir");
    }
    void PutLibraries(const std::vector<std::string>& leaveOut = {}) {
        for (const char* name : kLibraries) {
            bool left = false;
            for (const std::string& out : leaveOut) left = left || out == name;
            if (!left) fs::copy_file(std::string(VX_LIB_DIR) + "/" + name, common_ + "/" + name);
        }
    }
    void PutBrokenKeytables() {
        fs::copy_file(VX_BROKEN_KEYTABLES, common_ + "/libkeytables.so",
                      fs::copy_options::overwrite_existing);
    }

    // The host, copied into the console's program folder; without a
    // display unless `withDisplay`.
    HostRun Start(const char* host, const std::vector<std::string>& arguments = {},
                  bool withDisplay = false) {
        pid_t child = StartChild(host, arguments, withDisplay);
        // A host that hangs (a box nobody answers) fails the test, bounded.
        return WaitChild(child, kRunMilliseconds);
    }

    // The host started, not waited for; see WaitChild.
    pid_t StartChild(const char* host, const std::vector<std::string>& arguments = {},
                     bool withDisplay = false) {
        std::string program = bin_ + "/" + fs::path(host).filename().string();
        if (!fs::exists(program)) fs::copy_file(host, program);
        std::string errors = dir_.file("stderr.txt");
        std::string output = dir_.file("stdout.txt");
        pid_t child = fork();
        if (child == 0) {
            if (!withDisplay) {
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
            }
            int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 2);
            int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            std::vector<char*> argv{program.data()};
            std::vector<std::string> copies = arguments;
            for (std::string& argument : copies) argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        return child;
    }

    // The started host's end, within `milliseconds`; one still running
    // then is killed and answers -1.
    HostRun WaitChild(pid_t child, int milliseconds) {
        std::string errors = dir_.file("stderr.txt");
        std::string output = dir_.file("stdout.txt");
        int status = 0;
        for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; waited += 50) {
            if (waited >= milliseconds) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                status = -1;
                break;
            }
            usleep(50 * 1000);
        }
        HostRun run;
        run.code = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.errors = vxtest::read_file(errors);
        run.output = vxtest::read_file(output);
        return run;
    }

    vxtest::TempDir dir_;
    std::string bin_;
    std::string common_;
};

}  // namespace consoletest
