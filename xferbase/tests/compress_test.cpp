// The block compressors: golden vectors, round trips and damaged blocks.
#include <random>
#include <string>
#include <vector>

#include "xb_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The compressed codes of a block and the result.
int lzw(const Bytes& data, Bytes* codes) {
    codes->assign(data.size() + 8, 0);
    init_lzw_compress(data.data());
    int result = lzw_compress(data.data(), static_cast<int>(data.size()), codes->data());
    if (result > 0 && result != static_cast<int>(data.size()) + 5) codes->resize(result - 1);
    return result;
}

Bytes unlzw(const Bytes& codes) {
    Bytes out(65536);
    init_lzw_uncompress(codes.data(), 0, out.data());
    int length = lzw_uncompress(codes.data(), static_cast<int>(codes.size()) + 1, out.data());
    if (length < 0) return {};
    out.resize(length);
    return out;
}

Bytes random_bytes(size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    Bytes data(size);
    for (unsigned char& b : data) b = static_cast<unsigned char>(generator());
    return data;
}

TEST(LzwTest, GoldenVectors) {
    Bytes codes;
    EXPECT_EQ(lzw(bytes_of("A"), &codes), 3);
    EXPECT_EQ(codes, (Bytes{0x41, 0x00}));
    EXPECT_EQ(lzw(bytes_of("AAA"), &codes), 4);
    EXPECT_EQ(codes, (Bytes{0x41, 0x00, 0x10}));
    EXPECT_EQ(lzw(bytes_of("ABABABA"), &codes), 7);
    EXPECT_EQ(codes, (Bytes{0x41, 0x20, 0x04, 0x00, 0x21, 0x10}));
    Bytes distinct(256);
    for (int i = 0; i < 256; ++i) distinct[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(lzw(distinct, &codes), 261);
}

TEST(LzwTest, RoundTripsAcrossTheDictionaryWrap) {
    std::vector<Bytes> blocks = {bytes_of("A"), bytes_of("AAA"), bytes_of("ABABABA"),
                                 Bytes(64512, 'x')};
    // More than 4096 codes: pairs that keep defining new strings.
    Bytes pairs;
    for (int i = 0; i < 30000; ++i)
        pairs.push_back(static_cast<unsigned char>((i * 7) % 61 + i / 500));
    blocks.push_back(pairs);
    std::string text;
    while (text.size() < 60000) text += "the quick brown fox jumps over the lazy dog; ";
    blocks.push_back(bytes_of(text));
    for (const Bytes& block : blocks) {
        Bytes codes;
        int result = lzw(block, &codes);
        ASSERT_NE(result, static_cast<int>(block.size()) + 5) << block.size();
        EXPECT_EQ(unlzw(codes), block) << block.size();
    }
}

TEST(LzwTest, DamagedBlocksAreRefused) {
    Bytes codes = {0x41, 0xF0, 0xFF};  // second code 0xFFF: far above the next free code
    EXPECT_EQ(unlzw(codes), Bytes{});
    EXPECT_EQ(unlzw(Bytes{0x41, 0x20, 0x04, 0x41}), Bytes{});  // half a code at the end
    Bytes out(4);
    Bytes run;
    ASSERT_LT(lzw(Bytes(1000, 'z'), &run), 1000);
    init_lzw_uncompress(run.data(), 0, out.data());
    EXPECT_EQ(lzw_uncompress_sized(run.data(), static_cast<int>(run.size()) + 1, out.data(), 4),
              -1);
}

int lh(const Bytes& data, Bytes* block) {
    block->assign(data.size() + 8, 0);
    int result = lh_compress(data.data(), static_cast<int>(data.size()), block->data());
    if (result > 0 && result < static_cast<int>(data.size()) + 7) block->resize(result);
    return result;
}

Bytes unlh(const Bytes& block) {
    Bytes out(65536);
    int length = lh_uncompress(block.data(), static_cast<int>(block.size()), out.data());
    if (length < 0) return {};
    out.resize(length);
    return out;
}

TEST(LzhufTest, GoldenVectors) {
    std::string text;
    while (text.size() < 300) text += "abcabcabd";
    text.resize(300);
    Bytes block;
    ASSERT_LT(lh(bytes_of(text), &block), 300);
    EXPECT_EQ(block[0], 0x2C);
    EXPECT_EQ(block[1], 0x01);
    EXPECT_EQ(lh(random_bytes(1000, 7), &block), 1007);
}

TEST(LzhufTest, ARunIsCodedAsLongestMatchesAtPositionZero) {
    Bytes run(2000, 'q');
    Bytes block;
    int result = lh(run, &block);
    // One literal, then 100 matches of 20 bytes: a few bits each.
    EXPECT_LT(result, 250);
    EXPECT_EQ(unlh(block), run);
}

TEST(LzhufTest, RoundTrips) {
    std::string text;
    while (text.size() < 64512) text += "Lorem ipsum dolor sit amet, consectetur adipiscing elit. ";
    text.resize(64512);
    Bytes zeros(64512, 0);
    Bytes mixed = bytes_of(text);
    for (size_t i = 0; i < mixed.size(); i += 97) mixed[i] = static_cast<unsigned char>(i);
    for (const Bytes& data : {bytes_of(text), zeros, mixed, Bytes(30, ' ')}) {
        Bytes block;
        ASSERT_LT(lh(data, &block), static_cast<int>(data.size()));
        EXPECT_EQ(unlh(block), data);
    }
}

TEST(LzhufTest, ShortOrOversizedStreamsAreRefused) {
    std::string text(5000, 'a');
    for (size_t i = 0; i < text.size(); i += 3) text[i] = static_cast<char>('a' + i % 26);
    Bytes block;
    ASSERT_LT(lh(bytes_of(text), &block), 5000);
    Bytes cut(block.begin(), block.begin() + static_cast<long>(block.size() / 2));
    EXPECT_EQ(unlh(cut), Bytes{});
    Bytes out(100);
    EXPECT_EQ(lh_uncompress_sized(block.data(), static_cast<int>(block.size()), out.data(), 100),
              -1);
}

}  // namespace
