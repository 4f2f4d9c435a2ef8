// Confirmation prompt on standard input and output.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"
#include "test_env.h"

namespace {

class ConfirmTest : public ::testing::Test {
  protected:
    // Answers the questions from `input` and returns what was printed.
    std::string ask(const std::string& input, const std::vector<const char*>& allowed,
                    std::vector<char>* answers) {
        vxtest::write_file(dir_.file("input"), input);
        EXPECT_NE(std::freopen(dir_.file("input").c_str(), "r", stdin), nullptr);
        vxtest::StreamCapture out(1);
        for (const char* letters : allowed) answers->push_back(fs_confirm("Go on?", letters));
        return out.stop();
    }
    vxtest::TempDir dir_;
};

TEST_F(ConfirmTest, SingleAnswers) {
    struct Case {
        const char* input;
        char answer;
    } cases[] = {
        {"\n", 'n'},        // empty line: the default
        {"", 'n'},          // end of input: the default
        {"y\n", 'y'},       //
        {"Yes\n", 'y'},     // lower-cased, rest of line ignored
        {"x?\n y\n", 'y'},  // letters not allowed are skipped, line ends too
        {"xz", 'n'},        // nothing allowed before the end: the default
    };
    for (const Case& c : cases) {
        fs_init_confirm('n', 'n');
        std::vector<char> answers;
        std::string shown = ask(c.input, {"ynqa"}, &answers);
        EXPECT_EQ(shown, "Go on? [n] ") << c.input;
        EXPECT_EQ(answers.at(0), c.answer) << c.input;
        EXPECT_EQ(fs_last_confirm_char(), c.answer) << c.input;
    }
}

TEST_F(ConfirmTest, RestOfTheLineIsDroppedButNotTheNextLine) {
    fs_init_confirm('y', 'n');
    std::vector<char> answers;
    ask("no thanks\n\nq\n", {"yn", "yn", "qy"}, &answers);
    EXPECT_EQ(answers, (std::vector<char>{'n', 'y', 'q'}));
}

TEST_F(ConfirmTest, AnswerForAllHoldsUntilTheNextInit) {
    fs_init_confirm('n', 'n');
    std::vector<char> answers;
    std::string shown = ask("ay\nn\n", {"ayn", "ayn", "ayn"}, &answers);
    EXPECT_EQ(answers, (std::vector<char>{'y', 'y', 'y'}));
    EXPECT_EQ(shown, "Go on? [n] ");  // asked once
    EXPECT_EQ(fs_last_confirm_char(), 'a');

    fs_init_confirm('n', 'n');
    EXPECT_EQ(fs_last_confirm_char(), '*');
    answers.clear();
    ask("n\n", {"ayn"}, &answers);
    EXPECT_EQ(answers, (std::vector<char>{'n'}));
}

TEST_F(ConfirmTest, AllWithoutAnAllowedLetterKeepsTheInitialAnswer) {
    fs_init_confirm('n', 'q');
    std::vector<char> answers;
    ask("a\n", {"anq", "anq"}, &answers);
    EXPECT_EQ(answers, (std::vector<char>{'q', 'q'}));
}

TEST_F(ConfirmTest, EachThreadHasItsOwnAnswers) {
    fs_init_confirm('n', 'y');
    std::vector<char> answers;
    ask("a\n", {"any"}, &answers);
    ASSERT_EQ(fs_last_confirm_char(), 'a');
    char other_last = 0;
    std::thread([&] { other_last = fs_last_confirm_char(); }).join();
    EXPECT_EQ(other_last, '*');
}

}  // namespace
