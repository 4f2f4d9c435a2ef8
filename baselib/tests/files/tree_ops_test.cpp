// Directory trees: removal, delete lists and their reports, copies, mount
// points; links inside trees are never followed.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "baselib.h"
#include "process_checks.h"
#include "test_env.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using vxtest::as_unprivileged;

// lstat looks at the entry itself, so a link whose target is gone still exists here. Any lstat
// failure counts as absence.
bool exists(const std::string& path) {
    struct stat facts;
    return lstat(path.c_str(), &facts) == 0;
}

bool is_link(const std::string& path) {
    struct stat facts;
    return lstat(path.c_str(), &facts) == 0 && S_ISLNK(facts.st_mode);
}

// The mask keeps the set-id and sticky bits along with the permissions. A path that cannot be
// examined gives 0, which no expected mode in these tests equals.
mode_t mode_of(const std::string& path) {
    struct stat facts;
    return lstat(path.c_str(), &facts) == 0 ? facts.st_mode & 07777 : 0;
}

// GoogleTest builds a new fixture object for each test, so every test has its own dir member and
// lays out its files below it.
class TreeOpsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Messages left by earlier calls could otherwise satisfy a later HasSubstr check.
        err_clear_error_stack();
        // Something outside every tree that links point at.
        mkdirs({"outside", "outside/keep"});
        vxtest::write_file(dir.file("outside/keep/file"), "precious");
    }

    // Parents must be listed before their children, since mkdir makes one level. A failed ASSERT
    // leaves only this helper, not the calling test.
    void mkdirs(std::initializer_list<const char*> names) {
        for (const char* name : names) ASSERT_EQ(mkdir(dir.file(name).c_str(), 0755), 0) << name;
    }

    // tree/{a/{x,y/}, f (read-only), dirlink -> outside, filelink -> outside/keep/file}
    std::string make_tree() {
        // The tree must not exist yet: a second call in the same test first needs the old one
        // gone, or mkdir fails with EEXIST.
        mkdirs({"tree", "tree/a", "tree/a/y"});
        vxtest::write_file(dir.file("tree/a/x"), "x");
        vxtest::write_file(dir.file("tree/f"), "f");
        // Unlinking depends on the folder's permissions and not on the file's, so this mode must
        // not stop a removal.
        chmod(dir.file("tree/f").c_str(), 0444);
        EXPECT_EQ(symlink(dir.file("outside").c_str(), dir.file("tree/dirlink").c_str()), 0);
        EXPECT_EQ(symlink(dir.file("outside/keep/file").c_str(), dir.file("tree/filelink").c_str()),
                  0);
        return dir.file("tree");
    }

    void expect_outside_intact() {
        EXPECT_EQ(vxtest::read_file(dir.file("outside/keep/file")), "precious");
    }

    vxtest::TempDir dir;
};

TEST_F(TreeOpsTest, RmdirRemovesOnlyEmptyDirectories) {
    mkdirs({"empty", "full"});
    vxtest::write_file(dir.file("full/x"), "");
    EXPECT_EQ(gf_rmdir(dir.file("empty").c_str()), 1);
    EXPECT_FALSE(exists(dir.file("empty")));

    EXPECT_EQ(gf_rmdir(dir.file("full").c_str()), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("failed to remove directory"));
    // The system's error code stays available beside the message, and tells a non-empty directory
    // from a missing one where the return value is 0 for both.
    EXPECT_EQ(gf_get_last_system_error(GF_NO_HANDLE), ENOTEMPTY);
    EXPECT_EQ(gf_rmdir(dir.file("missing").c_str()), 0);
    EXPECT_EQ(gf_get_last_system_error(GF_NO_HANDLE), ENOENT);
}

