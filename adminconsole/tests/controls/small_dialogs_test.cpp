// The small dialogs many screens open, built from their templates: names by
// mode, rule positions and recovery intervals, filled and answered through
// the hook; refusals read from the boxes the hook caught.
#include "controls/small_dialogs.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/support_dlg.h"
#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "ui/testing/modal_hook.h"

namespace {

using ui::testing::GuiTest;

// The edition set here would outlast the test, because the globals are shared by the whole
// process; TearDown therefore resets them for whichever test runs next.
class SmallDialogsTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        g_consoleGlobals.appType = kEditionJ5;
    }
    void TearDown() override { InitConsoleGlobals(); }
};

// The cast is unchecked, so `id` must name a text control of the dialog's template. The prompt of
// the name dialog is read this way too, as its text is held in a text control and not in a static
// label.
wxTextCtrl* EditOf(ui::Dialog& dialog, int id) {
    return static_cast<wxTextCtrl*>(dialog.GetDlgItem(id));
}

// Runs the dialog with `answer` acting on it inside DoModal; the result and
// the boxes shown on the way.
struct Outcome {
    int result;
    std::vector<ui::ModalHook::Message> messages;
};
// The -5 returned by the hook's lambda becomes the result only if `answer` left the dialog open.
// When `answer` sends a command that closes it, DoModal gives that command's code instead: an
// accepted OK yields IDOK, a refused one yields -5. Tests tell "refused and still open" from
// "cancelled" by this.
Outcome RunDialog(ui::Dialog& dialog, int templateId,
                  const std::function<void(ui::Dialog&)>& answer) {
    ui::ModalHook hook;
    hook.AnswerDialog(templateId, [&](ui::Dialog& shown) {
        answer(shown);
        return -5;  // the answer did not end the dialog
    });
    // DoModal has to return before the messages are read, so that boxes raised by the closing
    // command are in the list. They are handed back in the Outcome because the hook ends with this
    // function.
    int result = dialog.DoModal();
    return {result, hook.messagesShown()};
}

// Runs each known mode through the same steps: blanks typed, then "*.cf", then OK. That one name
// serves both outcomes, being a valid file specification in modes 1 and 2 but refused as a file
// name in modes 3 to 8.
TEST_F(SmallDialogsTest, NewEdgeModesSetCaptionPromptAndChecks) {
    const struct {
        int mode;
        const char* caption;
        const char* prompt;
        bool recursive;
        bool checksFileName;
    } modes[] = {
        {1, "New Exclude File Specification", "File Specification: (i.e. : *.cf)", true, false},
        {2, "Rename Exclude File Specification", "Rename \"Daily\" To:", true, false},
        {3, "New Edge", "Name: (IP address or machine name)", false, true},
        {4, "Rename Edge", "Rename \"Daily\" To:", false, true},
        {5, "New Pre Distribution Download", "Pre Distribution Download Name:", false, true},
        {6, "Rename Pre Distribution Download", "Rename \"Daily\" To:", false, true},
        {7, "Copy Template Daily", "Template Name:", false, true},
        {8, "Rename Template Daily", "Rename \"Daily\" To:", false, true},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        CNewEdgeDlg dialog;
        dialog.m_nMode = m.mode;
        // Set for every mode, though just some texts use it: modes 2, 4, 6 and 8 quote it in the
        // prompt, 7 and 8 put it in the caption. Modes 1, 3 and 5 must show their fixed texts in
        // spite of it.
        dialog.m_strOldName = "Daily";
        // Each flag starts at the opposite of what is expected below, so the test fails if the
        // answer never runs.
        bool okAtStart = true, okAfterBlanks = true, okAfterName = false;
        Outcome run = RunDialog(dialog, IDD_NEW_EDGE, [&](ui::Dialog& shown) {
            EXPECT_EQ(shown.GetTitle(), m.caption);
            EXPECT_EQ(EditOf(shown, IDC_NEW_EDGE_PROMPT)->GetValue(), m.prompt);
            EXPECT_EQ(shown.GetDlgItem(IDC_NEW_EDGE_RECURSIVE)->IsShown(), m.recursive);
            okAtStart = shown.GetDlgItem(IDOK)->IsEnabled();
            // Spaces and a tab count as no name: OK has to stay disabled although the box is not
            // empty.
            EditOf(shown, IDC_NEW_EDGE_NAME)->SetValue(" \t ");
            okAfterBlanks = shown.GetDlgItem(IDOK)->IsEnabled();
            EditOf(shown, IDC_NEW_EDGE_NAME)->SetValue("*.cf");
            // OK is enabled even in the modes that refuse "*.cf". The button depends on there
            // being a non-blank name; the file name check reports through a box instead.
            okAfterName = shown.GetDlgItem(IDOK)->IsEnabled();
            // The check box is hidden in the other modes, so it is set only where a user could
            // reach it. The TRUE expected in m_bRecursive later shows that the tick was carried
            // back at OK.
            if (m.recursive) {
                static_cast<wxCheckBox*>(shown.GetDlgItem(IDC_NEW_EDGE_RECURSIVE))->SetValue(true);
            }
            shown.SendCommand(IDOK);
        });
        EXPECT_FALSE(okAtStart);
        EXPECT_FALSE(okAfterBlanks);
        EXPECT_TRUE(okAfterName);
        if (m.checksFileName) {
            // Refused at the change and again at OK; the dialog stays open.
            EXPECT_EQ(run.result, -5);
            // Traced for mode 3: the blanks raise no box, "*.cf" raises one as it is set, and OK
            // raises the second, which makes two. ASSERT guards the loop below, which would pass
            // without checking anything on an empty list.
            ASSERT_EQ(run.messages.size(), 2u);
            for (const auto& message : run.messages) {
                EXPECT_TRUE(message.text.StartsWith("file name validation:")) << message.text;
                EXPECT_TRUE(message.caption.StartsWith("Utilities")) << message.caption;
            }
        } else {
            // With no file name check in modes 1 and 2, the dialog closes on the first OK and the
            // members hold what was entered.
            EXPECT_EQ(run.result, IDOK);
            EXPECT_TRUE(run.messages.empty());
            EXPECT_EQ(dialog.m_strName, "*.cf");
            EXPECT_EQ(dialog.m_bRecursive, TRUE);
        }
    }
}

