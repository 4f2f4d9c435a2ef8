// The file check: both CRCs give their published values, pieces give the
// value of the whole, and the instruction agrees with the table.
#include "platform/file_check.h"

#include <gtest/gtest.h>

#include <string>

using vx::platform::crc32c;
using vx::platform::crc32c_by_table;
using vx::platform::FileCheck;

namespace {

std::string pattern(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 131 + i / 7);
    return data;
}

TEST(FileCheck, GivesThePublishedValuesOfBothCrcs) {
    FileCheck check;
    check.update("123456789", 9);
    EXPECT_EQ(check.hex(), "cbf43926e3069283");
    EXPECT_EQ(FileCheck().hex(), "0000000000000000");
}

TEST(FileCheck, PiecesGiveTheValueOfTheWhole) {
    std::string data = pattern(100003);
    FileCheck whole;
    whole.update(data.data(), data.size());
    for (size_t piece : {1u, 7u, 8u, 4096u, 65537u}) {
        SCOPED_TRACE(piece);
        FileCheck pieces;
        for (size_t at = 0; at < data.size(); at += piece)
            pieces.update(data.data() + at, std::min(piece, data.size() - at));
        EXPECT_EQ(pieces.hex(), whole.hex());
    }
}

TEST(FileCheck, TheInstructionAgreesWithTheTableAtEveryAlignment) {
    std::string data = pattern(4200);
    for (size_t start = 0; start < 9; ++start) {
        for (size_t size : {0u, 1u, 7u, 8u, 9u, 63u, 4096u}) {
            EXPECT_EQ(crc32c(0x1234u, data.data() + start, size),
                      crc32c_by_table(0x1234u, data.data() + start, size))
                << start << " " << size;
        }
    }
}

TEST(FileCheck, ADifferentByteChangesTheValue) {
    std::string data = pattern(1 << 16);
    FileCheck before;
    before.update(data.data(), data.size());
    data[40000] ^= 1;
    FileCheck after;
    after.update(data.data(), data.size());
    EXPECT_NE(before.hex(), after.hex());
}

}  // namespace
