// The auto-complete edit typed into in a dialog with a default button:
// the list under the edit, stepping with the keys, Enter, a click on an
// entry, the corner grip, a moved dialog, and controls it cannot serve.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/uiaction.h>

#include <memory>
#include <vector>

#include "baselib/errors.h"
#include "controls/auto_combo_edit.h"
#include "gui_test.h"

namespace {

using ui::testing::ClickAt;
using ui::testing::GuiTest;
using ui::testing::PressKey;
using ui::testing::RunUntil;
using ui::testing::SaveScreenshot;

// Attaches the auto-complete object to the controls of a real dialog and works it with simulated
// keys and mouse. The dialog counts presses of its default button and records the notices it
// receives, so a test can tell what the list consumed from what went through to the dialog. Input
// is simulated and arrives through the event loop, which is why most steps wait with RunUntil
// before they check. The object must be attached with SubclassWindow and initialised before it
// serves a control.
enum : int { IDC_TEMPLATE_NAME = 4301, IDC_COMBO_NAME = 4302 };

// The dialog owns its three controls as child windows; the pointers stay valid until it is
// destroyed.
class TemplateDialog : public wxDialog {
  public:
    TemplateDialog()
        : wxDialog(nullptr, wxID_ANY, "Templates", wxPoint(100, 100), wxSize(360, 300)) {
        edit = new wxTextCtrl(this, IDC_TEMPLATE_NAME, "", wxPoint(20, 20), wxSize(220, -1));
        combo = new wxComboBox(this, IDC_COMBO_NAME, "", wxPoint(20, 220), wxSize(220, -1));
        ok = new wxButton(this, wxID_OK, "OK", wxPoint(260, 20));
        ok->SetDefault();
        // The event is not skipped, so the dialog's own handling of OK does not run and the dialog
        // stays open while presses are counted.
        Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
            if (event.GetId() == wxID_OK) ++defaultPressed;
        });
        Bind(wxEVT_AUTOCOMPLETE_NOTIFY, [this](wxCommandEvent& event) {
            notices.push_back({event.GetId(), event.GetInt()});
        });
    }
    // Counts notices from the edit alone; those from the combo box carry another id.
    int Count(int code) const {
        int count = 0;
        for (const auto& notice : notices)
            if (notice.second == code && notice.first == IDC_TEMPLATE_NAME) ++count;
        return count;
    }
    wxTextCtrl* edit;
    wxComboBox* combo;
    wxButton* ok;
    int defaultPressed = 0;
    std::vector<std::pair<int, int>> notices;
};

void Type(const char* text) {
    wxUIActionSimulator simulator;
    simulator.Text(text);
    wxYield();
}

class AutoCompleteTest : public GuiTest {
  protected:
    // Errors one test leaves on the error stack must not be there for the next.
    void TearDown() override { err_clear_error_stack(); }
};

