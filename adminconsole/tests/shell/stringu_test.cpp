#include "core/shell/stringu.h"

#include <gtest/gtest.h>

#include <string>

#include "baselib/errors.h"

namespace {

std::string RoundTrip(const std::string& utf8) {
    CStringToUTF8 back(CStringU(utf8.c_str()));
    return back.c_str() != nullptr ? std::string(back.c_str(), back.length()) : "<null>";
}

TEST(CStringU, EmptyAndNullGiveEmpty) {
    EXPECT_TRUE(CStringU("").empty());
    EXPECT_TRUE(CStringU(static_cast<const char*>(nullptr)).empty());
    CStringToUTF8 empty{CString()};
    ASSERT_NE(empty.c_str(), nullptr);
    EXPECT_STREQ(empty.c_str(), "");
}

TEST(CStringU, SameBytesBackForValidText) {
    const std::string texts[] = {
        "plain ascii",
        "Zürich café naïve",                            // two-byte sequences
        "日本語のファイル名",                           // three-byte sequences
        "emoji \xF0\x9F\x98\x80 and \xF0\x90\x8D\x88",  // four-byte sequences
        "\xEF\xBF\xBF edge \xF4\x8F\xBF\xBF",           // U+FFFF and U+10FFFF
        "tab\tnew\nline",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(RoundTrip(text), text);
    }
    // wxString holds one wchar_t per character, surrogate pairs decoded.
    EXPECT_EQ(CStringU("\xF0\x9F\x98\x80").length(), 1u);
    EXPECT_EQ(CStringU("\xF0\x9F\x98\x80")[0], static_cast<wxUniChar>(0x1F600));
}

TEST(CStringU, LongTextsOnEitherSideOfTheOldStackLimit) {
    // 9999 and 10000 bytes, with multi-byte characters near the end.
    for (size_t size : {9999u, 10000u, 100000u}) {
        std::string text(size - 3, 'a');
        text += "\xE2\x82\xAC";  // the euro sign
        ASSERT_EQ(text.size(), size);
        SCOPED_TRACE(size);
        EXPECT_EQ(CStringU(text.c_str()).length(), size - 2);
        EXPECT_EQ(RoundTrip(text), text);
    }
}

TEST(CStringU, NumberGivesItsDecimalText) {
    EXPECT_EQ(CStringU(0), wxString("0"));
    EXPECT_EQ(CStringU(42), wxString("42"));
    EXPECT_EQ(CStringU(-2147483647 - 1), wxString("-2147483648"));
    EXPECT_EQ(CStringU(2147483647), wxString("2147483647"));
}

TEST(CStringU, InvalidUtf8GivesEmpty) {
    err_clear_error_stack();
    err_add_text_error("an earlier failure");
    const char* invalid[] = {
        "\xFF",              // never valid
        "abc\x80",           // continuation without a lead
        "\xC3",              // cut short
        "\xC0\xAF",          // overlong '/'
        "\xED\xA0\x80",      // a surrogate
        "\xF4\x90\x80\x80",  // past U+10FFFF
    };
    for (const char* text : invalid) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_TRUE(CStringU(text).empty());
        // The caller's stack is as it was.
        EXPECT_EQ(err_get_stack_depth(), 1);
    }
    err_clear_error_stack();
}

TEST(CStringToUTF8, TextUtf8CannotCarryGivesNull) {
    CString lone;
    lone += static_cast<wxUniChar>(0xD800);
    EXPECT_EQ(CStringToUTF8(lone).c_str(), nullptr);
    CString past;
    past += "ok";
    past += static_cast<wxUniChar>(0x110000);
    EXPECT_EQ(CStringToUTF8(past).c_str(), nullptr);
    err_clear_error_stack();
}

TEST(CStringToUTF8, StopsAtAnEmbeddedNul) {
    CString text("before");
    text += wxUniChar(0);
    text += "after";
    CStringToUTF8 bytes(text);
    EXPECT_STREQ(bytes.c_str(), "before");
    EXPECT_EQ(bytes.length(), 6u);
}

}  // namespace
