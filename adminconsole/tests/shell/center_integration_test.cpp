// Center paths and registry values against the real connection server on
// loopback under TLS: this host is the center, with an installation of the
// test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "hub_test.h"
#include "nodelink.h"
#include "shell/center_paths.h"
#include "ui/testing/modal_hook.h"

namespace {

class CenterIntegrationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "a password-less logon is trusted for root only";
        g_consoleGlobals.appType = kEditionQMT;
        session_ = hubtest::connect_root_session(server_, install_);
        ASSERT_NE(session_, nullptr) << err_get_error_msg();
    }
    void TearDown() override {
        hubtest::end_session(session_);
        InitConsoleGlobals();
    }

    hubtest::Installation install_;
    hubtest::Server server_;
    nodelink_session* session_ = nullptr;
    ui::ModalHook hook_;
};

TEST_F(CenterIntegrationTest, RegistryValuesOneAndSeveral) {
    CString value;
    ASSERT_TRUE(GetControllerRegistryKey(session_, "SOFTWARE\\Vantorix\\RootDir", value))
        << err_get_error_msg();
    EXPECT_EQ(value, CStringU(install_.root().c_str()));

    wxArrayString keys;
    keys.Add("SOFTWARE\\Vantorix\\RootDir");
    keys.Add("SOFTWARE\\Vantorix\\NoSuchValue");
    wxArrayString values;
    std::vector<int> found;
    ASSERT_TRUE(GetControllerRegistryKeys(session_, keys, values, found)) << err_get_error_msg();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], CStringU(install_.root().c_str()));
    EXPECT_EQ(values[1].Upper(), "ERR");
    EXPECT_EQ(found, (std::vector<int>{1, 0}));

    EXPECT_FALSE(GetControllerRegistryKey(session_, "SOFTWARE\\Vantorix\\NoSuchValue", value));
    ASSERT_EQ(hook_.messagesShown().size(), 1u);
    EXPECT_NE(hook_.messagesShown()[0].text.Find("does not exist"), wxNOT_FOUND);
}

TEST_F(CenterIntegrationTest, MixedCasePathsKeepTheirCaseOnALinuxCenter) {
    EXPECT_TRUE(IsLinuxCenter(session_)) << nodelink_get_os_version_string(session_);
    std::string local = install_.path("config/SSL/qmt_server_cert.pem");
    CString root;
    CString result;
    ASSERT_TRUE(GetControllerKeytablesFunction(session_, CStringU(local.c_str()), result, root, 0))
        << err_get_error_msg();
    EXPECT_EQ(result, CStringU(local.c_str()));
    EXPECT_TRUE(std::filesystem::exists(CStringToUTF8(result).c_str()));

    wxArrayString paths;
    paths.Add(CStringU(local.c_str()));
    wxArrayString results;
    wxArrayString roots;
    ASSERT_TRUE(GetControllerKeytablesFunctions(session_, paths, {0}, results, roots))
        << err_get_error_msg();
    EXPECT_EQ(results[0], CStringU(local.c_str()));
    EXPECT_TRUE(hook_.messagesShown().empty());
}

}  // namespace
