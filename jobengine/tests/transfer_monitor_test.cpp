// The stream monitor over real transfer agents that run scripts, and the
// accounting of the streams' result files into the job file.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "transfer_fixture.h"

namespace {

using jobtest::TransferTest;
using Clock = std::chrono::steady_clock;

class Monitor : public TransferTest {
  protected:
    void SetUp() override {
        TransferTest::SetUp();
        ASSERT_EQ(set_default_qualifiers(job_.job()), 1);
        job_.set_int(jcf::kTransferSleepInterval, 10);
    }
    void TearDown() override {
        kill_transfer_streams(2);
        TransferTest::TearDown();
    }

    // Starts stream n's agent on its script.
    void start(int stream, int streams, const std::string& script) {
        job_.write("script_" + std::to_string(stream) + "_job.cf", script);
        set_zlane_command(" * \"x\"");
        set_monitor_transfer(1);
        GAhandle handle = 0;
        ASSERT_EQ(api_allocate_handle(&handle, 10), 1);
        set_stream_handle(handle, stream);
        ASSERT_EQ(execute_zlane_stream_command(job_.job(), handle, stream,
                                               job_.path("transfer.log").c_str(), streams),
                  1)
            << err_get_error_msg();
    }

    // Kills stream n's agent (unless told only to wait for its end) and
    // waits until it is gone.
    static void kill_agent(int stream, bool kill_it = true) {
        char id[API_UNIQUE_ID_LENGTH + 1] = "";
        ASSERT_EQ(api_get_process_unique_id(get_stream_handle(stream), id), 1);
        pid_t pid = static_cast<pid_t>(strtoll(std::string(id, 16).c_str(), nullptr, 16));
        int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        ASSERT_GE(fd, 0);
        if (kill_it) kill(pid, SIGKILL);
        pollfd gone{fd, POLLIN, 0};
        poll(&gone, 1, 10000);
        close(fd);
    }

    std::vector<int32_t> monitor(int streams, int* status) {
        *status = 0;
        EXPECT_EQ(monitor_transfer_streams(job_.job(), streams, status), 1);
        return job_.get_int_list(jcf::kMultiStreamingState);
    }

