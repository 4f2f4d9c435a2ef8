// Cleanup lists and deletion by filter, in temporary trees.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "baselib.h"
#include "keytables.h"
#include "test_env.h"

namespace {

bool exists(const std::string& path) {
    struct stat facts {};
    return lstat(path.c_str(), &facts) == 0;
}

void make_file(const std::string& path, time_t age_seconds = 0) {
    vxtest::write_file(path, "x");
    time_t when = time(nullptr) - age_seconds;
    struct utimbuf times {
        when, when
    };
    utime(path.c_str(), &times);
}

std::string error_text() {
    return err_get_error_msg();
}

class Cleanup : public ::testing::Test {
  protected:
    void SetUp() override {
        mkdir(dir_.file("j1").c_str(), 0755);
        mkdir(dir_.file("j10").c_str(), 0755);
        mkdir(dir_.file("j1/sub").c_str(), 0755);
        make_file(dir_.file("j1/sub/a"));
        make_file(dir_.file("j1/b"));
        make_file(dir_.file("j10/c"));
        make_file(dir_.file("outside"));
    }
    std::string list() const { return dir_.file("local_cleanup.rpl"); }
    vxtest::TempDir dir_;
};

TEST_F(Cleanup, EntriesUnderTheBaseGoByWholeComponents) {
    ASSERT_EQ(add_to_cleanup_list(dir_.file("j1/sub").c_str(), list().c_str()), 1);
    ASSERT_EQ(add_to_cleanup_list(dir_.file("j1/b").c_str(), list().c_str()), 1);
    ASSERT_EQ(add_to_cleanup_list(dir_.file("j10/c").c_str(), list().c_str()), 1);
    ASSERT_EQ(add_to_cleanup_list(dir_.file("j1/gone").c_str(), list().c_str()), 1);
    ASSERT_EQ(add_to_cleanup_list_out_of_dir(dir_.file("outside").c_str(), list().c_str()), 1);
    ASSERT_EQ(add_to_cleanup_list(dir_.file("j1/../outside").c_str(), list().c_str()), 1);
    EXPECT_EQ(add_to_cleanup_list_out_of_dir("", list().c_str()), 0);
    EXPECT_EQ(add_to_cleanup_list("x", nullptr), 1) << "no list, nothing to record";

    ASSERT_EQ(clean_local_end(list().c_str(), dir_.file("j1").c_str()), 1);
    EXPECT_FALSE(exists(dir_.file("j1/sub")));
    EXPECT_FALSE(exists(dir_.file("j1/b")));
    EXPECT_TRUE(exists(dir_.file("j10/c"))) << "a sibling whose name begins like the base";
    EXPECT_FALSE(exists(dir_.file("outside"))) << "out_of_dir goes wherever it lies";
    EXPECT_FALSE(exists(list()));
    EXPECT_NE(error_text().find("Refused a cleanup entry"), std::string::npos);
    EXPECT_EQ(error_text().find("j1/gone"), std::string::npos) << "a missing entry is no error";
}

TEST_F(Cleanup, LongPathsStayWholeAndLineEndsAreRefused) {
    std::string deep = dir_.file("j1");
    while (deep.size() < 1500) {
        deep += "/" + std::string(100, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    make_file(deep + "/f");
    ASSERT_EQ(add_to_cleanup_list((deep + "/f").c_str(), list().c_str()), 1);
    EXPECT_EQ(add_to_cleanup_list((dir_.file("j1/b") + "\n" + dir_.file("outside")).c_str(),
                                  list().c_str()),
              0);
    ASSERT_EQ(clean_local_end(list().c_str(), dir_.file("j1").c_str()), 1);
    EXPECT_FALSE(exists(deep + "/f"));
    EXPECT_TRUE(exists(dir_.file("outside")));
    EXPECT_TRUE(exists(dir_.file("j1/b")));
}

TEST_F(Cleanup, AnUnreadableListIsReportedButNotAFailure) {
    EXPECT_EQ(clean_local_end(dir_.file("none.rpl").c_str(), dir_.path().c_str()), 1);
    EXPECT_NE(error_text().find("Error opening cleanup file"), std::string::npos);
    EXPECT_NE(error_text().find(dir_.file("none.rpl")), std::string::npos);
    EXPECT_EQ(clean_local_end(nullptr, nullptr), 1);
}

class Deletion : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        keytables_names_clean();
        std::string root = dir_.file("root");
        mkdir(root.c_str(), 0755);
        std::string scanner_dir =
            std::string(VX_DIRWATCH).substr(0, std::string(VX_DIRWATCH).rfind('/'));
        symlink(scanner_dir.c_str(), (root + "/common").c_str());
        new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                              root.size() + 1, REG_ROOT_LOCAL_MACHINE, 0);
        work_ = dir_.file("work");
        tree_ = dir_.file("tree");
        mkdir(work_.c_str(), 0777);
        mkdir(tree_.c_str(), 0777);
        mkdir((tree_ + "/dir").c_str(), 0777);
        make_file(tree_ + "/old", 7200);
        make_file(tree_ + "/young", 600);
        make_file(tree_ + "/dir/old", 7200);
        make_file(tree_ + "/dir/young", 60);
        vxtest::write_file(input(), "ignore_all_delete_errors\n" + tree_ + "/old\n" + tree_ +
                                        "/young\n" + tree_ + "/dir\n" + tree_ + "/missing\n");
        vxtest::write_file(params(), "[Scanner Params]\nMinimal Purge Age=3600\n");
        err_clear_error_stack();
    }
    void TearDown() override { keytables_names_clean(); }

