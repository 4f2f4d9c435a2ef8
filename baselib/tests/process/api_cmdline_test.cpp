// Command-line parameters split into words, and the round trip with the
// system's own escaping.
#include "api_cmdline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Words = std::vector<std::string>;

Words split(const std::string& text) {
    Words words;
    EXPECT_TRUE(vx::api::split_command_line(text, &words)) << text;
    return words;
}

TEST(SplitCommandLine, Words) {
    struct Case {
        const char* text;
        Words words;
    } cases[] = {
        {"", {}},
        {"  \t\n ", {}},
        {"a b\tc\nd", {"a", "b", "c", "d"}},
        {"  lead trail  ", {"lead", "trail"}},
        {"say\\ hi", {"say hi"}},
        {"\\\"quoted\\\"", {"\"quoted\""}},
        {"\"two words\" 'single \\ \"x\"'", {"two words", "single \\ \"x\""}},
        {"\"a\\\"b\\\\c\\d\"", {"a\"b\\c\\d"}},
        {"pre\"mid dle\"post", {"premid dlepost"}},
        {"\"\" ''", {"", ""}},
        {"end\\", {"end\\"}},
        {"-x=\"C:\\temp\\dir\"", {"-x=C:\\temp\\dir"}},
        {"$HOME `id` ; rm *", {"$HOME", "`id`", ";", "rm", "*"}},
    };
    for (const Case& c : cases) EXPECT_EQ(split(c.text), c.words) << c.text;
}

TEST(SplitCommandLine, UnclosedQuotesAreRefused) {
    Words words;
    for (const char* text : {"\"open", "a 'open", "\"a\\\""}) {
        EXPECT_FALSE(vx::api::split_command_line(text, &words)) << text;
    }
}

// Words escaped with str_re_escape between double quotes come back as
// they were, whatever they hold.
TEST(SplitCommandLine, RoundTripOfEscapedWords) {
    Words words = {"plain",       "",           "two words", "tab\there", "line\nend", "quote\"in",
                   "back\\slash", "trailing\\", "\\\"",      "'single'",  "$(not run)"};
    std::string line;
    for (const std::string& word : words) {
        line += "\"" + std::string(str_re_escape(word.c_str())) + "\" ";
    }
    EXPECT_THAT(split(line), ElementsAreArray(words));
}

// str_wrap_for_cli protects a value through two readers: the split gives
// one word, the value quoted for the receiving program's own parser, and
// splitting that word gives the value.
TEST(SplitCommandLine, RoundTripOfWrappedValues) {
    for (const char* value : {"say hi", "a \"quoted\" word", "C:\\dir\\f", "tab\tand  blanks"}) {
        std::string wrapped = str_wrap_for_cli(value, 0);
        Words once = split("-v " + wrapped + " -w");
        ASSERT_THAT(once, ElementsAre("-v", ::testing::_, "-w")) << wrapped;
        EXPECT_THAT(split(once[1]), ElementsAre(value)) << once[1];
    }
}

// The exported form: a string list, and the reason of a refusal on the stack.
TEST(SplitCommandLine, ExportedAsAStringList) {
    ml_list words = nullptr;
    ASSERT_EQ(api_split_command_line("/opt/prog -x \"a b\" ''", &words), 1);
    ASSERT_EQ(ml_list_count(words), 4);
    EXPECT_STREQ(words[0], "/opt/prog");
    EXPECT_STREQ(words[2], "a b");
    EXPECT_STREQ(words[3], "");
    ml_free(words);

    words = nullptr;
    EXPECT_EQ(api_split_command_line("\"open", &words), 0);
    EXPECT_EQ(words, nullptr);
    EXPECT_THAT(err_get_error_msg(), ::testing::HasSubstr("GEN-E-PARAMS"));
}

}  // namespace
