// Submit, control and the single-job requests, as they go on the wire and
// as their answers come back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_scheduler.h"
#include "plantables.h"

namespace {

using vxtest::Answer;
using vxtest::FakeScheduler;
using vxtest::Request;

// Looks through the whole error stack, for checks where the position of the code does not matter.
// Elsewhere the tests expect the call's own code at index 0 and its cause at index 1.
bool has_error(int code) {
    for (int i = 0; i < err_get_stack_depth(); ++i)
        if (err_get_error_code(i) == code) return true;
    return false;
}

// Checks both directions of the single-job calls: the elements a call puts in its request, and
// what it makes of the scheduler's answer. A test installs an answer for a request code, makes the
// call, then looks at the outputs, the error stack and the last request. Failure checks also cover
// what must stay unchanged in the caller's buffers.
class Jobs : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sa_allocate_handle(&session_, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr,
                                       0, 0, 0, nullptr, nullptr, nullptr, nullptr))
            << err_get_error_msg();
    }
    void TearDown() override { sa_free_handle(&session_); }

    // Null leaves an element out of the answer, so a success without an id or a refusal with a
    // reason can be built. The handler keeps only the pointers, not the texts, so they must
    // outlive it; string literals do.
    void answer_submit(bool ok, const char* id, const char* error = nullptr) {
        scheduler_.on(SA_REQ_SUBMIT, [=](const Request&, cvm_message* answer) {
            cvm_insert_code(answer, SA_ANS_SUBMIT);
            Answer(answer).boolean(1, ok);
            if (id != nullptr) Answer(answer).text(2, id);
            if (error != nullptr) Answer(answer).text(3, error);
            return true;
        });
    }
    // Control answers echo the request text so the test can read it.
    void answer_control(bool ok) {
        scheduler_.on(SA_REQ_CONTROL, [=](const Request& request, cvm_message* answer) {
            cvm_insert_code(answer, SA_ANS_CONTROL);
            // The echo is sent even when ok is false, which lets ControlFailures check that a
            // refused call does not hand it out.
            Answer(answer).boolean(1, ok).binary(2, request.find(1)->bytes);
            if (!ok) Answer(answer).text(3, "no such job");
            return true;
        });
    }

    FakeScheduler scheduler_;
    sa_session* session_ = nullptr;
};

TEST_F(Jobs, SubmitSendsTheJobAndCopiesTheNewId) {
    answer_submit(true, "job_17");
    const char file[] = "[Job Properties]\nJob Name=x\n";
    // The buffer works both ways: "old_id" goes out as the original id, then the new id overwrites
    // it.
    char id[32] = "old_id";
    ASSERT_TRUE(sa_submit(session_, file, static_cast<int32_t>(std::strlen(file)), "/tmp/prep", id,
                          sizeof id, 2))
        << err_get_error_msg();
    EXPECT_STREQ(id, "job_17");
    Request submit = scheduler_.last(SA_REQ_SUBMIT);
    EXPECT_EQ(submit.codes(), "1 2 3 4 -2");
    EXPECT_EQ(submit.find(1)->bytes, "/tmp/prep");
    EXPECT_EQ(submit.find(2)->bytes, file);
    EXPECT_EQ(submit.find(3)->number, 2);
    EXPECT_EQ(submit.find(SD_SUBMIT_ORIGINAL_ID)->bytes, "old_id");

    // No buffer: the original id is the empty text.
    ASSERT_TRUE(sa_submit(session_, file, 5, nullptr, nullptr, 0, 0));
    EXPECT_EQ(scheduler_.last(SA_REQ_SUBMIT).find(4)->bytes, "");
}

