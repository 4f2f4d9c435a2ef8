// Job utilities: snapshot list check, recording directory, recorder name,
// inquiry conversion, scanner errors and combined user names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "baselib.h"
#include "keytables.h"
#include "test_env.h"

namespace {

std::string newest_error() {
    const char* text = err_get_error_text(0);
    return text != nullptr ? text : "";
}

class ListHeader : public ::testing::Test {
  protected:
    int check(const std::string& content, int* duration) {
        vxtest::write_file(list_, content);
        return check_list_header(list_.c_str(), duration);
    }
    vxtest::TempDir dir_;
    std::string list_ = dir_.file("list.srt");
};

TEST_F(ListHeader, CompletenessAndErrorStatus) {
    const struct {
        const char* content;
        int result;
        const char* newest;  // nullptr: no error entry expected
    } cases[] = {
        {"header\nfile a\nEND\n", 1, nullptr},
        {"header\nfile a\n", 1, nullptr},  // no END but clean
        {"INCOMPLETE\nEND\n", 0, "Error during snapshot generation - list is incomplete\n"},
        {"status=eRRor\nfirst reason\nsecond reason\nEND\nafter end\n", 0,
         "Error during snapshot generation\n first reason\n second reason"},
        {"status=OK\nEND\n", 1, nullptr},
        {"snapshot_start_time=zz\nEND\n", 0, "Master/Slave file corrupted\n"},
    };
    for (const auto& c : cases) {
        int duration = 5;
        err_clear_error_stack();
        EXPECT_EQ(check(c.content, &duration), c.result) << c.content;
        if (c.newest != nullptr) {
            EXPECT_EQ(newest_error(), c.newest) << c.content;
        } else {
            EXPECT_EQ(err_get_stack_depth(), 0) << c.content;
        }
    }
}

TEST_F(ListHeader, LongLinesStayWhole) {
    // A line far beyond any fixed buffer: its tail must not read as "END"
    // or as a status line of its own.
    std::string content = "header\n" + std::string(9000, 'x') + "END\nstatus=ERROR\nreason\n";
    int duration = 0;
    EXPECT_EQ(check(content, &duration), 0);
    EXPECT_EQ(newest_error(), "Error during snapshot generation\n reason");
}

TEST_F(ListHeader, Durations) {
    const struct {
        const char* content;
        int duration;
    } cases[] = {
        {"snapshot_start_time=0000000A\nsnapshot_end_time=0000002A\n", 32},
        {"snapshot_start_time=00000000\nsnapshot_end_time=0000002A\n", -1},
        // 100 ns units: high halves non-zero, 20 seconds apart.
        {"time_format=LONG\nsnapshot_start_time=0000000100000000\n"
         "snapshot_end_time=000000010BEBC200\r\n",
         20},
        {"time_format=long\nsnapshot_start_time=0000000000000010\n"
         "snapshot_end_time=0000000000000020\n",
         -1},
    };
    for (const auto& c : cases) {
        int duration = 0;
        EXPECT_EQ(check(c.content, &duration), 1) << c.content << err_get_error_msg();
        EXPECT_EQ(duration, c.duration) << c.content;
    }
}

TEST_F(ListHeader, MissingList) {
    int duration = 0;
    EXPECT_EQ(check_list_header(dir_.file("none").c_str(), &duration), 0);
    EXPECT_EQ(duration, -1);
    EXPECT_EQ(newest_error(), "Failed to find local snapshot");
}

TEST(ErrorMessages, ReservesTextLineEndAndTerminator) {
    char* text = nullptr;
    int length = 0;
    int reset = 1;
    ASSERT_EQ(add_to_error_msgs_str(&text, &length, "one", &reset), 1);
    EXPECT_EQ(reset, 0);
    ASSERT_EQ(add_to_error_msgs_str(&text, &length, "two", &reset), 1);
    EXPECT_STREQ(text, "one\ntwo\n");
    EXPECT_EQ(length, 10);
    reset = 1;
    ASSERT_EQ(add_to_error_msgs_str(&text, &length, "new", &reset), 1);
    EXPECT_STREQ(text, "new\n");
    EXPECT_EQ(add_to_error_msgs_str(&text, &length, nullptr, &reset), 0);
    std::free(text);
}

TEST(RecordingDir, TargetAndItsSubdirectoriesAreRefused) {
    const struct {
        const char* recording;
        const char* target;
        int enabled;
        int valid;
    } cases[] = {
        {"/data/target", "/data/target", 1, 0},
        {"/data/target/", "/data/target", 1, 0},
        {"/data/target/rec", "/data/target/", 1, 0},
        {"/data/target2", "/data/target", 1, 1},  // a sibling beginning alike
        {"C:\\Target\\rec", "c:\\target", 1, 1},  // case-sensitive comparison
        {"/data/target", "/data/target", 0, 1},   // rollback off
    };
    for (const auto& c : cases) {
        int valid = -1;
        ASSERT_EQ(check_rec_dir_validity(c.enabled, c.recording, c.target, 1, &valid), 1);
        EXPECT_EQ(valid, c.valid) << c.recording << " in " << c.target;
    }
    int valid = -1;
    ASSERT_EQ(check_rec_dir_validity(1, "C:\\Target\\rec", "c:\\target", 0, &valid), 1);
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(newest_error(), "The recording directory cannot be located in the target directory.");

    conf_handle* job = nullptr;
    conf_allocate_handle(&job);
    conf_set_table(job, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
    conf_set_bool_field_by_const(job, 1151, 1);
    conf_set_string_field_by_const(job, 1152, "/t/rec");
    conf_set_string_field_by_const(job, 55, "/t");
    ASSERT_EQ(check_recording_dir_validity(job, 1, &valid), 1);
    EXPECT_EQ(valid, 0);
    conf_free_handle(&job);
}

TEST(RecorderName, JoinsOnlyForScheduledJobsAndRefusesToCut) {
    char name[16];
    ASSERT_EQ(get_recorder_unique_str("rec", "job1", 2, '/', name, sizeof name), 1);
    EXPECT_STREQ(name, "rec/job1");
    ASSERT_EQ(get_recorder_unique_str("rec", "job1", 0, '/', name, sizeof name), 1);
    EXPECT_STREQ(name, "rec");
    EXPECT_EQ(get_recorder_unique_str("recorder_dir", "job_1234", 1, '\\', name, sizeof name), 0);
    EXPECT_STREQ(name, "");
}

TEST(InquiryFile, ReplaceLinesBecomeTransferLines) {
    vxtest::TempDir dir;
    std::string file = dir.file("inquire");
    std::string long_line = std::string(8000, 'a') + "R";
    vxtest::write_file(file, "R one\r\nr two\nI os\n" + long_line + "\nRx");
    char* text = nullptr;
    int length = 0;
    ASSERT_EQ(convert_replace_to_transfer(file.c_str(), &text, &length), 1);
    std::string expected = "T one\nr two\nI os\n" + long_line + "\nTx";
    EXPECT_EQ(std::string(text), expected);
    EXPECT_EQ(length, static_cast<int>(expected.size()));
    cv_free(&text);

    EXPECT_EQ(convert_replace_to_transfer(dir.file("none").c_str(), &text, &length), 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_NE(std::string(err_get_error_msg()).find("error opening configuration file"),
              std::string::npos);
}

TEST(ScannerError, ReadsTheExitMessageAndLeavesTheStackWhenMissing) {
    vxtest::TempDir dir;
    conf_handle* scanner = nullptr;
    conf_allocate_handle(&scanner);
    conf_set_table(scanner, GetScannerTable(), GetScannerNum());
    char first[] = "first", second[] = "second";
    char* lines[] = {first, second, nullptr};
    conf_set_ml_string_field_by_const(scanner, 32, lines, nullptr);
    ASSERT_EQ(conf_write(scanner, dir.file("dirwatch.cf").c_str()), 1) << err_get_error_msg();
    conf_free_handle(&scanner);
    char* text = nullptr;
    ASSERT_EQ(get_scanner_error(dir.path().c_str(), &text), 1) << err_get_error_msg();
    EXPECT_STREQ(text, "first\nsecond");
    cv_free(&text);

    err_set_error(ERR_GEN_GENERAL, "earlier");
    EXPECT_EQ(get_scanner_error(dir.file("none").c_str(), &text), 0);
    EXPECT_EQ(newest_error(), "earlier");
}

TEST(UserAndDomain, SplitsAtTheLastUnderscore) {
    const struct {
        const char* combined;
        const char* user;
        const char* domain;
    } cases[] = {
        {"john_corp", "john", "corp"}, {"john_%", "john", ""}, {"a_b_corp", "a_b", "corp"},
        {"plain", "plain", ""},        {nullptr, "", ""},
    };
    char* user = strdup("old");
    char* domain = nullptr;
    for (const auto& c : cases) {
        ASSERT_EQ(detect_user_and_domain(c.combined, &user, &domain), 1);
        EXPECT_STREQ(user, c.user);
        EXPECT_STREQ(domain, c.domain);
    }
    std::free(user);
    std::free(domain);
    EXPECT_EQ(is_user_mode(), 0);
    EXPECT_EQ(is_velmaxon_system(), 0);
}

}  // namespace
