// Continuous update: the engine with the real scanner on temporary trees,
// and with a scanner that misbehaves for the failure paths; then whole runs
// that stay in stage 14 until the scheduler asks for a full synchronization.
#include <gtest/gtest.h>
#include <keytables.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "in_process.h"
#include "platform/partial_name.h"
#include "realtime/realtime.h"
#include "run/job_keys.h"
#include "snapshot/snapshot_common.h"
#include "test_env.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Polls every 10 ms on the steady clock, so a change of the system time cannot stretch or cut the
// wait. The condition is tried before the deadline is looked at, so it runs at least once even
// with a zero limit. The limit costs time only when a test fails, since a condition that holds
// returns at once.
template <typename Condition>
bool eventually(Condition condition, std::chrono::seconds limit = 90s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A job of a Linux pair whose common directory holds a scanner: the real
// one unless a test installs the fake.
class ScannerFixture {
  public:
    // The directories come first, because install() puts a symbolic link into common(). Filter
    // version 1 makes the scanner answer with plain names in real_time_list.rpl; a test that wants
    // the picture list sets 0 before it starts the scanner.
    explicit ScannerFixture(jobtest::JobFixture& job) : job_(job) {
        fs::create_directories(common());
        fs::create_directories(source());
        install(DIRWATCH_PROGRAM);
        job_.set_bool(jcf::kRealTimeEnabled, true);
        job_.set_text(jcf::kSourceDir, source());
        job_.set_text(jcf::kLocalOS, "Unix");
        job_.set_text(jcf::kRemoteOS, "Unix");
        job_.set_text(jcf::kWorkingMode, "Unix");
        job_.set_int(jcf::kFilterVersion, 1);
    }

    std::string common() const { return job_.root() + "/install/common"; }
    std::string source() const { return job_.root() + "/src"; }
    std::string in_source(const std::string& name) const { return source() + "/" + name; }

    // create_symlink throws when the name is taken, so the old link goes first. fs::remove takes
    // away the link, not the program behind it, and removing a name that does not exist is no
    // error, as on the first call from the constructor.
    void install(const std::string& program) {
        fs::remove(common() + "/dirwatch");
        fs::create_symlink(program, common() + "/dirwatch");
    }
    // The mode reaches the fake through a file of the job, so this has to be called before
    // start_dir_scanner.
    void install_fake(const char* mode) {
        install(FAKE_SCANNER);
        job_.write("fake_scanner_mode", mode);
    }

  private:
    // Only borrowed: the fixture that owns the job must outlive this object.
    jobtest::JobFixture& job_;
};

class ContinuousUpdate : public jobtest::InProcess {
  protected:
    // A failed ASSERT here keeps the test body from running, but TearDown still runs. The report
    // and the kill list have to be ready before a scanner starts, since starting one writes to
    // both.
    void SetUp() override {
        InProcess::SetUp();
        set_job_direction(1);
        ASSERT_EQ(set_remote_version_from_string(job_.job(), "2.027"), 1);
        ASSERT_EQ(core_report_init(), 1);
        ASSERT_EQ(init_local_kill_list(), 1);
    }
    void TearDown() override {
        // A scanner still running ends when asked, or with the job directory.
        std::ofstream(job_.path("scanner_exit.info"));
        // Comes after the exit file is written, so that a running scanner still has a job
        // directory in which to find the request.
        InProcess::TearDown();
    }

    std::string uid() { return job_.get_text(jcf::kRTProcessUid); }
    std::string report() { return job_.read("report.log"); }
    // A scanner ends some time after it is asked, so tests poll for its end instead of checking
    // once after the stop.
    bool scanner_ended() {
        return eventually([&] { return !is_scanner_alive(job_.job()); });
    }
    // One request; the update flag, or -1 when it failed.
    int request() {
        // Stays -1 if the call succeeds without setting the flag, so a forgotten result cannot
        // pass for "no changes" (0) or "changes" (1).
        int have = -1;
        return get_updated_lists(&have, job_.job()) ? have : -1;
    }

    // Bound to the base class's job, which is constructed before this member and destroyed after
    // it.
    ScannerFixture scanner_{job_};
};

TEST_F(ContinuousUpdate, StartAskStopWithTheRealScanner) {
    ASSERT_EQ(start_dir_scanner(job_.job()), 1) << err_get_error_msg();
    EXPECT_TRUE(job_.get_bool(jcf::kRealTimeRunning));
    EXPECT_EQ(uid().size(), 32u);
    // This entry is what lets a later start find and end the scanner.
    EXPECT_NE(job_.read("kill_list.rpl").find(uid()), std::string::npos);
    EXPECT_NE(report().find("Event Driven Agent activated to detect events on the source data\n"),
              std::string::npos);
    EXPECT_EQ(is_scanner_alive(job_.job()), 1);

    // The first request, made before any change, answers 0. Only then is the file created, so the
    // 1 that follows can come from nothing but new.txt.
    EXPECT_EQ(request(), 0);
    std::ofstream(scanner_.in_source("new.txt")) << "x";
    EXPECT_EQ(request(), 1);
    EXPECT_EQ(job_.read("real_time_list.rpl"), "new.txt\n");
    EXPECT_FALSE(fs::exists(job_.path("scanner_out.info")));

    ASSERT_EQ(stop_dir_scanner(job_.job()), 1);
    struct stat facts {};
    ASSERT_EQ(stat(job_.path("scanner_exit.info").c_str(), &facts), 0);
    // The mask keeps the set-id and sticky bits in the comparison too. Exactly 0660 is expected:
    // read and write for owner and group, nothing for others.
    EXPECT_EQ(facts.st_mode & 07777, 0660u);
    // Must come before dirwatch.cf is read, as the exit message is there only once the scanner has
    // finished.
    EXPECT_TRUE(scanner_ended());
    // Asked to exit, it ended by itself and said so.
    EXPECT_NE(
        job_.read("dirwatch.cf").find("Exit Message=Vantorix Event Driven Agent ended on request"),
        std::string::npos)
        << job_.read("dirwatch.cf");
}

// A scanner answering with picture lists passes a pipe over, as a snapshot
// does, and the engine names it in the exclusion report.
TEST_F(ContinuousUpdate, APictureListScannersPipesAreNamedInTheExclusionReport) {
    // Replaces the 1 that the scanner fixture set. With version 0 the changes arrive as picture
    // lines in source_action.rpl instead of names in real_time_list.rpl.
    job_.set_int(jcf::kFilterVersion, 0);
    ASSERT_EQ(start_dir_scanner(job_.job()), 1) << err_get_error_msg();
    EXPECT_EQ(request(), 0);
    ASSERT_EQ(::mkfifo(scanner_.in_source("pipe").c_str(), 0644), 0);
    std::ofstream(scanner_.in_source("new.txt")) << "x";
    EXPECT_EQ(request(), 1);
    // Only the regular file is listed. The pipe made in the same interval shows up in the
    // exclusion report below, with a count of 1.
    EXPECT_EQ(job_.read("source_action.rpl"), "T F 1 new.txt\n");
    EXPECT_EQ(job_.read("ignore_files_report.log"),
              "Source dir: <" + scanner_.source() +
                  ">\n\nExcluded from snapshot as a pipe, socket or device, which is not "
                  "replicated\n\npipe\n\n 1 Files/Directories were excluded\n");
    EXPECT_FALSE(fs::exists(job_.path("scanner_ignore_list.rpl")));
    ASSERT_EQ(stop_dir_scanner(job_.job()), 1);
    EXPECT_TRUE(scanner_ended());
}

TEST_F(ContinuousUpdate, ARestartedEngineReattachesAndFirstTakesWhatACycleLeft) {
    ASSERT_EQ(start_dir_scanner(job_.job()), 1) << err_get_error_msg();
    EXPECT_EQ(request(), 0);  // it watches now
    // Has to precede the reset: the process id of the scanner survives only in the saved job file.
    job_.save();
    // The engine ends; the next one knows the scanner from the job file only.
    jobengine_reset_process_state();
    // The reset also drops the job directory, so it is set again before any call that looks for
    // the job's files.
    set_local_job_dir_and_friends(job_.dir().c_str(), "jobuser", "", nullptr, nullptr);
    // A target_action.rpl with contents stands for a cycle that was cut short. The request reports
    // 1 for it straight away and leaves the scanner alone.
    job_.write("target_action.rpl", "A F 0 gone\n");
    EXPECT_EQ(request(), 1);
    EXPECT_FALSE(fs::exists(job_.path("scanner_out.info"))) << "the scanner was not asked";
    // An empty list counts as no work left, so the next request goes to the scanner and brings
    // back "b".
    job_.write("target_action.rpl", "");
    std::ofstream(scanner_.in_source("b")) << "x";
    EXPECT_EQ(request(), 1);
    EXPECT_EQ(job_.read("real_time_list.rpl"), "b\n");
}

TEST_F(ContinuousUpdate, ARecordedIdOfAnotherProgramIsNeverHeldOrStopped) {
    // One byte more than the id, for the terminating null.
    char own[API_UNIQUE_ID_LENGTH + 1] = {};
    GAhandle self = -1;
    // A live process, but not the scanner.
    ASSERT_EQ(api_allocate_handle(&self, API_KIND_USER), 1);
    // Thirty seconds bound the life of the process should an assertion end the test before the
    // kill below.
    ASSERT_EQ(api_async_execute_user_image("/bin/sleep", "30", nullptr, nullptr, nullptr, nullptr,
                                           job_.dir().c_str(), self, 0),
              1);
    ASSERT_EQ(api_get_process_unique_id(self, own), 1);
    job_.set_bool(jcf::kRealTimeRunning, true);
    job_.set_text(jcf::kRTProcessUid, own);
    // The id is valid and its process is running, yet the answer is 0: being alive is not enough,
    // the program must be the scanner as well.
    EXPECT_EQ(is_scanner_alive(job_.job()), 0);
    EXPECT_EQ(request(), -1);
    // Listed as a scanner of this job, it is not ended either.
    job_.write("kill_list.rpl", std::string("[Kill List Params]\nKill List Unique Pids And Image "
                                            "Names=EOL\nNoRecover_+") +
                                    own + jobengine::scanner_image() + "\nEOL\n");
    // Starting a scanner ends those listed in the kill list. The entry pairs this id with the
    // scanner's image name, but the process is really sleep, so it must still be running
    // afterwards.
    ASSERT_EQ(start_dir_scanner(job_.job()), 1);
    int status = 0;
    ASSERT_EQ(api_check_async_image_status(self, &status, 1), 1);
    EXPECT_EQ(status, API_IMAGE_RUNNING);
    api_kill_process(self, 0);
    api_free_handle(self);
}

TEST_F(ContinuousUpdate, EarlierScannersOfTheJobEndFirst) {
    ASSERT_EQ(start_dir_scanner(job_.job()), 1);
    // A copy, because uid() reads the job field that the second start overwrites.
    std::string first = uid();
    jobengine_reset_process_state();
    set_local_job_dir_and_friends(job_.dir().c_str(), "jobuser", "", nullptr, nullptr);
    ASSERT_EQ(start_dir_scanner(job_.job()), 1);
    EXPECT_NE(uid(), first);
    // Asks about the first id directly; is_scanner_alive looks only at the id now recorded in the
    // job.
    EXPECT_TRUE(eventually([&] { return !is_process_alive_NT(first.c_str()); }));
    EXPECT_EQ(is_scanner_alive(job_.job()), 1);
}

TEST_F(ContinuousUpdate, AScannerThatNeverAnswersIsToldToExit) {
    scanner_.install_fake("silent");
    // A minute of steps would tell nothing more than these.
    jobengine::set_scanner_wait_step_for_tests(5);
    ASSERT_EQ(start_dir_scanner(job_.job()), 1) << err_get_error_msg();
    // No stop is called in this test, so the exit file found next was written by the failed
    // request itself.
    EXPECT_EQ(request(), -1);
    EXPECT_TRUE(fs::exists(job_.path("scanner_exit.info")));
    EXPECT_TRUE(scanner_ended());
}

TEST_F(ContinuousUpdate, AScannerThatDiesIsNoticedAndItsTextReported) {
    scanner_.install_fake("die");
    jobengine::set_scanner_wait_step_for_tests(5);
    ASSERT_EQ(start_dir_scanner(job_.job()), 1) << err_get_error_msg();
    // Waits for the death first, so the request meets a scanner that is already gone, not one
    // about to go.
    EXPECT_TRUE(scanner_ended());
    EXPECT_EQ(request(), -1);
    ASSERT_EQ(report_scanner_error(job_.job()), 1);
    EXPECT_NE(report().find("the fake scanner died\n"), std::string::npos) << report();
}

TEST_F(ContinuousUpdate, AnExitRequestEndsTheWaitAndTheStage) {
    // The wait step is left at its normal length here, so only the scheduler's file can end the
    // request early.
    scanner_.install_fake("silent");
    ASSERT_EQ(start_dir_scanner(job_.job()), 1);
    // Started before the request, which blocks this thread. Until the join, checks must be EXPECT:
    // an ASSERT would return with the thread still joinable, and its destructor would then
    // terminate the program.
    std::thread scheduler([&] {
        std::this_thread::sleep_for(300ms);
        std::ofstream(job_.path("cv_sched_continue.out"));
    });
    auto started = std::chrono::steady_clock::now();
    // An exit request is no failure: the answer is 0, not -1.
    EXPECT_EQ(request(), 0);
    scheduler.join();
    // Well before the minute a request may wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 50s);
    // Traced through the call: state goes from 14 to 15 and active from 1 to 0, and the stage flag
    // in the job is cleared.
    int state = 14, active = 1;
    job_.set_bool(jcf::kInRealTimeStage, true);
    ASSERT_EQ(handle_exit_scan(job_.job(), &state, &active), 1);
    EXPECT_EQ(state, 15);
    EXPECT_EQ(active, 0);
    EXPECT_FALSE(job_.get_bool(jcf::kInRealTimeStage));
    EXPECT_NE(report().find("Event Driven Agent forcing periodic full synchronization\n"),
              std::string::npos);
    EXPECT_TRUE(scanner_ended());
    // With the stage already left, a second call returns 0, and a null state pointer is accepted.
    EXPECT_EQ(handle_exit_scan(job_.job(), nullptr, &active), 0);
}

TEST_F(ContinuousUpdate, UnderTheCoordinatorTheEngineOnlyAttaches) {
    ASSERT_EQ(start_dir_scanner(job_.job()), 1);
    std::string running = uid();
    // The coordinator's file names that scanner; this job runs under it.
    fs::create_directories(job_.root() + "/sprd");
    std::ofstream(job_.root() + "/sprd/sprd_rt_core.cf")
        << "[Sprd Core Real Time File ]\nReal Time running=TRUE\nRT process uid=" << running
        << "\n";
    jobengine_reset_process_state();
    set_local_job_dir_and_friends(job_.dir().c_str(), "jobuser", "", nullptr, nullptr);
    job_.set_bool(jcf::kSprdBreak, true);
    job_.set_text(jcf::kSprdDir, job_.root() + "/sprd");
    // The job's own record is wiped, so the id found after the start can only have come from the
    // coordinator's file.
    job_.set_bool(jcf::kRealTimeRunning, false);
    job_.set_text(jcf::kRTProcessUid, "");
    ASSERT_EQ(start_dir_scanner(job_.job()), 1);
    EXPECT_EQ(uid(), running);
    // Stopping succeeds but writes no exit file, and the scanner lives on, because it belongs to
    // the coordinator and not to this job.
    ASSERT_EQ(stop_dir_scanner(job_.job()), 1);
    EXPECT_FALSE(fs::exists(job_.path("scanner_exit.info")));
    EXPECT_EQ(is_scanner_alive(job_.job()), 1);
}

TEST_F(ContinuousUpdate, TheResetBeforeASnapshotCycle) {
    job_.set_int(jcf::kTransferMultiStreamsNumber, 3);
    job_.set_int(jcf::kTotalTransferedFailedFiles, 5);
    cvbn big{};
    // Chosen to exceed 32 bits: it splits into a high word of 2 and a low word of 3755744309, so
    // losing the high word would show.
    uint64_t bytes = 12345678901ull;
    ASSERT_EQ(cvbn_set64(&big, static_cast<uint32_t>(bytes), static_cast<uint32_t>(bytes >> 32)),
              1);
    ASSERT_EQ(conf_set_big_int_field_by_const(job_.job(), jcf::kTotalBytesTransferred, &big), 1);
    job_.set_bool(jcf::kTransferStarted, true);
    job_.set_bool(jcf::kInRealTimeStage, true);
    ASSERT_EQ(init_before_snapshotter(job_.job(), 0), 1);
    // The state list shrinks to a single zero, while the failure counts get one zero for each of
    // the three streams.
    EXPECT_EQ(job_.get_int_list(jcf::kMultiStreamingState), std::vector<int32_t>{0});
    EXPECT_EQ(job_.get_int_list(jcf::kNumberOfFailedFilesPerStream),
              (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(job_.get_int(jcf::kTotalTransferedFailedFiles), 0);
    cvbn copied{};
    cvbn* place = &copied;
    ASSERT_EQ(conf_get_big_int_field_by_const(job_.job(), jcf::kRTTotalBytesToTransfer, &place), 1);
    // A cvbn counts millions in high and the rest in low, here 12345 and 678901. Widening high
    // first keeps the product from overflowing 32 bits.
    EXPECT_EQ(uint64_t{copied.high} * 1000000u + copied.low, bytes);
    EXPECT_FALSE(job_.get_bool(jcf::kTransferStarted));
    EXPECT_TRUE(job_.get_bool(jcf::kInRealTimeStage));
    // The second argument decides about the stage flag: 0 left it set above, 1 clears it.
    ASSERT_EQ(init_before_snapshotter(job_.job(), 1), 1);
    EXPECT_FALSE(job_.get_bool(jcf::kInRealTimeStage));
}

}  // namespace

// The target's copy of a cycle's list names the job's partial copy beside
// each file (a send its source changed under leaves one, and the source may
// be deleted before it is sent again), never beside a folder or one of the
// job's partial copies; a user's file only named like one is a file.
TEST(TargetListPartials, EachFileOfTheListNamesItsPartialCopy) {
    vxtest::TempDir dir;
    const std::string list = dir.file("target_udl.rpl");
    const std::string tag = vx::platform::partial_tag("nightly");
    // Carries this job's tag, so it counts as a partial copy and gets no companion line. The later
    // .c.txt.zlpart has no tag and is treated as an ordinary file.
    const std::string own = "d/.x." + tag + ".zlpart";
    vxtest::write_file(list, "shared/d1/w0-801.bin\nshared/d0/\ntop.txt\r\n" + own +
                                 "\nc/.c.txt.zlpart\n\n");
    ASSERT_TRUE(jobengine::add_partial_copies_to_list(list, tag));
    // A partial name is the file's name with a dot in front and the tag and .zlpart behind, in the
    // same folder. The carriage return after top.txt stays on its own line and does not get into
    // the partial name, and the empty last line gains nothing.
    EXPECT_EQ(vxtest::read_file(list), "shared/d1/w0-801.bin\nshared/d1/.w0-801.bin." + tag +
                                           ".zlpart\nshared/d0/\ntop.txt\r\n.top.txt." + tag +
                                           ".zlpart\n" + own + "\nc/.c.txt.zlpart\nc/..c.txt.zlpart." +
                                           tag + ".zlpart\n\n");
    // A missing list is reported as a failure and is not created on the way.
    EXPECT_FALSE(jobengine::add_partial_copies_to_list(dir.file("missing.rpl"), tag));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.rpl")));
}