TEST_F(Jobs, SubmitFailures) {
    char id[8] = "keep";
    answer_submit(true, "a_much_longer_job_id");
    // The id has 20 characters and needs 21 bytes with its NUL, but the buffer holds 8. The call
    // fails on its fifth argument and the buffer keeps "keep" instead of a cut-off id.
    EXPECT_FALSE(sa_submit(session_, "x", 1, nullptr, id, sizeof id, 0));
    EXPECT_EQ(err_get_error_code(0), PLANTABLES_ERR_PARAM);
    EXPECT_NE(std::string(err_get_error_text(0)).find("(5)"), std::string::npos);
    EXPECT_STREQ(id, "keep");

    answer_submit(false, nullptr, "disk full");
    EXPECT_FALSE(sa_submit(session_, "x", 1, nullptr, id, sizeof id, 0));
    EXPECT_EQ(err_get_error_code(0), PLANTABLES_ERR_SUBMIT);
    // The scheduler's refusal lies below the submit error, and its text also shows in the
    // session's last error.
    EXPECT_EQ(err_get_error_code(1), PLANTABLES_ERR_SERVERER);
    EXPECT_NE(std::string(sa_get_last_error(session_)).find("disk full"), std::string::npos);

    // A success flag without an id is still a failure, because the caller would have no way to
    // name the job.
    answer_submit(true, nullptr);
    EXPECT_FALSE(sa_submit(session_, "x", 1, nullptr, id, sizeof id, 0));
    EXPECT_EQ(err_get_error_code(0), PLANTABLES_ERR_SUBMIT);
    EXPECT_EQ(err_get_error_code(1), PLANTABLES_ERR_UNKSVRER);

    scheduler_.on(SA_REQ_SUBMIT, [](const Request&, cvm_message* answer) {
        cvm_insert_code(answer, JOBPLANNER_UNSUPPORTED);
        return true;
    });
    EXPECT_FALSE(sa_submit(session_, "x", 1, nullptr, id, sizeof id, 0));
    // Only the submit error is present here, unlike the control requests, which add
    // PLANTABLES_ERR_NOTSUP. A depth of 1 also shows that the two errors of the previous call are
    // gone.
    EXPECT_EQ(err_get_stack_depth(), 1);
    EXPECT_EQ(err_get_error_code(0), PLANTABLES_ERR_SUBMIT);
    EXPECT_STREQ(id, "keep");
}

TEST_F(Jobs, JobControlsBuildControlRequests) {
    answer_control(true);
    struct Case {
        const char* name;
        std::function<int(char**)> call;
        const char* type_line;
        // A null here means the request must contain no Parameters line at all. Holding with 0
        // does send "Parameters=0", so zero is a value and not a missing one, whereas a null abort
        // text drops the line.
        const char* parameters_line;  // nullptr: no line
    } cases[] = {
        {"hold 0", [&](char** a) { return sa_hold_job(session_, "j1", 0, a); }, "Control Type=1",
         "Parameters=0"},
        {"resume", [&](char** a) { return sa_resume_job(session_, "j1", a); }, "Control Type=2",
         nullptr},
        {"abort", [&](char** a) { return sa_abort_job(session_, "j1", nullptr, a); },
         "Control Type=0", nullptr},
        {"abort with text", [&](char** a) { return sa_abort_job(session_, "j1", "why", a); },
         "Control Type=0", "Parameters=why"},
        {"delete", [&](char** a) { return sa_delete_job(session_, "j1", a); }, "Control Type=3",
         nullptr},
    };
    for (const Case& c : cases) {
        char* answer = nullptr;
        ASSERT_TRUE(c.call(&answer)) << c.name << ": " << err_get_error_msg();
        ASSERT_NE(answer, nullptr) << c.name;
        // The text is copied first because the answer is freed before the checks, so a failed
        // check cannot leak it.
        std::string sent = answer;
        sa_free(&answer);
        EXPECT_NE(sent.find("Job Id=j1"), std::string::npos) << c.name;
        EXPECT_NE(sent.find(c.type_line), std::string::npos) << c.name;
        if (c.parameters_line != nullptr) {
            EXPECT_NE(sent.find(c.parameters_line), std::string::npos) << c.name;
        } else {
            EXPECT_EQ(sent.find("Parameters"), std::string::npos) << c.name;
        }
    }
}

