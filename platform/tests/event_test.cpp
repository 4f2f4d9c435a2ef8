// Named auto-reset events between processes.
#include "platform/event.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace event = vx::platform::event;
using event::NamedEvent;
using event::WaitResult;

namespace {

// Each test runs with its own new base directory, and VX_RUNTIME_DIR names a "run" folder below
// it, so a name such as "exit" cannot meet an event left by another run.
class NamedEventTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so it needs a writable string; afterwards
        // pattern holds the real directory name.
        std::string pattern = (std::filesystem::temp_directory_path() / "vxevt-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        setenv("VX_RUNTIME_DIR", (base_ + "/run").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(base_); }
    std::string base_;
};

TEST_F(NamedEventTest, AutoResetWithinOneProcess) {
    NamedEvent waiter;
    ASSERT_TRUE(waiter.open("Global\\refresh/1"));
    EXPECT_EQ(waiter.wait(0), WaitResult::kTimeout);
    // Two signals before a wait leave one signalled state.
    EXPECT_TRUE(event::signal_event("Global\\refresh/1"));
    EXPECT_TRUE(event::signal_event("Global\\refresh/1"));
    // This wait takes the one signalled state and resets it, so the next wait runs out its 20 ms.
    EXPECT_EQ(waiter.wait(1000), WaitResult::kSignalled);
    EXPECT_EQ(waiter.wait(20), WaitResult::kTimeout);
    // Names are kept apart, and their files stay inside the runtime directory.
    EXPECT_TRUE(event::signal_event("Global\\refresh"));
    EXPECT_EQ(waiter.wait(0), WaitResult::kTimeout);
    // Each slash becomes %2F while the dots stay, which makes the whole name a single path
    // component that cannot climb out with "..".
    EXPECT_EQ(event::event_path("a/../b"), base_ + "/run/event.a%2F..%2Fb");
}

TEST_F(NamedEventTest, AnotherProcessWakesTheWaiter) {
    NamedEvent waiter;
    ASSERT_TRUE(waiter.open("exit"));
    // The waiter is open before the fork, so the child's signal cannot come before there is an
    // event to wake.
    pid_t child = fork();
    if (child == 0) {
        usleep(50000);
        // _exit keeps the child from running the parent's exit handlers and flushing its copied
        // output buffers.
        _exit(event::signal_event("exit") ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    EXPECT_EQ(waiter.wait(10000), WaitResult::kSignalled);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);

    // The descriptor polls readable only while the event is signalled.
    pollfd item{waiter.fd(), POLLIN, 0};
    // The wait above already took the child's signal, so nothing is left to read here.
    EXPECT_EQ(poll(&item, 1, 0), 0);
    ASSERT_TRUE(waiter.signal());
    EXPECT_EQ(poll(&item, 1, 0), 1);
}

TEST_F(NamedEventTest, BadNamesAndClosedEvents) {
    NamedEvent none;
    EXPECT_FALSE(none.open(""));
    EXPECT_FALSE(none.signal());
    EXPECT_EQ(none.wait(0), WaitResult::kFailed);
}

}  // namespace
