// Batch transfers: the submission to the scheduler (a stand-in interface
// library records the job file), the job controls, and the job's program
// zl_wrapper running the go-ahead on the job directory's context.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "baselib.h"
#include "engine_env.h"
#include "xferengine.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using zltest::remote;

class BatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gf_make_path(env.file("bin").c_str(), 0755);
        gf_make_path(env.file("src").c_str(), 0755);
        vxtest::write_file(env.file("src/a.txt"), "batch\n");
        env.set_engine_value("Binaries Directory", env.file("bin"));
        std::string common = VX_STUB_COMMON_DIR;
        // size() leaves out the terminating null, so the stored length adds one for it.
        new_reg_set_key_value("SOFTWARE\\Corvalen\\Common", "CommonDir", REG_SZ, common.c_str(),
                              static_cast<uint32_t>(common.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
        // The setting goes through the process environment, so it serves both the zlane child and
        // the controls called in this process. The overwrite flag matters: an earlier test may
        // have left its own path there.
        setenv("VX_STUB_SCHEDULER_LOG", env.file("submitted.cf").c_str(), 1);
    }
    // The extra qualifiers follow the common ones. The two passwords differ so that a test can
    // look for each one separately in what the submission leaves behind.
    zltest::RunResult submit(std::vector<std::string> extra) const {
        std::vector<std::string> args = {
            env.file("src/a.txt"),  remote(env.file("dst/")),        "-batch", "-user=tester",
            "-password=Batch-Pw-1", "-controller_password=Ctl-Pw-2", "-port=1"};
        args.insert(args.end(), extra.begin(), extra.end());
        return zltest::run_program(VX_ZLANE, args);
    }
    // The job directories the submission left.
    int job_directories() const {
        // With an error code the iterator does not throw when batch_tmp does not exist; it equals
        // the end iterator and the count is 0. A submission that fails early can therefore be
        // checked the same way as one that succeeds.
        std::error_code ignored;
        int count = 0;
        for (const auto& entry :
             std::filesystem::directory_iterator(env.file("bin/batch_tmp"), ignored)) {
            (void)entry;
            ++count;
        }
        return count;
    }
    zltest::EngineEnv env;
};

TEST_F(BatchTest, ADailyTimeNeedsHoursAndMinutes) {
    // Three digits are refused, while the next test's 0930 is accepted, so the hour needs its
    // leading zero.
    zltest::RunResult run = submit({"-run_option=daily", "-daily=930"});
    EXPECT_NE(run.exit_code, 1);
    EXPECT_THAT(run.out + run.err, HasSubstr("failed to set scheduling properties"));
    EXPECT_THAT(run.out + run.err, HasSubstr("Zephlane submission failed"));
    // A refused submission must not leave a job directory behind.
    EXPECT_EQ(job_directories(), 0);
}

TEST_F(BatchTest, TheJobFileCarriesTheScheduleAndTheWrapper) {
    zltest::RunResult run = submit({"-run_option=daily", "-daily=0930"});
    // zlane ends with 1 on success, not with 0.
    ASSERT_EQ(run.exit_code, 1) << run.out << run.err;
    std::string job = vxtest::read_file(env.file("submitted.cf"));
    // 0930 is split into 09 and 30 and written as numbers, so the hour loses its leading zero.
    EXPECT_THAT(job, HasSubstr("Daily Hour=9\n"));
    EXPECT_THAT(job, HasSubstr("Daily Minute=30\n"));
    EXPECT_THAT(job, HasSubstr(env.file("bin") + "/zl_wrapper"));
    // The count also guards the loop below, which would pass without checking anything if
    // batch_tmp were empty.
    EXPECT_EQ(job_directories(), 1);
    // The job directory keeps the command with its secrets hidden.
    for (const auto& entry : std::filesystem::directory_iterator(env.file("bin/batch_tmp"))) {
        std::string info = vxtest::read_file(entry.path().string() + "/zlane_info.cf");
        EXPECT_THAT(info, HasSubstr("-batch"));
        // These texts must stay equal to the passwords in submit(); if only one side changed, the
        // check would pass whatever the file held.
        EXPECT_THAT(info, Not(HasSubstr("Batch-Pw-1")));
        EXPECT_THAT(info, Not(HasSubstr("Ctl-Pw-2")));
    }
}

