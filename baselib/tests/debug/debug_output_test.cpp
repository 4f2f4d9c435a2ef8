// Debug masks, settings lines and output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "baselib.h"
#include "test_env.h"

using ::testing::HasSubstr;

namespace {

uint64_t mask_value() {
    uint64_t value = 0;
    std::memcpy(&value, dbg_get_debug_mask(), sizeof value);
    return value;
}

bool bit_set(int bit) {
    return (mask_value() >> bit) & 1u;
}

class DebugTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dbg_set_debug(0);
        dbg_set_debug_output(nullptr);
    }
    void TearDown() override {
        dbg_set_debug(0);
        dbg_set_debug_output(nullptr);
    }
};

TEST_F(DebugTest, MaskNamesSetAndClearBits) {
    dbg_set_debug_mask_string("(CONFIG GF NOERRMSG)");
    EXPECT_TRUE(bit_set(52));
    EXPECT_TRUE(bit_set(43));
    EXPECT_FALSE(bit_set(41));

    dbg_set_debug_mask_string("ALL");
    dbg_set_debug_mask_string("(NOCONFIG)");
    EXPECT_EQ(mask_value(), ~(uint64_t{1} << 52));

    dbg_set_debug_mask_string("noall, network,  error");  // lower case; first row wins
    EXPECT_EQ(mask_value(), (uint64_t{1} << 55) | (uint64_t{1} << 14));
}

TEST_F(DebugTest, AddMaskResults) {
    struct Case {
        const char* name;
        int result;
    } cases[] = {{"ALL", -1},
                 {"NONE", 0},
                 {"NOALL", 0},
                 {"CONFIG", 6},
                 {"cli", 0},
                 {"NOGF", 5},
                 {"NO", DBG_UNKNOWN_MASK},
                 {"NOSUCHNAME", DBG_UNKNOWN_MASK}};
    for (const Case& c : cases) EXPECT_EQ(dbg_add_debug_mask(c.name), c.result) << c.name;

    dbg_clear_debug_mask();
    dbg_add_debug_mask("NOSUCHNAME");
    EXPECT_EQ(mask_value(), 0u);  // an unknown name changes nothing
}

TEST_F(DebugTest, LinesAreFilteredByMaskAndFlag) {
    vxtest::TempDir dir;
    std::string path = dir.file("debug.log");
    ASSERT_EQ(dbg_set_debug_output_filename(path.c_str()), 1);

    new_dbg_str(1u << 20, "hidden %d\n", 1);
    new_dbg_str(0, "mask zero %d\n", 2);
    dbg_add_debug_mask("CONFIG");
    large_dbg_str(dbg_mkone(52), "config %s\n", "on");
    large_dbg_str(dbg_mkone(43), "gf hidden\n");
    dbg_str("flag off\n");
    dbg_set_debug(1);
    new_dbg_str(1u << 30, "flag on %d\n", 3);  // bit 30: no name sets it
    dbg_str("dbg_str %s\n", "on");
    dbg_close_debug_output();

    EXPECT_EQ(vxtest::read_file(path), "mask zero 2\nconfig on\nflag on 3\ndbg_str on\n");
}

// Three versions: the third rotation drops version 1; naming the file again
// makes the old file the newest version and renumbers the kept ones from 1.
TEST_F(DebugTest, VersionedFileKeepsCountMinusOneVersions) {
    vxtest::TempDir dir;
    std::string path = dir.file("debug.log");
    auto version = [&](int n) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, ".%05d", n);
        return path + suffix;
    };
    auto exists = [](const std::string& file) { return access(file.c_str(), F_OK) == 0; };
    dbg_set_max_file_versions(3);
    dbg_set_version_size(10);
    dbg_set_version_size_check_frequency(1);
    dbg_set_debug(1);
    ASSERT_EQ(dbg_set_debug_output_filename(path.c_str()), 1);
    for (int line = 1; line <= 3; ++line) dbg_str("line %d of ten\n", line);
    EXPECT_FALSE(exists(version(1)));
    EXPECT_EQ(vxtest::read_file(version(2)), "line 2 of ten\n");
    EXPECT_EQ(vxtest::read_file(version(3)), "line 3 of ten\n");
    EXPECT_EQ(vxtest::read_file(path), "");

    dbg_set_version_size_check_frequency(100);
    dbg_str("tail\n");
    ASSERT_EQ(dbg_set_debug_output_filename(path.c_str()), 1);
    dbg_close_debug_output();
    EXPECT_EQ(vxtest::read_file(version(1)), "line 3 of ten\n");
    EXPECT_EQ(vxtest::read_file(version(2)), "tail\n");
    EXPECT_FALSE(exists(version(3)));
    EXPECT_FALSE(exists(version(4)));

    // Off again (the starting values): naming the file only empties it.
    dbg_set_max_file_versions(-1);
    dbg_set_version_size(-1);
    ASSERT_EQ(dbg_set_debug_output_filename(version(1).c_str()), 1);
    dbg_close_debug_output();
    EXPECT_FALSE(exists(version(1) + ".00001"));
}

