// The console hosts' start before the console runs: which library files
// they bind, and what a missing library, a missing installation or a
// missing export shows and how the host ends. Run without a display, so
// the boxes' texts come on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console_host_fixture.h"

namespace fs = std::filesystem;

using consoletest::ConsoleHost;
using consoletest::HostRun;
using consoletest::kExportMissing;
using consoletest::kStartFailed;

namespace {

// PutLibraries() is not called, so the start already ends at the foundation library.
TEST_F(ConsoleHost, MissingFoundationLibraryIsALoadingError) {
    HostRun run = Start(OPERATORSHELL);
    EXPECT_EQ(run.code, kStartFailed);
    // rfind with position 0 can match only at the very start, so this is a prefix test: more text
    // may follow the box's lines.
    EXPECT_EQ(run.errors.rfind(
                  "DLL Loading Error: Error in loading DLL <" + common_ + "/libbaselib.so>.\n", 0),
              0u)
        << run.errors;
}

TEST_F(ConsoleHost, MissingRootDirNamesTheEdition) {
    PutLibraries();
    // The libraries are in place and only the installation's root is gone, so the start gets past
    // loading and fails on the root.
    RemoveRootDir();
    struct Case {
        const char* host;
        std::vector<std::string> arguments;
        std::string text;
    };
    const Case cases[] = {
        {OPERATORSHELL, {}, "QMT: Error in running QMT.\n"},
        {OPERATORSHELL, {"--edition=nvo"}, "NVO: Error in loading NVO.\n"},
        {OPERATORSHELLJ5, {}, "J-5: Error in running J-5.\n"},
    };
    for (const Case& c : cases) {
        HostRun run = Start(c.host, c.arguments);
        EXPECT_EQ(run.code, kStartFailed);
        // Compared whole, unlike the prefix tests around it: any extra line on standard error
        // fails the case.
        EXPECT_EQ(run.errors, c.text +
                                  "\nMake sure QMT or J-5 Console is installed on this "
                                  "computer.\n")
            << c.host;
    }
}

TEST_F(ConsoleHost, MissingSystemLibraryIsGuiError32) {
    PutLibraries({"libnodelink.so"});
    HostRun run = Start(OPERATORSHELL);
    EXPECT_EQ(run.code, kStartFailed);
    // The box names the library twice, by its .dll name and by the path of the .so file that was
    // tried.
    EXPECT_EQ(run.errors.rfind("GUI: Error in loading <nodelink.dll>.\nError in loading DLL <" +
                                   common_ + "/libnodelink.so>.\n",
                               0),
              0u)
        << run.errors;
}

TEST_F(ConsoleHost, MissingExportNamesTheLibraryThatLacksIt) {
    PutLibraries();
    PutBrokenKeytables();
    HostRun run = Start(OPERATORSHELLJ5);
    EXPECT_EQ(run.code, kExportMissing) << run.errors;
    std::string expected =
        "GUI: Error in <keytables.dll>.\nPath: <" + common_ + "/libkeytables.so>\nModified: ";
    // The text is checked in two pieces because the modification time between them differs from
    // run to run.
    EXPECT_EQ(run.errors.rfind(expected, 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find("\t\n\nThis DLL has a newer version.\nPlease contact support for a "
                              "new DLL.\n"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(run.errors.find("N.A."), std::string::npos) << run.errors;
}

TEST_F(ConsoleHost, LibraryBesideTheProgramWinsOverCommonDir) {
    PutLibraries();
    PutBrokenKeytables();
    // The broken library stays in the common folder, so a host that looked there first would end
    // with kExportMissing as in the case above.
    fs::copy_file(std::string(VX_LIB_DIR) + "/libkeytables.so", bin_ + "/libkeytables.so");
    HostRun run = Start(OPERATORSHELL, {"--check-start"});
    // Bound: the start only fails where the toolkit needs the display.
    EXPECT_NE(run.code, kExportMissing) << run.errors;
    // Without a display the start cannot succeed, so the test looks for the absence of a binding
    // error rather than for code 0.
    EXPECT_EQ(run.errors.find("Error in <"), std::string::npos) << run.errors;
}

TEST_F(ConsoleHost, UnknownArgumentIsRefused) {
    // The same argument is accepted by OPERATORSHELL in the cases above; this host refuses it.
    HostRun run = Start(OPERATORSHELLJ5, {"--edition=nvo"});
    EXPECT_EQ(run.code, kStartFailed);
    EXPECT_NE(run.errors.find("unknown argument --edition=nvo"), std::string::npos);
}

}  // namespace
