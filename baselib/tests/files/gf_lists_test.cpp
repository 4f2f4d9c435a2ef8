// Directory listings, path pieces, whole-file CRCs and the log check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "baselib.h"
#include "test_env.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Checks the library's directory listings, path splitting, whole-file CRC and log inspection
// against small files built in a temporary directory. The fixture empties the error stack before a
// test, so that depth and text checks see just what that test caused. The path-piece tests work on
// strings alone and use no fixture, while the CRC tests derive from this one to reuse its
// directory. Results come back through out parameters, which the tests often seed with impossible
// values to tell "written" from "left alone".
class GfListsTest : public ::testing::Test {
  protected:
    void SetUp() override { err_clear_error_stack(); }
    vxtest::TempDir dir;
};

// Directory order is not fixed, so the names are split and sorted before a comparison. For
// "a\nb\n" the loop cuts at 1 and 3 and leaves start at 4, the text's size; a last name without
// its line end would leave start short of it. Empty text gives no lines.
std::vector<std::string> sorted_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "every name ends with a line end";
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The return value says whether the question could be answered, and the flag holds the answer. A
// missing file, a missing directory and a plain file used as a directory ("one/f") are all
// answered with flag 0, not failures.
TEST_F(GfListsTest, ExistsNotEmpty) {
    vxtest::write_file(dir.file("empty"), "");
    vxtest::write_file(dir.file("one"), "x");
    struct Case {
        std::string name;
        int flag;
    } cases[] = {{dir.file("missing"), 0},
                 {dir.file("nodir/f"), 0},
                 {dir.file("one/f"), 0},
                 {dir.file("empty"), 0},
                 {dir.file("one"), 1}};
    for (const Case& c : cases) {
        // Neither 0 nor 1, so a call that forgets to write the flag fails the comparison.
        int flag = -1;
        EXPECT_EQ(gf_user_file_exists_not_empty(c.name.c_str(), &flag), 1) << c.name;
        EXPECT_EQ(flag, c.flag) << c.name;
    }
    // A "no" answer must not leave an error behind for later callers to find.
    EXPECT_EQ(err_get_stack_depth(), 0);

    int flag = -1;
    EXPECT_EQ(gf_user_file_exists_not_empty(nullptr, &flag), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("file_name"));
}

TEST_F(GfListsTest, LogCheckPrefersTheLogsText) {
    std::string log = dir.file("cmd.log");
    err_add_text_error("the command failed");

    // An empty log has nothing better to offer, so the error already on the stack is kept.
    vxtest::write_file(log, "");
    gf_check_error_in_log(log.c_str());
    EXPECT_EQ(err_get_stack_depth(), 1);
    EXPECT_STREQ(err_get_error_text(0), "the command failed");

    // The log's text takes the place of the earlier error: the depth stays 1 instead of growing to
    // 2. CR LF pairs come out as single line feeds.
    vxtest::write_file(log, "line one\r\nline two\r\n");
    gf_check_error_in_log(log.c_str());
    EXPECT_EQ(err_get_stack_depth(), 1);
    EXPECT_STREQ(err_get_error_text(0), "line one\nline two\n");

    gf_check_error_in_log("");  // nothing to check: the stack stays
    EXPECT_STREQ(err_get_error_text(0), "line one\nline two\n");
}

TEST_F(GfListsTest, ListingAsBufferAndArray) {
    std::string sub = dir.file("d");
    mkdir(sub.c_str(), 0755);
    vxtest::write_file(sub + "/a", "1");
    vxtest::write_file(sub + "/b", "2");
    mkdir((sub + "/c").c_str(), 0755);

    char* buffer = nullptr;
    int32_t length = 0;
    ASSERT_EQ(gf_get_file_list_as_buffer(sub.c_str(), &buffer, &length, 0), 1);
    // Three one-letter names with a line feed after each: 3 * 2 = 6. The length leaves out the
    // terminating null that sorted_lines relies on.
    EXPECT_EQ(length, 6);
    EXPECT_THAT(sorted_lines(buffer), ElementsAre("a", "b", "c"));
    std::free(buffer);

    // The last argument 1 asks for names with their directory. The search path now ends in a
    // slash, which must not be doubled in the results.
    ASSERT_EQ(gf_get_file_list_as_buffer((sub + "/").c_str(), &buffer, &length, 1), 1);
    EXPECT_THAT(sorted_lines(buffer), ElementsAre(sub + "/a", sub + "/b", sub + "/c"));
    std::free(buffer);

    char** list = nullptr;
    int count = 0;
    ASSERT_EQ(gf_get_file_list(sub.c_str(), &list, &count, 0), 1);
    // The count is one more than the three names because an empty string closes the list, and a
    // null pointer follows it. The empty string is an allocation too, so the loop below frees
    // count entries and then the array.
    ASSERT_EQ(count, 4);
    EXPECT_STREQ(list[3], "");
    EXPECT_EQ(list[4], nullptr);
    for (int i = 0; i < count; ++i) std::free(list[i]);
    std::free(list);
}

