// The preferences document's stored copy on this console: the round trip
// through the client library's stored objects, the file the C API reads,
// defaults for a missing or damaged copy, a failed save, and the location.
#include "shell/preferences_doc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "keytables.h"
#include "nodelink.h"
#include "test_env.h"

namespace {

// Checks how the preferences document is stored and read back on a console that has no session to
// the center. Each test gets its own registry, runtime folder and installation tree; values go
// through SavePreferences and GetPreferences, and KeptText reads the stored text independently
// through the client library. The installation's file from LocalFile is where an account without a
// copy of its own starts, so tests write to it to choose what is loaded. Messages are captured in
// g_consoleGlobals.lastMessage. SetUp resets the globals before it sets edition and capture, since
// the reset would undo them.
class PreferencesDoc : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both folders must be in place before SetText writes the first registry value.
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        std::filesystem::create_directories(dir_.file("console/preferences"));
        SetText("SOFTWARE\\Vantorix", "RootDir", dir_.path(), REG_ROOT_LOCAL_MACHINE);
        // The J5 edition has a root directory of its own, which J5KeepsItsOwnCopy relies on.
        SetText("SOFTWARE\\Vantorix\\J5", "RootDir", dir_.file("J5"), REG_ROOT_LOCAL_MACHINE);
        // The console's threads work under the edition's key.
        new_reg_set_key("SOFTWARE\\Vantorix");
        keytables_names_clean();
        err_clear_error_stack();
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
        g_consoleGlobals.captureMessages = 1;
    }
    void TearDown() override {
        InitConsoleGlobals();
        keytables_names_clean();
        // The default key set in SetUp outlives the fixture, so it is taken back here.
        new_reg_set_key(nullptr);
    }
    // The stored size counts the terminating zero. A null key means the default key that SetUp
    // chose. A failed ASSERT_EQ returns from this helper and not from the test that called it.
    static void SetText(const char* key, const char* name, const std::string& text, int root) {
        ASSERT_EQ(new_reg_set_key_value(key, name, REG_SZ, text.c_str(),
                                        static_cast<uint32_t>(text.size() + 1), root, 0),
                  1);
    }
    std::string LocalFile() const { return dir_.file("console/preferences/preferences.cf"); }
    // The copy the client library hands back, as the C API reads it.
    static std::string KeptText(uint32_t type = VX_PREFERENCES_LOCAL) {
        nodelink_object_request request{type, nullptr};
        char* buffer = nullptr;
        int size = 0;
        // A failed retrieval gives an empty text, so "" in the tests below means that no copy of
        // this type was found.
        if (!nodelink_retrieve_object(nullptr, &request, &buffer, &size)) return "";
        // The text is copied by its length before the buffer goes back to the library, which owns
        // its release.
        std::string text(buffer, static_cast<size_t>(size));
        nodelink_free_object_buf(buffer);
        return text;
    }

    vxtest::TempDir dir_;
};

TEST_F(PreferencesDoc, DefaultsOfTheLines) {
    CPreferencesDoc preferences;
    EXPECT_EQ(preferences.m_RefreshRate, 10);
    EXPECT_EQ(preferences.m_AutoRefresh, 1);
    EXPECT_TRUE(preferences.m_TooltipFlag);
    EXPECT_EQ(preferences.m_TooltipDelay, 10);
    EXPECT_EQ(preferences.m_EdgeFilterMask, 2015);
    EXPECT_EQ(preferences.m_SortedByColumn, 1);
    // The same column is named by edition: index 4 is "Satellite" for QMT and "Edge" for J5.
    EXPECT_EQ(preferences.m_QMTColumns[4].title, "Satellite");
    EXPECT_EQ(preferences.m_J5Columns[4].title, "Edge");
    EXPECT_EQ(preferences.m_TransferColumns[2].nameConstant, 105);
    EXPECT_EQ(preferences.m_TransferColumns[2].title, "Files to transfer");
    EXPECT_EQ(preferences.m_TransferColumns[2].width, 120);
    EXPECT_EQ(preferences.m_ColumnOrder.size(), static_cast<size_t>(kQMTColumnCount));
}

