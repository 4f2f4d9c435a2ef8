// The submit daemon's view of a continuous-update job: the colour consoles
// show, from the job's running instance and the instance before it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "jobplanner.h"
#include "keytables.h"
#include "sched_root.h"
#include "submit/submit.h"

namespace {

using namespace jobplanner;

constexpr int32_t kColorKey = 10412;
constexpr int32_t kArchivedIdsKey = 10207;

class ContinuousUpdateColor : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(conf_allocate_handle(&job_));
        ASSERT_TRUE(conf_set_table(job_, get_sched_file_table(0), get_Num_SchedFile()));
    }
    void TearDown() override { conf_free_handle(&job_); }

    // An instance's job file in the store with its state and retries.
    void instance(const std::string& file, int32_t state, int32_t retries) {
        conf_handle* handle = nullptr;
        ASSERT_TRUE(conf_allocate_handle(&handle));
        ASSERT_TRUE(conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile()));
        conf_set_int_field_by_const(handle, SCHED_STATE, state);
        conf_set_int_field_by_const(handle, SCHED_CURRENT_RETRIES, retries);
        ASSERT_TRUE(conf_write(handle, root_.private_file(file).c_str())) << err_get_error_msg();
        conf_free_handle(&handle);
    }
    int color(const std::string& child, std::vector<std::string> archived) {
        conf_set_string_field_by_const(job_, SCHED_CHILD_ID, child.c_str());
        std::vector<char*> list;
        for (std::string& id : archived) list.push_back(id.data());
        list.push_back(nullptr);
        conf_set_ml_string_field_by_const(job_, kArchivedIdsKey, list.data(), nullptr);
        conf_set_int_field_by_const(job_, kColorKey, 7);
        calculate_cu_color(job_);
        int32_t value = -1;
        conf_get_int_field_by_const(job_, kColorKey, &value);
        return value;
    }

    vxtest::SchedRoot root_;
    conf_handle* job_ = nullptr;
};

TEST_F(ContinuousUpdateColor, FromTheRunningInstanceAndTheOneBeforeIt) {
    instance("calm.active", 50, 0);
    instance("retried.active", 50, 2);
    instance("ended.archive", SCHED_STATE_SUCCESS, 1);
    instance("good.archive", SCHED_STATE_SUCCESS, 0);
    instance("failed.archive", 1001, 0);
    struct Case {
        const char* running;
        std::vector<std::string> archived;
        int color;
    };
    const Case cases[] = {
        {"calm", {}, 0},
        {"retried", {}, 1},
        {"calm", {"failed", "good"}, 0},  // only the last archived one counts
        {"calm", {"good", "failed"}, 1},
        {"retried", {"good"}, 1},
        {"retried", {"failed"}, 2},
        {"ended", {"gone"}, 1},      // a running instance already archived; no readable last one
        {"missing", {"failed"}, 7},  // no job file of the running instance: left as it was
        {"", {"failed"}, 7},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& id : c.archived) shown += id + " ";
        EXPECT_EQ(color(c.running, c.archived), c.color) << c.running << " after " << shown;
    }
}

}  // namespace