TEST_F(BatchTest, JobControlsReachTheScheduler) {
    // Control 4 returns 0 and leaves no line in the record, while 0 and 3 return 1 and are
    // recorded in the order of the calls.
    EXPECT_EQ(xferengine_batch_submit_command(4, "4711", "me", "pw", nullptr, nullptr), 0);
    EXPECT_EQ(xferengine_batch_submit_command(0, "4711", "me", "pw", nullptr, nullptr), 1);
    EXPECT_EQ(xferengine_batch_submit_command(3, "4711", "me", "pw", nullptr, nullptr), 1);
    EXPECT_EQ(vxtest::read_file(env.file("submitted.cf.control")), "0 4711\n3 4711\n");
}

// The job's program runs the go-ahead on the context in its directory and
// leaves the exit code and the scheduler's exit_info there.
TEST(WrapperTest, RunsTheJobsContextAndAnswersTheScheduler) {
    zltest::EngineEnv env;
    zltest::Daemon daemon(env);
    ASSERT_TRUE(daemon.running());
    gf_make_path(env.file("src").c_str(), 0755);
    gf_make_path(env.file("dst").c_str(), 0755);
    gf_make_path(env.file("job").c_str(), 0700);
    vxtest::write_file(env.file("src/a.bin"), zltest::random_bytes(90000, 5));
    // Image 1 prepares the context, as a submission leaves it.
    api_init();
    GAhandle handle = -1;
    ASSERT_EQ(api_allocate_handle(&handle, API_KIND_SHR), 1);
    ASSERT_EQ(api_set_shr_image_name(handle, xferengine_library_path()), 1);
    api_set_shr_function(handle, 1);
    api_set_int_param(handle, 0, 1);
    // Inside quotes a backslash is doubled.
    std::string target = "\\\\\\\\localhost\\\\" + env.file("dst/");
    std::string line = "zlane \"" + env.file("src/a.bin") + "\" \"" + target +
                       "\" -port=" + std::to_string(daemon.port()) +
                       " -user=tester -password=any -context_file=\"" + env.file("job/job.cf") +
                       "\"";
    api_set_str_param(handle, 1, line.c_str());
    api_set_str_param(handle, 12, "TEST");
    api_set_int_param(handle, 16, 0);
    for (int id : {22, 23, 24, 25, 26}) api_set_param(handle, id, API_PARAM_STR, nullptr, 0);
    // The context has to be complete before the wrapper starts, since the wrapper is told only the
    // job directory and no file names.
    ASSERT_EQ(api_wait_shr(handle), 1) << err_get_error_msg();
    api_free_handle(handle);

    setenv("VX_JOB_WORKING_DIR", env.file("job").c_str(), 1);
    zltest::RunResult run = zltest::run_program(VX_ZL_WRAPPER, {"1", "NONE"});
    // Removed straight after the run so that programs started later do not inherit this job's
    // directory.
    unsetenv("VX_JOB_WORKING_DIR");
    // Three results with different conventions: the wrapper itself ends with 0, zl_exit.dat holds
    // the transfer's 1, and exit_info carries 3 for the scheduler.
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_TRUE(zltest::same_file(env.file("src/a.bin"), env.file("dst/a.bin")));
    EXPECT_EQ(vxtest::read_file(env.file("job/zl_exit.dat")), "1\n");
    std::string exit_info = vxtest::read_file(env.file("job/exit_info"));
    EXPECT_THAT(exit_info, HasSubstr("Exit Code=3"));
    EXPECT_THAT(exit_info, HasSubstr("FINISHED"));
    EXPECT_THAT(vxtest::read_file(env.file("job/zl_report.log")), HasSubstr("FILE_COPIED"));
}

}  // namespace
