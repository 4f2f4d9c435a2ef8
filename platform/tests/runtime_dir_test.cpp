// The runtime directory: which one a process uses, and how its named
// objects are made and refused.
#include "platform/runtime_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using vx::platform::ObjectKind;
using vx::platform::RuntimeChoice;
using vx::platform::Sharing;

namespace {

// Used by number alone, so the tests need no account entry of that number to exist.
constexpr uid_t kNobody = 65534;

// lstat shows a link itself, not what it points to. A missing path leaves the struct zeroed, so
// uid and mode both read 0.
struct stat facts_of(const std::string& path) {
    struct stat facts {};
    lstat(path.c_str(), &facts);
    return facts;
}

// Runs `body` as nobody in a child; true when it returned true.
bool as_nobody(const std::function<bool()>& body) {
    // root cannot take setuid back, so the change of identity is confined to a child and the test
    // process stays root.
    pid_t child = fork();
    if (child == 0) {
        // The group goes first: once setuid has given up root, setgid would be refused.
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        // _exit skips the exit handlers and the buffers copied by fork, and the child never gets
        // back to the fixture, whose TearDown would delete the parent's directories.
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal has no exit status and counts as false, just as exit codes 1 and
    // 2 do.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Points VX_RUNTIME_DIR at a directory that does not exist yet, so the calls under test have to
// make it. Forked children inherit the setting.
class RuntimeDir : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's in place, so base_ is copied from the string
        // only after the call.
        std::string pattern = (fs::temp_directory_path() / "vxrun-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        // mkdtemp makes the directory 0700; a child running as nobody must be able to pass through
        // it to reach run_.
        chmod(base_.c_str(), 0755);
        run_ = base_ + "/run";
        setenv("VX_RUNTIME_DIR", run_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VX_RUNTIME_DIR");
        fs::remove_all(base_);
    }
    std::string base_;
    std::string run_;
};

TEST_F(RuntimeDir, TheSettingTheSystemDirectoryAndThePerUserFallback) {
    // The choice is handed over as plain values, its uid among them, so no case has to run as the
    // user it describes. The directories, however, are real, because their owner and mode decide
    // the outcome.
    std::string system = base_ + "/system";
    ASSERT_EQ(mkdir(system.c_str(), 0755), 0);
    std::string theirs = base_ + "/theirs";
    ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
    std::string open_to_all = base_ + "/open";
    ASSERT_EQ(mkdir(open_to_all.c_str(), 0777), 0);
    // mkdir's mode is cut by the umask: with 022, 0777 becomes 0755, and the case for a directory
    // others may write would not be tested.
    chmod(open_to_all.c_str(), 0777);
    // The directory belongs to whoever runs the test, so it passes for root's system directory
    // only in a run as root; otherwise the third case expects the per-user one.
    bool root = geteuid() == 0;
    if (root) {
        // Without root the directory already belongs to an ordinary account, so the case holds
        // without the chown.
        ASSERT_EQ(chown(theirs.c_str(), kNobody, kNobody), 0);
    }
    std::string missing = base_ + "/missing";
    struct Case {
        const char* what;
        RuntimeChoice choice;
        std::string expected;
    };
    const Case cases[] = {
        {"the setting wins", {"/x/run", system.c_str(), "/xdg", 0}, "/x/run"},
        {"root always takes the system directory", {nullptr, missing.c_str(), "/xdg", 0}, missing},
        {"a user takes root's system directory",
         {nullptr, system.c_str(), "/xdg", 1000},
         root ? system : "/xdg/vantorix"},
        {"without it the per-user one", {nullptr, missing.c_str(), "/xdg", 1000}, "/xdg/vantorix"},
        {"or one in /tmp", {nullptr, missing.c_str(), nullptr, 1000}, "/tmp/vantorix-1000"},
        {"one root does not own is no system directory",
         {nullptr, theirs.c_str(), "", 1000},
         "/tmp/vantorix-1000"},
        {"nor one that others may write",
         {nullptr, open_to_all.c_str(), nullptr, 7},
         "/tmp/vantorix-7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(vx::platform::choose_runtime_directory(c.choice), c.expected);
    }
}

TEST_F(RuntimeDir, RootMakesTheSystemDirectoryWhenNothingOverridesIt) {
    if (geteuid() != 0) GTEST_SKIP() << "the system directory is root's";
    // SetUp's setting would win over the system directory. This test therefore works on the
    // machine's real directory, which TearDown does not remove.
    unsetenv("VX_RUNTIME_DIR");
    std::string dir;
    ASSERT_TRUE(vx::platform::ensure_runtime_directory(&dir)) << std::strerror(errno);
    EXPECT_EQ(dir, vx::platform::kSystemRuntimeDir);
    struct stat facts = facts_of(dir);
    EXPECT_EQ(facts.st_uid, 0u);
    EXPECT_EQ(facts.st_mode & 07777, 0755u);
    // Anyone may create in shared/, while the sticky bit keeps users from deleting or renaming
    // what others made there.
    EXPECT_EQ(facts_of(dir + "/shared").st_mode & 07777, 01777u);
}

TEST_F(RuntimeDir, PrivateAndSharedObjects) {
    // No mode is passed here, so the 0600 checked below is the default. Opening a FIFO for reading
    // and writing does not wait for a peer on Linux.
    int fifo = vx::platform::open_runtime_object("event.x", Sharing::kPrivate, ObjectKind::kFifo,
                                                 O_RDWR | O_NONBLOCK);
    ASSERT_GE(fifo, 0) << std::strerror(errno);
    close(fifo);
    EXPECT_EQ(facts_of(run_ + "/event.x").st_mode & 07777, 0600u);
    int shared = vx::platform::open_runtime_object("CV_SEM_ID_00001", Sharing::kShared,
                                                   ObjectKind::kFile, O_RDWR, 0666);
    ASSERT_GE(shared, 0) << std::strerror(errno);
    close(shared);
    // The mode is the one asked for, uncut by the umask: a plain open under 022 would have left
    // 0644.
    EXPECT_EQ(facts_of(run_ + "/shared/CV_SEM_ID_00001").st_mode & 07777, 0666u);
    // The wrong kind under a name is refused.
    EXPECT_LT(
        vx::platform::open_runtime_object("event.x", Sharing::kPrivate, ObjectKind::kFile, O_RDWR),
        0);
    // event.x still exists as a FIFO from the first call, so asking for a file under that name
    // meets the wrong kind.
    EXPECT_EQ(errno, EPERM);
    // Taken as a path, this name would climb from shared/ into the directory above it.
    EXPECT_LT(
        vx::platform::open_runtime_object("../x", Sharing::kShared, ObjectKind::kFile, O_RDWR), 0);
}

// Processes that find no runtime directory make it at once: none replaces
// the one another made, which would leave that one's next object unmade.
TEST_F(RuntimeDir, ProcessesThatMakeTheDirectoriesAtOnceAllOpenTheirObjects) {
    // The overlap cannot be forced, so many rounds with eight processes each make it likely. Even
    // rounds race for both directories, odd ones for shared/ alone.
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all(run_);
        if (round % 2 == 1) mkdir(run_.c_str(), 0755);  // the shared part alone is missing
        std::vector<pid_t> children;
        for (int p = 0; p < 8; ++p) {
            pid_t child = fork();
            if (child == 0) {
                int fd = vx::platform::open_runtime_object("CV_SEM_ID_00001", Sharing::kShared,
                                                           ObjectKind::kFile, O_RDWR, 0666);
                _exit(fd >= 0 ? 0 : 1);
            }
            // Waiting comes only after all eight are started; a wait in this loop would run them
            // one after another and nothing would race.
            children.push_back(child);
        }
        int failed = 0;
        for (pid_t child : children) {
            int status = 0;
            waitpid(child, &status, 0);
            // The result travels as an exit code, since an expectation that failed in a forked
            // child would not reach the parent's test.
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
        }
        EXPECT_EQ(failed, 0);
    }
}

TEST_F(RuntimeDir, AnotherAccountsPlantsAreRefusedAndUsersKeepTheirOwnInShared) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another account";
    std::string dir;
    // root has to make it first: base_ is root's with mode 0755, so the child could not create
    // run_ in it.
    ASSERT_TRUE(vx::platform::ensure_runtime_directory(&dir));
    // A user in root's directory: its private objects go to shared/, its own.
    ASSERT_TRUE(as_nobody([] {
        int fd = vx::platform::open_runtime_object("event.job", Sharing::kPrivate,
                                                   ObjectKind::kFifo, O_RDWR | O_NONBLOCK);
        int planted = vx::platform::open_runtime_object("CV_SEM_ID_00002", Sharing::kShared,
                                                        ObjectKind::kFile, O_RDWR, 0666);
        // The path reported to a process must be the one where its open put the object, or others
        // would look for it in the wrong place.
        bool ok = fd >= 0 && planted >= 0 &&
                  vx::platform::runtime_object_path("event.job", Sharing::kPrivate) ==
                      std::string(getenv("VX_RUNTIME_DIR")) + "/shared/event.job";
        close(fd);
        close(planted);
        return ok;
    }));
    struct stat job = facts_of(run_ + "/shared/event.job");
    EXPECT_EQ(job.st_uid, kNobody);
    EXPECT_EQ(job.st_mode & 07777, 0600u);
    // Root refuses what nobody planted, and a link.
    EXPECT_LT(vx::platform::open_runtime_object("CV_SEM_ID_00002", Sharing::kShared,
                                                ObjectKind::kFile, O_RDWR),
              0);
    // The planted file is of the right kind and open to all by mode, so its owner is what gets it
    // refused.
    EXPECT_EQ(errno, EPERM);
    // root could open the file behind this link, so a failure shows that the link is not followed.
    ASSERT_EQ(symlink("/etc/passwd", (run_ + "/shared/CV_SEM_ID_00003").c_str()), 0);
    EXPECT_LT(vx::platform::open_runtime_object("CV_SEM_ID_00003", Sharing::kShared,
                                                ObjectKind::kFile, O_RDWR),
              0);
    EXPECT_EQ(vx::platform::open_existing_runtime_object("CV_SEM_ID_00002", Sharing::kShared,
                                                         ObjectKind::kFile),
              -1);
}

TEST_F(RuntimeDir, ObjectsAreMadeAsTheProcessNotAsAnImpersonatedUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to impersonate";
    // setfsuid and setfsgid change the calling thread only, so the test's main thread keeps root's
    // identity.
    std::thread impersonating([] {
        setfsgid(kNobody);
        setfsuid(kNobody);
        int fd = vx::platform::open_runtime_object("event.svc", Sharing::kPrivate,
                                                   ObjectKind::kFifo, O_RDWR | O_NONBLOCK);
        EXPECT_GE(fd, 0);
        close(fd);
        // setfsuid returns the previous id, and -1 is no valid id, so this reads the current one
        // without changing it. It proves the open put the impersonation back.
        EXPECT_EQ(setfsuid(static_cast<uid_t>(-1)), static_cast<int>(kNobody));
        setfsuid(0);
        setfsgid(0);
    });
    impersonating.join();
    // An object made with the thread's impersonated ids would belong to 65534.
    EXPECT_EQ(facts_of(run_ + "/event.svc").st_uid, 0u);
}

}  // namespace
