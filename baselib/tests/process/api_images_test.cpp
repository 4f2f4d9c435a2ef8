// Shareable images: run in the caller's process and in a child through
// the starter, with the same results and error stack either way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib.h"
#include "process_checks.h"
#include "test_env.h"

namespace {

using ::testing::HasSubstr;

using vxtest::file_of;

// Runs functions of a shared library through handles, in the test's own process and in a child,
// and checks that parameters, logs, status and error stack come back to the caller. A test gets
// its handle from image(), sets parameters on it, starts it with api_wait_shr, or with api_go
// followed by api_listen_on_channel, and reads the answers from the same handle. Environment and
// error stack belong to the process, so the fixture sets them up before the first handle exists.
const std::string kImage = VX_TEST_IMAGE;

enum class Where { kInProcess, kChild };

class ImageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_RUNTIME_DIR", dir.file("run").c_str(), 1);
        setenv("VX_REGISTRY_DIR", dir.file("registry").c_str(), 1);
        const char* path = std::getenv("PATH");
        // The starter's directory goes in front so that a lookup by name meets it first; getenv
        // gives null when PATH is unset, which a std::string cannot be built from.
        setenv("PATH", (std::string(VX_STARTER_DIR) + ":" + (path ? path : "")).c_str(), 1);
        err_clear_error_stack();
    }
    void TearDown() override {
        // Freed here rather than in the tests, so that an ASSERT that leaves a test early still
        // releases its handles.
        for (GAhandle h : handles) api_free_handle(h);
    }
    GAhandle image(Where where, int function, int kind = API_KIND_SHR) {
        GAhandle h = -1;
        EXPECT_EQ(api_allocate_handle(&h, kind), 1);
        handles.push_back(h);
        EXPECT_EQ(api_set_shr_image_name(h, kImage.c_str()), 1);
        EXPECT_EQ(api_set_shr_function(h, function), 1);
        // A user context is the one setting that differs between the two cases; kind, library and
        // function stay the same.
        if (where == Where::kChild) {
            EXPECT_EQ(api_set_context(h, env_get_current_username(), dir.path().c_str()), 1);
        }
        return h;
    }
    static std::string text_of(GAhandle h, int id) {
        const char* text = nullptr;
        // The condition covers both a failed lookup and a null text, since && binds tighter than
        // the conditional operator.
        return api_get_str_param(h, id, &text) && text != nullptr ? text : "<none>";
    }
    vxtest::TempDir dir;
    std::vector<GAhandle> handles;
};

TEST_F(ImageTest, EchoGivesTheSameResultsEitherWay) {
    for (Where where : {Where::kInProcess, Where::kChild}) {
        std::string log = dir.file(where == Where::kChild ? "child.log" : "inproc.log");
        GAhandle h = image(where, 0);
        api_set_str_param(h, 1, "hi");
        api_set_log_filename(h, log.c_str(), 0);
        // The in-process run has to send the test's own descriptor 1 to the log, so the file
        // behind it is noted first and compared afterwards.
        ino_t stdout_file = file_of(1);
        ASSERT_EQ(api_wait_shr(h), 1) << err_get_error_msg();
        EXPECT_EQ(text_of(h, 2), "hi!");
        int32_t status = 0;
        EXPECT_EQ(api_get_int_param(h, API_PAR_STATUS, &status), 1);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(vxtest::read_file(log), "image out\nimage err\n");
        EXPECT_EQ(file_of(1), stdout_file) << "the caller's output is back";
        EXPECT_EQ(err_get_stack_depth(), 0);
    }
}

TEST_F(ImageTest, FailureBringsTheImagesErrorStackEitherWay) {
    std::string messages[2];
    for (Where where : {Where::kInProcess, Where::kChild}) {
        err_clear_error_stack();
        // Put on the stack before the run: the image's entries have to join it, not replace it.
        err_add_text_error("the caller's own entry");
        GAhandle h = image(where, 1);
        EXPECT_EQ(api_wait_shr(h), 0);
        EXPECT_EQ(api_get_last_error_code(h), API_ERR_GENERAL);
        // The comparison serves as an index: false is 0 for the in-process text, true is 1 for the
        // child's.
        messages[where == Where::kChild] = err_get_error_msg();
    }
    EXPECT_EQ(messages[0], messages[1]);
    EXPECT_THAT(messages[0], HasSubstr("the image failed on purpose"));
    EXPECT_THAT(messages[0], HasSubstr("the caller's own entry"));
}

TEST_F(ImageTest, AsyncImageAnswersOnItsChannel) {
    GAhandle h = image(Where::kChild, 0, API_KIND_SHR_ASYNC);
    api_set_str_param(h, 1, "async");
    ASSERT_EQ(api_go(h), 1) << err_get_error_msg();
    ASSERT_EQ(api_listen_on_channel(h), 1) << err_get_error_msg();
    EXPECT_EQ(text_of(h, 2), "async!");
    api_close_pipes(h);
    int status = -1;
    // A last argument of 0 waits for the end; the answer was already taken from the channel.
    ASSERT_EQ(api_check_async_image_status(h, &status, 0), 1);
    EXPECT_EQ(status, API_IMAGE_SUCCEEDED);
}

int g_event = 0;
std::string g_data;
void monitor(int event, void* data) {
    g_event = event;
    // Copied into a string, so the check after the run does not depend on the lifetime of the
    // data.
    g_data = static_cast<const char*>(data);
}

TEST_F(ImageTest, CallbacksReachTheMonitorRoutine) {
    GAhandle h = image(Where::kChild, 3);
    ASSERT_EQ(api_set_user_monitor_routine(h, monitor), 1);
    ASSERT_EQ(api_wait_shr(h), 1) << err_get_error_msg();
    EXPECT_EQ(g_event, 7);
    EXPECT_EQ(g_data, "hello");
}

TEST_F(ImageTest, VersionCheckFailsTheHandshake) {
    GAhandle h = image(Where::kChild, 0);
    api_set_int_param(h, API_PAR_MAJOR, 0);
    EXPECT_EQ(api_wait_shr(h), 0);
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int32_t status = -1;
    EXPECT_EQ(api_get_int_param(h, API_PAR_STATUS, &status), 1);
    EXPECT_EQ(status, 0);
    EXPECT_STREQ(err_get_error_text(0), "caller and Sharable versions are not compatable");
}

TEST_F(ImageTest, PasswordsNeverTravelToAChildImage) {
    GAhandle h = image(Where::kChild, 4);
    api_set_password(h, "s3cret");
    ASSERT_EQ(api_wait_shr(h), 1) << err_get_error_msg();
    EXPECT_EQ(text_of(h, 2), "no");
}

TEST_F(ImageTest, LibrariesThatCannotBeRun) {
    std::string missing = dir.file("libmissing.so");
    GAhandle h = image(Where::kInProcess, 0);
    api_set_shr_image_name(h, missing.c_str());
    EXPECT_EQ(api_wait_shr(h), 0);
    EXPECT_THAT(err_get_error_msg(),
                HasSubstr("error executing shareable image <" + missing + ">"));

    // From a child, the same missing library shows as a child that ended unexpectedly, not as a
    // failed load.
    err_clear_error_stack();
    h = image(Where::kChild, 0);
    api_set_shr_image_name(h, missing.c_str());
    EXPECT_EQ(api_wait_shr(h), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("shareable image was unexpectedly terminated"));
}

}  // namespace
