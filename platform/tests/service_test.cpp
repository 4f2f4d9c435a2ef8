// Services: definitions, detached start, stop through the exit event.
#include "platform/service.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/registry.h"
#include "platform/runtime_dir.h"

namespace service = vx::platform::service;
using service::Status;

namespace {

// A file that cannot be opened gives an empty string, so a caller may poll for a file that does
// not exist yet.
std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets a scratch directory of its own, and the environment variables point the registry,
// the runtime files and the units into it, so every test can use the same service name.
class ServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vxsvc-XXXXXX").string();
        // mkdtemp fills in the X's in place, so base_ may be taken from pattern only after this
        // call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        setenv("VX_REGISTRY_DIR", (base_ + "/registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", (base_ + "/run").c_str(), 1);
        std::filesystem::create_directory(base_ + "/units");
        setenv("VX_SYSTEMD_UNIT_DIR", (base_ + "/units").c_str(), 1);
        marker_ = base_ + "/marker";
    }
    void TearDown() override {
        // Stops what a test that failed halfway left running. This has to come before the
        // directory goes, since the definition and the daemon's marker lie in it. The result is
        // ignored because the service may already be removed.
        service::stop("svc test", 100);
        vx::platform::registry::reset_cache();
        std::filesystem::remove_all(base_);
    }
    // The marker path is the daemon's first argument and mode its second. A failed ASSERT leaves
    // only this helper, not the test that called it.
    void install(const char* mode = nullptr) {
        service::Definition definition{VX_TEST_DAEMON, {marker_}, "Test service"};
        if (mode != nullptr) definition.arguments.push_back(mode);
        ASSERT_EQ(service::install("svc test", definition), Status::kOk);
    }
    // Waits (bounded) until the marker holds the text.
    bool marker_holds(const std::string& text) {
        // 1000 rounds of 10 ms each give the daemon about ten seconds before the wait fails.
        for (int i = 0; i < 1000; ++i) {
            if (read_text(marker_).find(text) != std::string::npos) return true;
            usleep(10000);
        }
        return false;
    }
    std::string base_;
    std::string marker_;
};

TEST_F(ServiceTest, DefinitionRoundTripAndUnit) {
    install();
    service::Definition read;
    ASSERT_EQ(service::read_definition("svc test", &read), Status::kOk);
    EXPECT_EQ(read.program, VX_TEST_DAEMON);
    ASSERT_EQ(read.arguments.size(), 1u);
    EXPECT_EQ(read.arguments[0], marker_);
    EXPECT_EQ(read.display_name, "Test service");

    std::string unit = service::unit_path("svc test");
    // The space in the service name appears in the unit's file name as the four characters \x20.
    EXPECT_EQ(unit, base_ + "/units/vantorix-svc\\x20test.service");
    // Only root gets a unit file; for others unit_path still names the path, but nothing lies
    // there.
    if (geteuid() == 0) {
        std::string text = read_text(unit);
        EXPECT_NE(
            text.find("ExecStart=\"" + std::string(VX_TEST_DAEMON) + "\" \"" + marker_ + "\""),
            std::string::npos)
            << text;
        EXPECT_NE(text.find("Environment=\"VX_SERVICE_NAME=svc test\""), std::string::npos);
    } else {
        EXPECT_FALSE(std::filesystem::exists(unit));
    }

    EXPECT_EQ(service::remove("svc test"), Status::kOk);
    EXPECT_EQ(service::read_definition("svc test", &read), Status::kMissing);
    EXPECT_FALSE(std::filesystem::exists(unit));
    // Refused input: a name that would climb out of its directory, then a program path that is not
    // absolute.
    EXPECT_EQ(service::install("../x", read), Status::kFailed);
    EXPECT_EQ(service::install("x", {"relative/prog", {}, ""}), Status::kFailed);
}

