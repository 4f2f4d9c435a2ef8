// vantorix_scheduler, the migration wizard's stop and start of the
// scheduler service, against the service layer of a test installation
// (its own unit directory, so servicectl does the work) with a stand-in
// scheduler.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "service_root.h"

namespace {

namespace fs = std::filesystem;
using launchtest::kScheduler;
using launchtest::Outcome;

constexpr const char* kKey = "SOFTWARE\\Vantorix\\Services\\Scheduler";

// Google Test builds a new fixture, and so a new ServiceRoot, for each test. SetUp fills that root
// and installs the service without starting it, and TearDown stops it while root_ still exists.
class VantorixScheduler : public ::testing::Test {
  protected:
    void SetUp() override {
        // The skip returns from SetUp here, before anything is installed or set, but TearDown
        // still runs and has to check for it.
        if (geteuid() != 0) GTEST_SKIP() << "needs root";
        root_.put_system_libraries();
        root_.put_jobplanner(STANDIN_SCHEDULER_LIBRARY);
        setenv("VX_STANDIN_MARKER", root_.temp("marker").c_str(), 1);
        fs::copy_file(VANTORIX_SCHEDULER, script(), fs::copy_options::overwrite_existing);
        // create_symlink fails on a name that exists, while remove accepts a missing one, so
        // clearing the name first covers both cases.
        fs::remove(root_.common() + "/servicectl");
        fs::create_symlink(SERVICECTL, root_.common() + "/servicectl");
        root_.set_image_name(kKey, root_.program("planservice"));
        ASSERT_EQ(root_.run(root_.program("planservice"), {"-install"}).status, 0);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        // The status is ignored on purpose: a test may have stopped the service already or never
        // started it.
        root_.run(SERVICECTL, {"stop", kScheduler});
        unsetenv("VX_STANDIN_MARKER");
    }
    std::string script() const { return root_.common() + "/vantorix_scheduler"; }
    Outcome Run(const std::vector<std::string>& arguments) {
        return root_.run(script(), arguments);
    }
    // Only exit status 0 counts as running; any other status reads as not running.
    bool Running() { return root_.run(SERVICECTL, {"status", kScheduler}).status == 0; }

    launchtest::ServiceRoot root_;
};

TEST_F(VantorixScheduler, StartsAndStopsTheServiceWithOneLineEach) {
    Outcome started = Run({});
    EXPECT_EQ(started.status, 0) << started.err;
    EXPECT_EQ(started.out, "vantorix_scheduler: service <Vantorix Scheduler> started\n");
    EXPECT_TRUE(Running());
    pid_t host = root_.daemon(kScheduler);

    Outcome again = Run({});
    EXPECT_EQ(again.out.find('\n'), again.out.size() - 1) << again.out;
    EXPECT_TRUE(Running());
    // An unchanged process id shows that the second start left the running daemon in place instead
    // of replacing it.
    EXPECT_EQ(root_.daemon(kScheduler), host);

    Outcome stopped = Run({"-stop"});
    EXPECT_EQ(stopped.status, 0) << stopped.err;
    EXPECT_EQ(stopped.out, "vantorix_scheduler: service <Vantorix Scheduler> stopped\n");
    // It returns once the service has ended.
    EXPECT_TRUE(launchtest::ended(host));
    EXPECT_FALSE(Running());
}

TEST_F(VantorixScheduler, RefusesOtherCallersAndOtherWords) {
    // The installation's own directories are root's alone: the other
    // caller runs the source's copy.
    Outcome refused = root_.run("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534",
                                                     "--clear-groups", VANTORIX_SCHEDULER});
    // Status 1 is the refusal of a caller and 2, below, the usage error, so the two cases can be
    // told apart without the text.
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out,
              "vantorix_scheduler: only root may stop or start the scheduler service\n");
    EXPECT_FALSE(Running());

    Outcome unknown = Run({"-start"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.out, "vantorix_scheduler: usage: vantorix_scheduler [-stop]\n");
    EXPECT_FALSE(Running());
}

}  // namespace
