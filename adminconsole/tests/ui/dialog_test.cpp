/*
 * Two small dialog templates are registered before the tests start, and the tests build dialogs
 * from them to check how ui::Dialog behaves. CSampleDlg ties the larger template to member
 * variables through DoDataExchange, which carries data to the controls when the dialog is built or
 * shown and back on UpdateData(TRUE) or OK. Some tests call CreateFromTemplate and act on the
 * controls directly. Others run DoModal, and then the steps must be handed to WhenShown or a
 * ModalHook first, because DoModal returns only once the dialog has ended.
 */
#include "ui/dialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <vector>

#include "gui_test.h"
#include "ui/data_exchange.h"
#include "ui/resources.h"
#include "ui/testing/build_dialog.h"
#include "ui/testing/modal_hook.h"

namespace {

using ui::ControlKind;
using ui::testing::GuiTest;
using ui::testing::PressKey;
using ui::testing::WhenShown;

// The three mode ids follow each other in button order, and DoDataExchange names only the first.
// The numbers also matter to the keyboard order check, which looks at ids of 1000 and above or up
// to 2. Keep 4999 and 31999 unused: tests rely on finding no control and no dialog under them.
enum SampleId : int {
    IDD_SAMPLE = 4100,
    IDD_NESTED = 4101,
    IDC_NAME = 1001,
    IDC_PORT = 1002,
    IDC_SSL = 1003,
    IDC_MODE_FIRST = 1004,
    IDC_MODE_SECOND = 1005,
    IDC_MODE_THIRD = 1006,
    IDC_SERVER = 1007,
    IDC_HOSTS = 1008,
    IDC_PASSWORD = 1009,
    IDC_END_SPECIAL = 1010,
    IDC_DISABLED = 1011,
    IDC_HIDDEN = 1012,
};

// The keyboard order differs from the table order on purpose: the port
// field comes before the name field in the table.
constexpr ui::ControlSpec kSampleControls[] = {
    {-1, ControlKind::GroupBox, "Server", true, 0, {4, 2, 212, 60}},
    {-1, ControlKind::Static, "&Name:", true, 1, {10, 14, 40, 8}},
    {IDC_PORT, ControlKind::NumberEdit, "", true, 4, {60, 28, 40, 12}},
    {IDC_NAME, ControlKind::Edit, "", true, 2, {60, 12, 150, 12}},
    {-1, ControlKind::Static, "&Port:", true, 3, {10, 30, 40, 8}},
    {IDC_SSL, ControlKind::CheckBox, "Use &SSL", true, 5, {110, 28, 60, 12}},
    {IDC_PASSWORD, ControlKind::PasswordEdit, "", true, 6, {60, 44, 80, 12}},
    {IDC_MODE_FIRST, ControlKind::AutoRadioButton, "&First", true, 7, {10, 68, 50, 10}},
    {IDC_MODE_SECOND, ControlKind::AutoRadioButton, "S&econd", false, 8, {65, 68, 50, 10}},
    {IDC_MODE_THIRD, ControlKind::AutoRadioButton, "&Third", false, 9, {120, 68, 50, 10}},
    {IDC_SERVER, ControlKind::ComboBox, "", true, 10, {10, 82, 100, 60}},
    {IDC_HOSTS, ControlKind::List, "", true, 11, {10, 98, 206, 40}},
    {-1, ControlKind::EtchedLine, "", true, 12, {4, 142, 212, 1}},
    {IDC_DISABLED,
     ControlKind::PushButton,
     "&Disabled",
     true,
     13,
     {4, 148, 40, 14},
     ui::kControlDisabled},
    {IDC_HIDDEN,
     ControlKind::PushButton,
     "Hidden",
     true,
     14,
     {48, 148, 40, 14},
     ui::kControlHidden},
    {IDC_END_SPECIAL, ControlKind::PushButton, "&Recover", true, 15, {92, 148, 40, 14}},
    {1, ControlKind::DefPushButton, "OK", true, 16, {136, 148, 38, 14}},
    {2, ControlKind::PushButton, "Cancel", true, 17, {178, 148, 38, 14}},
};

// IDC_NAME, 1 and 2 appear in the sample dialog too. That is no clash, since GetDlgItem looks
// inside one dialog.
constexpr ui::ControlSpec kNestedControls[] = {
    {IDC_NAME, ControlKind::Edit, "", true, 0, {5, 5, 100, 12}},
    {1, ControlKind::DefPushButton, "OK", true, 1, {5, 22, 40, 14}},
    {2, ControlKind::PushButton, "Cancel", true, 2, {50, 22, 40, 14}},
};

// Sizes are in dialog units. BuiltFromItsTemplate repeats the title and the 220 by 166 of the
// sample, so change both together.
constexpr ui::DialogTemplate kDialogs[] = {
    {IDD_SAMPLE, "Sample Dialog", 220, 166, kSampleControls},
    {IDD_NESTED, "Nested Dialog", 110, 40, kNestedControls},
};

// The test program registers its own tables, as a library would.
const bool g_registered = [] {
    // Only the address of this variable is used: it tells ModuleOf which module the tables belong
    // to.
    static int anchor;
    ui::Resources::Register(ui::ModuleOf(&anchor), ui::ResourceTable{.dialogs = kDialogs});
    return true;
}();

// It declares no wxWidgets class info of its own, so the IsKindOf check for wxListCtrl still holds
// once the member has replaced the template's list.
class CHostList : public wxListCtrl {};

// The members are public so that a test can set them before the dialog is built and read them
// after it has ended.
class CSampleDlg : public ui::Dialog {
  public:
    CSampleDlg() : ui::Dialog(IDD_SAMPLE) {}

