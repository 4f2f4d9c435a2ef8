// The connection dialog against a real controller on loopback (the
// connection server over TLS, the scheduler's daemons): centers remembered
// by an earlier session are read from the settings when the console asks,
// and choosing one from the list with the mouse fills its user and password,
// with which Connect logs on.
// The road's user is made for the test, so it needs root.
#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <string>

#include "baselib/registry.h"
#include "console_road.h"
#include "controller_road.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "gui_test.h"
#include "shell/communication.h"
#include "shell/controller_list.h"
#include "shell/server_dialog.h"

namespace {

using ui::testing::RunUntil;

class ConnectionDialogRoad : public ::testing::Test, protected hubtest::ControllerRoad {
  protected:
    ConnectionDialogRoad() : ControllerRoad("vxcd") {}
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY";
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        if (!start_controller()) GTEST_SKIP() << "the road's user is made only as root";
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
        ASSERT_EQ(new_reg_set_key(CStringToUTF8(GetEditionRegistryKey()).c_str()), 1);
        previousRunner_ = CCommunication::SetConnectRunner(
            [](const std::function<int()>& connect) { return connect(); });
    }
    void TearDown() override {
        if (IsSkipped()) return;
        main_.Disconnect();
        stop_controller();
        CCommunication::SetConnectRunner(previousRunner_);
        new_reg_set_key(nullptr);
        InitConsoleGlobals();
    }
    static CString Text(CServerDialog& dialog, int id) {
        auto* edit = dynamic_cast<wxTextCtrl*>(dialog.GetDlgItem(id));
        return edit != nullptr ? edit->GetValue() : CString("<none>");
    }

    CCommunication main_;
    CCommunication::ConnectRunner previousRunner_;
};

TEST_F(ConnectionDialogRoad, ARememberedCenterChosenWithTheMouseFillsItsCredentialsAndConnects) {
    // An earlier session remembered two centers, this one with its user and
    // password.
    {
        CCommunication earlier;
        CControllerObject road;
        road.m_center = "127.0.0.1";
        road.m_user = CStringU(user.name().c_str());
        road.m_password = hubtest::TestUser::kPassword;
        road.m_useSsl = 1;
        road.m_useAlternatePort = 1;
        road.m_port = server->port();
        ASSERT_TRUE(earlier.LoadControllerDoc()->SetControllerList(road));
        CControllerObject other;
        other.m_center = "elsewhere.invalid";
        other.m_user = "someone";
        other.m_port = 2837;
        ASSERT_TRUE(earlier.LoadControllerDoc()->SetControllerList(other));
    }
    // This session starts on the other center, nothing read yet.
    main_.m_server = "elsewhere.invalid";
    main_.m_user = "someone";
    // Nothing saved after the logon, so no question about the password.
    ASSERT_TRUE(main_.SetSaveRegistry(kSaveNever));
    CString filledUser, filledPassword;
    bool portChecked = false;
    ui::testing::WhenShown(
        [] { return ui::testing::FindTopLevel("Connect QMT Controller"); },
        [&](wxWindow* window) {
            auto* dialog = dynamic_cast<CServerDialog*>(window);
            ASSERT_NE(dialog, nullptr);
            wxWindow* combo = dialog->GetDlgItem(IDC_CENTER);
            const wxRect box = combo->GetScreenRect();
            // The list drops below the box, its items in order: the road's
            // address first.
            ui::testing::ClickAt(wxPoint(box.GetRight() - 8, box.y + box.height / 2));
            RunUntil([] { return false; }, 0.8);
            ui::testing::SaveScreenshot(dialog, "road_connection_dialog_list");
            ui::testing::ClickAt(wxPoint(box.x + 30, box.y + box.height * 3 / 2 + 2));
            RunUntil([&] { return dialog->m_center == "127.0.0.1"; }, 5);
            filledUser = Text(*dialog, IDC_USER);
            filledPassword = Text(*dialog, IDC_PASSWORD);
            dialog->UpdateData(TRUE);
            portChecked = dialog->m_useAlternatePort != 0;
            ui::testing::SaveScreenshot(dialog, "road_connection_dialog_chosen");
            ui::testing::PressKey(WXK_RETURN);
        },
        30);
    EXPECT_EQ(main_.Connect(), kConnectDone) << CStringToUTF8(main_.m_lastError).c_str();
    EXPECT_EQ(filledUser, CStringU(user.name().c_str()));
    EXPECT_EQ(filledPassword, hubtest::TestUser::kPassword);
    EXPECT_TRUE(portChecked) << "the remembered port comes along";
    EXPECT_TRUE(main_.IsConnected());
    EXPECT_EQ(main_.m_server, "127.0.0.1");
    EXPECT_EQ(main_.m_user, CStringU(user.name().c_str()));
}

}  // namespace
