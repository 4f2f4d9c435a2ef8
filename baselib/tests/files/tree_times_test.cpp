// Directory and link times carried from a source tree to a target tree.
#include <baselib/tree_times.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_env.h"

namespace {

using vx::tree_times::Entry;

struct timespec mtime_of(const std::string& path) {
    struct stat facts {};
    EXPECT_EQ(lstat(path.c_str(), &facts), 0) << path;
    return facts.st_mtim;
}

void set_mtime(const std::string& path, time_t seconds, long nanoseconds) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

bool same_time(const std::string& a, const std::string& b) {
    struct timespec x = mtime_of(a), y = mtime_of(b);
    return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
}

// The same small tree on both sides: a nested directory, a file, a link to
// a directory and a dangling link. The source's times are old and carry
// nanoseconds; the target's are those of its making.
class TreeTimes : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const std::string& root : {source(), target()}) {
            ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
            ASSERT_EQ(mkdir((root + "/a").c_str(), 0755), 0);
            ASSERT_EQ(mkdir((root + "/a/b").c_str(), 0755), 0);
            vxtest::write_file(root + "/a/b/file", "x");
            ASSERT_EQ(symlink("../a", (root + "/a/up").c_str()), 0);
            ASSERT_EQ(symlink("nothing here", (root + "/dangling").c_str()), 0);
        }
        long nanoseconds = 123456789;
        for (const char* name : {"a/b", "a/up", "a", "dangling", "."}) {
            set_mtime(source() + "/" + name, 1000000000 + nanoseconds % 1000, nanoseconds);
            ++nanoseconds;
        }
    }
    std::string source() const { return dir_.file("source"); }
    std::string target() const { return dir_.file("target"); }

    vxtest::TempDir dir_;
};

TEST_F(TreeTimes, TargetTakesEverySourceTimeThroughTheListFile) {
    std::vector<Entry> entries;
    ASSERT_TRUE(vx::tree_times::collect(source(), true, &entries));
    EXPECT_EQ(entries.size(), 5u) << "the root, two directories and two links; no file";
    std::string list = dir_.file("times.rpl");
    ASSERT_TRUE(vx::tree_times::write_list(list, entries));
    std::vector<Entry> read;
    ASSERT_TRUE(vx::tree_times::read_list(list, &read));
    // Applied in the order listed (root first): the deepest go first anyway,
    // so setting a directory's time is not undone below it.
    vx::tree_times::Outcome outcome = vx::tree_times::apply(target(), read);
    EXPECT_EQ(outcome.kept, 5);
    EXPECT_EQ(outcome.failed + outcome.skipped + outcome.refused, 0);
    for (const char* name : {".", "a", "a/b", "a/up", "dangling"})
        EXPECT_TRUE(same_time(source() + "/" + name, target() + "/" + name)) << name;
}

// A job that sends a link to a directory as that directory: the link is
// listed as the directory it points to, with that directory's time, and
// what lies below it is listed too. A link to a folder above it (here
// a/up, and the root's own in the entered copy), one out of the tree and
// one to nothing stay links; a pair of folders whose links point at each
// other is entered once on each way.
TEST_F(TreeTimes, LinksToDirectoriesEnteredAsTheWalkEntersThem) {
    std::string outside = dir_.file("outside");
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((source() + "/c").c_str(), 0755), 0);
    ASSERT_EQ(symlink("a", (source() + "/to a").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (source() + "/out").c_str()), 0);
    ASSERT_EQ(symlink("../../c", (source() + "/a/b/to c").c_str()), 0);
    ASSERT_EQ(symlink("../a/b", (source() + "/c/to b").c_str()), 0);
    std::vector<Entry> entries;
    ASSERT_TRUE(vx::tree_times::collect(source(), true, &entries, true));
    std::vector<std::string> listed;
    for (const Entry& entry : entries)
        listed.push_back(std::string(1, entry.kind) + " " + entry.name);
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> expected = {
        "d .",       "d a",           "d a/b",      "d a/b/to c",    "d c",
        "d c/to b",  "d to a",        "d to a/b",   "d to a/b/to c", "l a/b/to c/to b",
        "l a/up",    "l c/to b/to c", "l dangling", "l out",         "l to a/b/to c/to b",
        "l to a/up",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    for (const Entry& entry : entries)
        if (entry.name == "to a") {
            struct timespec a = mtime_of(source() + "/a");
            EXPECT_EQ(entry.seconds, a.tv_sec);
            EXPECT_EQ(entry.nanoseconds, a.tv_nsec);
        }
    // Without it the links stay links.
    ASSERT_TRUE(vx::tree_times::collect(source(), true, &entries));
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const Entry& entry) { return entry.kind == 'd'; }),
              4);
}

