// The shell's helpers on real widgets: the edition's words over every
// control kind, the validation prompt answered on the screen, and the
// console's data exchange checks over a field in each state.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/filename.h>
#include <wx/html/helpfrm.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "gui_test.h"
#include "keytables.h"
#include "shell/ddx.h"
#include "shell/help.h"
#include "shell/replicationutil.h"
#include "shell/window_text.h"
#include "test_env.h"
#include "ui/dialog.h"
#include "ui/resources.h"
#include "ui/testing/build_dialog.h"
#include "ui/testing/modal_hook.h"

namespace {

using ui::ControlKind;
using ui::testing::GuiTest;

// Runs the shell's helpers against live controls built from two registered dialog templates. The
// edition in g_consoleGlobals decides both the words that are replaced and the suffix of the
// message captions. Field checks go through CChecksDlg, whose data exchange forwards to a function
// supplied by the test, so one dialog class serves all of them. Most messages are caught by a
// ModalHook, while the validation prompt is really shown and answered by a callback installed
// beforehand. The help test writes its own book into a temporary installation folder.
enum WordsId : int {
    IDD_WORDS = 4200,
    IDD_CHECKS = 4201,
    IDC_CENTER_LABEL = 2101,
    IDC_EDGES_GROUP = 2102,
    IDC_DISTRIBUTE = 2103,
    IDC_USE_EDGE = 2104,
    IDC_CENTER_TIME = 2105,
    IDC_MNEMONIC_LABEL = 2106,
    IDC_CENTER_EDIT = 2107,
    IDC_CENTER_RICH = 2108,
    IDC_CENTER_COMBO = 2109,
    IDC_PORT_LABEL = 2201,
    IDC_LIMITS_LABEL = 2202,
    IDC_VALUE = 2210,
    IDC_MISSING_LABEL = 2999,
};

// The same word appears in labels, in boxes that hold the operator's text and, as Ce&nter, split
// by a mnemonic, so a replacement that reaches too far shows up. A mnemonic in front of the word,
// as in &Distribute, does not prevent the replacement.
constexpr ui::ControlSpec kWordsControls[] = {
    {IDC_EDGES_GROUP, ControlKind::GroupBox, "Edge hosts", true, 0, {4, 2, 212, 96}},
    {IDC_CENTER_LABEL, ControlKind::Static, "Center:", true, 1, {10, 14, 60, 8}},
    {IDC_CENTER_EDIT, ControlKind::Edit, "Center", true, 2, {80, 12, 130, 12}},
    {IDC_MNEMONIC_LABEL, ControlKind::Static, "Ce&nter:", true, 3, {10, 30, 60, 8}},
    {IDC_CENTER_COMBO, ControlKind::ComboBox, "Center", true, 4, {80, 28, 130, 60}},
    {IDC_USE_EDGE, ControlKind::CheckBox, "Use an edge", true, 5, {10, 46, 100, 10}},
    {IDC_CENTER_TIME, ControlKind::AutoRadioButton, "Center time", true, 6, {110, 46, 100, 10}},
    {IDC_CENTER_RICH, ControlKind::RichEdit, "Center", true, 7, {10, 60, 200, 30}},
    {IDC_DISTRIBUTE, ControlKind::PushButton, "&Distribute", true, 8, {10, 104, 60, 14}},
    {1, ControlKind::DefPushButton, "OK", true, 9, {136, 104, 38, 14}},
    {2, ControlKind::PushButton, "Cancel", true, 10, {178, 104, 38, 14}},
};

// The range check quotes these labels in its message without the mnemonic and the colon, so &Port:
// appears there as Port.
constexpr ui::ControlSpec kCheckControls[] = {
    {IDC_LIMITS_LABEL, ControlKind::Static, "Limits", true, 0, {4, 4, 60, 8}},
    {IDC_PORT_LABEL, ControlKind::Static, "&Port:", true, 1, {4, 18, 40, 8}},
    {IDC_VALUE, ControlKind::Edit, "", true, 2, {50, 16, 100, 12}},
    {1, ControlKind::DefPushButton, "OK", true, 3, {50, 34, 40, 14}},
};

constexpr ui::DialogTemplate kDialogs[] = {
    {IDD_WORDS, "Center Options", 220, 122, kWordsControls},
    {IDD_CHECKS, "Checks", 160, 52, kCheckControls},
};

// Runs during static initialisation, so both templates are known before a test asks for them by
// id.
const bool g_registered = [] {
    static int anchor;
    ui::Resources::Register(ui::ModuleOf(&anchor), ui::ResourceTable{.dialogs = kDialogs});
    return true;
}();

class ShellWidgetsTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        // A default for the captions that end in QMT; the edition test sets its own value for each
        // case.
        g_consoleGlobals.appType = kEditionQMT;
    }
    // Also undoes the edition that the last case of the edition test leaves behind.
    void TearDown() override { InitConsoleGlobals(); }
};

