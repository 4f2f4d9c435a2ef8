// The image dispatch, driven through the process runner as a caller would.
#include <gtest/gtest.h>

#include <string>

#include "baselib.h"
#include "engine_env.h"
#include "xferengine.h"

namespace {

// Functions 0 and 5 name nothing the image serves, while the tests below use function 1. The
// number is stored without complaint; the refusal shows at the wait, which returns 0 and leaves
// the reason on the error stack.
TEST(ImageTest, UnknownFunctionsAnswerNoFunc) {
    api_init();
    for (int function : {0, 5}) {
        SCOPED_TRACE(function);
        // Text left from the round with 0 would satisfy the search in the round with 5, so each
        // round starts with an empty stack.
        err_clear_error_stack();
        GAhandle handle = -1;
        ASSERT_EQ(api_allocate_handle(&handle, API_KIND_SHR), 1);
        ASSERT_EQ(api_set_shr_image_name(handle, xferengine_library_path()), 1);
        api_set_shr_function(handle, function);
        EXPECT_EQ(api_wait_shr(handle), 0);
        EXPECT_NE(
            std::string(err_get_error_msg()).find("ZLANE-E-NOFUNC, Zephlane API function unknown"),
            std::string::npos)
            << err_get_error_msg();
        api_free_handle(handle);
    }
}

// No daemon runs here, so the answers come without a transfer: the wait returns 1, and parameters
// 20 and 3 both read 1 afterwards.
TEST(ImageTest, ACommandServedWithoutATransferIsComplete) {
    zltest::EngineEnv env;
    api_init();
    GAhandle handle = -1;
    ASSERT_EQ(api_allocate_handle(&handle, API_KIND_SHR), 1);
    ASSERT_EQ(api_set_shr_image_name(handle, xferengine_library_path()), 1);
    api_set_shr_function(handle, 1);
    api_set_int_param(handle, 0, 1);
    // After C++ escaping the remote name in the command is \\n\b.
    api_set_str_param(handle, 1, "zlane -hide a \\\\n\\b -password=s3cret");
    api_set_str_param(handle, 12, "TEST");
    api_set_int_param(handle, 16, 0);
    // These five ids are set as strings with a null pointer and length 0.
    for (int id : {22, 23, 24, 25, 26}) api_set_param(handle, id, API_PARAM_STR, nullptr, 0);
    ASSERT_EQ(api_wait_shr(handle), 1) << err_get_error_msg();
    int32_t complete = 0;
    int32_t status = 0;
    EXPECT_EQ(api_get_int_param(handle, 20, &complete), 1);
    EXPECT_EQ(complete, 1);
    EXPECT_EQ(api_get_int_param(handle, 3, &status), 1);
    EXPECT_EQ(status, 1);
    const char* hidden = nullptr;
    ASSERT_EQ(api_get_str_param(handle, 38, &hidden), 1);
    // Only the absence of the password given in parameter 1 is checked, so the wording of the rest
    // may change.
    EXPECT_EQ(std::string(hidden).find("s3cret"), std::string::npos);
    api_free_handle(handle);
}

// The status file (parameter 28) opens with the command and its direction.
TEST(ImageTest, TheStatusFileStartsWithTheCommandAndItsDirection) {
    zltest::EngineEnv env;
    api_init();
    GAhandle handle = -1;
    ASSERT_EQ(api_allocate_handle(&handle, API_KIND_SHR), 1);
    ASSERT_EQ(api_set_shr_image_name(handle, xferengine_library_path()), 1);
    api_set_shr_function(handle, 1);
    api_set_int_param(handle, 0, 1);
    api_set_str_param(handle, 1, "zlane a \\\\n\\b");
    api_set_str_param(handle, 12, "TEST");
    api_set_int_param(handle, 16, 0);
    for (int id : {22, 23, 24, 25, 26}) api_set_param(handle, id, API_PARAM_STR, nullptr, 0);
    api_set_str_param(handle, 28, env.file("status.ini").c_str());
    ASSERT_EQ(api_wait_shr(handle), 1) << err_get_error_msg();
    api_free_handle(handle);
    // rfind with position 0 matches at the very start or nowhere, so the leading blank line counts
    // and whatever follows the Direction line is free.
    EXPECT_EQ(vxtest::read_file(env.file("status.ini"))
                  .rfind("\n[General]\nCommand=Zlane\n\n[Zlane]\nDirection=Upload\n", 0),
              0u)
        << vxtest::read_file(env.file("status.ini"));
}

// A caller's progress routine that answers 1 ends the run.
TEST(ImageTest, TheCallersAnswerAbortsTheRun) {
    zltest::EngineEnv env;
    zltest::Daemon daemon(env);
    ASSERT_TRUE(daemon.running());
    gf_make_path(env.file("src").c_str(), 0755);
    gf_make_path(env.file("dst").c_str(), 0755);
    vxtest::write_file(env.file("src/a.bin"), zltest::random_bytes(300000, 8));
    // Inside the quotes the eight backslashes of the literal become four in the command line,
    // twice as many as in the unquoted names above.
    std::string line = "\"" + env.file("src/a.bin") + "\" \"\\\\\\\\localhost\\\\" +
                       env.file("dst/") + "\" -port=" + std::to_string(daemon.port()) +
                       " -user=tester -password=any -nocontext_file";
    // The lambda captures nothing, so it can be passed as a plain function pointer. The record is
    // cast only for ZLW_PROGRESS, because its type depends on the kind.
    auto routine = [](int kind, void* record) {
        if (kind == ZLW_PROGRESS) *static_cast<zlw_progress_record*>(record)->answer = 1;
    };
    int full = 0;
    char message[4096] = {};
    int status = xferengine_run_command(line.c_str(), routine, &full, message, sizeof message);
    // A finished run gives 1, so an abort must give something else and also put its reason in the
    // caller's buffer.
    EXPECT_NE(status, 1);
    EXPECT_NE(std::string(message).find(
                  "ZLANE-E-WINABORT, Zephlane operation aborted due to user request"),
              std::string::npos)
        << message;
}

}  // namespace
