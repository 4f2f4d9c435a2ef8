// String utilities.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"
#include "test_env.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::vector<std::string> items_of(char* const* list) {
    std::vector<std::string> out;
    for (int i = 0; list != nullptr && list[i] != nullptr; ++i) out.emplace_back(list[i]);
    return out;
}

// ---- wildcards ----

struct WildcardCase {
    const char* pattern;
    const char* name;
    int case_sensitive;
    int strike;
    int expected;
};

TEST(WildcardTest, Cases) {
    const WildcardCase cases[] = {
        {"*.txt", "a.txt", 1, 0, 1},
        {"*.txt", "a.txt.bak", 1, 0, 0},
        {"a*", "a", 1, 0, 1},
        {"a*b", "a", 1, 0, 0},
        {"*", "", 1, 0, 1},
        {"?", "", 1, 0, 0},
        {"", "", 1, 0, 1},
        {"", "a", 1, 0, 0},
        {"a**", "a", 1, 0, 1},
        {"*a*b?", "xxaybbz", 1, 0, 1},
        {"ABC", "abc", 0, 0, 1},
        {"ABC", "abc", 1, 0, 0},
        {"\xc3\x89t\xc3\xa9", "\xc3\xa9t\xc3\xa9", 0, 0, 0},  // only a-z fold
        {"?", "*", 0, 1, 0},
        {"?", "*", 0, 0, 1},
        {"*", "*", 0, 1, 1},
        {"a~b", "a~b", 1, 0, 1},
        {"a~b", "axb", 1, 0, 0},
        {nullptr, "x", 1, 0, 1},
        {"x", nullptr, 1, 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(match_wildcard_with_strike(c.pattern, c.name, c.case_sensitive, c.strike),
                  c.expected)
            << (c.pattern ? c.pattern : "NULL") << " vs " << (c.name ? c.name : "NULL");
    }
    EXPECT_EQ(match_wildcard("*.TXT", "a.txt", 0), 1);
    EXPECT_EQ(str_contain_wildcards("a~"), 1);
    EXPECT_EQ(str_contain_wildcards("plain"), 0);
}

// The plain recursive definition, to check the matcher against.
bool reference_match(const char* p, const char* n, bool cs, bool strike) {
    if (*p == '\0') return *n == '\0';
    if (*p == '*') {
        for (const char* at = n;; ++at) {
            if (reference_match(p + 1, at, cs, strike)) return true;
            if (*at == '\0') return false;
        }
    }
    if (*n == '\0') return false;
    bool same =
        *p == '?' ? !(strike && *n == '*') : (cs ? *p == *n : std::toupper(*p) == std::toupper(*n));
    return same && reference_match(p + 1, n + 1, cs, strike);
}

TEST(WildcardTest, AgreesWithTheRecursiveDefinition) {
    std::mt19937 random(12345);
    auto text = [&](const char* alphabet, int max) {
        std::string out(random() % (max + 1), ' ');
        for (char& c : out) c = alphabet[random() % std::strlen(alphabet)];
        return out;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string pattern = text("ab*?A", 6), name = text("abA*", 7);
        bool cs = random() % 2, strike = random() % 2;
        ASSERT_EQ(match_wildcard_with_strike(pattern.c_str(), name.c_str(), cs, strike),
                  reference_match(pattern.c_str(), name.c_str(), cs, strike))
            << pattern << " vs " << name << " cs " << cs << " strike " << strike;
    }
}

TEST(WildcardTest, ManyStarsStayCheap) {
    std::string pattern = std::string(40, '*') + "a*a*a*a*a*a*a*a*a*a*b";
    std::string name(5000, 'a');
    EXPECT_EQ(match_wildcard(pattern.c_str(), name.c_str(), 1), 0);
}

struct PathMatchCase {
    const char* pattern;
    const char* name;
    int expected;
    const char* pattern_rest;
    const char* name_rest;
};

TEST(PathMatchTest, ElementByElement) {
    const PathMatchCase cases[] = {
        {"dir\\*", "dir\\a\\b", 2, nullptr, "b"},
        {"dir\\*", "dir\\a", 1, nullptr, nullptr},
        {"dir\\*\\x", "dir\\a", 3, "x", nullptr},
        {"d?r\\a*", "dir\\abc\\d\\e", 2, nullptr, "d\\e"},
        {"dir\\b", "dir\\a\\b", 0, nullptr, nullptr},
        {"*", "a\\b", 2, nullptr, "b"},
        {"", "a\\b", 2, nullptr, "a\\b"},
        {"a\\b", "", 3, "a\\b", nullptr},
        {"a\\b", "a\\b", 1, nullptr, nullptr},
        {"A\\B", "a\\b", 0, nullptr, nullptr},
        {"*.txt", "x.txt", 1, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        std::string pattern = c.pattern, name = c.name;
        const char* pattern_rest = nullptr;
        const char* name_rest = nullptr;
        EXPECT_EQ(str_iterative_match_wildcard(pattern.c_str(), name.c_str(), 1, &pattern_rest,
                                               &name_rest),
                  c.expected)
            << c.pattern << " vs " << c.name;
        EXPECT_STREQ(pattern_rest, c.pattern_rest) << c.pattern << " vs " << c.name;
        EXPECT_STREQ(name_rest, c.name_rest) << c.pattern << " vs " << c.name;
        EXPECT_EQ(pattern, c.pattern);  // the arguments stay as they were
        EXPECT_EQ(name, c.name);
    }
    EXPECT_EQ(str_iterative_match_wildcard("A\\B", "a\\b", 0, nullptr, nullptr), 1);
    EXPECT_EQ(str_iterative_match_wildcard_with_strike("?\\x", "*\\x", 1, nullptr, nullptr, 1), 0);
}

TEST(PathCompareTest, OrdersElementByElement) {
    EXPECT_EQ(str_file_name_iterative_strcmp("a\\b", "a\\b", 1), 0);
    EXPECT_EQ(str_file_name_iterative_strcmp("A\\b", "a\\B", 0), 0);
    EXPECT_LT(str_file_name_iterative_strcmp("a", "a\\b", 1), 0);
    // Whole elements first: a\b comes before "a b" although '\' sorts after ' '.
    EXPECT_LT(str_file_name_iterative_strcmp("a\\b", "a b", 1), 0);
    EXPECT_GT(str_file_name_iterative_strcmp("a\\c", "a\\b\\z", 1), 0);
    EXPECT_LT(str_file_name_iterative_strcmp("B", "a", 1), 0);
    EXPECT_GT(str_file_name_iterative_strcmp("B", "a", 0), 0);
}

struct SubDirCase {
    const char* dir;
    const char* candidate;
    int case_sensitive;
    int same_allowed;
    int expected;
};

TEST(SubDirTest, Cases) {
    const SubDirCase cases[] = {
        {"c:\\a", "c:\\a\\b", 1, 0, 1}, {"c:\\a\\", "c:\\a\\b\\", 1, 0, 1},
        {"c:\\a", "c:\\ab", 1, 0, 0},   {"c:\\a", "c:\\a\\", 1, 0, 0},
        {"c:\\a", "c:\\a", 1, 0, 0},    {"c:\\a", "c:\\a\\", 1, 1, 1},
        {"c:\\A", "c:\\a\\b", 1, 0, 0}, {"c:\\A", "c:\\a\\b", 0, 0, 1},
        {"c:\\a\\b", "c:\\a", 1, 1, 0}, {"c:\\x", "c:\\a\\b", 1, 0, 0},
    };
    for (const auto& c : cases) {
        int answer = -1;
        ASSERT_EQ(str_is_sub_dir_with_case_sensitive_and_equal_option(
                      c.dir, c.candidate, c.case_sensitive, '\\', c.same_allowed, &answer),
                  1);
        EXPECT_EQ(answer, c.expected) << c.dir << " / " << c.candidate;
        if (!c.same_allowed) {
            EXPECT_EQ(
                str_is_sub_dir_with_case_sensitive_option(c.dir, c.candidate, c.case_sensitive),
                c.expected);
        }
    }
    int answer = -1;
    EXPECT_EQ(str_is_sub_dir_with_case_sensitive_and_equal_option("/a", "/a/b", 1, '/', 0, &answer),
              1);
    EXPECT_EQ(answer, 1);
    err_clear_error_stack();
    EXPECT_EQ(
        str_is_sub_dir_with_case_sensitive_and_equal_option("/a", nullptr, 1, '/', 0, &answer), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("suspected_to_be_sub_dir"));
}

TEST(PathTest, UpDirAndNativeForm) {
    EXPECT_EQ(str_relative_up_dir_included(".."), 1);
    EXPECT_EQ(str_relative_up_dir_included("a\\..\\b"), 1);
    EXPECT_EQ(str_relative_up_dir_included("a/.."), 1);
    EXPECT_EQ(str_relative_up_dir_included("a\\..b"), 0);
    EXPECT_EQ(str_relative_up_dir_included("a...\\b"), 0);

    const char* first = str_unix_to_native("/a/b");
    const char* second = str_unix_to_native_2("c/d/");
    EXPECT_STREQ(first, "\\a\\b");
    EXPECT_STREQ(second, "c\\d\\");
    std::string long_path(1000, 'p');
    long_path[500] = '/';
    std::string expected = long_path;
    expected[500] = '\\';
    EXPECT_EQ(str_unix_to_native(long_path.c_str()), expected);
    EXPECT_EQ(str_unix_to_native(str_unix_to_native("x/y")), std::string("x\\y"));
}

// ---- lists and separated texts ----

TEST(ListTextTest, JoinAndSplit) {
    ml_list list = nullptr;
    ml_add(&list, "a");
    ml_add(&list, "b c");
    char* text = nullptr;
    ASSERT_EQ(str_convert_list_to_string(list, &text), 1);
    EXPECT_STREQ(text, "a,b c");
    cv_free(&text);
    ASSERT_EQ(str_convert_list_to_string_with_sep(list, " | ", &text), 1);
    EXPECT_STREQ(text, "a | b c");
    cv_free(&text);
    ASSERT_EQ(str_convert_list_to_string_with_sep(nullptr, ";", &text), 1);
    EXPECT_STREQ(text, "");
    cv_free(&text);
    EXPECT_EQ(str_convert_list_to_string_with_sep(list, nullptr, &text), 0);
    ml_free(list);

    ml_list items = nullptr;
    ASSERT_EQ(str_convert_string_to_list("  x , ,y,,  z z  ,", &items), 1);
    EXPECT_THAT(items_of(items), ElementsAre("x", "y", "z z"));
    ml_free(items);
}

TEST(ListTextTest, SplitWithSeparator) {
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a;b", {"a", "b"}},
        {"a;;b", {"a", "", "b"}},
        {"a;b;", {"a", "b"}},
        {"a;b;;", {"a", "b", ""}},
        {";a;b", {"", "a", "b"}},
        {"l1\nl2\r\nl3\r\n", {"l1", "l2", "l3"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        ml_list items = nullptr;
        ASSERT_EQ(str_convert_string_to_list_with_sep(c.text, ';', &items), 1);
        EXPECT_EQ(items_of(items), c.expected) << c.text;
        ml_free(items);
    }
    ml_list items = nullptr;
    ASSERT_EQ(str_convert_string_to_list_with_sep(nullptr, ';', &items), 1);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items[0], nullptr);
    ml_free(items);
}

TEST(ListTextTest, PackCommandLine) {
    char* argv[] = {const_cast<char*>("prog"), const_cast<char*>("-a"), const_cast<char*>("b c")};
    char* line = str_pack_command_line(3, argv, "");
    EXPECT_STREQ(line, "-a b c ");
    cv_free(&line);
    line = str_pack_command_line(1, argv, "help");
    EXPECT_STREQ(line, "help");
    cv_free(&line);
}

// ---- small edits and tests ----

TEST(EditTest, InPlaceEdits) {
    char trim[] = "  a b  ";
    EXPECT_STREQ(str_trim(trim), "a b");
    char crlf[] = "line \r\n\r\n";
    EXPECT_STREQ(str_trim_end_crlf(crlf), "line");
    char nl[] = "x\n\n";
    EXPECT_STREQ(str_remove_nl(nl), "x");
    char signs[] = "a\\b\\\\";
    EXPECT_EQ(str_remove_end_sign(signs, '\\'), 1);
    EXPECT_STREQ(signs, "a\\b");
    EXPECT_EQ(str_remove_end_sign(nullptr, '\\'), 0);
    char up[] = "ab\xc3\xa9z1";
    EXPECT_EQ(str_up_string(up), 1);
    EXPECT_STREQ(up, "AB\xc3\xa9Z1");
    char chars[] = "a/b/c";
    str_replace_char_in_string(chars, '/', '\\');
    EXPECT_STREQ(chars, "a\\b\\c");
    char set[] = "a:b*c";
    int replaced = -1;
    EXPECT_EQ(str_replace_charset_in_string(set, ":*", '_', &replaced), 1);
    EXPECT_STREQ(set, "a_b_c");
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(str_replace_charset_in_string(set, "", '_', &replaced), 1);
    EXPECT_EQ(replaced, 0);
    err_clear_error_stack();
    EXPECT_EQ(str_replace_charset_in_string(set, nullptr, '_', &replaced), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("sCharSet"));
}

TEST(EditTest, CatWithRealloc) {
    char* text = nullptr;
    size_t size = 0;
    ASSERT_EQ(str_cat_with_realloc(&text, "abc", &size), 1);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(size, 103u);
    std::string big(200, 'x');
    ASSERT_EQ(str_cat_with_realloc(&text, big.c_str(), &size), 1);
    EXPECT_EQ(text, "abc" + big);
    EXPECT_EQ(size, 303u);
    ASSERT_EQ(str_cat_with_realloc(&text, "d", &size), 1);
    EXPECT_EQ(size, 303u);
    cv_free(&text);
}

TEST(CompareTest, HeadsTailsAndCase) {
    EXPECT_EQ(str_match_head("Prefix.rest", "prefix", 0), 1);
    EXPECT_EQ(str_match_head("Prefix.rest", "prefix", 1), 0);
    EXPECT_EQ(str_match_head("ab", "abc", 1), 0);
    EXPECT_EQ(str_match_tail("file.TXT", ".txt", 0), 1);
    EXPECT_EQ(str_match_tail("file.TXT", ".txt", 1), 0);
    EXPECT_EQ(str_is_empty(nullptr), 1);
    EXPECT_EQ(str_is_empty(""), 1);
    EXPECT_EQ(str_is_not_empty("x"), 1);
    EXPECT_EQ(strcmp_with_case_sensitive_option("a", "\xe9", 1), -1);  // bytes unsigned
    EXPECT_EQ(strcmp_with_case_sensitive_option("b", "a", 1), 1);
    EXPECT_EQ(strcmp_with_case_sensitive_option("ABC", "abc", 0), 0);
    EXPECT_EQ(str_char_in_string('b', "abc"), 1);
    EXPECT_EQ(str_char_in_string('z', "abc"), 0);
    EXPECT_EQ(str_count_nl_in_string("a\nb\n"), 2);
    EXPECT_EQ(str_count_nl_in_string(nullptr), 0);

    const char* text = "Hello World";
    EXPECT_EQ(stristr(text, "WORLD"), text + 6);
    EXPECT_EQ(stristr(text, "worlds"), nullptr);
    EXPECT_EQ(stristr(text, ""), nullptr);
    err_clear_error_stack();
    EXPECT_EQ(stristr(nullptr, "x"), nullptr);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("String To Search"));
}

TEST(NumberTest, ThreadBuffers) {
    EXPECT_STREQ(str_ltoa(-42), "-42");
    EXPECT_STREQ(str_dtoa(1.5), "1.500000");
    std::string huge = str_dtoa(1e300);
    EXPECT_EQ(huge.size(), 301u + 7u);
    EXPECT_EQ(huge.substr(0, 2), "10");
    EXPECT_DOUBLE_EQ(str_atof("2.25"), 2.25);
    EXPECT_DOUBLE_EQ(str_atod("-1e3"), -1000.0);
    EXPECT_EQ(str_atol("123abc"), 123);

    const unsigned char address[] = {192, 168, 0, 1, 9, 9, 9, 9, 9, 9};
    EXPECT_STREQ(str_conv_addr_to_string(address, 4), "192.168.0.1");
    EXPECT_STREQ(str_conv_addr_to_string(address, 10), "192.168.0.1.9.9.9.9");

    const char* mine = str_ltoa(7);
    std::thread([] { EXPECT_STREQ(str_ltoa(99), "99"); }).join();
    EXPECT_STREQ(mine, "7");
}

// ---- tokens ----

std::vector<std::string> tokens_of(std::string text, int keep_quotes) {
    std::vector<std::string> out;
    EXPECT_EQ(str_init_tokens(text.data()), 1);
    for (const char* token; (token = str_get_next_token(keep_quotes)) != nullptr;) {
        out.emplace_back(token);
        if (out.size() > 100) break;
    }
    EXPECT_EQ(str_get_next_token(keep_quotes), nullptr);  // and stays ended
    return out;
}

TEST(TokenTest, PlainQuotesAndCommas) {
    EXPECT_THAT(tokens_of("a, b  \"c d\",e", 0), ElementsAre("a", "b", "c d", "e"));
    EXPECT_THAT(tokens_of("  (x, y)  ", 0), ElementsAre("x", "y"));
    EXPECT_THAT(tokens_of("a\\,b \\\"q", 0), ElementsAre("a\\,b", "\\\"q"));
    EXPECT_THAT(tokens_of("\"in \\\"side\\\\\" x", 0), ElementsAre("in \"side\\", "x"));
    EXPECT_THAT(tokens_of("\"a,b\",,c", 0), ElementsAre("a,b", "", "c"));
    EXPECT_THAT(tokens_of("\"open", 0), ElementsAre("open"));
    EXPECT_THAT(tokens_of("", 0), IsEmpty());
}

TEST(TokenTest, KeepQuotes) {
    EXPECT_THAT(tokens_of("\"c d\",e", 1), ElementsAre("\"c d\"", "e"));
    EXPECT_THAT(tokens_of("\"a\\\" b\" c", 1), ElementsAre("\"a\\\" b\"", "c"));
    EXPECT_THAT(tokens_of("\"a\\\\\" b", 1), ElementsAre("\"a\\\\\"", "b"));
    EXPECT_THAT(tokens_of("\"open x", 1), ElementsAre("\"open x\""));
}

TEST(TokenTest, LongTokensAndNoInit) {
    std::string word(2000, 'w');
    EXPECT_THAT(tokens_of(word + " b", 0), ElementsAre(word, "b"));
    std::thread([] { EXPECT_EQ(str_get_next_token(0), nullptr); }).join();
    EXPECT_EQ(str_init_tokens(nullptr), 0);
}

// ---- escapes ----

TEST(EscapeTest, CommandLineForms) {
    EXPECT_STREQ(str_re_escape("a\"b\tc\nd\\e"), "a\\\"b\\\tc\\\nd\\\\e");
    EXPECT_STREQ(str_re_escape_intern("say \"hi\""), "say \\\\\\\"hi\\\\\\\"");
    EXPECT_STREQ(str_handle_double_spaces("a  b"), "a\\ \\ b");
    EXPECT_STREQ(str_wrap_for_cli("say hi", 0), "\\\"say\\ hi\\\"");
    EXPECT_STREQ(str_wrap_for_cli("x", 1), "\"\\\"x\\\"\"");
    EXPECT_STREQ(str_handle_double_spaces(str_handle_double_spaces("a b")), "a\\\\ b");
    err_clear_error_stack();
    EXPECT_EQ(str_wrap_for_cli(nullptr, 0), nullptr);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("str_to_wrap"));
}

