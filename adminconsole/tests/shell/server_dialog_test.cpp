// The connection dialog and its password prompt on the X server: the
// template, the editions' captions, the options group, the enabling rules,
// the connection list in the dialog, Remove and Set Default, the prompt's
// flags, and the real dialog connecting to the connection server by
// keyboard.
#include "shell/server_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpdlg.h>
#include <wx/html/helpfrm.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api_server.h"
#include "baselib/conf.h"
#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "fake_hub.h"
#include "gui_test.h"
#include "hub_test.h"
#include "keytables.h"
#include "organizer/tree_node.h"
#include "platform/registry.h"
#include "sched_root.h"
#include "shell/communication.h"
#include "shell/connecting_thread.h"
#include "shell/connection_defaults.h"
#include "shell/controller_list.h"
#include "shell/help.h"
#include "test_env.h"
#include "ui/testing/modal_hook.h"
#include "window_manager.h"

namespace {

using ui::testing::GuiTest;

// The scripted connection server's answer to an accepted logon.
void AnswerLogon(nltest::Answer& a) {
    // The delayed handler of the worker test and AnswerLogons both send this answer, so a logon
    // accepted at once and one accepted after a wait look the same to the client.
    a.success()
        .i(290, 1)
        .i(291, 0)
        .s(292, "Vantorix")
        .i(293, 2)
        .i(294, 27)
        .i(295, 3)
        .s(296, "2.027.3")
        .b(297, 0)
        .s(298, "Linux test host");
}

// Gives each test a registry and a run directory of its own under dir_, with the QMT edition
// selected, so that remembered connections, defaults and save settings of one test do not reach
// the next. The static helpers work on a dialog that CreateFromTemplate has already built.
class ServerDialogTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        // A skip in the base class only returns from the base SetUp, so it has to be asked for
        // here; otherwise the setup would go on for a test that will not run.
        if (IsSkipped()) return;
        // Both variables are set before UseEdition makes the fixture's first registry call. The
        // last argument 1 overwrites a value inherited from the environment, which would otherwise
        // lead the test to the account's own store.
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        UseEdition(kEditionQMT);
        // The error stack belongs to the process, not to the fixture, so what an earlier test left
        // there is dropped before this one begins.
        err_clear_error_stack();
    }
    void TearDown() override {
        // Tests change the process-wide g_consoleGlobals (appType, captureMessages,
        // pCommunication), which outlives the fixture object, so it is initialised again after
        // each of them.
        InitConsoleGlobals();
        new_reg_set_key(nullptr);
    }
    // Makes the rest of the test run as the given edition. A failed assertion in here is recorded
    // but returns only from this helper; the calling test goes on.
    static void UseEdition(int edition) {
        // GetEditionRegistryKey takes no argument and depends on the current edition, so appType
        // has to be set before the key is asked for.
        g_consoleGlobals.appType = edition;
        ASSERT_EQ(new_reg_set_key(CStringToUTF8(GetEditionRegistryKey())), 1);
    }
    static CString Text(CServerDialog& dialog, int id) {
        wxWindow* window = dialog.GetDlgItem(id);
        if (auto* edit = dynamic_cast<wxTextCtrl*>(window)) return edit->GetValue();
        return window != nullptr ? window->GetLabel() : CString("<none>");
    }
    // IsShown tells the control's own flag and does not ask whether its dialog is on screen, so
    // this works on a dialog that was created but not shown. The id must exist in the dialog.
    static bool Shown(CServerDialog& dialog, int id) { return dialog.GetDlgItem(id)->IsShown(); }
    static bool Enabled(CServerDialog& dialog, int id) {
        // The enabling rules are run first, because a test changes fields from code and asks at
        // once, with no event loop in between that could have brought the controls up to date.
        dialog.UpdateDialogControls();
        return dialog.GetDlgItem(id)->IsEnabled();
    }
    static void Type(CServerDialog& dialog, int id, const CString& text) {
        // SetValue sends the text-changed event, as typing does, so the dialog's handlers run. The
        // cast holds for plain edit boxes; the center is a combo box and is set through
        // m_centerCombo instead.
        static_cast<wxTextCtrl*>(dialog.GetDlgItem(id))->SetValue(text);
    }
    // Puts an entry into the connection list of this communication object, the list a dialog gets
    // when its m_pCommunication points to the same object. The alternate port switch is left as
    // the entry's constructor sets it; a test that needs it or SSL builds its entry by hand.
    static void Remember(CCommunication& communication, const char* center, const char* user,
                         const char* password) {
        CControllerObject entry;
        entry.m_center = center;
        entry.m_user = user;
        entry.m_password = password;
        entry.m_port = 2837;
        ASSERT_TRUE(communication.LoadControllerDoc()->SetControllerList(entry));
    }

    // Belongs to the fixture object, which the test framework makes anew for every test, so each
    // test starts with an empty registry.
    vxtest::TempDir dir_;
};

// The prompt fits what it shows: no band of its height, between its shown
// items or under the last, is wider than the template's own spacing
// (a few dialog units), as a person sees no hole where hidden rows were.
void ExpectFitsItsShownItems(wxWindow* dialog) {
    // Sweeps the shown items from top to bottom and keeps the lowest edge reached so far. With
    // items at 5-25, 10-40 and 45-60 the gaps are 5, -15 and 5: the second item overlaps the first
    // and leaves no gap, and the third is measured from 40.
    std::vector<std::pair<int, int>> rows;
    for (wxWindow* child : dialog->GetChildren()) {
        // A dialog's children include the top-level windows it owns, whose position is on the
        // screen and not in the dialog. Hidden controls are left out because the place they would
        // take is just what must not remain empty.
        if (child->IsTopLevel() || !child->IsShown()) continue;
        const wxRect rect = child->GetRect();
        // wxRect's bottom is the last pixel inside, so one is added to get the first free one: top
        // 10 and height 20 give GetBottom 29 and a row of 10 to 30.
        rows.emplace_back(rect.GetTop(), rect.GetBottom() + 1);
    }
    ASSERT_FALSE(rows.empty());
    std::sort(rows.begin(), rows.end());
    // The limit is 10 vertical dialog units turned into pixels by the dialog's own font, so it
    // grows with the font and the check holds at different text sizes.
    const int widest = dialog->ConvertDialogToPixels(wxSize(0, 10)).y;
    // Starting at 0, the top of the client area, makes the space above the first item count as a
    // band too.
    int reached = 0;
    for (const auto& [top, bottom] : rows) {
        EXPECT_LE(top - reached, widest) << CStringToUTF8(dialog->GetLabel()) << ": an empty band "
                                         << top - reached << " px high above y=" << top;
        // The maximum is needed because an item may end above an earlier one, as a control inside
        // a group box does; taking its bottom alone would report a gap that the group covers.
        reached = std::max(reached, bottom);
    }
    EXPECT_LE(dialog->GetClientSize().GetHeight() - reached, widest)
        << CStringToUTF8(dialog->GetLabel()) << ": empty under its last row";
}

// Checks the template data alone, with no window made. The running dialog rewrites some of these
// texts: the template says "&Options >>" and the J-5 caption, while the next test finds "O&ptions
// >>" and the caption of the edition in use.
TEST_F(ServerDialogTest, TheTemplatesControls) {
    const ui::DialogTemplate* dialog = ui::FindDialogTemplate(IDD_SERVER_DIALOG);
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->caption, "Connect J-5 Center");
    struct Row {
        int id;
        const char* text;
    };
    // The ids stand as plain numbers and not as their constants, so the check does not silently
    // follow a constant that changes its value.
    const Row rows[] = {
        {1074, "Ce&nter:"},
        {1075, "&User:"},
        {1078, "&Password:"},
        {1079, "Do&main:"},
        {22001, "&Options >>"},
        {22006, "Options"},
        {1080, "&Save"},
        {1083, "&Remove"},
        {1081, "Set &Default"},
        {1082, "Se&ttings..."},
        {1242, "O&ffline"},
        {1373, "Use SS&L"},
        {1374, "Use Alternate &Port:"},
        {1, "&Connect"},
        {2, "Ca&ncel"},
        {1141, "&Help"},
    };
    for (const Row& row : rows) {
        const ui::ControlSpec* spec = dialog->Find(row.id);
        // The assertion ends the test on an id that is not found, as the next statement reads
        // through the pointer.
        ASSERT_NE(spec, nullptr) << row.id;
        EXPECT_STREQ(spec->text, row.text) << row.id;
    }
    // The default push button is the one Enter presses; the keyboard tests below rely on that when
    // they connect with the Return key.
    EXPECT_EQ(dialog->Find(1)->kind, ui::ControlKind::DefPushButton);
    EXPECT_EQ(dialog->Find(1076)->kind, ui::ControlKind::PasswordEdit);
    EXPECT_EQ(dialog->Find(22005)->kind, ui::ControlKind::NumberEdit);
    const ui::DialogTemplate* prompt = ui::FindDialogTemplate(IDD_SAVE_MESSAGE);
    ASSERT_NE(prompt, nullptr);
    EXPECT_STREQ(prompt->caption, "Confirmation of Password Saving");
    EXPECT_STREQ(prompt->Find(1160)->text,
                 "Warning!\n   Saving your password may constitute a security risk.");
}