    CString m_name;
    CString m_password;
    CString m_server;
    int m_ssl = 0;
    // Zero-based position in the radio group that starts at IDC_MODE_FIRST: 0 is First, 2 is
    // Third. The default 1 selects Second.
    int m_mode = 1;
    int m_port = 0;
    // Off by default, so that the other tests can press OK while the port is still 0.
    bool m_requirePort = false;
    CHostList m_hosts;
    // Counts the runs of OnUpdateOK, which lets a test wait for a fresh run instead of guessing a
    // delay.
    int m_updates = 0;

    // One function serves both directions, with m_bSaveAndValidate set when the controls are read
    // back. The port comes last, right before its check, so a failure belongs to the port field
    // and the focus goes there.
    void DoDataExchange(ui::DataExchange& dx) override {
        DDX_Control(&dx, IDC_HOSTS, m_hosts);
        DDX_Text(&dx, IDC_NAME, m_name);
        DDX_Text(&dx, IDC_PASSWORD, m_password);
        DDX_Check(&dx, IDC_SSL, m_ssl);
        DDX_Radio(&dx, IDC_MODE_FIRST, m_mode);
        DDX_CBString(&dx, IDC_SERVER, m_server);
        // The number travels as text. On loading, 2500 is written to the control as "2500"; on
        // saving, DDX_Text replaces this local string with what the control holds, and the code
        // below parses it.
        CString port = wxString::Format("%d", m_port);
        DDX_Text(&dx, IDC_PORT, port);
        if (dx.m_bSaveAndValidate) {
            long value = 0;
            bool number = port.ToLong(&value);
            // With the check on, empty text fails because it is no number, and "0" fails because
            // it is not positive; "443" passes.
            if (m_requirePort && (!number || value <= 0)) dx.Fail();
            m_port = static_cast<int>(value);
        }
    }

    // The hosts are added before the base class's call so that they are in the list when the
    // controls are loaded. Otherwise an m_server of "BETA" would have no entry to select.
    BOOL OnInitDialog() override {
        auto* server = static_cast<wxComboBox*>(GetDlgItem(IDC_SERVER));
        server->Append("alpha.example");
        server->Append("beta.example");
        return ui::Dialog::OnInitDialog();
    }