TEST_F(TreeOpsTest, RemoveRecursiveRemovesLinksNotWhatTheyName) {
    std::string tree = make_tree();
    // The last argument decides about the top folder: 0 empties it and keeps it, 1 removes it as
    // well.
    ASSERT_EQ(gf_remove_recursive(tree.c_str(), 0), 1) << err_get_error_msg();
    EXPECT_TRUE(exists(tree));
    EXPECT_FALSE(exists(tree + "/a"));
    EXPECT_FALSE(exists(tree + "/f"));
    EXPECT_FALSE(exists(tree + "/dirlink"));
    expect_outside_intact();

    // A plain rmdir succeeds only on an empty directory, so this also proves that no entry was
    // left behind, and it clears the way for make_tree.
    ASSERT_EQ(rmdir(tree.c_str()), 0);
    make_tree();
    ASSERT_EQ(gf_remove_recursive((tree + "/").c_str(), 1), 1) << err_get_error_msg();
    EXPECT_FALSE(exists(tree));
    expect_outside_intact();
}

TEST_F(TreeOpsTest, RemoveRecursiveOfALinkRemovesTheLinkAlone) {
    std::string link = dir.file("link");
    ASSERT_EQ(symlink(dir.file("outside").c_str(), link.c_str()), 0);
    EXPECT_EQ(gf_remove_recursive(link.c_str(), 0), 0);  // nothing below a link is ours
    EXPECT_TRUE(is_link(link));
    // In ordinary path lookup a trailing slash leads through the link to the directory. Here the
    // link itself must go and its target stay.
    EXPECT_EQ(gf_remove_recursive((link + "/").c_str(), 1), 1);
    EXPECT_FALSE(exists(link));
    expect_outside_intact();

    err_clear_error_stack();
    EXPECT_EQ(gf_remove_recursive(dir.file("missing").c_str(), 1), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("error searching for filespec"));
}

