// The file check: GMAC's published value, pieces give the value of the
// whole, a copy goes on on its own, and a changed byte changes the value.
#include "platform/file_check.h"

#include <gtest/gtest.h>

#include <string>

using vx::platform::FileCheck;

namespace {

std::string pattern(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 131 + i / 7);
    return data;
}

std::string check_of(const std::string& data) {
    FileCheck check;
    check.update(data.data(), data.size());
    return check.hex();
}

TEST(FileCheck, GivesGcmsPublishedTagForNothing) {
    // AES-128-GCM, zero key and nonce, nothing to hash (NIST's test case 1).
    EXPECT_EQ(FileCheck().hex(), "58e2fccefa7e3061367f1d57a4e7455a");
}

TEST(FileCheck, PiecesGiveTheValueOfTheWhole) {
    std::string data = pattern(100003);
    std::string whole = check_of(data);
    EXPECT_EQ(whole.size(), 32u);
    for (size_t piece : {1u, 7u, 16u, 4096u, 65537u}) {
        SCOPED_TRACE(piece);
        FileCheck pieces;
        for (size_t at = 0; at < data.size(); at += piece)
            pieces.update(data.data() + at, std::min(piece, data.size() - at));
        EXPECT_EQ(pieces.hex(), whole);
    }
}

TEST(FileCheck, ACopyGoesOnOnItsOwnAndReadingTheValueEndsNothing) {
    std::string data = pattern(5000);
    FileCheck prefix;
    prefix.update(data.data(), 3000);
    std::string at_prefix = prefix.hex();
    FileCheck copy = prefix;
    copy.update(data.data() + 3000, 2000);
    EXPECT_EQ(copy.hex(), check_of(data));
    EXPECT_EQ(prefix.hex(), at_prefix);
    prefix = copy;
    EXPECT_EQ(prefix.hex(), check_of(data));
}

TEST(FileCheck, ADifferentByteOrLengthChangesTheValue) {
    std::string data = pattern(1 << 16);
    std::string before = check_of(data);
    std::string changed = data;
    changed[40000] ^= 1;
    EXPECT_NE(check_of(changed), before);
    EXPECT_NE(check_of(data + std::string(1, '\0')), before);
}

}  // namespace