TEST_F(SmallDialogsTest, NewEdgeKeepsTheUntrimmedNameAndRefusesUnknownModes) {
    CNewEdgeDlg edge;
    edge.m_nMode = 3;
    Outcome run = RunDialog(edge, IDD_NEW_EDGE, [](ui::Dialog& shown) {
        // Trimming serves only to decide whether a name is blank. The stored name keeps both
        // spaces, so code that opens this dialog must not expect a trimmed result.
        EditOf(shown, IDC_NEW_EDGE_NAME)->SetValue(" host7 ");
        shown.SendCommand(IDOK);
    });
    EXPECT_EQ(run.result, IDOK);
    EXPECT_EQ(edge.m_strName, " host7 ") << "the callers trim and check further";

    // The values just outside the known range of 1 to 8. Such a dialog still opens, with the title
    // "New Edge", an empty prompt and no check box.
    for (int mode : {0, 9}) {
        SCOPED_TRACE(mode);
        CNewEdgeDlg unknown;
        unknown.m_nMode = mode;
        Outcome shown = RunDialog(unknown, IDD_NEW_EDGE, [](ui::Dialog& dialog) {
            EXPECT_EQ(dialog.GetTitle(), "New Edge");
            EXPECT_EQ(EditOf(dialog, IDC_NEW_EDGE_PROMPT)->GetValue(), "");
            EXPECT_FALSE(dialog.GetDlgItem(IDC_NEW_EDGE_RECURSIVE)->IsShown());
            // Unlike in the known modes, OK is enabled here before anything has been typed.
            EXPECT_TRUE(dialog.GetDlgItem(IDOK)->IsEnabled());
            dialog.SendCommand(IDCANCEL);
        });
        EXPECT_EQ(shown.result, IDCANCEL);
    }
}

