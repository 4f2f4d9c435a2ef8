// The console library's start and exports without a display: the order of
// gui_start's steps as far as they show, its failure rows through message
// capture, and the allocation kinds.
#include "shell/gui_entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "keytables.h"
#include "shell/communication.h"
#include "shell/debug_class.h"
#include "shell/preferences_doc.h"
#include "test_env.h"

namespace {

// CountingStep takes no arguments, so tests steer it and read it through these variables. SetUp
// resets the first two only; g_documentAtStep tells something only once g_stepCalls shows that the
// step ran.
int g_stepCalls = 0;
int g_stepAnswer = 1;
bool g_documentAtStep = false;

// Stands in for the connection step. It notes whether the preferences document exists at the
// moment of the call, because that order can no longer be seen after gui_start has returned.
int CountingStep() {
    ++g_stepCalls;
    g_documentAtStep = g_consoleGlobals.pPreferencesDoc != nullptr;
    return g_stepAnswer;
}

class GuiEntry : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        std::filesystem::create_directories(dir_.file("console/preferences"));
        std::filesystem::create_directories(dir_.file("common"));
        // All three keys lead to the one temporary directory, so a test can pick its edition
        // without registry work of its own.
        for (const char* key :
             {"SOFTWARE\\Vantorix", "SOFTWARE\\Vantorix\\J5", "SOFTWARE\\Vantorix\\NVO"})
            SetMachineText(key, "RootDir", dir_.path());
        SetMachineText("SOFTWARE\\Vantorix", "CommonDir", dir_.file("common"));
        keytables_names_clean();
        err_clear_error_stack();
        InitConsoleGlobals();
        g_consoleGlobals.captureMessages = 1;
        g_stepCalls = 0;
        g_stepAnswer = 1;
        SetStartCommunicationStep(CountingStep);
    }
    void TearDown() override {
        // The objects go before InitConsoleGlobals runs, while the globals still point at them;
        // deleting null does nothing, so tests that made none pass through as well. pCommunication
        // is not deleted here: a test that allocates one deletes it itself.
        delete g_consoleGlobals.pPreferencesDoc;
        delete g_consoleGlobals.pMainTrace;
        InitConsoleGlobals();
        SetStartCommunicationStep(nullptr);
        keytables_names_clean();
        new_reg_set_key(nullptr);
    }
    // The size counts the closing zero: "abc" is written as 4 bytes. A failed assertion leaves
    // only this helper, so SetUp still runs its remaining steps before googletest skips the test
    // body.
    static void SetMachineText(const char* key, const char* name, const std::string& text) {
        ASSERT_EQ(new_reg_set_key_value(key, name, REG_SZ, text.c_str(),
                                        static_cast<uint32_t>(text.size() + 1),
                                        REG_ROOT_LOCAL_MACHINE, 0),
                  1);
    }
    static bool NoGlobals() {
        return !g_consoleGlobals.pPreferencesDoc && !g_consoleGlobals.pCommunication &&
               !g_consoleGlobals.pMainTrace;
    }

    vxtest::TempDir dir_;
};

TEST_F(GuiEntry, QMTStartMakesPreferencesBeforeConnectingAndLoadsThem) {
    gui_set_dll_app_type(kEditionQMT);
    EXPECT_EQ(gui_start(), 1) << g_consoleGlobals.lastMessage;
    EXPECT_EQ(g_stepCalls, 1);
    EXPECT_TRUE(g_documentAtStep);
    ASSERT_NE(g_consoleGlobals.pPreferencesDoc, nullptr);
    // SetUp makes the preferences directory but no file in it, so 10 is the rate a document has
    // when nothing is stored.
    EXPECT_EQ(g_consoleGlobals.pPreferencesDoc->m_RefreshRate, 10);
    EXPECT_NE(g_consoleGlobals.pMainTrace, nullptr);
    EXPECT_EQ(g_consoleGlobals.lastMessage, "");
}

TEST_F(GuiEntry, NVOStartConnectsWithoutPreferences) {
    gui_set_dll_app_type(kEditionNVO);
    EXPECT_EQ(gui_start(), 1);
    EXPECT_EQ(g_stepCalls, 1);
    EXPECT_FALSE(g_documentAtStep);
    EXPECT_EQ(g_consoleGlobals.pPreferencesDoc, nullptr);

    WINDOWPLACEMENT placement{};
    // A marker value: without a preferences document the call must leave the caller's structure as
    // it was, so 77 is still there afterwards.
    placement.showCmd = 77;
    gui_get_window_placement(&placement);
    EXPECT_EQ(placement.showCmd, 77u);
}

