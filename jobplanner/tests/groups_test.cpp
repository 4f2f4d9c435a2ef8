// Job groups and the store update that runs before the interface server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "groups/job_groups.h"
#include "jobplanner.h"
#include "keytables.h"
#include "sched_root.h"
#include "store/store.h"

namespace {

using namespace jobplanner;

// Runs the job group functions and the store update against a private installation directory that
// the fixture owns. The tests write job files with one helper, call the functions under test, and
// read fields back with two others, so what is compared is what reached the disk and not a
// handle's memory. One test moves job files in a second thread while groups are being filled. The
// update tests start from old-style records and registry values and look at the files, the server
// settings and the registry afterwards.
class Groups : public ::testing::Test {
  protected:
    // A job file in the private directory; fields by constant.
    void job(const std::string& id, const std::string& group, int type = 1,
             const std::string& father = "", const char* location = "ACTIVE_DIR") {
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        // The field constants are looked up through this table, so it is set before any field is
        // written or read.
        conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile());
        conf_set_string_field_by_const(handle, SCHED_JOB_ID, id.c_str());
        conf_set_string_field_by_const(handle, SCHED_LOCATION, location);
        conf_set_string_field_by_const(handle, SCHED_JOB_GROUP, group.c_str());
        conf_set_string_field_by_const(handle, SCHED_FATHER_ID, father.c_str());
        conf_set_int_field_by_const(handle, SCHED_APPLICATION_TYPE, type);
        // The file name ends in ".active" whatever location says. ASSERT_TRUE needs a function
        // that returns void, so this helper returns nothing.
        ASSERT_TRUE(conf_write(handle, root_.private_file(id + ".active").c_str()));
        conf_free_handle(&handle);
    }
    int32_t field(const std::string& id, int32_t constant) {
        conf_handle* handle = nullptr;
        // Neither the read nor the getter is checked here; -1 comes back when the getter stores
        // nothing.
        int32_t value = -1;
        conf_allocate_handle(&handle);
        conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile());
        conf_read_file_to_handle(handle, root_.private_file(id + ".active").c_str());
        conf_get_int_field_by_const(handle, constant, &value);
        conf_free_handle(&handle);
        return value;
    }
    std::string text(const std::string& id, int32_t constant) {
        conf_handle* handle = nullptr;
        char* value = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile());
        conf_read_file_to_handle(handle, root_.private_file(id + ".active").c_str());
        conf_get_string_field_by_const(handle, constant, &value);
        // Copied before the handle is freed, since value is not released separately. A null value
        // becomes "", so a caller cannot tell an unset field from an empty one.
        std::string result = value != nullptr ? value : "";
        conf_free_handle(&handle);
        return result;
    }

    vxtest::SchedRoot root_{0};
};

TEST_F(Groups, MembersComeAndGo) {
    job("12", "7");
    job("13", "7");
    job("14", "");
    JobGroupList groups;
    ASSERT_TRUE(add_job_to_group(&groups, "12", false));
    // The same job added again is kept as a second entry; the list does not merge duplicates.
    ASSERT_TRUE(add_job_to_group(&groups, "12", true));
    ASSERT_TRUE(add_job_to_group(&groups, "13", false));
    // A job without a group is no error: the call succeeds and the list still holds only group
    // "7".
    ASSERT_TRUE(add_job_to_group(&groups, "14", false));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups.front().members, (std::list<std::string>{"12", "12", "13"}));
    // One call takes away one entry: "12", "12", "13" becomes "12", "13".
    delete_job_from_group(&groups, "12", "7");
    EXPECT_EQ(groups.front().members, (std::list<std::string>{"12", "13"}));
    delete_group(&groups, "nothing");
    EXPECT_EQ(groups.size(), 1u);
    delete_group(&groups, "7");
    EXPECT_TRUE(groups.empty());
    // There is no file for job 99, so its group cannot be found and the call fails.
    EXPECT_FALSE(add_job_to_group(&groups, "99", false));

    // Names beyond 255 characters are refused, never cut into another's.
    JobGroup* group = nullptr;
    // 256 is the first length refused; the 255 characters cut from it below are the longest name
    // accepted.
    std::string long_name(256, 'g');
    EXPECT_FALSE(add_group_to_list(&groups, long_name.c_str(), &group));
    EXPECT_TRUE(add_group_to_list(&groups, long_name.substr(0, 255).c_str(), &group));
}