// The first part takes the dialog's defaults with 12 positions; the table after it types a
// position and compares the refusal, if there is one.
TEST_F(SmallDialogsTest, MoveListsPositionsAsTextAndChecksThem) {
    CMoveDlg move;
    move.m_nCount = 12;
    std::vector<std::string> items;
    CString selected;
    Outcome run = RunDialog(move, IDD_MOVE_RULE, [&](ui::Dialog& shown) {
        auto* positions = static_cast<wxComboBox*>(shown.GetDlgItem(IDC_MOVE_POSITION));
        // The entries are copied out while the dialog is up, and compared after it has closed.
        for (unsigned i = 0; i < positions->GetCount(); ++i) {
            items.push_back(positions->GetString(i).utf8_string());
        }
        selected = positions->GetValue();
        shown.SendCommand(IDOK);
    });
    // The entries are sorted as text, character by character, so "10", "11" and "12" come before
    // "2". A row number is therefore not the position: row 1 holds "10". Code must read the
    // entry's text and not its index.
    EXPECT_EQ(items, (std::vector<std::string>{"1", "10", "11", "12", "2", "3", "4", "5", "6", "7",
                                               "8", "9"}));
    EXPECT_EQ(selected, "1");
    EXPECT_EQ(run.result, IDOK);
    EXPECT_EQ(move.m_strPosition, "1");
    // With neither radio button touched the value is 0; the table below picks the "after" button
    // and expects 1.
    EXPECT_EQ(move.m_nBeforeAfter, 0);

    // With 12 positions, "0" and "13" lie just outside the range and "12" is its upper end. "3a"
    // and the empty text fail earlier, as not being numbers, and that refusal has another caption
    // than the range one. In the last row the count is 0, so the range runs from 1 to 0 and even
    // "1" is refused.
    const struct {
        int count;
        const char* typed;
        int result;
        const char* text;     // the box at OK; null for none
        const char* caption;  // its caption's start
    } cases[] = {
        {12, "12", IDOK, nullptr, ""},
        {12, "0", -5, "Please choose a number between [1] and [12].", "Utilities"},
        {12, "13", -5, "Please choose a number between [1] and [12].", "Utilities"},
        {12, "3a", -5, "Field must be a number.", "Move Dialog"},
        {12, "", -5, "Field must be a number.", "Move Dialog"},
        {0, "1", -5, "Please choose a number between [1] and [0].", "Utilities"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " '" << c.typed << "'");
        CMoveDlg dialog;
        dialog.m_nCount = c.count;
        size_t whileTyping = 0;
        Outcome typed = RunDialog(dialog, IDD_MOVE_RULE, [&](ui::Dialog& shown) {
            // Picks the choice that is not the default, so that the 1 expected in m_nBeforeAfter
            // can come only from the button having been read.
            static_cast<wxRadioButton*>(shown.GetDlgItem(IDC_MOVE_AFTER))->SetValue(true);
            {
                // This inner hook catches the boxes raised by typing, which keeps them out of the
                // outer hook's list. For "13" typing gives one box here and OK gives one there.
                // The block must end before OK is sent, or the box from OK would be caught here as
                // well.
                ui::ModalHook counting;
                static_cast<wxComboBox*>(shown.GetDlgItem(IDC_MOVE_POSITION))
                    ->SetValue(wxString::FromUTF8(c.typed));
                // Read inside the block because the hook and its list end with it.
                whileTyping = counting.messagesShown().size();
            }
            shown.SendCommand(IDOK);
        });
        EXPECT_EQ(typed.result, c.result);
        if (c.text == nullptr) {
            EXPECT_TRUE(typed.messages.empty());
            EXPECT_EQ(dialog.m_nBeforeAfter, 1);
            EXPECT_EQ(dialog.m_strPosition, c.typed);
            // An accepted position has no box to compare, so the checks on the refusal text are
            // left out.
            continue;
        }
        ASSERT_EQ(typed.messages.size(), 1u);
        EXPECT_EQ(typed.messages[0].text, c.text);
        EXPECT_TRUE(typed.messages[0].caption.StartsWith(c.caption)) << typed.messages[0].caption;
        // Typing checks too, but lets an empty box pass silently.
        EXPECT_EQ(whileTyping, *c.typed == '\0' ? 0u : 1u);
    }
}

