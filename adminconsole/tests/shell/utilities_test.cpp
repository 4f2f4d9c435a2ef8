// The console's small utilities without a display: version numbers in any
// locale, the center-version and bound-routine guards, continuous update,
// the other editions' roots, the controls library's registration, the
// console key's pass phrase, settings fields, application names,
// addresses, separators and the console library's version record.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "baselib/conf.h"
#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "jobdef/conf_fields.h"
#include "keytables.h"
#include "shell/installation.h"
#include "shell/names_and_addresses.h"
#include "shell/version_info.h"
#include "shell/version_numbers.h"
#include "test_env.h"
#include "ui/testing/modal_hook.h"
#include "ui/threads.h"

namespace {

// Runs the console's utility functions against a registry and directory tree in a temporary
// directory, and checks their results, the error stack and the message boxes recorded by a hook.
// The fixture prepares the root directory, the edition and an empty error stack before each test
// and resets the shared state afterwards. Names read from the registry are kept by the key tables,
// so a test that changes a root clears them before it calls on. Recorded boxes add up within one
// test, which is why loops compare a running count.
constexpr unsigned kErrorBox = MB_OK | MB_ICONERROR;

class UtilitiesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The variables come before the first registry write, so that the root directory set below
        // lands in the temporary registry.
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        std::filesystem::create_directories(dir_.file("common"));
        SetText("SOFTWARE\\Vantorix", "RootDir", dir_.path());
        // Drops names kept from an earlier test, which would otherwise hide the root just written.
        keytables_names_clean();
        err_clear_error_stack();
        // The expected captions ending in " - QMT" depend on this edition.
        g_consoleGlobals.appType = kEditionQMT;
    }
    void TearDown() override {
        InitConsoleGlobals();
        keytables_names_clean();
        err_clear_error_stack();
        // Takes back the thread's default key, which some tests point at an edition.
        new_reg_set_key(nullptr);
    }
    static void SetText(const char* key, const char* name, const std::string& text) {
        // The length includes the terminating zero. A failed assertion here leaves just this
        // helper; the calling test goes on.
        ASSERT_EQ(new_reg_set_key_value(key, name, REG_SZ, text.c_str(),
                                        static_cast<uint32_t>(text.size() + 1),
                                        REG_ROOT_LOCAL_MACHINE, 0),
                  1);
    }
    static std::string Stack() { return err_get_error_msg(); }
    // Returns a copy of the boxes so far, oldest first, so a later box needs a new call.
    std::vector<ui::ModalHook::Message> Shown() const { return hook_.messagesShown(); }

    vxtest::TempDir dir_;
    ui::ModalHook hook_;
};

TEST_F(UtilitiesTest, VersionNumbersAndTheirTexts) {
    // The minor number comes first and counts thousandths: 25 and 2 give 2 + 25/1000 = 2.025.
    EXPECT_DOUBLE_EQ(GetVersion(25, 2), 2.025);
    EXPECT_EQ(GetVersionString(25, 2), "2.025");
    EXPECT_EQ(GetVersionString(27, 2), "2.027");
    EXPECT_EQ(GetVersionString(0, 3), "3.000");
    EXPECT_EQ(GetVersionString(2.1), "2.100");
    struct Case {
        const char* text;
        double version;
    };
    // Leading blanks and a sign are accepted, and reading stops at the first character that does
    // not belong to the number. A text that does not begin with a number gives 0.0, even when one
    // follows later.
    const Case cases[] = {
        {"2.027", 2.027}, {" 2.5 beta", 2.5}, {"+1.25", 1.25}, {"3", 3.0},
        {"", 0.0},        {"beta 2.5", 0.0},  {"-", 0.0},      {".5", 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(GetVersion(CString(c.text)), c.version);
    }
}

TEST_F(UtilitiesTest, VersionsUnderALocaleWithADecimalComma) {
    // The locale's name is copied, since a later setlocale may overwrite the returned string.
    std::string before = std::setlocale(LC_ALL, nullptr);
    // A failed setlocale changes nothing, so skipping here needs no restoring.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed";
    }
    char printed[16];
    // Proves that the locale really prints a comma; without that the checks below would show
    // nothing.
    std::snprintf(printed, sizeof printed, "%.3f", 2.027);
    EXPECT_STREQ(printed, "2,027") << "the locale has no decimal comma";
    EXPECT_DOUBLE_EQ(GetVersion(CString("2.027")), 2.027);
    EXPECT_EQ(GetVersionString(27, 2), "2.027");
    EXPECT_EQ(GetVersionString(2.1), "2.100");
    std::setlocale(LC_ALL, before.c_str());
}

