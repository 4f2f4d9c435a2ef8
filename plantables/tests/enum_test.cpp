// Enumeration, details and performance data.
#include <gtest/gtest.h>

#include <string>

#include "fake_scheduler.h"
#include "plantables.h"

namespace {

using vxtest::Answer;
using vxtest::FakeScheduler;
using vxtest::Request;

// Builds the text of an enumeration answer, one section per job, numbered from 0 and ended by a
// blank line. Only the id, directory and state differ: enum_text(2) gives job_0 with state 100 and
// job_1 with state 101, so a walk that repeats or swaps jobs is noticed.
std::string enum_text(int jobs) {
    std::string text;
    for (int i = 0; i < jobs; ++i) {
        text += "[enum_ans_" + std::to_string(i) + "]\n";
        text += "Job Id=job_" + std::to_string(i) + "\nJob Dir=/store/active/job_" +
                std::to_string(i) + "\nJob State=" + std::to_string(100 + i) +
                "\nJob Retries=2\nJob Location=active\nJob Modification=1700000000\nJob Type=1\n\n";
    }
    return text;
}

// Runs enumeration, detail and performance calls against a fake scheduler whose answers each test
// sets before its call. A call sends its request and turns the answer into a context, a buffer or
// plain values, which the test then compares with what the handler put in.
class Enumeration : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sa_allocate_handle(&session_, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr,
                                       0, 0, 0, nullptr, nullptr, nullptr, nullptr));
    }
    void TearDown() override { sa_free_handle(&session_); }
    void answer_enum(const std::string& text) {
        // The text is captured by value because the handler runs later, when the parameter of
        // answer_enum no longer exists.
        scheduler_.on(SA_REQ_ENUM, [text](const Request&, cvm_message* answer) {
            cvm_insert_code(answer, SA_ANS_ENUM);
            Answer(answer).boolean(1, true);
            // An empty text leaves element 2 out altogether, which is how the answer says that no
            // job matched.
            if (!text.empty()) Answer(answer).binary(2, text);
            return true;
        });
    }

    FakeScheduler scheduler_;
    sa_session* session_ = nullptr;
};

TEST_F(Enumeration, WalksEveryJobThenReportsTheEnd) {
    answer_enum(enum_text(2));
    sa_enum_context* context = nullptr;
    ASSERT_TRUE(sa_init_enum_jobs(session_, 4095, nullptr, "name", -1, nullptr, 0, &context))
        << err_get_error_msg();
    Request request = scheduler_.last(SA_REQ_ENUM);
    EXPECT_EQ(request.codes(), "1 2 3 4 5 6 -2");
    // A null argument still travels as an element, marked absent, so the sequence of codes stays
    // the same.
    EXPECT_TRUE(request.find(2)->absent);
    ASSERT_NE(context, nullptr);
    sa_job_entry entry{};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(sa_get_next_job(context, &entry)) << err_get_error_msg();
        EXPECT_EQ(std::string(entry.job_id), "job_" + std::to_string(i));
        EXPECT_EQ(entry.job_state, 100 + i);
        EXPECT_EQ(entry.number_of_retries, 2);
        EXPECT_STREQ(entry.job_location, "active");
        EXPECT_EQ(entry.job_modification_time, 1700000000);
        EXPECT_EQ(entry.job_type, 1);
    }
    // Copies the pointers, not the texts. The comparison of job_id below is one of addresses, so
    // it shows that the call at the end of the list left the entry alone.
    sa_job_entry after = entry;
    EXPECT_FALSE(sa_get_next_job(context, &entry));
    // The end is reported as a failure with exactly one error, so a caller can tell it from a real
    // fault by its code.
    EXPECT_EQ(err_get_stack_depth(), 1);
    EXPECT_EQ(err_get_error_code(0), PLANTABLES_ERR_NSEC);
    EXPECT_EQ(entry.job_id, after.job_id);
    sa_free_enum_context(context);
    sa_free_enum_context(nullptr);
}