// Sets the three values through the members, overtypes some of them in the dialog and presses OK.
// Accepted values must come back unchanged, and a refusal must name the field.
TEST_F(SmallDialogsTest, RecoveryRangesAndDigits) {
    // The first row holds the highest accepted values and the second the lowest, 0 for each field.
    // The refused rows go one above a limit: 36001 against 36000, 360001 against 360000. The last
    // row breaks two fields at once, retry and base, and expects only the retry factor to be
    // named, which fixes the order of checking.
    const struct {
        int retry, base, maximum;
        const char* typedRetry;  // null: as set
        const char* typedBase;
        const char* typedMax;
        int result;
        const char* field;  // the field the refusal names
    } cases[] = {
        {100000, 36000, 360000, nullptr, nullptr, nullptr, IDOK, nullptr},
        {0, 0, 0, nullptr, nullptr, nullptr, IDOK, nullptr},
        {50, 60, 600, nullptr, "36001", nullptr, -5, "Base Interval"},
        {50, 60, 600, nullptr, nullptr, "360001", -5, "Max Interval"},
        {50, 60, 600, "100001", "36001", nullptr, -5, "Retry Factor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.retry << " " << (c.typedBase ? c.typedBase : "-"));
        CRecoveryOptionsDlg dialog;
        dialog.m_nRetryFactor = c.retry;
        dialog.m_nBaseInterval = c.base;
        dialog.m_nMaxInterval = c.maximum;
        Outcome run = RunDialog(dialog, IDD_RECOVERY_OPTIONS, [&](ui::Dialog& shown) {
            EXPECT_EQ(shown.GetTitle(), "Recovery Options");
            // A null leaves the text that the dialog filled in from its member, so a refusal can
            // be traced to the fields overtyped in that row.
            if (c.typedRetry) EditOf(shown, IDC_RECOVERY_RETRY_FACTOR)->SetValue(c.typedRetry);
            if (c.typedBase) EditOf(shown, IDC_RECOVERY_BASE_INTERVAL)->SetValue(c.typedBase);
            if (c.typedMax) EditOf(shown, IDC_RECOVERY_MAX_INTERVAL)->SetValue(c.typedMax);
            shown.SendCommand(IDOK);
        });
        EXPECT_EQ(run.result, c.result);
        if (c.result == IDOK) {
            EXPECT_TRUE(run.messages.empty());
            EXPECT_EQ(dialog.m_nRetryFactor, c.retry);
            EXPECT_EQ(dialog.m_nBaseInterval, c.base);
            EXPECT_EQ(dialog.m_nMaxInterval, c.maximum);
            continue;
        }
        // In the row with "100001" and "36001" a check that went on after the first failure would
        // show two boxes.
        ASSERT_EQ(run.messages.size(), 1u) << "the first failing field stops the exchange";
        EXPECT_TRUE(run.messages[0].text.Contains(CString("Field: ") + c.field))
            << run.messages[0].text;
        // The refusal's caption is not the dialog's own title, which is "Recovery Options".
        EXPECT_TRUE(run.messages[0].caption.StartsWith("More Recovery Options"));
    }
}

// View only hides OK and makes the fields read-only instead of disabling them. The commands are
// then sent directly, which also covers the hidden button.
TEST_F(SmallDialogsTest, RecoveryViewOnlyLeavesCancelAndHelp) {
    CRecoveryOptionsDlg dialog;
    dialog.m_nRetryFactor = 20;
    dialog.m_nBaseInterval = 30;
    dialog.m_nMaxInterval = 40;
    dialog.m_bViewOnly = TRUE;
    Outcome run = RunDialog(dialog, IDD_RECOVERY_OPTIONS, [&](ui::Dialog& shown) {
        ui::testing::SaveScreenshot(&shown, "recovery_options_view_only");
        EXPECT_FALSE(shown.GetDlgItem(IDOK)->IsShown());
        EXPECT_TRUE(shown.GetDlgItem(IDCANCEL)->IsEnabled());
        EXPECT_TRUE(shown.GetDlgItem(IDC_RECOVERY_HELP)->IsEnabled());
        auto* base = EditOf(shown, IDC_RECOVERY_BASE_INTERVAL);
        EXPECT_TRUE(base->IsEnabled()) << "the values can still be selected and copied";
        EXPECT_FALSE(base->IsEditable());
        EXPECT_EQ(base->GetValue(), "30");
        // Help goes first because the OK command below ends the dialog. The dialog has to stay
        // open after the help message for that second command to reach it.
        shown.SendCommand(IDC_RECOVERY_HELP);
        shown.SendCommand(IDOK);  // Enter in view only: nothing is taken
    });
    // The OK command closed the dialog, yet the result is that of a cancel, so a caller that
    // stores values on IDOK stores nothing here.
    EXPECT_EQ(run.result, IDCANCEL);
    // Help answered: the tests have no help book, so its absence is reported.
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_TRUE(run.messages[0].text.Contains("Help file")) << run.messages[0].text;
}

// These dialogs run their real modal loop and get real key presses, without the hook used by the
// tests above.
TEST_F(SmallDialogsTest, OnTheScreenEscapeCancels) {
    CNewEdgeDlg edge;
    edge.m_nMode = 1;
    CMoveDlg move;
    move.m_nCount = 12;
    CRecoveryOptionsDlg recovery;
    const struct {
        ui::Dialog* dialog;
        const char* name;
    } dialogs[] = {{&edge, "new_edge"}, {&move, "move_rule"}, {&recovery, "recovery_options"}};
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.name);
        // The action is registered before DoModal, which blocks until the dialog closes;
        // registered afterwards, it would never get to press Escape.
        ui::testing::WhenShown(d.dialog, [&] {
            ui::testing::SaveScreenshot(d.dialog, d.name);
            ui::testing::PressKey(WXK_ESCAPE);
        });
        EXPECT_EQ(d.dialog->DoModal(), IDCANCEL);
    }

    // The name box has the focus; a typed name enables OK and Enter takes it.
    CNewEdgeDlg typed;
    typed.m_nMode = 3;
    ui::testing::WhenShown(&typed, [&] {
        for (int key : {'H', 'O', 'S', 'T'}) ui::testing::PressKey(key);
        // Pressed keys arrive through the event loop, not at once. Enter sent before the name was
        // processed would meet a disabled OK and leave the dialog open.
        ui::testing::RunUntil([&] { return typed.GetDlgItem(IDOK)->IsEnabled(); }, 3);
        ui::testing::PressKey(WXK_RETURN);
    });
    EXPECT_EQ(typed.DoModal(), IDOK);
    // Compared in lower case, so the test does not depend on whether the key codes arrive as
    // capitals.
    EXPECT_EQ(typed.m_strName.Lower(), "host");
}

}  // namespace