TEST_F(UtilitiesTest, CenterVersionGuard) {
    struct Case {
        std::optional<double> center;
        double required;
        bool passes;
    };
    // The version passes when it is at least the required one, and also when there is none. A
    // version computed from its two numbers has to match the literal: a rounding difference in the
    // last bit must not turn 2.027 away.
    const Case cases[] = {
        {std::nullopt, 2.007, true},  // no connection object
        {2.007, 2.007, true},
        {GetVersion(7, 2), 2.007, true},
        {GetVersion(27, 2), 2.027, true},
        {2.0069, 2.007, false},
        {GetVersion(26, 2), 2.027, false},
        {3.0, 2.007, true},
    };
    // Each refusal adds exactly one box and a pass adds none, so the count is compared after every
    // row.
    size_t boxes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.center.value_or(-1) << " against " << c.required);
        EXPECT_EQ(GuiCheckControllerVersion(c.center, c.required,
                                            "Cannot copy group on connected server version.Please "
                                            "contact support for a newer version",
                                            "Hosts Tree", nullptr),
                  c.passes ? TRUE : FALSE);
        if (!c.passes) ++boxes;
        ASSERT_EQ(Shown().size(), boxes);
    }
    auto shown = Shown();
    // The box carries the caller's message unchanged; the caption gains the edition.
    EXPECT_EQ(shown[0].text,
              "Cannot copy group on connected server version.Please contact support for a newer "
              "version");
    EXPECT_EQ(shown[0].caption, "Hosts Tree - QMT");
    EXPECT_EQ(shown[0].type, kErrorBox);
}

TEST_F(UtilitiesTest, ContinuousUpdateByEditionAndValue) {
    new_reg_set_key("SOFTWARE\\Vantorix");
    g_consoleGlobals.appType = kEditionJ5;
    // This edition is enabled without a registry value.
    EXPECT_TRUE(IsContinuousUpdateEnabled());
    g_consoleGlobals.appType = kEditionQMT;
    err_add_error(ERR_GEN_GENERAL, "earlier");
    EXPECT_FALSE(IsContinuousUpdateEnabled());
    EXPECT_EQ(err_get_stack_depth(), 1) << Stack();  // a missing value is no error
    // The text "0" turns the update on, where the missing value before it left it off.
    SetText("SOFTWARE\\Vantorix", "ContinuousUpdateFlag", "0");
    EXPECT_TRUE(IsContinuousUpdateEnabled());
    // The value is read under the thread's default key, the edition's.
    g_consoleGlobals.appType = kEditionNVO;
    // The value was written under the parent key. This key has none, so the result falls back to
    // FALSE.
    new_reg_set_key("SOFTWARE\\Vantorix\\NVO");
    EXPECT_FALSE(IsContinuousUpdateEnabled());
}

