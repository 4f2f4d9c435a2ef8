// Network message elements: the body's bytes, reading back, and refusing
// bodies that lie about their lengths.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes body_of(const cvm_message* message) {
    const void* start = nullptr;
    uint32_t size = 0;
    cvm_get_message_ptr(message, &start);
    cvm_get_size(message, &size);
    const auto* bytes = static_cast<const unsigned char*>(start);
    return Bytes(bytes, bytes + size);
}

// A body with a correct checksum in front of the given items.
Bytes sealed(const Bytes& items) {
    uint32_t crc = static_cast<uint32_t>(crc32(0, items.data(), static_cast<uInt>(items.size())));
    Bytes body(4 + items.size());
    for (size_t i = 0; i < 4; ++i) body[i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    std::copy(items.begin(), items.end(), body.begin() + 4);
    return body;
}

std::vector<int> error_codes() {
    std::vector<int> codes;
    for (int i = 0; i < err_get_stack_depth(); ++i) codes.push_back(err_get_error_code(i));
    return codes;
}

class MessageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        err_clear_error_stack();
        ASSERT_EQ(cvm_allocate_handle(&message_), 1);
    }
    void TearDown() override { cvm_free_handle(&message_); }

    // Wraps a sealed copy of `items` for reading.
    cvm_message* reader(const Bytes& items) {
        wire_ = sealed(items);
        cvm_message* wrapped = nullptr;
        EXPECT_EQ(
            cvm_read_message_to_handle(&wrapped, wire_.data(), static_cast<uint32_t>(wire_.size())),
            1);
        return wrapped;
    }

    cvm_message* message_ = nullptr;
    Bytes wire_;
};

TEST_F(MessageTest, EmptyMessageWithEndMarkIsSixBytes) {
    ASSERT_EQ(cvm_insert_code(message_, CVM_END_CODE), 1);
    ASSERT_EQ(cvm_sign_message(message_), 1);
    EXPECT_THAT(body_of(message_), ElementsAreArray(sealed({0xFF, 0xFE})));
}

