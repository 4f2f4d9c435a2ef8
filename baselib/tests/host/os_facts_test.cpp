// Operating system facts of a host that is not Windows.
#include "baselib/os_facts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "baselib.h"

namespace {

TEST(OsFacts, NoWindowsVersionAnswersYes) {
    int (*const questions[])(int*) = {sys_os_IsNT4, sys_os_IsW2K, sys_os_IsXP, sys_os_IsWin2003,
                                      sys_os_get_service_pack};
    for (auto question : questions) {
        int answer = 99;
        EXPECT_EQ(question(&answer), 1);
        EXPECT_EQ(answer, 0);
    }
    int build = 1234;
    EXPECT_EQ(sys_os_get_build_number(&build), 1);
    EXPECT_EQ(build, 1234);
    char product[SYS_OS_PRODUCT_TYPE_SIZE] = "Server";
    EXPECT_EQ(sys_os_get_os_product_type(product), 1);
    EXPECT_STREQ(product, "");
}

TEST(OsFacts, NullAnswersNameTheFunctionAndTheAnswer) {
    struct Case {
        int (*call)();
        const char* entry;
    } cases[] = {
        {[] { return sys_os_IsNT4(nullptr); }, "(<sys_os_IsNT4>/<is_NT4>)"},
        {[] { return sys_os_IsWin2003(nullptr); }, "(<sys_os_IsWin2003>/<is_Win2003>)"},
        {[] { return sys_os_get_build_number(nullptr); },
         "(<sys_os_get_build_number>/<build_number>)"},
        {[] { return sys_os_get_os_product_type(nullptr); },
         "(<sys_os_get_product_type>/<service_pack>)"},
    };
    for (const auto& c : cases) {
        err_clear_error_stack();
        EXPECT_EQ(c.call(), 0) << c.entry;
        EXPECT_THAT(err_get_error_msg(), ::testing::HasSubstr(c.entry));
    }
}

}  // namespace