    std::string input() const { return dir_.file("input.lst"); }
    std::string params() const { return dir_.file("dirwatch.cf"); }
    std::string report() const { return dir_.file("report.log"); }

    vxtest::TempDir dir_;
    std::string work_, tree_;
};

TEST_F(Deletion, OldFilesGoAndDirectoriesAreScanned) {
    int files = -1, dirs = -1;
    ASSERT_EQ(delete_list_with_filter_2(input().c_str(), params().c_str(), work_.c_str(), "src", 0,
                                        report().c_str(), nullptr, nullptr, nullptr, &files, &dirs),
              1)
        << error_text();
    EXPECT_FALSE(exists(tree_ + "/old"));
    EXPECT_TRUE(exists(tree_ + "/young")) << "ten minutes is not an hour";
    EXPECT_FALSE(exists(tree_ + "/dir/old")) << "found by the scanner";
    EXPECT_TRUE(exists(tree_ + "/dir/young"));
    EXPECT_TRUE(exists(tree_ + "/dir"));
    EXPECT_EQ(files, 2);
    EXPECT_FALSE(exists(work_ + "/delete_list.rpl"));
    EXPECT_FALSE(exists(params() + "1"));
    EXPECT_TRUE(exists(params())) << "the caller's parameter file stays";
}

TEST_F(Deletion, NewFilterFormLeavesDirectoriesAlone) {
    vxtest::write_file(dir_.file("filter.cf"), "[Filter Params]\n");
    int files = -1, dirs = -1;
    ASSERT_EQ(delete_list_with_new_filter(input().c_str(), dir_.file("filter.cf").c_str(),
                                          work_.c_str(), report().c_str(), 0, &files, &dirs),
              1)
        << error_text();
    EXPECT_FALSE(exists(tree_ + "/old"));
    EXPECT_FALSE(exists(tree_ + "/young")) << "age 0 takes every file";
    EXPECT_TRUE(exists(tree_ + "/dir/old"));
    EXPECT_EQ(delete_list_with_new_filter(input().c_str(), dir_.file("no-filter.cf").c_str(),
                                          work_.c_str(), report().c_str(), 0, &files, &dirs),
              0);
}

// Run as root: the deletion, on a thread that acts for another user, cannot
// remove what that user may not remove.
class DeletionAsUser : public Deletion {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to make a second user";
        Deletion::SetUp();
        user_ = "vxkt" + std::to_string(getpid());
        ASSERT_EQ(
            system(
                ("useradd -M -N -g users -d /nonexistent -s /usr/sbin/nologin " + user_).c_str()),
            0);
        ASSERT_EQ(system(("echo '" + user_ + ":" + kPassword + "' | chpasswd").c_str()), 0);
        chmod(dir_.path().c_str(), 0755);
        ASSERT_EQ(
            system(
                ("chown -R " + user_ + " '" + work_ + "' '" + dir_.file("tree/dir") + "'").c_str()),
            0);
        chmod(tree_.c_str(), 0755);  // root's: the user may not delete in it
    }
    void TearDown() override {
        if (!user_.empty()) system(("userdel " + user_).c_str());
        Deletion::TearDown();
    }
    static constexpr const char* kPassword = "Corr3ct-Horse";
    std::string user_;
};

TEST_F(DeletionAsUser, KeepsTheRequestersRights) {
    int result = -1;
    std::thread([&] {
        env_token token = nullptr;
        ASSERT_EQ(env_change_user_context(nullptr, user_.c_str(), kPassword, &token), 1)
            << error_text();
        int files = 0, dirs = 0;
        const std::string own_params = work_ + "/dirwatch.cf";
        vxtest::write_file(own_params, "[Scanner Params]\nMinimal Purge Age=3600\n");
        result = delete_list_with_filter_2(input().c_str(), own_params.c_str(), work_.c_str(), "",
                                           0, (work_ + "/report.log").c_str(), user_.c_str(),
                                           kPassword, nullptr, &files, &dirs);
        if (!result) ADD_FAILURE() << error_text();
        EXPECT_EQ(std::string(env_get_current_username()), user_) << "still acting for the user";
        env_revert_to_original_context(token);
        keytables_names_clean();
    }).join();
    EXPECT_EQ(result, 1) << "the deletion policy ignores the errors";
    EXPECT_TRUE(exists(tree_ + "/old")) << "root's directory: not the user's to change";
    EXPECT_FALSE(exists(tree_ + "/dir/old")) << "the user's own directory";
}

}  // namespace
