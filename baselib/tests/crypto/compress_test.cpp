// Buffer compressor: the block format, stored blocks, shared dictionaries
// and refusal of damaged blocks.
#include "baselib/compress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

struct Packed {
    int32_t method = -1;
    Bytes block;
};

Packed pack(const Bytes& data, int32_t reset) {
    Packed packed;
    Bytes out(data.size() + COMPRESS_OUTPUT_EXTRA);
    int32_t size = -7;
    EXPECT_EQ(compress(data.data(), static_cast<int32_t>(data.size()), out.data(), &size,
                       &packed.method, reset),
              1);
    if (packed.method == COMPRESS_METHOD_LZW) {
        out.resize(static_cast<size_t>(size));
        packed.block = out;
    } else {
        EXPECT_EQ(size, -7) << "the size is left alone for a stored block";
    }
    return packed;
}

// Decodes into a buffer of `room` bytes followed by guard bytes; returns
// the result and the bytes produced, and checks the guard.
int unpack(const Bytes& block, size_t room, int32_t reset, Bytes* result) {
    Bytes out(room + 64, 0xA5);
    int32_t length = static_cast<int32_t>(room);
    int ok =
        vx_decompress(block.data(), static_cast<int32_t>(block.size()), out.data(), &length, reset);
    for (size_t i = room; i < out.size(); ++i) {
        EXPECT_EQ(out[i], 0xA5) << "written past the output buffer at " << i;
    }
    out.resize(ok ? static_cast<size_t>(length) : 0);
    *result = out;
    return ok;
}

Bytes random_bytes(size_t size, unsigned seed) {
    std::mt19937 engine(seed);
    Bytes data(size);
    for (auto& byte : data) byte = static_cast<unsigned char>(engine());
    return data;
}

// Words from a small vocabulary: compresses like text.
Bytes text_like(size_t size, unsigned seed) {
    static const char* const kWords[] = {"the ",   "file ",  "packer ", "block ",  "of ",
                                         "bytes ", "host ",  "copies ", "tree.\n", "and ",
                                         "job ",   "wrote ", "a ",      "list ",   "remote "};
    std::mt19937 engine(seed);
    Bytes data;
    while (data.size() < size) {
        const char* word = kWords[engine() % std::size(kWords)];
        data.insert(data.end(), word, word + std::strlen(word));
    }
    data.resize(size);
    return data;
}

// Runs, repeated records and noise, like a binary file.
Bytes binary_like(size_t size, unsigned seed) {
    std::mt19937 engine(seed);
    Bytes data;
    while (data.size() < size) {
        switch (engine() % 3) {
            case 0:
                data.insert(data.end(), 1 + engine() % 300, static_cast<unsigned char>(engine()));
                break;
            case 1: {
                size_t back = 1 + engine() % 2000;
                size_t length = 3 + engine() % 200;
                for (size_t i = 0; i < length; ++i) {
                    data.push_back(data.size() >= back ? data[data.size() - back] : 0);
                }
                break;
            }
            default:
                for (int i = 0, n = 1 + static_cast<int>(engine() % 40); i < n; ++i) {
                    data.push_back(static_cast<unsigned char>(engine()));
                }
        }
    }
    data.resize(size);
    return data;
}

class CompressTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(compress_init_nodes(), 1); }
    void TearDown() override { EXPECT_EQ(compress_free_nodes(), 1); }
};

struct Fixture {
    const char* name;
    Bytes input;
    Bytes block;
};

// Blocks worked out by hand from the format: a run of one value codes its
// byte, then 4095 for the pair just added, then a run; the alphabet twice
// codes 26 single bytes, then "ab" and a run of 22.
std::vector<Fixture> fixtures() {
    std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
    Bytes twice = bytes_of(alphabet + alphabet);
    Bytes twice_block = {28, 0};
    for (int code = 'a'; code <= 'z'; code += 2) {
        twice_block.push_back(static_cast<unsigned char>(code));
        twice_block.push_back(static_cast<unsigned char>((code + 1) << 4));
        twice_block.push_back(static_cast<unsigned char>((code + 1) >> 4));
    }
    // 256 ("ab") and 3966 + 22 = 3988 (0xF94).
    for (unsigned char byte : {0x00, 0x41, 0xF9}) twice_block.push_back(byte);
    return {
        {"ten_equal_bytes", Bytes(10, 'a'), {3, 0, 0x61, 0xF0, 0xFF, 0x82, 0x0F}},
        // Run of 294: 4094, then 294 (0x126) in two codes.
        {"long_run", Bytes(300, 'a'), {5, 0, 0x61, 0xF0, 0xFF, 0xFE, 0x6F, 0x12, 0x00, 0x00}},
        {"alphabet_twice", twice, twice_block},
    };
}

