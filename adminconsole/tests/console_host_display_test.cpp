// The console hosts on a display: each edition's host binds the libraries
// of a test installation, starts the console and prints its window's title
// at the first idle turn (--check-start).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/console_host_fixture.h"

namespace {

using consoletest::ConsoleHost;
using consoletest::HostRun;

TEST_F(ConsoleHost, CheckStartPrintsEachEditionsTitle) {
    const char* display = getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display (DISPLAY unset)";
    PutLibraries();
    // Each edition's console opens its trace log under its own key.
    for (const char* key : {"SOFTWARE\\Vantorix\\J5", "SOFTWARE\\Vantorix\\NVO"}) {
        std::string root = dir_.path();
        ASSERT_EQ(vx::platform::registry::set_value(
                      vx::platform::registry::Root::kLocalMachine, key, "RootDir",
                      vx::platform::registry::kTypeString, root.c_str(), root.size() + 1, false),
                  vx::platform::registry::Status::kOk);
    }
    struct Case {
        const char* host;
        std::vector<std::string> arguments;
        const char* title;
    };
    const Case cases[] = {
        {OPERATORSHELL, {"--check-start"}, "QMT Console\n"},
        {OPERATORSHELL, {"--edition=nvo", "--check-start"}, "NVO Console\n"},
        {OPERATORSHELL, {"--admin", "--check-start"}, "QMT Console\n"},
        {OPERATORSHELLJ5, {"--check-start"}, "J-5 Console\n"},
    };
    for (const Case& c : cases) {
        HostRun run = Start(c.host, c.arguments, true);
        EXPECT_EQ(run.code, 0) << c.title << run.errors;
        EXPECT_EQ(run.output, c.title) << run.errors;
    }
}

}  // namespace
