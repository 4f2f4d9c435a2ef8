// CRC-32, its 16-bit fold and MD5.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"

namespace {

const unsigned char* bytes(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

TEST(Crc32Test, CheckValueWholeAndInPieces) {
    updcrc(nullptr, 0);
    EXPECT_EQ(updcrc(bytes("123456789"), 9), 0xCBF43926u);

    updcrc(nullptr, 0);
    updcrc(bytes("123"), 3);
    updcrc(bytes("45678"), 5);
    EXPECT_EQ(updcrc(bytes("9"), 0), updcrc(bytes(""), 0));  // a count of 0 changes nothing
    EXPECT_EQ(updcrc(bytes("9"), 1), 0xCBF43926u);
    EXPECT_EQ(updcrc(nullptr, 77), 0u);
}

TEST(Crc32Test, CallerRegisterMatchesZlib) {
    std::vector<unsigned char> data(100000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 131 + 7);
    uint32_t reg = 0;
    EXPECT_EQ(buffer_crc(&reg, nullptr, 0), 0u);
    EXPECT_EQ(reg, 0xFFFFFFFFu);
    buffer_crc(&reg, data.data(), 40000);
    uint32_t crc = buffer_crc(&reg, data.data() + 40000, 60000);
    EXPECT_EQ(crc, crc32(0, data.data(), data.size()));
}

TEST(Crc32Test, RunningCrcIsPerThread) {
    updcrc(nullptr, 0);
    updcrc(bytes("1234"), 4);
    std::thread([] {
        updcrc(nullptr, 0);
        EXPECT_EQ(updcrc(bytes("abc"), 3), 0x352441C2u);
    }).join();
    EXPECT_EQ(updcrc(bytes("56789"), 5), 0xCBF43926u);
}

TEST(Crc16Test, FoldsTheTwoHalves) {
    EXPECT_EQ(crc16(bytes("123456789"), 9) & 0xFFFF, 0xF2D2);
    // The sign bit of the CRC is copied in by the shift.
    int32_t c = static_cast<int32_t>(0xCBF43926u);
    EXPECT_EQ(crc16(bytes("123456789"), 9), c ^ (c >> 16));
}

std::string md5_hex(const std::string& text, size_t piece) {
    md5_context context;
    MD5Init(&context);
    for (size_t at = 0; at < text.size(); at += piece) {
        std::string part = text.substr(at, piece);
        MD5Update(&context, bytes(part), static_cast<unsigned int>(part.size()));
    }
    MD5Final(&context);
    std::string hex;
    char digits[3];
    for (unsigned char b : context.digest) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        hex += digits;
    }
    return hex;
}

TEST(Md5Test, PublishedDigests) {
    EXPECT_EQ(md5_hex("", 1), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5_hex("abc", 1), "900150983cd24fb0d6963f7d28e17f72");
    std::string long_text =
        "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
    EXPECT_EQ(md5_hex(long_text, 7), "57edf4a22be3c955ac49da2e2107b67a");
    EXPECT_EQ(md5_hex(long_text, 64), "57edf4a22be3c955ac49da2e2107b67a");
}

}  // namespace