TEST_F(UtilitiesTest, OtherEditionsRootsByTheLayoutOfTheRoot) {
    struct Case {
        const char* root;
        const char* j5;
        const char* nvo;  // null: none
        const char* zlane;
    };
    // A root whose last part is exactly QMT has the other editions as its siblings:
    // "/srv/apps/QMT" gives "/srv/apps/J5" and "/srv/apps/NVO". Otherwise J5 lies below the root
    // and there is no NVO directory. "/srv/QMTX" shows that the whole name must match, and a
    // closing slash makes no difference.
    const Case cases[] = {
        {"/opt/vantorix", "/opt/vantorix/J5", nullptr, "/opt/vantorix/zephlane/bin"},
        {"/opt/vantorix/", "/opt/vantorix/J5", nullptr, "/opt/vantorix/zephlane/bin"},
        {"/srv/apps/QMT", "/srv/apps/J5", "/srv/apps/NVO", "/srv/apps/QMT/Corvalen/Zephlane"},
        {"/srv/QMTX", "/srv/QMTX/J5", nullptr, "/srv/QMTX/zephlane/bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        // Without this the roots found for the previous row would still be in place.
        keytables_names_clean();
        SetText("SOFTWARE\\Vantorix", "RootDir", c.root);
        ASSERT_TRUE(SetAlternateRootDirectories()) << Stack();
        EXPECT_STREQ(keytables_get_j5_root_dir(), c.j5);
        const char* nvo = keytables_get_nvo_root_dir();
        if (c.nvo == nullptr) {
            EXPECT_EQ(nvo, nullptr) << nvo;
        } else {
            EXPECT_STREQ(nvo, c.nvo);
        }
        EXPECT_STREQ(keytables_get_zlane_dir(), c.zlane);
    }
    // What the registry names wins over the alternatives.
    keytables_names_clean();
    // The registry now names a J5 directory of its own, which has to be kept in place of the
    // derived one.
    SetText("SOFTWARE\\Vantorix\\J5", "RootDir", "/elsewhere/J5");
    ASSERT_TRUE(SetAlternateRootDirectories());
    EXPECT_STREQ(keytables_get_j5_root_dir(), "/elsewhere/J5");
    EXPECT_TRUE(Shown().empty());
}

TEST_F(UtilitiesTest, WithoutARootNothingIsSetAndTheErrorIsShown) {
    // Removes the root written by the fixture; the kept names go too, so that it cannot be
    // answered from memory.
    ASSERT_TRUE(new_reg_delete_value("SOFTWARE\\Vantorix", "RootDir", REG_ROOT_LOCAL_MACHINE));
    keytables_names_clean();
    ASSERT_FALSE(SetAlternateRootDirectories());
    auto shown = Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Utilities - QMT");
    EXPECT_EQ(shown[0].type, kErrorBox);
    EXPECT_FALSE(shown[0].text.empty());
    // A failure must not leave some of the directories set.
    EXPECT_EQ(keytables_get_j5_root_dir(), nullptr);
    EXPECT_EQ(keytables_get_zlane_dir(), nullptr);
}

TEST_F(UtilitiesTest, RegistrationOfControlsLibraries) {
    // Names the file that must exist once a library has been registered.
    setenv("VX_REGISTER_MARK", dir_.file("registered").c_str(), 1);
    struct Case {
        std::string path;
        bool registered;
        const char* textStart;  // of the one box; null: no box
        const char* textHolds;
    };
    // The rows follow the stages of a registration: a file that is not there, a library without
    // the entry point, one whose entry point reports failure, and one that succeeds. The first
    // three show a box with the reason, the last shows none.
    const Case cases[] = {
        {dir_.file("common/libWidgetPack.so"), false, "Error in loading <",
         "cannot open shared object file"},
        {VX_REGISTER_NO_EXPORT, false, "Failed to register <", "DllRegisterServer"},
        {VX_REGISTER_FAILING, false, "Failed to register <", "0x80004005"},
        {VX_REGISTER_REGISTERING, true, nullptr, nullptr},
    };
    size_t boxes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(RegSvr32(CStringU(c.path.c_str())), c.registered ? TRUE : FALSE);
        auto shown = Shown();
        if (c.textStart == nullptr) {
            EXPECT_EQ(shown.size(), boxes);
            continue;
        }
        // The counter goes up inside the assertion, which evaluates its arguments once. A row that
        // expects no box leaves before this point.
        ASSERT_EQ(shown.size(), ++boxes);
        const auto& box = shown.back();
        // The path stands in angle brackets after the opening words, so the closing bracket proves
        // that it was not cut.
        EXPECT_TRUE(box.text.StartsWith(CString(c.textStart) + CStringU(c.path.c_str()) + ">"))
            << box.text;
        EXPECT_NE(box.text.Find(c.textHolds), wxNOT_FOUND) << box.text;
        EXPECT_EQ(box.caption, "Utilities - QMT");
        EXPECT_EQ(box.type, kErrorBox);
    }
    EXPECT_TRUE(std::filesystem::exists(dir_.file("registered")));
    unsetenv("VX_REGISTER_MARK");
}

