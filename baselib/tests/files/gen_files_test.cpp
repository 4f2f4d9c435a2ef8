// Generic-file handles: the thread's table, failure records and I/O
// through a handle.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "baselib.h"
#include "test_env.h"

using ::testing::StartsWith;

namespace {

// Handle numbers depend on what the thread's table already holds, so it is emptied before each
// test and numbering starts at 0. The second cleaning in TearDown runs before dir is destroyed, so
// no handle outlives the files it refers to.
class GfHandleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gf_clean();
        err_clear_error_stack();
    }
    void TearDown() override { gf_clean(); }

    // Prepares a handle but does not open the file, despite the name; the tests call gf_open_file
    // or gf_create_file themselves. EXPECT is used because ASSERT cannot return from a function
    // that has a result.
    gf_handle open_handle(const std::string& name, int flags) {
        gf_handle h = -1;
        EXPECT_EQ(gf_allocate_handle(&h), 1);
        gf_set_file_name(h, name.c_str());
        gf_set_file_open_flags(h, flags);
        return h;
    }

    vxtest::TempDir dir;
};

// Six allocations give 0 to 5 in order. With 2 freed and the rest in use the next one gets 2, not
// 6: a number is used again as soon as it is free, so a handle kept after gf_free_handle may come
// to mean another file.
TEST_F(GfHandleTest, AllocatesLowestFreeEntryAndGrowsByFive) {
    gf_handle h[6];
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(gf_allocate_handle(&h[i]), 1);
        EXPECT_EQ(h[i], i);
    }
    ASSERT_EQ(gf_free_handle(2), 1);
    gf_handle again = -1;
    ASSERT_EQ(gf_allocate_handle(&again), 1);
    EXPECT_EQ(again, 2);

    // Cleaning releases everything and leaves the table usable.
    ASSERT_EQ(gf_clean(), 1);
    ASSERT_EQ(gf_allocate_handle(&again), 1);
    EXPECT_EQ(again, 0);
}

TEST_F(GfHandleTest, HandlesBelongToTheirThread) {
    gf_handle mine = -1;
    ASSERT_EQ(gf_allocate_handle(&mine), 1);
    gf_set_file_name(mine, "mine");
    // The number 0 taken here means nothing in the other thread, which has no name for it and gets
    // 0 as its own first handle. The join must come before the last check, which shows that the
    // other thread's entry left this one alone.
    std::thread([&] {
        EXPECT_EQ(gf_get_file_name(mine), nullptr);
        gf_handle theirs = -1;
        EXPECT_EQ(gf_allocate_handle(&theirs), 1);
        EXPECT_EQ(theirs, 0);
    }).join();
    EXPECT_STREQ(gf_get_file_name(mine), "mine");
}

TEST_F(GfHandleTest, InvalidHandleSaysNotActive) {
    EXPECT_EQ(gf_get_last_status(3), -1);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_NOTACTIVE);
    EXPECT_STREQ(err_get_error_text(0), "entry 3 is not active");
    // GF_NO_HANDLE asks for the thread's last error instead of a handle's. The failure on entry 3
    // is still the latest, so its text comes back.
    EXPECT_EQ(gf_get_last_error(GF_NO_HANDLE), GF_ERR_NOTACTIVE);
    EXPECT_STREQ(gf_get_last_error_msg(GF_NO_HANDLE), "entry 3 is not active");
    // Negative numbers and numbers past the table are refused the same way, with 0.
    EXPECT_EQ(gf_open_file(-7), 0);
    EXPECT_EQ(gf_is_file_opened(42), 0);
}

