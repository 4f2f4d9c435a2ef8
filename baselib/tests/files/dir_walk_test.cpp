// Directory tree walk: order, names relative to the root, links, failures.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"
#include "process_checks.h"
#include "test_env.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

using vxtest::as_unprivileged;

// Walks directory trees with directory_build_list and reads the result back, whole through
// dir_get_dir_list or name by name through directory_next_dir. The list holds only real
// directories below the root, named relative to it, each parent ahead of its children. It belongs
// to the calling thread and stays until a new walk or directory_init replaces it, so TearDown
// calls directory_clean after each test.
class DirWalkTest : public ::testing::Test {
  protected:
    void SetUp() override { err_clear_error_stack(); }
    void TearDown() override { directory_clean(); }

    // mkdir makes one level at a time, so parents must stand before their children in the list. A
    // failing ASSERT leaves only this helper, not the test that called it.
    void mkdirs(std::initializer_list<const char*> names) {
        for (const char* name : names) ASSERT_EQ(mkdir(dir.file(name).c_str(), 0755), 0) << name;
    }

    // Copies the names into strings, so they stay valid when a later walk replaces the list.
    static std::vector<std::string> listed() {
        int count = -1;
        char** names = dir_get_dir_list(&count);
        return std::vector<std::string>(names, names + count);
    }

    vxtest::TempDir dir;
};

// Each directory comes right before the directories below it.
void expect_depth_first(const std::vector<std::string>& names) {
    // Looks up the parent of each nested name among the earlier names, then requires everything
    // between the two to lie below that parent. For a, b, a/x the parent of a/x is found at 0, but
    // b stands between and does not begin with "a/", so the check fails.
    for (size_t i = 0; i < names.size(); ++i) {
        size_t cut = names[i].rfind('/');
        if (cut == std::string::npos) continue;
        std::string parent = names[i].substr(0, cut);
        auto at = std::find(names.begin(), names.begin() + static_cast<long>(i), parent);
        ASSERT_NE(at, names.begin() + static_cast<long>(i)) << names[i] << " before its parent";
        for (auto between = at + 1; between != names.begin() + static_cast<long>(i); ++between) {
            // rfind with position 0 can match only at the start, which makes it a prefix test. The
            // slash keeps a name like "ab" from counting as below "a".
            EXPECT_EQ(between->rfind(parent + "/", 0), 0u) << *between << " inside " << parent;
        }
    }
}

TEST_F(DirWalkTest, ListsDirectoriesDepthFirstRelativeToTheRoot) {
    mkdirs({"a", "b", "a/x", "a/x/deep", "b/y"});
    vxtest::write_file(dir.file("a/file"), "not a directory");
    // A trailing slash on the root must not change the names or leave them with a leading slash.
    for (std::string root : {dir.path(), dir.path() + "/"}) {
        ASSERT_EQ(directory_build_list(root.c_str()), 1);
        std::vector<std::string> names = listed();
        EXPECT_THAT(names, UnorderedElementsAre("a", "a/x", "a/x/deep", "b", "b/y"));
        expect_depth_first(names);
    }

    char name[DIR_NAME_BUFFER_SIZE];
    std::vector<std::string> read;
    while (directory_next_dir(name) == 1) read.emplace_back(name);
    // Reading name by name does not use the list up: all five names are still there afterwards, in
    // the same order.
    EXPECT_EQ(read, listed());
    EXPECT_EQ(directory_next_dir(name), 0);
}

TEST_F(DirWalkTest, EmptyRootWalksTheCurrentDirectory) {
    mkdirs({"sub", "sub/inner"});
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // The result is checked only after the old directory is back, since the current directory
    // counts for the whole process.
    int result = directory_build_list("");
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(result, 1);
    // A fixed order can be expected because the names form a single chain of parent and child.
    EXPECT_THAT(listed(), ElementsAre("sub", "sub/inner"));
}

TEST_F(DirWalkTest, MissingRootFailsAndEmptyRootSucceedsEmpty) {
    // A root that cannot be opened gives 0, an error naming the path and an empty list. The root
    // below that holds only a file gives 1 and an empty list.
    EXPECT_EQ(directory_build_list(dir.file("missing").c_str()), 0);
    EXPECT_THAT(err_get_error_msg(), ::testing::HasSubstr("missing"));
    EXPECT_THAT(listed(), IsEmpty());

    vxtest::write_file(dir.file("only a file"), "");
    ASSERT_EQ(directory_build_list(dir.path().c_str()), 1);
    EXPECT_THAT(listed(), IsEmpty());
    char name[DIR_NAME_BUFFER_SIZE];
    EXPECT_EQ(directory_next_dir(name), 0);
}

