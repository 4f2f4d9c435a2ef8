// The process-wide cache of configuration handles.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "conf_table.h"
#include "test_env.h"

namespace {

using namespace vxtest;

class CconfTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(cconf_init(31));
        path_ = dir_.file("job.cf");
        write_file(path_, "[Params]\nname=on disk\n");
    }
    void TearDown() override { cconf_cleanup(); }

    conf_handle* allocate(const std::string& path) {
        conf_handle* h = nullptr;
        EXPECT_TRUE(cconf_allocate_handle(&h, path.c_str(), kTable, kRows)) << error_text();
        return h;
    }

    // Another writer (as another process would) replaces the file.
    void rewrite(const char* name) {
        Conf other;
        conf_set_string_field_by_const(other, kName, name);
        ASSERT_TRUE(conf_write(other, path_.c_str()));
    }

    TempDir dir_;
    std::string path_;
};

TEST_F(CconfTest, SharesOneHandlePerName) {
    conf_handle* a = allocate(path_);
    conf_handle* b = allocate(path_);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(get_string(a, kName), "on disk");
    EXPECT_TRUE(cconf_free_handle(path_.c_str()));
    EXPECT_TRUE(cconf_free_handle(path_.c_str()));
    EXPECT_TRUE(cconf_free_handle(path_.c_str()));  // never below 0
    EXPECT_EQ(allocate(path_), a);                  // the entry stays
    cconf_free_handle(path_.c_str());

    // Names that differ in case are two entries.
    std::string upper = dir_.file("JOB.cf");
    write_file(upper, "[Params]\nname=upper\n");
    conf_handle* c = allocate(upper);
    EXPECT_NE(c, a);
    EXPECT_EQ(get_string(c, kName), "upper");

    conf_handle* h = nullptr;
    err_clear_error_stack();
    EXPECT_FALSE(cconf_allocate_handle(&h, "", kTable, kRows));
    EXPECT_TRUE(error_has("file_name"));
}

TEST_F(CconfTest, ReReadsOnlyWhenTheFileChanged) {
    conf_handle* h = allocate(path_);
    ASSERT_TRUE(conf_set_int_field_by_const(h, kCount, 99));  // held only in memory
    EXPECT_EQ(allocate(path_), h);
    EXPECT_EQ(get_int(h, kCount), 99);  // not read again

    rewrite("rewritten");
    EXPECT_EQ(allocate(path_), h);
    EXPECT_EQ(get_string(h, kName), "rewritten");

    // A file that is gone fails the allocation and marks the entry.
    ASSERT_EQ(unlink(path_.c_str()), 0);
    conf_handle* out = nullptr;
    EXPECT_FALSE(cconf_allocate_handle(&out, path_.c_str(), kTable, kRows));
    // A file missing when its entry is made gives the table's defaults.
    conf_handle* fresh = allocate(dir_.file("new.cf"));
    EXPECT_EQ(get_string(fresh, kName), "default");
}