TEST_F(AutoCompleteTest, TypingStepsEnterAndClick) {
    auto* dialog = new TemplateDialog;
    // Top-level windows are released with Destroy, not delete. Declared before the auto-complete
    // object, this guard runs after it, so the edit still exists while that object is torn down.
    std::unique_ptr<TemplateDialog, void (*)(TemplateDialog*)> closer(
        dialog, [](TemplateDialog* d) { d->Destroy(); });
    auto complete = std::make_unique<CACEdit>();
    complete->SubclassWindow(dialog->edit);
    // Nothing works before Init.
    complete->SetList({"Abc", "abd", "xab"});
    EXPECT_FALSE(complete->ProcessKey(WXK_DOWN, false));
    EXPECT_EQ(complete->GetCount(), -1);
    EXPECT_EQ(complete->ListWindow(), nullptr);
    complete->Init();
    ASSERT_EQ(complete->Kind(), CACEdit::kKindEdit);
    EXPECT_EQ(complete->GetCount(), -1);  // combo operations on an edit
    // The list given before Init had no effect, so it is set again.
    complete->SetList({"Abc", "abd", "xab"});

    dialog->Show();
    ASSERT_TRUE(RunUntil([&] { return dialog->IsShownOnScreen(); }));
    dialog->edit->SetFocus();
    ASSERT_TRUE(RunUntil([&] { return dialog->edit->HasFocus(); }, 3));

    Type("ab");
    ASSERT_TRUE(RunUntil([&] { return complete->IsListShown(); }, 3));
    CACListWnd* list = complete->ListWindow();
    // By default an entry must begin with the typed text, which leaves out "xab".
    EXPECT_EQ(list->Model().shown, (std::vector<CString>{"Abc", "abd"}));
    wxRect editRect = dialog->edit->GetScreenRect();
    EXPECT_EQ(list->GetScreenRect().GetLeft(), editRect.GetLeft());
    // GetBottom is the last pixel row inside the edit, so the list begins one further down.
    EXPECT_EQ(list->GetScreenRect().GetTop(), editRect.GetBottom() + 1);
    EXPECT_EQ(list->GetSize().x, editRect.width);
    // One notice for each of the two typed characters.
    EXPECT_EQ(dialog->Count(ACN_TEXT_CHANGED), 2);
    SaveScreenshot(dialog, "auto_complete_list");
    SaveScreenshot(list, "auto_complete_list_window");

    // Stepping writes the entry into the edit without filtering again. Otherwise "Abc" would
    // reduce the list to itself and the next Down could not reach "abd".
    PressKey(WXK_DOWN);
    EXPECT_EQ(dialog->edit->GetValue(), "Abc");
    EXPECT_EQ(dialog->Count(ACN_ENTRY_TAKEN), 1);
    EXPECT_TRUE(complete->IsListShown());
    PressKey(WXK_DOWN);
    EXPECT_EQ(dialog->edit->GetValue(), "abd");
    PressKey(WXK_DOWN);  // wraps to the first
    EXPECT_EQ(dialog->edit->GetValue(), "Abc");
    PressKey(WXK_UP);  // wraps to the last
    EXPECT_EQ(dialog->edit->GetValue(), "abd");
    PressKey(WXK_PAGEDOWN);  // stops at the last
    EXPECT_EQ(dialog->edit->GetValue(), "abd");

    // Enter closes the list and does not reach the default button; with
    // the list closed it does.
    PressKey(WXK_RETURN);
    // A condition that is never true makes this a plain wait that serves events, time enough for a
    // wrongly passed Enter to press the button.
    RunUntil([] { return false; }, 0.2);
    EXPECT_FALSE(complete->IsListShown());
    EXPECT_EQ(dialog->defaultPressed, 0);
    PressKey(WXK_RETURN);
    EXPECT_TRUE(RunUntil([&] { return dialog->defaultPressed == 1; }, 3));

    // Deleting the whole text hides the list; a click writes an entry.
    dialog->edit->SelectAll();
    PressKey(WXK_BACK);
    EXPECT_FALSE(complete->IsListShown());
    Type("a");
    ASSERT_TRUE(RunUntil([&] { return complete->IsListShown(); }, 3));
    // The key steps above have already been counted, so the click is measured against this number.
    int taken = dialog->Count(ACN_ENTRY_TAKEN);
    // One and a half row heights down is the middle of the second row, "abd".
    wxPoint second = list->ClientToScreen(wxPoint(10, list->RowHeight() + list->RowHeight() / 2));
    ClickAt(second);
    EXPECT_TRUE(RunUntil([&] { return dialog->edit->GetValue() == "abd"; }, 3));
    EXPECT_EQ(dialog->Count(ACN_ENTRY_TAKEN), taken + 1);
    EXPECT_TRUE(RunUntil([&] { return !complete->IsListShown(); }, 3));
    // Still the one press from Enter: the click on the list did not reach the button.
    EXPECT_EQ(dialog->defaultPressed, 1);
}