TEST_F(DebugTest, CheckMaskAndListedBits) {
    dbg_clear_debug_mask();
    EXPECT_EQ(dbg_check_mask(0), 1);
    EXPECT_EQ(dbg_check_mask(1u << 3), 0);
    dbg_add_debug_mask("STANDARD");
    EXPECT_EQ(dbg_check_mask(1u << 3), 1);

    uint64_t listed = 0;
    std::memcpy(&listed, dbg_mklist(3, 41, 63, 0, 5), sizeof listed);
    EXPECT_EQ(listed, (uint64_t{1} << 3) | (uint64_t{1} << 41) | (uint64_t{1} << 63));
}

TEST_F(DebugTest, TenPushesAndPops) {
    for (int i = 0; i < 10; ++i) {
        dbg_clear_debug_mask();
        dbg_or_debug_mask(dbg_mkone(i));
        dbg_push_debug_mask();
    }
    for (int i = 0; i < 9; ++i) dbg_pop_debug_mask();
    EXPECT_EQ(mask_value(), uint64_t{1} << 0);  // the first push's mask after the ninth pop
    dbg_clear_debug_mask();
    dbg_pop_debug_mask();
    EXPECT_EQ(mask_value(), 0u);  // the tenth pop changes nothing
}

TEST_F(DebugTest, MaskHexIsLowDigitFirst) {
    unsigned char mask[DBG_MASK_BYTES] = {0x1F, 0, 0, 0, 0, 0, 0, 0xAB};
    EXPECT_STREQ(dbg_convert_debug_to_hex(mask), "F1000000000000BA");
    dbg_set_debug_mask_value(mask);
    EXPECT_STREQ(dbg_get_debug_mask_hex(), "F1000000000000BA");
}

TEST_F(DebugTest, MasksArePerThread) {
    dbg_set_debug_mask_string("ALL");
    uint64_t other = 1;
    std::thread([&] { other = mask_value(); }).join();
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(mask_value(), ~uint64_t{0});
}

TEST_F(DebugTest, SettingsFromEnvironmentThenFile) {
    vxtest::TempDir dir;
    setenv("VX_SYSTEM_DIR", dir.path().c_str(), 1);
    setenv("vxtestcomponent", "(CONFIG)", 1);
    vxtest::write_file(dir.file("vxtestcomponent"), "(GF NOCONFIG)\r\nsecond line ignored\n");
    dbg_clear_debug_mask();
    dbg_init_debug("vxtestcomponent");
    EXPECT_EQ(mask_value(), uint64_t{1} << 43);  // the file's line is applied last

    vxtest::write_file(dir.file("vxtestcomponent"), "D\n");
    dbg_init_debug("vxtestcomponent");
    EXPECT_EQ(dbg_get_debug_flag(), 1);
    EXPECT_EQ(mask_value(), ~uint64_t{0});

    setenv("vxtestcomponent", "E", 1);
    std::remove(dir.file("vxtestcomponent").c_str());  // a missing file is no error
    dbg_init_debug("vxtestcomponent");
    EXPECT_EQ(dbg_get_debug_flag(), 0);
    EXPECT_EQ(mask_value(), 0u);
    unsetenv("vxtestcomponent");
    unsetenv("VX_SYSTEM_DIR");
}

TEST_F(DebugTest, TimingSummary) {
    err_clear_error_stack();
    EXPECT_EQ(dbg_time_all_summary(stdout, "f", 0, 1.0, 0), 0);
    EXPECT_EQ(err_get_error_code(0), ERR_GEN_PARAMS);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("<dbg_time_all_summary>/<counter>"));

    vxtest::TempDir dir;
    FILE* out = std::fopen(dir.file("summary").c_str(), "w+");
    long start = dbg_time_get_start_time(nullptr);
    double total = 0;
    int count = 0;
    dbg_time_sum_duration_and_appearances_by_start_time(&total, &count, start);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(dbg_time_all_summary(out, "work", start, 0.5, 2), 1);
    std::fclose(out);
    std::string text = vxtest::read_file(dir.file("summary"));
    EXPECT_THAT(text, HasSubstr("Summary for function work:\n\toccured - 2 times\n"));
    EXPECT_THAT(text, HasSubstr("\taverage - 0.250000 seconds per function\n"));
    EXPECT_THAT(text, HasSubstr("\tpartial time - 0.500000 seconds out of"));
}