TEST_F(CconfTest, WriteMovesTheTimeForward) {
    conf_handle* h = allocate(path_);
    ASSERT_TRUE(conf_set_string_field_by_const(h, kName, "written"));
    time_t future = std::time(nullptr) + 1000;
    struct timespec times[2] = {{future, 0}, {future, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
    ASSERT_TRUE(cconf_write_handle(path_.c_str())) << error_text();
    struct stat facts {};
    ASSERT_EQ(stat(path_.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mtim.tv_sec, future + 1);
    Conf check;
    ASSERT_TRUE(conf_read_file_to_handle(check, path_.c_str()));
    EXPECT_EQ(get_string(check, kName), "written");
    // Its own write is not read again.
    ASSERT_TRUE(conf_set_int_field_by_const(h, kCount, 55));
    EXPECT_EQ(allocate(path_), h);
    EXPECT_EQ(get_int(h, kCount), 55);
    EXPECT_FALSE(cconf_write_handle(dir_.file("unknown.cf").c_str()));
}

TEST_F(CconfTest, RemovalAndScanning) {
    conf_handle* h = allocate(path_);
    ASSERT_TRUE(conf_set_int_field_by_const(h, kCount, 1));
    ASSERT_TRUE(cconf_remove_handle(path_.c_str()));  // one user: removed at once
    conf_handle* again = allocate(path_);
    EXPECT_EQ(get_int(again, kCount), 5);  // a fresh handle, read from the file

    allocate(path_);  // two users now
    ASSERT_TRUE(cconf_remove_handle(path_.c_str()));
    ASSERT_TRUE(cconf_free_handle(path_.c_str()));  // marked, no user: stays until a scan
    std::string kept = dir_.file("kept.cf");
    write_file(kept, "[Params]\n");
    allocate(kept);
    std::string busy = dir_.file("busy.cf");
    write_file(busy, "[Params]\n");
    allocate(busy);
    ASSERT_EQ(unlink(path_.c_str()), 0);
    ASSERT_EQ(unlink(busy.c_str()), 0);
    char** removed = nullptr;
    ASSERT_TRUE(cconf_scan_and_clean(&removed));
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(std::string(removed[0]), path_);
    EXPECT_EQ(removed[1], nullptr);  // busy.cf is still in use
    ml_free(removed);
}

// A file renamed away (a job file moving to another store) or deleted
// while in use: its entry goes with the last release, not at a later scan,
// and a busy one stays until its user is done.
TEST_F(CconfTest, LastReleaseOfAFileThatIsGoneDropsItsEntry) {
    std::string moved = dir_.file("moved.cf");
    write_file(moved, "[Params]\n");
    allocate(moved);
    allocate(moved);
    ASSERT_EQ(rename(moved.c_str(), dir_.file("elsewhere.cf").c_str()), 0);
    allocate(path_);
    ASSERT_EQ(unlink(path_.c_str()), 0);
    cconf_free_handle(path_.c_str());
    cconf_free_handle(moved.c_str());  // one user left

    // A scan finds nothing to drop: path_ went at its release, and the
    // moved file's entry is still in use.
    char** removed = nullptr;
    ASSERT_TRUE(cconf_scan_and_clean(&removed));
    EXPECT_EQ(removed, nullptr);
    ml_free(removed);
    cconf_free_handle(moved.c_str());
    ASSERT_TRUE(cconf_scan_and_clean(&removed));
    EXPECT_EQ(removed, nullptr);  // gone with its last user
    ml_free(removed);
}

// Files deleted while nobody held them (jobs purged) are swept once the
// cache has grown enough, without waiting for a timed scan.
TEST_F(CconfTest, AGrowingCacheSweepsEntriesOfFilesThatAreGone) {
    auto pass = [&](const std::string& prefix, int count) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            names.push_back(dir_.file(prefix + std::to_string(i) + ".cf"));
            write_file(names.back(), "[Params]\n");
            allocate(names.back());
            cconf_free_handle(names.back().c_str());
        }
        return names;
    };
    for (const std::string& name : pass("purged", 200)) ASSERT_EQ(unlink(name.c_str()), 0);
    pass("later", 400);
    char** removed = nullptr;
    ASSERT_TRUE(cconf_scan_and_clean(&removed));
    EXPECT_EQ(removed, nullptr) << "first left: " << (removed != nullptr ? removed[0] : "");
    ml_free(removed);
}

TEST_F(CconfTest, ManyThreadsReadWhileOneWrites) {
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 6; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                conf_handle* h = nullptr;
                if (!cconf_allocate_handle(&h, path_.c_str(), kTable, kRows)) {
                    ++failures;
                    continue;
                }
                int32_t count = 0;
                if (!conf_get_int_field_by_const(h, kCount, &count)) ++failures;
                cconf_free_handle(path_.c_str());
            }
        });
    }
    conf_handle* h = allocate(path_);
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(conf_set_int_field_by_const(h, kCount, i));
        ASSERT_TRUE(cconf_write_handle(path_.c_str())) << error_text();
        if (i % 8 == 0) rewrite("from outside");
    }
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
