// The transfer stage in-process: command texts compared whole, the stream
// split, and list transfers run by the real transfer agent beside a
// scripted command library (see xferagent/tests/support).
#include "transfer/transfer.h"

#include <keytables.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "transfer_fixture.h"

namespace {

namespace fs = std::filesystem;

using Transfer = jobtest::TransferTest;

TEST_F(Transfer, DefaultQualifiersQuoteAndEscapeEveryValue) {
    struct Case {
        const char* name;
        std::string user, password, domain;
        bool ssl;
        std::string expected;
    };
    const std::string timeouts =
        " -send_timeout=\"60\" -recv_timeout=\"60\" -connect_timeout=\"60\"";
    const Case cases[] = {
        {"credentials", "bob", "p\"w\\d", "CORP", false,
         " -user=\"bob\" -domain=\"CORP\" -password=\"p\\\"w\\\\d\"" + timeouts},
        {"none", "", "", "", false, " -nouser -nopassword" + timeouts},
        {"a quote cannot add a qualifier", "a\" -x", "", "", false,
         " -user=\"a\\\" -x\" -nopassword" + timeouts},
        {"ssl defaults", "", "", "", true, " -nouser -nopassword -encrypt" + timeouts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        job_.set_text(jcf::kUserName, c.user);
        job_.set_text(jcf::kPassword, c.password);
        job_.set_text(jcf::kDomain, c.domain);
        job_.set_bool(jcf::kUseSSL, c.ssl);
        ASSERT_EQ(set_default_qualifiers(job_.job()), 1);
        set_log_file_qualifier(nullptr);
        set_use_transfer_qualifiers(0);
        set_use_internal_qualifiers(0);
        set_use_snapshot_qualifiers(0);
        set_zlane_command("x");
        ASSERT_EQ(create_zlane_command(), 1);
        EXPECT_EQ(std::string(get_zlane_command()), "zlane x" + c.expected);
    }
}

TEST_F(Transfer, CreateRemoteDirBuildsItsLineAndHidesThePassword) {
    ASSERT_EQ(set_default_qualifiers(job_.job()), 1);
    job_.write("script_default", "status\t1\n");
    ASSERT_EQ(create_remote_dir(job_.job(), "/data/x"), 1) << err_get_error_msg();
    std::string expected =
        " -execute_only=\"target\" -log_format=full -remote_command=__mkdir__ -remote_sync "
        "-remote_param=\"/data/x\" -user=\"bob\" -domain=\"CORP\" -password=\"p\\\"w\\\\d\" "
        "-send_timeout=\"60\" -recv_timeout=\"60\" -connect_timeout=\"60\" -log_file=\"" +
        job_.path("create_dir.log") + "\" -nocontext_file";
    EXPECT_EQ(commands(), job_.path("transfer.cf") + "\t" + expected + "\n");
    EXPECT_EQ(job_.read("debug.rpl").find("p\\\"w"), std::string::npos)
        << "the password never reaches the debug file";
}

TEST_F(Transfer, TransferQualifiersFollowTheJob) {
    struct Case {
        const char* name;
        bool abort_on_error, abort_missing;
        std::string satellite_fs;
        int32_t style, logic;
        std::string expected;
        bool continuous = false;
    };
    const Case cases[] = {
        {"defaults", true, true, "File System", 1, 0,
         " -error_abort -rename_retry_period=10 -compression=\"none\" -log_format=log"},
        // A continuous-update job's source changes while it runs: a file
        // gone before its turn is passed over, whatever the job says.
        {"continuous update skips missing", true, true, "File System", 1, 0,
         " -error_abort -skip_missing_files -rename_retry_period=10 -compression=\"none\" "
         "-log_format=log",
         true},
        {"skip missing on upload", true, false, "File System", 7, 0,
         " -error_abort -skip_missing_files -rename_retry_period=10 -compression=\"none\" "
         "-log_format=total"},
        {"no abort", false, false, "File System", 3, 1,
         " -NOerror_abort -copy_files=newer -rename_retry_period=10 -compression=\"none\" "
         "-log_format=full"},
        {"OVS forces abort and no copy rule", false, true, "OVS", 2, 1,
         " -error_abort -rename_retry_period=10 -compression=\"none\" -log_format=summary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        job_.set_bool(jcf::kAbortTransferOnError, c.abort_on_error);
        job_.set_bool(jcf::kAbortMissingFilesOnTransfer, c.abort_missing);
        job_.set_bool(jcf::kRealTimeEnabled, c.continuous);
        job_.set_text(jcf::kSatelliteFileSystem, c.satellite_fs);
        job_.set_int(jcf::kTransferReportStyle, c.style);
        job_.set_int(jcf::kLogic, c.logic);
        ASSERT_EQ(set_transfer_stage_qualifiers(job_.job()), 1) << err_get_error_msg();
        set_zlane_command("");
        set_use_transfer_qualifiers(1);
        ASSERT_EQ(create_zlane_command(), 1);
        std::string line = get_zlane_command();
        EXPECT_EQ(line.substr(line.size() - c.expected.size()), c.expected) << line;
    }
}

// The snapshot stage's agent line (older satellites) takes its qualifiers
// through the stage table.
TEST_F(Transfer, SnapshotQualifiersFollowTheJob) {
    struct Case {
        bool compress;
        std::string bandwidth, expected;
    } cases[] = {
        {false, "", " -log_format=full -error_abort"},
        {true, "64", " -compression=\"AP\" -bandwidth=\"64\" -log_format=full -error_abort"},
    };
    const jobengine_stage_ops& ops = *jobengine_get_stage_ops();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        job_.set_bool(jcf::kSnapshotCompression, c.compress);
        job_.set_text(jcf::kSnapshotBandWidth, c.bandwidth);
        ASSERT_EQ(ops.set_snapshot_stage_qualifiers(job_.job()), 1) << err_get_error_msg();
        set_zlane_command("");
        set_use_transfer_qualifiers(0);
        set_use_internal_qualifiers(0);
        ops.set_use_snapshot_stage_qualifiers(1);
        ASSERT_EQ(create_zlane_command(), 1);
        ops.set_use_snapshot_stage_qualifiers(0);
        std::string line = get_zlane_command();
        EXPECT_EQ(line.substr(line.size() - c.expected.size()), c.expected) << line;
    }
}

TEST_F(Transfer, ReadListLineGivesLongLinesInPieces) {
    std::string path = job_.path("list");
    job_.write("list", std::string(10000, 'a') + "\n\nlast");
    FILE* list = fopen(path.c_str(), "r");
    std::vector<char> line(8000);
    int end = 0;
    std::vector<size_t> lengths;
    while (read_list_line(line.data(), &end, list) && !end) lengths.push_back(strlen(line.data()));
    fclose(list);
    EXPECT_EQ(lengths, (std::vector<size_t>{7999, 2001, 0, 4}));
}

TEST_F(Transfer, SplitDealsLinesByBytes) {
    struct Case {
        const char* name;
        int32_t configured;
        uint64_t total;
        std::vector<std::string> lines;
        std::vector<std::string> lists;  // per stream; one entry: unprefixed
        int32_t actual;
    };
    const Case cases[] = {
        {"two streams take two lines each",
         2,
         4000000,
         {"1000000 a", "1000000 b", "1000000 c", "1000000 d"},
         {"a\nb\n", "c\nd\n"},
         2},
        {"a total of one million is one stream",
         3,
         1000000,
         {"600000 a", "400000 b"},
         {"a\nb\n"},
         1},
        {"one file renamed to the unprefixed list", 3, 5000000, {"5000000 big"}, {"big\n"}, 1},
        {"a count below one is one stream", 0, 5000000, {"10 a", "20 b"}, {"a\nb\n"}, 1},
        // By bytes alone the large file would leave stream 2 one small
        // file and stream 3 every other one.
        {"a large file first: the small files behind it shared out",
         3,
         1000024000,
         {"1000000000 big", "4000 f1", "4000 f2", "4000 f3", "4000 f4", "4000 f5", "4000 f6"},
         {"big\n", "f1\nf2\nf3\n", "f4\nf5\nf6\n"},
         3},
        // By bytes alone stream 1 would carry everything.
        {"a large file last: it goes alone",
         3,
         1000024000,
         {"4000 f1", "4000 f2", "4000 f3", "4000 f4", "4000 f5", "4000 f6", "1000000000 big"},
         {"f1\nf2\nf3\nf4\nf5\nf6\n", "big\n"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(job_.dir()))
            if (entry.path().filename().string().find("source_transfer") != std::string::npos)
                fs::remove(entry.path());
        job_.set_int(jcf::kTransferMultiStreamsNumber, c.configured);
        ASSERT_EQ(conf_set_string_field_by_const(job_.job(), jcf::kTotalTransferedFileSize,
                                                 std::to_string(c.total).c_str()) ||
                      true,
                  true);
        cvbn* total = cvbn_allocate_handle();
        cvbn_fromasc(total, std::to_string(c.total).c_str());
        conf_set_big_int_field_by_const(job_.job(), jcf::kTotalTransferedFileSize, total);
        cvbn_free_handle(total);
        work_list(c.lines);
        ASSERT_EQ(split_transfer_list(job_.job(), "unicast_list.rpl"), 1) << err_get_error_msg();
        if (c.lists.size() == 1) {
            EXPECT_EQ(job_.read("source_transfer.rpl"), c.lists[0]);
        } else {
            for (size_t i = 0; i < c.lists.size(); ++i)
                EXPECT_EQ(job_.read(std::to_string(i + 1) + "_source_transfer.rpl"), c.lists[i]);
        }
        int32_t actual = 0;
        conf_get_int_field_by_const(job_.job(), jcf::kMultiStreamsActualNumber, &actual);
        EXPECT_EQ(actual, c.actual);
    }
}

// The engine watches at most a hundred streams: a job file asking for more
// gets a hundred lists, every file in one of them, and no stream beyond.
TEST_F(Transfer, SplitCapsTheStreamsAtAHundred) {
    job_.set_int(jcf::kTransferMultiStreamsNumber, 150);
    std::vector<std::string> lines;
    for (int i = 0; i < 150; ++i) lines.push_back("100000 f" + std::to_string(i));
    cvbn* total = cvbn_allocate_handle();
    cvbn_fromasc(total, "15000000");
    conf_set_big_int_field_by_const(job_.job(), jcf::kTotalTransferedFileSize, total);
    cvbn_free_handle(total);
    work_list(lines);
    ASSERT_EQ(split_transfer_list(job_.job(), "unicast_list.rpl"), 1) << err_get_error_msg();
    int32_t actual = 0;
    conf_get_int_field_by_const(job_.job(), jcf::kMultiStreamsActualNumber, &actual);
    EXPECT_EQ(actual, 100);
    EXPECT_FALSE(fs::exists(job_.path("101_source_transfer.rpl")));
    size_t files = 0;
    for (int stream = 1; stream <= 100; ++stream) {
        std::string list = job_.read(std::to_string(stream) + "_source_transfer.rpl");
        files += static_cast<size_t>(std::count(list.begin(), list.end(), '\n'));
    }
    EXPECT_EQ(files, lines.size());
}

// With one stream or several (whose runs the split plans in passes over
// the list before it writes them, by bytes or sharing out the files), a
// bad line fails the split and nothing is written of it.
TEST_F(Transfer, SplitRefusesALineWithoutABlankByNumber) {
    const struct {
        int32_t configured;
        std::vector<std::string> lines;
        const char* line;
    } rows[] = {
        {1, {"10 a", "garbage"}, "line 2"},
        {3, {"3000000 a", "3000000 b", "garbage", "3000000 c"}, "line 3"},
        {3, {"1000000000 big", "4000 f1", "4000 f2", "4000 f3", "4000 f4", "garbage"}, "line 6"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        job_.set_int(jcf::kTransferMultiStreamsNumber, row.configured);
        cvbn* total = cvbn_allocate_handle();
        cvbn_fromasc(total, "9000000");
        conf_set_big_int_field_by_const(job_.job(), jcf::kTotalTransferedFileSize, total);
        cvbn_free_handle(total);
        work_list(row.lines);
        EXPECT_EQ(split_transfer_list(job_.job(), "unicast_list.rpl"), 0);
        EXPECT_NE(std::string(err_get_error_msg()).find(row.line), std::string::npos)
            << err_get_error_msg();
        EXPECT_FALSE(fs::exists(job_.path("1_source_transfer.rpl")));
        EXPECT_FALSE(fs::exists(job_.path("source_transfer.rpl")));
    }
}

// The stage with two streams: the second fails, every stream ends, the
// stream's message reaches the job and the rerun recovers only it.
TEST_F(Transfer, StageRunsStreamsAndRecoversTheFailedOne) {
    ASSERT_EQ(set_default_qualifiers(job_.job()), 1);
    ASSERT_EQ(set_transfer_stage_qualifiers(job_.job()), 1);
    job_.set_int(jcf::kTransferMultiStreamsNumber, 2);
    job_.set_int(jcf::kTransferSleepInterval, 1);
    cvbn* total = cvbn_allocate_handle();
    cvbn_fromasc(total, "4000000");
    conf_set_big_int_field_by_const(job_.job(), jcf::kTotalTransferedFileSize, total);
    cvbn_free_handle(total);
    work_list({"2000000 /srv/src/a", "2000000 /srv/src/b"});
    // Stream 2 fails once stream 1 has acknowledged its file (its first
    // event writes its result file).
    job_.write("script_1_job.cf",
               "end\t1\t/srv/src/a\nupdate\t/srv/src/a\t/srv/dst/a\t2000000\n"
               "counters\t1\t0\t2000000\nstatus\t1\n");
    job_.write("script_2_job.cf", "wait_file\t" + job_.path("1_job.cf") +
                                      "\t10000\ncounters\t0\t1\t0\n"
                                      "status\t4\tZLANE-E-NOFILE, b is gone\n");
    EXPECT_EQ(core_transfer_2_target(job_.job(), 0), 0) << job_.read("debug.rpl");
    EXPECT_EQ(job_.read("zlane_ack.rpl").empty(), true) << job_.read("debug.rpl");
    EXPECT_EQ(job_.read("1_zlane_ack.rpl"), "/srv/src/a\n") << job_.read("debug.rpl");
    // The monitor returns at the first failed stream: stream 1 has finished
    // or is still running (and then killed) by then.
    std::vector<int32_t> states = job_.get_int_list(jcf::kMultiStreamingState);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_TRUE(states[0] == 2 || states[0] == 1) << states[0];
    EXPECT_EQ(states[1], 3);
    EXPECT_EQ(job_.get_lines(jcf::kLastMSG),
              (std::vector<std::string>{"ZLANE-E-NOFILE, b is gone"}));
    std::string log = commands();
    EXPECT_NE(log.find(" * \"\\\\\\\\target\\\\/srv/dst/\" -list=\"" +
                       job_.path("1_source_transfer.rpl") + "\""),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" -warning_status=success -replace -path_create=all "
                       "-preserve=\"modification,noprotection\" -log_file_open_mode=append "
                       "-links=ignore -dir_links=ignore"),
              std::string::npos)
        << log;

    // The rerun restarts stream 2 alone, from its context file (the engine
    // writes one; the scripted library does not).
    for (const char* context : {"upload.fcf_1", "upload.fcf_2"}) job_.write(context, "context");
    fs::remove(job_.path("xferapi_commands.log"));
    job_.write("script_2_job.cf", "counters\t1\t0\t2000000\nstatus\t1\n");
    EXPECT_EQ(core_transfer_2_target(job_.job(), 0), 1) << job_.read("debug.rpl");
    std::string recovered = commands();
    EXPECT_NE(recovered.find(job_.path("2_job.cf") + "\t -recover -context_file=\"" +
                             job_.path("upload.fcf_2") + "\"\n"),
              std::string::npos)
        << recovered;
    EXPECT_EQ(recovered.find("upload.fcf_1") != std::string::npos, states[0] == 1)
        << "only streams that did not finish restart: " << recovered;
    int32_t copied = 0;
    conf_get_int_field_by_const(job_.job(), jcf::kRegularTransferedFiles, &copied);
    EXPECT_EQ(copied, 2);
}

}  // namespace