TEST_F(PreferencesDoc, LocalRoundTripIsTheFileTheCApiReads) {
    CPreferencesDoc saved;
    // The values checked after loading differ from the defaults, for example refresh 25 against 10
    // and the tooltip off against on, so a load that silently fell back to defaults would fail.
    saved.m_WindowPlacement.showCmd = 3;
    saved.m_WindowPlacement.rcNormalPosition = {11, 22, 633, 544};
    saved.m_RefreshRate = 25;
    saved.m_AutoRefresh = 0;
    saved.m_TooltipFlag = FALSE;
    saved.m_QMTColumns[2].shown = TRUE;
    saved.m_QMTColumns[2].width = 333;
    // The title holds a letter outside ASCII to show that the stored text keeps its encoding.
    saved.m_QMTColumns[2].title = CString::FromUTF8("Beschreibung \u00e4");
    saved.m_QMTColumns[7].sortType = 0;
    // The order names fewer columns than the list has, and it must come back with these four
    // entries, not filled up.
    saved.m_ColumnOrder = {3, 1, 2, 0};
    saved.m_SatelliteHistory = {"edge-*", "host two"};
    saved.m_DefaultsLocation = 1;
    saved.m_TemplateLocation = 1;
    saved.m_ContainerType = 1;
    saved.m_ReportViewerPath = "/usr/bin/less";
    saved.m_PlatformPrefixes = {{"Linux", "lx_"}, {"Windows NT", "nt_"}};
    ASSERT_TRUE(saved.SavePreferences()) << g_consoleGlobals.lastMessage;

    // What the C API reads is the account's own copy.
    std::string text = KeptText();
    // The slots start at -1 so that one the call leaves unset cannot pass for a location of 0 or
    // 1.
    int32_t locations[5] = {-1, -1, -1, -1, -1};
    ASSERT_EQ(keytables_get_object_locations(locations, text.c_str()), 1);
    EXPECT_EQ(locations[0], 1);  // defaults
    EXPECT_EQ(locations[1], 1);  // templates
    EXPECT_EQ(locations[4], 1);  // container type

    CPreferencesDoc loaded;
    ASSERT_TRUE(loaded.GetPreferences());
    EXPECT_EQ(loaded.m_WindowPlacement.showCmd, 3u);
    EXPECT_EQ(loaded.m_WindowPlacement.rcNormalPosition.bottom, 544);
    EXPECT_EQ(loaded.m_RefreshRate, 25);
    EXPECT_EQ(loaded.m_AutoRefresh, 0);
    EXPECT_FALSE(loaded.m_TooltipFlag);
    EXPECT_TRUE(loaded.m_QMTColumns[2].shown);
    EXPECT_EQ(loaded.m_QMTColumns[2].width, 333);
    EXPECT_EQ(loaded.m_QMTColumns[2].title, CString::FromUTF8("Beschreibung \u00e4"));
    EXPECT_EQ(loaded.m_QMTColumns[7].sortType, 0);
    EXPECT_EQ(loaded.m_ColumnOrder, (std::vector<int>{3, 1, 2, 0}));
    ASSERT_EQ(loaded.m_SatelliteHistory.size(), 2u);
    EXPECT_EQ(loaded.m_SatelliteHistory[1], "host two");
    EXPECT_EQ(loaded.m_ReportViewerPath, "/usr/bin/less");
    CString prefix;
    // The platform is found without regard to letter case: "Windows NT" was stored. An unknown
    // platform gives FALSE.
    EXPECT_TRUE(loaded.GetPlatformPrefix("windows nt", prefix));
    EXPECT_EQ(prefix, "nt_");
    EXPECT_FALSE(loaded.GetPlatformPrefix("Solaris", prefix));
}