TEST_F(GfHandleTest, FieldsStartEmpty) {
    gf_handle h = -1;
    ASSERT_EQ(gf_allocate_handle(&h), 1);
    EXPECT_EQ(gf_get_file_name(h), nullptr);
    EXPECT_EQ(gf_get_res_file_name(h), nullptr);
    EXPECT_EQ(gf_get_last_status(h), -1);
    EXPECT_STREQ(gf_get_last_error_msg(h), "");
    EXPECT_STREQ(gf_get_last_system_msg(h), "");
    // 99 is no value a fresh handle holds, so it would show that the getter wrote nothing.
    int value = 99;
    EXPECT_EQ(gf_get_file_handle(h, &value), 1);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(gf_get_last_os_status_1(h, &value), 1);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(gf_get_file_io_type(h, &value), 1);
    EXPECT_EQ(value, GF_IO_UNIX);
    EXPECT_EQ(gf_is_handle_dir(h), 0);
}

// One failed open is visible in three places: the thread's error stack, with the library's code at
// 0 and the system's text at 1, the handle's own fields, and the thread's last error under
// GF_NO_HANDLE.
TEST_F(GfHandleTest, FailedOpenIsRecordedOnHandleAndThread) {
    gf_handle h = open_handle(dir.file("missing"), GF_OPEN_READ);
    EXPECT_EQ(gf_open_file(h), 0);
    EXPECT_EQ(gf_is_file_opened(h), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_OPEN);
    EXPECT_THAT(err_get_error_text(1), StartsWith("LNX_2 "));
    EXPECT_EQ(gf_get_last_status(h), GF_ERR_OPEN);
    EXPECT_EQ(gf_get_last_error(h), GF_ERR_OPEN);
    EXPECT_EQ(gf_get_last_system_error(h), ENOENT);
    EXPECT_EQ(gf_get_last_error(GF_NO_HANDLE), GF_ERR_OPEN);
    EXPECT_EQ(std::string(gf_get_last_error_msg(h)),
              "error opening file <" + dir.file("missing") + ">");
    // For this failure both getters give the same text; the system's number has to be taken from
    // gf_get_last_system_error.
    EXPECT_STREQ(gf_get_last_system_msg(h), gf_get_last_error_msg(h));
}

TEST_F(GfHandleTest, WriteReadRoundTripWithPositions) {
    std::string name = dir.file("data bin");
    gf_handle h = open_handle(name, GF_OPEN_WRITE | GF_OPEN_TRUNCATE | GF_OPEN_CREATE);
    ASSERT_EQ(gf_open_file(h), 1);
    EXPECT_STREQ(gf_get_res_file_name(h), name.c_str());
    char data[] = "0123456789";
    ASSERT_EQ(gf_write_file(h, data, 10), 1);
    ASSERT_EQ(gf_close_file(h), 1);

    // Adding append keeps write-only, create and truncate.
    gf_set_file_open_flags(h, GF_OPEN_WRITE);
    gf_add_file_open_flags(h, GF_OPEN_APPEND);
    ASSERT_EQ(gf_open_file(h), 1);
    char more[] = "ab";
    ASSERT_EQ(gf_write_file(h, more, 2), 1);
    gf_close_file(h);
    EXPECT_EQ(vxtest::read_file(name), "0123456789ab");

    gf_set_file_open_flags(h, GF_OPEN_READ);
    // Positions count packets, not bytes: position 2 with packets of 4 bytes is byte 8, and the 12
    // bytes of the file leave exactly "89ab" to read.
    gf_set_file_packet_size(h, 4);
    ASSERT_EQ(gf_open_file(h), 1);
    ASSERT_EQ(gf_set_file_position(h, 2), 1);
    int position = -1;
    gf_get_file_position(h, &position);
    EXPECT_EQ(position, 2);
    char packet[4];
    int count = 0;
    ASSERT_EQ(gf_read_packet(h, packet, &count), 1);
    EXPECT_EQ(std::string(packet, count), "89ab");
    // The end of the file is a success with a count of 0, so a reading loop has to test the count
    // and not just the result.
    ASSERT_EQ(gf_read_file(h, packet, 4, &count), 1);  // end of file
    EXPECT_EQ(count, 0);
    EXPECT_EQ(gf_get_file_position(h, &position), 1);
    EXPECT_EQ(position, 2);  // reads do not move it

    // Positions are 64-bit: past 2^31 packets the seek still lands, only
    // the int getter cannot say where; an offset past 2^63 is refused.
    ASSERT_EQ(gf_set_file_position(h, int64_t{3000000000}), 1) << err_get_error_msg();
    int64_t wide = 0;
    ASSERT_EQ(gf_get_file_position64(h, &wide), 1);
    EXPECT_EQ(wide, 3000000000);
    EXPECT_EQ(gf_get_file_position(h, &position), 0);
    // Times 4 bytes this would be about 2^64, more than a signed 64-bit offset can hold. A
    // negative position is refused as well.
    EXPECT_EQ(gf_set_file_position(h, INT64_MAX / 2), 0);
    EXPECT_EQ(gf_set_file_position(h, -1), 0);
    ASSERT_EQ(gf_close_file(h), 1);
    EXPECT_EQ(gf_close_file(h), 1);  // not opened: nothing to do
}

