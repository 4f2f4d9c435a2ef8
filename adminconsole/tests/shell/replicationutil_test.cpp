// The console's reporting conventions without a display: the edition's
// words and names, the error table, internal checks, validation prompts,
// error boxes through message capture and the hook, and the trace log.
#define GUI_ASSERT_CAPTION "Jobs List"

#include "shell/replicationutil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "keytables.h"
#include "shell/check_error.h"
#include "shell/ddx.h"
#include "shell/debug_class.h"
#include "shell/help.h"
#include "test_env.h"
#include "ui/testing/modal_hook.h"
#include "ui/threads.h"

namespace {

// Checks what the console tells its user and writes to its error stack and trace log, for the QMT,
// NVO and J5 editions. The edition in g_consoleGlobals.appType steers wording, product name,
// registry key and trace switch, so most tests set it before the call they check. Text comes back
// in one of three ways: as boxes recorded by hook_, in lastMessage once captureMessages is set, or
// on the error stack read by Stack(). SetUp writes no registry key, so a test that needs RootDir
// or a trace setting stores it first.
class ConsoleShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        err_clear_error_stack();
        g_consoleGlobals.appType = kEditionQMT;
    }
    void TearDown() override {
        // Resets the edition and the capture switch, both of which tests here change.
        InitConsoleGlobals();
        err_clear_error_stack();
        // CDebugClass::Open sets the default registry key, which would otherwise last into the
        // next test.
        new_reg_set_key(nullptr);
    }
    // The value is stored as the four bytes of the number, with no text form in between.
    static void SetNumber(const char* key, const char* name, int32_t number) {
        ASSERT_EQ(new_reg_set_key_value(key, name, REG_DWORD, &number, sizeof number,
                                        REG_ROOT_LOCAL_MACHINE, 0),
                  1);
    }
    // The size includes the terminating zero.
    static void SetText(const char* key, const char* name, const std::string& text) {
        ASSERT_EQ(new_reg_set_key_value(key, name, REG_SZ, text.c_str(),
                                        static_cast<uint32_t>(text.size() + 1),
                                        REG_ROOT_LOCAL_MACHINE, 0),
                  1);
    }
    static CString Stack() { return CStringU(err_get_error_msg()); }

    vxtest::TempDir dir_;
    ui::ModalHook hook_;
};

TEST_F(ConsoleShellTest, EditionWordsAndNames) {
    struct Case {
        int appType;
        const char* words;        // "Distributed an edge J-5 Center"
        const char* forced;       // the same, forced
        const char* lowerCenter;  // "center"
        const char* product;
        const char* key;
        const char* helpBook;  // the name the help path ends with
    };
    // For QMT, "Distributed an edge J-5 Center" changes in each part, the article along with its
    // noun: "an edge" becomes "a satellite". Forcing makes a difference for J5 alone, which
    // otherwise keeps the text; NVO keeps its own words either way. The unknown type 2 is worded
    // like QMT but has no registry key and no help book.
    const Case cases[] = {
        {kEditionQMT, "Replicated a satellite QMT Controller",
         "Replicated a satellite QMT Controller", "controller", "QMT", "SOFTWARE\\Vantorix",
         "/QMT.htb"},
        {kEditionNVO, "Distributed a satellite J-5 Organizer",
         "Distributed a satellite J-5 Organizer", "organizer", "NVO", "SOFTWARE\\Vantorix\\NVO",
         "/NVO.htb"},
        {kEditionJ5, "Distributed an edge J-5 Center", "Replicated a satellite QMT Controller",
         "center", "J-5", "SOFTWARE\\Vantorix\\J5", "/J-5.htb"},
        {2, "Replicated a satellite QMT Controller", "Replicated a satellite QMT Controller",
         "controller", "Unknown Application Type", "", "Unknown Application Type"},
    };
    SetText("SOFTWARE\\Vantorix", "RootDir", dir_.path());
    SetText("SOFTWARE\\Vantorix\\J5", "RootDir", dir_.path() + "/j5");
    SetText("SOFTWARE\\Vantorix\\NVO", "RootDir", dir_.path() + "/nvo");
    // The root directories have just changed, so names worked out from earlier ones must go before
    // a help path is built.
    keytables_names_clean();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appType);
        g_consoleGlobals.appType = c.appType;
        EXPECT_EQ(ReplaceTextJ5ToQMT("Distributed an edge J-5 Center"), CStringU(c.words));
        EXPECT_EQ(ReplaceTextJ5ToQMT("Distributed an edge J-5 Center", TRUE), CStringU(c.forced));
        EXPECT_EQ(ReplaceTextJ5ToQMT("center"), CStringU(c.lowerCenter));
        // Plain substrings: a mnemonic breaks the word, a plural changes.
        EXPECT_EQ(ReplaceTextJ5ToQMT("Ce&nter:", TRUE), "Ce&nter:");
        // Empty text stays empty, forced or not needed.
        EXPECT_TRUE(ReplaceTextJ5ToQMT("", TRUE).empty());
        EXPECT_EQ(GetProductName(), CStringU(c.product));
        EXPECT_EQ(GetEditionRegistryKey(), CStringU(c.key));
        EXPECT_TRUE(GetHelpFileName().EndsWith(CStringU(c.helpBook))) << GetHelpFileName();
        // The unknown type has no key and therefore no root to start its help path with. The other
        // three roots lie at or below dir_.path().
        if (*c.key != '\0') {
            EXPECT_TRUE(GetHelpFileName().StartsWith(CStringU(dir_.path().c_str())))
                << GetHelpFileName();
        }
    }
    g_consoleGlobals.appType = kEditionQMT;
    // Words are replaced as substrings, so the plural "s" stays in place: "Centers" becomes
    // "Controllers". A capital first letter is kept as well.
    EXPECT_EQ(ReplaceTextJ5ToQMT("Centers of an Edge"), "Controllers of a Satellite");
}