// Two consoles of one account: each save keeps what the other kept since
// it read the copy, and writes only its own changes over it.
TEST_F(PreferencesDoc, TwoConsolesOfOneAccountKeepEachOthersLaterChoices) {
    CPreferencesDoc first;
    CPreferencesDoc second;
    // Both documents must read before either saves. What each has read is the base against which
    // its own changes are told apart later.
    ASSERT_TRUE(first.GetPreferences());
    ASSERT_TRUE(second.GetPreferences());
    // The second console's sheet: columns, refresh and a viewer.
    second.m_RefreshRate = 45;
    second.m_QMTColumns[2].shown = TRUE;
    second.m_ReportViewerPath = "/usr/bin/less";
    ASSERT_TRUE(second.SavePreferences()) << g_consoleGlobals.lastMessage;
    // The first console exits later: only its window moved.
    first.m_WindowPlacement.rcNormalPosition = {10, 20, 610, 520};
    // This document still holds the refresh rate 10 it read, while the stored copy now says 45. As
    // 10 is not a change of its own, 45 stays and just the window's place is written.
    ASSERT_TRUE(first.SavePreferences()) << g_consoleGlobals.lastMessage;

    CPreferencesDoc next;
    ASSERT_TRUE(next.GetPreferences());
    EXPECT_EQ(next.m_RefreshRate, 45);
    EXPECT_TRUE(next.m_QMTColumns[2].shown);
    EXPECT_EQ(next.m_ReportViewerPath, "/usr/bin/less");
    EXPECT_EQ(next.m_WindowPlacement.rcNormalPosition.right, 610);
    // A field both changed is the last save's.
    second.m_RefreshRate = 60;
    first.m_RefreshRate = 15;
    ASSERT_TRUE(second.SavePreferences());
    ASSERT_TRUE(first.SavePreferences());
    ASSERT_TRUE(next.GetPreferences());
    EXPECT_EQ(next.m_RefreshRate, 15);
    // The second console never took up the new window place, yet its save did not put its old one
    // back.
    EXPECT_EQ(next.m_WindowPlacement.rcNormalPosition.right, 610);
}

