// The small dialogs the job commands share, on the screen: the abort
// confirmation, the action results and the center platform chooser, built,
// filled and answered through the hook and through the keyboard.
#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "joblists/abort_dlg.h"
#include "joblists/command_error.h"
#include "shell/controller_platform.h"
#include "ui/testing/modal_hook.h"

namespace {

using ui::testing::GuiTest;
using ui::testing::PressKey;
using ui::testing::WhenShown;

// The tests start as the J-5 edition. The edition is a process-wide global, so TearDown resets the
// globals to keep it from reaching the next test.
class SharedDialogsTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        g_consoleGlobals.appType = kEditionJ5;
    }
    void TearDown() override { InitConsoleGlobals(); }
};

// The cast is unchecked: the dialog must be an abort confirmation whose controls exist, so this is
// called from callbacks that run while the dialog is open.
wxTextCtrl* ReasonOf(ui::Dialog& dialog) {
    return static_cast<wxTextCtrl*>(dialog.GetDlgItem(IDC_ABORT_REASON));
}

// Reads the cells as the list shows them, which can differ from the stored results. No rows give
// an empty vector.
std::vector<std::vector<std::string>> RowsOf(ui::Dialog& dialog) {
    auto* list = static_cast<wxListCtrl*>(dialog.GetDlgItem(IDC_COMMAND_RESULTS));
    std::vector<std::vector<std::string>> rows;
    for (long row = 0; row < list->GetItemCount(); ++row) {
        std::vector<std::string> cells;
        for (int column = 0; column < list->GetColumnCount(); ++column) {
            cells.push_back(list->GetItemText(row, column).utf8_string());
        }
        rows.push_back(cells);
    }
    return rows;
}

bool IsChecked(ui::Dialog& dialog, int id) {
    return static_cast<wxRadioButton*>(dialog.GetDlgItem(id))->GetValue();
}

TEST_F(SharedDialogsTest, AbortReasonComesBackAsTheOperatorLeftIt) {
    // OK returns the text exactly as typed, with outer blanks kept and an empty reason accepted.
    // Cancel drops the typed text and keeps the preset.
    const struct {
        const char* typed;  // null: the reason is left alone
        int answer;
        const char* reason;
    } cases[] = {
        {"  disk full ", IDOK, "  disk full "},
        {"", IDOK, ""},
        {nullptr, IDOK, "J5-E-Aborted by user command"},
        {"never sent", IDCANCEL, "J5-E-Aborted by user command"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.typed ? c.typed : "(untouched)") << " " << c.answer);
        ui::ModalHook hook;
        CString question, preset, title;
        // Must be set up before DoModal, which runs the handler while the dialog is open. The
        // handler only records what it sees; the checks follow once DoModal has returned.
        hook.AnswerDialog(IDD_ABORT_DLG, [&](ui::Dialog& dialog) {
            title = dialog.GetTitle();
            // GetLabelText strips shortcut markers, so the name comes back whole only if the
            // dialog escaped its ampersand. Unescaped, "R&D" would read "RD".
            question =
                static_cast<wxStaticText*>(dialog.GetDlgItem(IDC_ABORT_QUESTION))->GetLabelText();
            preset = ReasonOf(dialog)->GetValue();
            if (c.typed != nullptr) ReasonOf(dialog)->SetValue(wxString::FromUTF8(c.typed));
            // The command ends the dialog the way its button would. DoModal therefore returns
            // c.answer and not the 0 returned below.
            dialog.SendCommand(c.answer);
            return 0;
        });
        CAbortDlg abort;
        abort.m_question = "abort R&D nightly";
        abort.m_reason = "J5-E-Aborted by user command";
        EXPECT_EQ(abort.DoModal(), c.answer);
        EXPECT_EQ(title, "Abort Confirmation");
        EXPECT_EQ(question, "abort R&D nightly") << "the ampersand is the job's own";
        EXPECT_EQ(preset, "J5-E-Aborted by user command");
        EXPECT_EQ(abort.m_reason.utf8_string(), c.reason);
    }
}

TEST_F(SharedDialogsTest, AbortByTheKeyboard) {
    CAbortDlg confirmed;
    confirmed.m_question = "abort job 12";
    confirmed.m_reason = "QMT-E-Aborted by user command";
    // DoModal blocks until the dialog closes, so the keys are arranged beforehand and pressed once
    // it is on the screen.
    WhenShown(&confirmed, [&] {
        ui::testing::SaveScreenshot(&confirmed, "abort_confirmation");
        ReasonOf(confirmed)->SetFocus();
        // With the preset selected, the first key replaces it. Otherwise the typed word would be
        // mixed into the old reason.
        ReasonOf(confirmed)->SelectAll();
        // Key codes name the keys, not the characters. Pressed without Shift they type "late".
        for (int key : {'L', 'A', 'T', 'E'}) PressKey(key);
        PressKey(WXK_RETURN);
    });
    EXPECT_EQ(confirmed.DoModal(), IDOK);
    EXPECT_EQ(confirmed.m_reason, "late");

    CAbortDlg cancelled;
    cancelled.m_reason = "kept";
    WhenShown(&cancelled, [&] {
        ReasonOf(cancelled)->SetFocus();
        PressKey('X');
        PressKey(WXK_ESCAPE);
    });
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(cancelled.m_reason, "kept");
}