TEST_F(Jobs, ControlFailures) {
    answer_control(false);
    // An invalid start value shows that the failed call sets the pointer to null, so the caller
    // has nothing to free.
    char* answer = reinterpret_cast<char*>(1);
    EXPECT_FALSE(sa_control(session_, "x", 1, &answer));
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(err_get_error_code(0), PLANTABLES_ERR_CONTROL);
    EXPECT_EQ(err_get_error_code(1), PLANTABLES_ERR_SERVERER);

    scheduler_.on(SA_REQ_CONTROL, [](const Request&, cvm_message* a) {
        cvm_insert_code(a, JOBPLANNER_UNSUPPORTED);
        return true;
    });
    // The answer pointer may be null when the caller does not want the text.
    EXPECT_FALSE(sa_resume_job(session_, "j1", nullptr));
    EXPECT_EQ(err_get_error_code(0), PLANTABLES_ERR_CONTROL);
    EXPECT_EQ(err_get_error_code(1), PLANTABLES_ERR_NOTSUP);

    EXPECT_FALSE(sa_control(session_, nullptr, 0, nullptr));
    EXPECT_NE(std::string(err_get_error_text(0)).find("(2)"), std::string::npos);
}

TEST_F(Jobs, DirectoryLockAndExistence) {
    // Makes a handler for answers that consist of a flag and perhaps a directory, whose code is
    // one above the flag's. The flag's code differs by request: SA_ANS_ALT_DIR uses 0 and 1,
    // SA_ANS_LOCK uses 1 and 2. The inner lambda captures by value because the parameters are gone
    // when it runs.
    auto dir_answer = [](int16_t code, int16_t first, const char* dir) {
        return [=](const Request&, cvm_message* answer) {
            cvm_insert_code(answer, code);
            Answer(answer).boolean(first, true);
            if (dir != nullptr) Answer(answer).text(first + 1, dir);
            return true;
        };
    };
    scheduler_.on(SA_REQ_JOB_DIR, dir_answer(SA_ANS_JOB_DIR, 1, nullptr));
    scheduler_.on(SA_REQ_ALT_DIR, dir_answer(SA_ANS_ALT_DIR, 0, "/store/archive/j1"));
    scheduler_.on(SA_REQ_LOCK, dir_answer(SA_ANS_LOCK, 1, "/store/active/j1"));
    scheduler_.on(SA_REQ_JOB_EXISTS, [](const Request&, cvm_message* answer) {
        cvm_insert_code(answer, SA_ANS_JOB_EXISTS);
        Answer(answer).boolean(1, true).integer(2, 1);
        return true;
    });

    char dir[64] = "untouched";
    ASSERT_TRUE(sa_get_job_dir(session_, "j1", dir, sizeof dir)) << err_get_error_msg();
    // An answer without a directory empties the buffer, so no old text can pass for a result.
    EXPECT_STREQ(dir, "");
    ASSERT_TRUE(sa_get_job_alternate_dir(session_, "j1", dir, sizeof dir));
    EXPECT_STREQ(dir, "/store/archive/j1");
    EXPECT_EQ(scheduler_.last(SA_REQ_ALT_DIR).codes(), "0 -2");
    char small[4];
    // The directory needs 18 bytes with its NUL. A buffer that is too small is an error, not a
    // shortened path.
    EXPECT_FALSE(sa_get_job_alternate_dir(session_, "j1", small, sizeof small));
    EXPECT_EQ(err_get_error_code(0), PLANTABLES_ERR_PARAM);

    std::strcpy(dir, "untouched");
    ASSERT_TRUE(sa_set_lock_on_job(session_, "j1", dir, sizeof dir, 0));
    // With 0 as the last argument the buffer is left alone, although this answer does carry a
    // directory. Only the call with 1 below copies it.
    EXPECT_STREQ(dir, "untouched");
    EXPECT_EQ(scheduler_.last(SA_REQ_LOCK).find(1)->number, 0);
    ASSERT_TRUE(sa_set_lock_on_job(session_, "j1", dir, sizeof dir, 1));
    EXPECT_STREQ(dir, "/store/active/j1");

    int32_t exists = 0;
    ASSERT_TRUE(sa_job_exists(session_, "j1", &exists));
    EXPECT_EQ(exists, 1);
    EXPECT_FALSE(sa_get_job_dir(session_, nullptr, dir, sizeof dir));
    EXPECT_NE(std::string(err_get_error_text(0)).find("(2)"), std::string::npos);
}