  private:
    // Ends the dialog with a result that differs from IDOK and IDCANCEL, so a test can tell that
    // this button was the one pressed. It does not ask for the data to be saved.
    void OnRecover(wxCommandEvent&) { EndDialog(12325); }
    void OnUpdateOK(wxUpdateUIEvent& event) {
        // Enable only records the wanted state in the event; wxWidgets applies it to the button
        // after the handler returns.
        ++m_updates;
        auto* name = static_cast<wxTextCtrl*>(GetDlgItem(IDC_NAME));
        event.Enable(name != nullptr && !name->GetValue().empty());
    }

    wxDECLARE_EVENT_TABLE();
};

// IDOK is the template's control 1, which is why the tests can use either form for the same
// button.
wxBEGIN_EVENT_TABLE(CSampleDlg, ui::Dialog) EVT_BUTTON(IDC_END_SPECIAL, CSampleDlg::OnRecover)
    EVT_UPDATE_UI(IDOK, CSampleDlg::OnUpdateOK) wxEND_EVENT_TABLE()

        class DialogTest : public GuiTest {};

TEST_F(DialogTest, BuiltFromItsTemplate) {
    CSampleDlg dialog;
    ASSERT_TRUE(dialog.CreateFromTemplate());
    EXPECT_EQ(dialog.GetTitle(), "Sample Dialog");
    EXPECT_EQ(dialog.GetClientSize(), dialog.ConvertDialogToPixels(wxSize(220, 166)));

    struct Expected {
        int id;
        const wxClassInfo* kind;
        const char* text;
    };
    // These are the controls as CreateFromTemplate leaves them, with a default CSampleDlg's data
    // already loaded.
    const Expected expected[] = {
        {IDC_NAME, wxCLASSINFO(wxTextCtrl), ""},
        {IDC_PORT, wxCLASSINFO(wxTextCtrl), "0"},
        {IDC_SSL, wxCLASSINFO(wxCheckBox), "Use &SSL"},
        {IDC_MODE_FIRST, wxCLASSINFO(wxRadioButton), "&First"},
        {IDC_SERVER, wxCLASSINFO(wxComboBox), ""},
        {IDC_HOSTS, wxCLASSINFO(wxListCtrl), ""},
        {IDC_END_SPECIAL, wxCLASSINFO(wxButton), "&Recover"},
        {1, wxCLASSINFO(wxButton), "OK"},
        {2, wxCLASSINFO(wxButton), "Cancel"},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.id);
        wxWindow* control = dialog.GetDlgItem(e.id);
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->IsKindOf(e.kind));
        // What an edit holds is its value, not its label, so the expected text counts only for the
        // other kinds.
        if (!control->IsKindOf(wxCLASSINFO(wxTextCtrl))) {
            EXPECT_EQ(control->GetLabel(), e.text);
        }
        // The expected place is converted from the template's units at run time, because the size
        // of a dialog unit depends on the dialog's font. For IDC_HOSTS this also shows that the
        // bound member took over the position.
        const ui::ControlSpec* spec = dialog.GetControlSpec(e.id);
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(control->GetPosition(),
                  dialog.ConvertDialogToPixels(wxPoint(spec->rect.x, spec->rect.y)));
    }
    EXPECT_TRUE(static_cast<wxTextCtrl*>(dialog.GetDlgItem(IDC_PASSWORD))->HasFlag(wxTE_PASSWORD));
    EXPECT_FALSE(dialog.GetDlgItem(IDC_DISABLED)->IsEnabled());
    EXPECT_FALSE(dialog.GetDlgItem(IDC_HIDDEN)->IsShown());
    EXPECT_EQ(dialog.GetDlgItem(4999), nullptr);
    // The bound member took the template control's place.
    EXPECT_EQ(dialog.GetDlgItem(IDC_HOSTS), &dialog.m_hosts);
    EXPECT_EQ(dialog.GetDefaultId(), 1);

    // Tab walks the controls in the template's keyboard order.
    std::vector<int> order;
    // The order of the child windows is the order Tab follows in wxWidgets. Reading the list also
    // covers the disabled and hidden buttons, which pressing Tab would skip, and shows that
    // m_hosts was put in the replaced list's place rather than at the end.
    for (wxWindow* child : dialog.GetChildren()) {
        if (child->GetId() >= 1000 || child->GetId() <= 2) order.push_back(child->GetId());
    }
    std::vector<int> keyboard = {IDC_NAME,
                                 IDC_PORT,
                                 IDC_SSL,
                                 IDC_PASSWORD,
                                 IDC_MODE_FIRST,
                                 IDC_MODE_SECOND,
                                 IDC_MODE_THIRD,
                                 IDC_SERVER,
                                 IDC_HOSTS,
                                 IDC_DISABLED,
                                 IDC_HIDDEN,
                                 IDC_END_SPECIAL,
                                 1,
                                 2};
    // Labels, the group box and the line have the id -1 in the template and pass the "up to 2"
    // test above, so they are dropped here.
    std::erase_if(order, [](int id) { return id < 0; });
    EXPECT_EQ(order, keyboard);

    dialog.Show();
    std::string shot = ui::testing::SaveScreenshot(&dialog, "sample_dialog");
    EXPECT_FALSE(shot.empty());
    dialog.Hide();
}