TEST_F(ConsoleShellTest, GuiFormatTable) {
    for (int n = 0; n < kGuiFormatCount; ++n) {
        ASSERT_NE(GuiFormatText(n), nullptr) << n;
        EXPECT_NE(*GuiFormatText(n), '\0') << n;
    }
    EXPECT_EQ(GuiFormat(0), "Configuration Error.");
    // The text still says "edge" although the edition is QMT: the table's text is filled in here
    // without the edition's words.
    EXPECT_EQ(GuiFormat(13, CString("host7")),
              "Failed to add edge <host7> to the distribution list. An edge with the same name "
              "already exists.");
    EXPECT_EQ(GuiFormat(47, CString("old"), CString("new")),
              "Failed to rename template <old> to <new>");
    EXPECT_EQ(GuiFormat(41, CString("A user")), "A user must be specified.");
    EXPECT_EQ(GuiFormat(27, CString("RootDir")), "Error in saving key \"RootDir\" to registry\n");

    // Outside the table: an internal check failure, nothing shown while the
    // trace switch is off.
    EXPECT_TRUE(GuiFormat(48).empty());
    EXPECT_EQ(err_get_stack_depth(), 1);
    EXPECT_NE(Stack().Find(", GUI_ASSERT_RET\n File :["), wxNOT_FOUND) << Stack();
    EXPECT_EQ(GuiFormatText(-1), nullptr);
    EXPECT_TRUE(hook_.messagesShown().empty());
}

// A checked call as the console's functions make them.
constexpr int kCheckLine = __LINE__ + 2;
int CheckedHalf(int value) {
    GUI_ASSERT_RET(value % 2 == 0, -1);
    return value / 2;
}