TEST_F(ServerDialogTest, CaptionsOfTheEditionsAndTheOptionsGroup) {
    struct Case {
        int edition;
        const char* caption;
        const char* label;
        bool offline;
    };
    // Each edition has its own word in the title and on the center label, with its own mnemonic
    // letter. The last column tells whether the Offline box appears once the options are open; for
    // NVO it stays hidden.
    const Case cases[] = {
        {kEditionJ5, "Connect J-5 Center", "Ce&nter:", true},
        {kEditionQMT, "Connect QMT Controller", "Co&ntroller:", true},
        {kEditionNVO, "Connect NVO Organizer", "Orga&nizer:", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // The edition is chosen before the dialog exists, since title and labels are settled when
        // the dialog is built from the template.
        UseEdition(c.edition);
        CServerDialog dialog;
        ASSERT_TRUE(dialog.CreateFromTemplate());
        EXPECT_EQ(dialog.GetTitle(), c.caption);
        EXPECT_EQ(Text(dialog, IDC_CENTER_LABEL), c.label);
        EXPECT_EQ(Text(dialog, IDC_OPTIONS), "O&ptions >>");
        EXPECT_FALSE(Shown(dialog, IDC_OPTIONS_GROUP));
        EXPECT_FALSE(Shown(dialog, IDC_USE_SSL));
        // The height with the group closed is the base for the check below: opening the options
        // has to add exactly the height of the group, so a dialog 200 pixels high with a group of
        // 90 must become 290.
        int collapsed = dialog.GetClientSize().y;
        // Runs the button's command directly, without a click, so the dialog need not be on
        // screen. The arrows in the caption turn from >> to << as the sign of the open state.
        dialog.SendCommand(IDC_OPTIONS);
        EXPECT_EQ(Text(dialog, IDC_OPTIONS), "O&ptions <<");
        EXPECT_TRUE(Shown(dialog, IDC_USE_SSL));
        EXPECT_TRUE(Shown(dialog, IDC_SERVER_SAVE));
        EXPECT_EQ(Shown(dialog, IDC_OFFLINE), c.offline);
        EXPECT_GT(dialog.GetClientSize().y, collapsed);
        EXPECT_EQ(dialog.GetClientSize().y - collapsed,
                  dialog.GetDlgItem(IDC_OPTIONS_GROUP)->GetSize().y);
        if (c.edition == kEditionQMT) {
            dialog.Show();
            // A condition that stays false makes RunUntil a plain wait that keeps the event loop
            // going, here for 0.3 seconds, so that the window is painted before the screenshot.
            // The same idiom is used throughout the tests below.
            ui::testing::RunUntil([] { return false; }, 0.3);
            ui::testing::SaveScreenshot(&dialog, "server_dialog_options");
        }
    }
}

TEST_F(ServerDialogTest, HostAndRemoteBrowserModes) {
    CServerDialog host;
    // The mode is set before CreateFromTemplate, which arranges the controls by it. In host mode
    // the center is given by the creator: its box shows the name but is disabled, and label and
    // title speak of a host.
    host.m_hostMode = 1;
    host.m_center = "node9";
    ASSERT_TRUE(host.CreateFromTemplate());
    EXPECT_FALSE(host.GetDlgItem(IDC_CENTER)->IsEnabled());
    EXPECT_EQ(Text(host, IDC_CENTER_LABEL), "Host:");
    EXPECT_EQ(host.GetTitle(), "Connect QMT Host");
    host.SendCommand(IDC_OPTIONS);
    // The controls for the offline mode, the default connection and the list stay hidden in host
    // mode even with the options open, where the plain dialog shows Save.
    for (int id : {IDC_OFFLINE, IDC_SERVER_DEFAULT, IDC_SERVER_SAVE, IDC_SERVER_REMOVE}) {
        EXPECT_FALSE(Shown(host, id)) << id;
    }
    EXPECT_TRUE(Shown(host, IDC_SERVER_SETTINGS));
    // The group's check boxes lie below its caption, and its last row is
    // Settings, with no empty row under it.
    {
        // The three rectangles are relative to the same dialog and can be compared directly. With
        // the group ending at 200 and a Settings button of height 24 ending at 190, the 10 pixels
        // left are less than a row, so no empty row remains.
        wxRect group = host.GetDlgItem(IDC_OPTIONS_GROUP)->GetRect();
        wxRect ssl = host.GetDlgItem(IDC_USE_SSL)->GetRect();
        wxRect settings = host.GetDlgItem(IDC_SERVER_SETTINGS)->GetRect();
        EXPECT_GE(ssl.GetTop(), group.GetTop() + host.GetCharHeight())
            << "Use SSL overlaps the caption";
        EXPECT_LT(group.GetBottom() - settings.GetBottom(), settings.GetHeight())
            << "an empty row below Settings";
        EXPECT_GT(settings.GetTop(),
                  host.GetDlgItem(IDC_USE_ALTERNATE_PORT)->GetRect().GetBottom());
    }
    host.Show();
    ui::testing::RunUntil([] { return false; }, 0.3);
    ui::testing::SaveScreenshot(&host, "server_dialog_host_options");

    CServerDialog browser;
    // In this mode the OK button becomes "&Browse" and the Settings button is hidden, while the
    // SSL choice stays, the other way round from what host mode does with Settings.
    browser.m_remoteBrowserMode = 1;
    ASSERT_TRUE(browser.CreateFromTemplate());
    EXPECT_EQ(browser.GetTitle(), "Enter Credentials For Remote Browser");
    EXPECT_EQ(Text(browser, IDOK), "&Browse");
    EXPECT_EQ(Text(browser, IDC_CENTER_LABEL), "Satellite:") << "the edition's word for Edge";
    browser.SendCommand(IDC_OPTIONS);
    EXPECT_FALSE(Shown(browser, IDC_SERVER_SETTINGS));
    EXPECT_TRUE(Shown(browser, IDC_USE_SSL));
}

TEST_F(ServerDialogTest, EnablingRulesAndThePortCheckedOnlyAtConnect) {
    // Declared for the whole test so that a message box would be recorded here; the two checks for
    // an empty messagesShown prove that neither typing nor connecting brought one up.
    ui::ModalHook hook;
    CServerDialog dialog;
    ASSERT_TRUE(dialog.CreateFromTemplate());
    // With an empty center neither Connect nor Save is possible. The steps that follow add one
    // condition at a time: a center allows Save and Set Default, and Connect needs a user as well.
    EXPECT_FALSE(Enabled(dialog, IDOK));
    EXPECT_FALSE(Enabled(dialog, IDC_SERVER_SAVE));
    dialog.m_centerCombo->SetValue("hub1");
    EXPECT_FALSE(Enabled(dialog, IDOK)) << "no user yet";
    EXPECT_TRUE(Enabled(dialog, IDC_SERVER_SAVE));
    EXPECT_TRUE(Enabled(dialog, IDC_SERVER_DEFAULT));
    // This dialog was given no m_pCommunication, so it has no list from which an entry could be
    // removed, whatever the center box says.
    EXPECT_FALSE(Enabled(dialog, IDC_SERVER_REMOVE)) << "no connection list";
    Type(dialog, IDC_USER, "op");
    EXPECT_TRUE(Enabled(dialog, IDOK));

    dialog.SendCommand(IDC_OPTIONS);
    EXPECT_FALSE(Enabled(dialog, IDC_PORT));
    static_cast<wxCheckBox*>(dialog.GetDlgItem(IDC_USE_ALTERNATE_PORT))->SetValue(true);
    // Setting a check box from code sends no event, so the handler a click would reach is called
    // by hand. Without it the port box would not learn of the change.
    dialog.OnUseAlternatePort();
    EXPECT_TRUE(Enabled(dialog, IDC_PORT));
    Type(dialog, IDC_PORT, "");  // half-typed: no box
    Type(dialog, IDC_PORT, "9");
    // 65535 is the highest port number there is, so 99999 cannot be used. The box still accepts it
    // without a complaint; the value is judged when Connect is pressed.
    Type(dialog, IDC_PORT, "99999");
    EXPECT_TRUE(hook.messagesShown().empty());
    dialog.SendCommand(IDOK);
    EXPECT_EQ(dialog.GetResult(), IDOK);
    // The dialog closes with OK all the same: the alternate port is switched off and the default
    // port put back, and the center and user typed are kept.
    EXPECT_EQ(dialog.m_useAlternatePort, 0) << "an impossible port is given up at Connect";
    EXPECT_EQ(dialog.m_port, CCommunication::DefaultPort());
    EXPECT_EQ(dialog.m_center, "hub1");
    EXPECT_EQ(dialog.m_user, "op");
    EXPECT_TRUE(hook.messagesShown().empty());
}

TEST_F(ServerDialogTest, TheListInTheDialog) {
    CCommunication communication;
    Remember(communication, "alpha", "ann", "a-pw");
    Remember(communication, "beta", "ben", "");
    CServerDialog dialog;
    // The list comes from the communication object, while the center, user and password set below
    // are the caller's own and differ on purpose from what is remembered for alpha.
    dialog.m_pCommunication = &communication;
    dialog.m_center = "alpha";
    dialog.m_user = "caller";
    dialog.m_password = "caller-pw";
    ASSERT_TRUE(dialog.CreateFromTemplate());
    // Still two entries: alpha is in the list already, so opening on it adds nothing.
    EXPECT_EQ(dialog.m_centerCombo->GetCount(), 2u);
    EXPECT_EQ(dialog.m_centerCombo->GetValue(), "alpha");
    // Looked up after the dialog was built and before any button was pressed: creating the dialog
    // alone has written the caller's user and password into the remembered entry.
    const CControllerObject* alpha = communication.GetControllerDoc()->Find("alpha");
    EXPECT_EQ(alpha->m_user, "caller") << "the caller's values overwrite the remembered ones";
    EXPECT_EQ(alpha->m_password, "caller-pw");
    EXPECT_TRUE(Enabled(dialog, IDC_SERVER_REMOVE));

    dialog.m_centerCombo->SetSelection(dialog.m_centerCombo->FindString("beta"));
    // Selecting an entry from code sends no event, so the handler for a changed selection is
    // called directly, after the box holds its new value.
    dialog.OnSelchangeCenter();
    EXPECT_EQ(dialog.m_center, "beta");
    EXPECT_EQ(Text(dialog, IDC_USER), "ben");
    // beta is remembered without a password, and that empty value replaces the "caller-pw" shown
    // before, so alpha's password does not stay in the box for another center.
    EXPECT_EQ(Text(dialog, IDC_PASSWORD), "");
    EXPECT_EQ(wxWindow::FindFocus(), dialog.GetDlgItem(IDC_PASSWORD));

    // A name that differs only in letter case is another center.
    CServerDialog other;
    other.m_pCommunication = &communication;
    other.m_center = "ALPHA";
    // A center not in the list is added to it when the dialog opens, which makes three entries.
    // Had the comparison ignored letter case, the user "x" would have overwritten alpha's.
    other.m_user = "x";
    ASSERT_TRUE(other.CreateFromTemplate());
    EXPECT_EQ(other.m_centerCombo->GetCount(), 3u);
    // The entry is looked up again and not read through the earlier pointer, because the list has
    // grown since.
    EXPECT_EQ(communication.GetControllerDoc()->Find("alpha")->m_user, "caller");
}

// A remembered center the dialog opens on, with no credentials given by its
// creator, shows its remembered ones at once, and keeps them.
TEST_F(ServerDialogTest, TheCenterItOpensOnShowsItsRememberedCredentials) {
    CCommunication communication;
    Remember(communication, "alpha", "ann", "a-pw");
    Remember(communication, "beta", "ben", "b-pw");
    CServerDialog dialog;
    dialog.m_pCommunication = &communication;
    // Only the center is named; user and password stay empty. That is the difference from the test
    // above, where given values overwrite the remembered ones: empty ones must not.
    dialog.m_center = "alpha";
    ASSERT_TRUE(dialog.CreateFromTemplate());
    dialog.Show();
    EXPECT_EQ(dialog.m_centerCombo->GetValue(), "alpha");
    EXPECT_EQ(Text(dialog, IDC_USER), "ann");
    EXPECT_EQ(Text(dialog, IDC_PASSWORD), "a-pw");
    // The member is filled along with the box, so code that reads the dialog's fields without
    // touching the controls gets the remembered user too.
    EXPECT_EQ(dialog.m_user, "ann");
    const CControllerObject* alpha = communication.GetControllerDoc()->Find("alpha");
    EXPECT_EQ(alpha->m_user, "ann");
    EXPECT_EQ(alpha->m_password, "a-pw");
    EXPECT_TRUE(Enabled(dialog, IDOK));
    ui::testing::SaveScreenshot(&dialog, "server_dialog_remembered_center");
}

// A remembered center that is not the default one, opened with no center
// from the opener: the entry the box shows has its remembered values at
// once, and picking that same entry again from the list (by the keys a
// person presses, under a window manager) fills what was cleared.
TEST_F(ServerDialogTest, TheShownRememberedCenterFillsAtOpenAndWhenPickedAgain) {
    // The key presses below need real keyboard focus and a drop-down list, so a window manager is
    // started before the dialog exists. Where none can be started the test is skipped and does not
    // fail.
    vxtest::gui::WindowManager manager;
    std::string why;
    if (!manager.Start(&why)) GTEST_SKIP() << why;
    CCommunication communication;
    // Built by hand because Remember sets neither SSL nor the alternate port. The port 4711 serves
    // to tell a filled port box from one showing the default.
    CControllerObject entry;
    entry.m_center = "127.0.0.1";
    entry.m_user = "ann";
    entry.m_password = "a-pw";
    entry.m_useSsl = 1;
    entry.m_useAlternatePort = 1;
    entry.m_port = 4711;
    ASSERT_TRUE(communication.LoadControllerDoc()->SetControllerList(entry));
    CServerDialog dialog;
    // No center is set on this dialog. The list has a single entry, so that is the one the box
    // comes up with.
    dialog.m_pCommunication = &communication;
    ASSERT_TRUE(dialog.CreateFromTemplate());
    dialog.Show();
    dialog.Raise();
    // Waits up to ten seconds for the window to appear, then another half second for it to settle,
    // since key presses sent too early could go elsewhere.
    ui::testing::RunUntil([&] { return dialog.IsShownOnScreen(); }, 10);
    ui::testing::RunUntil([] { return false; }, 0.5);
    // True when the user, password, SSL box and port all carry the entry's values. It serves both
    // as the check and, after the keys, as the condition to wait for.
    auto filled = [&] {
        auto* ssl = dynamic_cast<wxCheckBox*>(dialog.GetDlgItem(IDC_USE_SSL));
        return Text(dialog, IDC_USER) == "ann" && Text(dialog, IDC_PASSWORD) == "a-pw" &&
               ssl != nullptr && ssl->GetValue() && Text(dialog, IDC_PORT) == "4711";
    };
    ui::testing::SaveScreenshot(&dialog, "server_dialog_shown_center_at_open");
    EXPECT_EQ(dialog.m_centerCombo->GetValue(), "127.0.0.1");
    EXPECT_TRUE(filled()) << "user \"" << Text(dialog, IDC_USER) << "\", port \""
                          << Text(dialog, IDC_PORT) << "\"";

    // Cleared by hand, then the entry the box shows picked again.
    Type(dialog, IDC_USER, "");
    Type(dialog, IDC_PASSWORD, "");
    // The list opens from the combo box's keyboard, so the box must have the focus before a key is
    // sent; the wait gives up after five seconds.
    dialog.m_centerCombo->SetFocus();
    ui::testing::RunUntil([&] { return dialog.m_centerCombo->HasFocus(); }, 5);
    // Alt+Down opens the list and Return takes the highlighted entry, which is the one already
    // shown. The selection therefore does not change, and the fields must be filled all the same.
    // The pause between the keys lets the list open.
    ui::testing::PressKey(WXK_DOWN, wxMOD_ALT);
    ui::testing::RunUntil([] { return false; }, 0.7);
    ui::testing::PressKey(WXK_RETURN);
    // The fill follows from events still to be handled after the key press, so it is waited for
    // and not checked at once.
    ui::testing::RunUntil(filled, 5);
    ui::testing::SaveScreenshot(&dialog, "server_dialog_shown_center_picked_again");
    EXPECT_TRUE(filled()) << "user \"" << Text(dialog, IDC_USER) << "\"";
    dialog.Hide();
}

TEST_F(ServerDialogTest, RemoveTakesTheTypedCenterAndTheLastClearsEverything) {
    CCommunication communication;
    Remember(communication, "alpha", "ann", "a");
    Remember(communication, "beta", "ben", "b");
    CServerDialog dialog;
    dialog.m_pCommunication = &communication;
    ASSERT_TRUE(dialog.CreateFromTemplate());
    ASSERT_EQ(dialog.m_centerCombo->GetCount(), 2u);
    // Typing the name leaves the combo box without a selection, which the next assertion makes
    // sure of. Remove therefore has to work from the text and not from the selected index.
    dialog.m_centerCombo->SetValue("beta");  // typed: nothing selected
    ASSERT_EQ(dialog.m_centerCombo->GetSelection(), wxNOT_FOUND);
    {
        // This hook lives only in the inner block, so its messages count from zero and the second
        // removal below gets a hook of its own. The one answer serves both boxes: the question and
        // the report of success.
        ui::ModalHook hook;
        hook.AnswerMessageBox(IDOK);
        dialog.SendCommand(IDC_SERVER_REMOVE);
        ASSERT_EQ(hook.messagesShown().size(), 2u);
        EXPECT_NE(hook.messagesShown()[0].text.Find("Are you sure you want to remove Controller "
                                                    "[beta] settings?"),
                  wxNOT_FOUND);
        EXPECT_NE(hook.messagesShown()[1].text.Find("Settings were successfully removed"),
                  wxNOT_FOUND);
    }
    EXPECT_EQ(dialog.m_centerCombo->GetCount(), 1u);
    EXPECT_EQ(dialog.m_centerCombo->GetString(0), "alpha");
    // After a removal the dialog moves on to an entry that is left and shows its credentials, so
    // the second removal below acts on alpha without anything being typed.
    EXPECT_EQ(dialog.m_center, "alpha");
    EXPECT_EQ(Text(dialog, IDC_USER), "ann");
    // A separate document object loads the list anew, which proves that the removal reached the
    // store and not only the list in memory.
    CControllerDoc stored;
    ASSERT_TRUE(stored.LoadControllerList());
    EXPECT_EQ(stored.Find("beta"), nullptr);
    ASSERT_NE(stored.Find("alpha"), nullptr);

    ui::ModalHook hook;
    hook.AnswerMessageBox(IDOK);
    dialog.SendCommand(IDC_SERVER_REMOVE);
    EXPECT_EQ(dialog.m_centerCombo->GetCount(), 0u);
    // Once the list is empty no entry is left to show, so the members and the boxes are both
    // cleared, and the port returns to the default and not to nothing.
    EXPECT_TRUE(dialog.m_center.empty());
    EXPECT_TRUE(dialog.m_user.empty());
    EXPECT_TRUE(dialog.m_password.empty());
    EXPECT_EQ(dialog.m_port, CCommunication::DefaultPort());
    EXPECT_EQ(Text(dialog, IDC_USER), "");
    EXPECT_EQ(Text(dialog, IDC_PORT), wxString::Format("%d", CCommunication::DefaultPort()));
}

TEST_F(ServerDialogTest, SetDefaultAndSave) {
    CCommunication communication;
    communication.LoadControllerDoc();
    // With kSaveConfirm a password to be stored brings up the prompt. The first block has none and
    // expects no prompt; the second has one and expects it.
    ASSERT_TRUE(communication.SetSaveRegistry(kSaveConfirm));
    {
        // An empty password: no prompt, no password stored.
        ui::ModalHook hook;
        CServerDialog dialog;
        dialog.m_pCommunication = &communication;
        dialog.m_center = "gamma";
        dialog.m_user = "gus";
        ASSERT_TRUE(dialog.CreateFromTemplate());
        dialog.SendCommand(IDC_SERVER_DEFAULT);
        EXPECT_TRUE(hook.dialogsShown().empty());
        ASSERT_EQ(hook.messagesShown().size(), 1u);
        EXPECT_EQ(hook.messagesShown()[0].text, "Default settings were successfully stored");
        // The default connection is compared without regard to letter case: it was stored as
        // "gamma" and is found as "GAMMA". The connection list is stricter and keeps two such
        // names as two centers.
        EXPECT_TRUE(IsDefaultController("GAMMA"));
        // The password starts as "x" so that the empty value checked below must have been written
        // by the call and cannot be left over from the declaration.
        CString center, user, password = "x", domain;
        BOOL ssl, alternate;
        int port;
        ASSERT_TRUE(
            GetRegistryConnectionDefaults(center, user, password, domain, ssl, alternate, port));
        EXPECT_EQ(user, "gus");
        EXPECT_TRUE(password.empty());
    }
    {
        // Save of the default center asks first; the prompt's No saves it
        // without the password.
        ui::ModalHook hook;
        // OK goes to both message boxes, the question about the default connection and the report.
        // The password prompt is a dialog of its own and is answered by its template id.
        hook.AnswerMessageBox(IDOK);
        hook.AnswerDialog(IDD_SAVE_MESSAGE, IDNOSAVE);
        CServerDialog dialog;
        dialog.m_pCommunication = &communication;
        dialog.m_center = "gamma";
        dialog.m_user = "gus";
        dialog.m_password = "g-pw";
        ASSERT_TRUE(dialog.CreateFromTemplate());
        dialog.SendCommand(IDC_SERVER_SAVE);
        ASSERT_EQ(hook.messagesShown().size(), 2u);
        EXPECT_NE(hook.messagesShown()[0].text.Find("is defined as your default connection"),
                  wxNOT_FOUND);
        EXPECT_EQ(hook.messagesShown()[1].text, "Settings were successfully saved");
        EXPECT_EQ(hook.dialogsShown(), std::vector<int>{IDD_SAVE_MESSAGE});
        // The prompt's No leaves the password out of the stored entry only. The dialog still holds
        // it afterwards, so the connection can be made with what was typed.
        EXPECT_EQ(dialog.m_password, "g-pw") << "restored after the save";
        CControllerDoc stored;
        ASSERT_TRUE(stored.LoadControllerList());
        ASSERT_NE(stored.Find("gamma"), nullptr);
        EXPECT_TRUE(stored.Find("gamma")->m_password.empty());
    }
}

TEST_F(ServerDialogTest, ThePromptsModes) {
    {
        CSaveMessage prompt;
        // Mode 1 is the settings form: there is nothing to save at that moment, so the question
        // and the No button are hidden and the OK button reads "&OK".
        prompt.m_mode = 1;
        // 9 is the confirm choice (1) together with the automatic box (8), which is why the two
        // controls checked below come up set.
        prompt.m_saveFlags = 9;
        ASSERT_TRUE(prompt.CreateFromTemplate());
        EXPECT_EQ(prompt.GetTitle(), "Connection Save Settings");
        EXPECT_EQ(prompt.GetDlgItem(IDOK)->GetLabel(), "&OK");
        EXPECT_FALSE(prompt.GetDlgItem(IDNOSAVE)->IsShown());
        EXPECT_FALSE(prompt.GetDlgItem(IDC_SAVE_QUESTION)->IsShown());
        EXPECT_TRUE(static_cast<wxRadioButton*>(prompt.GetDlgItem(IDC_CHOICE_CONFIRM))->GetValue());
        EXPECT_TRUE(static_cast<wxCheckBox*>(prompt.GetDlgItem(IDC_AUTO_SAVE))->GetValue());
        EXPECT_TRUE(prompt.m_warning.GetFont().GetWeight() >= wxFONTWEIGHT_BOLD);
        EXPECT_EQ(prompt.m_warning.GetBackgroundColour(),
                  wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK));
        // Setting one radio button of the group clears the others. With Never chosen and the
        // automatic box unticked, OK must return 4, without the 8.
        static_cast<wxRadioButton*>(prompt.GetDlgItem(IDC_CHOICE_NEVER))->SetValue(true);
        static_cast<wxCheckBox*>(prompt.GetDlgItem(IDC_AUTO_SAVE))->SetValue(false);
        // The sizes are measured after the prompt is shown and has had time to lay itself out.
        prompt.Show();
        ui::testing::RunUntil([] { return false; }, 0.3);
        ExpectFitsItsShownItems(&prompt);
        ui::testing::SaveScreenshot(&prompt, "save_message_settings");
        prompt.SendCommand(IDOK);
        EXPECT_EQ(prompt.GetResult(), IDOK);
        EXPECT_EQ(prompt.m_saveFlags, 4);
    }
    struct Case {
        int mode;
        const char* caption;
    };
    // The two asking modes are the reverse of mode 1: the saving choices are hidden and the No
    // button is shown. The prompt has to close up over the hidden rows, which
    // ExpectFitsItsShownItems measures.
    for (const Case& c :
         {Case{0, "Set Controller as Default"}, Case{2, "Save Controller Settings"}}) {
        CSaveMessage prompt;
        prompt.m_mode = c.mode;
        ASSERT_TRUE(prompt.CreateFromTemplate());
        EXPECT_EQ(prompt.GetTitle(), c.caption);
        for (int id : {IDC_AUTO_SAVE, IDC_CHOICE_CONFIRM, IDC_CHOICE_ALWAYS, IDC_CHOICE_NEVER,
                       IDC_SAVING_GROUP}) {
            EXPECT_FALSE(prompt.GetDlgItem(id)->IsShown()) << id;
        }
        EXPECT_TRUE(prompt.GetDlgItem(IDNOSAVE)->IsShown());
        prompt.Show();
        ui::testing::RunUntil([] { return false; }, 0.3);
        ExpectFitsItsShownItems(&prompt);
        ui::testing::SaveScreenshot(&prompt, "save_message_mode" + std::to_string(c.mode));
        prompt.SendCommand(IDNOSAVE);
        // No is returned as a result of its own and not as a cancel, so a caller can save without
        // the password instead of giving up the save.
        EXPECT_EQ(prompt.GetResult(), IDNOSAVE);
    }
    // The choice's index picks the bit 1, 2 or 4, and the automatic box adds 8: index 0 with the
    // box gives 1 + 8 = 9, index 1 without it gives 2, and index 2 with it gives 4 + 8 = 12.
    EXPECT_EQ(SaveFlagsFromChoice(0, 1), 9);
    EXPECT_EQ(SaveFlagsFromChoice(1, 0), 2);
    EXPECT_EQ(SaveFlagsFromChoice(2, 1), 12);
}

