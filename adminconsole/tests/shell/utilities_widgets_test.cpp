// The console's utilities on real widgets: a view-only dialog's children,
// text files in edit and rich edit boxes, the file dialog's starting
// folder, and the exchange of an unsigned number.
#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "gui_test.h"
#include "shell/dialog_children.h"
#include "shell/edit_files.h"
#include "test_env.h"
#include "ui/dialog.h"
#include "ui/resources.h"
#include "ui/testing/build_dialog.h"
#include "ui/testing/modal_hook.h"

namespace {

using ui::ControlKind;
using ui::testing::GuiTest;

// Makes real controls from two dialog templates that are registered once at static initialisation,
// then drives the console's utilities against them and checks the state, text or files that
// result. The fixture sets the QMT edition before each test, because the message captions carry
// it, and resets the globals afterwards. Where a call may raise a message box, a ModalHook has to
// exist before that call; the tests then read from it what would have been shown. Files are
// written below the fixture's temporary directory.
enum UtilityIds : int {
    IDD_EVERY_KIND = 4300,
    IDD_NUMBER = 4301,
    IDC_GROUP = 2301,
    IDC_LABEL = 2302,
    IDC_LINE = 2303,
    IDC_EDIT = 2304,
    IDC_EXCEPTED_EDIT = 2305,
    IDC_RICH = 2306,
    IDC_PASSWORD = 2307,
    IDC_NUMBER_EDIT = 2308,
    IDC_COMBO = 2309,
    IDC_CHECK = 2310,
    IDC_RADIO = 2311,
    IDC_BUTTON = 2312,
    IDC_LIST = 2313,
    IDC_TREE = 2314,
    IDC_UNSIGNED = 2320,
};

// IDC_EDIT and IDC_EXCEPTED_EDIT are of the same kind, so only the exception list can explain a
// different outcome between them. IDC_EDIT and IDC_RICH also serve the text file test, which
// replaces their starting texts.
constexpr ui::ControlSpec kEveryKind[] = {
    {IDC_GROUP, ControlKind::GroupBox, "Job", true, 0, {4, 2, 232, 150}},
    {IDC_LABEL, ControlKind::Static, "Name:", true, 1, {10, 14, 50, 8}},
    {IDC_EDIT, ControlKind::Edit, "nightly", true, 2, {62, 12, 80, 12}},
    {IDC_EXCEPTED_EDIT, ControlKind::Edit, "kept", true, 3, {146, 12, 80, 12}},
    {IDC_PASSWORD, ControlKind::PasswordEdit, "secret", true, 4, {62, 28, 80, 12}},
    {IDC_NUMBER_EDIT, ControlKind::NumberEdit, "42", true, 5, {146, 28, 80, 12}},
    {IDC_LINE, ControlKind::EtchedLine, "", true, 6, {10, 44, 216, 1}},
    {IDC_RICH, ControlKind::RichEdit, "report", true, 7, {10, 48, 216, 24}},
    {IDC_COMBO, ControlKind::ComboBox, "Daily", true, 8, {10, 76, 80, 60}},
    {IDC_CHECK, ControlKind::CheckBox, "Hold", true, 9, {96, 76, 60, 10}},
    {IDC_RADIO, ControlKind::AutoRadioButton, "Now", true, 10, {160, 76, 60, 10}},
    {IDC_LIST, ControlKind::List, "", true, 11, {10, 92, 104, 40}},
    {IDC_TREE, ControlKind::Tree, "", true, 12, {122, 92, 104, 40}},
    {IDC_BUTTON, ControlKind::PushButton, "&Details", true, 13, {10, 134, 50, 14}},
    {2, ControlKind::PushButton, "Cancel", true, 14, {186, 156, 50, 14}},
};

constexpr ui::ControlSpec kNumber[] = {
    {IDC_UNSIGNED, ControlKind::Edit, "", true, 0, {4, 4, 100, 12}},
    {1, ControlKind::DefPushButton, "OK", true, 1, {4, 20, 40, 14}},
};

constexpr ui::DialogTemplate kDialogs[] = {
    {IDD_EVERY_KIND, "View Only", 240, 174, kEveryKind},
    {IDD_NUMBER, "Number", 110, 38, kNumber},
};

// The initialiser is run for its side effect; the bool only gives the lambda a place to run before
// the tests look up a template by id. The address of the static anchor lies in this binary, which
// is how ModuleOf can tell whose resources these are.
const bool g_registered = [] {
    static int anchor;
    ui::Resources::Register(ui::ModuleOf(&anchor), ui::ResourceTable{.dialogs = kDialogs});
    return true;
}();

class UtilitiesWidgetsTest : public GuiTest {
  protected:
    // The error stack is emptied so that entries from an earlier test cannot disturb the exact
    // depth checked in ViewOnlyChildrenByKind.
    void SetUp() override {
        GuiTest::SetUp();
        g_consoleGlobals.appType = kEditionQMT;
        err_clear_error_stack();
    }
    // The edition is global state, so without this reset QMT would carry over to other tests in
    // the same process.
    void TearDown() override { InitConsoleGlobals(); }
    // gtest constructs a new fixture object for each test, so no test sees the files of another.
    vxtest::TempDir dir_;
};

// What a child of the view-only dialog is after a switch.
enum class Is { Active, Disabled, ReadOnly };

// Disabled is tested first and wins over read-only, so a disabled edit box that is also read-only
// counts as Disabled. Controls that are not a wxTextCtrl, the combo box among them, can only be
// Active or Disabled. The pointer must not be null.
Is StateOf(wxWindow* control) {
    if (!control->IsEnabled()) return Is::Disabled;
    auto* edit = dynamic_cast<wxTextCtrl*>(control);
    return edit != nullptr && !edit->IsEditable() ? Is::ReadOnly : Is::Active;
}

TEST_F(UtilitiesWidgetsTest, ViewOnlyChildrenByKind) {
    std::unique_ptr<ui::Dialog> dialog = ui::testing::BuildDialog(IDD_EVERY_KIND);
    ASSERT_NE(dialog, nullptr);
    // The second edit box and Cancel stay usable in both modes.
    const std::vector<int> excepted = {IDC_EXCEPTED_EDIT, 2};
    struct Expected {
        int id;
        Is viewOnly;  // enable FALSE
        Is plain;     // enable FALSE, plain
    };
    // View-only leaves the group box, label and line alone, makes the edit boxes read-only and
    // disables the rest. Plain makes no such distinction and disables all but the two exceptions.
    // The rich edit box is a text control too, yet view-only disables it instead of making it
    // read-only.
    const Expected expected[] = {
        {IDC_GROUP, Is::Active, Is::Disabled},
        {IDC_LABEL, Is::Active, Is::Disabled},
        {IDC_LINE, Is::Active, Is::Disabled},
        {IDC_EDIT, Is::ReadOnly, Is::Disabled},
        {IDC_EXCEPTED_EDIT, Is::Active, Is::Active},
        {IDC_PASSWORD, Is::ReadOnly, Is::Disabled},
        {IDC_NUMBER_EDIT, Is::ReadOnly, Is::Disabled},
        {IDC_RICH, Is::Disabled, Is::Disabled},  // no "Edit" window
        {IDC_COMBO, Is::Disabled, Is::Disabled},
        {IDC_CHECK, Is::Disabled, Is::Disabled},
        {IDC_RADIO, Is::Disabled, Is::Disabled},
        {IDC_LIST, Is::Disabled, Is::Disabled},
        {IDC_TREE, Is::Disabled, Is::Disabled},
        {IDC_BUTTON, Is::Disabled, Is::Disabled},
        {2, Is::Active, Is::Active},
    };
    // Both modes run on the same dialog, so the second pass is meaningful only if the first has
    // been undone completely.
    for (BOOL plain : {FALSE, TRUE}) {
        SCOPED_TRACE(plain ? "plain" : "view only");
        EnableWindowChildren(dialog.get(), FALSE, &excepted, nullptr, plain);
        if (!plain) {
            dialog->Show();
            ui::testing::SaveScreenshot(dialog.get(), "view_only_children");
            dialog->Hide();
        }
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.id);
            EXPECT_EQ(StateOf(dialog->GetDlgItem(e.id)), plain ? e.plain : e.viewOnly);
        }
        // Switched back through both modes and without exceptions. The loop below then demands
        // Active for each row, which also proves the starting state of the next pass.
        EnableWindowChildren(dialog.get(), TRUE, nullptr, nullptr, FALSE);
        EnableWindowChildren(dialog.get(), TRUE, nullptr, nullptr, TRUE);
        for (const Expected& e : expected) {
            EXPECT_EQ(StateOf(dialog->GetDlgItem(e.id)), Is::Active) << e.id;
        }
    }

    // Excepted windows keep their state; a missing one changes nothing.
    wxWindow* button = dialog->GetDlgItem(IDC_BUTTON);
    // Exceptions can be given as window pointers as well as by id; here the button is kept and the
    // check box is not.
    std::vector<wxWindow*> windows = {button};
    EnableWindowChildren(dialog.get(), FALSE, nullptr, &windows);
    EXPECT_EQ(StateOf(button), Is::Active);
    EXPECT_EQ(StateOf(dialog->GetDlgItem(IDC_CHECK)), Is::Disabled);
    // Everything is enabled again first, so that an Active check box after the next call proves
    // that the call did nothing.
    EnableWindowChildren(dialog.get(), TRUE);
    // The list is now the button and a null pointer. One null entry is enough to make the call
    // leave all children alone, not just skip that entry.
    windows.push_back(nullptr);
    ui::ModalHook hook;
    EnableWindowChildren(dialog.get(), FALSE, nullptr, &windows);
    EXPECT_EQ(StateOf(dialog->GetDlgItem(IDC_CHECK)), Is::Active);
    // The null window leaves one entry on the error stack.
    EXPECT_EQ(err_get_stack_depth(), 1);
}

