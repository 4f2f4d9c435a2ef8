// A listener's pacing through failed accepts: which errors pass, and one
// report for the start and one for the end of an episode.
#include "baselib/accept_backoff.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

TEST(AcceptBackoffTest, OnlyShortagesAndInterruptionsPass) {
    for (int error : {EMFILE, ENFILE, ENOBUFS, ENOMEM, ECONNABORTED, EINTR}) {
        EXPECT_TRUE(vx::net::accept_error_passes(error)) << error;
    }
    for (int error : {EBADF, EINVAL, ENOTSOCK, EOPNOTSUPP}) {
        EXPECT_FALSE(vx::net::accept_error_passes(error)) << error;
    }
    std::vector<std::string> lines;
    vx::net::AcceptBackoff backoff([&](const std::string& line) { lines.push_back(line); });
    EXPECT_FALSE(backoff.wait_after_failure(EBADF));
    EXPECT_TRUE(lines.empty());
}

// Descriptors that come back one at a time make single accepts work between
// failures: that is still one episode, over once failures stop for a while.
TEST(AcceptBackoffTest, OneEpisodeOneStartAndOneEnd) {
    std::vector<std::string> lines;
    vx::net::AcceptBackoff backoff([&](const std::string& line) { lines.push_back(line); }, 1ms,
                                   4ms, 100ms);
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(backoff.wait_after_failure(EMFILE));
        EXPECT_TRUE(backoff.wait_after_failure(ENFILE));
        backoff.accepted();
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("accept failed (Too many open files)"));
    EXPECT_TRUE(backoff.in_episode());
    std::this_thread::sleep_for(120ms);
    backoff.accepted();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[1],
                HasSubstr("accepting again after 6 failed accepts (Too many open files)"));
    EXPECT_FALSE(backoff.in_episode());
    backoff.accepted();
    EXPECT_EQ(lines.size(), 2u);
}

}  // namespace
