// System error texts and error classes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "baselib.h"

using ::testing::StartsWith;

namespace {

// Checks how system error numbers become texts with a leading code word such as LNX_13, and how
// error texts on the stack are sorted into classes. The class cases push ready-made texts, so they
// can use code words of other systems that never occur here. The last test takes the way through
// errno instead.
TEST(SystemMessageTest, CodeWordAndWording) {
    EXPECT_EQ(std::string(get_system_error_message(EACCES, SYSMSG_SYSTEM)),
              std::string("LNX_13 ") + std::strerror(EACCES));
    EXPECT_EQ(std::string(get_system_error_message(ENOENT, SYSMSG_CRT)),
              std::string("WU_2 ") + std::strerror(ENOENT));
    EXPECT_EQ(std::string(get_system_error_message(ECONNREFUSED, SYSMSG_SOCKET)),
              "LNX_111 Connection refused");
    // No number is passed, so the text depends on errno at the moment of the call.
    errno = EPERM;
    EXPECT_THAT(sm_get_last_sys_message(), StartsWith("LNX_1 "));
}

// The classes field is a set of bits, and expected is 1 when at least one of them fits the text.
struct ClassCase {
    const char* text;
    int classes;
    int expected;
};

class ErrorClassTest : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ErrorClassTest, MatchesWholeCodeWords) {
    const ClassCase& c = GetParam();
    // Setting, not adding, empties the stack first, so each case is judged by its own text alone.
    err_set_error(ERR_SYS_ERRMSG, c.text);
    EXPECT_EQ(is_error_type_error(c.classes), c.expected) << c.text;
}

// Code words must match in full: LNX_28 begins with LNX_2 and W_2221 with W_2, yet neither means a
// missing file. The W_2221 row asks for two classes, and the user class alone is enough for a 1.
INSTANTIATE_TEST_SUITE_P(
    Classes, ErrorClassTest,
    ::testing::Values(
        ClassCase{"LNX_2 No such file or directory", SYSMSG_CLASS_FILE_NOT_FOUND, 1},
        ClassCase{"LNX_28 No space left on device", SYSMSG_CLASS_FILE_NOT_FOUND, 0},
        ClassCase{"LNX_13 Permission denied", SYSMSG_CLASS_ACCESS_DENIED, 1},
        ClassCase{"LNX_13 Permission denied", SYSMSG_CLASS_FILE_NOT_FOUND, 0},
        ClassCase{"WU_2 No such file or directory", SYSMSG_CLASS_FILE_NOT_FOUND, 1},
        ClassCase{"W_32 The process cannot access the file", SYSMSG_CLASS_SHARING_VIOLATION, 1},
        ClassCase{"W_32 The process cannot access the file", SYSMSG_CLASS_FILE_NOT_FOUND, 0},
        ClassCase{"W_2221 The user name could not be found",
                  SYSMSG_CLASS_USER_NOT_FOUND | SYSMSG_CLASS_FILE_NOT_FOUND, 1},
        ClassCase{"AIX_19 No such device", SYSMSG_CLASS_DEVICE_NOT_FOUND, 1},
        ClassCase{"name is NOUNICOD here", SYSMSG_CLASS_NO_UNICODE_NAME, 1}));

TEST(ErrorClassTest, AccessAndNotFoundDecideByClass) {
    errno = EACCES;
    err_set_system_error(0);
    EXPECT_EQ(is_access_error(0, 0), 1);
    EXPECT_EQ(is_file_not_found_error(1, 1), 0);
    errno = ENOENT;
    err_set_system_error(0);
    EXPECT_EQ(is_file_not_found_error(0, 0), 1);
    err_clear_error_stack();
    // The answer comes from the stack, so clearing it ends the match even though ENOENT was the
    // last error raised.
    EXPECT_EQ(is_file_not_found_error(0, 0), 0);
}

}  // namespace
