// The preferences kept on the center: the connected user's own stored
// object, written and read back through the real connection server on
// loopback under TLS (this host is the center).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "hub_test.h"
#include "nodelink.h"
#include "shell/preferences_doc.h"

namespace {

// The document of a console connected through the test's session.
class ConnectedPreferences : public CPreferencesDoc {
  public:
    explicit ConnectedPreferences(nodelink_session* session) : session_(session) {}

  protected:
    nodelink_session* CenterSession() const override { return session_; }

  private:
    nodelink_session* session_;
};

class PreferencesOnCenter : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "a password-less logon is trusted for root only";
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
        g_consoleGlobals.captureMessages = 1;
        new_reg_set_key("SOFTWARE\\Vantorix");
        const char center[] = "center";
        ASSERT_EQ(new_reg_set_key_value(nullptr, "preference location", REG_SZ, center,
                                        sizeof center, REG_ROOT_CURRENT_USER, 0),
                  1);
        session_ = hubtest::connect_root_session(server_, install_);
        ASSERT_NE(session_, nullptr) << err_get_error_msg();
    }
    void TearDown() override {
        hubtest::end_session(session_);
        new_reg_set_key(nullptr);
        InitConsoleGlobals();
    }

    hubtest::Installation install_;
    hubtest::Server server_;
    nodelink_session* session_ = nullptr;
};

TEST_F(PreferencesOnCenter, RoundTripThroughTheUsersStoredObject) {
    ConnectedPreferences saved(session_);
    saved.SetPreferencesLocation();
    ASSERT_EQ(saved.GetLocation(), kPreferencesOnCenter);
    saved.m_RefreshRate = 45;
    saved.m_SatelliteHistory = {"center-*"};
    ASSERT_TRUE(saved.SavePreferences()) << g_consoleGlobals.lastMessage;

    ConnectedPreferences loaded(session_);
    ASSERT_TRUE(loaded.GetPreferences()) << err_get_error_msg();
    EXPECT_EQ(loaded.GetLocation(), kPreferencesOnCenter);
    EXPECT_FALSE(loaded.m_ReloadedOffline);
    EXPECT_EQ(loaded.m_RefreshRate, 45);
    ASSERT_EQ(loaded.m_SatelliteHistory.size(), 1u);
    EXPECT_EQ(loaded.m_SatelliteHistory[0], "center-*");

    // Without a connection the console's own copy stands in.
    CPreferencesDoc offline;
    ASSERT_TRUE(offline.GetPreferences());
    EXPECT_EQ(offline.GetLocation(), kPreferencesLocal);
    EXPECT_TRUE(offline.m_ReloadedOffline);
    EXPECT_EQ(offline.m_RefreshRate, 10);
}

}  // namespace
