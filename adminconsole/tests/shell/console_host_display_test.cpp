// The console hosts on a display: each edition's host binds the libraries
// of a test installation, starts the console, connects to the default
// connection (a connection server on loopback, TLS, and the scheduler's
// interface server behind it) and prints its
// window's title, which names the center, at the first idle turn.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "baselib/registry.h"
#include "console_host_fixture.h"
#include "core/shell/console_globals.h"
#include "api_server.h"
#include "hub_test.h"
#include "sched_root.h"
#include "shell/connection_defaults.h"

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

}  // namespace
