// Opening a path step by step: which symbolic links are followed, and
// what ends the walk.
#include "platform/path_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using vx::platform::is_root_owned_path;
using vx::platform::open_parent_safely;
using vx::platform::open_path_safely;

namespace {

// An account other than root. chown takes the bare number, so no such user has to exist on the
// machine.
constexpr uid_t kOther = 65534;

// Each test gets its own tree with real/inner/file in it and adds the links, owners and modes it
// needs.
class PathOpen : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/vx-path-open-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        base_ = name;
        // Neither group nor others may write here. A folder open to all would by itself make the
        // walk refuse the links in it, as the "open" folder below shows.
        chmod(base_.c_str(), 0755);
        fs::create_directories(base_ + "/real/inner");
        write_marker(base_ + "/real/inner/file");
    }
    void TearDown() override { fs::remove_all(base_); }

    static void write_marker(const std::string& path) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    // A link, given to `owner` (the link itself, never its target).
    void link(const std::string& target, const std::string& name, uid_t owner = 0) {
        // The target is stored as given, so a relative one is resolved from the folder holding the
        // link, not from the current directory.
        ASSERT_EQ(symlink(target.c_str(), (base_ + "/" + name).c_str()), 0);
        // A new link already belongs to the effective account, so the owner is changed only when
        // another one is asked for.
        if (owner != geteuid()) {
            ASSERT_EQ(lchown((base_ + "/" + name).c_str(), owner, owner), 0);
        }
    }
    // The inode a path opens to, or the errno of the failure.
    static std::pair<ino_t, int> opened(const std::string& path, int flags, uid_t trusted = 0) {
        // The result is an inode rather than a descriptor, so a test can tell which file the walk
        // reached through links. On failure the inode is 0 and errno is read before another call
        // can change it.
        int fd = open_path_safely(path, flags, trusted);
        if (fd < 0) return {0, errno};
        struct stat facts {};
        fstat(fd, &facts);
        close(fd);
        return {facts.st_ino, 0};
    }
    static ino_t inode(const std::string& path) {
        struct stat facts {};
        // stat follows links, so this gives the inode of the final target, the value an accepted
        // walk must end at.
        stat(path.c_str(), &facts);
        return facts.st_ino;
    }

    std::string base_;
};