TEST_F(DirWalkTest, NeverEntersOrListsSymbolicLinks) {
    mkdirs({"real", "real/inside"});
    // A cycle back to the root and a link out of the tree.
    ASSERT_EQ(symlink(dir.path().c_str(), dir.file("real/loop").c_str()), 0);
    ASSERT_EQ(symlink("/", dir.file("out").c_str()), 0);
    // Following the first link would lead round in a circle, and following the second would list
    // the whole file system.
    ASSERT_EQ(directory_build_list(dir.path().c_str()), 1);
    EXPECT_THAT(listed(), ElementsAre("real", "real/inside"));
}

TEST_F(DirWalkTest, UnreadableSubdirectoryIsPassedOver) {
    mkdirs({"open", "closed", "closed/hidden"});
    // Permission bits do not hold back root, so the body has to run without privileges. It reports
    // through its return value, which is checked outside.
    bool passed = as_unprivileged(dir.path(), [&] {
        chmod(dir.file("closed").c_str(), 0);
        int result = directory_build_list(dir.path().c_str());
        // The mode is restored before anything is compared, so the tree can be removed whatever
        // the outcome.
        chmod(dir.file("closed").c_str(), 0755);
        std::vector<std::string> names = listed();
        // The order of siblings is up to the file system. The closed directory itself is listed,
        // only its contents are missing, and the walk still counts as a success.
        std::sort(names.begin(), names.end());
        return result == 1 && names == std::vector<std::string>{"closed", "open"};
    });
    EXPECT_TRUE(passed);
}

TEST_F(DirWalkTest, ManyDirectoriesAndANewWalkReplacesTheList) {
    for (int i = 0; i < 250; ++i) {
        ASSERT_EQ(mkdir(dir.file("d" + std::to_string(i)).c_str(), 0755), 0);
    }
    ASSERT_EQ(directory_build_list(dir.path().c_str()), 1);
    EXPECT_EQ(listed().size(), 250u);
    mkdirs({"d7/x"});
    // The second walk starts at d7, so the name is "x" and not "d7/x", and none of the 250 earlier
    // names remain.
    ASSERT_EQ(directory_build_list(dir.file("d7").c_str()), 1);
    EXPECT_THAT(listed(), ElementsAre("x"));
    directory_init();
    EXPECT_THAT(listed(), IsEmpty());
}

TEST_F(DirWalkTest, NamesPastTheLengthLimitEndTheWalk) {
    // 45 nested 200-character names pass the 7800-character limit.
    std::string element(200, 'n');
    // The chain grows to 45 * 201 = 9045 characters, more than one path given to the system may
    // have. mkdirat and openat take one short name relative to the directory above it, so the
    // total length does not matter.
    int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 45; ++i) {
        ASSERT_EQ(mkdirat(fd, element.c_str(), 0755), 0);
        int next = openat(fd, element.c_str(), O_RDONLY | O_DIRECTORY);
        // The parent is closed once its child is open, so at most two descriptors of the chain are
        // held at a time.
        close(fd);
        fd = next;
        ASSERT_GE(fd, 0);
    }
    close(fd);
    EXPECT_EQ(directory_build_list(dir.path().c_str()), 0);
    EXPECT_THAT(err_get_error_msg(), ::testing::HasSubstr("too long"));
    std::vector<std::string> names = listed();
    // Names found before the limit stay in the list although the walk failed. With k elements the
    // path is the root plus 201 * k characters, so a root of 20 characters leaves room for 38
    // names; 30 allows for a longer root.
    EXPECT_GT(names.size(), 30u);
    for (const std::string& name : names) EXPECT_LE(dir.path().size() + 1 + name.size(), 7800u);
    // rm walks names of any length.
    std::string cleanup = "rm -rf '" + dir.file(element) + "'";
    ASSERT_EQ(system(cleanup.c_str()), 0);
}

TEST_F(DirWalkTest, ListsBelongToTheirThread) {
    mkdirs({"mine"});
    ASSERT_EQ(directory_build_list(dir.path().c_str()), 1);
    int other_count = -1;
    // The other thread has made no walk and gets a count of 0; the starting value of -1 shows that
    // the call wrote it.
    std::thread([&] { dir_get_dir_list(&other_count); }).join();
    EXPECT_EQ(other_count, 0);
    EXPECT_THAT(listed(), ElementsAre("mine"));
}

}  // namespace