// ---- lines ----

class LineTest : public ::testing::Test {
  protected:
    FILE* open_with(const std::string& content) {
        std::string path = dir_.file("lines.txt");
        vxtest::write_file(path, content);
        FILE* stream = std::fopen(path.c_str(), "re");
        EXPECT_NE(stream, nullptr);
        return stream;
    }

    static std::vector<std::string> all_lines(FILE* stream, bool plain) {
        std::vector<std::string> out;
        for (;;) {
            char* line = reinterpret_cast<char*>(&out);
            int ok =
                plain ? str_read_next_plain_line(stream, &line) : str_read_next_line(stream, &line);
            EXPECT_EQ(ok, 1);
            if (line == nullptr) break;
            out.emplace_back(line);
            cv_free(&line);
        }
        std::fclose(stream);
        return out;
    }

    vxtest::TempDir dir_;
};

TEST_F(LineTest, LongLinesContinuationsAndCrlf) {
    std::string long_line(600, 'x');
    std::string content = long_line + "\nfirst \\\nsecond\nwin\r\nc\\\r\nd\r\nlast";
    EXPECT_THAT(all_lines(open_with(content), false),
                ElementsAre(long_line, "first \\\nsecond", "win", "c\\\nd", "last"));
    EXPECT_THAT(all_lines(open_with(content), true),
                ElementsAre(long_line, "first \\", "second", "win", "c\\", "d", "last"));
    EXPECT_THAT(all_lines(open_with(""), false), IsEmpty());
    EXPECT_THAT(all_lines(open_with("\n\n"), false), ElementsAre("", ""));
}

