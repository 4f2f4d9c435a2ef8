// Process start times and unique process ids.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace process = vx::platform::process;
using process::Match;

namespace {

// An id is 32 hex digits: 16 for the pid, then 16 for the start time. Pid 1234 is 0x4D2 and so
// fills the first half as 00000000000004D2. Ids are written in upper case but parsed in either
// case.
TEST(ProcessIdentity, IdFormatAndParsing) {
    // pid 1234, start time 0x01C7123456789ABC
    EXPECT_EQ(process::unique_id(1234, 0x01C7123456789ABCULL), "00000000000004D201C7123456789ABC");
    pid_t pid = 0;
    uint64_t start = 0;
    ASSERT_TRUE(process::parse_unique_id("00000000000004d201c7123456789abc", &pid, &start));
    EXPECT_EQ(pid, 1234);
    EXPECT_EQ(start, 0x01C7123456789ABCULL);
    // Besides 31 and 33 digits, these hold a pid of zero, a pid too large for pid_t, and a space
    // in place of a digit, which keeps the length at 32 and so gets past a check of the length
    // alone.
    for (const char* bad :
         {"", "00000000000004D201C7123456789AB", "00000000000004D201C7123456789ABCD",
          "0000000000000000 1C7123456789ABC", "00000000000000000000000000000001",
          "FFFFFFFFFFFFFFFF01C7123456789ABC", "00000000000004D2 1C7123456789ABC"}) {
        EXPECT_FALSE(process::parse_unique_id(bad, &pid, &start)) << bad;
    }
}

TEST(ProcessIdentity, OwnIdIsStableAndRecent) {
    std::string first;
    std::string second;
    ASSERT_TRUE(process::unique_id_of(getpid(), &first));
    ASSERT_TRUE(process::unique_id_of(getpid(), &second));
    EXPECT_EQ(first, second);
    EXPECT_EQ(process::match_unique_id(first), Match::kRunning);
    uint64_t start = 0;
    ASSERT_TRUE(process::start_time(getpid(), &start));
    // Started after 2020 and not in the future.
    uint64_t seconds = start / 10000000ULL - 11644473600ULL;
    EXPECT_GT(seconds, 1577836800ULL);
    // The extra second allows for a start time that rounds to just past the current one.
    EXPECT_LE(seconds, static_cast<uint64_t>(time(nullptr)) + 1);
}

TEST(ProcessIdentity, EndedReusedAndZombieProcesses) {
    pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    ASSERT_GT(child, 0);
    std::string id;
    // The id must be taken while the child lives, as it is matched again after the child's end.
    ASSERT_TRUE(process::unique_id_of(child, &id));
    EXPECT_TRUE(process::is_running(child));
    EXPECT_EQ(process::match_unique_id(id), Match::kRunning);

    // Another start time for the same pid: another process.
    pid_t pid = 0;
    uint64_t start = 0;
    ASSERT_TRUE(process::parse_unique_id(id, &pid, &start));
    EXPECT_EQ(process::match_unique_id(process::unique_id(child, start + 10000000)), Match::kOther);

    kill(child, SIGKILL);
    // Not yet reaped: ended all the same.
    for (int i = 0; i < 200 && process::is_running(child); ++i) usleep(5000);
    EXPECT_FALSE(process::is_running(child));
    // A zombie still holds its pid, so this answer has to come from the process state, not from a
    // failed lookup.
    EXPECT_EQ(process::match_unique_id(id), Match::kGone);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(process::match_unique_id(id), Match::kGone);
    EXPECT_FALSE(process::start_time(child, &start));
    EXPECT_EQ(errno, ESRCH);
}

}  // namespace