TEST_F(UtilitiesWidgetsTest, TextFilesInEditBoxes) {
    std::unique_ptr<ui::Dialog> dialog = ui::testing::BuildDialog(IDD_EVERY_KIND);
    // The casts are unchecked and rely on the template giving these two ids text controls.
    auto* rich = static_cast<wxTextCtrl*>(dialog->GetDlgItem(IDC_RICH));
    auto* edit = static_cast<wxTextCtrl*>(dialog->GetDlgItem(IDC_EDIT));

    // A non-ASCII report goes through the rich edit box unchanged.
    const std::string report = "Grüße aus Köln\r\n東京 — naïve café\r\n\r\nlast line";
    // The file name has a non-ASCII letter too, so the conversion of the path is covered along
    // with that of the contents.
    std::string in = dir_.file("report ö.log");
    vxtest::write_file(in, report);
    ASSERT_TRUE(StreamToRichEdit(CStringU(in.c_str()), *rich)) << err_get_error_msg();
    // A single line is looked for, without its line end, so the check does not depend on how the
    // control stores line breaks.
    EXPECT_NE(rich->GetValue().Find(CStringU("東京 — naïve café")), wxNOT_FOUND);
    std::string out = dir_.file("saved.log");
    ASSERT_TRUE(RichEditToStream(rich, CStringU(out.c_str())));
    // Compared byte for byte: the empty line, the CR LF pairs and the last line without a line end
    // must all survive.
    EXPECT_EQ(vxtest::read_file(out), report);

    // Bare line feeds are written as carriage return and line feed.
    edit->SetValue("one\ntwo\n");
    ASSERT_TRUE(EditToStream(edit, CStringU(out.c_str())));
    // The eight characters in the box become ten bytes, one carriage return added before each of
    // the two line feeds.
    EXPECT_EQ(vxtest::read_file(out), "one\r\ntwo\r\n");
    ASSERT_TRUE(StreamToEdit(CStringU(out.c_str()), *edit));
    EXPECT_NE(edit->GetValue().Find("two"), wxNOT_FOUND);

    // A file that cannot be read leaves the box as it was.
    EXPECT_FALSE(StreamToRichEdit(CStringU(dir_.file("none.log").c_str()), *rich));
    // The word comes from the report loaded earlier; the failed load must not have cleared it.
    EXPECT_NE(rich->GetValue().Find(CStringU("Köln")), wxNOT_FOUND);

    // Four refused calls follow but only three messages are expected, in call order: the two empty
    // names, then the null rich edit box. The null edit box shows nothing.
    ui::ModalHook hook;
    EXPECT_FALSE(RichEditToStream(rich, CString()));
    EXPECT_FALSE(EditToStream(edit, CString()));
    EXPECT_FALSE(EditToStream(nullptr, CStringU(out.c_str())));  // traced only
    EXPECT_FALSE(RichEditToStream(nullptr, CStringU(dir_.file("never.log").c_str())));
    auto shown = hook.messagesShown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(shown[0].text.StartsWith("Error - log file name is empty")) << shown[0].text;
    EXPECT_NE(shown[0].text.Find("RichEditToStream"), wxNOT_FOUND) << shown[0].text;
    EXPECT_NE(shown[1].text.Find("EditToStream"), wxNOT_FOUND) << shown[1].text;
    EXPECT_TRUE(shown[2].text.StartsWith("MFC rich-edit-control problem")) << shown[2].text;
    EXPECT_EQ(shown[0].caption, "Utilities - QMT");
    EXPECT_EQ(shown[0].type, MB_OK | MB_ICONERROR);
    // The null box is refused before the output file is created.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("never.log")));
    // The refused call with a null edit box named this existing file, which must be neither
    // emptied nor rewritten.
    EXPECT_EQ(vxtest::read_file(out), "one\r\ntwo\r\n");
}