TEST_F(LineTest, ReadErrorIsReported) {
    std::string path = dir_.file("write_only.txt");
    FILE* stream = std::fopen(path.c_str(), "we");
    ASSERT_NE(stream, nullptr);
    char* line = nullptr;
    err_clear_error_stack();
    EXPECT_EQ(str_read_next_line(stream, &line), 0);
    EXPECT_EQ(line, nullptr);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("WU_"));
    std::fclose(stream);
    EXPECT_EQ(str_read_next_line(nullptr, &line), 0);
}

// ---- replacing ----

TEST(ReplaceTest, Cases) {
    struct Case {
        const char* text;
        const char* old_text;
        const char* new_text;
        int case_sensitive;
        const char* expected;  // NULL: nothing replaced
    };
    const Case cases[] = {
        {"abcde", "c", "X", 1, "abXde"},     {"ab", "c", "X", 1, nullptr},
        {"aaaa", "aa", "b", 1, "bb"},        {"xAbyab", "ab", "<>", 0, "x<>y<>"},
        {"xAbyab", "ab", "<>", 1, "xAby<>"}, {"a.b.c", ".", "", 1, "abc"},
        {"same", "a", "a", 1, nullptr},      {"", "a", "b", 1, nullptr},
        {"abc", "", "b", 1, nullptr},
    };
    for (const auto& c : cases) {
        char sentinel = 0;
        char* result = &sentinel;
        int replaced = -1;
        ASSERT_EQ(str_replace_string_in_string(c.text, &result, c.old_text, c.new_text,
                                               c.case_sensitive, &replaced),
                  1);
        if (c.expected == nullptr) {
            EXPECT_EQ(replaced, 0) << c.text;
            EXPECT_EQ(result, &sentinel) << c.text;
        } else {
            EXPECT_EQ(replaced, 1) << c.text;
            EXPECT_STREQ(result, c.expected);
        }
    }
}

