// The job context, the job file checks and the report and debug writers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "in_process.h"
#include "job_fixture.h"
#include "platform/secret_pipe.h"
#include "run/job_context.h"
#include "run/job_keys.h"

namespace {

using jobtest::InProcess;

// Checks the engine's settings and logs in process: values derived from the job file and the run's
// own state, the start-up handover of descriptors, the checks that accept or refuse a job, and the
// report and debug files. A test sets fields through job_, calls the engine function and looks at
// the result, a job field or a file. Part of the engine's state outlives a call, so
// jobengine_reset_process_state is called where a value has to be worked out afresh. Report text
// can be read back only after core_report_init.
class Context : public InProcess {};

// Both spellings of the directory give the same path, and a second set_local_job_dir takes effect
// at once in the names built from it.
TEST_F(Context, JobFileNameJoinsWithOneSlash) {
    set_local_job_dir("/var/jobs/j1/");
    EXPECT_STREQ(get_cf_name(), "/var/jobs/j1/job.cf");
    set_local_job_dir("/var/jobs/j1");
    EXPECT_STREQ(get_cf_name(), "/var/jobs/j1/job.cf");
    EXPECT_STREQ(get_zlf_file_name(), "/var/jobs/j1/upload.zlf");
}

// The configured number counts only above 1000000 bytes: exactly 1000000 gives one stream even
// with 250 configured, while one byte more gives the 3 asked for. At 5000000 bytes, 250 comes back
// as 100.
TEST_F(Context, StreamCountFollowsTheTransferSize) {
    struct Case {
        int configured;
        uint64_t bytes;
        int streams;
    } cases[] = {{250, 5000000, 100}, {250, 1000000, 1}, {3, 1000001, 3}};
    for (const Case& c : cases) {
        // Keeps a count remembered from the case before from answering for this one; the job's
        // fields are set again below.
        jobengine_reset_process_state();
        job_.set_int(jcf::kTransferMultiStreamsNumber, c.configured);
        cvbn size{};
        // The size is narrowed to 32 bits here, so a case with a larger byte count would be cut.
        cvbn_set64(&size, static_cast<uint32_t>(c.bytes), 0);
        conf_set_big_int_field_by_const(job_.job(), jcf::kTotalTransferedFileSize, &size);
        EXPECT_EQ(get_multi_streams_num(job_.job()), c.streams) << c.bytes;
    }
}

// The comparison heeds case: "UNIX" is not taken for Unix, and the remote separator becomes the
// backslash.
TEST_F(Context, OnlyTheExactWordUnixIsUnix) {
    job_.set_text(jcf::kRemoteOS, "UNIX");
    job_.set_text(jcf::kLocalOS, "Unix");
    EXPECT_FALSE(is_remote_unix(job_.job()));
    EXPECT_TRUE(is_local_unix(job_.job()));
    EXPECT_STREQ(get_remote_dir_separator(job_.job()), "\\");
}

TEST_F(Context, PortsWithoutAlternatePorts) {
    job_.set_bool(jcf::kUseAlternatePorts, false);
    job_.set_int(jcf::kSatelliteDataPort, 6000);
    // The configured 6000 is passed over while alternate ports are off; 0 stands for no data port.
    EXPECT_EQ(get_data_port(job_.job()), 0);
    // Reset before the switch is turned on, so the ports are worked out again from the job's
    // fields.
    jobengine_reset_process_state();
    job_.set_bool(jcf::kUseAlternatePorts, true);
    job_.set_int(jcf::kSatelliteInfoPort, 4000);
    EXPECT_EQ(get_data_port(job_.job()), 6000);
    EXPECT_EQ(get_port(job_.job()), 4000);
}

// The break flag stays set throughout; only the direction changes, and with 0 it overrides the
// flag. The direction belongs to the process, not to the job file.
TEST_F(Context, DownloadJobsAreNeverDistributionJobs) {
    job_.set_bool(jcf::kSprdBreak, true);
    set_job_direction(0);
    EXPECT_FALSE(is_sprd_break_enabled(job_.job()));
    set_job_direction(1);
    EXPECT_TRUE(is_sprd_break_enabled(job_.job()));
}

// The flag is worked out when set_all_files_flag runs, so it must be called again after the
// excludes change. Its result of 1 means success, not that the flag is on: the second call returns
// 1 and leaves it off.
TEST_F(Context, AllFilesOnlyWithoutExcludes) {
    job_.set_bool(jcf::kAllFiles, true);
    ASSERT_EQ(set_all_files_flag(job_.job()), 1);
    EXPECT_TRUE(get_all_files_flag());
    job_.set_lines(jcf::kExclude, {"*.tmp"});
    ASSERT_EQ(set_all_files_flag(job_.job()), 1);
    EXPECT_FALSE(get_all_files_flag());
}

// The scheduler hands the credential on in a pipe: it is read once, the
// pipe closed and its variable removed, so no child inherits either. No
// key or pass phrase comes that way any more; the stage's key agent does
// the signing, and its socket is kept (close-on-exec) to pass on.
TEST_F(Context, SecretsAreReadFromTheirPipeAtStartAndTheKeyAgentIsKept) {
    // Two secrets go into the pipe; only the credential is looked for afterwards.
    jobtest::hand_secrets({{"key_pass", "phrase"}, {"credential", "CR3D"}});
    // The number has to be noted now, because the run removes the variable and the closed
    // descriptor is checked by number later.
    int fd = std::atoi(getenv("VX_JOB_SECRETS_FD"));
    int ends[2] = {-1, -1};
    // Made without close-on-exec on purpose, so that finding FD_CLOEXEC at the end proves the run
    // set it.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
    close(ends[1]);  // an agent that has gone: asking it fails at once
    setenv("VX_JOB_KEY_AGENT_FD", std::to_string(ends[0]).c_str(), 1);
    // Without a working directory vantorix_main returns 1 instead of running a job, but by then it
    // has already dealt with both descriptors.
    unsetenv("VX_JOB_WORKING_DIR");
    testing::internal::CaptureStdout();
    EXPECT_EQ(vantorix_main(), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(getenv("VX_JOB_SECRETS_FD"), nullptr);
    EXPECT_EQ(getenv("VX_JOB_KEY_AGENT_FD"), nullptr);
    ASSERT_NE(jobengine::job_user_credential(), nullptr);
    EXPECT_STREQ(jobengine::job_user_credential(), "CR3D");
    // fcntl gives -1 for a number that is no longer open.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the pipe stays open";
    EXPECT_EQ(cve_key_agent_descriptor(), ends[0]);
    EXPECT_EQ(fcntl(ends[0], F_GETFD), FD_CLOEXEC);
}

// A number that is not a pipe is left alone and gives no secret.
TEST_F(Context, ASecretsDescriptorThatIsNoPipeIsIgnored) {
    int file = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    // An open descriptor that is no pipe, the number of standard input, digits with a letter
    // behind them, an empty text and a number too large for an int. Each time the variable is
    // removed and no credential appears.
    for (std::string number : {std::to_string(file), std::string("0"), std::string("12x"),
                               std::string(""), std::string("99999999999")}) {
        jobengine_reset_process_state();
        setenv("VX_JOB_SECRETS_FD", number.c_str(), 1);
        jobengine::take_secrets_from_environment();
        EXPECT_EQ(jobengine::job_user_credential(), nullptr) << number;
        EXPECT_EQ(getenv("VX_JOB_SECRETS_FD"), nullptr) << number;
    }
    // The descriptor was opened by the test, so it must still be open: taking the secrets may
    // close only a pipe it has accepted.
    EXPECT_NE(fcntl(file, F_GETFD), -1);
    close(file);
}

class Validity : public InProcess {};

// States just outside the range, -1 and 19, are refused.
TEST_F(Validity, StateAndUniqueIdMustFitTheRun) {
    for (int state : {-1, 19}) {
        job_.set_int(jcf::kState, state);
        EXPECT_EQ(check_cf_validity(job_.job()), 0) << state;
    }
    // A valid state first, so that the next refusal can only come from the id. The id is compared
    // with the run's own, case included: "JOB17" fails where "job17" passes.
    job_.set_int(jcf::kState, 4);
    job_.set_text(jcf::kUniqueId, "JOB17");
    EXPECT_EQ(check_cf_validity(job_.job()), 0);
    job_.set_text(jcf::kUniqueId, "job17");
    EXPECT_EQ(check_cf_validity(job_.job()), 1);
}

TEST_F(Validity, SidesAndSatelliteMustBeNamed) {
    ASSERT_EQ(core_report_init(), 1);
    // With no directory, a share counts as a source only together with its NAS name; taking the
    // name away makes the same job fail.
    job_.set_text(jcf::kSourceDir, "");
    job_.set_text(jcf::kSourceShare, "data");
    job_.set_text(jcf::kSourceNASName, "nas1");
    EXPECT_EQ(check_cf_validity(job_.job()), 1);
    job_.set_text(jcf::kSourceNASName, "");
    EXPECT_EQ(check_cf_validity(job_.job()), 0);
    EXPECT_NE(job_.read("report.log").find("Replication Source not specified\n"),
              std::string::npos);
    // The source is made valid again, so the refusal that follows is due to the target share,
    // where ".." is found between backslashes.
    job_.set_text(jcf::kSourceDir, "/srv/src");
    job_.set_text(jcf::kTargetShare, "a\\..\\b");
    EXPECT_EQ(check_cf_validity(job_.job()), 0);
    EXPECT_NE(
        job_.read("report.log").find("Target share contains reference to \"parent directory\"\n"),
        std::string::npos);
}

TEST_F(Validity, FailoverJobsOnlyUpload) {
    ASSERT_EQ(core_report_init(), 1);
    // The run and the job need the same id, or the id check would refuse the job before the upload
    // rule is reached.
    set_unique_id("active_failover");
    job_.set_text(jcf::kUniqueId, "active_failover");
    job_.set_bool(jcf::kIsUpload, false);
    EXPECT_EQ(check_cf_validity(job_.job()), 0);
    EXPECT_NE(job_.read("report.log").find("Failover Replication can only be an upload job\n"),
              std::string::npos);
}

// The limit is inclusive: lists 3600 seconds old still pass, at 3601 they are refused.
TEST_F(Validity, ListsExpireAfterTheTolerance) {
    ASSERT_EQ(core_report_init(), 1);
    job_.set_int(jcf::kListsTime, static_cast<int32_t>(time(nullptr) - 3600));
    EXPECT_EQ(check_lists_validity(job_.job()), 1);
    job_.set_int(jcf::kListsTime, static_cast<int32_t>(time(nullptr) - 3601));
    EXPECT_EQ(check_lists_validity(job_.job()), 0);
    job_.set_int(jcf::kPreCommandsTime, static_cast<int32_t>(time(nullptr) - 100000));
    // A tolerance of 0 switches the age check off, so commands run 100000 seconds ago are still
    // accepted.
    job_.set_int(jcf::kTolerancePreCommands, 0);
    EXPECT_EQ(check_pre_commands_validity(job_.job()), 1);
}

class Report : public InProcess {};

TEST_F(Report, LinesTextsAndCompletionMessages) {
    ASSERT_EQ(core_report_init(), 1);
    core_report_text("%s\n", "word");
    core_report_newline();
    // Long enough to show that a report line is not cut to a small fixed buffer; the find below
    // wants all 30000 characters and the line end.
    std::string long_text(30000, 'x');
    core_report_line("%s\n", long_text.c_str());
    // The application type picks the prefix of the message: 8192 gives "HXB", 2 gives "J5".
    job_.set_int(jcf::kCoreAppicationType, 8192);
    exit_msg(job_.job(), "-S-%s", "done");
    EXPECT_EQ(job_.get_text(jcf::kReplicationMSG), "HXB-S-done");
    job_.set_int(jcf::kCoreAppicationType, 2);
    exit_msg(job_.job(), "-E-failed");
    EXPECT_EQ(job_.get_text(jcf::kReplicationMSG), "J5-E-failed");
    std::string report = job_.read("report.log");
    // Report lines start with a space: " word\n" is six characters and the blank line " \n" two,
    // eight in all.
    EXPECT_EQ(report.substr(0, 8), " word\n \n");
    EXPECT_NE(report.find(" " + long_text + "\n"), std::string::npos);
    EXPECT_NE(report.find(" J5-E-failed\n\n"), std::string::npos);
}

TEST_F(Report, AMultiLineMessageIsStoredAsOneLineAndTheJobFileStillWritten) {
    ASSERT_EQ(core_report_init(), 1);
    job_.set_int(jcf::kCoreAppicationType, 2);
    // One message, two forms: the report keeps its line breaks and tab, while the job field gets a
    // single space for the run of them and loses the one at the end.
    exit_msg(job_.job(), "-E-Error during snapshot generation (parameters upload):\n\t<%s>\n",
             "no route");
    EXPECT_EQ(job_.get_text(jcf::kReplicationMSG),
              "J5-E-Error during snapshot generation (parameters upload): <no route>");
    EXPECT_NE(job_.read("report.log")
                  .find("J5-E-Error during snapshot generation (parameters upload):\n\t<no "
                        "route>\n"),
              std::string::npos);
    // Every other byte the writer refuses, and control characters, too.
    const char name[] = {'a', '\xFF', '\x01', 'b', '\0'};
    // The name holds a byte 0xFF, stored as "?", and a control character 0x01, stored as a space,
    // hence "a? b". The "\r\n\v" before it shrinks to one space.
    set_replication_msg(job_.job(), "-E-Cannot set permissions on <%s>:\r\n\v%s", name, "denied");
    EXPECT_EQ(job_.get_text(jcf::kReplicationMSG), "J5-E-Cannot set permissions on <a? b>: denied");
    // The writer must accept the stored message; one byte it refuses would cost the whole job
    // file, not just this field.
    ASSERT_EQ(conf_write(job_.job(), job_.path("job.cf").c_str()), 1) << err_get_error_msg();
    // The empty argument leaves the message ending in a line break, which must not survive as a
    // trailing space.
    set_replication_msg(job_.job(), "-E-Failed in IIS Metabase validation\n%s", "");
    EXPECT_EQ(job_.get_text(jcf::kReplicationMSG), "J5-E-Failed in IIS Metabase validation");
    // The job file with the message is written and read back.
    ASSERT_EQ(conf_write(job_.job(), job_.path("job.cf").c_str()), 1) << err_get_error_msg();
    job_.save();
    // Replaces the fields in memory, so the value compared next has really come from the file.
    job_.reload();
    EXPECT_EQ(job_.get_text(jcf::kReplicationMSG), "J5-E-Failed in IIS Metabase validation");
}

TEST_F(Report, ReducedOnlyByTheExactWordAndReadOnce) {
    job_.set_registry_text("ReduceReport", "Reduce");
    ASSERT_EQ(core_report_init(), 1);
    EXPECT_FALSE(is_report_reduced());
    // The value is right now, but a second core_report_init does not read the setting again; that
    // takes the reset below.
    job_.set_registry_text("ReduceReport", "reduce");
    ASSERT_EQ(core_report_init(), 1);
    EXPECT_FALSE(is_report_reduced());
    jobengine_reset_process_state();
    // The directory is named again after the reset and before the report is opened.
    set_local_job_dir(job_.dir().c_str());
    ASSERT_EQ(core_report_init(), 1);
    EXPECT_TRUE(is_report_reduced());
}

TEST_F(Report, DebugFileOnlyForDebugJobsAndPrivate) {
    job_.set_bool(jcf::kDebug, false);
    // For a job without debugging, the set-up still succeeds and the later print does nothing, not
    // even create the file.
    ASSERT_EQ(core_debug_init(job_.job()), 1);
    core_debug_printf("nothing\n");
    EXPECT_FALSE(job_.exists("debug.rpl"));
    job_.set_bool(jcf::kDebug, true);
    ASSERT_EQ(core_debug_init(job_.job()), 1);
    core_debug_printf("traced %d\n", 7);
    struct stat facts {};
    stat(job_.path("debug.rpl").c_str(), &facts);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    std::string trace = job_.read("debug.rpl");
    // Eight characters of prefix, not compared, and the ten of " traced 7\n" make 18.
    ASSERT_EQ(trace.size(), 18u) << trace;
    EXPECT_EQ(trace.substr(8), " traced 7\n");
}

}  // namespace

namespace {

// Uses the fixture Report from above: an unnamed namespace opened twice in one source file is the
// same namespace.
TEST_F(Report, DebugFileIsEncipheredUnlessClearDebugIsSet) {
    job_.set_registry_text("ClearDebug", "");
    job_.set_bool(jcf::kDebug, true);
    ASSERT_EQ(core_debug_init(job_.job()), 1) << err_get_error_msg();
    core_debug_printf("traced words %d\n", 7);
    // The reset comes before the read, so that the trace is finished when the file is looked at.
    jobengine_reset_process_state();
    std::string trace = job_.read("debug.rpl");
    // Needed for the next check to mean anything, since an empty file would not contain the words
    // either.
    EXPECT_FALSE(trace.empty());
    EXPECT_EQ(trace.find("traced words"), std::string::npos);
    struct stat facts {};
    stat(job_.path("debug.rpl").c_str(), &facts);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
}

}  // namespace