TEST_F(PreferencesDoc, EdgeColumnsRoundTripUnderTheirOwnKeys) {
    CPreferencesDoc saved;
    EXPECT_EQ(saved.m_EdgeColumns[0].keyBase, "Edge State");
    EXPECT_EQ(saved.m_EdgeColumns[4].title, "Satellite");
    EXPECT_FALSE(saved.m_EdgeColumns[2].shown);  // Description
    // An empty order is the default here, unlike m_ColumnOrder, which starts with an entry for
    // each job list column.
    EXPECT_TRUE(saved.m_EdgeColumnOrder.empty());
    saved.m_EdgeColumns[2].shown = TRUE;
    saved.m_EdgeColumns[2].width = 222;
    saved.m_EdgeColumns[13].title = "Job";
    saved.m_EdgeColumns[7].sortType = 0;
    saved.m_EdgeColumnOrder = {1, 0, 2};
    ASSERT_TRUE(saved.SavePreferences()) << g_consoleGlobals.lastMessage;

    // The job list's columns and the edge columns share no key.
    const std::string text = KeptText();
    // The lines are looked up in the raw text because a round trip alone would also succeed if the
    // two lists shared keys in a consistent way.
    for (const char* line :
         {"[Edge View columns]", "Edge Description flag=TRUE", "Edge Description width=222",
          "Edge RepID name=Job", "Edge Columns Order=", "Edge Column sorting type="}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    CPreferencesDoc loaded;
    ASSERT_TRUE(loaded.GetPreferences());
    EXPECT_TRUE(loaded.m_EdgeColumns[2].shown);
    EXPECT_EQ(loaded.m_EdgeColumns[2].width, 222);
    EXPECT_EQ(loaded.m_EdgeColumns[13].title, "Job");
    EXPECT_EQ(loaded.m_EdgeColumns[7].sortType, 0);
    // The neighbour keeps its default of 1, so the 0 stored for index 7 came back at the right
    // place in the list.
    EXPECT_EQ(loaded.m_EdgeColumns[8].sortType, 1);
    EXPECT_EQ(loaded.m_EdgeColumnOrder, (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(loaded.m_QMTColumns[2].width, 150) << "the job list's Description is its own";
}

TEST_F(PreferencesDoc, J5KeepsItsOwnCopy) {
    // The edition decides which copy is saved and loaded, so it is switched before the document is
    // used.
    g_consoleGlobals.appType = kEditionJ5;
    std::string j5Dir = keytables_get_j5_preferences_dir();
    // SetUp makes the preferences directory of the QMT root alone, so the J5 one is made here.
    std::filesystem::create_directories(j5Dir);
    CPreferencesDoc saved;
    saved.m_J5Columns[0].width = 77;
    ASSERT_TRUE(saved.SavePreferences()) << g_consoleGlobals.lastMessage;
    EXPECT_NE(KeptText(VX_J5_PREFERENCES_LOCAL).find("State width=77"), std::string::npos);
    EXPECT_EQ(KeptText(VX_PREFERENCES_LOCAL), "") << "the QMT console keeps none of it";
    CPreferencesDoc loaded;
    ASSERT_TRUE(loaded.GetPreferences());
    EXPECT_EQ(loaded.m_J5Columns[0].width, 77);
}

TEST_F(PreferencesDoc, MissingCopyGivesDefaultsDamagedOneFails) {
    CPreferencesDoc preferences;
    // A value that is not the default shows that loading resets the fields even when there is
    // nothing to read.
    preferences.m_RefreshRate = 99;
    EXPECT_TRUE(preferences.GetPreferences());
    EXPECT_EQ(preferences.m_RefreshRate, 10);

    // With no copy of the account's own, this file is the one read. "abc" is no number, so the
    // load fails and leaves an entry on the error stack, but the field still ends at 10 and not at
    // 99.
    vxtest::write_file(LocalFile(), "[Preferences]\nRefresh rate=abc\n");
    preferences.m_RefreshRate = 99;
    EXPECT_FALSE(preferences.GetPreferences());
    EXPECT_EQ(preferences.m_RefreshRate, 10);
    EXPECT_GT(err_get_stack_depth(), 0);
}

TEST_F(PreferencesDoc, FieldsACopyLacksKeepTheirDefaults) {
    // The copy the installation writes names only its locations.
    vxtest::write_file(LocalFile(), "[Location]\nDefaults location=0\nTemplate location=0\n");
    CPreferencesDoc preferences;
    // The mask is cleared first, so 0x7FF afterwards comes from the defaults and not from what the
    // object held before.
    preferences.m_StateFilterMask = 0;
    ASSERT_TRUE(preferences.GetPreferences());
    EXPECT_EQ(preferences.m_StateFilterMask, 0x7FF);
    EXPECT_EQ(preferences.m_RefreshRate, 10);
    EXPECT_EQ(preferences.m_AutoRefresh, 1);
    EXPECT_TRUE(preferences.m_QMTColumns[1].shown);
    EXPECT_EQ(preferences.m_QMTColumns[1].width, 50);
    EXPECT_FALSE(preferences.m_QMTColumns[2].shown);
    // What the copy holds still wins.
    vxtest::write_file(LocalFile(), "[Filter]\nFilter mask=4\n");
    // The same object loads again: the mask of 4 from the file replaces the default 0x7FF.
    ASSERT_TRUE(preferences.GetPreferences());
    EXPECT_EQ(preferences.m_StateFilterMask, 4);
}

// Each account keeps its own copy: the installation's file is only where
// an account without one starts, and a save leaves it as it was, also
// where the account may not write it.
TEST_F(PreferencesDoc, OwnCopyIsKeptApartFromTheInstallationsFile) {
    const std::string shared = "[Preferences]\nRefresh rate=42\n";
    vxtest::write_file(LocalFile(), shared);
    // Without write permission on the directory no new file can be made there by an ordinary
    // account. Root is not held back by it, so the checks below compare the file's content as
    // well.
    std::filesystem::permissions(dir_.file("console/preferences"), std::filesystem::perms(0555));
    CPreferencesDoc first;
    ASSERT_TRUE(first.GetPreferences());
    EXPECT_EQ(first.m_RefreshRate, 42) << "the installation's copy is the start";
    first.m_AutoRefresh = 0;
    ASSERT_TRUE(first.SavePreferences()) << g_consoleGlobals.lastMessage;
    // The installation's file is byte for byte as before, and no ".temp" file is left beside it.
    EXPECT_EQ(vxtest::read_file(LocalFile()), shared);
    EXPECT_FALSE(std::filesystem::exists(LocalFile() + ".temp"));

    // A later change of the installation's file leaves the account's own.
    vxtest::write_file(LocalFile(), "[Preferences]\nRefresh rate=7\n");
    CPreferencesDoc again;
    ASSERT_TRUE(again.GetPreferences());
    // The own copy holds the 42 it started from although the account changed just m_AutoRefresh,
    // so the installation's later 7 has no effect.
    EXPECT_EQ(again.m_RefreshRate, 42);
    EXPECT_EQ(again.m_AutoRefresh, 0);
    // An ordinary account can remove the directory's entries again only once it is writable.
    std::filesystem::permissions(dir_.file("console/preferences"), std::filesystem::perms(0755));
}

TEST_F(PreferencesDoc, FailedSaveIsShown) {
    // A plain file where the registry folder should be: even root cannot
    // keep the account's copy there.
    CPreferencesDoc preferences;
    // SetUp's writes have already made the registry folder, so it must go before a plain file can
    // take its name.
    std::filesystem::remove_all(dir_.file("registry"));
    vxtest::write_file(dir_.file("registry"), "not a folder");
    EXPECT_FALSE(preferences.SavePreferences());
    // rfind with position 0 looks at the start alone, so the message has to begin with these
    // words.
    EXPECT_EQ(g_consoleGlobals.lastMessage.rfind("Error in saving preferences", 0), 0u)
        << g_consoleGlobals.lastMessage;
    EXPECT_EQ(vxtest::read_file(dir_.file("registry")), "not a folder");
}

// On the center, with the session gone: nothing is sent and nothing shown.
TEST_F(PreferencesDoc, NoSaveThroughAGoneSession) {
    CPreferencesDoc preferences;
    preferences.SetPendingLocation(kPreferencesOnCenter);
    // Cleared before the settings are applied, so the empty text at the end covers both the switch
    // of location and the save.
    g_consoleGlobals.lastMessage.clear();
    preferences.ApplyPendingSettings();
    EXPECT_EQ(preferences.GetLocation(), kPreferencesOnCenter);
    // With no session there is nothing to do, and that counts as success.
    EXPECT_TRUE(preferences.SavePreferences());
    EXPECT_EQ(g_consoleGlobals.lastMessage, "");
}

TEST_F(PreferencesDoc, CenterLocationWithoutConnectionIsPutAside) {
    // The null key stands for the default key from SetUp, here under the current user.
    SetText(nullptr, "preference location", "center", REG_ROOT_CURRENT_USER);
    CPreferencesDoc preferences;
    preferences.SetPreferencesLocation();
    EXPECT_EQ(preferences.GetLocation(), kPreferencesLocal);
    // The center was remembered when the local copy took its place. Restoring uses that up, so the
    // second call has nothing to put back and returns FALSE.
    EXPECT_TRUE(preferences.RestorePreferencesLocation());
    EXPECT_EQ(preferences.GetLocation(), kPreferencesOnCenter);
    EXPECT_FALSE(preferences.RestorePreferencesLocation());

    preferences.SetPendingLocation(kPreferencesLocal);
    // Applying a new location does two things besides the switch: it records the choice in the
    // registry, where local reads as 0, and it stores the preferences there. This test never calls
    // SavePreferences itself.
    preferences.ApplyPendingSettings();
    EXPECT_EQ(preferences.GetLocation(), kPreferencesLocal);
    int location = -1;
    ASSERT_EQ(keytables_get_preferences_location(&location), 1);
    EXPECT_EQ(location, 0);
    EXPECT_NE(KeptText(), "") << "kept as the account's own copy";
}

}  // namespace