// A dialog the hook answers is never made; it goes cleanly.
TEST_F(ServerDialogTest, ADialogAnsweredWithoutBeingMadeGoesCleanly) {
    ui::ModalHook hook;
    // Given a fixed result, the hook takes the place of the modal run, so Connect's dialog object
    // is constructed and destroyed without its window. The destructor must cope with that, and the
    // cancel must come back as kConnectCancelled.
    hook.AnswerDialog(IDD_SERVER_DIALOG, IDCANCEL);
    CCommunication communication;
    EXPECT_EQ(communication.Connect(), kConnectCancelled);
    EXPECT_EQ(hook.dialogsShown(), std::vector<int>{IDD_SERVER_DIALOG});
}

// Every label's letter reaches its field; Escape cancels.
TEST_F(ServerDialogTest, MnemonicsAndEscape) {
    CServerDialog dialog;
    dialog.m_center = "hub1";
    dialog.m_user = "op";
    struct Step {
        int key;
        int field;
    };
    // The letters are those of the QMT edition, where N comes from "Co&ntroller:". Each step aims
    // at another field than the one before, so a letter that does nothing leaves the focus on the
    // wrong field and is noticed.
    const Step steps[] = {
        {'U', IDC_USER}, {'M', IDC_DOMAIN}, {'P', IDC_PASSWORD}, {'N', IDC_CENTER}};
    std::vector<int> reached;
    // Registered before DoModal, which does not return until the dialog closes; the callback runs
    // from the modal event loop. The other tests that drive a modal window are built the same way.
    ui::testing::WhenShown(
        [] { return ui::testing::FindTopLevel("Connect QMT Controller"); },
        [&](wxWindow*) {
            for (const Step& step : steps) {
                ui::testing::PressKey(step.key, wxMOD_ALT);
                ui::testing::RunUntil(
                    [&] {
                        wxWindow* focus = wxWindow::FindFocus();
                        // A combo box may hold the focus in an inner text control, so the parent
                        // of the focused window is accepted as well.
                        return focus != nullptr &&
                               (focus == dialog.GetDlgItem(step.field) ||
                                focus->GetParent() == dialog.GetDlgItem(step.field));
                    },
                    5);
                wxWindow* focus = wxWindow::FindFocus();
                bool onField =
                    focus != nullptr && (focus == dialog.GetDlgItem(step.field) ||
                                         focus->GetParent() == dialog.GetDlgItem(step.field));
                // A letter that missed its field is recorded as 0 and keeps its place in the list,
                // so the comparison at the end shows which one failed.
                reached.push_back(onField ? step.field : 0);
            }
            // Ends the modal loop. This key press is also the check that Escape gives IDCANCEL.
            ui::testing::PressKey(WXK_ESCAPE);
        });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(reached, (std::vector<int>{IDC_USER, IDC_DOMAIN, IDC_PASSWORD, IDC_CENTER}));
}