    conf_handle* result_file(int stream) {
        conf_handle* file = nullptr;
        conf_allocate_handle(&file);
        conf_set_table(file, keytables_get_trans_cf_table(), keytables_get_trans_cf_keys_number());
        if (conf_read_file_to_handle(file, job_.path(std::to_string(stream) + "_job.cf").c_str()))
            return file;
        conf_free_handle(&file);
        return nullptr;
    }
};

TEST_F(Monitor, AKilledStreamFailsWhileTheOtherStillRuns) {
    job_.set_int(jcf::kMultiStreamsActualNumber, 2);
    start(1, 2, "sleep\t60000\nstatus\t1\n");
    start(2, 2, "sleep\t60000\nstatus\t1\n");
    kill_agent(2);
    int status = 0;
    EXPECT_EQ(monitor(2, &status), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(job_.get_lines(jcf::kLastMSG),
              (std::vector<std::string>{"Process unexpectedly terminated (transfer stream #2)."}));
}

// A stream that ends without its end names the file it was on, whatever
// bytes the name holds.
TEST_F(Monitor, AStreamThatEndsWithoutItsEndNamesTheFileInTransfer) {
    const std::string name = "/s/odd\xFF name";
    job_.set_int(jcf::kMultiStreamsActualNumber, 1);
    start(1, 1, "update\t" + name + "\t/t/odd\t5\nsleep\t60000\nstatus\t1\n");
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!gf_file_exist_no_error(job_.path("1_job.cf").c_str()) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill_agent(1);
    int status = 0;
    EXPECT_EQ(monitor(1, &status), std::vector<int32_t>{3});
    EXPECT_EQ(job_.get_lines(jcf::kLastMSG),
              (std::vector<std::string>{"Process unexpectedly terminated (transfer stream #1) "
                                        "while transferring <" +
                                        name + ">."}));
}

// A stream that finished while another failed is recorded as finished in
// the same pass, so a recovery passes it by: restarted, it would find
// nothing left to copy and fail the recovery with that.
TEST_F(Monitor, AStreamThatFinishedBesideAFailedOneIsRecordedAsFinished) {
    job_.set_int(jcf::kMultiStreamsActualNumber, 3);
    start(1, 3, "sleep\t60000\nstatus\t1\n");
    start(2, 3, "sleep\t60000\nstatus\t1\n");
    start(3, 3, "status\t1\n");
    kill_agent(2);
    kill_agent(3, false);
    int status = 0;
    EXPECT_EQ(monitor(3, &status), (std::vector<int32_t>{1, 3, 2}));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(job_.get_lines(jcf::kLastMSG),
              (std::vector<std::string>{"Process unexpectedly terminated (transfer stream #2)."}));
    kill_transfer_streams(3);
}

TEST_F(Monitor, AnEndWithoutFinishedOrWithoutResultFileIsAFailure) {
    struct Case {
        const char* name;
        std::string script;
    };
    const Case cases[] = {
        {"exit 0 after writing counts", "counters\t1\t0\t10\nexit\t0\n"},
        {"exit 0 before any result file", "exit\t0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        job_.set_int(jcf::kMultiStreamsActualNumber, 1);
        start(1, 1, c.script);
        auto began = Clock::now();
        int status = 0;
        EXPECT_EQ(monitor(1, &status), std::vector<int32_t>{3});
        EXPECT_EQ(status, 1);
        EXPECT_LT(Clock::now() - began, std::chrono::seconds(5)) << "the end is seen at once";
        conf_handle* result = result_file(1);
        ASSERT_NE(result, nullptr);
        int32_t exit_code = 0;
        conf_get_int_field_by_const(result, jcf::kExitCode, &exit_code);
        EXPECT_EQ(exit_code, 2);
        conf_free_handle(&result);
        EXPECT_EQ(
            job_.get_lines(jcf::kLastMSG),
            (std::vector<std::string>{"Process unexpectedly terminated (transfer stream #1)."}));
        kill_transfer_streams(1);
        jobengine_reset_process_state();
        set_local_job_dir_and_friends(job_.dir().c_str(), "jobuser", "", nullptr, nullptr);
        ASSERT_EQ(set_default_qualifiers(job_.job()), 1);
    }
}

// The counts of a running stream reach the job file, which "show" reads,
// long before the sleep interval has passed: the stream waits until the
// test has seen its count there, which the old ten-second pace never gave.
TEST_F(Monitor, ARunningStreamsCountsAreBookedWithinTheInterval) {
    job_.set_int(jcf::kTransferSleepInterval, 60);
    job_.set_int(jcf::kMultiStreamsActualNumber, 1);
    const std::string release = job_.path("release");
    start(1, 1, "sleep\t1500\ncounters\t7\t0\t70\nwait_file\t" + release + "\t30000\nstatus\t1\n");
    std::atomic<bool> seen = false;
    std::thread watcher([&] {
        auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!seen && Clock::now() < deadline) {
            conf_handle* file = nullptr;
            conf_allocate_handle(&file);
            conf_set_table(file, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
            int32_t* counts = nullptr;
            int32_t count = 0;
            if (conf_read_file_to_handle(file, job_.path("job.cf").c_str()) &&
                conf_get_ml_int_field_by_const(file, jcf::kNumberOfCopiedFilesPerStream, &counts,
                                               &count) &&
                count > 0 && counts[0] == 7)
                seen = true;
            conf_free_handle(&file);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        job_.write("release", "");
    });
    int status = 0;
    EXPECT_EQ(monitor(1, &status), std::vector<int32_t>{2});
    watcher.join();
    EXPECT_TRUE(seen) << "the count was booked only at the stream's end";
    EXPECT_EQ(status, 0);
}

TEST_F(Monitor, FinishedStreamsAreAccountedWithoutWaiting) {
    job_.set_int(jcf::kMultiStreamsActualNumber, 2);
    set_stream_handle(-1, 1);
    set_stream_handle(-1, 2);
    auto began = Clock::now();
    int status = 0;
    EXPECT_EQ(monitor_transfer_streams(job_.job(), 2, &status), 1);
    EXPECT_LT(Clock::now() - began, std::chrono::milliseconds(900));
    EXPECT_EQ(job_.get_lines(jcf::kSourceFiles), (std::vector<std::string>{"N.A.", "N.A."}));
}

TEST_F(Monitor, TheSessionIsDroppedOnlyWhileMostBytesAreStillToGo) {
    struct Case {
        const char* to_go;
        const char* done;
        int drop;
    };
    for (Case c : {Case{"2000", "1000", 0}, Case{"2001", "1000", 1}, Case{"1999", "1000", 0},
                   Case{"0", "0", 0}}) {
        cvbn* number = cvbn_allocate_handle();
        cvbn_fromasc(number, c.to_go);
        conf_set_big_int_field_by_const(job_.job(), jcf::kRTTotalBytesToTransfer, number);
        cvbn_fromasc(number, c.done);
        conf_set_big_int_field_by_const(job_.job(), jcf::kTotalBytesTransferred, number);
        cvbn_free_handle(number);
        int drop = -1;
        EXPECT_EQ(should_disconnect_session_to_sat(job_.job(), &drop), 1);
        EXPECT_EQ(drop, c.drop) << c.to_go << " against " << c.done;
    }
}

// The accounting reads the streams' result files as agents leave them.
class Accounting : public TransferTest {
  protected:
    void result(int stream, int32_t copied, int32_t failed, int32_t exit_code,
                const std::string& message, const std::string& source = "/s/f") {
        conf_handle* file = nullptr;
        ASSERT_EQ(conf_allocate_handle(&file), 1);
        conf_set_table(file, keytables_get_trans_cf_table(), keytables_get_trans_cf_keys_number());
        conf_set_int_field_by_const(file, jcf::kFilesCopied, copied);
        conf_set_int_field_by_const(file, jcf::kFilesFailed, failed);
        conf_set_int_field_by_const(file, jcf::kExitCode, exit_code);
        conf_set_string_field_by_const(file, jobengine::transfer::kResultSourceFile,
                                       source.c_str());
        conf_set_ml_string_field_by_const_as_string(file, jcf::kLastMSG, message.c_str(), 0);
        ASSERT_EQ(conf_write(file, job_.path(std::to_string(stream) + "_job.cf").c_str()), 1);
        conf_free_handle(&file);
    }
    std::vector<int32_t> copied() { return job_.get_int_list(jcf::kNumberOfCopiedFilesPerStream); }
};

TEST_F(Accounting, CountsNeverGoDownAndAddToEarlierCycles) {
    job_.set_int(jcf::kTransferMultiStreamsNumber, 1);
    job_.set_bool(jcf::kRealTimeEnabled, true);
    conf_set_ml_int_field_by_const(job_.job(), jcf::kRTLastNumberOfCopiedFilesPerStream,
                                   std::vector<int32_t>{10}.data(), 1, nullptr);
    conf_set_ml_int_field_by_const(job_.job(), jcf::kNumberOfCopiedFilesPerStream,
                                   std::vector<int32_t>{10}.data(), 1, nullptr);
    job_.save();
    job_.reload();
    result(1, 3, 0, 0, "");
    ASSERT_EQ(update_conf_file(job_.job(), 1), 1) << err_get_error_msg();
    EXPECT_EQ(copied(), std::vector<int32_t>{13});
    EXPECT_EQ(job_.get_int(jcf::kRegularTransferedFiles), 13);
    // A recovered agent counts from 0 again: nothing new until it passes 3.
    result(1, 2, 0, 0, "");
    update_conf_file(job_.job(), 1);
    EXPECT_EQ(copied(), std::vector<int32_t>{13});
    result(1, 5, 0, 0, "");
    update_conf_file(job_.job(), 1);
    EXPECT_EQ(copied(), std::vector<int32_t>{15});
}

TEST_F(Accounting, TheFirstFailingStreamsMessageStays) {
    job_.set_int(jcf::kTransferMultiStreamsNumber, 2);
    job_.save();
    job_.reload();
    job_.write("upload.fcf_2", "context");
    result(1, 0, 0, 1, "ZLANE-I-COPYING, a", "/s/a");
    result(2, 0, 0, 1, "ZLANE-E-READCON, error reading context file", "/s/b");
    ASSERT_EQ(update_conf_file(job_.job(), 2), 1);
    EXPECT_EQ(job_.get_lines(jcf::kLastMSG),
              (std::vector<std::string>{"ZLANE-E-READCON, error reading context file"}))
        << "the last stream's message until one fails";
    EXPECT_FALSE(job_.exists("upload.fcf_2")) << "an unreadable context is dropped";
    result(1, 0, 1, 4, "ZLANE-E-NOFILE, a is gone", "/s/a");
    update_conf_file(job_.job(), 2);
    EXPECT_EQ(job_.get_lines(jcf::kLastMSG),
              (std::vector<std::string>{"ZLANE-E-NOFILE, a is gone"}));
    result(2, 0, 1, 4, "ZLANE-E-OTHER, later failure", "/s/b");
    update_conf_file(job_.job(), 2);
    update_conf_file(job_.job(), 2);
    EXPECT_EQ(job_.get_lines(jcf::kLastMSG),
              (std::vector<std::string>{"ZLANE-E-NOFILE, a is gone"}));
    EXPECT_EQ(job_.get_lines(jcf::kSourceFiles),
              (std::vector<std::string>{"/s/a - FAILED", "/s/b - FAILED"}));
    EXPECT_EQ(job_.get_int(jcf::kTotalTransferedFailedFiles), 2);
    EXPECT_EQ(job_.get_int(jcf::kMulticastTransferedFiles), 0);
}

}  // namespace