TEST_F(DialogTest, DataGoesBothWays) {
    CSampleDlg dialog;
    dialog.m_name = "center01";
    dialog.m_ssl = 1;
    dialog.m_mode = 2;
    // Matches "beta.example" by its beginning and without regard to case, hence the selection 1
    // expected below.
    dialog.m_server = "BETA";
    dialog.m_port = 2500;
    ASSERT_TRUE(dialog.CreateFromTemplate());
    EXPECT_EQ(static_cast<wxTextCtrl*>(dialog.GetDlgItem(IDC_NAME))->GetValue(), "center01");
    EXPECT_TRUE(static_cast<wxCheckBox*>(dialog.GetDlgItem(IDC_SSL))->GetValue());
    EXPECT_TRUE(static_cast<wxRadioButton*>(dialog.GetDlgItem(IDC_MODE_THIRD))->GetValue());
    EXPECT_EQ(static_cast<wxComboBox*>(dialog.GetDlgItem(IDC_SERVER))->GetSelection(), 1);

    static_cast<wxTextCtrl*>(dialog.GetDlgItem(IDC_NAME))->SetValue("center02");
    static_cast<wxCheckBox*>(dialog.GetDlgItem(IDC_SSL))->SetValue(false);
    static_cast<wxRadioButton*>(dialog.GetDlgItem(IDC_MODE_FIRST))->SetValue(true);
    // This text is not among the combo box's entries; it must come back as typed.
    static_cast<wxComboBox*>(dialog.GetDlgItem(IDC_SERVER))->SetValue("gamma.example");
    ASSERT_TRUE(dialog.UpdateData(TRUE));
    EXPECT_EQ(dialog.m_name, "center02");
    EXPECT_EQ(dialog.m_ssl, 0);
    EXPECT_EQ(dialog.m_mode, 0);
    EXPECT_EQ(dialog.m_server, "gamma.example");
    EXPECT_EQ(dialog.m_port, 2500);
}

