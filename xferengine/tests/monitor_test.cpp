// The monitor's operation uids: one shared file, incremented under a lock,
// so that processes taking uids at once get distinct ones.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "baselib.h"
#include "engine_env.h"
#include "images/zl_monitor.h"

namespace {

// Points the engine's "Binaries Directory" at the test's own directory and compares the uid handed
// out with the text left in monitor.uid, first in one process, then across six forked ones, then
// with the file absent or unreadable as a number.
TEST(MonitorTest, UidsComeFromTheSharedFileOneEach) {
    zltest::EngineEnv env;
    env.set_engine_value("Binaries Directory", env.dir().path());
    vxtest::write_file(env.file("monitor.uid"), "41\n");
    EXPECT_EQ(zl::zl_mon_get_new_uid(), 42);
    EXPECT_EQ(vxtest::read_file(env.file("monitor.uid")), "42\n");

    constexpr int kTakers = 6;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    for (int i = 0; i < kTakers; ++i) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int uid = zl::zl_mon_get_new_uid();
            ssize_t written = write(fds[1], &uid, sizeof uid);
            // _exit ends the child here, without running destructors or exit handlers it copied
            // from the parent.
            _exit(written == sizeof uid ? 0 : 1);
        }
    }
    // The parent's write end has to go before the read loop: while it stays open the pipe never
    // reports end of file.
    close(fds[1]);
    std::set<int> taken;
    int uid = 0;
    while (read(fds[0], &uid, sizeof uid) == sizeof uid) taken.insert(uid);
    close(fds[0]);
    while (wait(nullptr) > 0) {
    }
    EXPECT_EQ(taken, (std::set<int>{43, 44, 45, 46, 47, 48}));
    EXPECT_EQ(vxtest::read_file(env.file("monitor.uid")), "48\n");
}

TEST(MonitorTest, AMissingOrDamagedFileGivesNoUid) {
    zltest::EngineEnv env;
    env.set_engine_value("Binaries Directory", env.dir().path());
    EXPECT_EQ(zl::zl_mon_get_new_uid(), -1);
    vxtest::write_file(env.file("monitor.uid"), "not a number\n");
    EXPECT_EQ(zl::zl_mon_get_new_uid(), -1);
}

}  // namespace
