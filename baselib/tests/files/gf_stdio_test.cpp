// C streams and whole files read into a buffer.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "baselib.h"
#include "test_env.h"

namespace {

// The error stack is emptied before each test, so depths and entries counted there come from that
// test alone.
class GfStdioTest : public ::testing::Test {
  protected:
    void SetUp() override { err_clear_error_stack(); }
    vxtest::TempDir dir;
};

// FD_CLOEXEC makes the kernel close the descriptor when the process runs another program, so a
// child program does not inherit it.
bool close_on_exec(FILE* stream) {
    return (fcntl(fileno(stream), F_GETFD) & FD_CLOEXEC) != 0;
}

TEST_F(GfStdioTest, OpenersCreateAppendAndNeverLeakToChildren) {
    std::string name = dir.file("log: ü.txt");
    FILE* stream = gf_noninheritfopen(name.c_str(), "a+");
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(close_on_exec(stream));
    fputs("one\n", stream);
    fclose(stream);
    // The second "a+" must write behind the first line; an opener that truncated would leave only
    // "two".
    stream = gf_noninheritfopen(name.c_str(), "a+");
    fputs("two\n", stream);
    fclose(stream);
    EXPECT_EQ(vxtest::read_file(name), "one\ntwo\n");

    // The file already exists, which "r", "rb" and "r+" need. Each stream is closed before the
    // next mode is tried.
    const char* modes[] = {"w", "r", "wb", "rb", "r+", "ab"};
    for (const char* mode : modes) {
        stream = gf_noninherit_wfopen(name.c_str(), mode);
        ASSERT_NE(stream, nullptr) << mode;
        EXPECT_TRUE(close_on_exec(stream)) << mode;
        fclose(stream);
    }
    EXPECT_EQ(gf_noninheritfopen(dir.file("missing").c_str(), "r"), nullptr);
    EXPECT_EQ(gf_noninheritfopen(name.c_str(), "q"), nullptr);
    // These openers report a missing file and the unknown mode "q" by the null pointer alone,
    // unlike gf_fopen below, which also fills the error stack.
    EXPECT_EQ(err_get_stack_depth(), 0);
}

TEST_F(GfStdioTest, FopenReportsAndFcloseChecks) {
    std::string missing = dir.file("missing");
    EXPECT_EQ(gf_fopen(missing.c_str(), "r"), nullptr);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_OPEN);
    // Entry 0 is the library's code and entry 1 the system's reason, 2 for no such file.
    EXPECT_THAT(err_get_error_text(1), ::testing::StartsWith("LNX_2 "));

    FILE* stream = gf_fopen(dir.file("new").c_str(), "w");
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(close_on_exec(stream));
    EXPECT_EQ(gf_fclose(stream), 1);
    EXPECT_EQ(gf_fclose(nullptr), 0);
}

// The file has 3 + 4 + 5 = 12 bytes. Text mode drops the carriage return of each of the three
// lines and gives 9; binary mode gives all 12.
TEST_F(GfStdioTest, WholeFileInTextAndBinaryMode) {
    std::string name = dir.file("three lines");
    vxtest::write_file(name, "a\r\nbb\r\nccc\r\n");
    char* buffer = nullptr;
    int32_t length = -1;
    ASSERT_EQ(gf_plain_file_to_buffer(name.c_str(), 0, &buffer, &length), 1);
    EXPECT_EQ(length, 12 - 3);
    EXPECT_STREQ(buffer, "a\nbb\nccc\n");
    // The caller owns the buffer and releases it with free, here before the next call overwrites
    // the pointer.
    free(buffer);
    ASSERT_EQ(gf_plain_file_to_buffer(name.c_str(), 1, &buffer, &length), 1);
    EXPECT_EQ(length, 12);
    EXPECT_EQ(std::string(buffer, length), "a\r\nbb\r\nccc\r\n");
    // A NUL follows the data but is not counted in the length.
    EXPECT_EQ(buffer[length], '\0');
    free(buffer);
}

TEST_F(GfStdioTest, WholeFileFailures) {
    std::string empty = dir.file("empty");
    vxtest::write_file(empty, "");
    // The pointer starts as a non-null dummy, so the null check below proves that the failing call
    // cleared it. An empty file counts as a read failure.
    char* buffer = reinterpret_cast<char*>(1);
    int32_t length = -1;
    EXPECT_EQ(gf_plain_file_to_buffer(empty.c_str(), 1, &buffer, &length), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_READ);
    EXPECT_EQ(buffer, nullptr);

    EXPECT_EQ(gf_plain_file_to_buffer(dir.file("missing").c_str(), 1, &buffer, &length), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_GETINFO);

    EXPECT_EQ(gf_plain_file_to_buffer(empty.c_str(), 1, nullptr, &length), 0);
    EXPECT_STREQ(err_get_error_text(0),
                 "invalid function parameter (<gf_plain_file_to_buffer>/<buffer>)");
    EXPECT_EQ(gf_plain_file_to_buffer(empty.c_str(), 1, &buffer, nullptr), 0);
    EXPECT_STREQ(err_get_error_text(0),
                 "invalid function parameter (<gf_plain_file_to_buffer>/<buffer_size>)");
}

}  // namespace