// A trace file a setting names: the setting gives a name in the folder,
// never a place.
class TraceFileTest : public ::testing::Test {
  protected:
    vxtest::TempDir logs;
    vxtest::TempDir outside;

    // Opens, writes a line and closes; whether a stream came back.
    bool trace(const char* setting, const char* fallback = nullptr) {
        err_clear_error_stack();
        FILE* stream = dbg_open_trace_file(logs.path().c_str(), setting, fallback, 0);
        if (stream == nullptr) return false;
        std::fputs("traced\n", stream);
        std::fclose(stream);
        return true;
    }
};

TEST_F(TraceFileTest, TheSettingNamesAFileOfTheFolder) {
    const struct {
        const char* setting;
        const char* fallback;
        const char* file;
    } cases[] = {
        {"trace.log", nullptr, "trace.log"},
        {"/etc/ld.so.preload", nullptr, "ld.so.preload"},
        {"../../outside.log", nullptr, "outside.log"},
        {"C:\\logs\\win.log", nullptr, "win.log"},
        {"/some/dir/", "/opt/vx/logs/fallback.log", "fallback.log"},
        {"..", "fallback2.log", "fallback2.log"},
        {"", "fallback3.log", "fallback3.log"},
    };
    std::set<std::string> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        ASSERT_TRUE(trace(c.setting, c.fallback)) << err_get_error_msg();
        EXPECT_EQ(vxtest::read_file(logs.file(c.file)), "traced\n");
        expected.insert(c.file);
    }
    std::set<std::string> made;
    for (const auto& entry : std::filesystem::directory_iterator(logs.path()))
        made.insert(entry.path().filename().string());
    EXPECT_EQ(made, expected) << "nothing is made anywhere else";
    EXPECT_FALSE(trace("", nullptr)) << "no name at all";
    EXPECT_FALSE(trace("/", "..")) << "no name at all";

    // A trace of its own is started afresh, or added to when asked.
    vxtest::write_file(logs.file("old.log"), "an older trace, longer than the new one\n");
    ASSERT_TRUE(trace("old.log")) << err_get_error_msg();
    EXPECT_EQ(vxtest::read_file(logs.file("old.log")), "traced\n");
    FILE* more = dbg_open_trace_file(logs.path().c_str(), "old.log", nullptr, 1);
    ASSERT_NE(more, nullptr) << err_get_error_msg();
    std::fputs("more\n", more);
    std::fclose(more);
    EXPECT_EQ(vxtest::read_file(logs.file("old.log")), "traced\nmore\n");
}

TEST_F(TraceFileTest, WhatLiesInTheFilesPlaceIsNeverFollowedOrEmptied) {
    std::string target = outside.file("root_file");
    vxtest::write_file(target, "root's bytes\n");
    std::filesystem::create_symlink(target, logs.file("link.log"));
    std::filesystem::create_hard_link(target, logs.file("hard.log"));
    ASSERT_EQ(mkfifo(logs.file("fifo.log").c_str(), 0600), 0);
    vxtest::write_file(logs.file("foreign.log"), "another account's trace\n");
    bool as_root = geteuid() == 0;
    if (as_root) {
        ASSERT_EQ(chown(logs.file("foreign.log").c_str(), 65534, 65534), 0);
    }
    for (const char* name : {"link.log", "hard.log", "fifo.log", "foreign.log"}) {
        if (!as_root && std::string(name) == "foreign.log") continue;
        SCOPED_TRACE(name);
        EXPECT_FALSE(trace(name)) << "refused, without waiting for a reader";
    }
    EXPECT_EQ(vxtest::read_file(target), "root's bytes\n");
    if (as_root) {
        EXPECT_EQ(vxtest::read_file(logs.file("foreign.log")), "another account's trace\n");
    }
    EXPECT_TRUE(std::filesystem::is_symlink(logs.file("link.log")));
}

TEST_F(TraceFileTest, AFolderOthersMayWriteTakesNoTrace) {
    for (mode_t mode : {0770, 0777, 01777}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(logs.path().c_str(), mode), 0);
        EXPECT_FALSE(trace("trace.log"));
        EXPECT_THAT(err_get_error_msg(), HasSubstr("may be written by another account"));
        EXPECT_FALSE(std::filesystem::exists(logs.file("trace.log")));
    }
    chmod(logs.path().c_str(), 0700);
    EXPECT_FALSE(dbg_open_trace_file(logs.file("missing").c_str(), "trace.log", nullptr, 0));
}

}  // namespace
