// The default connection, the password cipher, the remembered centers, the
// password-saving flags and the hand-off file of a started console, each
// test with a registry of its own; message boxes are answered by the hook.
#include "shell/connection_defaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "baselib/conf.h"
#include "baselib/des.h"
#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "shell/communication.h"
#include "shell/controller_list.h"
#include "test_env.h"
#include "ui/testing/modal_hook.h"

namespace {

class ConnectionDefaultsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both folders lie in the test's own temporary directory, so the account's real settings
        // are neither read nor changed. They must be set before UseEdition, which already opens a
        // key in that registry.
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        UseEdition(kEditionQMT);
        // Tests print err_get_error_msg() when they fail; an emptied stack keeps older errors out
        // of that text.
        err_clear_error_stack();
    }
    void TearDown() override {
        InitConsoleGlobals();
        new_reg_set_key(nullptr);
        // The hand-off tests set this variable. Left behind, it would be picked up by the next
        // CheckPrevSettings in the same process.
        unsetenv("VX_PREV_SETTINGS_FILE");
    }
    static void UseEdition(int edition) {
        // The edition has to be set first, because GetEditionRegistryKey takes no argument and
        // answers for the current edition. The chosen key is then the one that calls with a null
        // key name work on.
        g_consoleGlobals.appType = edition;
        ASSERT_EQ(new_reg_set_key(CStringToUTF8(GetEditionRegistryKey())), 1);
    }
    static void SetUser(const CString& name, const std::string& value) {
        ASSERT_TRUE(WriteUserValue(name, value));
    }
    static std::string User(const CString& name) {
        std::string value;
        // The marker lets a test tell a value that is not there from one stored as empty text.
        return ReadUserValue(name, value, TRUE) ? value : "<missing>";
    }
    // The password is written just as given, so a caller passes enciphered text, or damaged text
    // to test how reading copes with it. Flags and the port are stored as text too.
    static void StoreDefaults(const std::string& password) {
        SetUser("controller", "hub.example");
        SetUser("user", "operator");
        SetUser("password", password);
        SetUser("domain", "corp");
        SetUser("use_ssl", "1");
        SetUser("use_port", "1");
        SetUser("port", "4001");
    }
    // Encrypt hands over a buffer that the caller must release with free. It is copied into a
    // string first, and a null result becomes empty text.
    static std::string Enciphered(const CString& text) {
        char* out = nullptr;
        EXPECT_TRUE(Encrypt(text, &out));
        std::string result = out != nullptr ? out : "";
        std::free(out);
        return result;
    }
    std::vector<ui::ModalHook::Message> Messages() const { return hook_.messagesShown(); }

    vxtest::TempDir dir_;
    ui::ModalHook hook_;
};

TEST_F(ConnectionDefaultsTest, EncryptThenDecryptGivesTheTextBack) {
    // The last literal is split because a hex escape takes in every hex digit that follows:
    // without the break, the "b" and "e" of "ber" would be read as part of \xBC.
    for (const char* text : {"", "s3cret pass",
                             "\xC3\xBC"
                             "ber-\xE5\xAF\x86\xE7\xA0\x81"}) {
        std::string stored = Enciphered(CStringU(text));
        EXPECT_FALSE(stored.empty()) << "even the empty text has a frame";
        // The stored form uses 32 different characters, so each one carries five bits.
        EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUV"), std::string::npos);
        CString back;
        ASSERT_TRUE(Decrypt(stored.c_str(), back)) << err_get_error_msg();
        EXPECT_EQ(back, CStringU(text));
    }
    // Null and empty input differ: null is a failure, while empty text is a valid empty password
    // that clears the output.
    CString out = "kept";
    EXPECT_FALSE(Decrypt(nullptr, out));
    EXPECT_TRUE(Decrypt("", out));
    EXPECT_TRUE(out.empty());
}

