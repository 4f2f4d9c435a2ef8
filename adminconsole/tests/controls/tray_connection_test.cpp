// The tray icon's tip against the console's connection to the client
// library's scripted server: the center's name while connected, "Not
// Connected" before and after.
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/init.h>

#include <functional>
#include <vector>

#include "baselib/registry.h"
#include "controls/sys_tray_icon.h"
#include "core/shell/console_globals.h"
#include "fake_hub.h"
#include "nl_env.h"
#include "shell/communication.h"

namespace {

class NoTray : public SysTrayBackend {
  public:
    BOOL Notify(int, const SysTrayRecord&, CSysTrayWnd&) override { return TRUE; }
};

class TrayConnectionTest : public nltest::NodelinkTest {
  protected:
    void SetUp() override {
        NodelinkTest::SetUp();
        static wxInitializer toolkit;  // images, no display
        g_consoleGlobals.appType = kEditionNVO;
        ASSERT_EQ(new_reg_set_key("SOFTWARE\\Vantorix\\NVO"), 1);
        previous_ = CCommunication::SetConnectRunner(
            [](const std::function<int()>& connect) { return connect(); });
    }
    void TearDown() override {
        CCommunication::SetConnectRunner(previous_);
        InitConsoleGlobals();
        new_reg_set_key(nullptr);
        NodelinkTest::TearDown();
    }
    CCommunication::ConnectRunner previous_;
};

TEST_F(TrayConnectionTest, TipNamesTheConnectedCenter) {
    CMySysTrayIcon tray(std::make_unique<NoTray>());
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(wxImage(16, 16)));
    ASSERT_TRUE(tray.AddIcon(icon, 1, "NVO"));

    tray.UpdateTooltip(1);
    EXPECT_EQ(tray.FindIcon(1)->tip, "NVO - Not Connected") << "no connection object";

    nltest::FakeHub hub(nltest::FakeHub::Options{});
    CCommunication communication;
    g_consoleGlobals.pCommunication = &communication;
    communication.m_server = "127.0.0.1";
    communication.m_user = "tester";
    communication.m_password = "pw";
    communication.m_useAlternatePort = 1;
    communication.m_port = hub.port();
    tray.UpdateTooltip(1);
    EXPECT_EQ(tray.FindIcon(1)->tip, "NVO - Not Connected") << "not yet connected";

    ASSERT_EQ(communication.RestartCommunication(), TRUE);
    tray.OnMouseMove(1, 0, 0);
    EXPECT_EQ(tray.FindIcon(1)->tip, "NVO - [127.0.0.1]");
    g_consoleGlobals.pCommunication = nullptr;
}

}  // namespace