TEST_F(GuiEntry, GivenUpConnectionEndsTheStartWithNothingLeft) {
    gui_set_dll_app_type(kEditionJ5);
    // Zero and a negative answer both end the start, and without a message. The second round also
    // starts from the globals the first one left.
    for (int answer : {0, -1}) {
        g_stepAnswer = answer;
        g_consoleGlobals.lastMessage.clear();
        EXPECT_EQ(gui_start(), 0) << answer;
        EXPECT_TRUE(NoGlobals()) << answer;
        EXPECT_EQ(g_consoleGlobals.lastMessage, "") << answer;
    }
}

TEST_F(GuiEntry, DamagedPreferencesAreAConfigurationError) {
    vxtest::write_file(dir_.file("console/preferences/preferences.cf"),
                       "[Preferences]\nRefresh rate=abc\n");
    gui_set_dll_app_type(kEditionQMT);
    EXPECT_EQ(gui_start(), 0);
    // rfind with position 0 matches only at the start of the text, so the result is 0 or npos and
    // whatever follows the prefix may vary.
    EXPECT_EQ(g_consoleGlobals.lastMessage.rfind("Configuration Error.", 0), 0u)
        << g_consoleGlobals.lastMessage;
    EXPECT_TRUE(NoGlobals());
}

TEST_F(GuiEntry, UnknownAllocationKindLeavesTheOutPointer) {
    gui_set_dll_app_type(kEditionQMT);
    int marker = 0;
    // Aimed at a real object, so that a call that set the pointer to null would be noticed too.
    void* out = &marker;
    EXPECT_EQ(gui_allocate(7, &out), 0);
    EXPECT_EQ(out, &marker);
    EXPECT_EQ(g_consoleGlobals.lastMessage.rfind("Unknown allocation type!", 0), 0u)
        << g_consoleGlobals.lastMessage;
}

TEST_F(GuiEntry, ConnectionKindReplacesTheGlobalWithoutDeletingTheOld) {
    gui_set_dll_app_type(kEditionQMT);
    ASSERT_EQ(gui_allocate(1, nullptr), 1);
    CCommunication* first = g_consoleGlobals.pCommunication;
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(gui_allocate(1, nullptr), 1);
    // The first object has not been deleted, so its address cannot have been reused and a
    // different pointer proves a new object.
    EXPECT_NE(g_consoleGlobals.pCommunication, first);
    EXPECT_FALSE(first->IsConnected());  // still alive: the caller's to delete
    delete first;
    delete g_consoleGlobals.pCommunication;
    g_consoleGlobals.pCommunication = nullptr;
}

TEST_F(GuiEntry, PreferencesKindReplacesTheGlobalWithoutDeletingTheOld) {
    gui_set_dll_app_type(kEditionQMT);
    ASSERT_EQ(gui_allocate(2, nullptr), 1);
    CPreferencesDoc* first = g_consoleGlobals.pPreferencesDoc;
    // A value unlike the default of 10, to recognise the first document by after the second
    // allocation.
    first->m_RefreshRate = 42;
    ASSERT_EQ(gui_allocate(2, nullptr), 1);
    EXPECT_NE(g_consoleGlobals.pPreferencesDoc, first);
    EXPECT_EQ(first->m_RefreshRate, 42);  // still alive: the caller's to delete
    // Only the replaced document is deleted here; the second stays in the global, where TearDown
    // deletes it.
    delete first;

    // The order is left, top, right, bottom, so right is 310. The receiving structure starts
    // zeroed, which means its length too must come from the call.
    g_consoleGlobals.pPreferencesDoc->m_WindowPlacement.rcNormalPosition = {10, 20, 310, 220};
    WINDOWPLACEMENT placement{};
    gui_get_window_placement(&placement);
    EXPECT_EQ(placement.rcNormalPosition.right, 310);
    EXPECT_EQ(placement.length, sizeof(WINDOWPLACEMENT));
}

}  // namespace