// Edit and combo boxes keep their contents as a value, not as a label, so they are asked first.
// For the rest GetLabel returns the text with its mnemonic ampersand, which the expected strings
// therefore include.
CString TextOf(ui::Dialog& dialog, int id) {
    wxWindow* control = dialog.GetDlgItem(id);
    if (auto* edit = dynamic_cast<wxTextCtrl*>(control)) return edit->GetValue();
    if (auto* combo = dynamic_cast<wxComboBox*>(control)) return combo->GetValue();
    return control->GetLabel();
}

TEST_F(ShellWidgetsTest, EditionWordsOverEveryControlKind) {
    struct Case {
        int appType;
        BOOL force;
        const char* label;  // IDC_CENTER_LABEL afterwards
        const char* group;
        const char* button;
        const char* check;
        const char* radio;
    };
    // Without force only QMT changes the children. With force J5 gets the same words as QMT, while
    // NVO says Organizer and keeps Distribute. The article changes with the noun: an edge becomes
    // a satellite.
    const Case cases[] = {
        {kEditionQMT, FALSE, "Controller:", "Satellite hosts", "&Replicate", "Use a satellite",
         "Controller time"},
        {kEditionNVO, FALSE, "Center:", "Edge hosts", "&Distribute", "Use an edge", "Center time"},
        {kEditionNVO, TRUE, "Organizer:", "Satellite hosts", "&Distribute", "Use a satellite",
         "Organizer time"},
        {kEditionJ5, FALSE, "Center:", "Edge hosts", "&Distribute", "Use an edge", "Center time"},
        {kEditionJ5, TRUE, "Controller:", "Satellite hosts", "&Replicate", "Use a satellite",
         "Controller time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.appType << " force " << c.force);
        g_consoleGlobals.appType = c.appType;
        // Each case needs a new dialog, since the words to be replaced are gone from one that has
        // been converted.
        std::unique_ptr<ui::Dialog> dialog = ui::testing::BuildDialog(IDD_WORDS);
        ASSERT_NE(dialog, nullptr);
        ReplaceWindowChildrenTextJ5ToQMT(dialog.get(), c.force);
        EXPECT_EQ(TextOf(*dialog, IDC_CENTER_LABEL), c.label);
        EXPECT_EQ(TextOf(*dialog, IDC_EDGES_GROUP), c.group);
        EXPECT_EQ(TextOf(*dialog, IDC_DISTRIBUTE), c.button);
        EXPECT_EQ(TextOf(*dialog, IDC_USE_EDGE), c.check);
        EXPECT_EQ(TextOf(*dialog, IDC_CENTER_TIME), c.radio);
        // The operator's texts and a word broken by a mnemonic stay.
        EXPECT_EQ(TextOf(*dialog, IDC_MNEMONIC_LABEL), "Ce&nter:");
        EXPECT_EQ(TextOf(*dialog, IDC_CENTER_EDIT), "Center");
        EXPECT_EQ(TextOf(*dialog, IDC_CENTER_RICH), "Center");
        EXPECT_EQ(TextOf(*dialog, IDC_CENTER_COMBO), "Center");
        // Only the children are converted at this point; the title is not touched until the window
        // itself is passed in below.
        EXPECT_EQ(dialog->GetTitle(), "Center Options");

        if (c.appType == kEditionQMT) {
            dialog->Show();
            EXPECT_FALSE(ui::testing::SaveScreenshot(dialog.get(), "edition_words_qmt").empty());
            dialog->Hide();
        }

        // Named items and the window itself change in every edition but J5,
        // edit boxes included.
        bool applies = c.appType != kEditionJ5;
        ReplaceWindowTextJ5ToQMT(IDC_CENTER_EDIT, dialog.get());
        // No control has the id 9999, and the list overload must pass over it and still change the
        // rich edit box.
        ReplaceWindowTextJ5ToQMT(std::vector<int>{IDC_CENTER_RICH, 9999}, dialog.get());
        ReplaceWindowTextJ5ToQMT(dialog.get());
        // For J5 this value goes unused, because applies is false there and the old text is
        // expected.
        CString center = c.appType == kEditionNVO ? "Organizer" : "Controller";
        EXPECT_EQ(TextOf(*dialog, IDC_CENTER_EDIT), applies ? center : "Center");
        EXPECT_EQ(TextOf(*dialog, IDC_CENTER_RICH), applies ? center : "Center");
        EXPECT_EQ(dialog->GetTitle(), applies ? center + " Options" : "Center Options");
    }
    // The edition is still J5 from the last case, so these replacements show that
    // ReplaceWindowText works with the given words whatever the edition says.
    std::unique_ptr<ui::Dialog> dialog = ui::testing::BuildDialog(IDD_WORDS);
    ReplaceWindowText("Edge", "Rim", IDC_EDGES_GROUP, dialog.get());
    ReplaceWindowText("Center", "Hub", std::vector<int>{IDC_CENTER_LABEL, 9999}, dialog.get());
    EXPECT_EQ(TextOf(*dialog, IDC_EDGES_GROUP), "Rim hosts");
    EXPECT_EQ(TextOf(*dialog, IDC_CENTER_LABEL), "Hub:");
}

TEST_F(ShellWidgetsTest, ValidationPromptOnTheScreen) {
    // The answer doubles as the id of the button to press.
    for (int answer : {IDRETRY, IDIGNORE}) {
        SCOPED_TRACE(answer);
        wxWindow* seen = nullptr;
        // Has to be installed before the prompt opens, because GUI_VALIDATE does not return until
        // the box has been answered.
        ui::testing::WhenShown([] { return ui::testing::FindTopLevel("Utilities - QMT"); },
                               [&](wxWindow* box) {
                                   seen = box;
                                   ui::testing::SaveScreenshot(box, "validation_prompt");
                                   // The event is handed straight to the button, so the test needs
                                   // neither the mouse nor the focus.
                                   wxCommandEvent click(wxEVT_BUTTON, answer);
                                   box->FindWindow(answer)->ProcessWindowEvent(click);
                               });
        GUI_VALIDATE("Unknown job state");  // Retry and Ignore come back here
        // Without this check the test would also pass if no prompt appeared at all. The pointer is
        // only compared, as the box may be gone by now.
        EXPECT_NE(seen, nullptr);
    }
}

// A help book as the installation has one: a zip with the project file,
// its contents, a start page and the topic of context id 60.
void WriteHelpBook(const CString& path) {
    wxFileOutputStream file(path);
    // Declared after the file stream and so destroyed before it; the zip's directory is written at
    // its end and needs the file still open.
    wxZipOutputStream zip(file);
    // Starting an entry closes the one before it, so the entries are simply added in turn. strlen
    // leaves the terminator out of the book.
    auto add = [&zip](const char* name, const char* text) {
        zip.PutNextEntry(name);
        zip.Write(text, std::strlen(text));
    };
    // The names given here must match the entries added below, or the book opens without its
    // contents or start page.
    add("book.hhp",
        "[OPTIONS]\nContents file=toc.hhc\nDefault topic=start.html\nTitle=Console Help\n");
    // The ID parameter ties the number 60 to topic.html, which is what opening the book by context
    // id relies on.
    add("toc.hhc",
        "<ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Jobs\">"
        "<param name=\"Local\" value=\"topic.html\"><param name=\"ID\" value=\"60\">"
        "</object></ul>");
    add("start.html", "<html><head><title>Start</title></head><body>Start</body></html>");
    add("topic.html", "<html><head><title>Job details</title></head><body>Job</body></html>");
}

TEST_F(ShellWidgetsTest, HelpBookOpensAtItsTopic) {
    vxtest::TempDir dir;
    // Both directories are redirected before the first registry call, so the test works on its own
    // registry and not on that of the machine.
    setenv("VX_REGISTRY_DIR", dir.file("registry").c_str(), 1);
    setenv("VX_RUNTIME_DIR", dir.file("run").c_str(), 1);
    // The length of a REG_SZ value includes the terminator, hence size plus one.
    ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, dir.path().c_str(),
                                    static_cast<uint32_t>(dir.path().size() + 1),
                                    REG_ROOT_LOCAL_MACHINE, 0),
              1);
    keytables_names_clean();
    // wxFileOutputStream creates the file but not its folder, so docs has to exist before the book
    // is written.
    ASSERT_TRUE(wxFileName::Mkdir(dir.file("docs")));
    WriteHelpBook(GetHelpFileName());

    // If the book could not be opened, the complaint would end up here and fail the next check
    // instead of blocking the test.
    ui::ModalHook hook;
    ShowHelpTopic(60);
    EXPECT_TRUE(hook.messagesShown().empty());
    wxTopLevelWindow* frame = nullptr;
    // The frame is looked for while events are processed. The assertion stops the test if none
    // turns up, so frame is not null from here on.
    ASSERT_TRUE(ui::testing::RunUntil([&] {
        for (wxWindow* window : wxTopLevelWindows) {
            if (window->IsShown() && dynamic_cast<wxHtmlHelpFrame*>(window) != nullptr) {
                frame = static_cast<wxTopLevelWindow*>(window);
            }
        }
        return frame != nullptr;
    }));
    // The condition is never true, so this just processes events for half a second and gives the
    // page time to load and set the title.
    ui::testing::RunUntil([] { return false; }, 0.5);
    // This is the title of topic.html. Had the id not been found and the default page opened, the
    // page title would be Start.
    EXPECT_TRUE(frame->GetTitle().Contains("Job details")) << frame->GetTitle();
    ui::testing::SaveScreenshot(frame, "help_book");
    // Forced, so the frame cannot veto it. wxWidgets destroys top-level windows later from the
    // event loop, which the following wait allows to happen before the next test.
    frame->Close(true);
    ui::testing::RunUntil([] { return false; }, 0.2);
}

