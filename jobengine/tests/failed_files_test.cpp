// Continuous update's parameter file for the scanner and its failed-files
// lists, in-process on job files of each platform pair.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <keytables.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "in_process.h"
#include "run/job_keys.h"

namespace fs = std::filesystem;

namespace {

// The scanner file as build_param_files_for_scanner fills it.
class ScannerFile {
  public:
    // The table has to be set before anything is stored, since it defines the keys this handle
    // knows.
    ScannerFile() {
        conf_allocate_handle(&handle_);
        conf_set_table(handle_, GetScannerTable(), GetScannerNum());
    }
    ~ScannerFile() { conf_free_handle(&handle_); }
    conf_handle* handle() { return handle_; }
    std::string text() {
        char* buffer = nullptr;
        int length = 0;
        conf_write_buffer(handle_, &buffer, &length);
        // A string must not be built from a null pointer, so a missing buffer becomes empty text.
        // The copy is taken before the buffer is freed below.
        std::string text(buffer ? buffer : "", buffer ? static_cast<size_t>(length) : 0);
        conf_free_buffer(&buffer);
        return text;
    }
    // The newline is part of the search, so the value must match to its end: "ul_input_file=" is
    // found only when nothing follows the equals sign.
    bool has_line(const std::string& line) { return text().find(line + "\n") != std::string::npos; }
    std::vector<std::string> lines(int32_t key) {
        char** list = nullptr;
        std::vector<std::string> values;
        conf_get_ml_string_field_by_const(handle_, key, &list);
        // The list ends with a null pointer; a null list, as for a key without values, gives an
        // empty vector.
        for (char** at = list; at && *at; ++at) values.emplace_back(*at);
        return values;
    }
    int32_t number(int32_t key) {
        // Remains -1 when the key cannot be read, which keeps a missing number apart from a stored
        // 0.
        int32_t value = -1;
        conf_get_int_field_by_const(handle_, key, &value);
        return value;
    }
    bool read(const std::string& path) {
        return conf_read_file_to_handle(handle_, path.c_str()) == 1;
    }

