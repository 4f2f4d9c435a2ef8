// The console hosts' start before the console runs: which library files
// they bind, and what a missing library, a missing installation or a
// missing export shows and how the host ends. Run without a display, so
// the boxes' texts come on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "test_env.h"

namespace fs = std::filesystem;
namespace reg = vx::platform::registry;

namespace {

// Each test lays out an installation in a temporary folder, runs a real host program there as a
// child process and checks its exit code and standard error. SetUp creates the folders and
// registry values, the Put and Remove helpers arrange the fault, and Start forks, executes and
// waits, so the folders must be arranged before Start is called. The child inherits the
// environment variables that SetUp exports, while its messages come back through a file in the
// same temporary folder.
constexpr int kStartFailed = 2;
// Kept apart from kStartFailed so a test can tell a library that loads but lacks an export from
// one that cannot be loaded. Start itself yields -1 for a child that did not exit normally and 127
// for a failed exec.
constexpr int kExportMissing = 1;

// Names given to PutLibraries in leaveOut must match these exactly, otherwise the library is
// copied after all.
const char* const kLibraries[] = {"libbaselib.so", "libkeytables.so", "libnodelink.so",
                                  "libplantables.so", "libadminconsole.so"};

struct HostRun {
    int code = -1;
    std::string errors;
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
    // The tests share one process but have a registry folder each, so cached registry state must
    // not carry over to the next test.
    void TearDown() override { reg::reset_cache(); }

    // The stored size counts the terminating zero. A failed ASSERT here returns from this helper
    // alone; the caller carries on.
    void SetMachineText(const char* name, const std::string& text) {
        ASSERT_EQ(reg::set_value(reg::Root::kLocalMachine, "SOFTWARE\\Vantorix", name,
                                 reg::kTypeString, text.c_str(), text.size() + 1, false),
                  reg::Status::kOk);
    }
    void RemoveRootDir() {
        reg::delete_value(reg::Root::kLocalMachine, "SOFTWARE\\Vantorix", "RootDir");
    }
    // copy_file throws when the target exists, so call this once per test and before
    // PutBrokenKeytables, which does overwrite.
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

    // The host, copied into the console's program folder, with no display.
    HostRun Start(const char* host, const std::vector<std::string>& arguments = {}) {
        std::string program = bin_ + "/" + fs::path(host).filename().string();
        // A test may start the same host several times, as the RootDir cases do; the copy from the
        // first start is reused.
        if (!fs::exists(program)) fs::copy_file(host, program);
        std::string errors = dir_.file("stderr.txt");
        pid_t child = fork();
        if (child == 0) {
            // Done after the fork, so the test process keeps its own display settings.
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 2);
            std::vector<char*> argv{program.data()};
            // execv wants writable strings. The copies are complete before their addresses are
            // taken, so no reallocation can leave argv dangling.
            std::vector<std::string> copies = arguments;
            for (std::string& argument : copies) argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            // Reached when execv fails. _exit skips the exit handlers and buffered output that the
            // child inherited from the test process.
            _exit(127);
        }
        int status = 0;
        // Waiting first means the error file is complete when it is read.
        waitpid(child, &status, 0);
        HostRun run;
        run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.errors = vxtest::read_file(errors);
        return run;
    }

    vxtest::TempDir dir_;
    std::string bin_;
    std::string common_;
};

TEST_F(ConsoleHost, MissingFoundationLibraryIsALoadingError) {
    HostRun run = Start(OPERATORSHELL);
    EXPECT_EQ(run.code, kStartFailed);
    // rfind with position 0 matches at the very start or not at all, so a result of 0 means
    // "begins with".
    EXPECT_EQ(run.errors.rfind(
                  "DLL Loading Error: Error in loading DLL <" + common_ + "/libbaselib.so>.\n", 0),
              0u)
        << run.errors;
}

TEST_F(ConsoleHost, MissingRootDirNamesTheEdition) {
    PutLibraries();
    RemoveRootDir();
    struct Case {
        const char* host;
        std::vector<std::string> arguments;
        std::string text;
    };
    const Case cases[] = {
        {OPERATORSHELL, {}, "QMT: Error in running QMT.\n"},
        {OPERATORSHELL, {"--edition=nvo"}, "NVO: Error in loading NVO.\n"},
        {OPERATORSHELLJ5, {}, "J-5: Error in running J-5.\n"},
    };
    for (const Case& c : cases) {
        HostRun run = Start(c.host, c.arguments);
        EXPECT_EQ(run.code, kStartFailed);
        // Compared whole, not by prefix: the host must print nothing besides this text.
        EXPECT_EQ(run.errors, c.text +
                                  "\nMake sure QMT or J-5 Console is installed on this "
                                  "computer.\n")
            << c.host;
    }
}

TEST_F(ConsoleHost, MissingSystemLibraryIsGuiError32) {
    PutLibraries({"libnodelink.so"});
    HostRun run = Start(OPERATORSHELL);
    EXPECT_EQ(run.code, kStartFailed);
    EXPECT_EQ(run.errors.rfind("GUI: Error in loading <nodelink.dll>.\nError in loading DLL <" +
                                   common_ + "/libnodelink.so>.\n",
                               0),
              0u)
        << run.errors;
}

TEST_F(ConsoleHost, MissingExportNamesTheLibraryThatLacksIt) {
    PutLibraries();
    PutBrokenKeytables();
    HostRun run = Start(OPERATORSHELLJ5);
    EXPECT_EQ(run.code, kExportMissing) << run.errors;
    // The prefix stops at "Modified: " because what follows depends on the copied file.
    std::string expected =
        "GUI: Error in <keytables.dll>.\nPath: <" + common_ + "/libkeytables.so>\nModified: ";
    EXPECT_EQ(run.errors.rfind(expected, 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find("\t\n\nThis DLL has a newer version.\nPlease contact support for a "
                              "new DLL.\n"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(run.errors.find("N.A."), std::string::npos) << run.errors;
}

TEST_F(ConsoleHost, LibraryBesideTheProgramWinsOverCommonDir) {
    PutLibraries();
    PutBrokenKeytables();
    // The good copy goes beside the program while the broken one stays in CommonDir, so binding
    // succeeds only if the program's folder is searched first.
    fs::copy_file(std::string(VX_LIB_DIR) + "/libkeytables.so", bin_ + "/libkeytables.so");
    HostRun run = Start(OPERATORSHELL, {"--check-start"});
    // Bound: the start only fails where the toolkit needs the display.
    EXPECT_NE(run.code, kExportMissing) << run.errors;
    EXPECT_EQ(run.errors.find("Error in <"), std::string::npos) << run.errors;
}

TEST_F(ConsoleHost, UnknownArgumentIsRefused) {
    // The other host accepts this same argument, as the RootDir cases show.
    HostRun run = Start(OPERATORSHELLJ5, {"--edition=nvo"});
    EXPECT_EQ(run.code, kStartFailed);
    EXPECT_NE(run.errors.find("unknown argument --edition=nvo"), std::string::npos);
}

}  // namespace