TEST_F(MessageTest, EveryElementTypeInNetworkOrder) {
    const unsigned char blob[] = {0x00, 0x7F, 0xFF};
    ASSERT_TRUE(cvm_set_int(message_, 0x0102, 0x11223344) && cvm_set_bool(message_, 3, 5) &&
                cvm_set_short(message_, -3, 0xABCD) && cvm_set_string(message_, 5, "hi") &&
                cvm_set_string(message_, 6, nullptr) && cvm_set_string(message_, 7, "") &&
                cvm_set_void(message_, 8, blob, sizeof blob) &&
                cvm_set_void(message_, 9, nullptr, 0) && cvm_insert_code(message_, CVM_END_CODE) &&
                cvm_sign_message(message_));
    Bytes items = {0x01, 0x02, 0, 0x11, 0x22, 0x33, 0x44,  // integer
                   0x00, 0x03, 1, 0x01,                    // boolean 5 is written as 1
                   0xFF, 0xFD, 5, 0xAB, 0xCD,              // short, negative code
                   0x00, 0x05, 2, 0,    0,    0,    3,    'h',  'i',  0,     // string, NUL counted
                   0x00, 0x06, 2, 0,    0,    0,    0,                       // no string
                   0x00, 0x07, 2, 0,    0,    0,    1,    0,                 // empty string
                   0x00, 0x08, 3, 0,    0,    0,    3,    0x00, 0x7F, 0xFF,  // binary
                   0x00, 0x09, 3, 0,    0,    0,    0,                       // empty binary
                   0xFF, 0xFE};
    EXPECT_THAT(body_of(message_), ElementsAreArray(sealed(items)));

    cvm_message* in = reader(items);
    ASSERT_NE(in, nullptr);
    uint32_t value = 0;
    int flag = 0;
    uint16_t small = 0;
    char* text = nullptr;
    void* data = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(cvm_get_int_by_code(in, 0x0102, &value), 1);
    EXPECT_EQ(value, 0x11223344u);
    EXPECT_EQ(cvm_get_bool_by_code(in, 3, &flag), 1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(cvm_verify_type(in, -3), 1);
    EXPECT_EQ(cvm_get_short(in, &small), 1);
    EXPECT_EQ(small, 0xABCD);
    EXPECT_EQ(cvm_get_string_by_code(in, 5, &text), 1);
    EXPECT_STREQ(text, "hi");
    cv_free(&text);
    EXPECT_EQ(cvm_get_string_by_code(in, 6, &text), 1);
    EXPECT_EQ(text, nullptr);
    char buffer[8] = "x";
    EXPECT_EQ(cvm_get_string_noalloc_by_code(in, 7, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(cvm_verify_type(in, 8), 1);
    EXPECT_EQ(cvm_get_void(in, &data, &length), 1);
    EXPECT_EQ(std::memcmp(data, blob, sizeof blob), 0);
    EXPECT_EQ(length, 3u);
    cv_free(&data);
    EXPECT_EQ(cvm_verify_type(in, 9), 1);
    EXPECT_EQ(cvm_get_void(in, &data, &length), 1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(cvm_verify_type(in, CVM_END_CODE), 1);
    cvm_free_handle(&in);
}

TEST_F(MessageTest, TypeMismatchKeepsThePosition) {
    cvm_message* in = reader({0x00, 0x01, 2, 0, 0, 0, 2, 'a', 0});
    int16_t code = 0;
    uint32_t value = 0;
    ASSERT_EQ(cvm_get_code(in, &code), 1);
    EXPECT_EQ(cvm_get_int(in, &value), 0);
    EXPECT_EQ(err_get_error_code(0), CVM_ERR_TYPMIS);
    EXPECT_STREQ(err_get_error_text(0), "current parameter is of type 2 and not type 0");
    char* text = nullptr;
    EXPECT_EQ(cvm_get_string(in, &text), 1);
    EXPECT_STREQ(text, "a");
    cv_free(&text);
    cvm_free_handle(&in);
}

TEST_F(MessageTest, WrongCodeFailsQuietlyPastTheCode) {
    cvm_message* in = reader({0x00, 0x07, 0, 0, 0, 0, 9});
    uint32_t value = 0;
    EXPECT_EQ(cvm_get_int_by_code(in, 8, &value), 0);
    EXPECT_EQ(err_get_stack_depth(), 0);
    EXPECT_EQ(cvm_get_int(in, &value), 1);
    EXPECT_EQ(value, 9u);
    cvm_free_handle(&in);
}

TEST_F(MessageTest, ElementsThatRunPastTheBodyAreRefused) {
    struct Case {
        const char* name;
        Bytes items;
    };
    const Case cases[] = {
        {"string longer than the body", {2, 0, 0, 0, 100, 'a', 'b', 0}},
        {"binary length near 4 GiB", {3, 0xFF, 0xFF, 0xFF, 0xFF, 1}},
        {"integer cut short", {0, 0x12, 0x34}},
        {"no type byte", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cvm_message* in = reader(c.items);
        err_clear_error_stack();
        EXPECT_EQ(cvm_skip_element(in), 0);
        EXPECT_EQ(err_get_error_code(0), CVM_ERR_BADHEAD);
        cvm_free_handle(&in);
    }
    cvm_message* in = reader({0x00});
    int16_t code = 0;
    EXPECT_EQ(cvm_get_code(in, &code), 0);
    EXPECT_EQ(err_get_error_code(0), CVM_ERR_BADHEAD);
    cvm_free_handle(&in);
}

TEST_F(MessageTest, CallersBufferBoundsTheStringCopy) {
    cvm_message* in = reader({2, 0, 0, 0, 6, 'a', 'b', 'c', 'd', 'e', 0, 2, 0, 0, 0, 2, 'x', 'y'});
    char small[5];
    EXPECT_EQ(cvm_get_string_noalloc(in, small, sizeof small), 0);
    EXPECT_EQ(err_get_error_code(0), CVM_ERR_BADHEAD);
    char exact[6];
    EXPECT_EQ(cvm_get_string_noalloc(in, exact, sizeof exact),
              1);  // position stayed before the string
    EXPECT_STREQ(exact, "abcde");
    // A string sent without its NUL still ends in the copy.
    char* text = nullptr;
    EXPECT_EQ(cvm_get_string(in, &text), 1);
    EXPECT_STREQ(text, "xy");
    cv_free(&text);
    cvm_free_handle(&in);
}

TEST_F(MessageTest, AStringsLengthShowsANulInside) {
    cvm_message* in =
        reader({2, 0, 0, 0, 4, 'a', 0, 'b', 0, 2, 0, 0, 0, 2, 'x', 'y', 2, 0, 0, 0, 0});
    char* text = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(cvm_get_string_and_length(in, &text, &length), 1);
    EXPECT_STREQ(text, "a");
    EXPECT_EQ(length, 3u);
    cv_free(&text);
    ASSERT_EQ(cvm_get_string_and_length(in, &text, &length), 1);  // sent without its NUL
    EXPECT_STREQ(text, "xy");
    EXPECT_EQ(length, 2u);
    cv_free(&text);
    ASSERT_EQ(cvm_get_string_and_length(in, &text, &length), 1);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, 0u);
    cvm_free_handle(&in);
}

TEST_F(MessageTest, SkipStepsOverEveryTypeAndTwoBytesOfAnUnknownOne) {
    cvm_message* in = reader(
        {0, 0, 0, 0, 1, 1, 1, 5, 0, 2, 2, 0, 0, 0, 1, 0, 3, 0, 0, 0, 1, 9, 9, 0xAA, 0xFF, 0xFE});
    for (int element = 0; element < 6; ++element) EXPECT_EQ(cvm_skip_element(in), 1) << element;
    EXPECT_EQ(cvm_verify_type(in, CVM_END_CODE), 1);
    cvm_free_handle(&in);
}

TEST_F(MessageTest, ChangedByteFailsTheChecksum) {
    ASSERT_TRUE(cvm_set_string(message_, 1, "payload") && cvm_sign_message(message_));
    Bytes body = body_of(message_);
    body[9] ^= 0x01;
    cvm_message* in = message_;  // the out pointer is cleared on failure
    EXPECT_EQ(cvm_read_message_to_handle(&in, body.data(), static_cast<uint32_t>(body.size())), 0);
    EXPECT_EQ(in, nullptr);
    EXPECT_EQ(err_get_error_code(0), CVM_ERR_CRC);
    EXPECT_STREQ(err_get_error_text(0), "buffer checksum error");
}

TEST_F(MessageTest, WrappedBufferIsReadOnly) {
    cvm_message* in = reader({0xFF, 0xFE});
    EXPECT_EQ(cvm_set_int(in, 1, 2), 0);
    EXPECT_EQ(cvm_sign_message(in), 0);
    EXPECT_EQ(err_get_error_code(0), ERR_GEN_PARAMS);
    EXPECT_EQ(cvm_init_handle(in), 1);  // the whole buffer is the message again
    EXPECT_EQ(cvm_verify_type(in, CVM_END_CODE), 1);
    cvm_free_handle(&in);
}

TEST_F(MessageTest, ReusedHandleStartsEmptyAfterALargeMessage) {
    std::vector<unsigned char> big(600000, 0x5A);
    ASSERT_EQ(cvm_set_void(message_, 1, big.data(), static_cast<uint32_t>(big.size())), 1);
    uint32_t size = 0;
    cvm_get_size(message_, &size);
    EXPECT_EQ(size, 4u + 7u + big.size());
    ASSERT_EQ(cvm_init_handle(message_), 1);
    cvm_get_size(message_, &size);
    EXPECT_EQ(size, 4u);
    ASSERT_TRUE(cvm_set_int(message_, 2, 3) && cvm_sign_message(message_));
    EXPECT_EQ(body_of(message_), sealed({0, 2, 0, 0, 0, 0, 3}));
}

TEST_F(MessageTest, MissingArgumentsNameTheOperation) {
    uint32_t value = 0;
    EXPECT_EQ(cvm_get_int(nullptr, &value), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("(<cvm_get_int>/<handle>)"));
    EXPECT_EQ(cvm_get_size(message_, nullptr), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("(<cvm_get_size>/<size>)"));
    EXPECT_EQ(cvm_set_void(message_, 1, nullptr, 4), 0);
    EXPECT_EQ(error_codes(), std::vector<int>{ERR_GEN_PARAMS});
}

}  // namespace