TEST(ReplaceTest, ChainedOnItsOwnResultAndNullArguments) {
    char* first = nullptr;
    int replaced = 0;
    ASSERT_EQ(str_replace_string_in_string("a-b-c", &first, "-", "--", 1, &replaced), 1);
    char* second = nullptr;
    ASSERT_EQ(
        str_replace_string_in_string(first, &second, "b", "BBBBBBBBBBBBBBBBBBBB", 1, &replaced), 1);
    EXPECT_STREQ(second, "a--BBBBBBBBBBBBBBBBBBBB--c");

    err_clear_error_stack();
    EXPECT_EQ(str_replace_string_in_string("x", &first, nullptr, "y", 1, &replaced), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("sOld"));
}

// ---- password prompt ----

// Standard input on a pseudo-terminal for the fixture's lifetime.
class PasswordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        saved_stdin_ = dup(STDIN_FILENO);
        ASSERT_EQ(dup2(slave_, STDIN_FILENO), STDIN_FILENO);
    }

    void TearDown() override {
        dup2(saved_stdin_, STDIN_FILENO);
        close(saved_stdin_);
        close(slave_);
        close(master_);
    }

    bool echo_on() const {
        termios mode{};
        tcgetattr(slave_, &mode);
        return (mode.c_lflag & ECHO) != 0;
    }

    // Waits (bounded) until the prompt has switched the echo off.
    bool wait_for_echo_off() const {
        for (int i = 0; i < 1000 && echo_on(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return !echo_on();
    }

    std::string echoed() const {
        std::string out;
        fcntl(master_, F_SETFL, O_NONBLOCK);
        char buffer[512];
        for (ssize_t got; (got = read(master_, buffer, sizeof buffer)) > 0;)
            out.append(buffer, got);
        return out;
    }

    std::string type_password(const std::string& line) {
        std::string word;
        std::thread prompt([&] { word = getpass("Password: "); });
        EXPECT_TRUE(wait_for_echo_off());
        EXPECT_EQ(write(master_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        prompt.join();
        return word;
    }

    int master_ = -1, slave_ = -1, saved_stdin_ = -1;
};

TEST_F(PasswordTest, ReadsOneWordWithoutEchoAndRestoresTheMode) {
    ASSERT_TRUE(echo_on());
    EXPECT_EQ(type_password("s3cr$t rest of line\n"), "s3cr$t");
    EXPECT_TRUE(echo_on());
    EXPECT_THAT(echoed(), ::testing::Not(HasSubstr("s3cr$t")));
}

TEST_F(PasswordTest, WordIsCutAt107Characters) {
    std::string word(200, 'k');
    EXPECT_EQ(type_password(word + "\n"), word.substr(0, 107));
    EXPECT_EQ(type_password("next\n"), "next");  // the cut rest did not stay behind
}

TEST_F(PasswordTest, TerminatingSignalRestoresTheEcho) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        getpass("Password: ");
        _exit(0);
    }
    ASSERT_TRUE(wait_for_echo_off());
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(echo_on());
}

TEST(PasswordNoTerminalTest, GivesAnEmptyWord) {
    int saved = dup(STDIN_FILENO);
    int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(null_fd, 0);
    dup2(null_fd, STDIN_FILENO);
    char* word = getpass("Password: ");
    dup2(saved, STDIN_FILENO);
    close(saved);
    close(null_fd);
    ASSERT_NE(word, nullptr);
    EXPECT_STREQ(word, "");
}

}  // namespace
