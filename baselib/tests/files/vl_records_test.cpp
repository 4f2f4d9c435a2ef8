// Length-prefixed records on streams, and time stamps in typed messages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "baselib.h"
#include "test_env.h"

using ::testing::StartsWith;

namespace {

// `dir` must stay declared before `name`, whose initializer calls it. Nothing creates the file
// itself until a test opens or writes it.
class VlRecordsTest : public ::testing::Test {
  protected:
    void SetUp() override { err_clear_error_stack(); }

    FILE* open(const char* mode) { return gf_noninheritfopen(name.c_str(), mode); }

    vxtest::TempDir dir;
    std::string name = dir.file("records");
};

TEST_F(VlRecordsTest, RecordsComeBackAsWritten) {
    // The empty record, one with a zero byte inside, and one of 65535 bytes, the most a two-byte
    // length can express.
    const std::vector<std::string> records = {"", "abc", std::string("\0\xFF\n", 3),
                                              std::string(65535, 'r')};
    FILE* out = open("w");
    ASSERT_NE(out, nullptr);
    for (const std::string& record : records) {
        ASSERT_EQ(gf_write_vl_line(out, record.data(), static_cast<int>(record.size())), 1);
    }
    fclose(out);
    // The empty record is just the length 0 0; "abc" follows as 0 3 and its bytes, so the high
    // byte of the length comes first. The literal is split because "abc" would otherwise be read
    // as more hex digits of \x03, and the 7 is needed since the string starts with zero bytes.
    EXPECT_EQ(vxtest::read_file(name).substr(0, 7), std::string("\0\0\0\x03"
                                                                "abc",
                                                                7));

    FILE* in = open("r");
    ASSERT_NE(in, nullptr);
    for (const std::string& record : records) {
        char* data = nullptr;
        int length = -1;
        ASSERT_EQ(gf_read_vl_line(in, &data, &length), 1);
        // An empty record still yields a buffer, with length 0. That is what tells it from the end
        // of the file, where the call also returns 1 but data is null.
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::string(data, static_cast<size_t>(length)), record);
        // A terminator stands behind the data and is not counted in the length.
        EXPECT_EQ(data[length], '\0');
        // The reader allocates a buffer for each record and the caller frees it.
        cv_free(&data);
    }
    // A non-null start value, so that the check below proves the call itself set the pointer to
    // null.
    char* data = reinterpret_cast<char*>(1);
    int length = 0;
    EXPECT_EQ(gf_read_vl_line(in, &data, &length), 1);  // the end
    EXPECT_EQ(data, nullptr);
    fclose(in);
}

TEST_F(VlRecordsTest, ARecordCutShortIsAnError) {
    // Half a length and a length with too few bytes behind it alike.
    for (const std::string& content : {std::string("\0", 1),
                                       std::string("\0\x05"
                                                   "abc",
                                                   5),
                                       std::string("\0\x01"
                                                   "a"
                                                   "\x01",
                                                   4)}) {
        SCOPED_TRACE(content.size());
        vxtest::write_file(name, content);
        FILE* in = open("r");
        ASSERT_NE(in, nullptr);
        char* data = nullptr;
        int length = 0;
        int got = 1;
        // Whole records ahead of the cut are read and freed: the third content gives "a" on the
        // first pass and fails on the second, on half a length. The end of the file would also
        // return 1, so the null check is what stops the loop if a cut record passes for the end.
        while (got == 1) {
            err_clear_error_stack();
            got = gf_read_vl_line(in, &data, &length);
            if (got == 1) {
                ASSERT_NE(data, nullptr) << "a cut record was taken for the end";
                cv_free(&data);
            }
        }
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(err_get_error_code(0), ERR_SYS_ERRMSG);
        EXPECT_THAT(err_get_error_text(0), StartsWith("WU_61 "));
        fclose(in);
    }
}

