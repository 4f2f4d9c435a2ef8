// repaircheck as a repair runs it: a fake package manager on the search
// path, its administrative directory with the lock files, and an
// installation's services in a registry of the test's own.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/registry.h"
#include "platform/service.h"

namespace {

namespace fs = std::filesystem;
namespace registry = vx::platform::registry;
namespace service = vx::platform::service;
using ::testing::HasSubstr;

// The execute bit matters: repaircheck accepts dpkg, servicectl and service programs only when
// they are regular files it may execute, and a stream creates files without that bit.
void write_program(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\nexit 0\n";
    fs::permissions(path, fs::perms::owner_all);
}

// The size passed counts the terminating NUL, and the check cuts a value at its first NUL.
// ASSERT_EQ leaves only this helper, so after a failure the caller still goes on.
void set_text(const std::string& key, const std::string& name, const std::string& text) {
    ASSERT_EQ(registry::set_value(registry::Root::kLocalMachine, key, name, registry::kTypeString,
                                  text.c_str(), text.size() + 1, false),
              registry::Status::kOk);
}

class RepairCheck : public ::testing::Test {
  protected:
    // Also called in mid-test to rebuild a spoiled installation, so it must work repeatedly: every
    // call makes a new directory and overwrites the variables.
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X's, so this has to be a writable array.
        char pattern[] = "/tmp/vx-repaircheck-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "registry");
        fs::create_directories(root_ / "runtime");
        // Set in the test's own environment, so that the registry calls here and the program
        // started by check() both use this directory.
        setenv("VX_REGISTRY_DIR", (root_ / "registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
        setenv("VX_SYSTEMD_UNIT_DIR", (root_ / "no units").c_str(), 1);
        write_program(root_ / "bin/dpkg");
        fs::create_directories(dpkg_dir());
        // The lock files must exist because hold_lock() opens them without creating them. For the
        // check itself, a missing lock file just counts as not held.
        std::ofstream(dpkg_dir() / "lock-frontend").flush();
        std::ofstream(dpkg_dir() / "lock").flush();
        // An installation with the connection service and the scheduler.
        write_program(root_ / "common/servicectl");
        set_text("SOFTWARE\\Vantorix", "CommonDir", (root_ / "common").string());
        // Registry key and service name can differ: the key Scheduler belongs to the service
        // Vantorix Scheduler. The pairs have to match repaircheck's own table. Its third service,
        // the performance server, is not recorded here, so the check skips it.
        for (const auto& [key, name, program] :
             {std::tuple{"Vantorix Server", "Vantorix Server", "common/hubservice"},
              std::tuple{"Scheduler", "Vantorix Scheduler", "scheduler/planservice"}}) {
            write_program(root_ / program);
            set_text(std::string("SOFTWARE\\Vantorix\\Services\\") + key, "ServiceImageName",
                     (root_ / program).string());
            // The check takes the program's path from this definition. The recorded
            // ServiceImageName only has to be non-empty.
            ASSERT_EQ(service::install(name, {(root_ / program).string(), {}, name}),
                      service::Status::kOk);
        }
    }
    // root_ keeps the removed path until SetUp() assigns a new one.
    void TearDown() override {
        for (const char* name : {"VX_REGISTRY_DIR", "VX_RUNTIME_DIR", "VX_SYSTEMD_UNIT_DIR"})
            unsetenv(name);
        fs::remove_all(root_);
    }

    fs::path dpkg_dir() const { return root_ / "dpkg"; }

    // The program's exit status (as the shell sees it) and its output.
    int check(std::string* output, int wait_ms = 20) {
        // PATH holds only the test's bin directory, so a dpkg installed on the host cannot be
        // found instead of the fake one.
        std::string command = "PATH='" + (root_ / "bin").string() + "' VX_REPAIRCHECK_DPKG_DIR='" +
                              dpkg_dir().string() +
                              "' VX_REPAIRCHECK_WAIT_MS=" + std::to_string(wait_ms) + " " +
                              REPAIRCHECK;
        output->clear();
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return -1;
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) *output += buffer;
        // pclose waits for the program to end. The -1 for an abnormal end cannot be mistaken for
        // an exit status, which lies between 0 and 255.
        int status = pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Holds dpkg's lock as a package run does, until the descriptor closes.
    int hold_lock(const char* name) {
        // A write lock needs a descriptor open for writing.
        int fd = open((dpkg_dir() / name).c_str(), O_RDWR | O_CLOEXEC);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // The lock belongs to this process, and F_GETLK never reports the caller's own locks, so
        // only a separate process such as the one check() starts can see it. EXPECT is used
        // because ASSERT needs a function returning void.
        EXPECT_EQ(fcntl(fd, F_SETLK, &lock), 0);
        return fd;
    }

    fs::path root_;
};

TEST_F(RepairCheck, FindsAHostReadyForRepair) {
    std::string output;
    EXPECT_EQ(check(&output), 0) << output;
    EXPECT_EQ(output, "");
}

// What a repair cannot do without, each with its status (as an exit status
// the negative ones read modulo 256) and its message.
TEST_F(RepairCheck, RefusesAHostThatLacksWhatARepairNeeds) {
    struct Case {
        const char* what;
        void (*spoil)(const fs::path& root);
        int status;
        const char* message;
    } cases[] = {
        {"no package manager", [](const fs::path& root) { fs::remove(root / "bin/dpkg"); }, 1,
         "couldn't find dpkg in path"},
        {"no package database", [](const fs::path& root) { fs::remove_all(root / "dpkg"); }, 255,
         "failed to obtain package manager state, exiting."},
        {"no service manager", [](const fs::path& root) { fs::remove(root / "common/servicectl"); },
         251, "couldn't find servicectl in"},
        {"a service without its definition",
         [](const fs::path&) { service::remove("Vantorix Scheduler"); }, 251,
         "service <Vantorix Scheduler> is not known to the service manager"},
        {"a service without its program",
         [](const fs::path& root) { fs::remove(root / "common/hubservice"); }, 251,
         "couldn't find the program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a whole installation: without a rebuild, the dpkg removed by the first
        // case would make all later ones end with status 1. TearDown() comes first because the
        // fixture has already been set up once, which also leaves the last SetUp() for the
        // framework to undo.
        TearDown();
        SetUp();
        c.spoil(root_);
        std::string output;
        EXPECT_EQ(check(&output), c.status);
        EXPECT_THAT(output, HasSubstr(c.message));
    }
}

// A host that never recorded a service (a satellite has no scheduler)
// needs none of it.
TEST_F(RepairCheck, LooksOnlyAtTheServicesTheInstallationRecorded) {
    // Without this value the check passes over the service. Were only the definition removed, the
    // status would be 251, as in the case above.
    ASSERT_EQ(registry::delete_value(registry::Root::kLocalMachine,
                                     "SOFTWARE\\Vantorix\\Services\\Scheduler", "ServiceImageName"),
              registry::Status::kOk);
    service::remove("Vantorix Scheduler");
    std::string output;
    EXPECT_EQ(check(&output), 0) << output;
}

TEST_F(RepairCheck, WaitsForAPackageRunThatHoldsTheLock) {
    for (const char* lock : {"lock-frontend", "lock"}) {
        SCOPED_TRACE(lock);
        int fd = hold_lock(lock);
        std::string output;
        // Eleven looks have ten pauses between them, so at 20 ms each the check gives up after
        // about 200 ms with -2, seen here as 254.
        EXPECT_EQ(check(&output), 254);
        EXPECT_THAT(output, HasSubstr("held by process " + std::to_string(getpid())));
        EXPECT_THAT(output, HasSubstr("exiting."));
        // A run that ends while the check waits lets the repair go on.
        std::thread release([fd] {
            // With 200 ms pauses the looks go on for about two seconds. Releasing at 400 ms leaves
            // time for the first look to find the lock held and for a later one to find it free.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            close(fd);
        });
        EXPECT_EQ(check(&output, 200), 0) << output;
        // Joined before the next lock is tried, since destroying a thread that is still joinable
        // ends the program.
        release.join();
        EXPECT_THAT(output, HasSubstr("waiting for the package manager's lock"));
    }
}

}  // namespace