// Where the error dialog's text stands: its box's height, the wrapped
// text's, and the space from the text's last line to the buttons beside
// the template's margin there.
struct ErrorTextFit {
    int box = 0;
    int text = 0;
    int band = 0;
    int margin = 0;
};

// Must be called while the error dialog is still open, because it measures the live controls. All
// results are in pixels.
ErrorTextFit MeasureErrorText(wxWindow* dialog) {
    ErrorTextFit fit;
    auto* label = dynamic_cast<wxStaticText*>(dialog->FindWindow(IDC_CONNECTION_ERROR_TEXT));
    wxWindow* connect = dialog->FindWindow(IDOK);
    if (label == nullptr || connect == nullptr) return fit;
    fit.box = label->GetSize().y;
    // The toolkit's best size of a sized label is its size: the wrapped
    // lines are measured.
    wxClientDC dc(label);
    // The extent depends on the font, so the label's own is selected before the text is measured.
    dc.SetFont(label->GetFont());
    fit.text = dc.GetMultiLineTextExtent(label->GetLabelText()).y;
    // The distance from the top of the label to the top of the button, less the height of the
    // text. With the label at 10, the button at 90 and 60 pixels of text the band is 20.
    fit.band = connect->GetPosition().y - label->GetPosition().y - fit.text;
    fit.margin = dialog->ConvertDialogToPixels(wxSize(0, 7)).y;
    return fit;
}

