// The transfer stage in-process: the streams' command lines on OVS and
// plain receiving sides, the express streams' parameter files, the
// properties block, and what the stage reports and decides.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "transfer_fixture.h"

namespace {

namespace fs = std::filesystem;
using jobtest::TransferTest;

const std::string kSat = R"(\\\\target\\)";

// Puts one job with a satellite directory, a source, a target and a single stream behind each
// test. Tests change job fields through job_, run a stage function, then read back the agents'
// command lines and the report. Fields set on job_ outlive fresh_process(), which renews only the
// process state and sets kDebug, so a test that loops over cases has to set again whatever a case
// changes.
class Stage : public TransferTest {
  protected:
    void SetUp() override {
        TransferTest::SetUp();
        // Both keys for the satellite's job directory hold the same path, so an expected
        // /sat/jobs/j17 below does not tell which of the two the code read.
        job_.set_text(jcf::kRemoteDirInControllerFormat, "/sat/jobs/j17");
        job_.set_text(jcf::kRemoteDir, "/sat/jobs/j17");
        job_.set_text(jcf::kRemoteVantorixDir13InControllerFormat, "/opt/vx");
        job_.set_text(jcf::kSourceDir, "/srv/src");
        job_.set_text(jcf::kTargetDir, "/srv/dst");
        job_.set_int(jcf::kMultiStreamsActualNumber, 1);
        job_.save();
        job_.reload();
        fresh_process();
        // The scripted answer for a stream that ends well. A test that needs a failure overwrites
        // this file, as the refused connection does with status 4 and a message.
        job_.write("script_default", "status\t1\n");
    }
    // A new job-engine process: nothing written or chosen yet.
    void fresh_process() {
        // The reset comes first because the calls after it fill the process state again: job
        // directory, id, root directory, qualifiers, report and debug log. The function has to
        // return void for ASSERT_EQ, and a failed assertion leaves only this function, not the
        // test that called it.
        jobengine_reset_process_state();
        set_local_job_dir_and_friends(job_.dir().c_str(), "jobuser", "", nullptr, nullptr);
        set_unique_id("job17");
        set_root_dir();
        ASSERT_EQ(set_default_qualifiers(job_.job()), 1);
        ASSERT_EQ(core_report_init(), 1);
        job_.set_bool(jcf::kDebug, true);
        ASSERT_EQ(core_debug_init(job_.job()), 1);
    }
    // The line of the stream transfer among the agents' command lines.
    std::string stream_line() const {
        // A logged line is the parameter file's path, a tab, then the command text. For
        // ".../1_job.cf<tab> * ..." the result starts at the blank after the tab and ends before
        // the newline. Only the first match is returned, so call forget_commands() between two
        // transfers. Without a match the whole log comes back, which shows up in the failure
        // message.
        std::string log = commands();
        size_t at = log.find("1_job.cf\t");
        if (at == std::string::npos) return log;
        size_t start = log.find('\t', at) + 1;
        return log.substr(start, log.find('\n', start) - start);
    }
    std::string report() const { return job_.read("report.log"); }
};

// Runs one transfer for each receiving side and compares the command text up to " -user=". The
// context file comes later in the line and is checked separately.
TEST_F(Stage, StreamLinesFollowTheReceivingSide) {
    struct Case {
        const char* name;
        bool upload;
        const char* satellite_fs;
        const char* controller_fs;
        bool override_on;
        std::string expected;  // from the command text to the context file
    };
    const std::string list = job_.path("source_transfer.rpl");
    // Ends in the bare option name because the value depends on the direction: the download adds
    // nodir_protection to what the uploads pass.
    const std::string fixed =
        " -list_recursion_base=\"/srv/src\" -warning_status=success -replace -path_create=all "
        "-preserve=";
    const std::string pacing = " -max_window_size=32 -ack_interval=4 -max_small_file=55000";
    // A plain target is written to directly. On OVS the target directory moves into the parameter
    // of the insert hook, and the stream gets its own temporary directory; the destination is then
    // the bare prefix, or the satellite's /opt/vx/ when overriding after completion. A download
    // swaps the two sides: the prefix becomes the source, the controller's temp directory the
    // destination, the list is read from the satellite's job directory and the hook comes from the
    // controller's installation.
    const Case cases[] = {
        {"plain upload", true, "File System", "File System", false,
         " * \"" + kSat + "/srv/dst/\" -list=\"" + list + "\"" + fixed +
             "\"modification,noprotection\" -log_file_open_mode=append -links=ignore "
             "-dir_links=ignore" +
             pacing},
        {"upload to OVS without override", true, "OVS", "File System", false,
         " * \"" + kSat + "\" -list=\"" + list + "\"" + fixed +
             "\"modification,noprotection\" -log_file_open_mode=append -links=ignore "
             "-dir_links=ignore -temp_dir=\"/sat/jobs/j17/temp/1_stream_temp_dir\" "
             "-rename_hook=\"/opt/vx/common/sh_ovs_insert\" -rename_hook_param=\"/srv/dst\"" +
             pacing},
        {"upload to OVS with override and no user temp dir", true, "OVS", "File System", true,
         " * \"" + kSat + "/opt/vx/\" -list=\"" + list + "\"" + fixed +
             "\"modification,noprotection\" -log_file_open_mode=append -links=ignore "
             "-dir_links=ignore -temp_dir=\"/sat/jobs/j17/temp/1_stream_temp_dir\" "
             "-rename_hook=\"/opt/vx/common/sh_ovs_insert\" -rename_hook_param=\"/srv/dst\"" +
             pacing},
        {"download to an OVS controller", false, "File System", "OVS", false,
         " \"" + kSat + "*\" \"" + job_.path("temp") + "\" -list=\"/sat/jobs/j17/" +
             "source_transfer.rpl\"" + fixed +
             "\"modification,noprotection,nodir_protection\" -log_file_open_mode=append "
             "-links=ignore -dir_links=ignore -temp_dir=\"" +
             job_.path("temp") + "/1_stream_temp_dir\" -rename_hook=\"" + job_.root() +
             "/install/common/sh_ovs_insert\" -rename_hook_param=\"/srv/dst\"" + pacing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The direction kept by the process and the function called below both come from the same
        // flag, so they agree in every case.
        set_job_direction(c.upload ? 1 : 0);
        job_.set_text(jcf::kSatelliteFileSystem, c.satellite_fs);
        job_.set_text(jcf::kControllerFileSystem, c.controller_fs);
        job_.set_bool(jcf::kOverrideAfterCompletion, c.override_on);
        job_.write("source_transfer.rpl", "/srv/src/a\n");
        // Without this, stream_line() would return the first case's line in every later pass.
        forget_commands();
        int result = c.upload ? upload_list_with_zlane(job_.job(), "source_transfer.rpl",
                                                       "/srv/src", "/srv/dst", 1)
                              : download_list_with_zlane(job_.job(), "source_transfer.rpl",
                                                         "/srv/src", "/srv/dst", 1);
        ASSERT_EQ(result, 1) << err_get_error_msg();
        std::string line = stream_line();
        std::string context = c.upload ? "upload.fcf_1" : "download.fcf_1";
        // If " -user=" is missing, find() gives npos and substr() keeps the whole line, so the
        // comparison fails and prints it all.
        EXPECT_EQ(line.substr(0, line.find(" -user=")), c.expected) << line;
        EXPECT_NE(line.find(" -context_file=\"" + job_.path(context) + "\""), std::string::npos);
        EXPECT_EQ(job_.get_text(jcf::kZlaneCf), "") << "a completed transfer empties it";
    }
}

// The job's own hook goes on the command line with the quotes in its parameter escaped: a "b" is
// passed as "a \"b\"". Keeping permission changes on the temporary file shows as a -preserve value
// that includes protection.
TEST_F(Stage, TheJobsRenameHookAndTemporaryFilesPreservation) {
    job_.set_text(jcf::kRenameHook, "/usr/local/bin/hook");
    job_.set_text(jcf::kRenameHookParameter, "a \"b\"");
    job_.set_bool(jcf::kPreserveUNIXFilePermissionChangeToTempFile, true);
    job_.write("source_transfer.rpl", "/srv/src/a\n");
    ASSERT_EQ(upload_list_with_zlane(job_.job(), "source_transfer.rpl", "/srv/src", "/srv/dst", 1),
              1);
    EXPECT_NE(stream_line().find(" -rename_hook=\"/usr/local/bin/hook\" -rename_hook_param=\"a "
                                 "\\\"b\\\"\" -preserve=\"modification,noownership,protection,"
                                 "nodir_protection\""),
              std::string::npos)
        << stream_line();
    forget_commands();
    // The parameter stays set on purpose, so this run shows that a parameter without a hook adds
    // nothing.
    job_.set_text(jcf::kRenameHook, "");
    ASSERT_EQ(upload_list_with_zlane(job_.job(), "source_transfer.rpl", "/srv/src", "/srv/dst", 1),
              1);
    EXPECT_EQ(stream_line().find("-rename_hook"), std::string::npos) << "no hook, no parameter";
}

// Both calls happen in the process state that SetUp prepared, so the second one finds the block
// already written.
TEST_F(Stage, ThePropertiesBlockIsWrittenOncePerProcess) {
    job_.set_int(jcf::kMultiStreamsActualNumber, 2);
    job_.set_bool(jcf::kOverrideAfterCompletion, true);
    report_transfer_properties(job_.job(), 1);
    report_transfer_properties(job_.job(), 1);
    std::string text = report();
    // Every report text comes with one leading blank.
    EXPECT_NE(
        text.find(" Using WAN Transfer Engine\n Transfer properties:\n   Using 2 concurrent "
                  "stream(s)\n   Set to abort on file access errors\n   Overwriting target "
                  "files after completion\n   Temporary directory: <" +
                  job_.path("temp") + ">\n   Timeout values: Connect-60, Send-60, Receive-60\n"),
        std::string::npos)
        << text;
    const std::string streams_line = "   Using 2 concurrent stream(s)\n";
    // The last stream line must end the text. Had the second call written nothing, or the full
    // block again, the time-out line would be last instead.
    EXPECT_EQ(text.rfind(streams_line), text.size() - streams_line.size())
        << "a later call writes only the stream line";
    // Equal first and last positions mean a single occurrence; that there is one at all is settled
    // by the first expectation.
    EXPECT_EQ(text.find("Using WAN Transfer Engine"), text.rfind("Using WAN Transfer Engine"));
}

TEST_F(Stage, PropertiesFollowTheDirectionAndTheTimeouts) {
    struct Case {
        const char* name;
        int engine;
        bool upload;
        bool not_supported;
    };
    // Asks for missing source files to be ignored, the request that the message below turns down.
    // Set once, since a fresh process leaves the job's fields alone.
    job_.set_bool(jcf::kAbortMissingFilesOnTransfer, false);
    for (Case c : {Case{"zlane download", 1, false, true}, Case{"zlane upload", 1, true, false},
                   Case{"express upload", 2, true, true}}) {
        SCOPED_TRACE(c.name);
        // The old report has to go, or the message from the first case would also be found in the
        // second, which expects none. The fresh process is needed as well, because the block is
        // written once per process.
        std::remove(job_.path("report.log").c_str());
        fresh_process();
        set_job_direction(c.upload ? 1 : 0);
        report_transfer_properties(job_.job(), c.engine);
        std::string text = report();
        // Compares "found" with the expected flag, so the message is checked for absence as well
        // as presence.
        EXPECT_EQ(text.find("  Ignoring missing source files is not supported by the current "
                            "Satellite installation.\nPlease contact support to upgrade.\n") !=
                      std::string::npos,
                  c.not_supported)
            << text;
        EXPECT_EQ(text.find("Timeout values") != std::string::npos, c.engine == 1)
            << "the express time-outs are 0";
    }
}

// An empty list counts as success (1), but it ends before the properties are reported, an agent is
// started or the transfer is marked as started.
TEST_F(Stage, AnEmptyWorkListTransfersNothing) {
    for (bool distribution : {false, true}) {
        fresh_process();
        job_.set_bool(jcf::kSprdBreak, distribution);
        // Cleared beforehand so that the check at the end of the pass speaks for this run alone.
        job_.set_bool(jcf::kTransferStarted, false);
        job_.write("unicast_list.rpl", "");
        forget_commands();
        EXPECT_EQ(core_transfer_2_target(job_.job(), 0), 1);
        // The newline that closes each text matters: it keeps the shorter message from matching
        // the start of the Unicast one.
        EXPECT_NE(report().find(distribution ? "No files to transfer to target in Unicast\n"
                                             : "No files to transfer to target\n"),
                  std::string::npos);
        EXPECT_EQ(report().find("Transfer properties"), std::string::npos);
        EXPECT_EQ(commands(), "");
        EXPECT_FALSE(job_.get_bool(jcf::kTransferStarted));
    }
}

// A failed stream makes the stage return 0. The report gets the cause and the hint about the port,
// while the error message keeps only the cause.
TEST_F(Stage, ARefusedConnectionNamesThePort) {
    job_.write("unicast_list.rpl", "10 /srv/src/a\n");
    job_.write("script_default", "status\t4\tZLANE-E-CONNECT, Connection refused\n");
    EXPECT_EQ(core_transfer_2_target(job_.job(), 0), 0);
    EXPECT_NE(report().find("ZLANE-E-CONNECT, Connection refused\n"), std::string::npos);
    EXPECT_NE(
        report().find("->Make sure port 5745 (or alternative default) is open on the satellite\n"),
        std::string::npos)
        << report();
    EXPECT_EQ(std::string(err_get_error_msg()), "ZLANE-E-CONNECT, Connection refused")
        << "the cause alone, for the stage's final message";
    // Unlike with an empty list, the mark stays set after the failure.
    EXPECT_TRUE(job_.get_bool(jcf::kTransferStarted)) << "the next run recovers";
}

TEST_F(Stage, TheSkeletonToAnOldSatelliteGoesInOneStreamOfTheWideAreaEngine) {
    job_.set_bool(jcf::kUseExpressTransfer, true);
    job_.set_int(jcf::kMultiStreamsActualNumber, 3);
    job_.write("sorted_source_skeleton_transfer.rpl", "/srv/src/dir\n");
    ASSERT_EQ(core_transfer_2_target(job_.job(), 2), 1) << err_get_error_msg();
    std::string log = commands();
    EXPECT_NE(log.find(job_.path("1_job.cf") + "\t * \"" + kSat + "/srv/dst/\" -list=\"" +
                       job_.path("sorted_source_skeleton_transfer.rpl") + "\""),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("transfer_skeleton.log"), std::string::npos);
    EXPECT_NE(report().find("Finished target directories creation\n"), std::string::npos);
}

// The express engine's streams run a stand-in of lanxfer that keeps a
// copy of its parameter file and reports success.
class Express : public Stage {
  protected:
    void SetUp() override {
        Stage::SetUp();
        fs::create_directories(job_.root() + "/install/common");
        std::string standin = job_.root() + "/install/common/lanxfer";
        // A finished result file, as lanxfer leaves it after a success.
        conf_handle* finished = nullptr;
        ASSERT_EQ(conf_allocate_handle(&finished), 1);
        // The key table is attached before the fields are set by key, and the file is written
        // through the same library, so the result has the format the stage reads.
        conf_set_table(finished, keytables_get_trans_cf_table(),
                       keytables_get_trans_cf_keys_number());
        conf_set_int_field_by_const(finished, jcf::kExitCode, 0);
        conf_set_bool_field_by_const(finished, jobengine::transfer::kResultFinished, 1);
        ASSERT_EQ(conf_write(finished, job_.path("finished.cf").c_str()), 1);
        conf_free_handle(&finished);
        // The path is relative to the job's directory and reaches the file named by standin. The
        // script takes the result file's name from the "Transfer Config File" row, drops the
        // carriage return, saves the parameter file as .seen and puts the finished result in
        // place.
        job_.write(
            "../install/common/lanxfer",
            "#!/bin/sh\n"
            "result=$(sed -n 's/^Transfer Config File=//p' \"$VXE_CONFIG_FILE\" | tr -d '\\r')\n"
            "cp \"$VXE_CONFIG_FILE\" \"$VXE_CONFIG_FILE.seen\"\n"
            "cp \"" +
                job_.path("finished.cf") + "\" \"$result\"\n");
        // The script is started as a program, so it needs the execute permission.
        chmod(standin.c_str(), 0755);
        keytables_names_clean();
        job_.set_bool(jcf::kUseExpressTransfer, true);
        // The hook and the two settings after it are chosen to differ from what the parameter
        // files must say: the job names /hook and does not abort on missing files, while the tests
        // expect an empty hook and TRUE.
        job_.set_text(jcf::kRenameHook, "/hook");
        job_.set_text(jcf::kSatelliteFileSystem, "OVS");
        job_.set_bool(jcf::kAbortMissingFilesOnTransfer, false);
    }
    // Reads one value from the saved copy. The newline before the key ties the match to the start
    // of a line, so a key that ends another key's name is not mistaken for it. "Ack File=/x"
    // followed by a carriage return gives "/x". A missing key gives a marker text, which keeps it
    // distinct from a key with an empty value.
    std::string row(const std::string& file, const char* key) const {
        std::string text = job_.read(file + ".seen");
        std::string head = std::string("\n") + key + "=";
        size_t at = text.find(head);
        if (at == std::string::npos) return "<not in the file>";
        at += head.size();
        std::string value = text.substr(at, text.find('\n', at) - at);
        if (!value.empty() && value.back() == '\r') value.pop_back();
        return value;
    }
};

// Looks at the last stream of each case. A single stream uses unnumbered parameter and
// acknowledgement files; stream 2 of two has the prefix 2_. The result file, debug log and
// temporary directory are numbered even for a single stream, as in 1_job.cf.
TEST_F(Express, StreamsGetTheirOwnParameterFiles) {
    struct Case {
        int streams;
        const char* parameters;
        const char* ack;
    };
    for (Case c :
         {Case{1, "express.cf", "express_ack.rpl"}, Case{2, "2_express.cf", "2_express_ack.rpl"}}) {
        SCOPED_TRACE(c.streams);
        job_.set_int(jcf::kMultiStreamsActualNumber, c.streams);
        // All three lists exist in both cases, so the "Files List" row shows the choice: the
        // undivided list for one stream, the stream's own part for two.
        job_.write("source_transfer.rpl", "/srv/src/a\n");
        job_.write("1_source_transfer.rpl", "/srv/src/a\n");
        job_.write("2_source_transfer.rpl", "/srv/src/b\n");
        ASSERT_EQ(upload_from_list(job_.job(), "source_transfer.rpl", "/srv/src", "/srv/dst", 1, 2),
                  1)
            << err_get_error_msg();
        int n = c.streams;
        std::string prefix = std::to_string(n) + "_";
        EXPECT_EQ(row(c.parameters, "Ack File"), job_.path(c.ack));
        EXPECT_EQ(row(c.parameters, "Transfer Config File"), job_.path(prefix + "job.cf"));
        EXPECT_EQ(row(c.parameters, "Server Debug File"),
                  "/sat/jobs/j17/" + prefix + "express_debug.log");
        EXPECT_EQ(row(c.parameters, "Satellite Temp Directory"),
                  "/sat/jobs/j17/temp/" + prefix + "stream_temp_dir");
        EXPECT_EQ(row(c.parameters, "Files List"),
                  job_.path(c.streams == 1 ? "source_transfer.rpl" : "2_source_transfer.rpl"));
        EXPECT_EQ(row(c.parameters, "Transfer Unique Num"), std::to_string(n));
        EXPECT_EQ(row(c.parameters, "Replication Direction"), "1");
        EXPECT_EQ(row(c.parameters, "Target File System"), "OVS");
        EXPECT_EQ(row(c.parameters, "Abort on Transfer Error"), "TRUE");
        // A satellite below 2.018 forces overwriting after completion: the
        // job's own hook is then not handed over.
        EXPECT_EQ(row(c.parameters, "Override Only After Completion"), "TRUE");
        // An empty string here means the row is present without a value, as row() returns its
        // marker for a missing one.
        EXPECT_EQ(row(c.parameters, "Rename Hook"), "");
        EXPECT_EQ(row(c.parameters, "Abort Missing Files"), "TRUE") << "not the job's: 2.026";
        // The state list has one entry per stream, each 2 after success: {2} for one stream, {2,
        // 2} for two.
        EXPECT_EQ(job_.get_int_list(jcf::kMultiStreamingState),
                  std::vector<int32_t>(static_cast<size_t>(c.streams), 2));
    }
}

// A link travels as a link unless the job asks for files: the snapshots
// list it as a link, so a copy made a file would be sent again every run.
TEST_F(Express, LinksTravelAsListed) {
    job_.set_int(jcf::kMultiStreamsActualNumber, 1);
    job_.write("source_transfer.rpl", "/srv/src/a\n");
    // Only handling 2 turns links into files; 0 and 1 both keep them as links.
    for (auto [handling, as_link] : {std::pair{0, "TRUE"}, {1, "TRUE"}, {2, "FALSE"}}) {
        SCOPED_TRACE(handling);
        // Each case starts its stream afresh: a stream the last case ended
        // is not run again.
        int32_t fresh = 0;
        conf_set_ml_int_field_by_const(job_.job(), jcf::kMultiStreamingState, &fresh, 1, nullptr);
        // Two cases in a row expect TRUE, so a copy left by the previous case could pass for this
        // one's. On the first pass there is nothing to remove, which fs::remove reports by
        // returning false.
        fs::remove(job_.path("express.cf.seen"));
        job_.set_int(jcf::kHandlingOfUNIXLinksToFiles, handling);
        ASSERT_EQ(upload_from_list(job_.job(), "source_transfer.rpl", "/srv/src", "/srv/dst", 1, 2),
                  1)
            << err_get_error_msg();
        EXPECT_EQ(row("express.cf", "Copy Links As Link"), as_link);
    }
}

}  // namespace