TEST_F(GfListsTest, ListingOfEmptyMissingAndNonDirectories) {
    std::string empty = dir.file("empty");
    mkdir(empty.c_str(), 0755);
    // A non-null seed proves that the call itself stores the null pointer for an empty directory.
    // That outcome is a success with nothing to free.
    char* buffer = reinterpret_cast<char*>(1);
    int32_t length = -1;
    EXPECT_EQ(gf_get_file_list_as_buffer(empty.c_str(), &buffer, &length, 0), 1);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 0);
    char** list = reinterpret_cast<char**>(1);
    int count = -1;
    EXPECT_EQ(gf_get_file_list(empty.c_str(), &list, &count, 1), 1);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);

    // Three distinct failures: a path that does not exist, a path that is a file, and an empty
    // path, which is reported as a bad search_path.
    EXPECT_EQ(gf_get_file_list_as_buffer(dir.file("none").c_str(), &buffer, &length, 0), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("no files matching filespec"));
    vxtest::write_file(dir.file("f"), "x");
    EXPECT_EQ(gf_get_file_list_as_buffer(dir.file("f").c_str(), &buffer, &length, 0), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("directory does not exist"));
    EXPECT_EQ(gf_get_file_list_as_buffer("", &buffer, &length, 0), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("search_path"));
}

// Feeding a result back in as the next base walks from a directory towards the file. The base may
// lack its trailing separator. Once just the file name remains the call still returns 1 but with
// an empty piece, and a base equal to the full path returns 0.
TEST(GfPathPieces, NextPartialPathWalksDown) {
    struct Case {
        const char* base;
        int result;
        const char* piece;
    } cases[] = {
        {"C:\\a", 1, "C:\\a\\b\\"},
        {"C:\\a\\b\\", 1, "C:\\a\\b\\c\\"},
        {"C:\\a\\b\\c\\", 1, ""},
        {"C:\\a\\b\\c\\f.txt", 0, ""},
    };
    const char* full = "C:\\a\\b\\c\\f.txt";
    for (const Case& c : cases) {
        char out[64] = "unchanged";
        EXPECT_EQ(gf_get_next_partial_path(c.base, full, out, '\\'), c.result) << c.base;
        if (c.result == 1) {
            EXPECT_STREQ(out, c.piece) << c.base;
        }
    }
}

// An element runs up to and including its separator, and a trailing separator starts no further
// element: "docs\src\" has two, "docs\src\a.c" has three. Asking for more than there are, or for
// 0, still returns 1 but sets the result to null; a null path alone returns 0.
TEST(GfPathPieces, FirstElements) {
    struct Case {
        const char* path;
        int n;
        const char* expected;  // nullptr: no result
    } cases[] = {
        {"docs\\src\\", 1, "docs\\"},
        {"docs\\src\\", 2, "docs\\src\\"},
        {"docs\\src\\", 3, nullptr},
        {"docs\\src\\a.c", 3, "docs\\src\\a.c"},
        {"a", 1, "a"},
        {"a", 2, nullptr},
        {"", 1, nullptr},
        {"docs\\src\\", 0, nullptr},
    };
    char* result = nullptr;
    for (const Case& c : cases) {
        ASSERT_EQ(gf_get_n_first_elements_str(c.path, c.n, '\\', &result), 1) << c.path;
        if (c.expected == nullptr) {
            EXPECT_EQ(result, nullptr) << c.path << " " << c.n;
        } else {
            EXPECT_STREQ(result, c.expected) << c.path << " " << c.n;
        }
    }
    EXPECT_EQ(gf_get_n_first_elements_str(nullptr, 1, '\\', &result), 0);
    EXPECT_EQ(result, nullptr);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("fullspec is NULL"));
}

class GfCrcTest : public GfListsTest {
  protected:
    // Runs one CRC through a handle of its own. The crc starts at 12345, so a caller can see from
    // the returned value whether a failed calculation left it untouched.
    int32_t crc_of(const std::string& name, int* result) {
        gf_handle handle = -1;
        EXPECT_EQ(gf_allocate_handle(&handle), 1);
        gf_set_file_name(handle, name.c_str());
        int32_t crc = 12345;
        *result = gf_calc_file_crc(handle, &crc);
        gf_free_handle(handle);
        return crc;
    }
};

TEST_F(GfCrcTest, MatchesOneCallOverTheBytes) {
    std::string data;
    // The cast keeps the low byte, and the i / 13 term shifts the pattern so that blocks of the
    // file differ from one another.
    for (int i = 0; i < 200000; ++i) data += static_cast<char>(i * 7 + i / 13);
    vxtest::write_file(dir.file("big"), data);
    updcrc(nullptr, 0);
    auto expected = static_cast<int32_t>(
        updcrc(reinterpret_cast<const unsigned char*>(data.data()), data.size()));
    int result = 0;
    EXPECT_EQ(crc_of(dir.file("big"), &result), expected);
    EXPECT_EQ(result, 1);

    vxtest::write_file(dir.file("empty"), "");
    EXPECT_EQ(crc_of(dir.file("empty"), &result), 0);
    EXPECT_EQ(result, 1);

    // The missing file returns the seed 12345, unlike the empty file above, whose CRC of 0 is a
    // real result.
    EXPECT_EQ(crc_of(dir.file("missing"), &result), 12345);
    EXPECT_EQ(result, 0);
}

}  // namespace