TEST_F(AutoCompleteTest, GripMoveAndOtherControls) {
    auto* dialog = new TemplateDialog;
    std::unique_ptr<TemplateDialog, void (*)(TemplateDialog*)> closer(
        dialog, [](TemplateDialog* d) { d->Destroy(); });
    auto complete = std::make_unique<CACEdit>();
    complete->SubclassWindow(dialog->edit);
    // Init is not called here; setting the match mode is enough for SetList and the list to work.
    complete->SetMatchMode(ACE_MODE_WHOLE_TEXT | ACE_MODE_MATCH_ANYWHERE);
    std::vector<CString> many;
    // Twelve entries exceed the eight rows shown, so the scroll bar appears. "me" sits inside
    // "name", so they match only in the match-anywhere mode.
    for (int i = 0; i < 12; ++i) many.push_back(CString::Format("name %02d", i));
    complete->SetList(many);
    dialog->Show();
    ASSERT_TRUE(RunUntil([&] { return dialog->IsShownOnScreen(); }));
    dialog->edit->SetFocus();
    ASSERT_TRUE(RunUntil([&] { return dialog->edit->HasFocus(); }, 3));
    Type("me");
    ASSERT_TRUE(RunUntil([&] { return complete->IsListShown(); }, 3));
    CACListWnd* list = complete->ListWindow();
    EXPECT_EQ(list->Model().Count(), 12);
    EXPECT_EQ(list->Model().rows, 8);
    EXPECT_TRUE(list->Model().ScrollBarShown());
    const int editWidth = dialog->edit->GetSize().x;

    // Dragging the grip left cannot make the list narrower than the edit.
    wxRect grip = list->GripRect();
    wxPoint from =
        list->ClientToScreen(grip.GetPosition() + wxPoint(grip.width / 2, grip.height / 2));
    wxUIActionSimulator simulator;
    simulator.MouseMove(from);
    // Yielding between the steps lets press, move and release be handled separately; run together
    // they might not count as a drag.
    wxYield();
    simulator.MouseDown();
    wxYield();
    simulator.MouseMove(from + wxPoint(-120, 40));
    wxYield();
    simulator.MouseUp();
    RunUntil([] { return false; }, 0.3);
    EXPECT_EQ(list->GetSize().x, editWidth);
    // The width was held at the edit's, but the downward part of the drag took effect and exceeds
    // the height computed for the rows.
    EXPECT_GT(list->GetSize().y, list->Model().Height(list->RowHeight(), 1));
    wxSize dragged = list->GetSize();
    SaveScreenshot(list, "auto_complete_dragged");

    // A moved dialog closes the list within the check's period; the next
    // list opens at the dragged size.
    dialog->Move(dialog->GetPosition() + wxPoint(30, 0));
    EXPECT_TRUE(RunUntil([&] { return !complete->IsListShown(); }, 3));
    dialog->edit->SetFocus();
    Type("1");
    ASSERT_TRUE(RunUntil([&] { return complete->IsListShown(); }, 3));
    EXPECT_EQ(list->GetSize(), dragged);

    // A combo box is the second kind; any other window stays inert.
    CACEdit onCombo;
    onCombo.SubclassWindow(dialog->combo);
    onCombo.Init();
    EXPECT_EQ(onCombo.Kind(), CACEdit::kKindCombo);
    EXPECT_EQ(onCombo.AddString("first"), 0);
    EXPECT_EQ(onCombo.GetCount(), 1);
    CString text;
    // The result is the text's length, 5 for "first". A bad index gives -1 and also empties the
    // text, which still held "first".
    EXPECT_EQ(onCombo.GetLBText(0, text), 5);
    EXPECT_EQ(onCombo.GetLBText(3, text), -1);
    EXPECT_TRUE(text.empty());
    // A string added to the combo box becomes a word of the auto-complete list too.
    EXPECT_EQ(onCombo.ListWindow()->Model().words, std::vector<CString>{"first"});

    CACEdit onButton;
    onButton.SubclassWindow(dialog->ok);
    // Setting the mode cannot bring an unsupported control to life: no list window is made and the
    // separators stay empty.
    onButton.SetMatchMode(ACE_MODE_PATH);
    EXPECT_EQ(onButton.Kind(), CACEdit::kKindNone);
    EXPECT_EQ(onButton.ListWindow(), nullptr);
    EXPECT_TRUE(onButton.Separators().empty());
}

}  // namespace
