// Enciphered values: the frame, DES under the phrase's key, and 5-bit text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::string encode(const Bytes& bytes) {
    std::string text(8 * bytes.size() / 5 + 6, '\0');
    EXPECT_EQ(nl_EncodeBlock(text.data(), bytes.data(), static_cast<int>(bytes.size())), 0);
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

Bytes encipher(const std::string& plain, const char* phrase) {
    unsigned char* cipher = nullptr;
    int size = cv_desenc(plain.data(), static_cast<int16_t>(plain.size()), phrase, &cipher);
    EXPECT_GT(size, 0);
    Bytes out(cipher, cipher + (size > 0 ? size : 0));
    cv_free(&cipher);
    return out;
}

std::string last_error() {
    return err_get_error_msg();
}

TEST(DesTest, KnownAnswerOfOneByteFrame) {
    // Frame 01 00 'A' (1 ^ check word) 20 24 28 under the key of "Devidi".
    EXPECT_EQ(encipher("A", "Devidi"), (Bytes{0x81, 0x61, 0x90, 0xd9, 0xe5, 0xd4, 0x37, 0x18}));
}

TEST(DesTest, FrameSizesAndRoundTrip) {
    struct Case {
        std::string plain;
        size_t size;
    };
    const Case cases[] = {{"", 8}, {"abcd", 8}, {"abcde", 16}, {std::string(32767, 'x'), 32776}};
    for (const auto& c : cases) {
        Bytes cipher = encipher(c.plain, "k");
        ASSERT_EQ(cipher.size(), c.size) << c.plain.size();
        unsigned char* plain = nullptr;
        int length = cv_desdec(cipher.data(), static_cast<int32_t>(cipher.size()), "k", &plain);
        ASSERT_EQ(length, static_cast<int>(c.plain.size()));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), length), c.plain);
        cv_free(&plain);
        EXPECT_EQ(plain, nullptr);
    }
}

TEST(DesTest, OnlyEightPhraseCharactersCount) {
    EXPECT_EQ(encipher("secret", "abcdefgh"), encipher("secret", "abcdefghXYZ"));
    EXPECT_EQ(encipher("secret", "ab"), encipher("secret", "abababab"));
}

TEST(DesTest, RefusesBadCipherTexts) {
    Bytes cipher = encipher("password", "right");
    struct Case {
        const unsigned char* bytes;
        int32_t size;
        const char* phrase;
        const char* reason;
    };
    Bytes huge(65536, 0);
    const Case cases[] = {
        {cipher.data(), 12, "right", "decoder size error"},
        {cipher.data(), 0, "right", "decoder size error"},
        {huge.data(), 65536, "right", "decoder size error"},  // was cut to 16 bits
        {huge.data(), 65536 + 16, "right", "decoder size error"},
    };
    for (const auto& c : cases) {
        unsigned char* plain = reinterpret_cast<unsigned char*>(1);
        err_clear_error_stack();
        EXPECT_EQ(cv_desdec(c.bytes, c.size, c.phrase, &plain), -1);
        EXPECT_EQ(plain, nullptr);
        EXPECT_NE(last_error().find(c.reason), std::string::npos) << last_error();
        EXPECT_NE(last_error().find("error decrypting encrypted string"), std::string::npos);
    }
    // Another phrase fails the frame check rather than giving wrong bytes.
    unsigned char* plain = nullptr;
    err_clear_error_stack();
    EXPECT_EQ(cv_desdec(cipher.data(), static_cast<int32_t>(cipher.size()), "wrong", &plain), -1);
    EXPECT_TRUE(last_error().find("decoder crc error") != std::string::npos ||
                last_error().find("decoder original size error") != std::string::npos);
    unsigned char* out = nullptr;
    EXPECT_EQ(cv_desenc("x", 1, "", &out), -1);
    EXPECT_EQ(cv_desenc("x", -1, "k", &out), -1);
}

TEST(DesTest, FiveBitText) {
    EXPECT_EQ(encode({255}), "V700");
    EXPECT_EQ(encode({0, 0}), "0000");
    EXPECT_EQ(encode({}), "0000");
    EXPECT_EQ(encode(Bytes(8, 0xA5)).size(), 13u);
    EXPECT_EQ(encode(Bytes(16, 1)).size(), 26u);
    EXPECT_EQ(encode(Bytes(32, 1)).size(), 52u);

    unsigned char out[16] = {9, 9, 9};
    ASSERT_EQ(nl_DecodeBlock(out, "V700", 4), 2);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);

    Bytes bytes = {1, 2, 3, 250, 128, 7, 0, 99};
    std::string text = encode(bytes);
    unsigned char back[16];
    ASSERT_EQ(nl_DecodeBlock(back, text.c_str(), static_cast<int>(text.size())), 8);
    EXPECT_EQ(Bytes(back, back + 8), bytes);

    for (const char* bad : {"v700", "W700", "12 4", "-123"}) {
        err_clear_error_stack();
        EXPECT_EQ(nl_DecodeBlock(back, bad, 4), -1) << bad;
    }
}

}  // namespace