TEST_F(ConsoleShellTest, AssertionWithTheTraceSwitchOffChangesOnlyTheStack) {
    // The older entry tells the two outcomes apart: a passed check keeps it, and a failed one
    // replaces the whole stack, so the depth is 1 both times.
    err_add_text_error("an older entry");
    EXPECT_EQ(CheckedHalf(4), 2);
    EXPECT_EQ(err_get_stack_depth(), 1) << "a passed check leaves the stack alone";
    EXPECT_EQ(CheckedHalf(3), -1);
    EXPECT_EQ(err_get_stack_depth(), 1);
    EXPECT_EQ(err_get_error_code(0), kGuiTextMessage);
    EXPECT_EQ(Stack().Find("an older entry"), wxNOT_FOUND);
    // kCheckLine is counted from its own definition: the GUI_ASSERT_RET in CheckedHalf has to stay
    // exactly two lines below it. A line added between them, even a comment, makes this search
    // fail.
    EXPECT_NE(Stack().Find(CString::Format(" File :[%s]\n Line :[%d]", __FILE__, kCheckLine)),
              wxNOT_FOUND)
        << Stack();
    // GUI_ASSERT hands back the condition's value and does not leave the function, unlike
    // GUI_ASSERT_RET.
    EXPECT_FALSE(GUI_ASSERT(1 + 1 == 3));
    EXPECT_TRUE(GUI_ASSERT(1 + 1 == 2));
    // The line break after the name matters, as it keeps an entry of GUI_ASSERT_RET from matching.
    // The passed check in between left the entry in place.
    EXPECT_NE(Stack().Find(", GUI_ASSERT\n"), wxNOT_FOUND) << Stack();
    EXPECT_TRUE(hook_.messagesShown().empty());

    // The J5 edition reads its own switch: QMT's does not show its boxes.
    SetNumber("SOFTWARE\\Vantorix", "TraceFlag", 1);
    g_consoleGlobals.appType = kEditionJ5;
    EXPECT_EQ(CheckedHalf(5), -1);
    EXPECT_TRUE(hook_.messagesShown().empty());
}

TEST_F(ConsoleShellTest, AssertionWithTheTraceSwitchOnShowsOneBox) {
    SetNumber("SOFTWARE\\Vantorix\\J5", "TraceFlag", 1);
    g_consoleGlobals.appType = kEditionJ5;
    EXPECT_EQ(CheckedHalf(7), -1);
    auto shown = hook_.messagesShown();
    ASSERT_EQ(shown.size(), 1u);
    // "Jobs List" is the GUI_ASSERT_CAPTION defined ahead of the includes, and the product name is
    // added to it.
    EXPECT_EQ(shown[0].caption, "Jobs List - J-5");
    // The box shows just what was put on the stack, so the user and the stack's reader see the
    // same text.
    EXPECT_EQ(shown[0].text, Stack());
    EXPECT_EQ(shown[0].type, MB_OK | MB_ICONSTOP);
    EXPECT_EQ(err_get_stack_depth(), 1);
}