TEST_F(DialogTest, FailedCheckKeepsTheDialogAndFocusesTheControl) {
    CSampleDlg dialog;
    dialog.m_requirePort = true;
    ASSERT_TRUE(dialog.CreateFromTemplate());
    dialog.Show();
    static_cast<wxTextCtrl*>(dialog.GetDlgItem(IDC_PORT))->SetValue("");
    // The focus starts on another field, so finding it on the port later proves that the failed
    // check moved it.
    dialog.GetDlgItem(IDC_NAME)->SetFocus();
    dialog.SendCommand(IDOK);
    EXPECT_FALSE(dialog.IsEnded());
    // Focus changes arrive through the event loop, so events are handled for up to 3 seconds
    // before the focus is compared.
    ASSERT_TRUE(ui::testing::RunUntil([&] { return wxWindow::FindFocus() != nullptr; }, 3));
    EXPECT_EQ(wxWindow::FindFocus(), dialog.GetDlgItem(IDC_PORT));

    // The same dialog must still be able to end normally after a refused OK.
    static_cast<wxTextCtrl*>(dialog.GetDlgItem(IDC_PORT))->SetValue("443");
    dialog.SendCommand(IDOK);
    EXPECT_TRUE(dialog.IsEnded());
    EXPECT_EQ(dialog.GetResult(), IDOK);
    EXPECT_EQ(dialog.m_port, 443);
}

TEST_F(DialogTest, UpdateHandlersRunWhenIdle) {
    CSampleDlg dialog;
    ASSERT_TRUE(dialog.CreateFromTemplate());
    dialog.Show();
    dialog.UpdateDialogControls();
    EXPECT_FALSE(dialog.GetDlgItem(IDOK)->IsEnabled());
    static_cast<wxTextCtrl*>(dialog.GetDlgItem(IDC_NAME))->SetValue("x");
    // Taken after the text was changed, so a higher count means that the handler has run with the
    // new name.
    int before = dialog.m_updates;
    // No explicit call: the idle time of the loop runs the handler.
    ASSERT_TRUE(ui::testing::RunUntil([&] { return dialog.m_updates > before; }, 5));
    EXPECT_TRUE(dialog.GetDlgItem(IDOK)->IsEnabled());
    dialog.Hide();
}

TEST_F(DialogTest, EnterAndEscapeThroughTheXServer) {
    struct Case {
        int key;
        int result;
    };
    for (Case c : {Case{WXK_RETURN, IDOK}, Case{WXK_ESCAPE, IDCANCEL}}) {
        SCOPED_TRACE(c.key);
        CSampleDlg dialog;
        dialog.m_name = "typed";
        // The steps are registered before DoModal, which blocks until the key ends the dialog.
        // They run from inside its loop.
        WhenShown(&dialog, [&] {
            static_cast<wxTextCtrl*>(dialog.GetDlgItem(IDC_NAME))->SetValue("changed");
            dialog.GetDlgItem(IDC_NAME)->SetFocus();
            PressKey(c.key);
        });
        EXPECT_EQ(dialog.DoModal(), c.result);
        // Enter saved the data, Escape left it.
        EXPECT_EQ(dialog.m_name, c.result == IDOK ? "changed" : "typed");
    }
}