TEST_F(PathOpen, PlainPathsAndTheLinksOnlyRootCouldHavePlaced) {
    if (geteuid() != 0) GTEST_SKIP() << "links of other accounts need root";
    ino_t inner = inode(base_ + "/real/inner");
    ino_t file = inode(base_ + "/real/inner/file");
    fs::create_directories(base_ + "/others");
    chown((base_ + "/others").c_str(), kOther, kOther);
    fs::create_directories(base_ + "/open");
    // Without the sticky bit, whoever may write a folder can also rename or delete entries they do
    // not own, so root's link in it proves nothing. With 01777 below, only the owner of the entry
    // or of the folder, or root, can do that, and root's link is followed.
    chmod((base_ + "/open").c_str(), 0777);
    fs::create_directories(base_ + "/sticky");
    chmod((base_ + "/sticky").c_str(), 01777);
    link("real", "relative");
    link(base_ + "/real/inner", "absolute");
    link("real", "foreign", kOther);
    link("/", "to-root");
    // From others/ the target "../real" leads to the same real folder as the accepted links, so
    // only the folder's owner makes the difference.
    ASSERT_EQ(symlink("../real", (base_ + "/others/up").c_str()), 0);  // root's, in their folder
    ASSERT_EQ(symlink("../real", (base_ + "/open/up").c_str()), 0);
    ASSERT_EQ(symlink("../real", (base_ + "/sticky/up").c_str()), 0);
    // Exactly one of inode and error is nonzero in each row: the inode the path must open to, or
    // the errno of the refusal.
    struct Case {
        std::string path;
        int flags;
        ino_t inode;  // 0: refused
        int error;
    } cases[] = {
        {base_ + "/real/inner/file", O_RDONLY, file, 0},
        {base_ + "//real/./inner/", O_RDONLY | O_DIRECTORY, inner, 0},
        {base_ + "/real/inner/../inner/file", O_RDONLY, file, 0},
        {base_ + "/relative/inner/file", O_RDONLY, file, 0},
        {base_ + "/absolute", O_RDONLY | O_DIRECTORY, inner, 0},
        {base_ + "/absolute/file", O_RDONLY, file, 0},
        {base_ + "/to-root", O_RDONLY | O_DIRECTORY, inode("/"), 0},
        {base_ + "/sticky/up/inner/file", O_RDONLY, file, 0},
        // Another account could have planted or swapped these.
        {base_ + "/foreign/inner/file", O_RDONLY, 0, ELOOP},
        {base_ + "/others/up/inner/file", O_RDONLY, 0, ELOOP},
        {base_ + "/open/up/inner/file", O_RDONLY, 0, ELOOP},
        // O_NOFOLLOW holds for the last step even for a trusted link.
        {base_ + "/absolute", O_RDONLY | O_NOFOLLOW, 0, ELOOP},
        {base_ + "/absolute", O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0, ENOTDIR},
        {base_ + "/real/missing/file", O_RDONLY, 0, ENOENT},
        {base_ + "/real/inner/file/more", O_RDONLY, 0, ENOTDIR},
        {"relative/path", O_RDONLY, 0, EINVAL},
        {"", O_RDONLY, 0, EINVAL},
    };
    for (const Case& c : cases) {
        auto [got, error] = opened(c.path, c.flags);
        EXPECT_EQ(got, c.inode) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
    // The account a caller acts for may follow its own links in its own
    // folders, and in folders only root may write.
    EXPECT_EQ(opened(base_ + "/foreign/inner/file", O_RDONLY, kOther).first, file);
    // Root creates this link and then gives it away, so link and folder both belong to kOther. It
    // opens when that account is the trusted one, and the same path is refused with ELOOP under
    // the default, root.
    ASSERT_EQ(symlink("../real", (base_ + "/others/own").c_str()), 0);
    lchown((base_ + "/others/own").c_str(), kOther, kOther);
    EXPECT_EQ(opened(base_ + "/others/own/inner/file", O_RDONLY, kOther).first, file);
    EXPECT_EQ(opened(base_ + "/others/own/inner/file", O_RDONLY).second, ELOOP);
}

TEST_F(PathOpen, TheParentIsHeldAndTheLastStepNamed) {
    std::string leaf;
    int fd = open_parent_safely(base_ + "/real/inner/file", &leaf);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(leaf, "file");
    struct stat facts {};
    // Looks the name up relative to the held folder, without following a link in the last step, to
    // show that descriptor and name together reach the file.
    EXPECT_EQ(fstatat(fd, leaf.c_str(), &facts, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_TRUE(S_ISREG(facts.st_mode));
    close(fd);
    // Trailing slashes are dropped: the last step is "inner" and the descriptor holds real, not
    // inner.
    fd = open_parent_safely(base_ + "/real/inner/", &leaf);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(leaf, "inner");
    close(fd);
    // None of these both starts at "/" and ends in a name that can be acted on. "/real" lies
    // outside the test's tree and need not exist, since EINVAL is expected for the form of the
    // path.
    for (const char* bad : {"/", "///", "", "relative", "/real/..", "/real/."}) {
        EXPECT_EQ(open_parent_safely(bad, &leaf), -1) << bad;
        EXPECT_EQ(errno, EINVAL) << bad;
    }
}

// Code root may load or run: root's at every step from "/" (sticky
// folders may be open to all), whatever another account owns or may
// write on the way refusing it.
TEST_F(PathOpen, CodeForRootIsRootsAllTheWayUp) {
    if (geteuid() != 0) GTEST_SKIP() << "files of other accounts need root";
    auto make = [&](const std::string& name, mode_t mode, uid_t owner = 0) {
        write_marker(base_ + "/" + name);
        // The mode given to open() is reduced by the umask, while chmod sets the bits exactly, so
        // 0775 really is writable by the group.
        chmod((base_ + "/" + name).c_str(), mode);
        ASSERT_EQ(chown((base_ + "/" + name).c_str(), owner, owner), 0);
    };
    auto folder = [&](const std::string& name, mode_t mode, uid_t owner = 0) {
        fs::create_directories(base_ + "/" + name);
        chmod((base_ + "/" + name).c_str(), mode);
        ASSERT_EQ(chown((base_ + "/" + name).c_str(), owner, owner), 0);
    };
    // Each entry departs from the accepted layout in one place: the file's owner, its mode, a
    // folder above it, or a link on the way. The sticky folder and root's own link are the
    // variants that must still pass.
    make("real/inner/theirs", 0755, kOther);
    make("real/inner/writable", 0775);
    folder("open", 0777);
    make("open/lib", 0755);
    folder("sticky", 01777);
    make("sticky/lib", 0755);
    folder("others", 0755, kOther);
    folder("others/roots", 0755);
    make("others/roots/lib", 0755);
    link("real/inner/file", "root-link");
    link("real/inner/file", "their-link", kOther);
    // The link is root's and sits in root's folder, but its target passes through others/, so the
    // folders behind a link have to be checked as well.
    link(base_ + "/others/roots/lib", "via-theirs");
    const struct {
        std::string path;
        int error;  // 0: root's alone
    } cases[] = {
        {base_ + "/real/inner/file", 0},
        {base_ + "/sticky/lib", 0},
        {base_ + "/root-link", 0},
        {base_ + "/real/inner/theirs", EPERM},
        {base_ + "/real/inner/writable", EPERM},
        {base_ + "/open/lib", EPERM},
        {base_ + "/others/roots/lib", EPERM},
        {base_ + "/their-link", EPERM},
        {base_ + "/via-theirs", EPERM},
        {base_ + "/real/inner", EISDIR},
        {base_ + "/real/missing", ENOENT},
    };
    for (const auto& c : cases) {
        // Cleared so that an errno left by an earlier row cannot pass for this one's.
        errno = 0;
        EXPECT_EQ(is_root_owned_path(c.path), c.error == 0) << c.path;
        if (c.error != 0) {
            EXPECT_EQ(errno, c.error) << c.path;
        }
    }
    // A relative name is taken from the current directory, checked with it.
    std::string here = fs::current_path();
    // The current directory belongs to the whole process, so it is put back at the end, before
    // TearDown removes the tree.
    fs::current_path(base_ + "/real");
    EXPECT_TRUE(is_root_owned_path("inner/file"));
    fs::current_path(base_ + "/others/roots");
    // lib and the folder holding it are root's, but others/ above them is not, so the check has to
    // go above the current directory.
    EXPECT_FALSE(is_root_owned_path("lib"));
    fs::current_path(here);
}

}  // namespace