TEST_F(SharedDialogsTest, ActionErrorListsEveryResult) {
    CCommandError results;
    results.AddResult("abort", "J-1", "Operation succeeded");
    results.AddResult("abort", "J-2", "Job is not running.\nNothing to abort.");
    std::vector<std::vector<std::string>> shown;
    std::vector<std::string> titles;
    WhenShown(&results, [&] {
        // Added while the dialog is already open: the row has to appear in the list at once, next
        // to the two added before.
        results.AddResult("hold", "J-3", "Access denied");
        auto* list = static_cast<wxListCtrl*>(results.GetDlgItem(IDC_COMMAND_RESULTS));
        for (int column = 0; column < list->GetColumnCount(); ++column) {
            wxListItem item;
            // GetColumn fills in only what the mask asks for, so without the text flag the title
            // would stay empty.
            item.SetMask(wxLIST_MASK_TEXT);
            list->GetColumn(column, item);
            titles.push_back(item.GetText().utf8_string());
        }
        shown = RowsOf(results);
        ui::testing::SaveScreenshot(&results, "action_error");
        PressKey(WXK_RETURN);
    });
    EXPECT_EQ(results.DoModal(), IDOK);
    EXPECT_EQ(results.GetTitle(), "Action Error");
    EXPECT_EQ(titles, (std::vector<std::string>{"Command", "Job Id", "Result"}));
    // A list cell has one line, so the line break in the second result is shown as a space. The
    // stored result keeps it, as the last check on GetResults shows.
    EXPECT_EQ(shown, (std::vector<std::vector<std::string>>{
                         {"abort", "J-1", "Operation succeeded"},
                         {"abort", "J-2", "Job is not running. Nothing to abort."},
                         {"hold", "J-3", "Access denied"},
                     }));
    ASSERT_EQ(results.GetResults().size(), 3u);
    EXPECT_EQ(results.GetResults()[1].text, "Job is not running.\nNothing to abort.");

    ui::ModalHook hook;
    hook.AnswerDialog(IDD_COMMAND_ERROR, [](ui::Dialog& dialog) {
        dialog.SendCommand(IDOK);
        return 0;
    });
    // With no results at all the dialog still opens and closes with OK.
    CCommandError empty;
    EXPECT_EQ(empty.DoModal(), IDOK);
}

TEST_F(SharedDialogsTest, PlatformChooserHoldsTheChoice) {
    const struct {
        int edition;
        const char* title;
    } editions[] = {{kEditionJ5, "Center Platform"}, {kEditionQMT, "Controller Platform"}};
    for (const auto& e : editions) {
        SCOPED_TRACE(e.title);
        // Set before the chooser is made, because the title depends on the edition.
        g_consoleGlobals.appType = e.edition;
        ui::ModalHook hook;
        bool windowsChecked = false;
        CString title;
        hook.AnswerDialog(IDD_CONTROLLER_PLATFORM, [&](ui::Dialog& dialog) {
            title = dialog.GetTitle();
            windowsChecked = IsChecked(dialog, IDC_PLATFORM_WINDOWS);
            // Setting a radio button from code sends no event in wxWidgets, so the choice has to
            // be read from the buttons when OK is handled.
            static_cast<wxRadioButton*>(dialog.GetDlgItem(IDC_PLATFORM_UNIX))->SetValue(true);
            dialog.SendCommand(IDOK);
            return 0;
        });
        CControllerPlatform chooser;
        // Windows is not the default, so finding it checked proves that the member was carried
        // into the dialog. The Unix answer then proves the way back.
        chooser.m_platform = kControllerPlatformWindows;
        EXPECT_EQ(chooser.DoModal(), IDOK);
        EXPECT_EQ(title, e.title);
        EXPECT_TRUE(windowsChecked);
        EXPECT_EQ(chooser.m_platform, kControllerPlatformUnix);
    }

    // Alt with a choice's letter sets it; Enter takes it, Escape leaves the
    // member as it was.
    CControllerPlatform chooser;
    EXPECT_EQ(chooser.m_platform, kControllerPlatformUnix);
    WhenShown(&chooser, [&] {
        ui::testing::SaveScreenshot(&chooser, "controller_platform");
        PressKey('W', wxMOD_ALT);
        PressKey(WXK_RETURN);
    });
    EXPECT_EQ(chooser.DoModal(), IDOK);
    EXPECT_EQ(chooser.m_platform, kControllerPlatformWindows);
    // The same chooser is shown again and now starts from Windows. Alt+U moves the choice to Unix,
    // but Escape discards it, so the member still says Windows.
    WhenShown(&chooser, [&] {
        PressKey('U', wxMOD_ALT);
        PressKey(WXK_ESCAPE);
    });
    EXPECT_EQ(chooser.DoModal(), IDCANCEL);
    EXPECT_EQ(chooser.m_platform, kControllerPlatformWindows);
}

}  // namespace