// A failed connection's dialog: Restart tries again. Its text box takes
// the error's lines, neither cut nor over an empty band above the buttons,
// whether the error is one line or many.
TEST_F(ServerDialogTest, TheConnectionErrorDialog) {
    struct Case {
        const char* name;
        CString text;
    };
    CString longText;
    // Twelve lines make a text well beyond the one-line case, so the dialog has to grow for it.
    for (int line = 1; line <= 12; ++line)
        longText += CString::Format("step %d of the connection failed here\n", line);
    // The names also serve as the screenshots' file names. The cases cover a single line, a text
    // with long lines that has to wrap, and many short lines.
    const Case cases[] = {
        {"connection_error_one_line",
         "QMTSVR-E-NOSCHED, QMT scheduler is not running on Controller"},
        {"connection_error",
         "A password is sent only over SSL or to a server on this host; set the registry value "
         "AllowPlainLogon to 1 to send it over a plain connection\nSwitch on \"Use SSL\" "
         "(Options >>) in the connection dialog to connect over SSL."},
        {"connection_error_long", longText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorTextFit fit;
        // The measuring happens in the callback because the window is gone once
        // ShowConnectionErrorDialog returns. Alt+R then presses Restart, which ends the call with
        // kErrorRestart.
        ui::testing::WhenShown([] { return ui::testing::FindTopLevel("Connection Error"); },
                               [&](wxWindow* window) {
                                   fit = MeasureErrorText(window);
                                   ui::testing::SaveScreenshot(window, c.name);
                                   ui::testing::PressKey('R', wxMOD_ALT);
                               });
        EXPECT_EQ(ShowConnectionErrorDialog(nullptr, c.text), kErrorRestart);
        EXPECT_GE(fit.box, fit.text) << "the error's text is cut";
        // One pixel more than the margin is allowed for the rounding between dialog units and
        // pixels.
        EXPECT_LE(fit.band, fit.margin + 1) << "an empty band above the buttons";
    }
}

// The operator connects by keyboard: Alt+U to the user box, the name,
// Enter.
TEST_F(ServerDialogTest, ConnectsByKeyboard) {
    if (geteuid() != 0) GTEST_SKIP() << "a password-less logon is trusted for root only";
    // The console logs on as its edition: the server opens a session with
    // the scheduler behind it.
    vxtest::SchedRoot schedRoot;
    hubtest::Installation install(schedRoot.root());
    vxtest::ApiServer scheduler(&schedRoot);
    hubtest::Server server;
    UseEdition(kEditionQMT);
    g_consoleGlobals.captureMessages = 1;
    CCommunication communication;
    // With kSaveNever no password prompt follows the connect. Nothing here would answer it, and
    // the call to Connect would hang in it.
    ASSERT_TRUE(communication.SetSaveRegistry(kSaveNever));
    // The server and its port are given beforehand and the user is left empty, so the name the
    // operator types is the one entry still needed for Connect to be enabled.
    communication.m_server = "127.0.0.1";
    communication.m_useAlternatePort = 1;
    communication.m_port = server.port();

    // Another window of the console, repainted by its timer meanwhile.
    wxFrame other(nullptr, wxID_ANY, "Jobs");
    int paints = 0;
    other.Bind(wxEVT_PAINT, [&](wxPaintEvent&) {
        // A paint handler has to create a wxPaintDC even if it draws nothing; otherwise the area
        // stays marked as unpainted and the event comes again and again.
        wxPaintDC dc(&other);
        ++paints;
    });
    wxTimer repaint(&other);
    // Refresh only marks the window for painting; the paint event itself comes from the event
    // loop. The count therefore grows just while the loop is being served, which is what the check
    // at the end relies on.
    other.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { other.Refresh(); });
    other.Show();
    repaint.Start(50);

    bool seen = false;
    ui::testing::WhenShown([] { return ui::testing::FindTopLevel("Connect QMT Controller"); },
                           [&](wxWindow* window) {
                               seen = true;
                               ui::testing::SaveScreenshot(window, "server_dialog_keyboard");
                               ui::testing::PressKey('U', wxMOD_ALT);
                               wxUIActionSimulator keys;
                               keys.Text("root");
                               ui::testing::PressKey(WXK_RETURN);
                           });
    // Returns after the dialog has been answered and the connection made; the callback above runs
    // within this call.
    int result = communication.Connect();
    repaint.Stop();
    EXPECT_TRUE(seen);
    EXPECT_EQ(result, kConnectDone) << CStringToUTF8(g_consoleGlobals.lastMessage);
    // The name typed by key presses has travelled from the box through the dialog into the
    // communication object.
    EXPECT_EQ(communication.m_user, "root");
    EXPECT_TRUE(communication.IsConnected());
    EXPECT_GT(paints, 0);
}

// The connect runs on the connecting worker: while the center takes its
// time to answer the logon, the progress window is up and the console's
// other windows keep painting.
TEST_F(ServerDialogTest, TheConnectRunsOnAWorkerWhileOtherWindowsPaint) {
    hubtest::Installation install;
    UseEdition(kEditionQMT);
    g_consoleGlobals.captureMessages = 1;
    // Raised by the paint handler on the GUI thread and read by the hub's handler while the GUI
    // thread goes on, so both counters are atomic.
    std::atomic<int> paints{0};
    std::atomic<int> paintsDuringLogon{0};
    nltest::FakeHub hub;
    hub.on(5, 50, [&](const nltest::Request&, nltest::Answer& a) {
        int before = paints.load();
        // The answer is held back for 800 ms. With a repaint asked for every 40 ms there is time
        // for about twenty paints; a count that does not move means the GUI thread was waiting for
        // the logon.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        paintsDuringLogon = paints.load() - before;
        AnswerLogon(a);
    });

    wxFrame other(nullptr, wxID_ANY, "Jobs");
    other.Bind(wxEVT_PAINT, [&](wxPaintEvent&) {
        wxPaintDC dc(&other);
        ++paints;
    });
    CString progress;
    bool otherDisabled = false;
    wxTimer repaint(&other);
    // The progress window exists only while RestartCommunication runs, so this timer looks for it
    // from inside and copies what the test checks later: its text, and whether the other window
    // was disabled meanwhile.
    other.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        other.Refresh();
        if (wxWindow* window = ui::testing::FindTopLevel("QMT")) {
            if (wxWindow* text = window->FindWindow(IDC_CONNECTING_TEXT)) {
                progress = text->GetLabel();
                ui::testing::SaveScreenshot(window, "connecting_progress");
            }
            otherDisabled = !other.IsEnabled();
        }
    });
    other.Show();
    repaint.Start(40);
    // Lets the first paints of the new window pass before the connect begins, so that they are not
    // taken for paints made during the logon.
    ui::testing::RunUntil([] { return false; }, 0.2);

    // The pass with the progress window comes first. The text and the count are reset for each
    // pass; otherDisabled is not, and it is checked in the first pass alone.
    for (BOOL showProgress : {TRUE, FALSE}) {
        SCOPED_TRACE(showProgress);
        progress.clear();
        paintsDuringLogon = 0;
        CCommunication communication;
        communication.m_server = "127.0.0.1";
        communication.m_user = "tester";
        communication.m_password = "pw";
        communication.m_useAlternatePort = 1;
        communication.m_port = hub.port();
        communication.SetShowConnectionProgress(showProgress);
        // Connects straight from the members set above, without the connection dialog.
        EXPECT_TRUE(communication.RestartCommunication())
            << CStringToUTF8(g_consoleGlobals.lastMessage);
        EXPECT_TRUE(communication.IsConnected());
        EXPECT_GT(paintsDuringLogon.load(), 0) << "the other window painted while connecting";
        // The other window was disabled while the progress window was up, so leaving it that way
        // would lock the operator out of the console.
        EXPECT_TRUE(other.IsEnabled()) << "enabled again afterwards";
        if (showProgress) {
            EXPECT_EQ(progress, "Connecting to 127.0.0.1...");
            EXPECT_TRUE(otherDisabled);
        } else {
            EXPECT_TRUE(progress.empty()) << "no progress window";
        }
    }
    repaint.Stop();

    // This worker is never started; just the text it would show for the retrieving mode is asked
    // for.
    CConnectingThread retrieving;
    retrieving.m_serverName = "hub1";
    retrieving.m_mode = kRetrievingJobs;
    EXPECT_EQ(retrieving.ProgressText(), "Retrieving hub1 Jobs...");
}