class CChecksDlg : public ui::Dialog {
  public:
    CChecksDlg() : ui::Dialog(IDD_CHECKS) {}
    std::function<void(ui::DataExchange*)> check;
    void DoDataExchange(ui::DataExchange& dx) override {
        // An empty std::function throws when called, so an exchange that runs before a check has
        // been assigned must do nothing.
        if (check) check(&dx);
    }
};

enum class State { Active, Disabled, Hidden, ReadOnly };

TEST_F(ShellWidgetsTest, DataExchangeChecks) {
    using Check = std::function<void(ui::DataExchange*)>;
    int number = 0;
    auto range = [&](int labelId, int secondId) {
        // The ids are copied because the outer parameters are gone by the time the check runs.
        // number is captured by reference and outlives the table of cases.
        return [&number, labelId, secondId](ui::DataExchange* pDX) {
            // The order matters: the range check judges number, which must first have been read
            // from the box.
            DDX_TextInt(pDX, IDC_VALUE, number);
            DDV_MinMaxIntField(pDX, number, 1, 65535, "Connection", labelId, secondId);
        };
    };
    // Adapts a check on text to the common signature: the box is read into a local string, which
    // then goes to the check. The check is copied into the returned function, so the temporary
    // passed in may disappear.
    auto onValue = [](auto ddv) {
        return [ddv](ui::DataExchange* pDX) {
            CString value;
            DDX_Text(pDX, IDC_VALUE, value);
            ddv(pDX, value);
        };
    };
    struct Case {
        const char* name;
        State state;
        const char* value;
        Check check;
        const char* message;  // null: nothing shown
        const char* caption;
        BOOL result;
    };
    const char* kRange = "Please enter a number between 1 and 65535";
    // A row with a message expects FALSE and a row without one expects TRUE. 70000 and 0 lie
    // outside 1 to 65535 and are refused only while the box is active; disabled or read-only, the
    // same 0 passes. If the first label does not exist, the message has no Field line.
    const Case cases[] = {
        {"range", State::Active, "70000", range(IDC_PORT_LABEL, IDC_LIMITS_LABEL),
         "Field: Port -> Limits\nPlease enter a number between 1 and 65535", "Connection - QMT",
         FALSE},
        {"range, one label", State::Active, "0", range(IDC_PORT_LABEL, -1),
         "Field: Port\nPlease enter a number between 1 and 65535", "Connection - QMT", FALSE},
        {"range, label elsewhere", State::Active, "0", range(IDC_MISSING_LABEL, -1), kRange,
         "Connection - QMT", FALSE},
        {"range, inside", State::Active, "443", range(IDC_PORT_LABEL, -1), nullptr, "", TRUE},
        {"range, disabled", State::Disabled, "0", range(IDC_PORT_LABEL, -1), nullptr, "", TRUE},
        {"range, read-only", State::ReadOnly, "0", range(IDC_PORT_LABEL, -1), nullptr, "", TRUE},
        {"int, empty", State::Active, "", range(IDC_PORT_LABEL, -1),
         "This field cannot be empty!\nPlease enter a valid number.", "Utilities - QMT", FALSE},
        {"int, malformed", State::Active, "12x", range(IDC_PORT_LABEL, -1),
         "This field cannot be empty!\nPlease enter a valid number.", "Utilities - QMT", FALSE},
        {"int, hidden", State::Hidden, "abc", range(IDC_PORT_LABEL, -1), nullptr, "", TRUE},
        {"digits", State::Active, "123456",
         [&number](ui::DataExchange* pDX) {
             // 123456 is a valid number and gets through the exchange; with six digits it is then
             // refused by the limit of five.
             DDX_TextInt(pDX, IDC_VALUE, number);
             DDV_MaxCharsInt(pDX, number, 5);
         },
         "Enter no more than 5 digits.", "Utilities - QMT", FALSE},
        {"file name", State::Active, "a:b", onValue([](ui::DataExchange* pDX, const CString& v) {
             // A colon is not allowed in a Windows file name.
             DDV_WindowsFileName(pDX, IDC_VALUE, v);
         }),
         "file name validation:\n", "Utilities - QMT", FALSE},
        {"file name, fine", State::Active, "plain.txt",
         onValue([](ui::DataExchange* pDX, const CString& v) {
             DDV_WindowsFileName(pDX, IDC_VALUE, v);
         }),
         nullptr, "", TRUE},
        {"position, letters", State::Active, "x",
         onValue([](ui::DataExchange* pDX, const CString& v) {
             // Text that is no number is reported under the caption of the move dialog, unlike a
             // number that is out of range.
             DDV_PositionNumber(pDX, IDC_VALUE, v, 3);
         }),
         "Field must be a number.", "Move Dialog - QMT", FALSE},
        {"position, too far", State::Active, "4",
         onValue([](ui::DataExchange* pDX, const CString& v) {
             DDV_PositionNumber(pDX, IDC_VALUE, v, 3);
         }),
         "Please choose a number between [1] and [3].", "Utilities - QMT", FALSE},
        {"position, fine", State::Active, "3", onValue([](ui::DataExchange* pDX, const CString& v) {
             // The upper limit itself is accepted, while 4 above is one too many.
             DDV_PositionNumber(pDX, IDC_VALUE, v, 3);
         }),
         nullptr, "", TRUE},
        {"characters", State::Active, "a;b", onValue([](ui::DataExchange* pDX, const CString& v) {
             // The message lists each forbidden character followed by a blank, so ;, is shown as
             // "; , ".
             DDV_IllegalCharacters(pDX, IDC_VALUE, v, "host name", ";,");
         }),
         "A host name cannot contain any of the following characters:\n; , ", "Utilities - QMT",
         FALSE},
        {"parentheses, read-only too", State::ReadOnly, "a (b)",
         onValue([](ui::DataExchange* pDX, const CString& v) {
             // Unlike the range check, this one also refuses the text of a read-only box.
             DDV_ParenthesesAndSpaces(pDX, IDC_VALUE, v);
         }),
         "A combination of parentheses and spaces is illegal.", "Utilities - QMT", FALSE},
        {"parentheses alone", State::Active, "a(b)",
         onValue([](ui::DataExchange* pDX, const CString& v) {
             // No blank here, so the parentheses alone are accepted.
             DDV_ParenthesesAndSpaces(pDX, IDC_VALUE, v);
         }),
         nullptr, "", TRUE},
        {"permissions", State::Active, "789", onValue([](ui::DataExchange* pDX, const CString& v) {
             // Permissions are octal, so 8 and 9 are not valid digits.
             DDV_Permissions(pDX, IDC_VALUE, v);
         }),
         "Invalid permissions format.\n", "Utilities - QMT", FALSE},
        {"permissions, fine", State::Active, "755",
         onValue(
             [](ui::DataExchange* pDX, const CString& v) { DDV_Permissions(pDX, IDC_VALUE, v); }),
         nullptr, "", TRUE},
        {"addresses", State::Active, "a@example.org; bob",
         onValue([](ui::DataExchange* pDX, const CString& v) {
             // The first address is fine; the message names the one that failed, without the blank
             // in front of it.
             DDV_EmailAddresses(pDX, IDC_VALUE, v);
         }),
         "The e-mail address <bob> is not valid: it has no at sign (@).", "Utilities - QMT", FALSE},
        {"addresses, fine", State::Active, "a@example.org, b@example.org;",
         onValue([](ui::DataExchange* pDX, const CString& v) {
             // Commas and semicolons both separate addresses, and a separator at the end does not
             // count as an empty address.
             DDV_EmailAddresses(pDX, IDC_VALUE, v);
         }),
         nullptr, "", TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CChecksDlg dialog;
        ASSERT_TRUE(dialog.CreateFromTemplate());
        auto* edit = static_cast<wxTextCtrl*>(dialog.GetDlgItem(IDC_VALUE));
        edit->ChangeValue(c.value);
        // At most one of these three calls takes something away from the box, so each state is
        // tested by itself.
        edit->Enable(c.state != State::Disabled);
        edit->Show(c.state != State::Hidden);
        edit->SetEditable(c.state != State::ReadOnly);
        // Assigned after the dialog has been created and the box filled, so nothing that happens
        // during creation can run the check or overwrite the text.
        dialog.check = c.check;
        ui::ModalHook hook;
        EXPECT_EQ(dialog.UpdateData(TRUE), c.result);
        auto shown = hook.messagesShown();
        if (c.message == nullptr) {
            // The streamed text is evaluated only if the expectation fails, so front() is not
            // reached with an empty list.
            EXPECT_TRUE(shown.empty()) << shown.front().text;
            continue;
        }
        // Exactly one message: when the number cannot be read, the exchange ends there and the
        // range check behind it adds no second complaint.
        ASSERT_EQ(shown.size(), 1u);
        // Compared as a beginning, because some rows give only the first part of the message.
        EXPECT_TRUE(shown[0].text.StartsWith(c.message)) << shown[0].text;
        EXPECT_EQ(shown[0].caption, c.caption);
        EXPECT_EQ(shown[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
    }
}

TEST_F(ShellWidgetsTest, RefusedFieldTakesTheFocus) {
    CChecksDlg dialog;
    int number = 0;
    dialog.check = [&](ui::DataExchange* pDX) {
        DDX_TextInt(pDX, IDC_VALUE, number);
        DDV_MinMaxIntField(pDX, number, 1, 10, "Checks", IDC_PORT_LABEL);
    };
    ASSERT_TRUE(dialog.CreateFromTemplate());
    // A window has to be visible to receive the keyboard focus.
    dialog.Show();
    static_cast<wxTextCtrl*>(dialog.GetDlgItem(IDC_VALUE))->ChangeValue("11");
    // The focus starts on OK, so finding it in the edit box later can only be the result of the
    // refusal.
    dialog.GetDlgItem(1)->SetFocus();
    ui::ModalHook hook;
    EXPECT_FALSE(dialog.UpdateData(TRUE));
    // The focus change may arrive through the event loop, so it is awaited for up to three seconds
    // instead of being checked at once.
    ASSERT_TRUE(ui::testing::RunUntil(
        [&] { return wxWindow::FindFocus() == dialog.GetDlgItem(IDC_VALUE); }, 3));
    // Loading writes the number and limits nothing else.
    number = 7;
    EXPECT_TRUE(dialog.UpdateData(FALSE));
    EXPECT_EQ(static_cast<wxTextCtrl*>(dialog.GetDlgItem(IDC_VALUE))->GetValue(), "7");
    dialog.Hide();
}

}  // namespace
