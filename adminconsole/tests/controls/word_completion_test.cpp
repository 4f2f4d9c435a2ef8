// The word-completing edit's rules without its window: the word list and
// its byte compares, the cycling of completions, the word before the caret,
// the learning trims and the list's height.
#include "core/controls/word_completion.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

CompletionWords Words(std::initializer_list<const char*> words) {
    CompletionWords list;
    for (const char* word : words) list.AddWord(CString::FromUTF8(word));
    return list;
}

TEST(WordCompletion, AddsInOrderWithoutCopies) {
    CompletionWords list = Words({"beta", "alpha", "Gamma"});
    EXPECT_EQ(list.Words(), (std::vector<CString>{"alpha", "beta", "Gamma"}));
    EXPECT_EQ(list.AddWord(""), 0);
    EXPECT_EQ(list.AddWord("Alpha"), 0);  // without case, alpha is stored
    EXPECT_EQ(list.ContainsWord("BETA"), 1);
    EXPECT_EQ(list.ContainsWord("delta"), 0);
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.ContainsWord("BETA"), 0);

    // Only ASCII letters fold: É and é are different bytes.
    CompletionWords accents = Words({"\xc3\x89t\xc3\xa9"});
    EXPECT_EQ(accents.ContainsWord(CString::FromUTF8("\xc3\xa9t\xc3\xa9")), 0);
    EXPECT_LT(CompareWords("abc", "ABD", false), 0);
    EXPECT_GT(CompareWords("abc", "ab", false), 0);
    EXPECT_EQ(CompareWordPrefix("ALPHA", "alps", 3, false), 0);
    EXPECT_NE(CompareWordPrefix("ALPHA", "alps", 3, true), 0);
}

TEST(WordCompletion, CompletionsCycle) {
    CompletionWords list = Words({"alpha", "alps", "beta"});
    std::vector<CString> matches;
    EXPECT_EQ(list.FindMatches("al", "", &matches), "pha");
    EXPECT_EQ(matches, (std::vector<CString>{"alpha", "alps"}));
    EXPECT_EQ(list.FindMatches("al", "pha", &matches), "ps");
    EXPECT_EQ(list.FindMatches("al", "ps", &matches), "pha");
    EXPECT_EQ(list.FindMatches("AL", "", &matches), "pha");
    EXPECT_EQ(list.FindMatches("x", "", &matches), "");
    EXPECT_TRUE(matches.empty());
    list.FindMatches("", "", &matches);  // an empty prefix matches every word
    EXPECT_EQ(matches.size(), 3u);

    CompletionWords single = Words({"alpha"});
    EXPECT_EQ(single.FindMatches("al", "", &matches), "pha");
    EXPECT_EQ(single.FindMatches("al", "pha", &matches), "");
    EXPECT_EQ(single.FindMatches("al", "", &matches), "pha");
}

TEST(WordCompletion, WordBeforeTheCaret) {
    struct Case {
        const char* line;
        long caret;
        const char* word;
    };
    const Case cases[] = {
        {"say al", 6, "al"}, {"say al more", 6, "al"}, {"say ", 4, ""},
        {"word", 0, ""},     {"(foo", 4, "(foo"},      {"a\tb c", 3, "a\tb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WordBeforeCaret(c.line, c.caret), c.word) << c.line << "@" << c.caret;
}

TEST(WordCompletion, LearningTrims) {
    EXPECT_EQ(TrimForLearning("(foo)"), "foo");
    EXPECT_EQ(TrimForLearning("[x]"), "");
    EXPECT_EQ(TrimForLearning("1234"), "");
    EXPECT_EQ(TrimForLearning("a1b"), "a1b");
    EXPECT_EQ(TrimForLearning(CString::FromUTF8("\"\xc3\xa9t\xc3\xa9\"")),
              CString::FromUTF8("\xc3\xa9t\xc3\xa9"));  // Unicode letters count
    EXPECT_EQ(TrimDoubleClicked("call() = "), "call");
    EXPECT_EQ(TrimDoubleClicked("(x"), "(x");
    EXPECT_EQ(MatchListRows(12), 10);
    EXPECT_EQ(MatchListRows(3), 4);
}

}  // namespace