TEST_F(Enumeration, NoMatchIsSuccessWithNothing) {
    answer_enum("");
    // A pointer that is not null shows that the call itself clears the context. Callers must check
    // for null even after success.
    sa_enum_context* context = reinterpret_cast<sa_enum_context*>(1);
    ASSERT_TRUE(sa_init_enum_jobs(session_, 4095, nullptr, nullptr, -1, nullptr, 0, &context));
    EXPECT_EQ(context, nullptr);
}

TEST_F(Enumeration, DetailsComeBackAsTheCallersBuffer) {
    scheduler_.on(SA_REQ_DETAILS, [](const Request& request, cvm_message* answer) {
        cvm_insert_code(answer, SA_ANS_DETAILS);
        bool known = request.find(1)->bytes == "j1";
        // For an unknown job the answer holds only a false flag and no reason, which the client
        // reports as PLANTABLES_ERR_UNKSVRER.
        Answer(answer).boolean(1, known);
        if (known) Answer(answer).binary(2, "[Job State]\nState=100\n").integer(3, 1234);
        return true;
    });
    char* details = nullptr;
    int32_t length = 0, mod_time = 0;
    ASSERT_TRUE(sa_get_sched_details(session_, "j1", nullptr, 0, &mod_time, &details, &length));
    // Element 3 goes out before element 2; the order is part of what is checked.
    EXPECT_EQ(scheduler_.last(SA_REQ_DETAILS).codes(), "1 3 2 -2");
    // The length is passed explicitly, so the check covers exactly the bytes reported.
    EXPECT_EQ(std::string(details, length), "[Job State]\nState=100\n");
    EXPECT_EQ(mod_time, 1234);
    sa_free(&details);
    EXPECT_FALSE(sa_get_sched_details(session_, "j2", nullptr, 0, &mod_time, &details, &length));
    EXPECT_EQ(err_get_error_code(0), PLANTABLES_ERR_UNKSVRER);
}

TEST_F(Enumeration, PerformanceValuesThatDoNotArriveReadMinusOne) {
    scheduler_.on(SA_REQ_PERFORM, [](const Request&, cvm_message* answer) {
        cvm_insert_code(answer, SA_ANS_PERFORM);
        // The answer announces three values but carries two, so the third slot has to be filled by
        // the client.
        Answer(answer).integer(0, 3).text(1, "1").text(1, "2").integer(2, 10).integer(3, 20);
        return true;
    });
    int32_t lower = 1, upper = 5, count = 0;
    char* values = nullptr;
    ASSERT_TRUE(sa_query_perform_data(session_, "cpu", &lower, &upper, &values, &count));
    EXPECT_EQ(scheduler_.last(SA_REQ_PERFORM).codes(), "0 1 2 -2");
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(values, "1");
    // Values lie in one buffer in slots of fixed size: value i starts at i * SA_PERFORM_SLOT_SIZE,
    // however short its text is.
    EXPECT_STREQ(values + SA_PERFORM_SLOT_SIZE, "2");
    EXPECT_STREQ(values + 2 * SA_PERFORM_SLOT_SIZE, "-1");
    // The bounds are overwritten by the answer: 1 and 5 went in, 10 and 20 come out.
    EXPECT_EQ(lower, 10);
    EXPECT_EQ(upper, 20);
    sa_free(&values);

    // Setting a handler again for the same code replaces the earlier one.
    scheduler_.on(SA_REQ_PERFORM, [](const Request&, cvm_message* answer) {
        cvm_insert_code(answer, JOBPLANNER_UNSUPPORTED);
        return true;
    });
    EXPECT_FALSE(sa_query_perform_data(session_, "cpu", &lower, &upper, &values, &count));
    EXPECT_EQ(err_get_error_code(0), PLANTABLES_ERR_OPUNSP);
    EXPECT_NE(std::string(err_get_error_text(0)).find("GET PERFORM LOGS"), std::string::npos);
}

}  // namespace