// Clicks a control of a new window once the window manager has placed the
// window (until then the toolkit may not know where it is).
bool ClickWhenPlaced(wxWindow* window, int id) {
    // The control is looked up through ui::Dialog, so any other kind of window is turned down with
    // false and nothing is clicked.
    const auto* dialog = dynamic_cast<ui::Dialog*>(window);
    if (dialog == nullptr) return false;
    // The window is matched by its title, which therefore has to be unique among the shown ones.
    // If it has not become active after five seconds the click is tried anyway, and the result
    // tells whether it worked.
    ui::testing::RunUntil(
        [&] {
            return vxtest::gui::ActiveWindow() ==
                   vxtest::gui::FindClient(window->GetLabel().utf8_str().data());
        },
        5);
    ui::testing::RunUntil([] { return false; }, 0.5);
    return ui::testing::ClickWhenReady(dialog->GetDlgItem(id));
}

// The scripted connection server's logons: refused while `refusals` lasts,
// then accepted.
void AnswerLogons(nltest::FakeHub& hub, std::shared_ptr<std::atomic<int>> refusals) {
    // The handler keeps its own share of the counter and can run long after this function has
    // returned. The test that holds the other share can set a new number of refusals between
    // connects.
    hub.on(5, 50, [refusals](const nltest::Request&, nltest::Answer& a) {
        // fetch_sub returns the value before the subtraction: with 1 stored, the first logon sees
        // 1 and is refused, the second sees 0 and is accepted. The count then runs below zero, so
        // refusing again needs a new store.
        if (refusals->fetch_sub(1) > 0) {
            a.error("The logon was refused");
            return;
        }
        AnswerLogon(a);
    });
}

// With no default connection the dialog offers the remembered center the
// console connected to last, not the first of the sorted list.
TEST_F(ServerDialogTest, WithoutADefaultTheDialogOffersTheCenterConnectedToLast) {
    hubtest::Installation install;
    UseEdition(kEditionQMT);
    g_consoleGlobals.captureMessages = 1;
    nltest::FakeHub hub;
    AnswerLogons(hub, std::make_shared<std::atomic<int>>(0));
    // Keeps the password prompt away, which would otherwise wait for an answer after the connect.
    ASSERT_TRUE(WriteUserValue("SaveSettings", "never"));
    CCommunication first;
    Remember(first, "0.first.example", "ann", "a");  // sorts before the address
    CControllerObject used;
    used.m_center = "127.0.0.1";
    used.m_user = "tester";
    used.m_password = "pw";
    used.m_useAlternatePort = 1;
    // The hub's port changes from run to run, so it goes into the remembered entry as well as into
    // the connection below.
    used.m_port = hub.port();
    ASSERT_TRUE(first.LoadControllerDoc()->SetControllerList(used));
    first.m_server = used.m_center;
    first.m_user = used.m_user;
    first.m_password = used.m_password;
    first.m_useAlternatePort = 1;
    first.m_port = hub.port();
    // The successful connect is what records the center as the last one used; being in the list is
    // not enough, as both entries are there.
    ASSERT_TRUE(first.RestartCommunication()) << first.m_lastError;
    first.Disconnect();
    std::string kept;
    ASSERT_TRUE(ReadUserValue("LastController", kept));  // the account's own value
    EXPECT_EQ(kept, "127.0.0.1");

    // The next start: nothing named, the dialog opens on the one used last.
    ui::ModalHook hook;
    CString offered;
    CString user;
    // An answer given as a function receives the dialog with its controls in place, so the test
    // can read what the operator would see. The cast holds because the answer is tied to the
    // template id of CServerDialog.
    hook.AnswerDialog(IDD_SERVER_DIALOG, [&](ui::Dialog& shown) {
        auto& dialog = static_cast<CServerDialog&>(shown);
        offered = dialog.m_centerCombo->GetValue();
        user = Text(dialog, IDC_USER);
        return IDCANCEL;
    });
    CCommunication next;
    // A fresh object with no server named stands for the next start of the console. The cancelled
    // dialog gives -1, and what it offered has been copied out by then.
    EXPECT_EQ(next.StartCommunication(), -1);
    EXPECT_EQ(offered, "127.0.0.1");
    EXPECT_EQ(user, "tester");
}

// Answers each "Save Controller Settings" prompt that shows with a click on
// one of its buttons, as a person does, and counts the prompts; `onShown`
// looks at one before the click.
class SavePrompts {
  public:
    // The timer's events are handled by whichever event loop is running, the prompt's own modal
    // one included, so the prompt can be answered while the connecting call is still inside it.
    SavePrompts() {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Poll(); });
        timer_.Start(50);
    }
    ~SavePrompts() { timer_.Stop(); }
    // The timer's handler holds this object's address, so a copy would leave the handler pointing
    // at the first one.
    SavePrompts(const SavePrompts&) = delete;
    SavePrompts& operator=(const SavePrompts&) = delete;

    // Set before the connect it is meant for; it is read when the prompt is first seen.
    int answer = IDOK;
    int shown = 0;
    std::function<void(wxWindow*)> onShown;

  private:
    void Poll() {
        wxWindow* prompt = ui::testing::FindTopLevel("Save Controller Settings");
        // Polling meets the same prompt many times while it is up, and it must count once. The
        // reference is weak and becomes null when the prompt is destroyed, so a later prompt
        // counts again even if it lies at the same address.
        if (prompt == nullptr || prompt == seen_.get()) return;
        seen_ = prompt;
        ++shown;
        // The button is fixed now, so a change of `answer` before the prompt is ready does not
        // alter the reply to this one.
        const int button = answer;
        ui::testing::WhenShown(prompt, [this, prompt, button] {
            // Comes before the click because the click closes the prompt, and nothing could be
            // measured after that.
            if (onShown) onShown(prompt);
            EXPECT_TRUE(ClickWhenPlaced(prompt, button));
        });
    }

    wxTimer timer_;
    wxWeakRef<wxWindow> seen_;
};