TEST_F(ConsoleShellTest, ValidationPrompt) {
    struct EndedThread : std::runtime_error {
        EndedThread() : std::runtime_error("ended") {}
    };
    // The real ender would end the thread that runs the tests. Throwing instead leaves
    // GUI_VALIDATE the same way without returning to it, and the loop can catch it and go on.
    ui::ThreadEnder previous = ui::SetThreadEnder([](int exitCode) { throw EndedThread(); });
    struct Case {
        int answer;
        bool ends;
    };
    // Retry and Ignore both let the caller continue; Abort alone ends the thread.
    const Case cases[] = {{IDRETRY, false}, {IDIGNORE, false}, {IDABORT, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The answer must be given in advance, because the prompt takes it at once.
        hook_.AnswerMessageBox(c.answer);
        bool ended = false;
        try {
            GUI_VALIDATE("Unknown job state");
        } catch (const EndedThread&) {
            ended = true;
        }
        EXPECT_EQ(ended, c.ends);
    }
    // Put back before the later checks, so that the throwing ender does not stay in force after
    // this test.
    ui::SetThreadEnder(previous);
    auto shown = hook_.messagesShown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(shown[0].text.StartsWith("Assert validation : \nUnknown job state\nFile :["));
    EXPECT_TRUE(shown[0].text.EndsWith("]\n")) << shown[0].text;
    // The prompt does not use this file's GUI_ASSERT_CAPTION: its title is "Utilities", followed
    // by the product.
    EXPECT_EQ(shown[0].caption, "Utilities - QMT");
    EXPECT_EQ(shown[0].type, MB_ABORTRETRYIGNORE | MB_ICONSTOP);

    hook_.AnswerMessageBox(IDCANCEL);
    // The result says whether the user declined: Cancel gives TRUE and OK gives FALSE.
    EXPECT_TRUE(DisplayAssertValidation("x.cpp", 9, "Job is invalid for support", MB_OKCANCEL));
    hook_.AnswerMessageBox(IDOK);
    EXPECT_FALSE(DisplayAssertValidation("x.cpp", 9, "Job is invalid for support", MB_OKCANCEL));
}

TEST_F(ConsoleShellTest, CheckErrorCombinations) {
    // With capture on, the text goes to lastMessage and no box reaches the hook, as the last check
    // of this test confirms.
    g_consoleGlobals.captureMessages = 1;
    struct Case {
        const char* text;
        const char* stack;  // entry on the stack first, or null
        BOOL appendStack;
        BOOL systemError;
        const char* expected;  // null: nothing shown
    };
    // An empty text shows the stack if it is asked for and has an entry; with neither text nor
    // stack nothing is shown. The first row is also worded for the edition, "edge" becoming
    // "satellite". Expected texts are compared with the start of the message. The system error row
    // must stay last, since the checks after the loop read what it left behind.
    const Case cases[] = {
        {"Cannot save the edge.", nullptr, FALSE, FALSE, "Cannot save the satellite."},
        {"Cannot save.", "disk full", TRUE, FALSE, "Cannot save.\ndisk full"},
        {"Cannot save.", "disk full", FALSE, FALSE, "Cannot save."},
        {"Cannot save.", nullptr, TRUE, FALSE, "Cannot save."},
        {"", "only the stack", TRUE, FALSE, "only the stack"},
        {"", "not asked for", FALSE, FALSE, nullptr},
        {"", nullptr, TRUE, FALSE, nullptr},
        {"Cannot open.", "older entry", TRUE, TRUE, "Cannot open.\nLNX_2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        err_clear_error_stack();
        if (c.stack != nullptr) err_add_text_error(c.stack);
        // The marker tells "nothing shown" from a message that happens to be empty.
        g_consoleGlobals.lastMessage = "untouched";
        // ENOENT is passed in each case but shows up just where systemError is TRUE, as LNX_2. The
        // result is IDOK even when there was nothing to show.
        EXPECT_EQ(CheckError(nullptr, CStringU(c.text), "GUI", c.appendStack, MB_OK, c.systemError,
                             ENOENT),
                  IDOK);
        if (c.expected == nullptr) {
            EXPECT_EQ(g_consoleGlobals.lastMessage, "untouched");
        } else {
            EXPECT_TRUE(g_consoleGlobals.lastMessage.StartsWith(CStringU(c.expected)))
                << g_consoleGlobals.lastMessage;
        }
    }
    // The system error goes on top of what the stack held.
    EXPECT_NE(g_consoleGlobals.lastMessage.Find("older entry"), wxNOT_FOUND);
    EXPECT_EQ(err_get_error_code(0), ERR_SYS_ERRMSG);

    // The resource form fills %1 and %2.
    err_clear_error_stack();
    // "alpha" takes the place of %1, and the text is worded for QMT, which turns the center into a
    // controller.
    CheckError(nullptr, IDS_CENTER_NOT_CONNECTED, "Connection", FALSE, MB_OK, FALSE, -1, "alpha");
    EXPECT_EQ(g_consoleGlobals.lastMessage,
              "Controller [alpha] is not connected.\nPlease reconnect to controller.");
    DisplayStringIDs(nullptr, IDS_NUMBER_BETWEEN, "Range", MB_OK, "1", "65535");
    EXPECT_EQ(g_consoleGlobals.lastMessage, "Please enter a number between 1 and 65535");
    // The number picks the insert, whatever the order in the text, and a doubled percent sign
    // gives a single one.
    EXPECT_EQ(FormatInserts("%2 before %1, 100%%", "one", "two"), "two before one, 100%");
    EXPECT_TRUE(hook_.messagesShown().empty());
}

TEST_F(ConsoleShellTest, CaptionsAndFileBoxes) {
    hook_.AnswerMessageBox(IDYES);
    // The message is worded for the edition, and the answer queued above is what the call returns.
    EXPECT_EQ(DisplayString(nullptr, "Delete the center?", "Jobs List", MB_YESNO), IDYES);
    DisplayString(nullptr, "No caption", "", MB_OK);
    auto shown = hook_.messagesShown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Delete the controller?");
    EXPECT_EQ(shown[0].caption, "Jobs List - QMT");
    // With no caption given, the product name stands alone, without the dash.
    EXPECT_EQ(shown[1].caption, "QMT");

    std::string empty = dir_.file("empty.log");
    std::string report = dir_.file("report.log");
    vxtest::write_file(empty, "");
    vxtest::write_file(report, "line one\nline two\n");
    // A missing file and an empty one have nothing to report: the result is 0 and the number of
    // boxes stays at 2.
    EXPECT_EQ(CheckErrorStreamToMessageBox(nullptr, "Heading", "Report",
                                           CStringU(dir_.file("missing.log").c_str()), MB_OK),
              0);
    EXPECT_EQ(
        CheckErrorStreamToMessageBox(nullptr, "Heading", "Report", CStringU(empty.c_str()), MB_OK),
        0);
    EXPECT_EQ(hook_.messagesShown().size(), 2u);
    EXPECT_EQ(
        CheckErrorStreamToMessageBox(nullptr, "Heading", "Report", CStringU(report.c_str()), MB_OK),
        IDOK);
    // The heading is followed by a line break and then by the file's content as it is.
    EXPECT_EQ(hook_.messagesShown().back().text, "Heading\nline one\nline two\n");
}

TEST_F(ConsoleShellTest, FileNamesAndMissingHelp) {
    // An empty name passes this check, and so does a blank inside a name. Whether a name is there
    // at all is not decided here.
    EXPECT_TRUE(ValidateWindowsFileName("", "template"));
    EXPECT_TRUE(ValidateWindowsFileName("daily copy.cf", "template"));
    // FALSE as the last argument asks for the verdict without a box; the same name without it
    // shows one.
    EXPECT_FALSE(ValidateWindowsFileName("a|b", "template", "Utilities", FALSE));
    EXPECT_TRUE(hook_.messagesShown().empty());
    EXPECT_FALSE(ValidateWindowsFileName("a|b", "template"));
    ASSERT_EQ(hook_.messagesShown().size(), 1u);
    EXPECT_TRUE(hook_.messagesShown()[0].text.StartsWith("Error in template name validation:\n"))
        << hook_.messagesShown()[0].text;

    // The help path is built from RootDir. The test's tree holds no help book, so ShowHelpTopic
    // can do no more than name the file it looked for.
    SetText("SOFTWARE\\Vantorix", "RootDir", dir_.path());
    keytables_names_clean();
    ShowHelpTopic(60);
    ASSERT_EQ(hook_.messagesShown().size(), 2u);
    EXPECT_EQ(hook_.messagesShown()[1].text,
              CString::Format("Help file [%s] was not found", GetHelpFileName()));
}

TEST_F(ConsoleShellTest, SetErrorAndAddError) {
    err_add_text_error("first");
    AddError("second");
    EXPECT_EQ(err_get_stack_depth(), 2);
    // AddError put a second entry on the stack, while SetError throws out both and leaves its own.
    SetError("only one");
    EXPECT_EQ(err_get_stack_depth(), 1);
    EXPECT_TRUE(Stack().EndsWith(", only one")) << Stack();
    AddError("with the reason", TRUE, EACCES, ERROR_MODE_SET);
    EXPECT_EQ(err_get_stack_depth(), 2);
    EXPECT_TRUE(Stack().StartsWith("SYS-E-ERMSG, with the reason")) << Stack();
    // EACCES is error number 13 on Linux, which the stack shows as LNX_13 after the caller's text.
    EXPECT_NE(Stack().Find("LNX_13"), wxNOT_FOUND) << Stack();
}

TEST_F(ConsoleShellTest, TraceLogNeedsTheEditionKey) {
    CDebugClass missing;
    // SetUp has written no registry key, so opening fails with an installation message. Its
    // caption is the bare product name.
    EXPECT_FALSE(missing.Open("console"));
    auto shown = hook_.messagesShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(
        shown[0].text.StartsWith("Installation Error.\nRegistry key [SOFTWARE\\Vantorix] is missing"))
        << shown[0].text;
    EXPECT_EQ(shown[0].caption, "QMT");
    // Each edition's message names what to do.
    struct Case {
        int edition;
        const char* key;
        const char* remedy;
    };
    const Case cases[] = {
        {kEditionQMT, "SOFTWARE\\Vantorix", "VX_REGISTRY_DIR"},
        {kEditionNVO, "SOFTWARE\\Vantorix\\NVO", "without --edition=nvo"},
        {kEditionJ5, "SOFTWARE\\Vantorix\\J5", "for the QMT edition"},
    };
    // The loop walks through the editions, and the part after it needs the QMT edition again
    // because it stores its key under that name.
    const int edition = g_consoleGlobals.appType;
    for (const Case& c : cases) {
        g_consoleGlobals.appType = c.edition;
        CString text = MissingEditionText(GetEditionRegistryKey());
        EXPECT_NE(text.Find(CString("[") + c.key + "] is missing"), wxNOT_FOUND) << text;
        EXPECT_NE(text.Find(c.remedy), wxNOT_FOUND) << text;
    }
    g_consoleGlobals.appType = edition;

    // The key without trace settings: no file, but the default key is set.
    SetText("SOFTWARE\\Vantorix", "RootDir", dir_.path());
    // The entry shows both sides: the lookups of unset trace settings neither add to the stack nor
    // clear what the caller had on it.
    err_add_text_error("kept");
    CDebugClass quiet;
    // Opening succeeds without a log when tracing was not asked for, so IsOpen() and not the
    // result says whether a file is being written.
    EXPECT_TRUE(quiet.Open("console"));
    EXPECT_FALSE(quiet.IsOpen());
    EXPECT_EQ(err_get_stack_depth(), 1) << "unset settings leave no entries";
    char* value = nullptr;
    uint32_t count = 0;
    // The null key reads from the default key, so finding RootDir here shows that Open has set it
    // to the edition's key. The returned value belongs to the caller and is freed below.
    ASSERT_EQ(new_reg_get_key_value(nullptr, "RootDir", &value, &count, REG_ROOT_LOCAL_MACHINE), 1);
    EXPECT_EQ(std::string(value), dir_.path());
    new_reg_free(&value);
}

TEST_F(ConsoleShellTest, TraceLogWritesAndAppends) {
    g_consoleGlobals.appType = kEditionJ5;
    SetText("SOFTWARE\\Vantorix\\J5", "RootDir", dir_.path());
    // The trace settings lie in a subkey of the edition's key, and Open needs both to find a mask
    // and a directory for the file.
    SetText("SOFTWARE\\Vantorix\\J5\\ConsoleGUI", "TraceMask", "VX_CONSOLE");
    SetText("SOFTWARE\\Vantorix\\J5\\ConsoleGUI", "TraceDirectory", dir_.path());
    std::string path = dir_.file("unit.log");
    {
        CDebugClass trace;
        ASSERT_TRUE(trace.Open("unit", "w"));
        // The directory comes from the registry, and ".log" is added to the plain name "unit".
        EXPECT_EQ(trace.GetFileName(), CStringU(path.c_str()));
        new_dbg_str(kConsoleTraceMask, "first run\n");
    }  // destruction closes the log
    std::string first = vxtest::read_file(path);
    EXPECT_NE(first.find("first run"), std::string::npos) << first;
    EXPECT_NE(first.find("trace closed"), std::string::npos) << first;

    CDebugClass again;
    // Mode "a" keeps the first run's lines in the same file.
    ASSERT_TRUE(again.Open("unit", "a"));
    new_dbg_str(kConsoleTraceMask, "second run\n");
    again.Close();
    std::string both = vxtest::read_file(path);
    EXPECT_NE(both.find("first run"), std::string::npos);
    EXPECT_NE(both.find("second run"), std::string::npos);

    CDebugClass fresh;
    // A name that already ends in ".log" leads to the same file, not to "unit.log.log", and mode
    // "w" empties it, so the first run's text is gone.
    ASSERT_TRUE(fresh.Open("unit.log", "w"));
    fresh.Close();
    EXPECT_EQ(vxtest::read_file(path).find("first run"), std::string::npos);
    // The mask read from the registry is not tied to the CDebugClass objects, so it is cleared by
    // hand to keep later tests from tracing.
    dbg_clear_debug_mask();
}

}  // namespace
