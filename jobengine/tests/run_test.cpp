// The start-up and the stage machine, run as the scheduler runs them: a
// child process in the job directory, with the stage operations of other
// parts of the engine replaced by doubles.
#include <gtest/gtest.h>
#include <plantables.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "fake_scheduler.h"
#include "job_fixture.h"
#include "run/job_keys.h"
#include "worklists/list_seal.h"

namespace {

using jobtest::JobFixture;
using jobtest::kAllStagesSucceed;

std::string with(const std::string& extra) {
    return std::string(kAllStagesSucceed) + "," + extra;
}

struct ExitCase {
    const char* name;
    std::function<void(JobFixture&)> setup;
    std::string doubles;
    int code;
    int exit_info;  // -1: none written
    std::string exit_message;
    int state_after;
};

void PrintTo(const ExitCase& c, std::ostream* out) {
    *out << c.name;
}

class RunExits : public ::testing::TestWithParam<ExitCase> {};

TEST_P(RunExits, EndsWithItsCodeExitInfoAndState) {
    const ExitCase& c = GetParam();
    JobFixture job;
    c.setup(job);
    jobtest::RunResult result = job.run_with_doubles(c.doubles);
    EXPECT_EQ(result.code, c.code) << result.output << job.read("report.log");
    jobtest::ExitInfo info = job.exit_info();
    if (c.exit_info < 0) {
        EXPECT_FALSE(info.present);
    } else {
        ASSERT_TRUE(info.present);
        EXPECT_EQ(info.code, c.exit_info);
        EXPECT_EQ(info.message, c.exit_message);
    }
    job.reload();
    EXPECT_EQ(job.get_int(jcf::kState), c.state_after);
}

void resumed_at(JobFixture& job, int state) {
    job.set_int(jcf::kState, state);
}

// A job between two Unix hosts, from /srv/s to /srv/t, resumed at the
// transform (stage 8).
void unix_job_at_transform(JobFixture& job) {
    resumed_at(job, 8);
    job.set_text(jcf::kLocalOS, "Unix");
    job.set_text(jcf::kRemoteOS, "Unix");
    job.set_text(jcf::kWorkingMode, "Unix");
    job.set_text(jcf::kSourceDir, "/srv/s");
    job.set_text(jcf::kTargetDir, "/srv/t");
}

void distribution_job(JobFixture& job, int state, bool coordinator_present) {
    resumed_at(job, state);
    job.set_bool(jcf::kSprdBreak, true);
    std::string coordinator = job.root() + "/coordinator";
    if (coordinator_present) std::filesystem::create_directory(coordinator);
    job.set_text(jcf::kSprdDir, coordinator);
}

const ExitCase kExitCases[] = {
    {"Completed",
     [](JobFixture& job) {
         resumed_at(job, 18);
         job.set_int(jcf::kCoreAppicationType, 8192);
     },
     kAllStagesSucceed, 3, 3, "HXB-S-Replication completed successfully", 18},
    {"UnknownState", [](JobFixture& job) { resumed_at(job, 10); }, kAllStagesSucceed, 1, 1,
     "QMT-E-Unknown state of replication job <10>", 10},
    {"HeldAtLoopHead",
     [](JobFixture& job) {
         resumed_at(job, 7);
         job.write("cv_sched_hold", "HOLD_COMMAND 0 held by the operator\n");
     },
     kAllStagesSucceed, 3, -1, "", 7},
    {"HeldAtContinuousUpdate",
     [](JobFixture& job) {
         resumed_at(job, 14);
         job.write("cv_sched_hold", "HOLD_COMMAND 0 x\n");
     },
     kAllStagesSucceed, 3, -1, "", 14},
    {"WaitingForConfirmation",
     [](JobFixture& job) {
         resumed_at(job, 8);
         job.set_bool(jcf::kConfirm, true);
     },
     with("build_confirmation_xml=1"), 3, 4, "QMT-I-Holding for Comparative Snapshot confirmation",
     8},
    {"BreakPoint",
     [](JobFixture& job) {
         distribution_job(job, 7, true);
         job.write_break_points({"brk_b4_cst"});
     },
     with("open_scheduler_session=1"), 3, 5, "brk_b4_cst", 7},
    // An edge of a distribution (its file names the distribution) stops at
    // the sync points the coordinator set; a plain job has none.
    {"EdgeBreakPoint",
     [](JobFixture& job) {
         resumed_at(job, 7);
         job.set_text(jcf::kSprdId, "41");
         job.write_break_points({"brk_b4_cst"});
     },
     kAllStagesSucceed, 3, 5, "brk_b4_cst", 7},
    {"PlainJobPassesBreakPoints",
     [](JobFixture& job) {
         resumed_at(job, 7);
         job.write_break_points({"brk_b4_cst"});
     },
     kAllStagesSucceed, 3, 3, "QMT-S-Replication completed successfully", 18},
    {"DistributionNoLongerActive", [](JobFixture& job) { distribution_job(job, 7, false); },
     with("open_scheduler_session=1"), 0, 0, "Aborted due to a non active distribution job", 7},
    {"RecordingDirectoryNotValid", [](JobFixture& job) { resumed_at(job, 3); },
     with("check_record_definitions=1/0"), 7, 7,
     "QMT-E-The specified recording directory is not valid", 3},
    {"WriteBackFailed",
     [](JobFixture& job) {
         resumed_at(job, 1);
         job.save();
         job.save_before_run = false;
         std::filesystem::create_directory(job.path("job.cf.temp"));
     },
     kAllStagesSucceed, 1, 1, "Failed to update configuration file", 1},
    {"StageFailed", [](JobFixture& job) { resumed_at(job, 1); }, with("core_start=0"), 1, 1,
     "QMT-F-Failed at initialization", 1},
    {"WholeRun", [](JobFixture&) {}, kAllStagesSucceed, 3, 3,
     "QMT-S-Replication completed successfully", 18},
    // Deletions refused under "Abort Delete on Error" off: the run still
    // completes with the same codes, and its message says how many.
    {"CompletedWithRefusedDeletions",
     [](JobFixture& job) {
         job.write("deleted_files.log",
                   "Pre Transfer Deletions: \n            Items not removed:   1 \n"
                   "Post Transfer Deletions: \n            Items not removed:   5 \n"
                   "Post Transfer Deletions: \n            Items not removed:   2 \n");
     },
     kAllStagesSucceed, 3, 3,
     "QMT-W-Replication completed, but 3 target item(s) could not be deleted (see the deleted "
     "files report)",
     18},
};

INSTANTIATE_TEST_SUITE_P(StageMachine, RunExits, ::testing::ValuesIn(kExitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RunStart, MissingJobEnvironmentIsSaidOnStandardOutput) {
    struct Case {
        const char* variable;
        const char* text;
    } cases[] = {
        {"VX_JOB_WORKING_DIR", "ERROR: environment variable VX_JOB_WORKING_DIR missing\n"},
        {"VX_JOB_UNIQUE_ID", "ERROR: environment variable VX_JOB_UNIQUE_ID missing\n"},
        {"VX_JOB_USER", "ERROR: environment variable SCHED_JOB_USER missing\n"},
        {"VX_JOB_DOMAIN", "environment variable SCHED_JOB_DOMAIN missing\n"},
    };
    for (const Case& c : cases) {
        JobFixture job;
        job.removed_environment().push_back(c.variable);
        jobtest::RunResult result = job.run_launcher();
        EXPECT_EQ(result.code, 1) << c.variable;
        EXPECT_EQ(result.output, c.text);
        EXPECT_FALSE(job.exists("report.log")) << c.variable;
        EXPECT_FALSE(job.exists("exit_info")) << c.variable;
    }
}

TEST(RunEnd, TouchesTheJobAfterExitInfoIsWritten) {
    JobFixture job;
    job.set_int(jcf::kState, 1);
    EXPECT_EQ(job.run_with_doubles(with("core_start=0")).code, 1);
    time_t now = time(nullptr);
    vxtest::Request touch = job.scheduler().last(SA_REQ_TOUCH);
    ASSERT_NE(touch.find(38), nullptr);
    EXPECT_EQ(touch.find(38)->bytes, "job17");
    ASSERT_NE(touch.find(34), nullptr);
    EXPECT_GE(touch.find(34)->number, now - 5 + 2);
    EXPECT_LE(touch.find(34)->number, now + 2);
    EXPECT_TRUE(job.exit_info().present);
}

TEST(RunStart, HoldMessageCarriesTheHoldUntilTime) {
    JobFixture job;
    resumed_at(job, 7);
    time_t until = 1700000000;
    job.write("cv_sched_hold", "HOLD_COMMAND " + std::to_string(until) + " text\n");
    EXPECT_EQ(job.run_with_doubles(kAllStagesSucceed).code, 3);
    struct tm local {};
    localtime_r(&until, &local);
    char expected[96];
    snprintf(expected, sizeof expected,
             "QMT-I-Job held by user instruction until %02d/%02d/%04d %02d:%02d:%02d",
             local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min,
             local.tm_sec);
    job.reload();
    EXPECT_EQ(job.get_text(jcf::kReplicationMSG), expected);
    EXPECT_FALSE(job.exists("cv_sched_hold"));
}

TEST(RunStart, BreakPointNamesAreExact) {
    JobFixture job;
    distribution_job(job, 7, true);
    job.write_break_points({"BRK_B4_CST"});
    jobtest::RunResult result =
        job.run_with_doubles(with("open_scheduler_session=1,core_compare_lists=0/6"));
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(job.exit_info().message, "QMT-E-Failed to compare snapshots");
    EXPECT_EQ(job.read("report.log").find("Exiting at break point"), std::string::npos);
}

TEST(RunStart, BreakPointExitRecordsNameAndTime) {
    JobFixture job;
    distribution_job(job, 7, true);
    job.write_break_points({"brk_b4_cst"});
    time_t before = time(nullptr);
    job.run_with_doubles(with("open_scheduler_session=1"));
    EXPECT_NE(job.read("report.log").find("Exiting at break point before CST\n"),
              std::string::npos);
    long stopped = atol(job.exit_info().parameter.c_str());
    EXPECT_GE(stopped, before);
    EXPECT_LE(stopped, time(nullptr));
    job.reload();
    EXPECT_TRUE(job.get_bool(jcf::kExitedDueToSprdBreakPoint));
}

// The run that goes on from a break point tells where the run before it
// stopped, not that it was ended.
TEST(RunStart, ARunGoingOnFromABreakPointSaysWhereTheLastOneStopped) {
    JobFixture job;
    resumed_at(job, 7);
    job.set_text(jcf::kSprdId, "41");
    job.write_break_points({"brk_b4_cst"});
    ASSERT_EQ(job.run_with_doubles(kAllStagesSucceed).code, 3);
    ASSERT_EQ(job.exit_info().code, 5);
    job.write_break_points({});
    job.save_before_run = false;
    jobtest::RunResult result = job.run_with_doubles(kAllStagesSucceed);
    EXPECT_EQ(job.exit_info().message, "QMT-S-Replication completed successfully") << result.output;
    std::string report = job.read("report.log");
    std::string last = report.substr(report.rfind("Continuing replication"));
    EXPECT_NE(last.find("The previous run ended with: QMT-I-Stopped at break point <brk_b4_cst>"),
              std::string::npos)
        << report;
    EXPECT_EQ(last.find("job engine was ended"), std::string::npos) << report;
}

TEST(RunStart, ResumedTransferWithALostStreamContextStartsAgain) {
    JobFixture job;
    resumed_at(job, 12);
    job.set_int(jcf::kTransfer2TargetSubState, 3);
    job.set_bool(jcf::kTransferStarted, true);
    job.set_int(jcf::kRegularTransferedFiles, 40);
    job.save();
    conf_set_ml_int_field_by_const(job.job(), jcf::kMultiStreamingState,
                                   std::array<int32_t, 2>{1, 3}.data(), 2, nullptr);
    job.write("upload.fcf_1", "");
    jobtest::RunResult result = job.run_with_doubles(with("core_transfer_2_target=0"));
    EXPECT_EQ(job.exit_info().message, "QMT-E-Failed to transfer files") << result.output;
    job.reload();
    EXPECT_EQ(job.get_int_list(jcf::kMultiStreamingState), std::vector<int32_t>{0});
    EXPECT_EQ(job.get_int(jcf::kRegularTransferedFiles), 0);
    EXPECT_EQ(job.get_int_list(jcf::kNumberOfCopiedFilesPerStream), std::vector<int32_t>(3, 0));
    EXPECT_FALSE(job.get_bool(jcf::kTransferStarted));
}

// The context files are the ones the streams write (the engine cf with the
// stream number): when every interrupted stream has its own, the transfer
// is resumed, not thrown away.
TEST(RunStart, ResumedTransferWithItsStreamContextsIsKept) {
    JobFixture job;
    resumed_at(job, 12);
    job.set_int(jcf::kTransfer2TargetSubState, 3);
    job.set_bool(jcf::kTransferStarted, true);
    job.set_int(jcf::kRegularTransferedFiles, 40);
    job.save();
    conf_set_ml_int_field_by_const(job.job(), jcf::kMultiStreamingState,
                                   std::array<int32_t, 2>{1, 3}.data(), 2, nullptr);
    job.write("upload.fcf_1", "");
    job.write("upload.fcf_2", "");
    jobtest::RunResult result = job.run_with_doubles(with("core_transfer_2_target=0"));
    EXPECT_EQ(job.exit_info().message, "QMT-E-Failed to transfer files") << result.output;
    job.reload();
    EXPECT_EQ(job.get_int_list(jcf::kMultiStreamingState), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(job.get_int(jcf::kRegularTransferedFiles), 40);
    EXPECT_TRUE(job.get_bool(jcf::kTransferStarted));
}

// A step that does nothing leaves its save to the next step; a step that
// works saves before the next one starts. A crash (kill -9) in the step
// after leaves a whole job file whose State (and transfer sub-state) the
// resumed run completes from, redoing no step that did work.
TEST(StageMachine, ACrashAfterAStepResumesWhereNothingDoneIsLost) {
    struct Case {
        const char* name;
        int state;
        int sub_stage;
        const char* command;  // the pre and post local command; nullptr: none
        const char* crash;    // the operation the run is killed in
        int state_left;
        int sub_stage_left;
        const char* not_redone;  // an operation the resumed run must not call again
    } cases[] = {
        // Pre commands that run nothing: the crash in the snapshots' step
        // resumes at the pre commands, which again run nothing.
        {"NoPreCommands", 5, 0, nullptr, "core_build_filter_param_files", 5, 0, nullptr},
        // Pre commands that ran are saved as done before the snapshots.
        {"PreCommandsRan", 5, 0, "/bin/true", "core_build_filter_param_files", 6, 0,
         "core_pre_commands"},
        // The transfer's first sub-step does nothing: the skeleton resumes.
        {"SkeletonAfterTheQuietStart", 12, 0, nullptr, "core_transfer_2_target", 12, 0, nullptr},
        // The files transferred are saved before the permission pass.
        {"PermissionsAfterTheTransfer", 12, 3, nullptr, "core_security_modify", 12, 4,
         "core_transfer_2_target"},
        // The shares step of a Unix pair does nothing: the streams step
        // after it resumes at the shares, not at the permissions.
        {"StreamsAfterTheQuietShares", 12, 4, nullptr, "core_handle_ads", 12, 5,
         "core_security_modify"},
        // The end of the transfer is saved with the stage after it.
        {"DeletionAfterTheTransfer", 12, 4, nullptr, "core_post_transfer_deletion", 13, 7,
         "core_security_modify"},
        // No post commands: the crash in the clean-up resumes at them.
        {"NoPostCommands", 15, 0, nullptr, "core_clean_remote_end", 15, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobFixture job;
        resumed_at(job, c.state);
        job.set_int(jcf::kTransfer2TargetSubState, c.sub_stage);
        job.set_int(jcf::kListsTime, static_cast<int32_t>(time(nullptr)));
        job.set_int(jcf::kPreCommandsTime, static_cast<int32_t>(time(nullptr)));
        job.set_text(jcf::kLocalOS, "Unix");
        job.set_text(jcf::kRemoteOS, "Unix");
        job.set_int(jcf::kRemoteVantorixVersion, 1);
        if (c.command) {
            job.set_text(jcf::kPreLocalCommand, c.command);
            job.set_text(jcf::kPostLocalCommand, c.command);
        }
        jobtest::RunResult crashed = job.run_with_doubles(with(std::string(c.crash) + "=crash"));
        ASSERT_EQ(crashed.code, -9) << crashed.output;
        job.reload();
        EXPECT_EQ(job.get_int(jcf::kState), c.state_left);
        EXPECT_EQ(job.get_int(jcf::kTransfer2TargetSubState), c.sub_stage_left);

        std::string calls = job.path("calls.log");
        job.environment()["VX_TEST_STAGE_CALL_LOG"] = calls;
        job.save_before_run = false;
        jobtest::RunResult resumed = job.run_with_doubles(kAllStagesSucceed);
        EXPECT_EQ(resumed.code, 3) << resumed.output << job.read("report.log");
        EXPECT_EQ(job.exit_info().message, "QMT-S-Replication completed successfully");
        job.reload();
        EXPECT_EQ(job.get_int(jcf::kState), 18);
        std::string called = job.read("calls.log");
        EXPECT_NE(called.find(std::string(c.crash) + "\n"), std::string::npos) << called;
        if (c.not_redone) {
            EXPECT_EQ(called.find(std::string(c.not_redone) + "\n"), std::string::npos) << called;
        }
    }
}

// Every double but the operations named: those run as the engine's own.
std::string all_but(std::initializer_list<std::string> real) {
    std::stringstream all(kAllStagesSucceed);
    std::string doubles;
    for (std::string entry; std::getline(all, entry, ',');) {
        std::string name = entry.substr(0, entry.find('='));
        if (std::find(real.begin(), real.end(), name) == real.end())
            doubles += (doubles.empty() ? "" : ",") + entry;
    }
    return doubles;
}

// A work list found damaged after a crash (here the delete-after list, cut
// in half) sends the run back to its snapshots, and the lists are built
// again; found damaged again in the same run, the run fails, and its report
// names the list.
TEST(StageMachine, ADamagedWorkListSendsTheRunBackToItsSnapshotsOnce) {
    for (bool rebuilt : {true, false}) {
        SCOPED_TRACE(rebuilt ? "built again" : "damaged again");
        JobFixture job;
        unix_job_at_transform(job);
        job.write("source_action.rpl", "");
        job.write("target_action.rpl", "");
        jobtest::RunResult crashed =
            job.run_with_doubles(all_but({"core_transform_lists", "core_post_transfer_deletion"}) +
                                 ",core_transfer_2_target=crash");
        ASSERT_EQ(crashed.code, -9) << crashed.output << job.read("report.log");
        std::string list = job.read("target_post_delete.rpl");
        ASSERT_EQ(list, "ignore_all_delete_errors\n");
        job.write("target_post_delete.rpl", list.substr(0, list.size() / 2));

        std::string calls = job.path("calls.log");
        job.environment()["VX_TEST_STAGE_CALL_LOG"] = calls;
        job.save_before_run = false;
        jobtest::RunResult resumed = job.run_with_doubles(
            rebuilt ? all_but({"core_transform_lists", "core_post_transfer_deletion"})
                    : all_but({"core_post_transfer_deletion"}));
        std::string report = job.read("report.log");
        EXPECT_NE(report.find("The work list <target_post_delete.rpl> is damaged: it holds 12 "
                              "of the 25 bytes written"),
                  std::string::npos)
            << report;
        const std::string back = "going back to Comparative snapshot generation stage";
        ASSERT_NE(report.find(back), std::string::npos) << report;
        EXPECT_EQ(report.find(back, report.find(back) + 1), std::string::npos) << "once a run";
        EXPECT_NE(job.read("calls.log").find("core_snapshotters\n"), std::string::npos);
        size_t first = report.find("<target_post_delete.rpl> is damaged");
        bool again =
            report.find("<target_post_delete.rpl> is damaged", first + 1) != std::string::npos;
        if (rebuilt) {
            EXPECT_EQ(resumed.code, 3) << resumed.output << report;
            EXPECT_FALSE(again) << report;
        } else {
            EXPECT_EQ(resumed.code, 1) << resumed.output;
            EXPECT_NE(job.exit_info().message.find("QMT-E-failed at post transfer deletes "
                                                   "GEN-E-GENERAL, the work list "
                                                   "<target_post_delete.rpl> is damaged"),
                      std::string::npos)
                << job.exit_info().message;
            EXPECT_TRUE(again) << report;
        }
    }
}

// A picture list found damaged at the transform sends the run back to its
// snapshots too: no deletion or transfer runs before the lists are made
// again.
TEST(StageMachine, ADamagedPictureListAtTheTransformGoesBackToTheSnapshots) {
    JobFixture job;
    unix_job_at_transform(job);
    job.write("source_action.rpl", "T F 1 a\nT F 1 b\n");
    job.write("target_action.rpl", "");
    set_local_job_dir_and_friends(job.dir().c_str(), "jobuser", "", nullptr, nullptr);
    ASSERT_TRUE(jobengine::seal_written_lists({"source_action.rpl", "target_action.rpl"}, true));
    job.write("source_action.rpl", "T F 1 a\n");

    std::string calls = job.path("calls.log");
    job.environment()["VX_TEST_STAGE_CALL_LOG"] = calls;
    job.run_with_doubles(all_but({"core_transform_lists"}));
    std::string report = job.read("report.log");
    EXPECT_NE(report.find("The work list <source_action.rpl> is damaged"), std::string::npos)
        << report;
    EXPECT_NE(report.find("going back to Comparative snapshot generation stage"), std::string::npos)
        << report;
    std::string called = job.read("calls.log");
    size_t snapshots = called.find("core_snapshotters\n");
    ASSERT_NE(snapshots, std::string::npos) << called;
    EXPECT_GT(called.find("core_pre_transfer_deletion"), snapshots) << called;
}

// A failed transfer step names its cause under the stage's line; a step
// that leaves no cause gets the line alone, never an earlier step's noise.
TEST(RunStart, AFailedTransferStepKeepsItsCauseInTheFinalMessage) {
    struct Case {
        const char* doubles;
        const char* cause;  // nullptr: none
        const char* report;
        const char* message;  // the job's message: one line
    } cases[] = {
        {"core_transfer_2_target=0", "ZLANE-E-CONNECT, Connection refused",
         "QMT-E-Failed to transfer files\nZLANE-E-CONNECT, Connection refused\n",
         "QMT-E-Failed to transfer files ZLANE-E-CONNECT, Connection refused"},
        {"core_security_modify=0", "Failed to export permissions:\n\tno such user",
         "QMT-E-Failed to transfer files\nFailed to export permissions:\n\tno such user\n",
         "QMT-E-Failed to transfer files Failed to export permissions: no such user"},
        {"core_transfer_2_target=0", nullptr, "QMT-E-Failed to transfer files\n\n",
         "QMT-E-Failed to transfer files"},
    };
    for (const Case& c : cases) {
        JobFixture job;
        resumed_at(job, 12);
        job.set_int(jcf::kTransfer2TargetSubState, 1);
        job.save();
        if (c.cause) job.environment()["VX_TEST_STAGE_DOUBLE_CAUSE"] = c.cause;
        jobtest::RunResult result = job.run_with_doubles(with(c.doubles));
        EXPECT_EQ(result.code, 1) << c.doubles;
        EXPECT_EQ(job.exit_info().message, c.message) << result.output;
        EXPECT_NE(job.read("report.log").find(c.report), std::string::npos) << c.doubles;
        job.reload();
        EXPECT_EQ(job.get_int(jcf::kTransfer2TargetSubState), 1) << "the step is retried";
    }
}

// A run that listed files and copied none of them never says it completed:
// its transfer step fails with the count and stays to be retried. One file
// copied, or nothing listed, completes.
TEST(RunStart, ARunThatCopiedNoneOfItsListedFilesFails) {
    struct Case {
        int listed, copied, code, state_after;
        const char* message;
    } cases[] = {
        {3, 0, 1, 12,
         "QMT-E-Failed to transfer files GEN-E-GENERAL, none of the 3 file(s) listed for "
         "transfer was copied (see the transfer log)"},
        {3, 1, 3, 18, "QMT-S-Replication completed successfully"},
        {0, 0, 3, 18, "QMT-S-Replication completed successfully"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.listed) + " listed, " + std::to_string(c.copied) + " copied");
        JobFixture job;
        resumed_at(job, 12);
        job.set_int(jcf::kTransfer2TargetSubState, 3);
        job.set_int(jcf::kSourceFilesToReplicate, c.listed);
        job.set_int(jcf::kRegularTransferedFiles, c.copied);
        job.set_int(jcf::kTotalTransferedFailedFiles, c.listed - c.copied);
        jobtest::RunResult result = job.run_with_doubles(kAllStagesSucceed);
        EXPECT_EQ(result.code, c.code) << result.output;
        EXPECT_EQ(job.exit_info().code, c.code);
        EXPECT_EQ(job.exit_info().message, c.message) << job.read("report.log");
        job.reload();
        EXPECT_EQ(job.get_int(jcf::kState), c.state_after);
        if (c.code == 1) {
            EXPECT_EQ(job.get_int(jcf::kTransfer2TargetSubState), 3);
        }
    }
}

struct FreshnessCase {
    const char* name;
    int state;
    int lists_age;
    int pre_commands_age;
    int pre_tolerance;
    std::string doubles;
    int state_after;
    const char* report_line;  // nullptr: none of the two
};

void PrintTo(const FreshnessCase& c, std::ostream* out) {
    *out << c.name;
}

class Freshness : public ::testing::TestWithParam<FreshnessCase> {};

TEST_P(Freshness, StaleWorkSendsTheJobBack) {
    const FreshnessCase& c = GetParam();
    JobFixture job;
    resumed_at(job, c.state);
    time_t now = time(nullptr);
    job.set_int(jcf::kListsTime, static_cast<int32_t>(now - c.lists_age));
    job.set_int(jcf::kPreCommandsTime, static_cast<int32_t>(now - c.pre_commands_age));
    job.set_int(jcf::kTolerancePreCommands, c.pre_tolerance);
    job.run_with_doubles(c.doubles);
    job.reload();
    EXPECT_EQ(job.get_int(jcf::kState), c.state_after);
    std::string report = job.read("report.log");
    bool expired = report.find("have expired") != std::string::npos ||
                   report.find("has expired") != std::string::npos;
    if (c.report_line)
        EXPECT_NE(report.find(c.report_line), std::string::npos) << report;
    else
        EXPECT_FALSE(expired) << report;
}

const FreshnessCase kFreshnessCases[] = {
    {"ListsExpired", 9, 3601, 10, 4800, with("core_build_filter_param_files=0"), 6,
     "Comparative snapshot has expired and is no longer valid - going back to Comparative "
     "snapshot generation stage\n"},
    // Well inside the hour, so that a slow run cannot cross it.
    {"ListsStillValid", 9, 3000, 10, 4800, with("core_pre_transfer_deletion=0"), 9, nullptr},
    {"PreCommandsExpired", 9, 10, 4801, 4800, with("core_pre_commands=0"), 5,
     "Pre replication commands have expired and are no longer valid - going back to pre "
     "replication command stage\n"},
    {"PreCommandsNeverExpireWithoutTolerance", 9, 10, 100000, 0,
     with("core_pre_transfer_deletion=0"), 9, nullptr},
};

INSTANTIATE_TEST_SUITE_P(StageMachine, Freshness, ::testing::ValuesIn(kFreshnessCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A resumed run says why it continues: the end the run before recorded,
// or that it was stopped before it could record one.
TEST(RunStart, AResumedRunNamesWhyItContinues) {
    const struct {
        const char* previous_end;
        const char* line;
    } cases[] = {
        {"",
         "The previous run stopped before it ended (its job engine was ended or the host "
         "restarted); resuming where it stopped\n"},
        {"QMT-E-Failed to create node directories",
         "The previous run ended with: QMT-E-Failed to create node directories\n"},
    };
    for (const auto& c : cases) {
        JobFixture job;
        resumed_at(job, 3);
        job.set_text(jcf::kReplicationMSG, c.previous_end);
        job.run_with_doubles(kAllStagesSucceed);
        std::string report = job.read("report.log");
        size_t header = report.find("Continuing replication");
        ASSERT_NE(header, std::string::npos) << report;
        EXPECT_NE(report.find(c.line, header), std::string::npos) << report;
    }
}

TEST(RunStart, MissingSatelliteDirectoriesLowerTheState) {
    {
        JobFixture job;
        resumed_at(job, 5);
        job.set_text(jcf::kRemoteDir, "");
        job.run_with_doubles(with("core_make_remote_working=0"));
        job.reload();
        EXPECT_EQ(job.get_int(jcf::kState), 4);
        EXPECT_EQ(job.get_text(jcf::kReplicationMSG), "QMT-E-Failed to create node directories");
    }
    {
        JobFixture job;
        resumed_at(job, 7);
        job.set_text(jcf::kRemoteVantorixDir, "");
        job.set_text(jcf::kRemoteDir, "");
        job.run_with_doubles(with("core_get_remote_info=0"));
        job.reload();
        EXPECT_EQ(job.get_int(jcf::kState), 2);
    }
}

}  // namespace

namespace {

// While the rollback recorder runs, the transform stage polls it and only
// it: the work lists are transformed and cleaned once, not at every poll.
TEST(StageMachine, RecorderPollsDoNotRedoTheTransform) {
    JobFixture job;
    resumed_at(job, 8);
    job.set_int(jcf::kListsTime, static_cast<int32_t>(time(nullptr)));
    job.set_int(jcf::kPreCommandsTime, static_cast<int32_t>(time(nullptr)));
    std::string calls = job.path("calls.log");
    job.environment()["VX_TEST_STAGE_CALL_LOG"] = calls;
    jobtest::RunResult result = job.run_with_doubles(
        with("rb_is_enabled=1,rb_step=4:4:4:5,rb_unregister=1,core_pre_transfer_deletion=0"));
    EXPECT_EQ(job.exit_info().message, "QMT-E-Failed at pre transfer deletes") << result.output;
    std::map<std::string, int> count;
    std::istringstream lines(job.read("calls.log"));
    for (std::string line; std::getline(lines, line);) ++count[line];
    EXPECT_EQ(count["rb_step"], 4);
    EXPECT_EQ(count["core_transform_lists"], 1);
    EXPECT_EQ(count["core_clean_picture_lists"], 1);
}

// A confirm job holds at stage 8 with the preview, and its next run applies
// only the lines the answer chose.
TEST(StageMachine, ConfirmJobAppliesOnlyTheChosenLines) {
    JobFixture job;
    resumed_at(job, 8);
    job.set_bool(jcf::kConfirm, true);
    job.set_text(jcf::kWorkingMode, "Unix");
    job.set_text(jcf::kLocalOS, "Unix");
    job.set_text(jcf::kRemoteOS, "Unix");
    job.set_text(jcf::kSourceDir, "/srv/s");
    job.set_text(jcf::kTargetDir, "/srv/t");
    job.set_int(jcf::kListsTime, static_cast<int32_t>(time(nullptr)));
    job.write("source_action.rpl", "T F 1 a\nT F 2 b\n");
    job.write("target_action.rpl", "");
    jobtest::RunResult held = job.run_with_doubles(kAllStagesSucceed);
    EXPECT_EQ(held.code, 3) << held.output;
    EXPECT_EQ(job.exit_info().message, "QMT-I-Holding for Comparative Snapshot confirmation");
    EXPECT_EQ(job.exit_info().code, 4);
    EXPECT_TRUE(job.exists("confirm_wait"));
    ASSERT_TRUE(job.exists("source_target_action_out.xml"));

    // The connection server stores the answer and marks the job confirmed.
    job.write("source_target_action_in.xml",
              "<answer><confirmation name=\"b\" type=\"F\"><action sourceAction=\"skip\"/>"
              "</confirmation></answer>");
    job.write("confirmed", "");
    std::string doubles = kAllStagesSucceed;
    doubles.erase(doubles.find("core_transform_lists=1,"),
                  std::string("core_transform_lists=1,").size());
    job.save_before_run = false;
    jobtest::RunResult applied = job.run_with_doubles(doubles + ",core_pre_transfer_deletion=0");
    EXPECT_EQ(job.exit_info().message, "QMT-E-Failed at pre transfer deletes") << applied.output;
    EXPECT_EQ(job.read("unicast_list.rpl"), "1 /srv/s/a\n");
}

}  // namespace
