// The job routines' small helpers without a display: stored-object
// titles, platform words, the version both ends understand (against the
// client library's scripted server) and the window title's text.
#include "shell/console_titles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "fake_hub.h"
#include "nl_env.h"
#include "shell/communication.h"
#include "shell/preferences_doc.h"
#include "string_list_box.h"

namespace {

// Copies the converted text into a std::string, so the result outlives the temporary conversion
// buffer.
std::string U8(const CString& text) {
    return std::string(CStringToUTF8(text).c_str());
}

class ConsoleTitlesTest : public nltest::NodelinkTest {
  protected:
    // The base fixture comes first. With captureMessages set, message texts can be read from
    // lastMessage instead of being shown.
    void SetUp() override {
        NodelinkTest::SetUp();
        g_consoleGlobals.appType = kEditionQMT;
        g_consoleGlobals.captureMessages = 1;
        ASSERT_EQ(new_reg_set_key("SOFTWARE\\Vantorix"), 1);
        // Runs the connect step directly in the calling thread. The runner is shared by all
        // connections, so the one before is kept and put back in TearDown.
        previous_ = CCommunication::SetConnectRunner(
            [](const std::function<int()>& connect) { return connect(); });
    }
    void TearDown() override {
        CCommunication::SetConnectRunner(previous_);
        InitConsoleGlobals();
        new_reg_set_key(nullptr);
        NodelinkTest::TearDown();
    }
    // The console's connection to a scripted center of version 2.<minor>.
    void Connect(CCommunication& communication, const nltest::FakeHub& hub) {
        // Fills in the logon by hand and connects to the scripted server's own port. The global
        // gets the caller's object, not a copy, so the caller must clear the pointer before that
        // object goes. A failed connect leaves this helper before the global is set.
        communication.m_server = "127.0.0.1";
        communication.m_user = "tester";
        communication.m_password = "pw";
        communication.m_useAlternatePort = 1;
        communication.m_port = hub.port();
        ASSERT_EQ(communication.RestartCommunication(), TRUE)
            << CStringToUTF8(communication.m_lastError).c_str();
        g_consoleGlobals.pCommunication = &communication;
    }
    static nltest::FakeHub::Options Version(int minor) {
        nltest::FakeHub::Options options;
        options.minor = minor;
        return options;
    }
    CCommunication::ConnectRunner previous_;
};

TEST_F(ConsoleTitlesTest, StoredObjectTitles) {
    EXPECT_EQ(U8(GetStoredObjectTitle(0x1)), "VX USER SPECIFIC TEMPLATES");
    EXPECT_EQ(U8(GetStoredObjectTitle(0x80)), "VX COMMON CONTAINERS");
    EXPECT_EQ(U8(GetStoredObjectTitle(0x400)), "VX LOCAL DEFAULTS");
    EXPECT_EQ(U8(GetStoredObjectTitle(0x10000)), "J-5 LOCAL ROLLBACK DEFAULTS");
    EXPECT_EQ(U8(GetStoredObjectTitle(0x80000)), "J-5 LOCAL CORE DEFAULTS");
    EXPECT_EQ(U8(GetStoredObjectTitle(0x2000000)), "J-5 COMMON PREFERENCES");
    EXPECT_EQ(U8(GetStoredObjectTitle(0x80000000)), "J-5 LOCAL CONTAINERS");
    // No bit, two single bits without a title, and 0x3, which joins two bits: the lookup goes by
    // the whole value and does not pick out one bit.
    for (uint32_t untitled : {0x0u, 0x1000u, 0x8000u, 0x3u}) {
        EXPECT_EQ(U8(GetStoredObjectTitle(untitled)), "Unknown Object Type") << untitled;
    }
}

TEST_F(ConsoleTitlesTest, PlatformWords) {
    CString text = "kept";
    EXPECT_TRUE(GetPlatformPrefix(0, text));
    EXPECT_EQ(U8(text), "Windows");
    EXPECT_TRUE(GetPlatformPrefix(1, text));
    EXPECT_EQ(U8(text), "Unix");
    EXPECT_FALSE(GetPlatformPrefix(2, text));
    // A refused code leaves the caller's text alone: it still holds the word from the call before.
    EXPECT_EQ(U8(text), "Unix");
    EXPECT_EQ(U8(g_consoleGlobals.lastMessage), "Improper platform code [2]");

    EXPECT_TRUE(IsUnixPlatform("UNIX"));
    EXPECT_TRUE(IsUnixPlatform("unix"));
    EXPECT_FALSE(IsUnixPlatform("Linux"));
    EXPECT_FALSE(IsUnixPlatform("Windows"));
    EXPECT_FALSE(IsUnixPlatform(""));
}

TEST_F(ConsoleTitlesTest, MinimumVersionAndTitleFollowTheConnection) {
    // Offline there is no other end to agree with, so the console's own version is the answer.
    EXPECT_DOUBLE_EQ(GetMinVersion(), 2.027);
    EXPECT_EQ(U8(ApplicationTitleText()), " Offline - QMT");
    {
        nltest::FakeHub hub(Version(15));
        CCommunication communication;
        Connect(communication, hub);
        // Minor 15 gives 2 + 15/1000 = 2.015, lower than the console's 2.027, so the center's
        // version wins. The sum is a floating-point one, hence the tolerance.
        EXPECT_NEAR(GetMinVersion(), 2.015, 1e-9);
        EXPECT_EQ(U8(ApplicationTitleText()), " 127.0.0.1 - QMT");
        communication.Disconnect();
        // The global still points at the object here: being disconnected is enough to count as
        // offline.
        EXPECT_DOUBLE_EQ(GetMinVersion(), 2.027);
        g_consoleGlobals.pCommunication = nullptr;
    }
    nltest::FakeHub newer(Version(30));
    CCommunication communication;
    Connect(communication, newer);
    // The center's 2.030 is above 2.027, so the result stays at the console's own version.
    EXPECT_DOUBLE_EQ(GetMinVersion(), 2.027);
    // Cleared before the local connection is destroyed at the end of the test.
    g_consoleGlobals.pCommunication = nullptr;
}

TEST_F(ConsoleTitlesTest, PlatformAndSatelliteCombos) {
    actest::StringListBox combo;
    auto listed = [&combo] {
        std::vector<std::string> words;
        for (unsigned i = 0; i < combo.GetCount(); ++i) words.push_back(U8(combo.GetString(i)));
        return words;
    };
    // The platforms a job knows, whatever the preferences hold (their
    // defaults hold nothing); the preferences' other words after them.
    CPreferencesDoc preferences;
    g_consoleGlobals.pPreferencesDoc = &preferences;
    // An entry from before, which the fill must remove: the list is replaced, not extended.
    combo.Append("old");
    FillPlatformsCombo(&combo);
    EXPECT_EQ(listed(), (std::vector<std::string>{"Windows", "Unix"}));
    // "unix" is dropped because it equals Unix without regard to case, while "Windows NT" stays:
    // whole words are compared, not their beginnings.
    preferences.m_PlatformPrefixes = {{"Linux", "/l"}, {"unix", "u"}, {"Windows NT", "w"}};
    FillPlatformsCombo(&combo);
    EXPECT_EQ(listed(), (std::vector<std::string>{"Windows", "Unix", "Linux", "Windows NT"}));
    // Without preferences the two fixed platforms still come. The document is a local one, so the
    // global must not keep it past the test either.
    g_consoleGlobals.pPreferencesDoc = nullptr;
    FillPlatformsCombo(&combo);
    EXPECT_EQ(listed(), (std::vector<std::string>{"Windows", "Unix"}));

    // Without a connection the satellites' request fails quietly.
    g_consoleGlobals.lastMessage.clear();
    FillSatellitesCombo(&combo);
    // The two platform entries from the last fill are still there, so a failed request neither
    // empties the combo nor adds to it.
    EXPECT_EQ(combo.GetCount(), 2u);
    EXPECT_TRUE(g_consoleGlobals.lastMessage.empty());
}

}  // namespace
