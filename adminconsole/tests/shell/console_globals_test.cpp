/*
 * Checks the process-wide console record: what it holds before anything is set, how the edition
 * predicates and version text follow its appType, and that InitConsoleGlobals empties it. The
 * cases write g_consoleGlobals directly and read it back partly through the accessor functions.
 * They share that one global, so the fixture resets it after each case.
 */
#include "core/shell/console_globals.h"

#include <gtest/gtest.h>

namespace {

class ConsoleGlobalsTest : public ::testing::Test {
  protected:
    // Runs after a failed assertion too, so a half-changed record does not reach the next case.
    void TearDown() override { InitConsoleGlobals(); }
};

TEST_F(ConsoleGlobalsTest, EmptyAfterLoad) {
    EXPECT_EQ(GetAppType(), 0);
    EXPECT_EQ(GetCommunication(), nullptr);
    EXPECT_EQ(g_consoleGlobals.pMainTrace, nullptr);
    EXPECT_EQ(g_consoleGlobals.pPreferencesDoc, nullptr);
    EXPECT_EQ(g_consoleGlobals.captureMessages, 0);
    EXPECT_TRUE(g_consoleGlobals.lastMessage.empty());
}

TEST_F(ConsoleGlobalsTest, EditionTable) {
    struct Case {
        int appType;
        bool qmt, nvo, j5;
        const char* version;
    };
    // 129 and 4097 hold an edition's bit plus 1: a predicate that tested bits instead of the whole
    // value would fail on them.
    const Case cases[] = {
        {1, true, false, false, "QMT 2.6"},
        {128, false, true, false, "NVO 1.6"},
        {4096, false, false, true, "J-5 3.6"},
        // Anything else is no edition: every predicate false, no version.
        {0, false, false, false, ""},
        {2, false, false, false, ""},
        {129, false, false, false, ""},
        {4097, false, false, false, ""},
        {1 | 128, false, false, false, ""},
        {-1, false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appType);
        g_consoleGlobals.appType = c.appType;
        EXPECT_EQ(GetAppType(), c.appType);
        EXPECT_EQ(IsQMTConsole(), c.qmt);
        EXPECT_EQ(IsNVOConsole(), c.nvo);
        EXPECT_EQ(IsJ5Console(), c.j5);
        EXPECT_EQ(GetEditionVersionText(), wxString(c.version));
    }
}

TEST_F(ConsoleGlobalsTest, InitClearsEveryField) {
    g_consoleGlobals.appType = kEditionJ5;
    g_consoleGlobals.captureMessages = 1;
    g_consoleGlobals.lastMessage = "kept";
    // Any non-null address will do; the test only needs to see it gone.
    g_consoleGlobals.pCommunication = reinterpret_cast<CCommunication*>(&g_consoleGlobals);
    InitConsoleGlobals();
    EXPECT_EQ(GetAppType(), 0);
    EXPECT_EQ(g_consoleGlobals.captureMessages, 0);
    EXPECT_TRUE(g_consoleGlobals.lastMessage.empty());
    EXPECT_EQ(GetCommunication(), nullptr);
}

}  // namespace
