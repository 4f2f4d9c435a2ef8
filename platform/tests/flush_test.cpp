// A flush that writes back the whole file system: each file's result is its
// own, also when the file system's write-back failed for someone else.
#include "platform/flush.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vx::platform::WholeFlush;

namespace {

// What the stand-ins below make fail: syncfs as when another file on the
// file system failed its write-back, and fsync of one descriptor as when
// that file's own write-back failed.
bool g_syncfs_fails = false;
int g_fsync_fails_for = -1;
int g_fsyncs = 0;

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int syncfs(int fd) {
    static auto next = real<int (*)(int)>("syncfs");
    if (g_syncfs_fails) {
        next(fd);
        errno = EIO;
        return -1;
    }
    return next(fd);
}

extern "C" int fsync(int fd) {
    static auto next = real<int (*)(int)>("fsync");
    __atomic_add_fetch(&g_fsyncs, 1, __ATOMIC_RELAXED);
    if (fd == g_fsync_fails_for) {
        errno = EIO;
        return -1;
    }
    return next(fd);
}

namespace {

class WholeFlushResults : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vxflush-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        for (int i = 0; i < 4; ++i) {
            int fd = open((dir_ + "/f" + std::to_string(i)).c_str(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(write(fd, "data", 4), 4);
            files_.push_back(fd);
        }
        vx::platform::set_whole_flush(WholeFlush::kAlways);
    }
    void TearDown() override {
        vx::platform::set_whole_flush(WholeFlush::kWhenQuiet);
        g_syncfs_fails = false;
        g_fsync_fails_for = -1;
        for (int fd : files_) close(fd);
        fs::remove_all(dir_);
    }

    std::string dir_;
    std::vector<int> files_;
};

// The file system's write-back failing (for any file on it) or not, and
// one file of the batch failing its own or not: only the file that failed
// is reported failed, and the files are flushed each on its own only when
// the file system's write-back could not speak for them.
TEST_F(WholeFlushResults, EachFileGetsItsOwnResult) {
    struct Case {
        const char* label;
        bool syncfs_fails;
        int own_failure;  // index of the file whose own flush fails, or -1
        std::vector<int> expected;
        bool each_flushed;
    };
    const Case cases[] = {
        {"all written back", false, -1, {0, 0, 0, 0}, false},
        {"another file's write-back failed", true, -1, {0, 0, 0, 0}, true},
        {"one of them failed", true, 2, {0, 0, EIO, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        g_syncfs_fails = c.syncfs_fails;
        g_fsync_fails_for = c.own_failure < 0 ? -1 : files_[static_cast<size_t>(c.own_failure)];
        g_fsyncs = 0;
        std::vector<int> with_bad = files_;
        with_bad.push_back(-1);
        std::vector<int> expected = c.expected;
        expected.push_back(EBADF);
        EXPECT_EQ(vx::platform::flush_files(with_bad), expected);
        EXPECT_EQ(g_fsyncs, c.each_flushed ? 4 : 0);
    }
}

// The same for the folders a batch renamed into.
TEST_F(WholeFlushResults, EachFolderGetsItsOwnResult) {
    fs::create_directories(dir_ + "/sub");
    g_syncfs_fails = true;
    EXPECT_EQ(vx::platform::flush_folders_of({dir_ + "/f0", dir_ + "/sub/f", dir_ + "/none/f"}),
              std::vector<int>({0, 0, ENOENT}));
    int sub = open((dir_ + "/sub").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(sub, 0);
    g_fsync_fails_for = sub;
    EXPECT_EQ(vx::platform::flush_directories({sub}), std::vector<int>({EIO}));
    close(sub);
}

}  // namespace
