// Secrets handed through a pipe: every record comes back whole, a pipe
// larger than the kernel's default never blocks the writer, and too much is
// refused before anything is written.
#include "platform/secret_pipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

using vx::platform::HandedSecrets;
using vx::platform::SecretPipe;

TEST(SecretPipe, RecordsComeBackWholeAndThePipeIsClosed) {
    const std::string large(300 * 1024, 'k');  // more than a pipe holds unasked
    const std::string binary("a\0b\nc 9\n", 8);
    SecretPipe pipe;
    pipe.add("credential", "CR3D");
    pipe.add("big", large);
    pipe.add("binary", binary);
    pipe.add("empty", "");
    pipe.add("bad name", "dropped");
    ASSERT_TRUE(pipe.fill()) << errno;
    int fd = pipe.release_read_end();
    setenv("VX_TEST_SECRETS_FD", std::to_string(fd).c_str(), 1);

    HandedSecrets secrets;
    ASSERT_TRUE(secrets.take("VX_TEST_SECRETS_FD"));
    EXPECT_EQ(getenv("VX_TEST_SECRETS_FD"), nullptr);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the pipe stays open";
    ASSERT_EQ(secrets.records().size(), 4u);
    EXPECT_EQ(*secrets.find("credential"), "CR3D");
    EXPECT_EQ(*secrets.find("big"), large);
    EXPECT_EQ(*secrets.find("binary"), binary);
    EXPECT_EQ(*secrets.find("empty"), "");
    EXPECT_EQ(secrets.find("bad name"), nullptr);
}

TEST(SecretPipe, TooMuchIsRefusedAndNothingIsHandedOver) {
    SecretPipe pipe;
    pipe.add("big", std::string(vx::platform::kMostSecretBytes + 1, 'x'));
    EXPECT_FALSE(pipe.fill());
    EXPECT_EQ(errno, E2BIG);
    EXPECT_EQ(pipe.read_end(), -1);

    HandedSecrets secrets;
    unsetenv("VX_TEST_SECRETS_FD");
    EXPECT_FALSE(secrets.take("VX_TEST_SECRETS_FD"));
    for (const char* text : {"key_pass 9\nshort", "key_pass\nx", "key_pass x\n", " 1\nx"})
        EXPECT_FALSE(secrets.parse(text)) << text;
    EXPECT_TRUE(secrets.records().empty());
}

}  // namespace
