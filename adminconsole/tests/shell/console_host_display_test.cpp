// The console hosts on a display: each edition's host binds the libraries
// of a test installation, starts the console, connects to the default
// connection (a connection server on loopback, TLS, and the scheduler's
// interface server behind it) and prints its
// window's title, which names the center, at the first idle turn.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/defs.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "api_server.h"
#include "baselib/registry.h"
#include "console_host_fixture.h"
#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "host_node.h"
#include "hub_test.h"
#include "sched_root.h"
#include "shell/connection_defaults.h"
#include "window_manager.h"

namespace {

using consoletest::ConsoleHost;
using consoletest::HostRun;

// The user's default connection of one edition: the server on loopback as
// root (trusted without a password), the dialog not shown.
void WriteDefaultConnection(int edition, const char* key, int port) {
    g_consoleGlobals.appType = edition;
    new_reg_set_key(key);
    SetRegistryKeys("127.0.0.1", "root", CString(), CString(), TRUE, TRUE, port);
    SetRegistryShowFlag(FALSE);
    new_reg_set_key(nullptr);
    InitConsoleGlobals();
}

TEST_F(ConsoleHost, CheckStartConnectsAndPrintsEachEditionsTitle) {
    const char* display = getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display (DISPLAY unset)";
    if (geteuid() != 0) GTEST_SKIP() << "a password-less logon is trusted for root only";
    // The center is this host: an installation of the connection server's
    // tests over a scheduler's (the consoles log on as their editions, which
    // opens a scheduler session), whose common folder is the test
    // installation's.
    vxtest::SchedRoot schedRoot;
    hubtest::Installation install(schedRoot.root());
    vxtest::ApiServer scheduler(&schedRoot);
    vx::platform::registry::reset_cache();
    install.set_setting("CommonDir", common_);
    PutLibraries();
    hubtest::Server server;
    std::string root = install.root();
    for (const char* key : {"SOFTWARE\\Vantorix\\J5", "SOFTWARE\\Vantorix\\NVO"})
        SetKeyText(key, "RootDir", root);
    WriteDefaultConnection(kEditionQMT, "SOFTWARE\\Vantorix", server.port());
    WriteDefaultConnection(kEditionNVO, "SOFTWARE\\Vantorix\\NVO", server.port());
    WriteDefaultConnection(kEditionJ5, "SOFTWARE\\Vantorix\\J5", server.port());
    struct Case {
        const char* host;
        std::vector<std::string> arguments;
        const char* title;
    };
    const Case cases[] = {
        {OPERATORSHELL, {"--check-start"}, "QMT Console - 127.0.0.1\n"},
        {OPERATORSHELL, {"--edition=nvo", "--check-start"}, "NVO Console - 127.0.0.1\n"},
        {OPERATORSHELL, {"--admin", "--check-start"}, "QMT Organizer - 127.0.0.1\n"},
        {OPERATORSHELLJ5, {"--check-start"}, "J-5 Console - 127.0.0.1\n"},
    };
    for (const Case& c : cases) {
        HostRun run = Start(c.host, c.arguments, true);
        EXPECT_EQ(run.code, 0) << c.title << run.errors;
        EXPECT_EQ(run.output, c.title) << run.errors;
    }
}

// The administration console logs on as the organizer from its start: an
// organizer host runs no scheduler, which the job consoles' logon needs.
TEST_F(ConsoleHost, AdministrationConsoleStartsOnAnOrganizerWithoutAScheduler) {
    const char* display = getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display (DISPLAY unset)";
    if (geteuid() != 0) GTEST_SKIP() << "a password-less logon is trusted for root only";
    hubtest::Installation install;
    vx::platform::registry::reset_cache();
    install.set_setting("CommonDir", common_);
    PutLibraries();
    hubtest::Server server;
    WriteDefaultConnection(kEditionQMT, "SOFTWARE\\Vantorix", server.port());
    HostRun run = Start(OPERATORSHELL, {"--admin", "--check-start"}, true);
    ASSERT_EQ(run.code, 0) << run.errors;
    EXPECT_EQ(run.output, "QMT Organizer - 127.0.0.1\n") << run.errors;
}

// File > Exit ends the console within 5 s with 0, also once a sheet was
// opened and closed (a hidden window left by the sheet kept it running),
// driven through the X server as a person drives it, under a window
// manager.
TEST_F(ConsoleHost, ExitEndsTheConsoleOnceItsSheetsWereOpenedAndClosed) {
    const char* display = getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display (DISPLAY unset)";
    if (geteuid() != 0) GTEST_SKIP() << "a password-less logon is trusted for root only";
    vxtest::gui::WindowManager manager;
    std::string why;
    if (!manager.Start(&why)) GTEST_SKIP() << why;
    ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
    vxtest::SchedRoot schedRoot;
    hubtest::Installation install(schedRoot.root());
    consoletest::MakeManagedController(install, "root");
    vxtest::ApiServer scheduler(&schedRoot);
    vx::platform::registry::reset_cache();
    install.set_setting("CommonDir", common_);
    PutLibraries();
    hubtest::Server server;
    WriteDefaultConnection(kEditionQMT, "SOFTWARE\\Vantorix", server.port());
    const std::string title = "QMT Console - 127.0.0.1";
    struct Case {
        const char* name;
        int menu;  // the Manage menu's item letter; 0 for no sheet
    };
    const Case cases[] = {
        {"no sheet", 0}, {"Manage > Controller", 'C'}, {"Manage > Console SSL Settings", 'O'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pid_t child = StartChild(OPERATORSHELL, {}, true);
        unsigned long console = 0;
        bool ready = ui::testing::RunUntil(
            [&] {
                console = vxtest::gui::FindClient(title);
                return console != 0 && vxtest::gui::ActiveWindow() == console;
            },
            60);
        if (!ready) {
            HostRun run = WaitChild(child, 0);
            FAIL() << "the console window did not come: " << vxtest::gui::StackingText() << "\n"
                   << run.errors;
        }
        if (c.menu != 0) {
            ui::testing::PressKey('M', wxMOD_ALT);
            ui::testing::PressKey(c.menu);
            std::string opened;
            EXPECT_TRUE(ui::testing::RunUntil(
                [&] {
                    for (const auto& window : vxtest::gui::StackingOrder()) {
                        if (window.id != console) opened = window.title;
                    }
                    return !opened.empty() &&
                           vxtest::gui::ActiveWindow() == vxtest::gui::FindClient(opened);
                },
                30))
                << vxtest::gui::StackingText();
            if (opened.rfind("Connect ", 0) == 0) {
                // The center's host asks whom to log on as: root, whom it
                // trusts without a password.
                ui::testing::PressKey(WXK_RETURN);
                const std::string asked = opened;
                opened.clear();
                EXPECT_TRUE(ui::testing::RunUntil(
                    [&] {
                        for (const auto& window : vxtest::gui::StackingOrder()) {
                            if (window.id != console && window.title != asked)
                                opened = window.title;
                        }
                        return !opened.empty() && vxtest::gui::FindClient(asked) == 0;
                    },
                    30))
                    << vxtest::gui::StackingText();
            }
            ui::testing::SaveScreenScreenshot(
                std::string("exit_after_") + (c.menu == 'C' ? "controller_sheet" : "ssl_settings"));
            ui::testing::PressKey(WXK_ESCAPE);
            EXPECT_TRUE(
                ui::testing::RunUntil([&] { return vxtest::gui::FindClient(opened) == 0; }, 30))
                << opened << " did not close; " << vxtest::gui::StackingText();
            ASSERT_TRUE(
                ui::testing::RunUntil([&] { return vxtest::gui::ActiveWindow() == console; }, 10));
        }
        ui::testing::PressKey('F', wxMOD_ALT);
        ui::testing::PressKey('X');
        HostRun run = WaitChild(child, 5000);
        EXPECT_EQ(run.code, 0) << "the console did not end within 5 s; "
                               << vxtest::gui::StackingText() << "\n"
                               << run.errors;
    }
}

}  // namespace
