// Break points and wake-up lists on the wire.
#include <gtest/gtest.h>

#include "fake_scheduler.h"
#include "plantables.h"

namespace {

using vxtest::Answer;
using vxtest::FakeScheduler;
using vxtest::Request;

// Each test calls a client function on a real session, then reads back from the fake scheduler
// what was sent. Handlers are chosen by request code, and last() returns the newest request of
// that code. The session must be freed before the scheduler goes away, which TearDown does, since
// members are destroyed only after it.
class Breakpoints : public ::testing::Test {
  protected:
    void SetUp() override {
        auto ok = [](const Request&, cvm_message* answer) {
            return FakeScheduler::status(answer, true);
        };
        for (int16_t code : {SA_REQ_SET_BP, SA_REQ_ADD_BP, SA_REQ_DELETE_BP, SA_REQ_SET_WAKEUP})
            scheduler_.on(code, ok);
        ASSERT_TRUE(sa_allocate_handle(&session_, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr,
                                       0, 0, 0, nullptr, nullptr, nullptr, nullptr));
    }
    void TearDown() override { sa_free_handle(&session_); }

    FakeScheduler scheduler_;
    sa_session* session_ = nullptr;
};

TEST_F(Breakpoints, SetAddDeleteAndClear) {
    sa_bp_entry entries[] = {{"before_copy", 1}, {"after_copy", 0}};
    // Starts at 9 so that the check for 0 proves the call wrote the result.
    int32_t answer = 9;
    ASSERT_TRUE(sa_set_job_bp(session_, "j1", entries, 2, &answer));
    EXPECT_EQ(answer, 0);  // the scheduler sends no value
    Request set = scheduler_.last(SA_REQ_SET_BP);
    // Each entry adds one 3 and 4 pair, so two entries give "3 4 3 4". Index 2 below is therefore
    // the first entry's name.
    EXPECT_EQ(set.codes(), "1 2 3 4 3 4 -2");
    EXPECT_EQ(set.elements[2].bytes, "before_copy");

    ASSERT_TRUE(sa_add_job_bp(session_, "j1", entries, 1, nullptr));
    EXPECT_EQ(scheduler_.last(SA_REQ_ADD_BP).codes(), "1 2 3 4 -2");

    const char* names[] = {"after_copy"};
    ASSERT_TRUE(sa_delete_job_bp(session_, "j1", names, 1, nullptr));
    // A delete sends names alone, so no element 4 follows the 3.
    EXPECT_EQ(scheduler_.last(SA_REQ_DELETE_BP).codes(), "1 2 3 -2");

    ASSERT_TRUE(sa_clear_job_bp(session_, "j1", nullptr));
    // Clearing has no request code of its own: it is a set request whose element 2 is 0 and which
    // carries no entries.
    Request clear = scheduler_.last(SA_REQ_SET_BP);
    EXPECT_EQ(clear.codes(), "1 2 -2");
    EXPECT_EQ(clear.find(2)->number, 0);
}

TEST_F(Breakpoints, WakeupListsPutTheirEndMarksWhereTheSchedulerReadsThem) {
    ASSERT_TRUE(sa_set_wakeup_list(session_, "j1", nullptr, 0, 1, 15));
    // An empty list still needs two marks, one after the header and one at the very end.
    EXPECT_EQ(scheduler_.last(SA_REQ_SET_WAKEUP).codes(), "1 2 3 4 -2 -2");

    const char* names[] = {"bp1", "bp2"};
    sa_wakeup_term terms[] = {{"other", 2, names}, {"third", 0, nullptr}};
    ASSERT_TRUE(sa_set_wakeup_list(session_, "j1", terms, 2, 0, 30));
    // The header "1 2 3 4" is closed by a mark. Each term is then 5 and 6, a mark, and one 7 per
    // name, with no mark after the names. Two terms thus give four marks in all.
    EXPECT_EQ(scheduler_.last(SA_REQ_SET_WAKEUP).codes(), "1 2 3 4 -2 5 6 -2 7 7 5 6 -2 -2");
}

TEST_F(Breakpoints, QueriesAndTheirFailures) {
    scheduler_.on(SA_REQ_IS_BP_SET, [](const Request&, cvm_message* answer) {
        cvm_insert_code(answer, SA_ANS_IS_BP_SET);
        Answer(answer).integer(1, -1);
        return true;
    });
    scheduler_.on(SA_REQ_LAST_BP, [](const Request& request, cvm_message* answer) {
        cvm_insert_code(answer, SA_ANS_LAST_BP);
        if (request.find(1)->bytes == "gone") {
            Answer(answer).text(3, "job id <gone> not found");
        } else {
            Answer(answer).text(1, "after_copy").integer(2, 4);
        }
        return true;
    });
    int32_t set = 0;
    ASSERT_TRUE(sa_is_bp_set(session_, "j1", "bp", &set));
    // The scheduler's -1 must reach the caller as it is, not turned into 1.
    EXPECT_EQ(set, -1);
    // The missing name is the third argument, counted from 1, hence "(3)" in the text.
    EXPECT_FALSE(sa_is_bp_set(session_, "j1", nullptr, &set));
    EXPECT_NE(std::string(err_get_error_text(0)).find("(3)"), std::string::npos);

    sa_last_bp record{nullptr, 0};
    ASSERT_TRUE(sa_get_job_last_reported_bp(session_, "j1", &record));
    EXPECT_STREQ(record.name, "after_copy");
    EXPECT_EQ(record.value, 4);
    // The name belongs to the caller, who has to free it before the record is used again.
    sa_free(&record.name);
    EXPECT_FALSE(sa_get_job_last_reported_bp(session_, "gone", &record));
    EXPECT_EQ(err_get_error_code(0), PLANTABLES_ERR_SERVERER);
    EXPECT_EQ(record.name, nullptr);
}

}  // namespace