TEST_F(CompressTest, BlocksHaveTheFixedFormat) {
    for (const Fixture& fixture : fixtures()) {
        SCOPED_TRACE(fixture.name);
        Packed packed = pack(fixture.input, 1);
        EXPECT_EQ(packed.method, COMPRESS_METHOD_LZW);
        EXPECT_EQ(packed.block, fixture.block);
        Bytes back;
        ASSERT_EQ(unpack(fixture.block, fixture.input.size(), 1, &back), 1);
        EXPECT_EQ(back, fixture.input);
    }
}

TEST_F(CompressTest, OddCountEndsWithAHalfPair) {
    Bytes back;
    ASSERT_EQ(unpack({3, 0, 0x01, 0x20, 0x00, 0x03, 0x00}, 16, 1, &back), 1);
    EXPECT_EQ(back, (Bytes{1, 2, 3}));
}

TEST_F(CompressTest, StoredBlocksLeaveTheNextBlockFresh) {
    const Fixture ten = fixtures()[0];
    struct Case {
        const char* name;
        Bytes input;
    } cases[] = {
        {"empty", {}},
        {"one_byte", {'x'}},
        {"nine_bytes", Bytes(9, 'a')},
        {"random", random_bytes(4096, 1)},
        {"over_the_block_limit", Bytes(COMPRESS_MAX_INPUT + 1, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pack(text_like(5000, 2), 1);  // leaves a dictionary to carry over
        EXPECT_EQ(pack(c.input, 0).method, COMPRESS_METHOD_STORED);
        EXPECT_EQ(pack(ten.input, 0).block, ten.block);
    }
}

TEST_F(CompressTest, RoundTripsUpToTheBlockLimit) {
    struct Case {
        const char* name;
        Bytes input;
    } cases[] = {
        {"text", text_like(64000, 3)},
        {"binary", binary_like(COMPRESS_MAX_INPUT, 4)},
        {"one_value", Bytes(COMPRESS_MAX_INPUT, 0)},
        {"two_values",
         [] {
             Bytes data(20000);
             for (size_t i = 0; i < data.size(); ++i) data[i] = (i / 7) % 2 ? 'x' : 'y';
             return data;
         }()},
        {"repeated_noise",
         [] {
             Bytes noise = random_bytes(1000, 5), data;
             for (int i = 0; i < 20; ++i) data.insert(data.end(), noise.begin(), noise.end());
             return data;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Packed packed = pack(c.input, 1);
        ASSERT_EQ(packed.method, COMPRESS_METHOD_LZW);
        EXPECT_LT(packed.block.size(), c.input.size());
        Bytes back;
        ASSERT_EQ(unpack(packed.block, c.input.size(), 1, &back), 1);
        EXPECT_EQ(back, c.input);
    }
}

// Bytes are split into blocks the way a caller streams them: the blocks
// share the dictionary, and a stored block makes the next one start fresh.
void round_trip_in_blocks(const Bytes& data, size_t block) {
    std::vector<Packed> packed;
    for (size_t at = 0; at < data.size(); at += block) {
        size_t n = std::min(block, data.size() - at);
        packed.push_back(pack(Bytes(data.begin() + at, data.begin() + at + n), at == 0));
    }
    Bytes back;
    bool fresh = true;
    for (size_t i = 0; i < packed.size(); ++i) {
        size_t at = i * block;
        size_t n = std::min(block, data.size() - at);
        if (packed[i].method == COMPRESS_METHOD_STORED) {
            back.insert(back.end(), data.begin() + at, data.begin() + at + n);
            fresh = true;
            continue;
        }
        Bytes chunk;
        ASSERT_EQ(unpack(packed[i].block, n, fresh, &chunk), 1) << "block " << i;
        back.insert(back.end(), chunk.begin(), chunk.end());
        fresh = false;
    }
    EXPECT_TRUE(back == data);
}

TEST_F(CompressTest, TenMebibytesRoundTripInBlocks) {
    Bytes data = text_like(10 << 20, 6);
    Bytes noise = random_bytes(200000, 7);
    std::copy(noise.begin(), noise.end(), data.begin() + (3 << 20));  // some blocks are stored
    EXPECT_EQ(pack(data, 1).method, COMPRESS_METHOD_STORED);
    round_trip_in_blocks(data, COMPRESS_MAX_INPUT);
}

TEST_F(CompressTest, ConsecutiveBlocksShareTheDictionary) {
    Bytes first = text_like(20000, 8);
    Bytes second(first.begin(), first.begin() + 10000);
    size_t fresh_size = pack(second, 1).block.size();

    Packed a = pack(first, 1);
    Packed b = pack(second, 0);
    ASSERT_EQ(b.method, COMPRESS_METHOD_LZW);
    EXPECT_LT(b.block.size(), fresh_size);

    Bytes back;
    ASSERT_EQ(unpack(a.block, first.size(), 1, &back), 1);
    ASSERT_EQ(unpack(b.block, second.size(), 0, &back), 1);
    EXPECT_EQ(back, second);

    // Without the first block's history the second decodes to something else.
    Bytes alone;
    if (unpack(b.block, second.size(), 1, &alone) == 1) {
        EXPECT_NE(alone, second);
    }
    round_trip_in_blocks(binary_like(400000, 9), 50000);
}

TEST_F(CompressTest, InitStartsBothDirectionsFresh) {
    const Fixture ten = fixtures()[0];
    Packed warm = pack(text_like(3000, 10), 1);
    Bytes back;
    ASSERT_EQ(unpack(warm.block, 3000, 1, &back), 1);
    ASSERT_EQ(compress_init_nodes(), 1);
    EXPECT_EQ(pack(ten.input, 0).block, ten.block);
    ASSERT_EQ(unpack(ten.block, ten.input.size(), 0, &back), 1);
    EXPECT_EQ(back, ten.input);
}

TEST_F(CompressTest, DamagedBlocksAreRefused) {
    const Fixture ten = fixtures()[0];
    Bytes valid = pack(text_like(4000, 11), 1).block;
    struct Case {
        const char* name;
        Bytes block;
        size_t room;
    } cases[] = {
        {"no_count", {5}, 100},
        {"count_beyond_data", {4, 0, 0x61, 0x20, 0x00}, 100},
        {"unused_string_node", {1, 0, 0x2C, 0x01}, 100},
        {"repeat_without_previous", {1, 0, 0xFF, 0x0F}, 100},
        {"run_without_source", {2, 0, 0x61, 0x20, 0xF8}, 100},
        {"long_run_without_length", {2, 0, 0x61, 0xE0, 0xFF}, 100},
        {"long_run_length_too_wide", {5, 0, 0x61, 0xF0, 0xFF, 0xFE, 0x6F, 0x12, 0x10, 0x00}, 100},
        {"output_too_small_for_run", ten.block, 9},
        {"output_too_small_for_string", valid, 1000},
        {"no_room", ten.block, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        err_clear_error_stack();
        Bytes back;
        EXPECT_EQ(unpack(c.block, c.room, 1, &back), 0);
        EXPECT_EQ(err_get_error_code(0), ERR_GEN_GENERAL);
    }
    for (size_t cut = 0; cut < valid.size(); cut += 97) {
        Bytes back;
        EXPECT_EQ(unpack(Bytes(valid.begin(), valid.begin() + cut), 4000, 1, &back), 0) << cut;
    }
    // A refused block does not spoil the next one, even without a reset.
    Bytes back;
    ASSERT_EQ(unpack(ten.block, 10, 0, &back), 1);
    EXPECT_EQ(back, ten.input);
}

TEST_F(CompressTest, MissingArgumentsAreRefused) {
    Bytes out(64);
    int32_t size = 0, method = 0, length = 64;
    EXPECT_EQ(compress(nullptr, 20, out.data(), &size, &method, 1), 0);
    EXPECT_EQ(err_get_error_code(0), ERR_GEN_PARAMS);
    EXPECT_EQ(compress(out.data(), 20, out.data(), &size, nullptr, 1), 0);
    EXPECT_EQ(compress(out.data(), -1, out.data(), &size, &method, 1), 0);
    EXPECT_EQ(vx_decompress(nullptr, 4, out.data(), &length, 1), 0);
    EXPECT_EQ(vx_decompress(out.data(), 4, out.data(), nullptr, 1), 0);
}

TEST(CompressThreadsTest, EachThreadHasItsOwnDictionaries) {
    Bytes data = binary_like(60000, 12);
    Bytes expected;
    std::thread([&] { expected = pack(data, 1).block; }).join();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&data, &expected] {
            // No init call: the dictionaries are made on first use.
            for (int round = 0; round < 3; ++round) {
                Packed packed = pack(data, 1);
                EXPECT_EQ(packed.block, expected);
                Bytes back;
                EXPECT_EQ(unpack(packed.block, data.size(), 1, &back), 1);
                EXPECT_TRUE(back == data);
            }
        });
    }
    for (auto& thread : threads) thread.join();
}

}  // namespace