TEST_F(TreeOpsTest, RemoveRecursiveAtActsInTheDirectoryHeldWhateverItsNameBecomes) {
    mkdirs({"held", "held/tree", "held/tree/sub"});
    vxtest::write_file(dir.file("held/tree/sub/x"), "x");
    // The descriptor refers to the directory and not to its name, so it still leads there after
    // the rename. O_PATH is enough for use as the base of the *at calls.
    int held = open(dir.file("held").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // Its name now leads elsewhere: to a tree that must stay.
    ASSERT_EQ(rename(dir.file("held").c_str(), dir.file("moved").c_str()), 0);
    mkdirs({"outside/tree"});
    // The old path now resolves to outside, which has a "tree" of its own. A removal that looked
    // up held/tree by path would delete that one.
    ASSERT_EQ(symlink(dir.file("outside").c_str(), dir.file("held").c_str()), 0);
    EXPECT_EQ(gf_remove_recursive_at(held, "tree", dir.file("held/tree").c_str(), 1), 1)
        << err_get_error_msg();
    EXPECT_FALSE(exists(dir.file("moved/tree")));
    EXPECT_TRUE(exists(dir.file("outside/tree")));
    expect_outside_intact();
    err_clear_error_stack();
    // The tree is already gone from the held directory, so this fails. The third argument need not
    // be a path that exists; it supplies the name shown in the error.
    EXPECT_EQ(gf_remove_recursive_at(held, "tree", "named in the error", 1), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("named in the error"));
    close(held);
}

TEST_F(TreeOpsTest, RemoveRecursiveEmptiesTheOwnersReadOnlyFolders) {
    // The owner gives itself write on its 0555 folders for the removal.
    std::string tree = make_tree();
    // Root is not held back by write bits, so the 0555 folders are a real obstacle only when the
    // removal runs without privileges.
    bool passed = as_unprivileged(dir.path(), [&] {
        chmod((tree + "/a/y").c_str(), 0555);
        chmod((tree + "/a").c_str(), 0555);
        chmod(tree.c_str(), 0555);
        int result = gf_remove_recursive(tree.c_str(), 0);
        // The kept top folder must have its 0555 mode back afterwards; the write permission is
        // given only for the run.
        return result == 1 && exists(tree) && mode_of(tree) == 0555 && !exists(tree + "/a");
    });
    EXPECT_TRUE(passed);
    expect_outside_intact();
}

TEST_F(TreeOpsTest, RemoveRecursiveStopsAtAnEntryItCannotRemove) {
    // An entry in a folder of another account stays, and the folder too.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the folder to another account";
    std::string tree = make_tree();
    ASSERT_EQ(std::system(("chown -R 65534:65534 '" + dir.path() + "'").c_str()), 0);
    // Removing an entry needs write permission on its folder. With "a" owned by root at 0755, the
    // other account can list it but neither remove x or y from it nor change its mode.
    ASSERT_EQ(chown((tree + "/a").c_str(), 0, 0), 0);
    // Giving up root cannot be undone within the process, so a child does it and the parent keeps
    // its rights for the later checks.
    pid_t child = fork();
    if (child == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it. Exit code 2 marks a failed switch, 1 a wrong result and 0 success.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        int result = gf_remove_recursive(tree.c_str(), 0);
        std::string text = err_get_error_msg();
        // The error must name something inside "a"; either entry will do, as the order in which a
        // directory is read is not fixed. _exit ends the child without running the fixture's
        // destructors, so the parent's files are not cleaned up early.
        _exit(result == 0 && text.find(tree + "/a/") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(exists(tree + "/a/x"));
    // The failed attempt must not leave the folder with altered permissions.
    EXPECT_EQ(mode_of(tree + "/a"), 0755);
    expect_outside_intact();
}

// ---- delete lists ----

class DeleteListTest : public TreeOpsTest {
  protected:
    void SetUp() override {
        // The base layout comes first: it creates the outside folder that dirlink points at and
        // clears the error stack.
        TreeOpsTest::SetUp();
        mkdirs({"empty", "full", "full/inner"});
        vxtest::write_file(dir.file("full/inner/x"), "");
        vxtest::write_file(dir.file("file"), "");
        ASSERT_EQ(symlink(dir.file("outside").c_str(), dir.file("dirlink").c_str()), 0);
    }

    // Runs a list of the policy and the names; the report's text.
    int run(const std::string& policy, const std::vector<std::string>& names) {
        // The first line of a list is its policy, and every later line is one name.
        std::string text = policy + "\n";
        for (const std::string& name : names) text += name + "\n";
        vxtest::write_file(list, text);
        // -1 is no possible count, so a call that leaves the counters unset cannot pass for one
        // that removed nothing.
        files = dirs = -1;
        err_clear_error_stack();
        return gf_delete_from_list_make_report_2(list.c_str(), report.c_str(), &files, &dirs);
    }

    // Names that cannot be removed stand before and between those that can, with a blank line in
    // the middle, so the later removals show that the run went on.
    std::vector<std::string> names() {
        return {dir.file("missing"), dir.file("file"), dir.file("full"), "",
                dir.file("dirlink"), dir.file("empty")};
    }

    // The initializers use dir, which works because the base class is constructed before these
    // members.
    std::string list = dir.file("delete.lst");
    std::string report = dir.file("report.txt");
    int files = -1;
    int dirs = -1;
};

TEST_F(DeleteListTest, IgnoreAllGoesOnAndReportsEveryName) {
    ASSERT_EQ(run("IGNORE_ALL_DELETE_ERRORS", names()), 1);
    EXPECT_EQ(files, 2);  // the file and the link
    EXPECT_EQ(dirs, 1);
    EXPECT_TRUE(exists(dir.file("full/inner/x")));
    EXPECT_FALSE(exists(dir.file("dirlink")));
    expect_outside_intact();

    std::string text = vxtest::read_file(report);
    EXPECT_THAT(text, testing::StartsWith("Deletion started at "));
    EXPECT_THAT(text,
                HasSubstr("      File/directory <" + dir.file("missing") + "> was not found\n"));
    EXPECT_THAT(text, HasSubstr("      File <" + dir.file("file") + "> successfully removed \n"));
    EXPECT_THAT(text, HasSubstr("failed to remove directory <" + dir.file("full") + ">"));
    EXPECT_THAT(text, HasSubstr("Directory not empty \n"));
    EXPECT_THAT(text,
                HasSubstr("      Directory <" + dir.file("empty") + "> successfully removed \n"));
    // Only the non-empty folder counts as not removed. The missing name is reported but not
    // counted, and the blank line adds nothing.
    EXPECT_THAT(text, HasSubstr("\n            Directories removed: 1 \n"
                                "            Files removed:       2 \n"
                                "            Items not removed:   1 \n\n\nDeletion ended at   "));
}

// A file's unfinished copies (either engine's) made for the job the policy
// line names go with it, also when only they are left; another file's, a
// folder's, another job's and names only like them stay, and the report and
// its counts name the listed files alone. A list that names no job takes
// nothing for its copies.
TEST_F(DeleteListTest, AFilesPartialCopiesGoWithIt) {
    // The engines' tags of the jobs "nightly" and "weekly".
    const std::string t = ".5d9cff89";
    const std::string other = ".c43929a4";
    // This folder bears the name of a partial copy of "kept". It is a directory, so it must
    // survive although d/kept is listed.
    mkdirs({"d", "d/.kept.5d9cff89.zlpart"});
    // There is no d/b, only its partial copy, which has to go all the same.
    std::vector<std::string> gone = {"d/a", "d/.a" + t + ".zlpart", "d/.a" + t + ".vxpart.1.2.3",
                                     "d/.b" + t + ".zlpart", "d/kept"};
    // Each name misses by one thing: another file's name that merely begins with "a", a file that
    // is not listed, no job tag, or a different job's tag.
    std::vector<std::string> kept = {"d/.ab" + t + ".zlpart", "d/c",     "d/.c" + t + ".zlpart",
                                     "d/.a.zlpart",           "d/.a.vxpart.1.2.3",
                                     "d/.a" + other + ".zlpart"};
    for (const std::vector<std::string>* names : {&gone, &kept})
        for (const std::string& name : *names) vxtest::write_file(dir.file(name), "x");
    // The policy line takes the tag without its leading dot, which is why substr(1) is used.
    ASSERT_EQ(run("IGNORE_ALL_DELETE_ERRORS partial_copies=" + t.substr(1),
                  {dir.file("d/a"), dir.file("d/b"), dir.file("d/kept")}),
              1);
    // Five files disappear but two are counted, d/a and d/kept: partial copies are not counted,
    // and d/b was never there.
    EXPECT_EQ(files, 2);
    for (const std::string& name : gone) EXPECT_FALSE(exists(dir.file(name))) << name;
    // Added only now because the loop above writes a file at every kept name, and this one is a
    // directory.
    kept.push_back("d/.kept" + t + ".zlpart");
    for (const std::string& name : kept) EXPECT_TRUE(exists(dir.file(name))) << name;
    EXPECT_THAT(vxtest::read_file(report), testing::Not(HasSubstr("part")));

    vxtest::write_file(dir.file("d/c"), "x");
    // Without partial_copies on the policy line only d/c itself goes, although a tagged copy lies
    // beside it.
    ASSERT_EQ(run("IGNORE_ALL_DELETE_ERRORS", {dir.file("d/c")}), 1);
    EXPECT_TRUE(exists(dir.file("d/.c" + t + ".zlpart")));
}

TEST_F(DeleteListTest, NamesInTheOwnersReadOnlyFoldersAreRemovedAndTheFoldersKeepTheirMode) {
    bool passed = as_unprivileged(dir.path(), [&] {
        // Removing x needs write on full/inner, and removing inner needs write on full, so both
        // read-only folders are in the way. x is listed first so that inner is empty when its turn
        // comes.
        chmod(dir.file("full/inner").c_str(), 0555);
        chmod(dir.file("full").c_str(), 0555);
        int result =
            run("ignore_all_delete_errors", {dir.file("full/inner/x"), dir.file("full/inner")});
        return result == 1 && files == 1 && dirs == 1 && !exists(dir.file("full/inner")) &&
               mode_of(dir.file("full")) == 0555 &&
               vxtest::read_file(report).find("Items not removed:   0 \n") != std::string::npos;
    });
    EXPECT_TRUE(passed);
}

// The folder with contents is listed first and the empty one second, so whether "empty" survives
// tells if the run went on after the failure.
TEST_F(DeleteListTest, PoliciesDecideWhereARunStops) {
    struct Case {
        const char* policy;
        int result;
        bool full_removed;
        bool empty_removed;  // named after the non-empty directory
    } cases[] = {
        {"ignore_non_empty_dir", 1, false, true},
        {"abort_all_delete_errors", 0, false, false},
        {"remove_recursive_ignore_all", 1, true, true},
        {"remove_recursive_abort_all_delete_errors", 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        // The results are not checked, since either folder may be left over from the previous case
        // and EEXIST is then expected.
        mkdir(dir.file("empty").c_str(), 0755);
        mkdir(dir.file("full").c_str(), 0755);
        vxtest::write_file(dir.file("full/x"), "");
        EXPECT_EQ(run(c.policy, {dir.file("full"), dir.file("empty")}), c.result);
        EXPECT_EQ(exists(dir.file("full")), !c.full_removed);
        EXPECT_EQ(exists(dir.file("empty")), !c.empty_removed);
        std::string text = vxtest::read_file(report);
        // The closing line is written only when a run reaches its end, so an aborted report can be
        // told by its absence.
        EXPECT_EQ(text.find("Deletion ended") != std::string::npos, c.result == 1);
        if (c.result == 1) {
            // Only listed directories are counted: in the first recursive case full/inner goes
            // too, yet the count is 2, for full and empty.
            EXPECT_EQ(dirs, (c.full_removed ? 1 : 0) + (c.empty_removed ? 1 : 0));
        }
        // The next case must not find the closing line of this report.
        std::remove(report.c_str());
    }
}

TEST_F(DeleteListTest, AFailedFileDeletionStopsAllButTheIgnoringPolicies) {
    // A missing file would not do, because that is reported as not found and stops nothing. 8000
    // bytes exceed the system's limits for a name and a path, so the call really fails, for root
    // as well.
    std::string too_long = "/" + std::string(8000, 'n');
    for (const char* policy : {"ignore_non_empty_dir", "abort_all_delete_errors",
                               "remove_recursive_abort_all_delete_errors"}) {
        vxtest::write_file(dir.file("file"), "");
        EXPECT_EQ(run(policy, {too_long, dir.file("file")}), 0) << policy;
        EXPECT_TRUE(exists(dir.file("file"))) << policy;
    }
    // The file is still there from the last round of the loop, and now the run has to get past the
    // bad name to it.
    EXPECT_EQ(run("remove_recursive_ignore_all", {too_long, dir.file("file")}), 1);
    EXPECT_FALSE(exists(dir.file("file")));
}

TEST_F(DeleteListTest, UnknownPolicyDeletesNothingAndEmptyListSucceeds) {
    EXPECT_EQ(run("delete_everything", {dir.file("file")}), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("unknown format <delete_everything>"));
    EXPECT_TRUE(exists(dir.file("file")));

    // A list without even a policy line is a success with nothing to do, while a list that cannot
    // be opened is a failure.
    vxtest::write_file(list, "");
    EXPECT_EQ(gf_delete_from_list(list.c_str()), 1);
    EXPECT_EQ(gf_delete_from_list(dir.file("no list").c_str()), 0);
    // With Windows line ends the carriage return must be dropped from both lines, or the policy
    // would be unknown and the name would not match the file.
    vxtest::write_file(list, "ignore_all_delete_errors\r\n" + dir.file("file") + "\r\n");
    EXPECT_EQ(gf_delete_from_list_make_report(list.c_str(), report.c_str()), 1);
    EXPECT_FALSE(exists(dir.file("file")));
}

// ---- copies ----

TEST_F(TreeOpsTest, CopyDirRecreatesTheTreeAndCopiesLinksAsLinks) {
    std::string tree = make_tree();
    std::string copy = dir.file("copy");
    ASSERT_EQ(gf_copy_dir(tree.c_str(), copy.c_str(), 0750, 1), 1) << err_get_error_msg();
    // The given protection applies to every directory made, nested ones included, and not the 0755
    // of the source.
    EXPECT_EQ(mode_of(copy), 0750u);
    EXPECT_EQ(mode_of(copy + "/a/y"), 0750u);
    EXPECT_EQ(vxtest::read_file(copy + "/a/x"), "x");
    EXPECT_EQ(vxtest::read_file(copy + "/f"), "f");
    EXPECT_TRUE(is_link(copy + "/dirlink"));
    EXPECT_TRUE(is_link(copy + "/filelink"));
    EXPECT_FALSE(exists(copy + "/dirlink/keep/file/.."));

    // Copying again replaces what is there, links included.
    ASSERT_EQ(gf_copy_dir(tree.c_str(), copy.c_str(), 0750, 1), 1) << err_get_error_msg();
    EXPECT_TRUE(is_link(copy + "/dirlink"));

    std::string flat = dir.file("flat");
    // With 0 as the last argument only the entries directly in the tree are copied, and its
    // subfolders are left out.
    ASSERT_EQ(gf_copy_dir(tree.c_str(), flat.c_str(), 0700, 0), 1) << err_get_error_msg();
    EXPECT_TRUE(exists(flat + "/f"));
    EXPECT_FALSE(exists(flat + "/a"));
}

TEST_F(TreeOpsTest, CopyDirNeverWritesThroughALinkInTheTarget) {
    std::string tree = make_tree();
    std::string copy = dir.file("copy");
    mkdirs({"copy"});
    // The source has a real folder "a" where the target has a link to one. Accepting the link as a
    // directory would put x into outside.
    ASSERT_EQ(symlink(dir.file("outside").c_str(), (copy + "/a").c_str()), 0);
    EXPECT_EQ(gf_copy_dir(tree.c_str(), copy.c_str(), 0755, 1), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("directory does not exist"));
    EXPECT_FALSE(exists(dir.file("outside/x")));
}

TEST_F(TreeOpsTest, CopyDirRefusesBadArguments) {
    std::string tree = make_tree();
    vxtest::write_file(dir.file("plain"), "");
    struct Case {
        const char* from;
        const char* to;
        int32_t protection;
        const char* message;
    } cases[] = {
        {nullptr, "x", 0755, "<gf_copy_dir>/<from_path>"},
        {"x", nullptr, 0755, "<gf_copy_dir>/<to_path>"},
        {tree.c_str(), "x", 01777, "<path_protection>"},
        {tree.c_str(), "x", -1, "<path_protection>"},
        {"/nonexistent-source", "x", 0755, "failed to find directory </nonexistent-source>"},
    };
    for (const Case& c : cases) {
        err_clear_error_stack();
        EXPECT_EQ(gf_copy_dir(c.from, c.to, c.protection, 1), 0) << c.message;
        EXPECT_THAT(err_get_error_msg(), HasSubstr(c.message));
    }
    std::string plain = dir.file("plain");
    EXPECT_EQ(gf_copy_dir(tree.c_str(), plain.c_str(), 0755, 1), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("<" + plain + ">, directory does not exist"));
}

// ---- skeletons ----

class SkeletonTest : public TreeOpsTest {
  protected:
    // "/src" is only a prefix to take off and is not created by these tests: "/src/a/b" becomes
    // a/b below the target. An empty protection or program means that none is given.
    int make(const std::string& lines, const char* protection = "", const char* program = "") {
        vxtest::write_file(list, lines);
        err_clear_error_stack();
        return gf_make_path_from_list(list.c_str(), "/src", target.c_str(), protection, program, "",
                                      "", "", "", "");
    }

    std::string list = dir.file("skeleton.lst");
    std::string target = dir.file("target");
};

TEST_F(SkeletonTest, MakesTheListedDirectoriesBelowTheTarget) {
    // An empty list succeeds without creating even the target itself.
    EXPECT_EQ(make(""), 1);
    EXPECT_FALSE(exists(target));

    ASSERT_EQ(make("/src/a/b\n/src/c\n", "750"), 1) << err_get_error_msg();
    EXPECT_EQ(mode_of(target + "/a/b"), 0750u);
    EXPECT_EQ(mode_of(target + "/c"), 0750u);
    ASSERT_EQ(make("/src/d\n"), 1);
    // Without a protection the directories are private to their owner.
    EXPECT_EQ(mode_of(target + "/d"), 0700u);

    // "\" is a byte of a Linux name: folders holding ".." between
    // backslashes are made as they are named, below the target.
    ASSERT_EQ(make("/src/x\\..\\y\n/src/..\\x\n/src/..\\\n/src/a\\..\n/src/\\..\\x\n"), 1)
        << err_get_error_msg();
    for (const char* name : {"x\\..\\y", "..\\x", "..\\", "a\\..", "\\..\\x"})
        EXPECT_TRUE(exists(target + "/" + name)) << name;
    // Splitting at backslashes would have turned "x\..\y" into y in the target, and "..\x" into an
    // x beside it.
    EXPECT_FALSE(exists(target + "/y"));
    EXPECT_FALSE(exists(dir.file("x")));
}

TEST_F(SkeletonTest, RefusesLinesOutsideTheSourceRootAndBadProtections) {
    struct Case {
        const char* lines;
        const char* protection;
        const char* message;
    } cases[] = {
        {"/src\n", "", "does not lie below"},
        {"/src/../escape\n", "", ".."},
        {"/src/a/..\n", "", ".."},
        {"/srcx/a\n", "", "does not lie below"},
        {"/src/a\n", "89", "invalid permission value <89>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(make(c.lines, c.protection), 0) << c.lines;
        EXPECT_THAT(err_get_error_msg(), HasSubstr(c.message));
    }
    EXPECT_FALSE(exists(dir.file("escape")));
    EXPECT_EQ(
        gf_make_path_from_list(dir.file("none").c_str(), "/src", "/t", "", "", "", "", "", "", ""),
        0);
}

TEST_F(SkeletonTest, RunsTheUserProgramForEveryDirectory) {
    std::string seen = dir.file("seen");
    std::string script = dir.file("each-dir.sh");
    // The script logs each directory it is called for. Its exit status is that of the final test,
    // so it fails just for a directory whose last element is "fail".
    vxtest::write_file(script, "#!/bin/sh\necho \"$VX_DIR_NAME\" >> '" + seen +
                                   "'\n[ \"${VX_DIR_NAME##*/}\" != fail ]\n");
    chmod(script.c_str(), 0755);
    ASSERT_EQ(make("/src/a/b\n/src/c\n", "", script.c_str()), 1) << err_get_error_msg();
    // The program runs once per listed line, in list order; the intermediate folder a is made
    // without a call of its own.
    EXPECT_EQ(vxtest::read_file(seen), target + "/a/b\n" + target + "/c\n");

    EXPECT_EQ(make("/src/fail\n/src/later\n", "", script.c_str()), 0);
    // The directory is made before the program runs, so it stays after the failure, while the
    // lines after it are not reached.
    EXPECT_TRUE(exists(target + "/fail"));
    EXPECT_FALSE(exists(target + "/later"));
}

TEST(TreeOpsMounts, RemoteMountPointListIsEmpty) {
    char** list = nullptr;
    int count = -1;
    ASSERT_EQ(gf_get_remote_mount_point_list(&list, &count), 1);
    // Even with no entries the caller gets an array ending in a null pointer, so it can be walked
    // without looking at the count. It is given back through the matching free function, which
    // also accepts null.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(gf_free_remote_mount_point_list(list), 1);
    EXPECT_EQ(gf_free_remote_mount_point_list(nullptr), 1);
}

}  // namespace
