// Byte-0 locks and lock-wait files, between threads and between processes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "baselib.h"
#include "test_env.h"

namespace {

// A child process that runs `body` and reports through a pipe each time
// `body` calls signal(); its exit code is body's result.
class Child {
  public:
    // Forks at once, so the body sees the parent's variables as they were at construction. The
    // parent keeps the read end of the pipe and the child the write end.
    explicit Child(const std::function<int(const std::function<void()>&)>& body) {
        if (pipe(fds_) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            close(fds_[0]);
            int fd = fds_[1];
            int status = body([fd] {
                char byte = 1;
                if (write(fd, &byte, 1) != 1) _exit(99);
            });
            // _exit skips exit handlers and stdio flushing, so the child does not repeat output or
            // cleanup that belongs to the parent's copy of the test program.
            _exit(status);
        }
        // With the parent's copy of the write end closed, the child's exit shows up as end of file
        // on the pipe instead of an endless wait.
        close(fds_[1]);
    }
    // Reaps a child whose test has not waited for it, and blocks until that child ends.
    ~Child() {
        if (pid_ > 0) wait_exit();
        close(fds_[0]);
    }

    // True when the child signalled within the time.
    bool signalled_within(int milliseconds) {
        pollfd p = {fds_[0], POLLIN, 0};
        // A child that exits without signalling also wakes poll, but the read then returns 0 bytes
        // and the answer is false. A successful read uses up one signal.
        if (poll(&p, 1, milliseconds) != 1) return false;
        char byte = 0;
        return read(fds_[0], &byte, 1) == 1;
    }

    int wait_exit() {
        int status = 0;
        waitpid(pid_, &status, 0);
        // Marks the child as reaped, so that the destructor does not wait for it again.
        pid_ = -1;
        // A child ended by a signal gives -1, which no expected exit code matches.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    int fds_[2] = {-1, -1};
    pid_t pid_ = -1;
};

class GfLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        err_clear_error_stack();
        vxtest::write_file(name, "");
    }

    // "a+" allows reading and writing without truncating, so either kind of lock can be asked for.
    // A call makes a separate open of the same file, and therefore a separate lock holder.
    FILE* open_rw() { return gf_noninheritfopen(name.c_str(), "a+"); }

    vxtest::TempDir dir;
    // Must stay below dir: members are initialised in declaration order, and this one uses dir.
    std::string name = dir.file("shared.lock");
};

