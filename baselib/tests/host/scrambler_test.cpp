// The password scrambler.
#include "baselib/scrambler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "baselib.h"

namespace {

std::string scrambled(std::string data, const std::string& key) {
    my_encrypt(data.data(), static_cast<int>(data.size()), key.data(),
               static_cast<int>(key.size()));
    return data;
}

std::string hex(const std::string& data) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : data) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Worked out by hand from the rounds, rotation amounts and mixing steps.
TEST(Scrambler, KnownResults) {
    std::string counting;
    for (char c = 1; c < 20; ++c) counting += c;
    struct Case {
        std::string data, key, expected;
    } cases[] = {
        {"ab", "", "1626"},
        {"abc", "k", "e883c3"},
        {"secret password", SCRAMBLER_RUNNER_KEY, "475871874586b714dbc1c113427a4c"},
        {counting, std::string("\x07\xff\x10\x80\x33"), "f7d535b5060e870f47f8d8fcdd9d145171088e"},
    };
    for (const auto& c : cases) EXPECT_EQ(hex(scrambled(c.data, c.key)), c.expected) << c.data;
    EXPECT_EQ(std::strlen(SCRAMBLER_RUNNER_KEY), static_cast<size_t>(SCRAMBLER_RUNNER_KEY_LENGTH));
}

TEST(Scrambler, DecryptRestoresEveryLength) {
    std::mt19937 random(7);
    const std::string keys[] = {"", "k", std::string("ab\0c", 4), SCRAMBLER_RUNNER_KEY,
                                std::string(300, '\x9c')};
    for (const auto& key : keys) {
        for (int length = 2; length <= 70; ++length) {
            std::string original(length, '\0');
            for (char& c : original) c = static_cast<char>(random());
            std::string data = scrambled(original, key);
            my_decrypt(data.data(), length, key.data(), static_cast<int>(key.size()));
            EXPECT_EQ(data, original) << "length " << length << " key " << key.size();
        }
    }
}

TEST(Scrambler, KeysThatFoldAlikeScrambleAlike) {
    const std::string text = "a password of some length";
    EXPECT_EQ(scrambled(text, "key"), scrambled(text, std::string("key\0\0\0\0", 7)));
    EXPECT_EQ(scrambled(text, "key"), scrambled(text, "key" + std::string("wxyzwxyz")));
    EXPECT_EQ(scrambled(text, ""), scrambled(text, std::string(4, '\0')));
    EXPECT_NE(scrambled(text, "key"), scrambled(text, "kez"));
    // Even an empty key changes the text.
    EXPECT_NE(scrambled(text, ""), text);
    EXPECT_NE(scrambled("ab", ""), "ab");
}

TEST(Scrambler, ShortBuffersAreLeftAlone) {
    char one = 'x';
    my_encrypt(&one, 1, "k", 1);
    EXPECT_EQ(one, 'x');
    my_encrypt(nullptr, 5, "k", 1);  // nothing to do, nothing to crash
}

}  // namespace