TEST_F(UtilitiesTest, UnboundRoutinesAreDescribedWithTheirLibrary) {
    // Any address other than null and kUnboundRoutine counts as bound, so a plain variable will
    // do.
    int bound = 0;
    EXPECT_TRUE(GuiCheckFunction(&bound, "nodelink_connect", "libnodelink.so", TRUE));
    EXPECT_TRUE(Shown().empty());

    std::string common = dir_.file("common");
    // The library file does not exist yet, hence "N.A." for its time. The path is still given in
    // full, under the root's common directory.
    CString missing =
        CStringU(("DLL Function mapping failure.\nFunction: <nodelink_connect>\nDLL name: "
                  "<libnodelink.so>\nError in <libnodelink.so>.\nPath: <" +
                  common +
                  "/libnodelink.so>\nModified: N.A.\t\n\nThis DLL has a newer version.\nPlease "
                  "contact support for a new DLL.\n")
                     .c_str());
    // A routine is unbound as null or as the marker value, and both must give the same text.
    for (const void* routine : {static_cast<const void*>(nullptr), kUnboundRoutine}) {
        EXPECT_FALSE(GuiCheckFunction(routine, "nodelink_connect", "libnodelink.so", TRUE));
    }
    auto shown = Shown();
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& box : shown) {
        EXPECT_EQ(box.text, missing);
        EXPECT_EQ(box.caption, "Utilities - QMT");
        EXPECT_EQ(box.type, kErrorBox);
    }

    // Unshown, the stack holds the text alone; a library that is there
    // gives its modification time.
    vxtest::write_file(common + "/libnodelink.so", "");
    time_t seconds = 1700000000;
    // Access time and modification time are both set, so the expected text does not depend on when
    // the test runs.
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (common + "/libnodelink.so").c_str(), times, 0), 0);
    char when[32];
    ctime_r(&seconds, when);
    // ctime_r writes 24 characters, a line feed and the end. Cutting at 24 drops the line feed,
    // which the expected text does not have at this place.
    when[24] = '\0';
    err_add_error(ERR_GEN_GENERAL, "earlier");
    EXPECT_FALSE(GuiCheckFunction(nullptr, "nodelink_connect", "libnodelink.so", FALSE));
    EXPECT_EQ(Shown().size(), 2u);
    // One entry although an error was added before the call: the guard's text has replaced it.
    EXPECT_EQ(err_get_stack_depth(), 1);
    CString present = missing;
    // Just the time differs from the text for the absent library.
    present.Replace("N.A.", when);
    EXPECT_NE(CStringU(err_get_error_msg()).Find(present), wxNOT_FOUND) << Stack();
}