TEST_F(GfLockTest, BadArgumentsFailAtOnce) {
    FILE* stream = open_rw();
    auto start = std::chrono::steady_clock::now();
    // Lock kind 2 is neither shared (0) nor exclusive (1). The wait of 100000 ms would show in the
    // elapsed time if the argument were checked after waiting, hence the 5 second limit.
    EXPECT_EQ(gf_lock_plain_file(name.c_str(), stream, 2, 100000, 1), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_STREQ(err_get_error_text(0),
                 "bad parameter ( function <gf_lock_plain_file> , parameter 3 )");
    EXPECT_EQ(gf_lock_plain_file(name.c_str(), nullptr, 0, 0, 1), 0);
    EXPECT_STREQ(err_get_error_text(0),
                 "bad parameter ( function <gf_lock_plain_file> , parameter 2 )");
    EXPECT_EQ(gf_lock_wait_file(nullptr, 1), 0);
    EXPECT_STREQ(err_get_error_text(0),
                 "bad parameter ( function <gf_lock_wait_file> , parameter 2 )");
    EXPECT_EQ(gf_unlock_wait_file(nullptr), 0);
    EXPECT_STREQ(err_get_error_text(0),
                 "bad parameter ( function <gf_unlock_wait_file> , parameter 2 )");
    EXPECT_EQ(gf_nt_lock_plain_file(name.c_str(), -1, 0, 0, 1), 0);
    fclose(stream);
}

// The lock belongs to the open file and not to the process or thread, so a second open in the same
// process is refused like a stranger's.
TEST_F(GfLockTest, SeparateOpensConflictEvenInOneProcess) {
    FILE* first = open_rw();
    FILE* second = open_rw();
    ASSERT_EQ(gf_lock_plain_file(name.c_str(), first, 1, 0, 1), 1);
    std::thread([&] {
        err_clear_error_stack();
        // With 0 as the last argument a refusal after 100 ms leaves the error stack empty; with 1,
        // as in the next call, it is reported. LNX_11 is EAGAIN, the system's answer for a lock
        // held elsewhere.
        EXPECT_EQ(gf_lock_plain_file(name.c_str(), second, 0, 100, 0), 0);
        EXPECT_EQ(err_get_stack_depth(), 0);
        EXPECT_EQ(gf_lock_plain_file(nullptr, second, 1, 0, 1), 0);
        EXPECT_STREQ(err_get_error_text(0), "failed to lock file <*NULL*>");
        EXPECT_THAT(err_get_error_text(1), ::testing::StartsWith("LNX_11 "));
    }).join();
    EXPECT_EQ(gf_unlock_plain_file(first), 1);
    EXPECT_EQ(gf_lock_plain_file(name.c_str(), second, 1, 0, 1), 1);
    fclose(second);
    // Closing the holder's stream releases its lock.
    EXPECT_EQ(gf_nt_lock_plain_file(name.c_str(), fileno(first), 1, 0, 1), 1);
    EXPECT_EQ(gf_nt_unlock_plain_file(fileno(first)), 1);
    fclose(first);
}

TEST_F(GfLockTest, SharedLocksAdmitEachOtherAcrossProcesses) {
    FILE* mine = open_rw();
    ASSERT_EQ(gf_lock_plain_file(name.c_str(), mine, 0, 0, 1), 1);
    Child shared([&](const std::function<void()>&) {
        FILE* stream = open_rw();
        // Exit code 0 means the outcome the test wants: here the lock is granted, in the next
        // child it is refused after 50 ms.
        return gf_lock_plain_file(name.c_str(), stream, 0, 0, 1) == 1 ? 0 : 1;
    });
    EXPECT_EQ(shared.wait_exit(), 0);
    Child exclusive([&](const std::function<void()>&) {
        FILE* stream = open_rw();
        return gf_lock_plain_file(name.c_str(), stream, 1, 50, 0) == 0 ? 0 : 1;
    });
    EXPECT_EQ(exclusive.wait_exit(), 0);
    // The parent's shared lock has to last until both children are done, so its stream is closed
    // last.
    fclose(mine);
}

TEST_F(GfLockTest, ExclusiveNeedsAStreamOpenForWriting) {
    FILE* reader = gf_noninheritfopen(name.c_str(), "r");
    // A write lock needs a descriptor open for writing, otherwise the system answers EBADF, error
    // 9. gf_lock_plain_file puts its own message at index 0 and the system error at 1, while
    // gf_lock_wait_file has the system error at 0. A shared lock works on the same stream.
    EXPECT_EQ(gf_lock_plain_file(name.c_str(), reader, 1, 100, 1), 0);
    EXPECT_THAT(err_get_error_text(1), ::testing::StartsWith("LNX_9 "));
    EXPECT_EQ(gf_lock_wait_file(reader, 1), 0);
    EXPECT_THAT(err_get_error_text(0), ::testing::StartsWith("LNX_9 "));
    EXPECT_EQ(gf_lock_wait_file(reader, 0), 1);
    fclose(reader);
}

TEST_F(GfLockTest, ExclusiveWaiterGetsTheLockWhenTheHolderLetsGo) {
    FILE* mine = open_rw();
    ASSERT_EQ(gf_lock_wait_file(mine, 1), 1);
    Child waiter([&](const std::function<void()>& signal) {
        FILE* stream = open_rw();
        if (gf_lock_wait_file(stream, 1) != 1) return 1;
        signal();
        return 0;
    });
    // Silence for 300 ms shows that the waiter is blocked. The 10000 ms after the unlock is just
    // an upper limit, since signalled_within returns as soon as the byte arrives.
    EXPECT_FALSE(waiter.signalled_within(300));
    ASSERT_EQ(gf_unlock_wait_file(mine), 1);
    EXPECT_TRUE(waiter.signalled_within(10000));
    EXPECT_EQ(waiter.wait_exit(), 0);
    fclose(mine);
}

TEST_F(GfLockTest, ExclusiveWaitsForEverySharedHolder) {
    FILE* mine = open_rw();
    ASSERT_EQ(gf_lock_wait_file(mine, 0), 1);
    int release[2];
    // Created before the fork so that the reader inherits it. The reader keeps its lock until a
    // byte arrives here, which lets the test decide the order of the releases.
    ASSERT_EQ(pipe(release), 0);
    Child reader([&](const std::function<void()>& signal) {
        FILE* stream = open_rw();
        if (gf_lock_wait_file(stream, 0) != 1) return 1;
        signal();  // holding the shared lock beside ours
        char byte;
        if (read(release[0], &byte, 1) != 1) return 2;
        return gf_unlock_wait_file(stream) == 1 ? 0 : 3;
    });
    // The writer may start only once both shared locks are held; otherwise it could be waiting for
    // one holder instead of two.
    ASSERT_TRUE(reader.signalled_within(10000));
    Child writer([&](const std::function<void()>& signal) {
        FILE* stream = open_rw();
        if (gf_lock_wait_file(stream, 1) != 1) return 1;
        signal();
        return 0;
    });
    EXPECT_FALSE(writer.signalled_within(300));
    ASSERT_EQ(gf_unlock_wait_file(mine), 1);
    EXPECT_FALSE(writer.signalled_within(300));  // the other reader still holds
    // Frees the second and last shared holder, after which the writer can get through.
    ASSERT_EQ(write(release[1], "x", 1), 1);
    EXPECT_TRUE(writer.signalled_within(10000));
    EXPECT_EQ(reader.wait_exit(), 0);
    EXPECT_EQ(writer.wait_exit(), 0);
    close(release[0]);
    close(release[1]);
    fclose(mine);
}

}  // namespace
