// Translation tables: direction, inverse, removal, sharing with a second
// handle, and tables that are not one-to-one.
#include <gtest/gtest.h>

#include <string>

#include "baselib.h"
#include "test_env.h"

namespace {

// Tests write and read one file through a handle that has a translation table, and look at the raw
// bytes with read_file to see what really reached the disk.
class TranslationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        err_clear_error_stack();
        // Each byte maps to the next one and 255 wraps to 0 in the cast, so the table is
        // one-to-one and has an exact inverse.
        for (int i = 0; i < 256; ++i) shift[i] = static_cast<unsigned char>(i + 1);
        ASSERT_EQ(gf_allocate_handle(&h), 1);
        gf_set_file_name(h, name.c_str());
    }
    void TearDown() override { gf_free_handle(h); }

    // The file is truncated on each open, so its contents come from this call alone.
    void write_through(gf_handle handle, std::string text) {
        gf_set_file_name(handle, name.c_str());
        gf_set_file_open_flags(handle, GF_OPEN_WRITE | GF_OPEN_CREATE | GF_OPEN_TRUNCATE);
        ASSERT_EQ(gf_open_file(handle), 1);
        ASSERT_EQ(gf_write_file(handle, text.data(), static_cast<int>(text.size())), 1);
        gf_close_file(handle);
    }
    std::string read_through(gf_handle handle) {
        gf_set_file_name(handle, name.c_str());
        gf_set_file_open_flags(handle, GF_OPEN_READ);
        // A failed open comes back as a text no test expects, so the caller's comparison fails and
        // shows the reason.
        if (!gf_open_file(handle)) return "<open failed>";
        char buffer[64];
        int count = 0;
        gf_read_file(handle, buffer, sizeof buffer, &count);
        gf_close_file(handle);
        return std::string(buffer, static_cast<size_t>(count));
    }

    vxtest::TempDir dir;
    // The initialiser uses dir, which therefore has to be declared first.
    std::string name = dir.file("data");
    unsigned char shift[256];
    gf_handle h = GF_NO_HANDLE;
};

TEST_F(TranslationTest, DirectionChoosesWhichWayTheTableWorks) {
    // Direction 0 applies the table when reading, a to b, and its inverse when writing, b to a.
    // Direction 1 swaps the two, so the same file work leaves "bcd" on disk for "abc".
    ASSERT_EQ(gf_set_translation_table(h, "shift", shift, 0), 1);
    write_through(h, "bcd");  // written through the inverse
    EXPECT_EQ(vxtest::read_file(name), "abc");
    EXPECT_EQ(read_through(h), "bcd");

    ASSERT_EQ(gf_set_translation_table(h, "shift", shift, 1), 1);
    write_through(h, "abc");
    EXPECT_EQ(vxtest::read_file(name), "bcd");
    EXPECT_EQ(read_through(h), "abc");

    // Null for both name and table removes the translation; the bytes left by the last write come
    // back as they are.
    ASSERT_EQ(gf_set_translation_table(h, nullptr, nullptr, 0), 1);
    EXPECT_EQ(read_through(h), "bcd");
}

TEST_F(TranslationTest, ASecondHandleUsesTheFirstOnesTables) {
    vxtest::write_file(name, "abc");
    gf_handle second = GF_NO_HANDLE;
    ASSERT_EQ(gf_allocate_handle(&second), 1);
    ASSERT_EQ(gf_set_translation_table(h, "shift", shift, 0), 1);
    ASSERT_EQ(gf_copy_translation_tables(h, second), 1);
    // The first handle is freed before the second one reads, to show that the shared tables
    // outlive the handle they came from.
    gf_free_handle(h);
    EXPECT_EQ(read_through(second), "bcd");  // still good after the first went
    ASSERT_EQ(gf_set_translation_table(second, nullptr, nullptr, 0), 1);
    EXPECT_EQ(read_through(second), "abc");
    gf_free_handle(second);
    // h needs a live handle again, for the failing copy below and for TearDown, which frees it.
    ASSERT_EQ(gf_allocate_handle(&h), 1);

    EXPECT_EQ(gf_copy_translation_tables(h, 999), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_NOTACTIVE);
}

TEST_F(TranslationTest, TablesThatAreNotOneToOne) {
    // Every byte reads as "x"; written, "x" becomes the last byte mapped to
    // it and bytes nothing maps to stay as they are.
    unsigned char all_x[256];
    for (unsigned char& b : all_x) b = 'x';
    ASSERT_EQ(gf_set_translation_table(h, "flat", all_x, 0), 1);
    write_through(h, "xyz");
    // 255 is the last byte mapped to "x", so "x" is written as 0xFF, while "y" and "z" have no
    // source and stay.
    EXPECT_EQ(vxtest::read_file(name), "\xFFyz");
    EXPECT_EQ(read_through(h), "xxx");

    // A name without a table is a bad parameter, unlike the call with both null, which is a plain
    // removal.
    EXPECT_EQ(gf_set_translation_table(h, "none", nullptr, 0), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_BADPAR);
    EXPECT_EQ(read_through(h), "\xFFyz");  // the failed call left no table
}

}  // namespace