TEST_F(VlRecordsTest, WritesThatCannotBeMade) {
    FILE* out = open("w");
    ASSERT_NE(out, nullptr);
    // One more than the two length bytes can hold. Only "x" stands behind the pointer, so the
    // length has to be refused before any data is read.
    EXPECT_EQ(gf_write_vl_line(out, "x", 65536), 0);
    EXPECT_EQ(err_get_error_code(0), ERR_GEN_PARAMS);
    EXPECT_EQ(gf_write_vl_line(out, nullptr, 1), 0);
    fclose(out);
    // Neither refused call left so much as a length prefix in the file.
    EXPECT_EQ(vxtest::read_file(name), "");

    FILE* full = fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // Without a buffer the write reaches the device inside gf_write_vl_line. With one, three bytes
    // would sit in memory and the call would report success. /dev/full fails each write with
    // ENOSPC, number 28 on Linux.
    setvbuf(full, nullptr, _IONBF, 0);
    err_clear_error_stack();
    EXPECT_EQ(gf_write_vl_line(full, "abc", 3), 0);
    EXPECT_THAT(err_get_error_text(0), StartsWith("WU_28 "));
    fclose(full);
}

// The message functions keep their state between calls and take no handle, so gm_clean runs before
// and after each test. The message is built in `buffer`, which as a member outlives TearDown.
class StampMessageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gm_clean();
        gm_init_message_sized(buffer.data(), static_cast<uint32_t>(buffer.size()));
    }
    void TearDown() override { gm_clean(); }

    // Closes the message under construction and takes it apart again from a copy, as a receiver
    // would. The copy is gone when this returns, while the tests call the getters afterwards.
    int receive() {
        int length = gm_end_message();
        std::vector<unsigned char> copy(buffer.begin(), buffer.begin() + length);
        return gm_disassemble_message(copy.data(), length);
    }

    // Spelled out with parentheses because braces around 512 would mean a vector of one element.
    std::vector<unsigned char> buffer = std::vector<unsigned char>(512);
};

TEST_F(StampMessageTest, AStampTravelsAsAStructure) {
    // The low half has its top bit set, so a sign extension on the way would show.
    const gf_stamp sent = {GF_STAMP_NT, 0x89ABCDEFu, 0x01D2F3A4u};
    ASSERT_EQ(gm_add_int_to_message(3, 42), 1);
    ASSERT_EQ(add_gfs_to_message(9, &sent), 1);
    ASSERT_EQ(receive(), 1);
    gf_stamp got = {};
    ASSERT_EQ(get_gfs_from_message(9, &got), 1);
    EXPECT_EQ(got.kind, sent.kind);
    EXPECT_EQ(got.low, sent.low);
    EXPECT_EQ(got.high, sent.high);
    int32_t outside = 0;
    // Reading the stamp steps into the structure under tag 9. Tag 3 lies outside it and is found
    // only if the getter stepped out again.
    EXPECT_EQ(gm_get_int_param(3, &outside), 1);  // the structure is no longer selected
    EXPECT_EQ(get_gfs_from_message(8, &got), 0);
}

TEST_F(StampMessageTest, AStructureWithoutTheHighHalfLeavesTheStampAlone) {
    // Builds by hand what add_gfs_to_message would send, but with fields 0 and 1 only.
    ASSERT_EQ(gm_init_struct(9, 1), 1);
    ASSERT_EQ(gm_add_char_to_message(0, 1), 1);
    ASSERT_EQ(gm_add_long_to_message(1, 5), 1);
    ASSERT_EQ(gm_close_struct(), 1);
    ASSERT_EQ(receive(), 1);
    // The sevens are markers. Kind and low half are present in the message, yet they must not be
    // stored when the high half is missing: the stamp is filled whole or not at all.
    gf_stamp got = {7, 7, 7};
    EXPECT_EQ(get_gfs_from_message(9, &got), 0);
    EXPECT_EQ(got.kind, 7);
    EXPECT_EQ(got.low, 7u);
    EXPECT_EQ(got.high, 7u);
}

}  // namespace