TEST_F(UtilitiesWidgetsTest, FileDialogStartsInTheNearestFolderAbove) {
    std::string in = dir_.file("data/in");
    std::filesystem::create_directories(in);
    // The dialog is never shown; only the folder it would start in is read back.
    wxFileDialog dialog(nullptr, "Open", dir_.path());
    struct Case {
        std::string path;
        std::string after;  // the path and the dialog's folder
    };
    // The last component is dropped even when it is an existing folder, so data/in gives data.
    // Further components go until a folder exists: from in/gone/x/y, y, x and gone are removed and
    // in remains.
    const Case cases[] = {
        {in + "/file.txt", in},
        {in, dir_.file("data")},
        {in + "/gone/x/y", in},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CString path = CStringU(c.path.c_str());
        EXPECT_TRUE(SetInitDirectory(dialog, path));
        EXPECT_EQ(path, CStringU(c.after.c_str()));
        EXPECT_EQ(dialog.GetDirectory(), CStringU(c.after.c_str()));
    }
    // With no such folder to be found above, the call still returns TRUE, but the path stays whole
    // and the dialog keeps the folder set by the last case of the loop.
    CString gone = "/vx-gone/x/y";
    EXPECT_TRUE(SetInitDirectory(dialog, gone));
    EXPECT_EQ(gone, "/vx-gone/x/y");
    EXPECT_EQ(dialog.GetDirectory(), CStringU(in.c_str()));
}

