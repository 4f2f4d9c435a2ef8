// Domain, home directory and share facts, and the binary search.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"
#include "test_env.h"

using ::testing::HasSubstr;

namespace {

std::string short_host_name() {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return std::string(name).substr(0, std::string(name).find('.'));
}

class NtEnv : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        unsetenv("CV_HOME_DIR");
        err_clear_error_stack();
        reg_set_user_mode(0);
    }
    void TearDown() override { unsetenv("CV_HOME_DIR"); }

    static void set_engine_value(const char* name, uint32_t type, const void* data, uint32_t size) {
        ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion", name, type,
                                        data, size, 0, 0),
                  1);
    }

    vxtest::TempDir dir_;
};

TEST_F(NtEnv, CvHomeDirIsEveryonesHome) {
    setenv("CV_HOME_DIR", "/srv/common", 1);
    for (const char* user : {"root", "nobody", "no-such-user"}) {
        EXPECT_STREQ(ntenv_get_home_dir(user), "/srv/common") << user;
    }
    EXPECT_EQ(ntenv_get_home_dir(nullptr), nullptr);
}

TEST_F(NtEnv, AccountHomesAndTheFallback) {
    EXPECT_STREQ(ntenv_get_home_dir("root"), "/root");
    // No account: the engine's binaries directory, or "/" without it. The
    // failed lookups leave the caller's stack as it was.
    err_add_error(ERR_GEN_GENERAL, "earlier entry");
    EXPECT_STREQ(ntenv_get_home_dir("no-such-user-xyz"), "/");
    EXPECT_EQ(err_get_stack_depth(), 1);
    EXPECT_STREQ(err_get_error_text(0), "earlier entry");

    set_engine_value("Binaries Directory", REG_SZ, "/opt/zl/bin", 12);
    EXPECT_STREQ(ntenv_get_home_dir("no-such-user-xyz"), "/opt/zl/bin");
    EXPECT_STREQ(ntenv_get_95_home_dir(), "/opt/zl/bin");

    uint32_t forbid = 1;
    set_engine_value("NoDomainAccess", REG_DWORD, &forbid, 4);
    EXPECT_STREQ(ntenv_get_home_dir("root"), "/opt/zl/bin");
}

TEST_F(NtEnv, CurrentDomainRules) {
    const std::string host = short_host_name();
    const std::string too_long(80, 'd');
    struct Case {
        const char* domain;
        const char* expected;  // nullptr: empty
        int initialized;
    } cases[] = {
        {"CORP", "CORP", 1},
        {host.c_str(), nullptr, 1},
        {too_long.c_str(), nullptr, 1},
        {nullptr, nullptr, 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(ntenv_override_current_domain(c.domain), 1);
        EXPECT_EQ(ntenv_is_current_domain_initialized(), c.initialized);
        const char* now = ntenv_get_current_domain();
        if (c.domain == too_long.c_str()) {
            ASSERT_NE(now, nullptr);
            EXPECT_EQ(std::string(now), too_long.substr(0, 49));
        } else if (c.expected == nullptr) {
            EXPECT_EQ(now, nullptr);
        } else {
            EXPECT_STREQ(now, c.expected);
        }
    }
    // Decided from an account's domain: "NT AUTHORITY", and root's, are
    // no domain; setting it directly is taken as it is.
    ASSERT_EQ(ntenv_set_current_domain("NT AUTHORITY"), 1);
    EXPECT_EQ(ntenv_get_current_domain(), nullptr);
    EXPECT_EQ(ntenv_is_current_domain_initialized(), 1);
    ASSERT_EQ(ntenv_set_current_domain("CORP"), 1);
    if (geteuid() == 0) {
        EXPECT_EQ(ntenv_get_current_domain(), nullptr);
    } else {
        EXPECT_STREQ(ntenv_get_current_domain(), "CORP");
    }
    ASSERT_EQ(env_set_current_domain("CORP"), 1);
    EXPECT_STREQ(ntenv_get_current_domain(), "CORP");

    // Each thread decides its own.
    std::thread other([] { EXPECT_EQ(ntenv_is_current_domain_initialized(), 0); });
    other.join();
}

TEST_F(NtEnv, SharesComeFromTheShareTable) {
    ASSERT_EQ(
        new_reg_set_key_value("SOFTWARE\\Vantorix\\Shares", "data", REG_SZ, "/srv/data", 10, 0, 0),
        1);
    EXPECT_EQ(ntenv_get_shared_drive_info("missing"), nullptr);
    EXPECT_EQ(err_get_stack_depth(), 0);
    const char* path = ntenv_get_shared_drive_info("data");
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path, "/srv/data");
    // The last share is remembered; another spelling asks again.
    ASSERT_EQ(new_reg_delete_value("SOFTWARE\\Vantorix\\Shares", "data", 0), 1);
    EXPECT_STREQ(ntenv_get_shared_drive_info("data"), "/srv/data");
    EXPECT_EQ(ntenv_get_shared_drive_info("DATA"), nullptr);
}

TEST_F(NtEnv, ThereIsNoDomainController) {
    EXPECT_EQ(ntenv_get_domain_controller("CORP"), 1);
    char controller[64] = "x";
    char domain[64] = "x";
    EXPECT_EQ(env_net_get_dc_name_for_specified_domain("CORP", controller, sizeof controller), 0);
    EXPECT_THAT(err_get_error_msg(),
                HasSubstr("Failed to retrieve domain controller name for domain <CORP>."));
    EXPECT_EQ(env_net_get_my_machine_domain_name(domain, sizeof domain), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("Failed to retrieve the domain information"));
}

int compare_int(const void* key, const void* element) {
    int sought = *static_cast<const int*>(key);
    int here = *static_cast<const int*>(element);
    return sought < here ? -1 : sought > here ? 1 : 0;
}

TEST(Qfind, FindsEveryElementAndNothingElse) {
    const std::vector<int> sorted = {2, 3, 5, 7, 11, 13, 17};
    for (size_t i = 0; i < sorted.size(); ++i) {
        EXPECT_EQ(qfind(sorted.data(), 7, sizeof(int), compare_int, &sorted[i]),
                  static_cast<int>(i));
    }
    for (int missing : {0, 4, 12, 99}) {
        EXPECT_EQ(qfind(sorted.data(), 7, sizeof(int), compare_int, &missing), -1) << missing;
    }
    int calls = 0;
    auto counting = [](const void* data, const void*) {
        ++*static_cast<int*>(const_cast<void*>(data));
        return 0;
    };
    EXPECT_EQ(qfind(sorted.data(), 0, sizeof(int), counting, &calls), -1);
    EXPECT_EQ(calls, 0);
    // The first probe is the middle element.
    EXPECT_EQ(qfind(sorted.data(), 7, sizeof(int), counting, &calls), 3);
    EXPECT_EQ(calls, 1);
}

}  // namespace