// One handle is opened three times with changed flags, so this also shows that a failed exclusive
// create leaves it usable. Error 17 is EEXIST.
TEST_F(GfHandleTest, OpenFlagsGiveTheExpectedSystemModes) {
    std::string name = dir.file("f");
    vxtest::write_file(name, "old");
    // Exclusive create of an existing file fails.
    gf_handle h = open_handle(name, GF_OPEN_WRITE | GF_OPEN_CREATE | GF_OPEN_EXCLUSIVE);
    EXPECT_EQ(gf_open_file(h), 0);
    EXPECT_THAT(err_get_error_text(1), StartsWith("LNX_17 "));
    // Read-only refuses writes.
    gf_set_file_open_flags(h, GF_OPEN_READ);
    ASSERT_EQ(gf_open_file(h), 1);
    char byte = 'x';
    EXPECT_EQ(gf_write_file(h, &byte, 1), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_WRITE);
    gf_close_file(h);
    // Write and read-write together read and write.
    gf_set_file_open_flags(h, GF_OPEN_WRITE | GF_OPEN_READ_WRITE);
    ASSERT_EQ(gf_open_file(h), 1);
    char got[3];
    int count = 0;
    // All 3 bytes of "old" are still there: opening for write without GF_OPEN_TRUNCATE keeps the
    // contents.
    EXPECT_EQ(gf_read_file(h, got, 3, &count), 1);
    EXPECT_EQ(count, 3);
    gf_close_file(h);
}

// gf_create_file empties an existing file by default, with flags of 0. Whoever wants the old
// contents must ask for it with GF_OPEN_KEEP_CONTENTS.
TEST_F(GfHandleTest, CreateTruncatesUnlessKeepContents) {
    std::string name = dir.file("c");
    vxtest::write_file(name, "contents");
    gf_handle h = open_handle(name, GF_OPEN_KEEP_CONTENTS);
    ASSERT_EQ(gf_create_file(h), 1);
    gf_close_file(h);
    EXPECT_EQ(vxtest::read_file(name), "contents");
    gf_set_file_open_flags(h, 0);
    ASSERT_EQ(gf_create_file(h), 1);
    gf_close_file(h);
    EXPECT_EQ(vxtest::read_file(name), "");
}

