// The job lists' "Filter By..." and "Hold Job" dialogs under X.
#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/stattext.h>

#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "joblists/filter_by_dlg.h"
#include "joblists/hold_dialog.h"
#include "shell/communication.h"

namespace {

using ui::testing::GuiTest;
using ui::testing::PressKey;
using ui::testing::WhenShown;

// Runs the real dialogs modally and works their controls from inside. Each test queues a lambda
// with WhenShown and then calls DoModal, which runs the lambda once the dialog is up and returns
// when a command or key ends it. What the lambda sees is kept in locals and checked afterwards.
// The dialogs share the fixture's communication object, reached through the console globals, for
// the center's time and zone.
class JobListDialogsTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        // A skip in the base SetUp returns from that function only, so it has to be tested for
        // here before going on.
        if (IsSkipped()) return;
        g_consoleGlobals.appType = kEditionJ5;
        g_consoleGlobals.captureMessages = 1;
        communication_.m_controllerTime = static_cast<int>(time(nullptr));
        // 781 stands for an unknown zone, which is why the hold note below ends without a GMT
        // bracket.
        communication_.m_minutesFromGmt = 781;
        g_consoleGlobals.pCommunication = &communication_;
    }
    void TearDown() override { InitConsoleGlobals(); }
    CCommunication communication_;
};

TEST_F(JobListDialogsTest, FilterByTakesTheTypedPatternFirst) {
    FilterByDlg dialog;
    CStringArray history;
    history.push_back("sat*");
    history.push_back("edge?");
    dialog.SetSatList(&history);
    dialog.SetFilter("edge?");
    std::vector<std::string> items;
    // Queued before DoModal, which blocks until the dialog ends; the locals captured by reference
    // are still alive then.
    WhenShown(&dialog, [&] {
        ui::testing::SaveScreenshot(&dialog, "filter_by");
        auto* combo = static_cast<wxComboBox*>(dialog.GetDlgItem(IDC_FILTER_BY_COMBO));
        for (unsigned n = 0; n < combo->GetCount(); ++n)
            items.push_back(combo->GetString(n).utf8_string());
        EXPECT_EQ(combo->GetValue(), "edge?");
        combo->SetValue("new*");
        dialog.SendCommand(IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // The preset filter was already in the history, so opening the dialog added no third item.
    EXPECT_EQ(items, (std::vector<std::string>{"sat*", "edge?"}));
    EXPECT_EQ(dialog.GetFilter(), "new*");
    ASSERT_EQ(dialog.GetSatList().size(), 3u);
    EXPECT_EQ(dialog.GetSatList()[0], "new*");
    EXPECT_EQ(dialog.GetSatList()[1], "sat*");
}

TEST_F(JobListDialogsTest, HoldRefusesAPastTimeAndStaysOpen) {
    // Noon on the center's clock: an hour before it is still today, which
    // the date picker (it starts at the center's today) can show.
    const int kNoon = 12 * 3600 - communication_.m_minutesFromGmt * 60;
    // Dividing by 86400 and multiplying back drops the time of day, so the value does not depend
    // on the hour at which the test runs.
    communication_.m_controllerTime = static_cast<int>(time(nullptr) / 86400 * 86400 + kNoon);
    CHoldDialog dialog;
    bool refused = false;
    CString note;
    WhenShown(&dialog, [&] {
        ui::testing::SaveScreenshot(&dialog, "hold_job");
        note = static_cast<wxStaticText*>(dialog.GetDlgItem(IDC_HOLD_NOTE))->GetLabel();
        // The pickers start at the center's time; an hour before it is
        // refused, the dialog stays.
        wxDateTime start = dialog.DatePicker().GetValue();
        // Day and clock sit in two pickers; they are joined into one value first, so that taking
        // off an hour also changes the day when it crosses midnight.
        const wxDateTime clock = dialog.TimePicker().GetValue();
        start.SetHour(clock.GetHour());
        start.SetMinute(clock.GetMinute());
        start.SetSecond(clock.GetSecond());
        wxDateTime past = start - wxTimeSpan::Hours(1);
        dialog.DatePicker().SetValue(past);
        dialog.TimePicker().SetValue(past);
        dialog.SendCommand(IDOK);
        // Captured messages land in lastMessage, so the refusal can be read here while the dialog
        // is still open.
        refused = !dialog.IsEnded() &&
                  g_consoleGlobals.lastMessage.Contains("This time has already passed!");
        wxDateTime later = start + wxTimeSpan::Days(1);
        dialog.DatePicker().SetValue(later);
        dialog.TimePicker().SetValue(later);
        dialog.SendCommand(IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // Had the first OK been accepted, DoModal would have returned IDOK as well; this flag is what
    // tells the two apart.
    EXPECT_TRUE(refused) << g_consoleGlobals.lastMessage;
    EXPECT_EQ(note, "Note: time refers to the time on the Center ");
    // The accepted time is one day after the start, checked with an hour's leeway on either side.
    EXPECT_GT(dialog.m_holdTime, communication_.m_controllerTime + 23 * 3600);
    EXPECT_LE(dialog.m_holdTime, communication_.m_controllerTime + 25 * 3600);
}

TEST_F(JobListDialogsTest, SubmitModeRenamesTheLabelAndTitle) {
    CHoldDialog dialog;
    dialog.SetAsSubmitAtDlg();
    CString title, label;
    WhenShown(&dialog, [&] {
        ui::testing::SaveScreenshot(&dialog, "submit_and_hold_job");
        title = dialog.GetTitle();
        label = dialog.GetDlgItem(IDC_HOLD_LABEL)->GetLabel();
        PressKey(WXK_ESCAPE);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(title, "Submit And Hold Job");
    // GetLabel keeps the ampersand that marks the access key, so the expected text has it too.
    EXPECT_EQ(label, "&Submit And Hold Until:");
}

}  // namespace
