// Named mutexes between threads and processes.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "baselib.h"
#include "test_env.h"

namespace {

class NamedMutexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_RUNTIME_DIR", dir_.path().c_str(), 1);
        err_clear_error_stack();
    }
    void TearDown() override {
        for (int key : {1, 2, 3}) cv_sem_close(key);
        unsetenv("VX_RUNTIME_DIR");
    }
    vxtest::TempDir dir_;
};

// Runs `body` in a forked child whose exit status comes back through wait.
pid_t in_child(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    return pid;
}

bool readable_within(int fd, int milliseconds) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, milliseconds) > 0;
}

TEST_F(NamedMutexTest, KeyFileLivesInTheRuntimeDirectory) {
    ASSERT_EQ(cv_sem_init(3), 1);
    struct stat facts {};
    ASSERT_EQ(stat(dir_.file("shared/CV_SEM_ID_00003").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, 0666u);
    ASSERT_EQ(stat(dir_.file("shared").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, 01777u);
}

// Root's services and jobs running as their owners share keys; a key file
// another account planted (or a link in its place) is refused.
TEST_F(NamedMutexTest, KeysAreSharedBetweenAccountsAndPlantsAreRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another account";
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    ASSERT_EQ(cv_sem_init(1), 1);
    ASSERT_EQ(cv_sem_wait(1), 1);
    auto as_nobody = [](const std::function<int()>& body) {
        return in_child([&] { return setgid(65534) == 0 && setuid(65534) == 0 ? body() : 90; });
    };
    pid_t waiter = as_nobody([] { return cv_sem_init(1) == 1 && cv_sem_wait(1) == 1 ? 0 : 1; });
    usleep(100000);
    int status = -1;
    EXPECT_EQ(waitpid(waiter, &status, WNOHANG), 0);  // blocked behind root
    ASSERT_EQ(cv_sem_release(1), 1);
    waitpid(waiter, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    pid_t planter = as_nobody([] { return cv_sem_init(2) == 1 ? 0 : 1; });
    waitpid(planter, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(cv_sem_init(2), 0);
    EXPECT_EQ(err_get_error_code(0), ERR_GEN_ERRALLOCSEM);
    ASSERT_EQ(symlink("/etc/passwd", dir_.file("shared/CV_SEM_ID_00003").c_str()), 0);
    EXPECT_EQ(cv_sem_init(3), 0);
}

TEST_F(NamedMutexTest, UnknownKeysAreRefusedWithoutAnError) {
    EXPECT_EQ(cv_sem_wait(1), 0);
    EXPECT_EQ(cv_sem_release(1), 0);
    EXPECT_EQ(cv_sem_close(1), 0);
    EXPECT_EQ(err_get_stack_depth(), 0);
}

TEST_F(NamedMutexTest, WaitNestsAndReleaseNeedsOwnership) {
    ASSERT_EQ(cv_sem_init(1), 1);
    EXPECT_EQ(cv_sem_release(1), 0);  // not owned
    EXPECT_EQ(cv_sem_wait(1), 1);
    EXPECT_EQ(cv_sem_wait(1), 1);
    EXPECT_EQ(cv_sem_release(1), 1);
    EXPECT_EQ(cv_sem_release(1), 1);
    EXPECT_EQ(cv_sem_release(1), 0);
}

TEST_F(NamedMutexTest, TableHoldsAtMost256Keys) {
    for (int key = 0; key < CV_SEM_MAX_KEYS; ++key) {
        ASSERT_EQ(cv_sem_init(key), 1) << key;
        ASSERT_EQ(cv_sem_init(key), 1) << key;  // the same key keeps one entry
    }
    EXPECT_EQ(cv_sem_init(CV_SEM_MAX_KEYS), 0);
    EXPECT_EQ(err_get_error_code(0), ERR_GEN_NOMORESEM);
    EXPECT_EQ(cv_sem_close(17), 1);
    EXPECT_EQ(cv_sem_init(CV_SEM_MAX_KEYS), 1);
    for (int key = 0; key <= CV_SEM_MAX_KEYS; ++key) cv_sem_close(key);
}

TEST_F(NamedMutexTest, UnusableRuntimeDirectoryFailsTheInit) {
    vxtest::write_file(dir_.file("plain"), "");
    setenv("VX_RUNTIME_DIR", dir_.file("plain").c_str(), 1);
    EXPECT_EQ(cv_sem_init(2), 0);
    EXPECT_EQ(err_get_error_code(0), ERR_GEN_ERRALLOCSEM);
    EXPECT_EQ(err_get_error_code(1), ERR_SYS_ERRMSG);
    EXPECT_EQ(err_get_max_error_severity(), ERR_SEV_F);
}

TEST_F(NamedMutexTest, SecondThreadWaitsForTheFirst) {
    ASSERT_EQ(cv_sem_init(1), 1);
    ASSERT_EQ(cv_sem_wait(1), 1);
    std::atomic<int> got{-1};
    std::thread other([&] {
        cv_sem_init(1);
        got = cv_sem_wait(1);
        cv_sem_release(1);
        cv_sem_close(1);
    });
    std_os_sleep(100);
    EXPECT_EQ(got.load(), -1);
    cv_sem_release(1);
    other.join();
    EXPECT_EQ(got.load(), 1);
}

TEST_F(NamedMutexTest, ThreadEndingWhileOwningGivesTheKeyUp) {
    std::thread owner([] {
        cv_sem_init(2);
        cv_sem_wait(2);
    });
    owner.join();
    ASSERT_EQ(cv_sem_init(2), 1);
    EXPECT_EQ(cv_sem_wait(2), 1);
    cv_sem_release(2);
}

TEST_F(NamedMutexTest, KilledHolderReleasesTheKey) {
    alarm(60);  // a lock that stays taken would otherwise hang the test
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = in_child([&] {
        if (cv_sem_init(1) != 1 || cv_sem_wait(1) != 1) return 1;
        (void)!write(ready[1], "x", 1);
        pause();
        return 0;
    });
    ASSERT_GT(child, 0);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(cv_sem_init(1), 1);
    EXPECT_EQ(cv_sem_wait(1), 1);
    cv_sem_release(1);
    alarm(0);
    close(ready[0]);
    close(ready[1]);
}

// A child of fork that inherits the parent's entry does not inherit its
// ownership: it waits until the parent releases.
TEST_F(NamedMutexTest, ForkedChildWaitsForItsParent) {
    alarm(60);
    ASSERT_EQ(cv_sem_init(1), 1);
    ASSERT_EQ(cv_sem_wait(1), 1);
    int got[2];
    ASSERT_EQ(pipe(got), 0);
    pid_t child = in_child([&] {
        if (cv_sem_release(1) != 0 || cv_sem_wait(1) != 1) return 1;
        (void)!write(got[1], "x", 1);
        return cv_sem_release(1) == 1 ? 0 : 1;
    });
    ASSERT_GT(child, 0);
    EXPECT_FALSE(readable_within(got[0], 200));
    cv_sem_release(1);
    EXPECT_TRUE(readable_within(got[0], 30000));
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    alarm(0);
    close(got[0]);
    close(got[1]);
}

}  // namespace
