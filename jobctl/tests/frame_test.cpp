// The frame: per-thread blocks, the error text, job kinds, report names and
// location keywords, and the trace settings.
#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "jobctl_env.h"
#include "nodelink.h"

using ::testing::HasSubstr;

namespace jctest {
namespace {

// Adds nothing to JobctlTest; the separate name groups the tests that need no session or stored
// console files.
class Frame : public JobctlTest {};

TEST_F(Frame, ANewThreadGetsItsOwnBlockWithStandardOutputAndTheDefaultApplicationType) {
    api_thread_state* mine = get_api_thread_state();
    api_thread_state* theirs = nullptr;
    FILE* their_stream = nullptr;
    int their_type = 0;
    std::thread other([&] {
        theirs = get_api_thread_state();
        // The fields are copied out while the other thread still runs, because its block goes when
        // the thread ends. After the join, theirs may only be compared as an address, never
        // dereferenced.
        their_stream = theirs->output_stream;
        their_type = theirs->application_type;
    });
    other.join();
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(their_stream, stdout);
    EXPECT_EQ(their_type, 289);
    EXPECT_EQ(get_api_thread_state(), mine) << "a block lives until its thread ends";
}

TEST_F(Frame, ErrorTextIsCutToTheBufferAndASizeOfZeroWritesNothing) {
    err_set_error(0x100E, "function", "item");
    std::string full = err_get_error_msg();
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    qmt_get_error_msg(buffer, 0);
    qmt_get_error_msg(buffer, -3);
    EXPECT_EQ(buffer[0], 'x');
    // A size of 1 leaves room for the terminator alone, so the x written above gives way to an
    // empty string.
    qmt_get_error_msg(buffer, 1);
    EXPECT_STREQ(buffer, "");
    // The size counts the terminator: 16 bytes hold at most 15 characters of the text. A text
    // shorter than that would come back whole, and substr allows for it.
    qmt_get_error_msg(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer), full.substr(0, sizeof buffer - 1));
}

// The argument is a set of bits, not a plain number: 0x81 carries 0x80 and 0x01 together and
// counts as a distribution rollback, while 0x80 by itself is no core rollback; 0x400 is.
TEST_F(Frame, JobKindsByTheirBits) {
    EXPECT_EQ(jobctl_is_distribution_rollback_job(0x81), 1);
    EXPECT_EQ(jobctl_is_core_job(0x2000), 1);
    EXPECT_EQ(jobctl_is_core_job(0x2), 0);
    EXPECT_EQ(jobctl_is_distribution_job(0x10), 1);
    EXPECT_EQ(jobctl_is_core_rollback_job(0x400), 1);
    EXPECT_EQ(jobctl_is_core_rollback_job(0x80), 0);
}

TEST_F(Frame, ReportNamesAndLocationKeywords) {
    EXPECT_STREQ(get_report_log_name(0), "report.log");
    EXPECT_STREQ(get_report_log_name(9), "reloader_report.log");
    // Index 9 still has a name and 10 has none; the lookup answers null there, so callers must
    // check before using the name.
    EXPECT_EQ(get_report_log_name(10), nullptr);
    EXPECT_STREQ(get_report_log_by_keyword("excluded_files"), "ignore_files_report.log");
    EXPECT_STREQ(get_report_log_by_keyword("abort"), "post_remote_commands.log");

    // The three lookups share one signature, so one table drives them all. Each has its own set of
    // keywords: center_user gives 4 for defaults but is refused for containers. Case matters too,
    // as "Local" is refused where "local" gives 256.
    const struct {
        int (*lookup)(const char*, int*);
        const char* keyword;
        int ok;
        int type;
    } cases[] = {
        {get_template_location_type, "center_common", 1, 16},
        {get_template_location_type, "local", 1, 256},
        {get_defaults_location_type, "controller_user", 1, 4},
        {get_defaults_location_type, "center_user", 1, 4},
        {get_container_location_type, "controller_common", 1, 128},
        {get_container_location_type, "center_user", 0, -1},
        {get_template_location_type, "Local", 0, -1},
    };
    for (const auto& c : cases) {
        // Set afresh for each row, so a refused keyword must leave -1 and cannot pass on the type
        // of the row before.
        int type = -1;
        EXPECT_EQ(c.lookup(c.keyword, &type), c.ok) << c.keyword;
        EXPECT_EQ(type, c.type) << c.keyword;
    }
}

TEST_F(Frame, TraceNeedsAMaskAndGoesToTheNamedFileReadableByItsOwnerOnly) {
    jobctl_init();
    EXPECT_EQ(get_api_thread_state()->trace_stream, nullptr) << "no mask: no trace";
    set_user_setting("SOFTWARE\\Vantorix", "ApiTraceMask", "");
    jobctl_init();
    EXPECT_EQ(get_api_thread_state()->trace_stream, nullptr) << "an empty mask: no trace";

    std::string path = file("api.trace");
    set_user_setting("SOFTWARE\\Vantorix", "ApiTraceMask", "API MISC");
    set_user_setting("SOFTWARE\\Vantorix", "ApiTraceFile", path);
    qmt_init();
    ASSERT_NE(get_api_thread_state()->trace_stream, nullptr);
    jobctl_set_credentials(nullptr, "host", "user", "secret", nullptr, nullptr, 0, 0, 0);
    // The stream is closed before the file is read back, so that buffered trace text has reached
    // it.
    close_command_streams(get_api_thread_state());
    dbg_set_debug_mask_string("NONE");

    std::string trace = vxtest::read_file(path);
    EXPECT_THAT(trace, HasSubstr("qmt_init() - DEBUG STARTS HERE"));
    auto perms = std::filesystem::status(path).permissions();
    // The mask drops the set-id and sticky bits, then the comparison is exact: a single group or
    // other bit fails it.
    EXPECT_EQ(perms & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(Frame, WithoutATraceFileTheTraceGoesToAUniqueFileInTheLogsDirectory) {
    set_user_setting("SOFTWARE\\Vantorix", "ApiTraceMask", "API");
    jobctl_init();
    close_command_streams(get_api_thread_state());
    dbg_set_debug_mask_string("NONE");
    int traces = 0;
    // The unique part of the name is not known here, so files are counted by the fixed part of
    // their path.
    for (const auto& entry : std::filesystem::directory_iterator(root() + "/logs"))
        if (entry.path().string().find("jobctl_debug.log") != std::string::npos) ++traces;
    EXPECT_EQ(traces, 1);
}

}  // namespace
}  // namespace jctest

namespace jctest {
namespace {

class StoredObjects : public JobctlTest {
  protected:
    // The base runs first, as the console files and the session build on its environment. The
    // preferences written here are what the tests below expect to read back.
    void SetUp() override {
        JobctlTest::SetUp();
        write_console("[Replication]\nSource dir=/from/defaults\n",
                      "[Location]\nDefaults location=0\nTemplate location=1\n"
                      "Template type=1\nContainer location=1\nContainer type=0\n");
        ASSERT_EQ(jobctl_allocate_session(&session_, 2), 1) << error();
    }
    // The test framework calls this even when SetUp failed, which is why session_ starts as null.
    // The session goes before the environment it was made in.
    void TearDown() override {
        jobctl_free_session(&session_);
        JobctlTest::TearDown();
    }
    session_handle session_ = nullptr;
};

TEST_F(StoredObjects, DefaultsComeFromWhereThePreferencesSay) {
    char* buffer = nullptr;
    int32_t locations[LOCATION_COUNT] = {};
    ASSERT_EQ(load_defaults(session_, &buffer, nullptr, locations, 1), 1) << error();
    EXPECT_THAT(std::string(buffer), HasSubstr("/from/defaults"));
    // Buffers from load_defaults and the preferences go back through nodelink_free_object_buf; the
    // one from jobctl_load_defaults below is released with std::free. The two must not be swapped.
    nodelink_free_object_buf(buffer);
    EXPECT_EQ(locations[LOCATION_DEFAULTS], 0);
    // The array started zeroed, so the ones here can only have come from the stored preferences.
    EXPECT_EQ(locations[LOCATION_TEMPLATE], 1);
    EXPECT_EQ(locations[LOCATION_TEMPLATE_TYPE], 1);
    EXPECT_EQ(locations[LOCATION_CONTAINER], 1);

    int size = 0;
    ASSERT_EQ(jobctl_load_defaults(nullptr, &buffer, &size, nullptr), 1) << error();
    EXPECT_EQ(std::string(buffer, size).find("/from/defaults") != std::string::npos, true);
    // The size leaves out the terminator, yet one is there, so the buffer also serves as a C
    // string.
    EXPECT_EQ(buffer[size], '\0');
    std::free(buffer);

    EXPECT_EQ(jobctl_get_preferences(session_, &buffer, 0x800), 0) << "an eraser has none";
    // The variable still held the pointer freed above, so null here shows that the failing call
    // cleared it.
    EXPECT_EQ(buffer, nullptr);
    ASSERT_EQ(jobctl_get_preferences(session_, &buffer, 1), 1) << error();
    EXPECT_THAT(std::string(buffer), HasSubstr("Defaults location"));
    nodelink_free_object_buf(buffer);
    EXPECT_EQ(get_preferences(nullptr, &buffer, nullptr), 0);
}

}  // namespace
}  // namespace jctest