TEST_F(UtilitiesTest, SettingsFieldsAsWideTexts) {
    // The section row comes first, then its fields. The first column is the number by which the
    // functions below ask for a field.
    const cf_key_def rows[] = {
        {1, "Job", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
        {2, "Name", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
        {3, "Count", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
    };
    conf_handle* cf = nullptr;
    ASSERT_TRUE(conf_allocate_handle(&cf));
    // The table has to be set before the file is read, as it tells the handle which sections and
    // names exist.
    ASSERT_TRUE(conf_set_table(cf, rows, 3));
    // The umlauts are in the file's name as well as in its contents, so both conversions are
    // checked.
    std::string file = dir_.file("Grüße.cf");
    vxtest::write_file(file, "[Job]\nName=Sicherung Köln\nCount=4\n");
    ASSERT_EQ(ReadConfFileToHandle(cf, CStringU(file.c_str())), 1) << Stack();

    CString text = "before";
    EXPECT_TRUE(ConfToCString(cf, 2, text));
    EXPECT_EQ(text, CStringU("Sicherung Köln"));
    text = "before";
    EXPECT_TRUE(get_cstring_field_by_const(cf, 2, text));
    EXPECT_EQ(text, CStringU("Sicherung Köln"));
    // With an unknown number both functions return FALSE and must leave the caller's text alone.
    text = "before";
    EXPECT_FALSE(ConfToCString(cf, 9, text));
    EXPECT_FALSE(get_cstring_field_by_const(cf, 9, text));
    EXPECT_EQ(text, "before");
    // A null handle is refused with an error that names the function and the parameter.
    EXPECT_FALSE(ConfToCString(nullptr, 2, text));
    EXPECT_NE(Stack().find("invalid function parameter (<ConfToCString>/<cf>)"), std::string::npos)
        << Stack();
    EXPECT_EQ(text, "before");
    EXPECT_EQ(ReadConfFileToHandle(cf, CStringU(dir_.file("none.cf").c_str())), 0);
    conf_free_handle(&cf);

    int flags[3] = {};
    // The flags run parallel to the rows: number 3 stands in the third row, so flags[2] is set and
    // its neighbour stays 0.
    EXPECT_TRUE(SetFieldFlagByConst(rows, 3, flags, 3));
    EXPECT_EQ(flags[2], 1);
    EXPECT_EQ(flags[1], 0);
    struct Ended {};
    // An unknown number shows a box and ends the thread. The replacement throws instead, which
    // leaves the call and lets the test go on.
    ui::ThreadEnder previous = ui::SetThreadEnder([](int) { throw Ended{}; });
    EXPECT_THROW(SetFieldFlagByConst(rows, 3, flags, 9), Ended);
    // Put back before the assertions, so that a failing one cannot leave the throwing replacement
    // in place.
    ui::SetThreadEnder(previous);
    auto shown = Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.StartsWith("Configuration Error.")) << shown[0].text;
    EXPECT_NE(shown[0].text.Find("9"), wxNOT_FOUND) << shown[0].text;  // the stack names it
    EXPECT_EQ(shown[0].type, kErrorBox);
}

TEST_F(UtilitiesTest, ApplicationNamesAddressesAndSmallChoices) {
    struct Name {
        const char* from;
        const char* display;   // GetApplicationDisplayName(from)
        const char* internal;  // GetApplicationInternalName(from)
    };
    // The two directions are not exact opposites: "Center" and "Controller" both lead to
    // qmt_server, which is displayed as "Center". Case matters, as "Console" stays while "console"
    // gets a longer name. A name that is not known comes back unchanged, and "*" and "all" stand
    // for each other.
    const Name names[] = {
        {"qmt_server", "Center", "qmt_server"},
        {"qmt_satellite", "Edge", "qmt_satellite"},
        {"Center", "Center", "qmt_server"},
        {"Controller", "Controller", "qmt_server"},
        {"Satellite", "Satellite", "qmt_satellite"},
        {"Console", "Console", "Console"},
        {"console", "QMT Console", "console"},
        {"*", "all", "*"},
        {"all", "all", "*"},
        {"", "", ""},
    };
    for (const Name& n : names) {
        SCOPED_TRACE(n.from);
        EXPECT_EQ(GetApplicationDisplayName(n.from), n.display);
        EXPECT_EQ(GetApplicationInternalName(n.from), n.internal);
    }

    EXPECT_EQ(StringToIPAddress("10.1.2.3"), 0x0A010203u);
    EXPECT_EQ(IPAddressToString(0x0A010203u), "10.1.2.3");
    EXPECT_EQ(IPAddressToString(StringToIPAddress("192.168.200.1")), "192.168.200.1");
    EXPECT_EQ(StringToIPAddress("255.255.255.255"), 0xFFFFFFFFu);
    EXPECT_EQ(StringToIPAddress("not an address"), 0xFFFFFFFFu);
    EXPECT_EQ(StringToIPAddress(""), 0xFFFFFFFFu);

    // Exit types 3, 4 and 5 choose the last three arguments in that order; other types get the
    // second argument.
    EXPECT_EQ(SelectByExitType(3, 10, 13, 14, 15), 13);
    EXPECT_EQ(SelectByExitType(4, 10, 13, 14, 15), 14);
    EXPECT_EQ(SelectByExitType(5, 10, 13, 14, 15), 15);
    EXPECT_EQ(SelectByExitType(6, 10, 13, 14, 15), 10);
    EXPECT_EQ(SelectByExitType(0, 10, 13, 14, 15), 10);

    // 0 gives the backslash and 1 the slash. An unknown kind gives the zero character, as does a
    // null controller.
    EXPECT_EQ(GetDirSeparator(0), '\\');
    EXPECT_EQ(GetDirSeparator(1), '/');
    EXPECT_EQ(GetDirSeparator(2), 0);
    EXPECT_EQ(GetControllerDirSeparator(nullptr), 0);

    EXPECT_EQ(GetDashLine(5), "-----");
    EXPECT_EQ(GetDashLine(0), "");
    EXPECT_EQ(GetDashLine(-2), "");
}

TEST_F(UtilitiesTest, TheConsoleLibrarysVersionRecord) {
    std::string common = dir_.file("common");
    EXPECT_EQ(GetDLLPath(), CStringU((common + "/libadminconsole.so").c_str()));
    CVFXVersionRes record;
    // GetDLLPath names the library whether or not it exists, while reading its record needs the
    // file.
    EXPECT_FALSE(GetDLLVersionInfo(record));
    // A link is enough: it puts the built library where the default path looks.
    std::filesystem::create_symlink(VX_CONSOLE_LIBRARY, common + "/libadminconsole.so");
    ASSERT_TRUE(GetDLLVersionInfo(record));
    EXPECT_EQ(record.strings[kVsInternalName], "adminconsole");
    EXPECT_TRUE(GetDLLVersionInfo(record, VX_CONSOLE_LIBRARY));
    EXPECT_FALSE(GetDLLVersionInfo(record, CString()));  // the test program has none
}

TEST_F(UtilitiesTest, APassPhraseThatCannotBeEncipheredIsNotSaved) {
    // Too long to be enciphered. The call must fail before it writes, so the registry holds no
    // value afterwards.
    ASSERT_FALSE(SaveSslKeyPassword(CString('x', 40000)));
    EXPECT_GT(err_get_stack_depth(), 0);
    char* value = nullptr;
    uint32_t count = 0;
    EXPECT_FALSE(new_reg_get_key_value("SOFTWARE\\Vantorix", "Brightness", &value, &count,
                                       REG_ROOT_LOCAL_MACHINE));
    new_reg_free(&value);
}

TEST_F(UtilitiesTest, TheConsoleKeysPassPhrase) {
    if (geteuid() != 0) GTEST_SKIP() << "only root writes the machine's settings";
    const char* phrase = "Grüße, correct horse";
    ASSERT_TRUE(SaveSslKeyPassword(CStringU(phrase))) << Stack();
    char* value = nullptr;
    uint32_t count = 0;
    ASSERT_TRUE(new_reg_get_key_value("SOFTWARE\\Vantorix", "Brightness", &value, &count,
                                      REG_ROOT_LOCAL_MACHINE));
    // Copied so that the buffer can be freed at once; the text is needed again at the end.
    std::string stored = value;
    new_reg_free(&value);
    // The phrase must not be readable in the stored value, yet deciphering has to give back the
    // same UTF-8 bytes.
    EXPECT_EQ(stored.find("Grüße"), std::string::npos);
    char* plain = nullptr;
    ASSERT_TRUE(keytables_decipher_ssl_pass_phrase(stored.c_str(), &plain)) << Stack();
    EXPECT_STREQ(plain, phrase);
    keytables_free(&plain);

    // Another user may not write the machine's settings: the write fails
    // and says so, and the stored value stays.
    std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
    // The user is changed in a child process, because it could not be changed back; the parent
    // keeps its rights for the last check.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user has changed, the process may no longer change its
        // group.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        err_clear_error_stack();
        BOOL saved = SaveSslKeyPassword("another phrase");
        // The exit status carries the result: 0 for a refusal with the right message, 1 if the
        // value was saved, 2 for another error, 3 above if the user could not be changed. _exit
        // skips destructors and exit handlers, so the child does not clean up the directory the
        // parent still uses.
        _exit(saved ? 1 : (Stack().find("Permission denied") != std::string::npos ? 0 : 2));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(new_reg_get_key_value("SOFTWARE\\Vantorix", "Brightness", &value, &count,
                                      REG_ROOT_LOCAL_MACHINE));
    EXPECT_EQ(std::string(value), stored);
    new_reg_free(&value);
}

}  // namespace