TEST_F(GfHandleTest, CreateUsesProtectionAndCanReplaceReadOnly) {
    std::string name = dir.file("p");
    gf_handle h = open_handle(name, 0);
    gf_set_file_protection(h, 0640);
    // The mask takes bits away from the protection asked for, so it is fixed for the check: 0640
    // without 022 is still 0640. It belongs to the whole process and is put back at once.
    mode_t old_mask = umask(022);
    ASSERT_EQ(gf_create_file(h), 1);
    umask(old_mask);
    gf_close_file(h);
    struct stat facts;
    ASSERT_EQ(stat(name.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0640u);

    // 0444 denies writing to the owner too. GF_OPEN_MAKE_WRITABLE lets the creation go ahead, and
    // the owner's write bit is set afterwards.
    ASSERT_EQ(chmod(name.c_str(), 0444), 0);
    gf_set_file_open_flags(h, GF_OPEN_MAKE_WRITABLE);
    ASSERT_EQ(gf_create_file(h), 1);
    gf_close_file(h);
    ASSERT_EQ(stat(name.c_str(), &facts), 0);
    EXPECT_NE(facts.st_mode & S_IWUSR, 0u);
}

TEST_F(GfHandleTest, TranslationTablesAndOtherBackEnds) {
    gf_handle h = open_handle(dir.file("t"), GF_OPEN_WRITE | GF_OPEN_CREATE);
    // With this I/O type open, create, read and write all return 0 but leave the error stack
    // empty, so the result is the caller's sole sign of failure. Closing still succeeds.
    gf_set_file_io_type(h, 1);
    char byte = 'x';
    int count = 0;
    EXPECT_EQ(gf_open_file(h), 0);
    EXPECT_EQ(gf_create_file(h), 0);
    EXPECT_EQ(gf_read_file(h, &byte, 1, &count), 0);
    EXPECT_EQ(gf_write_file(h, &byte, 1), 0);
    EXPECT_EQ(err_get_stack_depth(), 0);
    EXPECT_EQ(gf_close_file(h), 1);

    // The NT back end runs on descriptors too.
    gf_set_file_io_type(h, GF_IO_NT);
    ASSERT_EQ(gf_open_file(h), 1);
    EXPECT_EQ(gf_write_file(h, &byte, 1), 1);
    EXPECT_EQ(gf_close_file(h), 1);
    // Without tables the hooks change nothing.
    EXPECT_EQ(gf_pre_write_operations(h, &byte, 1), 1);
    EXPECT_EQ(byte, 'x');
}

TEST_F(GfHandleTest, TruncateAndDeleteByHandle) {
    std::string name = dir.file("d");
    vxtest::write_file(name, "0123456789");
    gf_handle h = open_handle(name, GF_OPEN_READ_WRITE);
    ASSERT_EQ(gf_open_file(h), 1);
    // The new size is given as text. "x4" is not a number, so that call fails and the file keeps
    // the 4 bytes from the first.
    ASSERT_EQ(gf_truncate_file(h, "4"), 1);
    EXPECT_EQ(gf_truncate_file(h, "x4"), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_TRUNC);
    gf_close_file(h);
    EXPECT_EQ(vxtest::read_file(name), "0123");

    ASSERT_EQ(gf_delete_file(h), 1);
    EXPECT_EQ(access(name.c_str(), F_OK), -1);
    // The file is already gone, so the second deletion fails, and the handle keeps both the
    // library's code and the system's ENOENT.
    EXPECT_EQ(gf_delete_file(h), 0);
    EXPECT_EQ(gf_get_last_status(h), GF_ERR_DELETE);
    int code = 0;
    gf_get_last_os_status(h, &code);
    EXPECT_EQ(code, ENOENT);
}

// By default the descriptor is closed when the process runs another program; inherit mode 1 leaves
// it open there. The file is closed and opened again after the change, so that the new mode
// applies to a fresh descriptor.
TEST_F(GfHandleTest, InheritFlagDecidesCloseOnExec) {
    std::string name = dir.file("i");
    vxtest::write_file(name, "x");
    gf_handle h = open_handle(name, GF_OPEN_READ);
    ASSERT_EQ(gf_open_file(h), 1);
    int fd = -1;
    gf_get_file_handle(h, &fd);
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    gf_close_file(h);
    gf_set_handle_inherit_mode(h, 1);
    ASSERT_EQ(gf_open_file(h), 1);
    gf_get_file_handle(h, &fd);
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    gf_close_file(h);
}

}  // namespace