// A unit of a service that starts at boot: its description, the
// directories the installer used, children left alone at a stop, and the
// link that enables it; uninstalling removes both.
TEST_F(ServiceTest, UnitOfABootServiceIsEnabled) {
    if (geteuid() != 0) GTEST_SKIP() << "units are written by root only";
    service::Definition definition{VX_TEST_DAEMON, {}, "Shown name", "Described here", true};
    ASSERT_EQ(service::install("svc test", definition), Status::kOk);
    std::string text = read_text(service::unit_path("svc test"));
    for (const std::string& line :
         {std::string("Description=Described here\n"),
          "Environment=\"VX_REGISTRY_DIR=" + base_ + "/registry\"\n",
          "Environment=\"VX_RUNTIME_DIR=" + base_ + "/run\"\n", std::string("KillMode=process\n"),
          std::string("WantedBy=multi-user.target\n")}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    }
    std::string link = base_ + "/units/multi-user.target.wants/vantorix-svc\\x20test.service";
    // Without an error_code argument read_symlink throws when the link is missing, which also
    // fails the test.
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), service::unit_path("svc test"));

    ASSERT_EQ(service::remove("svc test"), Status::kOk);
    // symlink_status looks at the link itself. A plain exists(link) follows it and would call a
    // leftover link to the removed unit absent.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

// A daemon started by systemd records itself, so a stop reaches it.
TEST_F(ServiceTest, DaemonStartedElsewhereRecordsItself) {
    // The test process plays the daemon here: it records its own pid and must then be seen as the
    // running service.
    install();
    EXPECT_FALSE(service::is_running("svc test", nullptr));
    ASSERT_TRUE(service::record_own_pid("svc test"));
    pid_t pid = 0;
    ASSERT_TRUE(service::is_running("svc test", &pid));
    EXPECT_EQ(pid, getpid());
    EXPECT_TRUE(service::record_own_pid("svc test")) << "recording again is no failure";
    EXPECT_FALSE(service::record_own_pid("../x"));
    // The record names this very process, so it must be gone before TearDown calls stop on the
    // service.
    std::filesystem::remove(
        vx::platform::runtime_object_path("service.svc test.pid", vx::platform::Sharing::kPrivate));
}

TEST_F(ServiceTest, StartDetachedAndStopThroughTheExitEvent) {
    install();
    ASSERT_EQ(service::start("svc test"), Status::kOk);
    // The daemon writes this line only once its exit event is open, so the stop below cannot come
    // too early for it.
    ASSERT_TRUE(marker_holds("started svc test /"));
    pid_t pid = 0;
    ASSERT_TRUE(service::is_running("svc test", &pid));
    EXPECT_NE(getsid(pid), getsid(0)) << "the daemon runs in a session of its own";
    EXPECT_NE(getppid(), pid);

    // A failed start is told apart by errno: EALREADY for a service that runs, ENOENT for a
    // program that is not there.
    EXPECT_EQ(service::start("svc test"), Status::kFailed);
    EXPECT_EQ(errno, EALREADY);

    EXPECT_EQ(service::stop("svc test", 10000), Status::kOk);
    // The daemon writes "stopped" only after its wait on the event succeeds, so this shows that it
    // was not ended by a signal.
    EXPECT_TRUE(marker_holds("stopped"));
    EXPECT_FALSE(service::is_running("svc test", nullptr));
    // Stopping a stopped service is no failure; an unknown one is missing.
    EXPECT_EQ(service::stop("svc test", 100), Status::kOk);
    EXPECT_EQ(service::stop("no such service", 100), Status::kMissing);
    EXPECT_EQ(service::start("no such service"), Status::kMissing);
}

TEST_F(ServiceTest, DaemonDeafToItsEventIsTerminated) {
    // In this mode the daemon never opens its exit event, so stop has to end it another way once
    // its short wait of 200 is over.
    install("deaf");
    ASSERT_EQ(service::start("svc test"), Status::kOk);
    ASSERT_TRUE(marker_holds("started"));
    EXPECT_EQ(service::stop("svc test", 200), Status::kOk);
    EXPECT_FALSE(service::is_running("svc test", nullptr));
}

TEST_F(ServiceTest, ProgramThatCannotRunIsReported) {
    // The path is absolute, so install accepts it; that the program is missing shows only at
    // start.
    service::Definition definition{base_ + "/missing-program", {}, ""};
    ASSERT_EQ(service::install("svc test", definition), Status::kOk);
    EXPECT_EQ(service::start("svc test"), Status::kFailed);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(service::is_running("svc test", nullptr));
}

}  // namespace