TEST_F(ConnectionDefaultsTest, TheInstallationsPhraseDeciphersWhatEncryptWrote) {
    const std::string phrase = "site phrase";
    // The phrase goes to the local machine root, so it holds for the whole installation. The size
    // counts the closing zero, as for any REG_SZ value.
    ASSERT_EQ(
        new_reg_set_key_value("SOFTWARE\\Vantorix", "ConfKeyPhrase", REG_SZ, phrase.c_str(),
                              static_cast<uint32_t>(phrase.size() + 1), REG_ROOT_LOCAL_MACHINE, 0),
        1);
    std::string stored = Enciphered("Pa55word");
    // Five bits per character means that eight characters give five bytes, so a buffer as long as
    // the text is more than enough.
    std::vector<unsigned char> bytes(stored.size() + 1);
    int n = nl_DecodeBlock(bytes.data(), stored.c_str(), static_cast<int>(stored.size()));
    ASSERT_GT(n, 0);
    unsigned char* plain = nullptr;
    // The test undoes both layers by hand, first the text coding and then the cipher. That proves
    // the stored phrase was the key, which a round trip through Decrypt could not show.
    ASSERT_GT(cv_desdec(bytes.data(), n, phrase.c_str(), &plain), 0) << err_get_error_msg();
    EXPECT_STREQ(reinterpret_cast<const char*>(plain), "Pa55word");
    // The deciphering call allocated this buffer, so the caller releases it before the pointer is
    // used again.
    cv_free(&plain);
    EXPECT_LT(cv_desdec(bytes.data(), n, "Devidi", &plain), 0) << "not the built-in phrase";
}

TEST_F(ConnectionDefaultsTest, AFrameOf64KiBIsRefusedNotCut) {
    // 104858 characters decode to 65536 bytes.
    std::string huge(104858, '0');
    // At five bits each, 104857 characters hold 524285 bits or 65535 whole bytes; one more
    // character reaches 65536. This is therefore the shortest text that crosses the limit. The
    // output must keep its old value, so no shortened password can slip through.
    CString out = "kept";
    EXPECT_FALSE(Decrypt(huge.c_str(), out));
    EXPECT_EQ(out, "kept");
    // Lower case letters, spaces and punctuation are outside the 32 characters, so this fails on
    // its form and not on its length.
    EXPECT_FALSE(Decrypt("not 5-bit text!", out));
}

TEST_F(ConnectionDefaultsTest, DefaultConnectionEdgeCases) {
    // Made once, before the loop wipes the registry. It can still be deciphered afterwards because
    // this test stores no phrase of its own.
    std::string good = Enciphered("pw");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool read;
        bool ssl;
        const char* password;
        size_t boxes;
    };
    // A missing value makes the whole read fail. A password that cannot be deciphered does not:
    // the read succeeds with an empty password and one warning box. An empty stored password is
    // valid, so it brings no box. Only "1" is shown to switch SSL on; "yes" leaves it off.
    const Case cases[] = {
        {"all values", [&] { StoreDefaults(good); }, true, true, "pw", 0},
        {"use_ssl yes reads as off",
         [&] {
             StoreDefaults(good);
             SetUser("use_ssl", "yes");
         },
         true, false, "pw", 0},
        {"missing port",
         [&] {
             StoreDefaults(good);
             new_reg_delete_value(nullptr, "port", REG_ROOT_CURRENT_USER);
         },
         false, false, "", 0},
        {"password not 5-bit text", [&] { StoreDefaults("xyz!"); }, true, true, "", 1},
        {"empty password", [&] { StoreDefaults(""); }, true, true, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from an empty registry, or a value stored by an earlier row would hide
        // the one that is missing here. The key was deleted along with it, so the edition is
        // chosen again.
        std::filesystem::remove_all(dir_.file("registry"));
        UseEdition(kEditionQMT);
        ui::ModalHook hook;
        c.arrange();
        // These start values are ones the registry never holds here, so the checks can see whether
        // a failed read wrote to its outputs.
        CString center = "unchanged", user, password = "unchanged", domain;
        BOOL ssl = FALSE, alternate = FALSE;
        int port = -1;
        EXPECT_EQ(
            GetRegistryConnectionDefaults(center, user, password, domain, ssl, alternate, port),
            c.read ? TRUE : FALSE);
        EXPECT_EQ(hook.messagesShown().size(), c.boxes);
        // All or nothing: the center and password are in the registry in the "missing port" row,
        // yet no output may change.
        if (!c.read) {
            EXPECT_EQ(center, "unchanged");
            EXPECT_EQ(password, "unchanged");
            EXPECT_EQ(port, -1);
            continue;
        }
        EXPECT_EQ(center, "hub.example");
        EXPECT_EQ(user, "operator");
        EXPECT_EQ(domain, "corp");
        EXPECT_EQ(ssl, c.ssl ? TRUE : FALSE);
        EXPECT_TRUE(alternate);
        EXPECT_EQ(port, 4001);
        EXPECT_EQ(password, c.password);
        if (c.boxes) {
            EXPECT_NE(hook.messagesShown()[0].text.Find("Password will be empty!"), wxNOT_FOUND);
        }
    }
}