class CNumberDlg : public ui::Dialog {
  public:
    CNumberDlg() : ui::Dialog(IDD_NUMBER) {}
    unsigned value = 0;
    // Runs in both directions: UpdateData(FALSE) writes value into the box, UpdateData(TRUE) reads
    // the box into value.
    void DoDataExchange(ui::DataExchange& dx) override { DDX_TextUInt(&dx, IDC_UNSIGNED, value); }
};

TEST_F(UtilitiesWidgetsTest, UnsignedNumbersInAnEditBox) {
    CNumberDlg dialog;
    ASSERT_TRUE(dialog.CreateFromTemplate());
    auto* edit = static_cast<wxTextCtrl*>(dialog.GetDlgItem(IDC_UNSIGNED));
    // The largest 32-bit unsigned value; formatted as a signed number it would come out as -1.
    dialog.value = 4294967295u;
    ASSERT_TRUE(dialog.UpdateData(FALSE));
    EXPECT_EQ(edit->GetValue(), "4294967295");
    struct Case {
        const char* text;
        bool accepted;
        unsigned value;
    };
    // Surrounding spaces are accepted, but a sign is not, not even a plus. 4294967296 is one past
    // the maximum and would wrap to 0 if the overflow went unnoticed. The value column is read for
    // accepted rows only.
    const Case cases[] = {
        {"17", true, 17},         {" 0 ", true, 0}, {"4294967295", true, 4294967295u},
        {"4294967296", false, 0}, {"-1", false, 0}, {"+5", false, 0},
        {"12x", false, 0},        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        edit->ChangeValue(c.text);
        // No row expects 99, so an accepted row passes only if the exchange really stored a
        // number.
        dialog.value = 99;
        // A new hook for each row keeps the count of messages to that row alone.
        ui::ModalHook hook;
        EXPECT_EQ(dialog.UpdateData(TRUE), c.accepted ? TRUE : FALSE);
        auto shown = hook.messagesShown();
        if (c.accepted) {
            EXPECT_EQ(dialog.value, c.value);
            EXPECT_TRUE(shown.empty());
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, "Please enter a whole number from 0 to 4294967295.");
            EXPECT_EQ(shown[0].caption, "Utilities - QMT");
        }
    }
    // A box the operator cannot change is not held against them.
    edit->ChangeValue("abc");
    // In an editable box this text would be refused like 12x above; read-only, it passes without a
    // message.
    edit->SetEditable(false);
    ui::ModalHook hook;
    EXPECT_TRUE(dialog.UpdateData(TRUE));
    EXPECT_TRUE(hook.messagesShown().empty());
}

}  // namespace