TEST_F(DialogTest, ShownAgainReloadsItsControls) {
    CSampleDlg dialog;
    dialog.m_name = "first";
    CString seen;
    WhenShown(&dialog, [&] { PressKey(WXK_ESCAPE); });
    ASSERT_EQ(dialog.DoModal(), IDCANCEL);
    // The dialog object is used a second time. The new value has to reach the control even though
    // the first run already loaded "first".
    dialog.m_name = "second";
    WhenShown(&dialog, [&] {
        seen = static_cast<wxTextCtrl*>(dialog.GetDlgItem(IDC_NAME))->GetValue();
        PressKey(WXK_RETURN);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(seen, "second");
}

TEST_F(DialogTest, MnemonicsAndOwnResults) {
    CSampleDlg dialog;
    std::vector<int> focused;
    WhenShown(&dialog, [&] {
        // Starting from the check box makes sure that Alt+N has to move the focus.
        dialog.GetDlgItem(IDC_SSL)->SetFocus();
        PressKey('N', wxMOD_ALT);  // the label's mnemonic: focus to the field after it
        // The condition is never true, so this just handles events for 0.2 seconds and lets the
        // focus change arrive.
        ui::testing::RunUntil([] { return false; }, 0.2);
        wxWindow* focus = wxWindow::FindFocus();
        focused.push_back(focus != nullptr ? focus->GetId() : 0);
        PressKey('S', wxMOD_ALT);  // a check box's: it turns
        PressKey('T', wxMOD_ALT);  // a radio button's: it is set
        PressKey('D', wxMOD_ALT);  // a disabled button's: nothing
        PressKey('R', wxMOD_ALT);  // a button's: pressed, ending with its own result
    });
    EXPECT_EQ(dialog.DoModal(), 12325);
    EXPECT_EQ(focused, std::vector<int>{IDC_NAME});
    // The controls are checked, not the members, because OnRecover only ends the dialog. m_ssl
    // began at 0, so a single turn leaves the box set.
    EXPECT_TRUE(static_cast<wxCheckBox*>(dialog.GetDlgItem(IDC_SSL))->GetValue());
    EXPECT_TRUE(static_cast<wxRadioButton*>(dialog.GetDlgItem(IDC_MODE_THIRD))->GetValue());
}

TEST_F(DialogTest, ModalHookAnswersNestedDialogsById) {
    ui::ModalHook hook;
    // Answers for one id are used up in the order they were added: the first dialog gets IDCANCEL,
    // the second runs the function below, and the third finds none left.
    hook.AnswerDialog(IDD_NESTED, IDCANCEL);
    hook.AnswerDialog(IDD_NESTED, [](ui::Dialog& nested) {
        static_cast<wxTextCtrl*>(nested.GetDlgItem(IDC_NAME))->SetValue("from the hook");
        nested.SendCommand(IDOK);
        // The dialog has already ended through SendCommand, and its IDOK is what DoModal returns,
        // not this 0.
        return 0;
    });
    struct CNestedDlg : ui::Dialog {
        CNestedDlg() : ui::Dialog(IDD_NESTED) {}
        CString m_text;
        void DoDataExchange(ui::DataExchange& dx) override { DDX_Text(&dx, IDC_NAME, m_text); }
    };
    CNestedDlg first;
    EXPECT_EQ(first.DoModal(), IDCANCEL);
    CNestedDlg second;
    EXPECT_EQ(second.DoModal(), IDOK);
    EXPECT_EQ(second.m_text, "from the hook");
    CNestedDlg third;
    // Without an answer left, DoModal returns -1 instead of waiting for an operator. The hook
    // lists the dialog both as shown and as unanswered.
    EXPECT_EQ(third.DoModal(), -1);
    EXPECT_EQ(hook.dialogsShown(), (std::vector<int>{IDD_NESTED, IDD_NESTED, IDD_NESTED}));
    EXPECT_EQ(hook.unansweredDialogs(), std::vector<int>{IDD_NESTED});

    ui::Dialog unknown(31999);
    EXPECT_FALSE(unknown.CreateFromTemplate());
}

TEST_F(DialogTest, AnyTemplateBuildsWithoutItsClass) {
    // The result is a plain dialog with the template's controls, with no members bound to them and
    // not yet shown. An id without a template gives null.
    std::unique_ptr<ui::Dialog> nested = ui::testing::BuildDialog(IDD_NESTED);
    ASSERT_NE(nested, nullptr);
    EXPECT_FALSE(nested->IsShown());
    EXPECT_EQ(nested->GetTitle(), "Nested Dialog");
    ASSERT_NE(nested->GetDlgItem(IDC_NAME), nullptr);
    EXPECT_EQ(nested->GetDlgItem(IDOK)->GetLabel(), "OK");
    EXPECT_EQ(ui::testing::BuildDialog(31999), nullptr);
}

}  // namespace