TEST_F(ConnectionDefaultsTest, SetRegistryKeysAndTheDefaultCenter) {
    // A host name outside ASCII shows that the registry holds it as UTF-8 and that it comes back
    // unchanged.
    CString host = CStringU("h\xC3\xB6st-\xE5\x8C\x97.example");
    SetRegistryKeys(host, "op", "secret", "", TRUE, FALSE, 2837);
    EXPECT_EQ(User("controller"), std::string(CStringToUTF8(host)));
    EXPECT_EQ(User("use_ssl"), "1");
    EXPECT_EQ(User("use_port"), "0");
    EXPECT_EQ(User("port"), "2837");
    // The password must not be readable in the stored value; the read below has to decipher it.
    EXPECT_EQ(User("password").find("secret"), std::string::npos);
    CString center, user, password, domain;
    BOOL ssl = FALSE, alternate = TRUE;
    int port = 0;
    ASSERT_TRUE(
        GetRegistryConnectionDefaults(center, user, password, domain, ssl, alternate, port));
    EXPECT_EQ(center, host);
    EXPECT_EQ(password, "secret");

    // The comparison ignores case, for the letters outside ASCII as well. An empty name is not the
    // default center.
    EXPECT_TRUE(IsDefaultController(host.Upper()));
    EXPECT_FALSE(IsDefaultController("other"));
    EXPECT_FALSE(IsDefaultController(""));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ConnectionDefaultsTest, EditionNamesAndTheShowFlag) {
    UseEdition(kEditionNVO);
    EXPECT_EQ(CenterValueName(), "organizer");
    EXPECT_EQ(ShowValueName(), "ShowOrganizerSettings");
    SetRegistryKeys("nvo-host", "u", "", "", FALSE, FALSE, 1);
    char* data = nullptr;
    uint32_t count = 0;
    // Reads through the full key path instead of the current key, which proves that the value lies
    // under this edition's own key. The data belongs to the caller until new_reg_free.
    ASSERT_EQ(new_reg_get_key_value("SOFTWARE\\Vantorix\\NVO", "organizer", &data, &count,
                                    REG_ROOT_CURRENT_USER),
              1);
    EXPECT_STREQ(data, "nvo-host");
    new_reg_free(&data);

    // Nothing is stored yet, so the getter answers TRUE and also writes "yes". A read can thus
    // change the registry of a new account.
    BOOL show = FALSE;
    EXPECT_TRUE(GetRegistryShowFlag(show));
    EXPECT_TRUE(show);
    EXPECT_EQ(User("ShowOrganizerSettings"), "yes") << "a new account gets the value";
    ASSERT_TRUE(SetRegistryShowFlag(FALSE));
    EXPECT_TRUE(GetRegistryShowFlag(show));
    EXPECT_FALSE(show);
    // The text is compared without regard to case.
    SetUser("ShowOrganizerSettings", "YES");
    EXPECT_TRUE(GetRegistryShowFlag(show));
    EXPECT_TRUE(show);
    SetLastCenter("nvo-last");
    EXPECT_EQ(User("LastOrganizer"), "nvo-last");
    EXPECT_EQ(GetLastCenter(), "nvo-last");

    // Changing the edition changes both the key and the value names, so the center remembered
    // above is out of sight here.
    UseEdition(kEditionJ5);
    EXPECT_EQ(CenterValueName(), "center");
    EXPECT_EQ(ShowValueName(), "ShowCenterSettings");
    EXPECT_EQ(CControllerDoc::ValueName(), "CenterSettings");
    EXPECT_EQ(GetLastCenter(), "") << "each edition keeps its own";
    SetLastCenter("j5-last");
    EXPECT_EQ(User("LastCenter"), "j5-last");
}