TEST_F(TreeTimes, WithoutRecursionOnlyTheRoot) {
    std::vector<Entry> entries;
    ASSERT_TRUE(vx::tree_times::collect(source(), false, &entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, ".");
    EXPECT_FALSE(vx::tree_times::collect(source() + "/a/b/file", true, &entries));
}

// A link the target holds where the source has a directory is not
// followed: the directory it leads to keeps its time.
TEST_F(TreeTimes, LinksInTheTargetAreNeverFollowed) {
    std::string outside = dir_.file("outside");
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((outside + "/b").c_str(), 0755), 0);
    set_mtime(outside, 2000000000, 0);
    set_mtime(outside + "/b", 2000000000, 0);
    ASSERT_EQ(system(("rm -r '" + target() + "/a'").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (target() + "/a").c_str()), 0);
    std::vector<Entry> entries = {{'d', 5, 0, "a/b"}, {'d', 5, 0, "a"}};
    vx::tree_times::Outcome outcome = vx::tree_times::apply(target(), entries);
    EXPECT_EQ(outcome.kept, 0);
    EXPECT_EQ(outcome.skipped, 2) << "a link where a directory was listed";
    EXPECT_EQ(mtime_of(outside).tv_sec, 2000000000);
    EXPECT_EQ(mtime_of(outside + "/b").tv_sec, 2000000000);
}

TEST_F(TreeTimes, NamesLeavingTheTreeAreRefusedAndAbsentOnesSkipped) {
    set_mtime(dir_.path(), 2000000000, 0);
    std::vector<Entry> entries = {
        {'d', 5, 0, ".."},      {'d', 5, 0, "a/../.."},  {'d', 5, 0, "/tmp"},
        {'d', 5, 0, "a//b"},    {'d', 5, 0, "a/"},       {'d', 5, 0, "a/\x01"},
        {'d', 5, 0, "missing"}, {'d', 5, 0, "a/b/file"}, {'l', 5, 0, "a/b"}};
    vx::tree_times::Outcome outcome = vx::tree_times::apply(target(), entries);
    EXPECT_EQ(outcome.refused, 6);
    EXPECT_EQ(outcome.skipped, 3) << "absent, a file, a directory listed as a link";
    EXPECT_EQ(outcome.kept, 0);
    EXPECT_EQ(mtime_of(dir_.path()).tv_sec, 2000000000);
}

TEST_F(TreeTimes, MalformedListsAreRefusedWhole) {
    for (const char* text :
         {"d 1 2\n", "x 1 2 a\n", "d one 2 a\n", "d 1 1000000000 a\n", "d 1 2 a\nd 1 -1 b\n"}) {
        SCOPED_TRACE(text);
        vxtest::write_file(dir_.file("bad.rpl"), text);
        std::vector<Entry> entries;
        EXPECT_FALSE(vx::tree_times::read_list(dir_.file("bad.rpl"), &entries));
    }
    std::vector<Entry> entries;
    EXPECT_FALSE(vx::tree_times::read_list(dir_.file("absent.rpl"), &entries));
    vxtest::write_file(dir_.file("spaces.rpl"), "l 7 8 a name  with spaces\n");
    ASSERT_TRUE(vx::tree_times::read_list(dir_.file("spaces.rpl"), &entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "a name  with spaces");
    EXPECT_EQ(entries[0].nanoseconds, 8);
}

}  // namespace