TEST_F(Jobs, StateTouchSanityGroupsAndDistributionLists) {
    scheduler_.on(SA_REQ_JOB_STATE, [](const Request& request, cvm_message* answer) {
        cvm_insert_code(answer, SA_ANS_JOB_STATE);
        // A refusal here has no flag: it is a text under code 1 in place of the number under code
        // 0.
        if (request.find(1)->bytes == "gone") {
            Answer(answer).text(1, "job id <gone> not found");
        } else {
            Answer(answer).integer(0, 250);
        }
        return true;
    });
    auto ok_status = [](const Request&, cvm_message* answer) {
        return FakeScheduler::status(answer, true);
    };
    scheduler_.on(SA_REQ_TOUCH, ok_status);
    scheduler_.on(SA_REQ_SET_DIST_LIST, ok_status);
    scheduler_.on(SA_REQ_SANITY, [](const Request&, cvm_message* answer) {
        cvm_insert_code(answer, SA_ANS_SANITY);
        Answer(answer).integer(0, 0).text(2, "holder_1");
        return true;
    });
    scheduler_.on(SA_REQ_CREATE_GROUP, [](const Request&, cvm_message* answer) {
        cvm_insert_code(answer, SA_ANS_CREATE_GROUP);
        Answer(answer).boolean(0, true);
        return true;
    });

    int32_t state = 0;
    ASSERT_TRUE(sa_get_job_state(session_, "j1", &state));
    EXPECT_EQ(state, 250);
    EXPECT_FALSE(sa_get_job_state(session_, "gone", &state));
    EXPECT_TRUE(has_error(PLANTABLES_ERR_SERVERER));

    ASSERT_TRUE(sa_touch_job(session_, "j1", 1700000000));
    Request touch = scheduler_.last(SA_REQ_TOUCH);
    EXPECT_EQ(touch.codes(), "38 34 -2");
    EXPECT_EQ(touch.find(34)->number, 1700000000);

    const char* ids[] = {"a", "b"};
    ASSERT_TRUE(sa_set_distribution_list(session_, "dist", ids, 2));
    // One mark follows the header, one follows each id and one ends the message, so two ids give
    // four marks and an empty list gives two.
    EXPECT_EQ(scheduler_.last(SA_REQ_SET_DIST_LIST).codes(), "0 1 -2 2 -2 2 -2 -2");
    ASSERT_TRUE(sa_set_distribution_list(session_, "dist", nullptr, 0));
    EXPECT_EQ(scheduler_.last(SA_REQ_SET_DIST_LIST).codes(), "0 1 -2 -2");

    char holder[16] = "";
    // Starts at a value the handler does not send, so the 0 below must come from the answer.
    int32_t result = -5;
    ASSERT_TRUE(sa_sanity_check(session_, 1, 3, 10409, "trigger.txt", 2, ".submit", holder,
                                sizeof holder, &result));
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(holder, "holder_1");
    Request sanity = scheduler_.last(SA_REQ_SANITY);
    // Type 3 sends the text with its NUL, whatever length was given.
    EXPECT_EQ(sanity.find(3)->bytes, std::string("trigger.txt", 12));
    EXPECT_EQ(sanity.find(4)->bytes, ".submit");

    char group[16];
    // The answer says yes but names no group, which counts as a failure just like a submission
    // without an id. The null argument is left out of the request, so only element 0 is sent.
    EXPECT_FALSE(sa_create_group(session_, "a", nullptr, group, sizeof group));
    EXPECT_EQ(err_get_error_code(0), PLANTABLES_ERR_UNKSVRER);
    EXPECT_EQ(scheduler_.last(SA_REQ_CREATE_GROUP).codes(), "0 -2");
}

}  // namespace
