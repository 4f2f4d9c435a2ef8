// Changes in read-only folders: an owner's folder is opened up for the
// change and gets its mode back; another account's folder never changes.
#include "platform/parent_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vx::platform::close_left_grants;
using vx::platform::ParentWrite;
using vx::platform::with_parent_write;
using vx::platform::with_parent_write_of;
using vx::platform::with_parents_write_of;

namespace {

constexpr uid_t kNobody = 65534;

mode_t mode_of(const std::string& path) {
    struct stat facts {};
    lstat(path.c_str(), &facts);
    return facts.st_mode & 07777;
}

// Runs `body` in a child acting as nobody; its exit status (0 when the body
// holds).
int as_nobody(const std::function<bool()>& body) {
    pid_t child = fork();
    if (child == 0) {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

class ParentWriteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another account";
        root_ = fs::temp_directory_path() / ("vx_parent_write_" + std::to_string(getpid()));
        fs::create_directories(root_);
        chmod(root_.c_str(), 0755);
        // A 0555 folder of nobody's holding a file, and one of root's.
        make_folder(own_, kNobody);
        make_folder(other_, 0);
    }
    void TearDown() override {
        if (root_.empty()) return;
        for (const std::string& dir : {own_, other_})
            if (fs::exists(dir)) chmod(dir.c_str(), 0755);
        fs::remove_all(root_);
    }
    void make_folder(std::string& path, uid_t owner) {
        path = (root_ / (owner == 0 ? "other" : "own")).string();
        fs::create_directories(path);
        std::ofstream(path + "/file") << "x";
        ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
        ASSERT_EQ(chown((path + "/file").c_str(), owner, owner), 0);
        ASSERT_EQ(chmod(path.c_str(), 0555), 0);
    }

    fs::path root_;
    std::string own_;
    std::string other_;
};

TEST_F(ParentWriteTest, OwnFolderIsOpenedForEachKindOfChangeAndGetsItsModeBack) {
    std::string own = own_;
    EXPECT_EQ(as_nobody([&] {
                  // Removal, creation and a rename in the folder, each refused
                  // at first.
                  std::string file = own + "/file";
                  if (unlink(file.c_str()) == 0 || errno != EACCES) return false;
                  if (with_parent_write_of(file, [&] { return unlink(file.c_str()); }) != 0)
                      return false;
                  if ((mode_of(own) & 07777) != 0555) return false;
                  int dir = open(own.c_str(), O_RDONLY | O_DIRECTORY);
                  int made = with_parent_write(dir, [&] {
                      return openat(dir, "new", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                  });
                  if (made < 0) return false;
                  close(made);
                  std::string from = own + "/new";
                  std::string to = own + "/renamed";
                  if (with_parents_write_of(from, to,
                                            [&] { return rename(from.c_str(), to.c_str()); }) != 0)
                      return false;
                  close(dir);
                  return mode_of(own) == 0555 && access(to.c_str(), F_OK) == 0;
              }),
              0);
    EXPECT_EQ(mode_of(own_), 0555);
    EXPECT_FALSE(fs::exists(own_ + "/file"));
}

TEST_F(ParentWriteTest, ForeignFolderIsNeverChanged) {
    // Nobody acting in root's folder: the refusal stands.
    std::string other = other_;
    EXPECT_EQ(as_nobody([&] {
                  std::string file = other + "/file";
                  int result = with_parent_write_of(file, [&] { return unlink(file.c_str()); });
                  return result != 0 && errno == EACCES;
              }),
              0);
    // Root acting on nobody's folder: never opened up for it.
    int dir = open(own_.c_str(), O_RDONLY | O_DIRECTORY);
    ParentWrite refused(dir);
    EXPECT_FALSE(refused.granted());
    EXPECT_EQ(errno, EACCES);
    close(dir);
    EXPECT_EQ(mode_of(own_), 0555);
    EXPECT_EQ(mode_of(other_), 0555);
    EXPECT_TRUE(fs::exists(other_ + "/file"));
}

TEST_F(ParentWriteTest, NestedOpeningsPutBackTheFirstModeOnceTheLastEnds) {
    std::string own = own_;
    EXPECT_EQ(as_nobody([&] {
                  int dir = open(own.c_str(), O_RDONLY | O_DIRECTORY);
                  bool held = false;
                  {
                      ParentWrite outer(dir);
                      {
                          ParentWrite inner(dir);
                          held = outer.granted() && inner.granted() && mode_of(own) == 0755;
                      }
                      held = held && mode_of(own) == 0755;
                  }
                  close(dir);
                  return held && mode_of(own) == 0555;
              }),
              0);
}

TEST_F(ParentWriteTest, OtherFailuresAreNotRetried) {
    // A folder that already lets its owner write is not what refused, and a
    // failure other than EACCES passes through untouched.
    ASSERT_EQ(chmod(own_.c_str(), 0755), 0);
    std::string own = own_;
    EXPECT_EQ(as_nobody([&] {
                  int calls = 0;
                  int result = with_parent_write_of(own + "/file", [&] {
                      ++calls;
                      errno = EACCES;
                      return -1;
                  });
                  bool once = result == -1 && errno == EACCES && calls == 1;
                  calls = 0;
                  result = with_parent_write_of(own + "/file", [&] {
                      ++calls;
                      errno = ENOENT;
                      return -1;
                  });
                  return once && result == -1 && errno == ENOENT && calls == 1;
              }),
              0);
    EXPECT_EQ(mode_of(own_), 0755);
}

// A process killed while it holds its folder open leaves it writable; the
// account's next process closes it, but never a grant whose holder lives.
TEST_F(ParentWriteTest, AGrantOfAKilledProcessIsClosedByTheNextOne) {
    std::string home = (root_ / "home").string();
    fs::create_directories(home);
    ASSERT_EQ(chown(home.c_str(), kNobody, kNobody), 0);
    std::string records = home + "/.vantorix/open_grants";
    auto records_left = [&] {
        std::error_code error;
        if (!fs::exists(records, error)) return 0;
        return static_cast<int>(std::distance(fs::directory_iterator(records), {}));
    };
    // A holder that opens the folder, says so and waits to be ended.
    auto start_holder = [&](int* ready) {
        int pipe_fds[2];
        EXPECT_EQ(pipe(pipe_fds), 0);
        pid_t child = fork();
        if (child == 0) {
            setenv("HOME", home.c_str(), 1);
            if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
            int dir = open(own_.c_str(), O_RDONLY | O_DIRECTORY);
            ParentWrite grant(dir);
            char said = grant.granted() ? 'y' : 'n';
            if (write(pipe_fds[1], &said, 1) != 1) _exit(3);
            for (;;) pause();
        }
        close(pipe_fds[1]);
        *ready = pipe_fds[0];
        return child;
    };
    auto closing_as_nobody = [&] {
        return as_nobody([&] {
            setenv("HOME", home.c_str(), 1);
            close_left_grants();
            return true;
        });
    };

    int ready = -1;
    pid_t holder = start_holder(&ready);
    char said = 0;
    ASSERT_EQ(read(ready, &said, 1), 1);
    close(ready);
    ASSERT_EQ(said, 'y');
    EXPECT_EQ(mode_of(own_), 0755);
    EXPECT_EQ(records_left(), 1);
    // The holder lives: its grant stays.
    EXPECT_EQ(closing_as_nobody(), 0);
    EXPECT_EQ(mode_of(own_), 0755);

    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(mode_of(own_), 0755) << "left open by the killed holder";
    EXPECT_EQ(closing_as_nobody(), 0);
    EXPECT_EQ(mode_of(own_), 0555);
    EXPECT_EQ(records_left(), 0);

    // A mode somebody set since the kill is theirs: left as it is.
    holder = start_holder(&ready);
    ASSERT_EQ(read(ready, &said, 1), 1);
    close(ready);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    ASSERT_EQ(chmod(own_.c_str(), 0775), 0);
    EXPECT_EQ(closing_as_nobody(), 0);
    EXPECT_EQ(mode_of(own_), 0775);
    EXPECT_EQ(records_left(), 0);

    // A grant that ends as it should leaves no record behind.
    ASSERT_EQ(chmod(own_.c_str(), 0555), 0);
    std::string own = own_;
    EXPECT_EQ(as_nobody([&] {
                  setenv("HOME", home.c_str(), 1);
                  std::string file = own + "/file";
                  return with_parent_write_of(file, [&] { return unlink(file.c_str()); }) == 0;
              }),
              0);
    EXPECT_EQ(mode_of(own_), 0555);
    EXPECT_EQ(records_left(), 0);
}

}  // namespace
