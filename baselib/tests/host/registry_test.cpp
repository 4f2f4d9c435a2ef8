// Registry access and command variables through the exported interface.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "baselib.h"
#include "test_env.h"

using ::testing::HasSubstr;

namespace {

class Registry : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        err_clear_error_stack();
        reg_set_user_mode(0);
        new_reg_set_key(nullptr);
    }

    static std::string get(const char* key, const char* name, int root = REG_ROOT_LOCAL_MACHINE) {
        char* data = nullptr;
        uint32_t count = 0;
        if (!new_reg_get_key_value(key, name, &data, &count, root)) return "<failed>";
        std::string text(data, count);
        new_reg_free(&data);
        EXPECT_EQ(data, nullptr);
        return text;
    }
    static int set_text(const char* key, const char* name, const char* text,
                        int root = REG_ROOT_LOCAL_MACHINE) {
        return new_reg_set_key_value(key, name, REG_SZ, text, std::strlen(text) + 1, root, 0);
    }
    std::string store_text(const char* root_file = "HKEY_LOCAL_MACHINE.reg") const {
        return vxtest::read_file(dir_.file("registry") + "/" + root_file);
    }

    vxtest::TempDir dir_;
};

TEST_F(Registry, RelativeKeysLieBelowTheMakersKeyUnlessTheLevelSaysOtherwise) {
    ASSERT_EQ(reg_set_key_value("Zephlane\\CurrentVersion", "Binaries Directory", REG_KIND_STRING,
                                "/opt/zl", 8, 1, 0),
              1);
    EXPECT_EQ(get("SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion", "Binaries Directory"),
              std::string("/opt/zl\0", 8));

    ASSERT_EQ(set_text("Zephlane\\CurrentVersion", "Binaries Directory", "/top"), 1);
    char buffer[64];
    uint32_t count = 0;
    ASSERT_EQ(reg_get_key_value("Zephlane\\CurrentVersion", "Binaries Directory", buffer,
                                sizeof buffer, &count, 1),
              1);
    EXPECT_STREQ(buffer, "/opt/zl");
    EXPECT_EQ(count, 8u);
    ASSERT_EQ(reg_get_key_value("Zephlane\\CurrentVersion", "Binaries Directory", buffer,
                                sizeof buffer, &count, 10),
              1);
    EXPECT_STREQ(buffer, "/top");
    EXPECT_EQ(count, 5u);
}

TEST_F(Registry, KindsBecomeStringNumberOrBinary) {
    uint32_t number = 7;
    ASSERT_EQ(reg_set_key_value("K", "s", REG_KIND_STRING, "a", 2, 1, 0), 1);
    ASSERT_EQ(reg_set_key_value("K", "n", REG_KIND_NUMBER, &number, 4, 1, 0), 1);
    ASSERT_EQ(reg_set_key_value("K", "b", 5, "\x01\x02", 2, 1, 0), 1);
    std::string text = store_text();
    EXPECT_THAT(text, HasSubstr("\ns=sz:a\n"));
    EXPECT_THAT(text, HasSubstr("\nn=dword:7\n"));
    EXPECT_THAT(text, HasSubstr("\nb=hex:0102\n"));
    ASSERT_EQ(reg_delete_value("K", "n", 1), 1);
    EXPECT_THAT(store_text(), ::testing::Not(HasSubstr("dword")));
}

TEST_F(Registry, UserModeIsPerThreadAndLeavesNewRegAlone) {
    ASSERT_EQ(reg_set_user_mode(1), 1);
    ASSERT_EQ(reg_set_key_value("K", "v", REG_KIND_STRING, "user", 5, 1, 0), 1);
    EXPECT_EQ(get("SOFTWARE\\Corvalen\\K", "v", REG_ROOT_CURRENT_USER), std::string("user\0", 5));
    EXPECT_EQ(get("SOFTWARE\\Corvalen\\K", "v", REG_ROOT_LOCAL_MACHINE), "<failed>");

    std::thread other([] {
        // Another thread still works under HKEY_LOCAL_MACHINE.
        EXPECT_EQ(reg_set_key_value("K", "v", REG_KIND_STRING, "machine", 8, 1, 0), 1);
    });
    other.join();
    EXPECT_EQ(get("SOFTWARE\\Corvalen\\K", "v", REG_ROOT_LOCAL_MACHINE),
              std::string("machine\0", 8));
}

TEST_F(Registry, EmptyValuesAndTheDefaultKey) {
    ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "Zero", REG_SZ, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(get("SOFTWARE\\Vantorix", "Zero"), std::string(1, '\0'));

    err_clear_error_stack();
    EXPECT_EQ(get(nullptr, "Zero"), "<failed>");  // no default key: no entry either
    EXPECT_EQ(err_get_stack_depth(), 0);
    ASSERT_EQ(new_reg_set_key("SOFTWARE\\Vantorix"), 1);
    ASSERT_EQ(set_text(nullptr, "RootDir", "/opt/vantorix"), 1);
    EXPECT_EQ(get("SOFTWARE\\Vantorix", "RootDir"), std::string("/opt/vantorix\0", 14));
    ASSERT_EQ(new_reg_delete_value(nullptr, "RootDir", 0), 1);
    EXPECT_EQ(get(nullptr, "RootDir"), "<failed>");
}