// The password-saving prompt after a connect asks only when the entry it
// would save is not the one stored for that controller (so again after a
// No, never after a Yes with nothing changed), and not at all for the
// second connection the Manage > Controller sheet makes with the console's
// own settings.
TEST_F(ServerDialogTest, TheSavePromptAsksOnlyForWhatIsNotStoredYet) {
    vxtest::gui::WindowManager manager;
    std::string why;
    if (!manager.Start(&why)) GTEST_SKIP() << why;
    hubtest::Installation install;
    UseEdition(kEditionQMT);
    g_consoleGlobals.captureMessages = 1;
    nltest::FakeHub hub;
    AnswerLogons(hub, std::make_shared<std::atomic<int>>(0));
    CCommunication console;
    // Both flags are needed: the automatic one makes a connect save its settings without being
    // told to, and the confirm one makes that save ask about the password.
    ASSERT_TRUE(console.SetSaveRegistry(kSaveConfirm | kSaveAutomatic));
    console.m_server = "127.0.0.1";
    console.m_user = "tester";
    console.m_password = "pw";
    console.m_useAlternatePort = 1;
    console.m_port = hub.port();
    console.SetShowConnectionProgress(FALSE);

    SavePrompts prompts;
    prompts.onShown = [](wxWindow* prompt) {
        // Checked on each prompt as it really comes up after a connect, besides the test that
        // builds the prompt by itself.
        ExpectFitsItsShownItems(prompt);
        ui::testing::SaveScreenshot(prompt, "save_prompt_after_connect");
    };
    // One Connect as the operator makes it: the dialog, a new password typed
    // when one is given, Enter.
    auto connect = [&](const char* password) {
        ui::testing::WhenShown([] { return ui::testing::FindTopLevel("Connect QMT Controller"); },
                               [password](wxWindow* window) {
                                   ui::testing::SaveScreenshot(window,
                                                               "save_prompt_connect_dialog");
                                   // A new password replaces the old one: Alt+P goes to the box
                                   // and Ctrl+A selects what it holds, so the typed text does not
                                   // join it. Without one the focus merely moves to the user box
                                   // before Enter.
                                   if (password != nullptr) {
                                       ui::testing::PressKey('P', wxMOD_ALT);
                                       ui::testing::PressKey('A', wxMOD_CONTROL);
                                       wxUIActionSimulator().Text(password);
                                   } else {
                                       ui::testing::PressKey('U', wxMOD_ALT);
                                   }
                                   ui::testing::PressKey(WXK_RETURN);
                               });
        const int result = console.Connect();
        // A prompt that came is answered before the next step.
        ui::testing::RunUntil([] { return false; }, 0.3);
        return result;
    };
    auto stored = [] {
        CControllerDoc list;
        EXPECT_TRUE(list.LoadControllerList());
        const CControllerObject* entry = list.Find("127.0.0.1");
        return entry != nullptr ? entry->m_password : CString("<none>");
    };

    struct Step {
        const char* what;
        const char* password;  // typed anew; null: the same
        int answer;
        int prompts;  // shown so far
        const char* stored;
    };
    // The counts run on from step to step. The third step shows that No also takes the "pw" stored
    // earlier out of the entry. What is stored then differs from "pw2" in use, so the fourth step
    // asks again although nothing was typed.
    const Step steps[] = {
        {"first connect: asked, Yes", nullptr, IDOK, 1, "pw"},
        {"nothing changed since the Yes: not asked", nullptr, IDOK, 1, "pw"},
        {"another password: asked, No", "pw2", IDNOSAVE, 2, ""},
        {"stored without it after the No: asked again, No", nullptr, IDNOSAVE, 3, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        prompts.answer = step.answer;
        ASSERT_EQ(connect(step.password), kConnectDone)
            << CStringToUTF8(g_consoleGlobals.lastMessage);
        EXPECT_EQ(prompts.shown, step.prompts);
        EXPECT_EQ(stored(), step.stored);
    }
    // The console goes on using the password it was told not to store, and the connections below
    // are made with it.
    EXPECT_EQ(console.m_password, "pw2");

    // Manage > Controller: the sheet's own connection to the center's host,
    // made with the console's settings, asks nothing and saves nothing.
    g_consoleGlobals.pCommunication = &console;
    {
        CTreeNode node;
        // Every setting is the console's own. The stored entry still lacks the password, so an
        // ordinary connect would ask here; the count staying at 3 shows that this one does not.
        ASSERT_TRUE(node.ConnectToNode(console.m_server, console.m_user, console.m_password,
                                       console.m_domain, console.m_useSsl,
                                       console.m_useAlternatePort, console.m_port, 0, 0,
                                       console.GetConnectFlags()))
            << CStringToUTF8(g_consoleGlobals.lastMessage);
        ui::testing::RunUntil([] { return false; }, 0.5);
        EXPECT_EQ(prompts.shown, 3) << "asked before the sheet";
        EXPECT_EQ(stored(), "");
    }
    // A host of its own (another user) is still asked for.
    {
        // Cancelling the prompt gives up the save and not the connection, which still has to
        // succeed.
        prompts.answer = IDCANCEL;
        CTreeNode node;
        ASSERT_TRUE(node.ConnectToNode(console.m_server, "other", "other-pw", console.m_domain,
                                       console.m_useSsl, console.m_useAlternatePort, console.m_port,
                                       0, 0, console.GetConnectFlags()));
        ui::testing::RunUntil([] { return false; }, 0.5);
        EXPECT_EQ(prompts.shown, 4);
    }
    g_consoleGlobals.pCommunication = nullptr;
}

// A host of the hosts tree asks whether to keep its password in its node
// file only when the file does not hold this very entry yet, and once for a
// connect whose save into the console's list asked already.
TEST_F(ServerDialogTest, TheTreeHostIsAskedOnlyForWhatItsFileDoesNotHold) {
    vxtest::gui::WindowManager manager;
    std::string why;
    if (!manager.Start(&why)) GTEST_SKIP() << why;
    hubtest::Installation install;
    UseEdition(kEditionQMT);
    g_consoleGlobals.captureMessages = 1;
    nltest::FakeHub hub;
    AnswerLogons(hub, std::make_shared<std::atomic<int>>(0));
    // The field numbers of the node file that this test uses; they have to agree with the node key
    // table set below.
    enum NodeKey : int32_t {
        kUser = 73,
        kPassword = 74,
        kUseSsl = 76,
        kSaveSettings = 77,
        kUseAlternatePort = 78,
        kAlternatePort = 79,
    };
    CTreeNode node;
    node.SetNodeInfo("127.0.0.1", CString(), kNodeHost);
    // No progress window is wanted here, so the windows that come up are the dialog and the
    // prompts.
    node.m_showProgress = 0;
    ASSERT_EQ(conf_allocate_handle(&node.m_nodeFile), 1);
    // The table tells the handle which fields exist, so it is set after the allocation and before
    // the first field is written.
    ASSERT_EQ(conf_set_table(node.m_nodeFile, keytables_get_em_node_table(),
                             keytables_get_em_node_table_keys_number()),
              1);
    ASSERT_EQ(conf_set_string_field_by_const(node.m_nodeFile, kUser, "tester"), 1);
    ASSERT_EQ(conf_set_bool_field_by_const(node.m_nodeFile, kUseSsl, 0), 1);
    // The node file carries save settings of its own, apart from the console's; confirm and
    // automatic together make a connect of this host ask.
    ASSERT_EQ(
        conf_set_int_field_by_const(node.m_nodeFile, kSaveSettings, kSaveConfirm | kSaveAutomatic),
        1);
    ASSERT_EQ(conf_set_bool_field_by_const(node.m_nodeFile, kUseAlternatePort, 1), 1);
    ASSERT_EQ(conf_set_int_field_by_const(node.m_nodeFile, kAlternatePort, hub.port()), 1);
    // The file holds the password enciphered, so it is deciphered before it is compared. An empty
    // field means no password and is returned as it is, without a call to Decrypt.
    auto keptInFile = [&] {
        char* enciphered = nullptr;
        EXPECT_EQ(conf_get_string_field_by_const(node.m_nodeFile, kPassword, &enciphered), 1);
        CString password;
        if (enciphered != nullptr && *enciphered != '\0') Decrypt(enciphered, password);
        return password;
    };
    auto forget = [&] {
        ASSERT_EQ(conf_set_string_field_by_const(node.m_nodeFile, kPassword, ""), 1);
    };
    // Writes the empty password once before the first connect, so the field exists when keptInFile
    // reads it.
    forget();

    SavePrompts prompts;
    // One connect of the host as the tree makes it: with no password in its
    // file the connection dialog comes, where the operator types it.
    auto connect = [&](bool dialog) {
        if (!dialog) {
            node.Disconnect();
            return node.ConnectToNode();
        }
        ui::testing::WhenShown(
            [] {
                // The dialog is found by its class and not by its title, which is different when
                // it is opened for a host.
                for (wxWindow* window : wxTopLevelWindows) {
                    if (dynamic_cast<CServerDialog*>(window) != nullptr && window->IsShown()) {
                        return window;
                    }
                }
                // The cast gives both return statements of the lambda the same type, which its
                // deduced result requires.
                return static_cast<wxWindow*>(nullptr);
            },
            [](wxWindow* window) {
                ui::testing::SaveScreenshot(window, "tree_host_connect_dialog");
                ui::testing::PressKey('P', wxMOD_ALT);
                // No selecting beforehand, unlike the test above: the password has just been taken
                // out of the file, so the box is empty.
                wxUIActionSimulator().Text("pw");
                ui::testing::PressKey(WXK_RETURN);
            });
        node.Disconnect();
        return node.ConnectToNode();
    };
    auto storedInList = [] {
        CControllerDoc list;
        EXPECT_TRUE(list.LoadControllerList());
        const CControllerObject* entry = list.Find("127.0.0.1");
        return entry != nullptr ? entry->m_password : CString("<none>");
    };

    struct Step {
        const char* what;
        bool forgotten;  // the file's password taken out first
        int prompts;     // shown so far
    };
    // The first step has both places to fill and must ask once for the two. In the third the list
    // is satisfied and the file is not, so the one new prompt is the file's; the even steps add
    // none.
    const Step steps[] = {
        {"new to the list and the file: asked once, Yes", true, 1},
        {"both hold it: not asked", false, 1},
        {"the list holds it, the file not: asked for the file, Yes", true, 2},
        {"both hold it again: not asked", false, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.forgotten) forget();
        ASSERT_TRUE(connect(step.forgotten)) << CStringToUTF8(g_consoleGlobals.lastMessage);
        ui::testing::RunUntil([] { return false; }, 0.3);
        EXPECT_EQ(prompts.shown, step.prompts);
        // Checked after every step, so a connect that asks nothing also has to leave both stored
        // passwords as they were.
        EXPECT_EQ(keptInFile(), "pw");
        EXPECT_EQ(storedInList(), "pw");
    }
    node.Disconnect();
}

// The password-saving prompt, the "Connection Error" dialog and the box
// telling that the settings were not saved, of a connect started with no
// console window open (as the console starts), stand alone when the
// operator opened Help from the connection dialog: they are not the help
// window's, which the toolkit would otherwise give them as the active
// window. With a console window they are that window's.
class SavePromptOwnerTest : public ServerDialogTest {
  protected:
    void SetUp() override {
        // Comes first because the registry value written below must go into the test's own
        // registry directory.
        ServerDialogTest::SetUp();
        if (IsSkipped()) return;
        namespace fs = std::filesystem;
        // A small installation root with just the QMT help book, so that the Help button has
        // something to open.
        fs::create_directories(dir_.file("root/docs"));
        fs::copy_file(std::string(VX_HELP_BOOKS_DIR) + "/QMT.htb", dir_.file("root/docs/QMT.htb"));
        const std::string root = dir_.file("root");
        // The length includes the terminating zero, as a REG_SZ value is stored with it: a path of
        // 6 characters is written as 7 bytes.
        ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                                        static_cast<uint32_t>(root.size() + 1),
                                        REG_ROOT_LOCAL_MACHINE, 0),
                  1);
        keytables_names_clean();
    }
    void TearDown() override {
        // The help window can outlive the test body, above all when an assertion ended it early,
        // so it is closed here. Closing finishes in the event loop, hence the short wait before
        // the base class resets the globals.
        if (wxWindow* viewer = ShownViewer()) viewer->Close(true);
        ui::testing::RunUntil([] { return false; }, 0.3);
        ServerDialogTest::TearDown();
    }
    // The help controller may present its viewer as a dialog or as a frame, so both are asked.
    // Null covers no controller, no window and a window that is not on screen.
    static wxWindow* ShownViewer() {
        wxHtmlHelpController* help = HelpViewerController();
        if (help == nullptr) return nullptr;
        wxWindow* window = help->GetDialog();
        if (window == nullptr) window = help->GetFrame();
        return window != nullptr && window->IsShownOnScreen() ? window : nullptr;
    }
    static unsigned long ClientOf(wxWindow* window) {
        // The X window is found by the title, and 0 means there is none yet; callers poll until
        // the value changes.
        return window != nullptr ? vxtest::gui::FindClient(window->GetLabel().utf8_str().data())
                                 : 0;
    }
    // The window a shown window says it belongs to, once the window manager
    // manages it; 1 when it never does.
    static unsigned long OwnerOf(wxWindow* window) {
        // 0 from TransientFor means the window stands alone, which is a valid result here. A
        // window that is never managed therefore gives 1 and not 0, so it cannot pass for one
        // without an owner.
        unsigned long client = 0;
        if (!ui::testing::RunUntil([&] { return (client = ClientOf(window)) != 0; })) return 1;
        return vxtest::gui::TransientFor(client);
    }
};

