// The block check value: the same CRC-32 as zlib's for every length and
// alignment, whole or in pieces.
#include "core/block_crc.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

TEST(BlockCrcTest, EqualsZlibForEveryLengthAlignmentAndSplit) {
    // The spare 64 bytes keep the longest length inside the buffer even at the largest offset, 16.
    std::vector<unsigned char> bytes(3 * 64512 + 64);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(11);
    for (auto& byte : bytes) byte = static_cast<unsigned char>(random());
    for (size_t length : {0u, 1u, 15u, 16u, 63u, 64u, 65u, 79u, 128u, 4095u, 64512u, 3u * 64512u}) {
        for (size_t offset : {0u, 1u, 7u, 16u}) {
            SCOPED_TRACE(testing::Message() << length << " bytes at " << offset);
            const unsigned char* start = bytes.data() + offset;
            uint32_t expected = static_cast<uint32_t>(crc32(0, start, static_cast<uInt>(length)));
            EXPECT_EQ(zl::block_crc(start, length), expected);
            // Lengths 0 and 1 give an empty first piece, so continuing from the value of no bytes
            // is covered too; 64 splits into 21 and 43.
            size_t split = length / 3;
            EXPECT_EQ(
                zl::block_crc_continue(zl::block_crc(start, split), start + split, length - split),
                expected);
        }
    }
    // A fixed expected value, so this check does not depend on zlib.
    EXPECT_EQ(zl::block_crc(reinterpret_cast<const unsigned char*>("123456789"), 9), 0xCBF43926u);
}

}  // namespace