namespace {

// The mask goes both ways: it names the kinds to offer before DoModal and the checked kinds after
// OK.
TEST_F(SmallDialogsTest, SupportListsTheOfferedKindsAndAnswersTheCheckedMask) {
    // Three bits give three rows, and the deleted files are expected in row 2, the last.
    const uint32_t offered = REPORT_KIND_GENERAL | REPORT_KIND_TRANSFER | REPORT_KIND_DELETED_FILES;
    struct Case {
        const char* name;
        // Takes the concrete dialog and not ui::Dialog, since the answers need its report list.
        std::function<void(CSupportDlg&)> answer;
        int result;
        uint32_t mask;
    };
    const Case cases[] = {
        {"none checked", [](CSupportDlg& d) { d.SendCommand(IDOK); }, IDOK, 0},
        {"one checked",
         [](CSupportDlg& d) {
             d.m_reportList.CheckItem(2, true);
             d.SendCommand(IDOK);
         },
         IDOK, REPORT_KIND_DELETED_FILES},
        {"cancel",
         [](CSupportDlg& d) {
             // A row is checked before the cancel to show that the mask is rewritten only by OK:
             // it still holds the three offered kinds and not just the first.
             d.m_reportList.CheckItem(0, true);
             d.SendCommand(IDCANCEL);
         },
         IDCANCEL, offered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSupportDlg dialog;
        dialog.SetReportMask(offered);
        // The hook's argument is ignored because it is typed as the base class; the lambda uses
        // the captured `dialog` to reach the list and the warning.
        Outcome run = RunDialog(dialog, IDD_SUPPORT, [&](ui::Dialog&) {
            EXPECT_EQ(dialog.GetTitle(), "Support");
            // ASSERT leaves just this lambda, not the test. With a wrong row count the answer is
            // not run, the dialog stays unanswered and the result check below fails as well, with
            // -5.
            ASSERT_EQ(dialog.m_reportList.GetItemCount(), 3);
            for (int row = 0; row < 3; ++row) EXPECT_FALSE(dialog.m_reportList.IsItemChecked(row));
            // Each row carries its report bit as item data, so the mask does not have to be worked
            // out from row numbers.
            EXPECT_EQ(dialog.m_reportList.GetItemData(2), REPORT_KIND_DELETED_FILES);
            EXPECT_TRUE(dialog.m_warning.GetLabelText().StartsWith("Warning!\n\n"));
            EXPECT_EQ(dialog.m_warning.GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
            // Compared with the system's own colour, so the test holds under different desktop
            // themes.
            EXPECT_EQ(dialog.m_warning.GetBackgroundColour(),
                      wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK));
            c.answer(dialog);
        });
        EXPECT_EQ(run.result, c.result);
        EXPECT_TRUE(run.messages.empty());
        EXPECT_EQ(dialog.GetReportMask(), c.mask);
    }
}

TEST_F(SmallDialogsTest, OnTheScreenSupportIsTakenByEnter) {
    CSupportDlg dialog;
    dialog.SetReportMask(REPORT_KIND_GENERAL | REPORT_KIND_TRANSFER);
    ui::testing::WhenShown(&dialog, [&] {
        ui::testing::SaveScreenshot(&dialog, "support");
        // Two kinds are offered here, so row 1 is the transfer report.
        dialog.m_reportList.CheckItem(1, true);
        // Puts the focus on the button, so that Enter presses OK instead of going to the list.
        dialog.GetDlgItem(IDOK)->SetFocus();
        ui::testing::PressKey(WXK_RETURN);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetReportMask(), static_cast<uint32_t>(REPORT_KIND_TRANSFER));
}

}  // namespace
