// The connection object against the real connection server: this host is
// the center, with an installation and a user of the test's own. Dialogs
// are answered by the hook without being made; connection errors are
// captured.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "controller_road.h"
#include "hub_test.h"
#include "shell/communication.h"
#include "shell/controller_list.h"
#include "shell/server_dialog.h"
#include "test_net.h"
#include "ui/testing/modal_hook.h"

namespace {

// The console logs on as its edition, which opens a session with the
// controller's scheduler: the tests' connection servers serve a controller
// whose scheduler runs.
class CommunicationIntegrationTest : public ::testing::Test, protected hubtest::ControllerRoad {
  protected:
    CommunicationIntegrationTest() : ControllerRoad("vxcons") {}
    void SetUp() override {
        if (!start_controller()) GTEST_SKIP() << "jobs run as a user of their own, made as root";
        g_consoleGlobals.appType = kEditionQMT;
        g_consoleGlobals.captureMessages = 1;
        ASSERT_EQ(new_reg_set_key("SOFTWARE\\Vantorix"), 1);
    }
    void TearDown() override {
        InitConsoleGlobals();
        new_reg_set_key(nullptr);
        stop_controller();
    }
    void AimAt(CCommunication& communication, uint16_t port, const char* password,
               const char* host = "127.0.0.1", int useSsl = 1) {
        communication.m_server = host;
        communication.m_user = CStringU(user.name().c_str());
        communication.m_password = password;
        communication.m_useSsl = useSsl;
        communication.m_useAlternatePort = 1;
        communication.m_port = port;
    }

    ui::ModalHook hook_;
};

TEST_F(CommunicationIntegrationTest, ConnectsOverTlsAndRemembersTheCenter) {
    hubtest::Server server;
    CCommunication communication;
    communication.SetSaveRegistry(kSaveAlways | kSaveAutomatic);
    communication.LoadControllerDoc();
    AimAt(communication, server.port(), hubtest::TestUser::kPassword);
    hook_.AnswerDialog(IDD_SERVER_DIALOG, IDOK);
    ASSERT_EQ(communication.Connect(), kConnectDone) << CStringToUTF8(g_consoleGlobals.lastMessage);
    EXPECT_TRUE(communication.IsConnected());
    EXPECT_TRUE(communication.IsLinuxCenter());
    EXPECT_TRUE(communication.IsUnixCenter());
    EXPECT_TRUE(communication.IsDailyConvertVersion());
    EXPECT_NE(communication.GetControllerTimeString(), "N.A.");

    CControllerDoc list;
    ASSERT_TRUE(list.LoadControllerList());
    ASSERT_NE(list.Find("127.0.0.1"), nullptr);
    EXPECT_EQ(list.Find("127.0.0.1")->m_useSsl, 1);
    EXPECT_EQ(list.Find("127.0.0.1")->m_password, hubtest::TestUser::kPassword);
}

TEST_F(CommunicationIntegrationTest, CancelAndAWrongPassword) {
    hubtest::Server server;
    CCommunication communication;
    AimAt(communication, server.port(), "not the password");
    hook_.AnswerDialog(IDD_SERVER_DIALOG, IDCANCEL);
    EXPECT_EQ(communication.Connect(), kConnectCancelled);

    hook_.AnswerDialog(IDD_SERVER_DIALOG, IDOK);
    EXPECT_EQ(communication.Connect(), kConnectFailed);
    EXPECT_FALSE(communication.IsConnected());
    EXPECT_FALSE(g_consoleGlobals.lastMessage.empty());
    EXPECT_EQ(hook_.dialogsShown().size(), 2u);
}

TEST_F(CommunicationIntegrationTest, APasswordOverPlainTcpToAnotherHostIsRefused) {
    std::string outside = vxtest::outside_address();
    if (outside.empty()) GTEST_SKIP() << "this host has no address besides loopback";
    hubtest::Server server(true);
    CCommunication communication;
    AimAt(communication, server.port(), hubtest::TestUser::kPassword, outside.c_str(), 0);
    EXPECT_FALSE(communication.RestartCommunication());
    EXPECT_NE(communication.m_lastError.Find("AllowPlainLogon"), wxNOT_FOUND)
        << CStringToUTF8(communication.m_lastError);
    EXPECT_NE(communication.m_lastError.Find("\"Use SSL\""), wxNOT_FOUND);
}

TEST_F(CommunicationIntegrationTest, ReconnectsWhenTheServerIsBack) {
    auto server = std::make_unique<hubtest::Server>();
    CCommunication communication;
    AimAt(communication, server->port(), hubtest::TestUser::kPassword);
    ASSERT_TRUE(communication.RestartCommunication()) << CStringToUTF8(communication.m_lastError);
    communication.Disconnect();
    server.reset();
    EXPECT_FALSE(communication.RestartCommunication()) << "nobody listens";

    server = std::make_unique<hubtest::Server>();
    communication.m_port = server->port();
    communication.m_restartIntervalMs = 10;
    EXPECT_TRUE(communication.RestartCommunication(TRUE))
        << CStringToUTF8(communication.m_lastError);
    EXPECT_TRUE(communication.IsConnected());
}

}  // namespace