TEST_F(SavePromptOwnerTest, ThePromptsAfterConnectAreNotTheHelpWindows) {
    vxtest::gui::WindowManager manager;
    std::string why;
    if (!manager.Start(&why)) GTEST_SKIP() << why;
    nltest::FakeHub hub;
    // Starts at 0 and is set to 1 before each case, which is why the test keeps its own share of
    // the counter.
    auto refusals = std::make_shared<std::atomic<int>>(0);
    AnswerLogons(hub, refusals);

    struct Case {
        const char* what;
        const char* console;  // the console window the connect is asked over; null: none
        const char* screenshot;
    };
    // In the first case consoleClient stays 0, so the owner checks at the end demand windows that
    // stand alone; in the second they demand the console's frame. One set of checks serves both.
    const Case cases[] = {
        {"at the console's start", nullptr, "save_prompt_with_help_open"},
        {"over the console's window", "Owner Test Console", "save_prompt_over_console"},
    };
    // No save can take the user's store's lock: each connect is that of a
    // new controller (the prompt comes), and its settings are not saved (the
    // box comes).
    namespace reg = vx::platform::registry;
    // Written before the lock is blocked below, since from then on nothing can be saved in the
    // user's store, this setting included.
    ASSERT_TRUE(CCommunication().SetSaveRegistry(kSaveConfirm | kSaveAutomatic));
    const std::string lock = reg::store_path(reg::Root::kCurrentUser, false) + ".lock";
    // mkdir fails if something of that name exists, so a lock file left by the line above is
    // removed first. The directory then takes the place of the file and no save can get the lock.
    unlink(lock.c_str());
    ASSERT_EQ(mkdir(lock.c_str(), 0700), 0);
    // Takes the directory away again on every way out of the test, including an assertion that
    // returns early.
    struct Unlock {
        std::string path;
        ~Unlock() { rmdir(path.c_str()); }
    } unlock{lock};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wxFrame* console = nullptr;
        unsigned long consoleClient = 0;
        if (c.console != nullptr) {
            // Allocated with new because a top-level window is deleted by the toolkit after
            // Destroy, at the end of the loop body.
            console = new wxFrame(nullptr, wxID_ANY, c.console);
            console->Show();
            // Names the frame as the application's main window, which is the console window the
            // dialogs are expected to belong to.
            wxTheApp->SetTopWindow(console);
            ASSERT_TRUE(ui::testing::RunUntil([&] {
                consoleClient = vxtest::gui::FindClient(c.console);
                return consoleClient != 0;
            })) << vxtest::gui::StackingText();
        }
        CCommunication communication;
        communication.m_server = "127.0.0.1";
        communication.m_user = "tester";
        communication.m_password = "pw";
        communication.m_useAlternatePort = 1;
        communication.m_port = hub.port();
        communication.SetShowConnectionProgress(FALSE);
        refusals->store(1);  // the first try fails: the "Connection Error" dialog

        unsigned long viewer = 0;
        // The three owners start at 1, a value neither case expects, so a callback that never ran
        // fails the comparison with consoleClient even where that is 0.
        unsigned long errorOwner = 1;
        unsigned long promptOwner = 1;
        unsigned long boxOwner = 1;
        bool errorSeen = false;
        // The connection dialog: Help, then Connect, clicked as a person does.
        ui::testing::WhenShown(
            [] { return ui::testing::FindTopLevel("Connect QMT Controller"); },
            [&](wxWindow* window) {
                auto* dialog = dynamic_cast<ui::Dialog*>(window);
                ASSERT_NE(dialog, nullptr);
                ASSERT_TRUE(ClickWhenPlaced(window, IDC_HELP_BUTTON));
                const bool opened = ui::testing::RunUntil(
                    [&] { return (viewer = ClientOf(ShownViewer())) != 0; }, 20);
                if (!opened) ui::testing::SaveScreenScreenshot("save_prompt_no_help");
                ASSERT_TRUE(opened) << vxtest::gui::StackingText();
                // The point of the test is that the help window is the active one when the later
                // dialogs are created, so the connect waits for that.
                ui::testing::RunUntil([&] { return vxtest::gui::ActiveWindow() == viewer; }, 5);
                // A click the window manager took while it still placed or
                // raised a window is given again, as a person would.
                const auto open = [] {
                    return ui::testing::FindTopLevel("Connect QMT Controller") != nullptr;
                };
                // Clicks up to three times, each followed by up to four seconds for the dialog to
                // go. It stops as soon as the dialog is gone, so no click falls on whatever opens
                // next.
                for (int click = 0; click < 3 && open(); ++click) {
                    EXPECT_TRUE(ui::testing::ClickWhenReady(dialog->GetDlgItem(IDOK)));
                    ui::testing::RunUntil([&] { return !open(); }, 4);
                }
            });
        // The refused logon's dialog: Restart.
        ui::testing::WhenShown([] { return ui::testing::FindTopLevel("Connection Error"); },
                               [&](wxWindow* window) {
                                   errorSeen = true;
                                   // Asked before the click, because Restart closes the dialog.
                                   // The single refusal is used up by then, so the second try is
                                   // accepted and goes on to the prompt.
                                   errorOwner = OwnerOf(window);
                                   EXPECT_TRUE(ClickWhenPlaced(window, kErrorRestart));
                               });
        // Made anew in each case, so its count starts from 0 and one prompt is expected every
        // time.
        SavePrompts prompts;
        prompts.onShown = [&](wxWindow* prompt) {
            promptOwner = OwnerOf(prompt);
            ui::testing::SaveScreenScreenshot(c.screenshot);
            // The prompt's Yes cannot be saved: the box, OK.
            ui::testing::WhenShown(
                [] { return ui::testing::FindTopLevel("Communication - QMT"); },
                [&](wxWindow* box) {
                    boxOwner = OwnerOf(box);
                    ui::testing::SaveScreenScreenshot(std::string(c.screenshot) + "_not_saved");
                    ui::testing::RunUntil([] { return false; }, 0.3);
                    EXPECT_TRUE(ui::testing::ClickWhenReady(box->FindWindow(IDOK)));
                });
        };
        // The whole chain runs inside this call: connection dialog with Help, refused logon, error
        // dialog, Restart, password prompt and the box about the failed save. The connect still
        // counts as done, since a failed save does not undo it.
        EXPECT_EQ(communication.Connect(), kConnectDone);
        ui::testing::RunUntil([] { return false; }, 0.3);
        EXPECT_TRUE(errorSeen);
        EXPECT_EQ(prompts.shown, 1);
        EXPECT_TRUE(communication.m_saveFailed);
        EXPECT_NE(boxOwner, viewer) << "the box is the help window's";
        EXPECT_EQ(boxOwner, consoleClient);
        // Without a help window its number would be 0 and the comparisons with it would prove
        // nothing about ownership.
        EXPECT_NE(viewer, 0u);
        EXPECT_NE(errorOwner, viewer) << "the error dialog is the help window's";
        EXPECT_NE(promptOwner, viewer) << "the prompt is the help window's";
        EXPECT_EQ(errorOwner, consoleClient);
        EXPECT_EQ(promptOwner, consoleClient);
        // The next case has to open Help again by itself, so the viewer is closed here.
        if (wxWindow* shown = ShownViewer()) shown->Close(true);
        if (console != nullptr) {
            // The application must not keep pointing at a frame that is about to be deleted.
            // Destroy only schedules the deletion, and the wait below gives the event loop time to
            // carry it out.
            wxTheApp->SetTopWindow(nullptr);
            console->Destroy();
        }
        ui::testing::RunUntil([] { return false; }, 0.3);
    }
}

}  // namespace