// The daemons move a job's file on (submitted, active, archived) while the
// interface server adds the job to its group: a move between the look-up
// and the read never loses the member.
TEST_F(Groups, AJobWhoseFileMovesOnWhileReadJoinsItsGroup) {
    job("50", "49");
    // Each of the 300 moving files gets these same bytes, so all of them name group "49".
    const std::string record = vxtest::read_file(root_.private_file("50.active"));
    constexpr int kJobs = 300;
    std::atomic<int> submitted{0};
    std::thread daemons([&] {
        for (int id = 1000; id < 1000 + kJobs; ++id) {
            std::string base = root_.private_file(std::to_string(id));
            // Written under a suffix outside the job's three stages and then renamed, so the
            // reader meets a complete record or none.
            vxtest::write_file(base + ".fresh", record);
            std::rename((base + ".fresh").c_str(), (base + ".submit").c_str());
            // Set only once the ".submit" file exists; the reading loop waits for this number
            // before it looks for the job.
            submitted = id;
            // The pauses vary with the id so that the moves hit the look-up at different moments:
            // id 1003 waits 40 microseconds here and 60 before it is archived.
            usleep(static_cast<useconds_t>(id % 7) * 20);
            std::rename((base + ".submit").c_str(), (base + ".active").c_str());
            usleep(static_cast<useconds_t>(id % 5) * 20);
            std::rename((base + ".active").c_str(), (base + ".archive").c_str());
        }
    });
    JobGroupList groups;
    std::vector<std::string> lost;
    for (int id = 1000; id < 1000 + kJobs; ++id) {
        while (submitted < id) std::this_thread::yield();
        // The failure is noted instead of asserted, since leaving the test while the thread is
        // still joinable would terminate the process.
        if (!add_job_to_group(&groups, std::to_string(id).c_str(), id % 2 == 0))
            lost.push_back(std::to_string(id) + ": " + err_get_error_msg());
        // Cleared each round, so a message in lost belongs to its own job.
        err_clear_error_stack();
    }
    daemons.join();
    EXPECT_THAT(lost, ::testing::IsEmpty());
    ASSERT_EQ(groups.size(), 1u);
    // Lost jobs are subtracted, so this check finds members that are missing or doubled without a
    // reported error.
    EXPECT_EQ(groups.front().members.size(), static_cast<size_t>(kJobs) - lost.size());
}

TEST_F(Groups, UpdateFixesInstancesOnceAndKeepsInternalJobs) {
    job("20", "", 1, "5");
    job("21", "", 32, "5");
    job("22", "", 2048);
    // The "0" marks the type migration as still to be done; the length 2 counts the terminating
    // null.
    new_reg_set_key_value("SOFTWARE\\Vantorix", "QMT2J-5", REG_SZ, "0", 2, REG_ROOT_LOCAL_MACHINE,
                          0);
    ASSERT_TRUE(sched_check_updates()) << err_get_error_msg();
    EXPECT_EQ(root_.server_conf(154), 2);
    EXPECT_EQ(root_.server_conf(156), 0);
    // Job 20 had no group and takes its father's id as one. Job 21 has the same father but type
    // 32, and stays without a group.
    EXPECT_EQ(text("20", SCHED_JOB_GROUP), "5");
    EXPECT_TRUE(file_exists(root_.sched_root() + "/private/filter/20.fsched"));
    EXPECT_EQ(text("21", SCHED_JOB_GROUP), "");
    // The migration ran once: type 1 became 8, 32 became 64, the eraser
    // kept its type, and the value now reads "1".
    EXPECT_EQ(field("20", SCHED_APPLICATION_TYPE), 8);
    EXPECT_EQ(field("21", SCHED_APPLICATION_TYPE), 64);
    EXPECT_EQ(field("22", SCHED_APPLICATION_TYPE), 2048);
    char* value = nullptr;
    uint32_t count = 0;
    ASSERT_TRUE(new_reg_get_key_value("SOFTWARE\\Vantorix", "QMT2J-5", &value, &count,
                                      REG_ROOT_LOCAL_MACHINE));
    EXPECT_STREQ(value, "1");
    new_reg_free(&value);
    // A second run changes nothing more.
    ASSERT_TRUE(sched_check_updates());
    EXPECT_EQ(field("20", SCHED_APPLICATION_TYPE), 8);
}

TEST_F(Groups, UpdateRefreshesTheReportKeysOfJobFiles) {
    job("23", "", 8);
    std::string dir = root_.sched_root() + "/active/23";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    // The file starts with a bare section, so the report bit read at the end must come from the
    // update.
    vxtest::write_file(dir + "/job.cf", "[Replication]\n");
    vxtest::write_file(dir + "/transfer.log", "a report\n");
    ASSERT_TRUE(sched_check_updates()) << err_get_error_msg();
    conf_handle* handle = nullptr;
    conf_allocate_handle(&handle);
    conf_set_table(handle, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
    ASSERT_TRUE(conf_read_file_to_handle(handle, (dir + "/job.cf").c_str()));
    int32_t reports = 0;
    conf_get_int_field_by_const(handle, 801, &reports);  // "Existing Reports"
    conf_free_handle(&handle);
    // Only this bit is tested; other bits in the value do not matter here.
    EXPECT_EQ(reports & 0x2, 0x2);  // transfer.log
    EXPECT_EQ(root_.server_conf(154), 2);
}

}  // namespace