  private:
    conf_handle* handle_ = nullptr;
};

class ScannerParams : public jobtest::InProcess {
  protected:
    // Leaves a job that builds without further settings: an upload between two Unix sides with
    // filter version 1. Tests change only what they are about.
    void SetUp() override {
        InProcess::SetUp();
        set_job_direction(1);
        ASSERT_EQ(set_remote_version_from_string(job_.job(), "2.027"), 1);
        job_.set_int(jcf::kFilterVersion, 1);
        pair("Unix", "Unix", "Unix");
    }
    void pair(const char* local, const char* remote, const char* mode) {
        job_.set_text(jcf::kLocalOS, local);
        job_.set_text(jcf::kRemoteOS, remote);
        job_.set_text(jcf::kWorkingMode, mode);
    }
    bool build(ScannerFile& file) {
        return build_param_files_for_scanner(job_.job(), file.handle()) == 1;
    }
};

TEST_F(ScannerParams, LinuxPairTakesTheJobsOwnChoices) {
    job_.set_text(jcf::kFileSpecs, "*.txt,*.doc");
    job_.set_int(jcf::kLogic, 2);
    job_.set_bool(jcf::kPurgeFolders, false);
    job_.set_bool(jcf::kAclDetect, true);
    // With filter version 1 the scanner is given no user list, whatever the job says: the 2 set
    // here comes out as "List Source=0" with an empty ul_input_file.
    job_.set_int(jcf::kListSource, 2);
    ScannerFile file;
    ASSERT_TRUE(build(file)) << err_get_error_msg();
    for (const std::string& line : std::vector<std::string>{
             "Scanner Version=1", "Source=/srv/src", "case_sensitive=TRUE",
             // Written whatever the platforms: the scanner's default would purge.
             "Purge Folders=FALSE", "List Source=0",
             "ul_input_file=", "Debug File=" + job_.path("continues.log"),
             // Neither "Logic" (the scanner takes "Logic List") nor, under
             // "Unix", "Acl detect" is set.
             "Logic\t\t=0", "Acl detect=FALSE"})
        EXPECT_TRUE(file.has_line(line)) << line << "\n" << file.text();
    // The comma-separated specs of the job arrive as one list entry each.
    EXPECT_EQ(file.lines(21), (std::vector<std::string>{"*.txt", "*.doc"}));
    EXPECT_EQ(file.lines(30), std::vector<std::string>{job_.dir()});
    int32_t* logic = nullptr;
    int32_t count = 0;
    ASSERT_EQ(conf_get_ml_int_field_by_const(file.handle(), 31, &logic, &count), 1);
    // Fatal on purpose, as the next line reads the first element.
    ASSERT_EQ(count, 1);
    EXPECT_EQ(logic[0], 2);
}

TEST_F(ScannerParams, CaseAndPurgeByThePlatformsOfTheSides) {
    struct Case {
        const char* local;
        const char* remote;
        const char* mode;
        // Matters only when the source is Unix: the two Unix rows differ in nothing else and give
        // TRUE and FALSE, while a Windows source gives FALSE even with the option on.
        bool cross_case;
        const char* case_line;
    } cases[] = {
        {"Windows NT", "Windows NT", "Windows NT", true, "case_sensitive=FALSE"},
        {"Unix", "Windows NT", "Cross", true, "case_sensitive=TRUE"},
        {"Unix", "Windows NT", "Cross", false, "case_sensitive=FALSE"},
        {"Windows NT", "Unix", "Cross", true, "case_sensitive=FALSE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.local) + " to " + c.remote);
        // Each case starts from fresh process state, so nothing remembered about the previous pair
        // of platforms can decide this one. Directory and remote version are lost with it and are
        // set again.
        jobengine_reset_process_state();
        set_local_job_dir_and_friends(job_.dir().c_str(), "jobuser", "", nullptr, nullptr);
        set_remote_version_from_string(job_.job(), "2.027");
        pair(c.local, c.remote, c.mode);
        job_.set_bool(jcf::kCrossPlatformCaseSensitive, c.cross_case);
        job_.set_bool(jcf::kAclDetect, true);
        ScannerFile file;
        ASSERT_TRUE(build(file)) << err_get_error_msg();
        EXPECT_TRUE(file.has_line(c.case_line)) << file.text();
        // True only for the Windows pair among these rows. Equal platforms alone do not suffice,
        // as the Unix pair of the test above gets "Acl detect=FALSE".
        bool same = std::string(c.local) == c.remote;
        EXPECT_EQ(file.has_line("Acl detect=TRUE"), same) << file.text();
    }
}

TEST_F(ScannerParams, DownloadJobsNeverFollowLinks) {
    job_.set_int(jcf::kHandlingOfUNIXLinksToFiles, 3);
    job_.set_int(jcf::kHandlingOfUNIXLinksToDirectories, 2);
    job_.set_bool(jcf::kFollowUNIXLinksToDirectories, true);
    // The job settings stay the same and only the direction changes. The upload passes on 3 and
    // TRUE, while the download overrides them with 1 and FALSE.
    for (int upload : {1, 0}) {
        set_job_direction(upload);
        ScannerFile file;
        ASSERT_TRUE(build(file));
        EXPECT_TRUE(file.has_line(upload ? "handling_of_UNIX_links_to_files=3"
                                         : "handling_of_UNIX_links_to_files=1"));
        EXPECT_TRUE(file.has_line(upload ? "follow_UNIX_links_to_directories=TRUE"
                                         : "follow_UNIX_links_to_directories=FALSE"));
    }
}

TEST_F(ScannerParams, UserListOfAScannerOfFilterVersionZero) {
    job_.set_int(jcf::kFilterVersion, 0);
    struct Case {
        int list_source;
        const char* local;
        const char* remote;
        const char* name;
        bool coordinator;
        // A bare name is looked up in the job directory, or in the coordinator's directory when
        // the job runs under one, and a full path is passed on unchanged. For the Unix pair a
        // relative name makes the build fail.
        std::string expected;  // empty: the build fails
    } cases[] = {
        {2, "Windows NT", "Windows NT", "list.txt", false, job_.path("list.txt")},
        {2, "Windows NT", "Windows NT", "C:\\lists\\a.txt", false, "C:\\lists\\a.txt"},
        {2, "Windows NT", "Windows NT", "list.txt", true, job_.root() + "/sprd/list.txt"},
        {3, "Unix", "Unix", "/lists/a", false, "/lists/a"},
        {4, "Unix", "Unix", "relative", false, ""},
    };
    // Set for all rows, but it is used only by the one that turns kSprdBreak on.
    job_.set_text(jcf::kSprdDir, job_.root() + "/sprd");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        jobengine_reset_process_state();
        set_local_job_dir_and_friends(job_.dir().c_str(), "jobuser", "", nullptr, nullptr);
        // The direction is part of the process state that was just reset.
        set_job_direction(1);
        pair(c.local, c.remote, "Unix");
        job_.set_int(jcf::kListSource, c.list_source);
        job_.set_text(jcf::kJobSourceList, c.name);
        job_.set_bool(jcf::kSprdBreak, c.coordinator);
        ScannerFile file;
        if (c.expected.empty()) {
            EXPECT_FALSE(build(file));
            // After a failed build there is nothing in the file worth checking.
            continue;
        }
        ASSERT_TRUE(build(file)) << err_get_error_msg();
        EXPECT_TRUE(file.has_line("ul_input_file=" + c.expected)) << file.text();
        EXPECT_TRUE(file.has_line("List Source=" + std::to_string(c.list_source)));
        EXPECT_TRUE(file.has_line("Scanner Version=0"));
    }
}

TEST_F(ScannerParams, OldSatellitesReadNoAgeAsItsOwnNumber) {
    for (int age : {0, 7}) {
        job_.set_int(jcf::kMinimalPurgeAge, age);
        ScannerFile file;
        ASSERT_TRUE(build(file));
        std::string path = job_.path("dirwatch.cf");
        // The conversion works on a file, not on a handle, so the parameters are written out
        // first.
        ASSERT_EQ(conf_write(file.handle(), path.c_str()), 1);
        std::string before = job_.read("dirwatch.cf");
        char* fold = nullptr;
        // The path comes back as an allocated string that the caller must free.
        ASSERT_EQ(prepare_cf_for_old_scanner(path.c_str(), &fold), 1);
        EXPECT_EQ(std::string(fold), path + "_fold");
        free(fold);
        // Only the _fold copy is converted; the file of the current scanner stays byte for byte
        // the same.
        EXPECT_EQ(job_.read("dirwatch.cf"), before);
        ScannerFile old;
        ASSERT_TRUE(old.read(path + "_fold"));
        // 4026531841 does not fit a signed 32-bit number and is read back as a negative one, hence
        // the cast. Any other age, such as 7, passes through unchanged.
        EXPECT_EQ(static_cast<uint32_t>(old.number(28)), age == 0 ? 4026531841u : 7u);
    }
}

// The failed-files lists of a Linux pair whose retry is in force.
class FailedFiles : public ScannerParams {
  protected:
    void SetUp() override {
        ScannerParams::SetUp();
        ASSERT_EQ(core_report_init(), 1);
        job_.set_bool(jcf::kRealTimeEnabled, true);
        job_.set_bool(jcf::kRetryNackListsOnCu, true);
        job_.set_bool(jcf::kAbortTransferOnError, false);
        job_.set_text(jcf::kSourceDir, "/srv/src");
        // Replaces the engine check in the table of stage operations, so that no test depends on a
        // transfer engine being installed. The lambda captures nothing and can therefore serve as
        // a plain function pointer.
        jobengine_get_stage_ops()->check_transfer_engine = [](conf_handle*, int* engine) {
            *engine = 1;
            return 1;
        };
    }
    // Enters stage 14: the schedule steps and the lists rotate.
    int enter(int* contained = nullptr) {
        // Receives 1 when the current list holds nothing that the previous one lacked, and 0 when
        // there is a new failure. The function itself returns the interval that was just
        // scheduled.
        int local = -1;
        EXPECT_EQ(prepare_nacks_list_and_update_retry_time(job_.job(), 14, &local), 1)
            << err_get_error_msg();
        if (contained) *contained = local;
        return job_.get_int(jcf::kRetryNackListsCurrentInterval);
    }
    // have_update goes in as the scanner's answer and comes out as the decision whether a transfer
    // is due, so a true result may stem from either source.
    bool retry(int contained, int have_update = 0) {
        EXPECT_EQ(handle_retry_of_nacks_list(job_.job(), 14, contained, &have_update), 1);
        return have_update == 1;
    }
};

TEST_F(FailedFiles, TheScheduleGrowsToItsMaximum) {
    std::vector<int> intervals;
    time_t before = time(nullptr);
    // Each step is the previous interval times 1.3, cut to a whole number: 10, 13, 16 (from 16.9),
    // 20 (from 20.8). After 257 the product would be 334, so the maximum of 300 applies from there
    // on.
    for (int i = 0; i < 16; ++i) intervals.push_back(enter());
    time_t after = time(nullptr);
    EXPECT_EQ(intervals, (std::vector<int>{10, 13, 16, 20, 26, 33, 42, 54, 70, 91, 118, 153, 198,
                                           257, 300, 300}));
    // The clock was read before and after the loop, so the bounds hold even if a second passes in
    // between.
    EXPECT_GE(job_.get_int(jcf::kRetryNackListsNextSchedule), before + 300);
    EXPECT_LE(job_.get_int(jcf::kRetryNackListsNextSchedule), after + 300);

    // Without a factor there is no growth: the interval drops from 300 to the base of 10 and stays
    // there.
    job_.set_int(jcf::kRetryNackListsFactor, 0);
    EXPECT_EQ(enter(), 10);
    EXPECT_EQ(enter(), 10);
    // The maximum also caps the base itself, so 500 becomes 300.
    job_.set_int(jcf::kRetryNackListsBaseInterval, 500);
    EXPECT_EQ(enter(), 300);
}

TEST_F(FailedFiles, GatheredByTheJobsCaseRuleAndRotated) {
    set_multi_streams_num(2);
    set_use_multi_streams(1);
    job_.set_int(jcf::kMultiStreamsActualNumber, 2);
    // Names outside the source directory are dropped. /srv/srcX/y tests that the match ends at a
    // whole directory name and not at the common text "/srv/src".
    job_.write("1_zlane_nack.rpl", "/srv/src/b\n/srv/src/A\n/elsewhere/x\n/srv/srcX/y\n");
    job_.write("2_zlane_nack.rpl", "/srv/src/a\n/SRV/SRC/c\n");
    int contained = -1;
    enter(&contained);
    // Under "Unix" the two spellings are two files, and the source
    // directory's own spelling counts.
    EXPECT_EQ(job_.read("curr_nacks_list.rpl"), "A\na\nb\n");
    // There was no previous list, so the failures count as new and the retry below is due at once,
    // without waiting for the schedule.
    EXPECT_EQ(contained, 0);
    job_.write("real_time_list.rpl", "n\nw\n");
    job_.write("real_time_written.rpl", "w\n");
    EXPECT_TRUE(retry(contained));
    // Back to 0, so the next schedule starts from the base interval again.
    EXPECT_EQ(job_.get_int(jcf::kRetryNackListsCurrentInterval), 0);
    // The failed files join the scanner's names, and its written ones: a
    // failed copy may have left the old contents under the same size and
    // time.
    EXPECT_EQ(job_.read("real_time_list.rpl"), "n\nw\nA\na\nb\n");
    EXPECT_EQ(job_.read("real_time_written.rpl"), "w\nA\na\nb\n");

    // The same nack files now give another list: "A" and "a" fall together, and /SRV/SRC/c lies
    // within the source directory.
    job_.set_text(jcf::kWorkingMode, "Windows NT");
    enter(&contained);
    EXPECT_EQ(job_.read("prev_nacks_list.rpl"), "A\na\nb\n");
    EXPECT_EQ(job_.read("curr_nacks_list.rpl"), "A\nb\nc\n");
    // "c" is missing from the previous list, and one new name is enough for 0.
    EXPECT_EQ(contained, 0);
    EXPECT_FALSE(fs::exists(job_.path("temp_curr_nacks_list.rpl")));
}

TEST_F(FailedFiles, NothingFailedMeansNoRetry) {
    job_.write("zlane_nack.rpl", "/srv/src/x\n");
    // Gives the job a first list, which the second call moves to prev_nacks_list.rpl.
    enter();
    fs::remove(job_.path("zlane_nack.rpl"));
    int contained = -1;
    enter(&contained);
    EXPECT_FALSE(fs::exists(job_.path("curr_nacks_list.rpl")));
    EXPECT_FALSE(fs::exists(job_.path("temp_curr_nacks_list.rpl")));
    EXPECT_EQ(job_.read("prev_nacks_list.rpl"), "x\n");
    // No failures at all means no new ones, so the answer is 1. The retry must still be refused,
    // since there is nothing to send.
    EXPECT_EQ(contained, 1);
    EXPECT_FALSE(retry(contained, 0));
    EXPECT_FALSE(fs::exists(job_.path("real_time_list.rpl")));
}

TEST_F(FailedFiles, OldFailuresWaitForTheirScheduleOrForChanges) {
    job_.write("zlane_nack.rpl", "/srv/src/x\n");
    enter();
    int contained = -1;
    // The nack file did not change, so both lists hold "x" and the failure counts as old.
    enter(&contained);
    ASSERT_EQ(contained, 1);
    EXPECT_TRUE(retry(contained, 1)) << "changes of the scanner take the failures along";
    int32_t now = static_cast<int32_t>(time(nullptr));
    // A time still ahead holds an old failure back; one second in the past, as set next, releases
    // it.
    job_.set_int(jcf::kRetryNackListsNextSchedule, now + 60);
    EXPECT_FALSE(retry(contained));
    job_.set_int(jcf::kRetryNackListsNextSchedule, now - 1);
    EXPECT_TRUE(retry(contained));
    // A zero means that nothing is scheduled. It is what makes the following call refuse until the
    // stage is entered again.
    EXPECT_EQ(job_.get_int(jcf::kRetryNackListsNextSchedule), 0);
    EXPECT_FALSE(retry(contained)) << "once per schedule";
}

TEST_F(FailedFiles, NackFilesOfTheTransferGoBeforeItOnly) {
    for (int sub_stage : {3, 4}) {
        job_.write("zlane_nack.rpl", "/srv/src/x\n");
        job_.set_int(jcf::kTransfer2TargetSubState, sub_stage);
        ASSERT_EQ(delete_nack_lists(job_.job(), 12), 1);
        // In stage 12 the file goes with sub-state 3 and stays with sub-state 4, when it may
        // already hold the results of the transfer.
        EXPECT_EQ(fs::exists(job_.path("zlane_nack.rpl")), sub_stage == 4);
        ASSERT_EQ(delete_nack_lists(job_.job(), 14), 1);
        // Tells something new only in the round with sub-state 4, where the file still exists:
        // stage 14 leaves it for the lists to be gathered from.
        EXPECT_EQ(fs::exists(job_.path("zlane_nack.rpl")), sub_stage == 4);
    }
}

TEST_F(FailedFiles, AContinuingRunStartsAgain) {
    job_.write("curr_nacks_list.rpl", "x\n");
    job_.write("prev_nacks_list.rpl", "x\n");
    // Leftovers of an interrupted run: an interval in mid-growth and a time long past. Both must
    // go, or the first retry would follow the old schedule.
    job_.set_int(jcf::kRetryNackListsCurrentInterval, 54);
    job_.set_int(jcf::kRetryNackListsNextSchedule, 99);
    ASSERT_EQ(init_before_retry_nacks_lists(job_.job(), 9), 1);
    EXPECT_EQ(job_.get_int(jcf::kRetryNackListsCurrentInterval), 0);
    EXPECT_EQ(job_.get_int(jcf::kRetryNackListsNextSchedule), 0);
    EXPECT_FALSE(fs::exists(job_.path("curr_nacks_list.rpl")));
    EXPECT_FALSE(fs::exists(job_.path("prev_nacks_list.rpl")));
}

TEST_F(FailedFiles, AnOldFilterVersionTurnsTheOptionOffWithAWarning) {
    job_.set_int(jcf::kFilterVersion, 0);
    EXPECT_EQ(check_tools_for_retry_nack_lists_on_cu(job_.job(), 1, 3), 0);
    EXPECT_EQ(check_tools_for_retry_nack_lists_on_cu(job_.job(), 0, 6), 0);
    job_.write("zlane_nack.rpl", "/srv/src/x\n");
    int contained = -1;
    // The option being off is no error: the call succeeds, reports 0 and makes no list, although a
    // nack file is there.
    ASSERT_EQ(prepare_nacks_list_and_update_retry_time(job_.job(), 14, &contained), 1);
    EXPECT_EQ(contained, 0);
    EXPECT_FALSE(fs::exists(job_.path("curr_nacks_list.rpl")));
    std::string report = job_.read("report.log");
    EXPECT_NE(report.find("Warning: \"Retry failed files\" option is selected. The current Edge "
                          "version does not support this option.\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("         This job will run with this option turned-off.\n\n"),
              std::string::npos);
    // The first and the last match coincide only if there is one. The checks above have already
    // shown that there is at least one, although the tools were checked twice.
    EXPECT_EQ(report.find("Warning"), report.rfind("Warning")) << "once";
}

}  // namespace
