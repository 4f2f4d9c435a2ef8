// Hexadecimal text: low four bits' digit first.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "baselib.h"

namespace {

TEST(HexTest, RoundTrip) {
    const unsigned char bytes[] = {0x00, 0xAB, 0x1F};
    EXPECT_STREQ(convert_to_hex(bytes, 3), "00BAF1");
    const unsigned char* back = convert_from_hex("00baF1", 6);
    EXPECT_EQ(std::memcmp(back, bytes, 3), 0);
    EXPECT_EQ(back[3], 0);

    char* heap = convert_to_hex_m(bytes, 3);
    ASSERT_NE(heap, nullptr);
    EXPECT_STREQ(heap, "00BAF1");
    cv_free(&heap);
    EXPECT_EQ(heap, nullptr);
}

TEST(HexTest, LongInputAndStrayDigits) {
    std::string many(300, '\x5A');
    std::string text = convert_to_hex(reinterpret_cast<const unsigned char*>(many.data()), 300);
    std::string expected;
    for (int i = 0; i < 300; ++i) expected += "A5";
    EXPECT_EQ(text, expected);
    const unsigned char* back = convert_from_hex(text.c_str(), 600);
    EXPECT_EQ(std::memcmp(back, many.data(), 300), 0);

    // A character that is not a digit counts as 0; the count stops at the text's end.
    const unsigned char* odd = convert_from_hex("G1", 10);
    EXPECT_EQ(odd[0], 0x10);
    EXPECT_EQ(odd[1], 0);
}

}  // namespace