TEST_F(ConnectionDefaultsTest, TheListRoundTripsAndKeepsPasswordsEnciphered) {
    CControllerDoc list;
    // An empty registry is not an error: the load succeeds with an empty list.
    ASSERT_TRUE(list.LoadControllerList());
    EXPECT_TRUE(list.GetList().empty());
    CControllerObject first;
    first.m_center = "alpha";
    first.m_user = "ann";
    first.m_password = "alpha-pw";
    first.m_domain = "corp";
    first.m_useSsl = 1;
    first.m_useAlternatePort = 1;
    first.m_port = 4100;
    CControllerObject second;
    second.m_center = CStringU("b\xC3\xA9ta");
    second.m_user = "ben";
    // SetControllerList finds an entry by its center name. "alpha" and the second center add two
    // entries; "alpha" with the new user replaces the first, so the size stays at 2.
    ASSERT_TRUE(list.SetControllerList(first)) << err_get_error_msg();
    ASSERT_TRUE(list.SetControllerList(second)) << err_get_error_msg();
    first.m_user = "anna";
    ASSERT_TRUE(list.SetControllerList(first)) << "replaces the entry";
    EXPECT_EQ(list.GetList().size(), 2u);
    EXPECT_EQ(User("ControllerSettings").find("alpha-pw"), std::string::npos);

    // Loaded into a new document, so everything checked below has been through the registry and
    // the password has been deciphered again.
    CControllerDoc again;
    ASSERT_TRUE(again.LoadControllerList()) << err_get_error_msg();
    ASSERT_EQ(again.GetList().size(), 2u);
    const CControllerObject* alpha = again.Find("alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->m_user, "anna");
    EXPECT_EQ(alpha->m_password, "alpha-pw");
    EXPECT_EQ(alpha->m_domain, "corp");
    EXPECT_EQ(alpha->m_useSsl, 1);
    EXPECT_EQ(alpha->m_useAlternatePort, 1);
    EXPECT_EQ(alpha->m_port, 4100);
    ASSERT_NE(again.Find(second.m_center), nullptr);
    EXPECT_EQ(again.Find("ALPHA"), nullptr) << "names are exact";

    // The second removal finds nothing and says so. The third document then sees one entry, so the
    // removal was stored without a separate save call.
    EXPECT_TRUE(again.RemoveCenterFromList("alpha"));
    EXPECT_FALSE(again.RemoveCenterFromList("alpha"));
    CControllerDoc third;
    ASSERT_TRUE(third.LoadControllerList());
    EXPECT_EQ(third.GetList().size(), 1u);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ConnectionDefaultsTest, StoringTheDefaultCentersEntryRewritesTheDefaults) {
    // The default is "Alpha" and the entry is "alpha". They count as the same center here, since
    // the match with the default ignores case although Find in the list does not. The defaults
    // take over the entry's spelling and its user.
    SetRegistryKeys("Alpha", "old", "old-pw", "", FALSE, FALSE, 2837);
    CControllerDoc list;
    CControllerObject entry;
    entry.m_center = "alpha";
    entry.m_user = "new";
    entry.m_password = "new-pw";
    entry.m_port = 2837;
    ASSERT_TRUE(list.SetControllerList(entry));
    EXPECT_EQ(User("controller"), "alpha");
    EXPECT_EQ(User("user"), "new");
}

TEST_F(ConnectionDefaultsTest, SaveFlags) {
    struct Case {
        const char* stored;  // null: no value
        int flags;
    };
    // The word gives one bit: 1 for confirm, 2 for always, 4 for never. A leading plus adds 8, so
    // "+always" is 8 + 2 = 10. An unknown or empty word counts as confirm, which is why "+" alone
    // gives 9.
    const Case cases[] = {
        {nullptr, 9},    {"confirm", 1}, {"always", 2}, {"never", 4}, {"+confirm", 9},
        {"+always", 10}, {"+never", 12}, {"bogus", 1},  {"+", 9},     {"", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored != nullptr ? c.stored : "(none)");
        new_reg_delete_value(nullptr, "SaveSettings", REG_ROOT_CURRENT_USER);
        if (c.stored != nullptr) SetUser("SaveSettings", c.stored);
        CCommunication communication;
        EXPECT_EQ(communication.CheckSaveFlags(), c.flags);
        // Asking for the flags when no value exists also stores the default, so the next reader
        // finds "+confirm".
        if (c.stored == nullptr) {
            EXPECT_EQ(User("SaveSettings"), "+confirm");
        }
    }
    CCommunication communication;
    // These are the six values the words can express, each written as text and read back.
    for (int flags : {1, 2, 4, 9, 10, 12}) {
        ASSERT_TRUE(communication.SetSaveRegistry(flags));
        EXPECT_EQ(communication.CheckSaveFlags(), flags);
    }
    // The registry still holds 12 from the loop above, but the 2 passed for this host wins.
    communication.SetNodeConnection("h", "u", "p", "", FALSE, FALSE, 0, FALSE, 2, FALSE);
    EXPECT_EQ(communication.CheckSaveFlags(), 2) << "a host's flags are its own";
    // For a query session the answer is "never", even over the host's own flags, so it does not
    // save a password.
    communication.SetConnectionType(kConnectionQuery);
    EXPECT_EQ(communication.CheckSaveFlags(), 4);
}

// The hand-off file as the administration console writes it.
class PrevSettingsTest : public ConnectionDefaultsTest {
  protected:
    std::string WriteHandOff(const std::string& folder, mode_t folderMode) {
        std::filesystem::create_directories(folder);
        // The mode given at creation is cut by the umask, so it is set again explicitly; the 0777
        // case would otherwise not be what it claims.
        chmod(folder.c_str(), folderMode);
        std::string path = folder + "/handoff.cf";
        conf_handle* h = nullptr;
        EXPECT_EQ(conf_allocate_handle(&h), 1);
        int count = 0;
        // The section is named after the center, and fields are set by number: 2 to 4 are user,
        // password and domain, 5 and 6 the SSL and alternate port flags, 7 the port. The numbers
        // must stay in step with SectionRows.
        const cf_key_def* rows = CControllerDoc::SectionRows(true, &count);
        EXPECT_EQ(conf_set_section(h, "host7", rows, count), 1) << err_get_error_msg();
        conf_set_string_field_by_section(h, "host7", 2, "hand");
        conf_set_string_field_by_section(h, "host7", 3, "handed-pw");
        conf_set_string_field_by_section(h, "host7", 4, "dom");
        conf_set_bool_field_by_section(h, "host7", 5, 1);
        conf_set_bool_field_by_section(h, "host7", 6, 1);
        conf_set_int_field_by_section(h, "host7", 7, 4444);
        EXPECT_EQ(conf_write(h, path.c_str()), 1) << err_get_error_msg();
        conf_free_handle(&h);
        // A hand-off file with mode 0644 is refused, so the file is narrowed to its owner before
        // any test changes it on purpose.
        chmod(path.c_str(), 0600);
        // The password was set as plain text, so this shows that writing the file enciphers it.
        EXPECT_EQ(vxtest::read_file(path).find("handed-pw"), std::string::npos);
        return path;
    }
};

TEST_F(PrevSettingsTest, AGoodFileIsTakenOnceAndDeleted) {
    std::string path = WriteHandOff(dir_.file("own"), 0700);
    setenv("VX_PREV_SETTINGS_FILE", path.c_str(), 1);
    CCommunication communication;
    ASSERT_TRUE(communication.CheckPrevSettings()) << err_get_error_msg();
    EXPECT_EQ(communication.m_server, "host7");
    EXPECT_EQ(communication.m_user, "hand");
    EXPECT_EQ(communication.m_password, "handed-pw");
    EXPECT_EQ(communication.m_domain, "dom");
    EXPECT_EQ(communication.m_useSsl, 1);
    EXPECT_EQ(communication.m_useAlternatePort, 1);
    EXPECT_EQ(communication.m_port, 4444);
    // Both the file and the variable are gone after the first read, so the same settings cannot be
    // taken over twice and the password does not stay on disk.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(std::getenv("VX_PREV_SETTINGS_FILE"), nullptr);
    EXPECT_FALSE(communication.CheckPrevSettings()) << "read once";

    // The center handed over is also remembered in the list with its password, just like one
    // chosen in the dialog and saved.
    CControllerDoc list;
    ASSERT_TRUE(list.LoadControllerList());
    ASSERT_NE(list.Find("host7"), nullptr);
    EXPECT_EQ(list.Find("host7")->m_password, "handed-pw");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(PrevSettingsTest, UnsafeFilesAreRefused) {
    struct Case {
        const char* name;
        std::function<std::string()> arrange;
    };
    // Each case breaks one rule and keeps the others. The link points to a file that would be
    // accepted by itself, in a folder only the owner can enter, so the refusal can come only from
    // the link.
    const Case cases[] = {
        {"a link",
         [&] {
             std::string target = WriteHandOff(dir_.file("link"), 0700);
             std::string link = dir_.file("link") + "/via-link.cf";
             std::filesystem::create_symlink(target, link);
             return link;
         }},
        {"mode 0644",
         [&] {
             std::string path = WriteHandOff(dir_.file("open"), 0700);
             chmod(path.c_str(), 0644);
             return path;
         }},
        {"a directory others may write", [&] { return WriteHandOff(dir_.file("shared"), 0777); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.arrange();
        setenv("VX_PREV_SETTINGS_FILE", path.c_str(), 1);
        ui::ModalHook hook;
        CCommunication communication;
        EXPECT_FALSE(communication.CheckPrevSettings());
        EXPECT_TRUE(communication.m_server.empty());
        // The variable is cleared on refusal too, so the same file is not tried again. The file
        // itself stays, unlike one that was accepted.
        EXPECT_EQ(std::getenv("VX_PREV_SETTINGS_FILE"), nullptr);
        EXPECT_TRUE(std::filesystem::exists(path)) << "a refused file is left alone";
        ASSERT_EQ(hook.messagesShown().size(), 1u);
        EXPECT_NE(
            hook.messagesShown()[0].text.Find("Error in retrieving connection last settings."),
            wxNOT_FOUND);
        // A refusal leaves no trace in the remembered centers, as the list must not take an entry
        // from a file that was turned down.
        CControllerDoc list;
        ASSERT_TRUE(list.LoadControllerList());
        EXPECT_EQ(list.Find("host7"), nullptr);
    }
}

}  // namespace