TEST_F(Registry, FailuresNameTheFullKeyAndValue) {
    struct Case {
        const char* what;
        int (*call)();
        const char* entry;
    } cases[] = {
        {"missing key", [] { return reg_delete_value("Nope", "v", 1); },
         "REG-E-OPENKEY, error in opening registry key <SOFTWARE\\Corvalen\\Nope\\v>"},
        {"missing value", [] { return reg_delete_value("SOFTWARE\\Corvalen", "v", 10); },
         "REG-E-DELVAL, error in deleting value for registry key <SOFTWARE\\Corvalen\\v>"},
        {"unknown value",
         [] {
             uint32_t count = 0;
             char buffer[4];
             return reg_get_key_value("SOFTWARE\\Corvalen\\A", "y", buffer, 4, &count, 10);
         },
         "REG-E-GETVAL, error in retrieving the value for registry key "
         "<SOFTWARE\\Corvalen\\A\\y> "},
    };
    ASSERT_EQ(reg_set_key_value("A", "x", REG_KIND_STRING, "", 1, 1, 0), 1);
    ASSERT_EQ(reg_set_key_value("", "x", REG_KIND_STRING, "", 1, 1, 0), 1);
    for (const auto& c : cases) {
        err_clear_error_stack();
        EXPECT_EQ(c.call(), 0) << c.what;
        ASSERT_EQ(err_get_stack_depth(), 2) << c.what;
        EXPECT_THAT(err_get_error_msg(), HasSubstr(c.entry)) << c.what;
        EXPECT_THAT(err_get_error_text(1), HasSubstr("LNX_2 ")) << c.what;
    }
}

TEST_F(Registry, AValueTooLargeForTheBufferFailsAndTellsItsSize) {
    ASSERT_EQ(set_text("SOFTWARE\\Corvalen\\K", "v", "0123456789"), 1);
    char buffer[4] = {'x', 'x', 'x', 'x'};
    uint32_t count = 0;
    EXPECT_EQ(reg_get_key_value("K", "v", buffer, sizeof buffer, &count, 1), 0);
    EXPECT_EQ(count, 11u);
    EXPECT_EQ(std::string(buffer, 4), "xxxx");
    EXPECT_THAT(err_get_error_msg(), HasSubstr("REG-E-GETVAL"));
}

TEST_F(Registry, DuplicateSocketNeedsTheNumberOne) {
    auto set = [](uint32_t type, const void* data, uint32_t count) {
        return new_reg_set_key_value("SOFTWARE\\Vantorix", "DuplicateSocket", type, data, count, 0,
                                     0);
    };
    EXPECT_EQ(new_reg_should_work_advance_socket(), 0);  // missing
    uint32_t one = 1, two = 2;
    ASSERT_EQ(set(REG_DWORD, &one, 4), 1);
    EXPECT_EQ(new_reg_should_work_advance_socket(), 1);
    ASSERT_EQ(set(REG_DWORD, &two, 4), 1);
    EXPECT_EQ(new_reg_should_work_advance_socket(), 0);
    ASSERT_EQ(set(REG_SZ, "1", 2), 1);
    EXPECT_EQ(new_reg_should_work_advance_socket(), 0);
}

TEST(ReplaceVariables, ExpandsKnownLettersOnly) {
    const rep_variable table[] = {{'a', "x"}, {'b', "yy"}, {'a', "shadowed"}, {'n', nullptr}};
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"%a-%b-%c-%%", "x-yy-%c-%"},
        {"", ""},
        {"end%", "end%"},
        {"%A%a", "%Ax"},
        {"[%n]", "[]"},
        {"%%a", "%a"},
    };
    for (const auto& c : cases) {
        char* result = dyn_replace_variables(c.text, table, 4);
        ASSERT_NE(result, nullptr) << c.text;
        EXPECT_STREQ(result, c.expected) << c.text;
        cv_free(&result);
    }
    std::string big(5000, 'v');
    const rep_variable long_value[] = {{'v', big.c_str()}};
    char* result = dyn_replace_variables("%v%v!", long_value, 1);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(std::string(result), big + big + "!");
    cv_free(&result);

    char buffer[32] = "unchanged";
    EXPECT_EQ(replace_variables(buffer, "<%b>", table, 4), 1);
    EXPECT_STREQ(buffer, "<yy>");
    EXPECT_EQ(replace_variables(buffer, nullptr, table, 4), 0);
    EXPECT_STREQ(buffer, "<yy>");
}

}  // namespace
