// The rollback property sheet on the screen: pages, tab titles and help
// ids by mode, Help and OK, the start page kept by the document, the
// General page's fields and run-time warning, the Execution page's boxes,
// and the Edge Information page without an override.
#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/combo.h>
#include <wx/datectrl.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "baselib/registry.h"
#include "conf_keys.h"
#include "controls/resource_loader.h"
#include "core/shell/console_globals.h"
#include "distributions/doc.h"
#include "gui_test.h"
#include "job_doc_fixture.h"
#include "jobdef/replication_doc.h"
#include "plantables.h"
#include "rollbacks/dist_doc.h"
#include "rollbacks/doc.h"
#include "rollbacks/prop_sheet.h"
#include "rollbacks/submit_dlg.h"
#include "text_fit.h"

namespace {

using conftest::Text;

namespace fs = std::filesystem;

// Tries the integer getter first and the boolean one after it, since the tests read both kinds of
// field. A result of -99 means that neither getter succeeded.
int Int(conf_handle* handle, int32_t key) {
    int32_t value = -99;
    if (!conf_get_int_field_by_const(handle, key, &value))
        conf_get_bool_field_by_const(handle, key, &value);
    return value;
}
// The big icon is the resource's 32x32 picture.
bool SameIcon(const wxIcon& shown, int id) {
    // The pictures are compared pixel by pixel. An icon that did not load makes the answer false,
    // so two failed loads do not count as equal.
    const wxIcon resource = CResourceLoader().LoadIcon(id, 32, 32, LR_DEFAULTCOLOR);
    if (!shown.IsOk() || !resource.IsOk()) return false;
    const wxImage a = wxBitmap(shown).ConvertToImage();
    const wxImage b = wxBitmap(resource).ConvertToImage();
    // The sizes are compared first because std::equal takes its length from the first picture
    // alone and would otherwise run past a smaller second one. wxImage keeps three bytes a pixel,
    // so a 32x32 icon is 3072 bytes; transparency is stored apart and is not compared.
    return a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
}
// A control that is missing or is not a text field counts as not writable.
bool Writable(wxWindow* page, int id) {
    auto* edit = dynamic_cast<wxTextCtrl*>(page->FindWindow(id));
    return edit != nullptr && edit->IsEditable();
}
bool Checked(wxWindow* page, int id) {
    auto* box = dynamic_cast<wxCheckBox*>(page->FindWindow(id));
    return box != nullptr && box->GetValue();
}

// Runs the sheets as real windows over the documents of the job fixture. It needs a display and
// skips the test when there is none.
class RollbackSheetTest : public jobtest::JobDocFixture {
  protected:
    // GTEST_SKIP and ASSERT_TRUE return from this function alone, so a derived SetUp has to look
    // at IsSkipped before it goes on. The display is checked before the toolkit is started, and
    // the base SetUp runs before dir_ and communication_ are used.
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY";
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        JobDocFixture::SetUp();
        const std::string j5 = dir_.file("J5");
        SetText("SOFTWARE\\Vantorix\\J5", "RootDir", j5);
        fs::create_directories(j5 + "/temp");
        communication_->m_offline = TRUE;
    }
    // Writes the registry switch for the trace page as a 4-byte DWORD. It has to be set before the
    // sheet is built, as the pages are chosen at that time.
    static void SetTrace(bool on) {
        const int32_t flag = on ? 1 : 0;
        ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix\\J5", "TraceRollbackFlag", REG_DWORD,
                                        &flag, sizeof flag, REG_ROOT_LOCAL_MACHINE, 0),
                  1);
    }
    // Reads the captions from the book control itself, so the sheet's window must have been
    // created first.
    static std::vector<std::string> Tabs(CRollbackPropertySheet& sheet) {
        std::vector<std::string> tabs;
        for (size_t i = 0; i < sheet.GetBookCtrl()->GetPageCount(); ++i)
            tabs.push_back(sheet.GetBookCtrl()->GetPageText(i).ToStdString());
        return tabs;
    }
    // Waits up to 5 seconds for the window to appear. The assertion returns from this helper and
    // not from the test that called it, though the failure is still recorded.
    void Show(wxWindow& window) {
        window.Show();
        ASSERT_TRUE(ui::testing::RunUntil([&] { return window.IsShownOnScreen(); }, 5));
    }
};

// Pages and their tab titles by mode; the trace page with its switch, help
// id 0; Help in the Apply button's place.
TEST_F(RollbackSheetTest, PagesTitlesAndHelpByMode) {
    // The override rows need an edge to edit, so one is added and made the current one. The other
    // distribution rows use the same document and differ from them by m_editing_override alone.
    CRollBackDistributionDoc distribution;
    ConfObjPosition at;
    CConfHandleObject* edge = distribution.AllocateNewSonFromEdgeHandle("e1", &at);
    ASSERT_NE(edge, nullptr);
    distribution.SetCurrentSon(edge, at);
    CRollBackDoc replication;
    const struct {
        RollbackSheetMode mode;
        bool trace;
        bool j5;  // the metabase page comes with a J5 console
        std::vector<std::string> tabs;
        std::vector<int> help;
    } rows[] = {
        {RollbackSheetMode::Replication,
         false,
         false,
         {"General", "Execution", "     On Exit     ", "Purge Policy"},
         {121, 122, 123, 126}},
        {RollbackSheetMode::Replication,
         true,
         false,
         {"General", "Trace", "Execution", "     On Exit     ", "Purge Policy"},
         {121, 0, 122, 123, 126}},
        {RollbackSheetMode::Replication,
         false,
         true,
         {"General", "Execution", "     On Exit     ", "Purge Policy", "Metabase"},
         {121, 122, 123, 126, 127}},
        {RollbackSheetMode::Distribution,
         false,
         false,
         {"General", "Center Execution", "Edge Execution", "Center Exit", "Edge Exit",
          "Purge Policy"},
         {131, 133, 133, 123, 123, 126}},
        {RollbackSheetMode::Distribution,
         false,
         true,
         {"General", "Center Execution", "Edge Execution", "Center Exit", "Edge Exit",
          "Purge Policy", "Metabase"},
         {131, 133, 133, 123, 123, 126, 127}},
        {RollbackSheetMode::Override,
         false,
         false,
         {"Edge Info", "Edge Execution", "Edge Exit"},
         {135, 122, 123}},
        {RollbackSheetMode::Override,
         false,
         true,
         {"Edge Info", "Edge Execution", "Edge Exit", "Metabase"},
         {135, 122, 123, 127}},
    };
    for (const auto& row : rows) {
        // Names the row in a failure by its first tab and the number of tabs, for example
        // "General4" for the first one.
        SCOPED_TRACE(row.tabs.front() + std::to_string(row.tabs.size()));
        SetTrace(row.trace);
        // The edition, the trace switch and the override flag are all set before the sheet gets
        // its document and adds its pages, because together they decide which pages there are. The
        // window is created last, from the pages added by then.
        g_consoleGlobals.appType = row.j5 ? kEditionJ5 : kEditionQMT;
        CRollbackPropertySheet sheet("Rollback Properties", nullptr, 0);
        if (row.mode == RollbackSheetMode::Replication) {
            sheet.SetReplicationDocument(&replication);
        } else {
            distribution.m_editing_override = row.mode == RollbackSheetMode::Override ? 1 : 0;
            sheet.SetDistributionDocument(&distribution);
        }
        sheet.SetPageDocuments();
        sheet.AddPages();
        ASSERT_TRUE(sheet.CreateSheetWindow());
        EXPECT_EQ(Tabs(sheet), row.tabs);
        std::vector<int> help;
        for (int i = 0; i < sheet.GetPageCount(); ++i) help.push_back(sheet.GetHelpIdAt(i));
        EXPECT_EQ(help, row.help);
        EXPECT_EQ(sheet.FindWindow(ID_APPLY_NOW)->GetLabel(), "&Help");
        // IsShown reports the button's own state and not whether its parent is on the screen, so
        // this works for the rows whose sheet is created but not shown.
        EXPECT_TRUE(sheet.FindWindow(wxID_OK)->IsShown());
        if (row.mode == RollbackSheetMode::Distribution) {
            Show(sheet);
            ui::testing::SaveScreenshot(&sheet, "rollback_sheet_general");
            sheet.Hide();
        }
    }
}

// View-only: OK hidden, every General field disabled or read-only; a
// replication rollback has no success definition or synchronisation.
TEST_F(RollbackSheetTest, ViewOnlyAndReplicationGeneralPage) {
    CRollBackDoc replication;
    CRollbackPropertySheet sheet("Rollback Properties", nullptr, 0);
    sheet.SetReplicationDocument(&replication);
    sheet.SetViewOnly(TRUE);
    sheet.SetPageDocuments();
    sheet.AddPages();
    ASSERT_TRUE(sheet.CreateSheetWindow());
    Show(sheet);
    EXPECT_FALSE(sheet.FindWindow(wxID_OK)->IsShown());
    wxWindow* general = sheet.GetPage(0);
    EXPECT_FALSE(general->FindWindow(IDC_RBG_SUCCESS_GROUP)->IsShown());
    EXPECT_FALSE(general->FindWindow(IDC_RBG_MIN_EDGES)->IsShown());
    EXPECT_FALSE(general->FindWindow(IDC_RBG_SYNC_PRE)->IsShown());
    // The two loops ask different questions: radio buttons, the check box and the pickers are
    // disabled, whereas text fields are made read-only, which IsEnabled would not reveal.
    for (int id : {IDC_RBG_RUN_IMMEDIATELY, IDC_RBG_RUN_ONCE, IDC_RBG_USE_PRIORITY, IDC_RBG_DATE,
                   IDC_RBG_TIME})
        EXPECT_FALSE(general->FindWindow(id)->IsEnabled()) << id;
    for (int id : {IDC_RBG_PRIORITY, IDC_RBG_RETRIES, IDC_RBG_TIMEOUT})
        EXPECT_FALSE(Writable(general, id)) << id;
    sheet.Hide();
}

// A stored Hold Until of 0 opens on Run Immediately with the pickers off;
// choosing Run Once enables them, a past time warns on leaving the page
// and is saved all the same, with Run Option 1. Unchecked priority: -1.
TEST_F(RollbackSheetTest, GeneralRunOnceInThePastWarnsAndSaves) {
    // This is the present that the page compares the run time with, at no offset from GMT. The
    // time chosen further down, 1700000000, lies 100 million seconds before it.
    communication_->m_controllerTime = 1800000000;
    communication_->m_minutesFromGmt = 0;
    CRollBackDistributionDoc distribution;
    CRollbackPropertySheet sheet("Distribution Rollback Properties", nullptr, 0);
    sheet.SetDistributionDocument(&distribution);
    sheet.SetPageDocuments();
    sheet.AddPages();
    ASSERT_TRUE(sheet.CreateSheetWindow());
    Show(sheet);
    auto* general = static_cast<CRollbackPropPageGeneral*>(sheet.GetPage(0));
    EXPECT_TRUE(
        dynamic_cast<wxRadioButton*>(general->FindWindow(IDC_RBG_RUN_IMMEDIATELY))->GetValue());
    EXPECT_FALSE(general->FindWindow(IDC_RBG_DATE)->IsEnabled());
    EXPECT_EQ(general->FindWindow(IDC_RBG_TIMEOUT_LABEL)->GetLabel(), "Edges Connection Timeout:");
    EXPECT_FALSE(Writable(general, IDC_RBG_MIN_EDGES)) << "all edges required by default";

    // Setting a wxRadioButton from code sends no event, so the handler is called by hand, as a
    // click would have done.
    dynamic_cast<wxRadioButton*>(general->FindWindow(IDC_RBG_RUN_ONCE))->SetValue(true);
    general->OnRunOption();
    EXPECT_TRUE(general->FindWindow(IDC_RBG_DATE)->IsEnabled());
    // Two invalid dates remove the picker's limits; with a lower limit in place it could refuse
    // the past date set next.
    general->DatePicker().SetRange(wxDefaultDateTime, wxDefaultDateTime);
    general->DatePicker().SetValue(wxDateTime(time_t{1700000000}));
    dynamic_cast<wxCheckBox*>(general->FindWindow(IDC_RBG_USE_PRIORITY))->SetValue(false);
    // The count before OK is also the index of the first message that OK brings up. The assertion
    // on the count comes before that index is used.
    const size_t shown = hook_.messagesShown().size();
    sheet.OnOK();
    ASSERT_GT(hook_.messagesShown().size(), shown);
    EXPECT_EQ(hook_.messagesShown()[shown].text, "Scheduled time cannot be in the past!");
    conf_handle* job = distribution.m_dist_rollback_job->GetHandle();
    EXPECT_EQ(Int(job, PLANTABLES_RUN_OPTION), 1);
    // The exact second is not checked because the date picker gives only the day and the time of
    // day comes from the other picker. What counts is that a time was stored and that it lies
    // before the controller's present.
    EXPECT_NE(Int(job, PLANTABLES_HOLD_UNTIL), 0);
    EXPECT_LT(Int(job, PLANTABLES_HOLD_UNTIL), 1800000000);
    EXPECT_EQ(Int(job, PLANTABLES_JOB_PRIORITY), -1);
}

// The run-once time reads "H:mm" and takes a typed time, steps the field
// the caret is in and keeps its time for a typed text that is none; a text
// typed into the date picker that is not a date gives it its date back and
// warns.
TEST_F(RollbackSheetTest, GeneralTimeReadsHMmAndATypedDateIsChecked) {
    CRollBackDoc replication;
    CRollbackPropertySheet sheet("Rollback Properties", nullptr, 0);
    sheet.SetReplicationDocument(&replication);
    sheet.SetPageDocuments();
    sheet.AddPages();
    ASSERT_TRUE(sheet.CreateSheetWindow());
    Show(sheet);
    auto* general = static_cast<CRollbackPropPageGeneral*>(sheet.GetPage(0));
    dynamic_cast<wxRadioButton*>(general->FindWindow(IDC_RBG_RUN_ONCE))->SetValue(true);
    general->OnRunOption();
    CClockPicker& clock = general->TimePicker();
    EXPECT_EQ(clock.GetFormat(), "H:mm");
    wxTextCtrl* field = clock.GetTextCtrl();
    // This constructor of wxDateTime takes hour, minute and second and uses today's date. The hour
    // is shown without a leading zero but the minutes with one.
    clock.SetValue(wxDateTime(7, 5, 0));
    EXPECT_EQ(field->GetValue(), "7:05");
    field->SetValue("19:45");
    EXPECT_EQ(clock.GetValue().GetHour(), 19) << "a typed time counts before it is left";
    // Makes the typed 19:45 the kept time. That is the value the picker goes back to when the
    // following text, 25:00, is taken and turns out to be no time.
    clock.TakeTypedText();
    field->SetValue("25:00");
    clock.TakeTypedText();
    EXPECT_EQ(field->GetValue(), "19:45") << "no time: the last one stays";
    // In "19:45" position 4 lies within the minutes, so a step makes 46 of 45. Position 0 lies
    // within the hours.
    field->SetInsertionPoint(4);
    clock.Step(1);
    EXPECT_EQ(field->GetValue(), "19:46");
    field->SetInsertionPoint(0);
    // Five steps go 19, 20, 21, 22, 23, 0. The minutes stay at 46, as the hours turn round without
    // carrying into anything.
    for (int i = 0; i < 5; ++i) clock.Step(1);
    EXPECT_EQ(field->GetValue(), "0:46") << "the hours turn round";
    ui::testing::SaveScreenshot(&sheet, "rollback_general_run_once");

    wxDatePickerCtrl& date = general->DatePicker();
    wxTextCtrl* typed = nullptr;
    // wxDatePickerCtrl does not hand out its text field, so the test looks for it in the combo
    // control among the picker's children.
    for (wxWindow* child : date.GetChildren()) {
        if (auto* combo = dynamic_cast<wxComboCtrl*>(child)) typed = combo->GetTextCtrl();
    }
    ASSERT_NE(typed, nullptr) << "the toolkit's date picker takes typed text";
    const wxDateTime before = date.GetValue();
    const wxString shownDate = typed->GetValue();
    // Sends the focus event straight to the text field, which does not depend on the window
    // manager moving the focus. The condition is never true, so the loop runs for the full 0.3
    // seconds and anything the handler put off gets its turn before the messages are counted.
    auto leave = [&] {
        wxFocusEvent left(wxEVT_KILL_FOCUS, typed->GetId());
        left.SetEventObject(typed);
        typed->GetEventHandler()->ProcessEvent(left);
        ui::testing::RunUntil([] { return false; }, 0.3);
    };
    const size_t shown = MessagesShown().size();
    // ChangeValue puts the text in without a text event, so the check under test is the one made
    // on leaving the field. The first round uses the picker's own text to show that leaving alone
    // does not warn.
    typed->ChangeValue(shownDate);
    leave();
    EXPECT_EQ(MessagesShown().size(), shown) << "the picker's own text is a date";
    typed->ChangeValue("next tuesday");
    leave();
    ASSERT_EQ(MessagesShown().size(), shown + 1);
    EXPECT_EQ(MessagesShown().back(), "Please enter a valid date");
    EXPECT_EQ(typed->GetValue(), shownDate);
    EXPECT_TRUE(date.GetValue().IsSameDate(before));
}

// Execution: a box is checked exactly when its timeout is above 0, and
// only a checked box's edit is writable; the sheet remembers the page it
// was left on.
TEST_F(RollbackSheetTest, ExecutionBoxesAndTheStartPage) {
    CRollBackDoc replication;
    // Key 475 feeds the timeout after the command and 445 the one before it. They are stored
    // before the sheet exists, so the page has 30 and 0 to load.
    conf_handle* handle = replication.m_rollback_context->GetHandle();
    ASSERT_TRUE(conf_set_int_field_by_const(handle, 475, 30));
    ASSERT_TRUE(conf_set_int_field_by_const(handle, 445, 0));
    CRollbackPropertySheet sheet("Rollback Properties", nullptr, 0);
    sheet.SetReplicationDocument(&replication);
    sheet.SetPageDocuments();
    sheet.AddPages();
    ASSERT_TRUE(sheet.CreateSheetWindow());
    // DoModal does not return until the sheet is closed, so the checks are handed over beforehand
    // and run while it is open. They end it themselves with EndDialog.
    ui::testing::WhenShown(&sheet, [&] {
        ASSERT_TRUE(sheet.SetActivePage(1));
        wxWindow* execution = sheet.GetPage(1);
        EXPECT_TRUE(Checked(execution, IDC_RBE_POST_TIMEOUT_ON));
        EXPECT_TRUE(Writable(execution, IDC_RBE_POST_TIMEOUT));
        EXPECT_FALSE(Checked(execution, IDC_RBE_PRE_TIMEOUT_ON));
        EXPECT_FALSE(Writable(execution, IDC_RBE_PRE_TIMEOUT));
        sheet.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    // Index 1 is the Execution page, after General at 0. The sheet was cancelled, so the page is
    // remembered without an OK.
    EXPECT_EQ(replication.m_last_page, 1);
}

// Without an override being edited the Edge Information page shows the
// initialisation error and the sheet closes as cancelled.
TEST_F(RollbackSheetTest, EdgeInformationWithoutAnOverrideClosesTheSheet) {
    CRollBackDistributionDoc distribution;
    // Override mode is switched on but no current edge is set, which is the state the page must
    // refuse.
    distribution.m_editing_override = 1;
    CRollbackPropertySheet sheet("Edge Override Properties", nullptr, 0);
    sheet.SetDistributionDocument(&distribution);
    sheet.SetPageDocuments();
    sheet.AddPages();
    // The callback does nothing, so the cancelled result is not produced by the test pressing a
    // button.
    ui::testing::WhenShown(
        &sheet, [] {}, 10);
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    std::string shown;
    // The messages are joined and searched, so the test holds even if others are shown beside the
    // expected one.
    for (const CString& text : MessagesShown()) shown += text.ToStdString() + "|";
    EXPECT_NE(shown.find("Error in initializing a rollback job properties."), std::string::npos)
        << shown;
}

// The metabase page of a distribution rollback edits the settings for all
// edges; of an override, that override's only.
TEST_F(RollbackSheetTest, MetabasePageEditsTheConfigurationOfTheMode) {
    // The metabase page is there only in this edition. The setting is global and outlives the
    // test, which is why the last line puts the other one back.
    g_consoleGlobals.appType = kEditionJ5;
    CRollBackDistributionDoc distribution;
    ConfObjPosition at;
    CConfHandleObject* edge = distribution.AllocateNewSonFromEdgeHandle("e1", &at);
    ASSERT_NE(edge, nullptr);
    distribution.SetCurrentSon(edge, at);
    conf_handle* defaults = distribution.m_edge_defaults->GetHandle();
    // Each pass expects the box to be checked before it clears it. The override is edited first;
    // had that written to the defaults, or did the second pass open the override again, the box
    // would already be clear and the second pass would fail.
    for (int editingOverride : {1, 0}) {
        SCOPED_TRACE(editingOverride);
        distribution.m_editing_override = editingOverride;
        CRollbackPropertySheet sheet("Rollback Properties", nullptr, 0);
        sheet.SetDistributionDocument(&distribution);
        sheet.SetPageDocuments();
        sheet.AddPages();
        ASSERT_TRUE(sheet.CreateSheetWindow());
        Show(sheet);
        // The metabase page comes last in both modes, but at another index: an override has fewer
        // pages than a distribution.
        const int last = sheet.GetPageCount() - 1;
        ASSERT_TRUE(sheet.SetActivePage(last));
        auto* page = static_cast<CIISRollbackPropPage*>(sheet.GetPage(last));
        auto* box = dynamic_cast<wxCheckBox*>(page->FindWindow(IDC_RB_START_APP_POOL));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->GetValue());
        box->SetValue(false);
        page->OnOK();
        sheet.Hide();
    }
    EXPECT_EQ(Int(edge->GetHandle(), kKeyRollbackStartAppPool), 0);
    EXPECT_EQ(Int(defaults, kKeyRollbackStartAppPool), 0);
    // The web site switch was left alone, so it must still hold its 1 after the page was saved.
    EXPECT_EQ(Int(edge->GetHandle(), kKeyRollbackStartWebSite), 1);
    g_consoleGlobals.appType = kEditionQMT;
}

// ---- The submission dialog ----

class RollbackDialogTest : public RollbackSheetTest {
  protected:
    // Prepares a replication and a distribution, each with a rollback document that points at it,
    // and replaces the property sheet with a function the tests steer.
    void SetUp() override {
        RollbackSheetTest::SetUp();
        // A skip in the base SetUp returns from that function only. Without this check the lines
        // below would use objects that were not set up.
        if (IsSkipped()) return;
        fake_.connected = true;
        communication_->m_schedulerConnected = TRUE;
        // The sort order is kept outside the dialog and survives it, so a sort made by one test
        // would otherwise change the row order in the next.
        RollbackEdgeSortState() = RollbackSortState{};
        // Takes the place of the property sheet: it records the edit flag, lets sheetAction_ make
        // the changes a person would make, and returns sheetResult_ as the button pressed. The
        // function holds a pointer to this fixture, so it has to be taken out again before the
        // fixture goes.
        previousRunner_ = SetRollbackSheetRunner([this](CRollBackSubmitDlg& d, BOOL edit) {
            sheetRuns_.push_back(edit);
            if (sheetAction_) sheetAction_(d);
            return sheetResult_;
        });
        ASSERT_TRUE(original_.GetDataFromBuffer(nullptr, TRUE));
        original_.m_job_name = "nightly";
        original_.m_is_upload = 1;
        original_.m_user_name = "op";
        original_.m_password = "pw";
        SetRunOption(original_.m_context->GetHandle(), 2);
        replication_.m_orig_job_doc = &original_;

        // The buffers are passed as writable character pointers, so the texts live in local
        // strings that last until the call is over.
        std::string e1 = "[Replication]\nRemote node=e1\n", e2 = "[Replication]\nRemote node=e2\n",
                    e3 = "[Replication]\nRemote node=e3\n";
        char* sons[] = {e1.data(), e2.data(), e3.data()};
        ASSERT_TRUE(distribution_.GetDataFromBuffer(nullptr, "[Replication]\n", sons, 3, TRUE));
        SetRunOption(distribution_.m_sprd_context->GetHandle(), 2);
        // The null pointer ends the list of hosts. The names are the same as the remote nodes of
        // the three configurations above, so every edge listed has its configuration.
        const char* hosts[] = {"e1", "e2", "e3", nullptr};
        ASSERT_TRUE(conf_set_ml_string_field_by_const(distribution_.m_sprd_context->GetHandle(),
                                                      802, const_cast<char**>(hosts), nullptr));
        rollback_.m_orig_dist_doc = &distribution_;
    }
    // previousRunner_ is filled in by SetUp only when the test is not skipped. Putting it back
    // after a skip would install an empty function.
    void TearDown() override {
        if (!IsSkipped()) SetRollbackSheetRunner(std::move(previousRunner_));
        RollbackSheetTest::TearDown();
    }
    static void SetRunOption(conf_handle* handle, int option) {
        ASSERT_TRUE(conf_set_int_field_by_const(handle, PLANTABLES_RUN_OPTION, option));
    }
    // Runs the dialog of the mode in the hook with `act` on it.
    int Run(int mode, const std::function<void(CRollBackSubmitDlg&)>& act) {
        CRollBackSubmitDlg dialog;
        dialog.m_mode = mode;
        dialog.m_job_id = "J-1";
        if (mode == 153 || mode == 154) dialog.m_data = &replication_;
        if (mode == 155 || mode == 156) dialog.m_dist_data = &rollback_;
        hook_.AnswerDialog(IDD_ROLLBACK_SUBMIT, [&](ui::Dialog& shown) {
            auto& d = static_cast<CRollBackSubmitDlg&>(shown);
            act(d);
            return -5;
        });
        return dialog.DoModal();
    }
    static bool Shown(wxWindow& d, int id) {
        return d.FindWindow(id) != nullptr && d.FindWindow(id)->IsShown();
    }
    // The buttons are brought up to date first, so that the answer reflects what the test has just
    // put into the fields.
    static bool Enabled(CRollBackSubmitDlg& d, int id) {
        d.UpdateButtons();
        return d.FindWindow(id) != nullptr && d.FindWindow(id)->IsEnabled();
    }
    // As setting the radio from code sends no event, OnRadio is called to enable and clear the
    // fields that go with the choice.
    static void Choose(CRollBackSubmitDlg& d, int id) {
        dynamic_cast<wxRadioButton*>(d.FindWindow(id))->SetValue(true);
        d.OnRadio();
    }
    // Goes through every row and also clears those not asked for, so an earlier selection does not
    // remain. The numbers are positions in the list as shown now, after any sorting or removal.
    static void Select(CRollBackSubmitDlg& d, std::vector<int> rows) {
        for (int i = 0; i < d.EdgeList()->GetItemCount(); ++i)
            d.EdgeList()->SetItemState(
                i, std::find(rows.begin(), rows.end(), i) != rows.end() ? wxLIST_STATE_SELECTED : 0,
                wxLIST_STATE_SELECTED);
    }
    static std::vector<std::string> Rows(CRollBackSubmitDlg& d) {
        std::vector<std::string> rows;
        for (int i = 0; i < d.EdgeList()->GetItemCount(); ++i)
            rows.push_back(d.EdgeList()->GetItemText(i, 1).ToStdString());
        return rows;
    }
    // The item has to ask for its image through the mask, otherwise GetItem does not fill it in.
    // In these tests image 0 marks an edge with an override and 1 an edge without.
    static int Image(CRollBackSubmitDlg& d, int row) {
        wxListItem item;
        item.SetId(row);
        item.SetColumn(0);
        item.SetMask(wxLIST_MASK_IMAGE);
        d.EdgeList()->GetItem(item);
        return item.GetImage();
    }

    // Members are destroyed in reverse order, so replication_ goes before the original_ it points
    // to, and rollback_ before distribution_.
    CReplicationDoc original_;
    CRollBackDoc replication_;
    CDistributionDoc distribution_;
    CRollBackDistributionDoc rollback_;
    RollbackSheetRunner previousRunner_;
    std::vector<BOOL> sheetRuns_;
    std::function<void(CRollBackSubmitDlg&)> sheetAction_;
    int sheetResult_ = IDOK;
};

// Each mode's title, the controls it shows and its Cancel text.
TEST_F(RollbackDialogTest, ModesTitlesAndControls) {
    const struct {
        int mode;
        const char* title;
        bool list, submit;
        const char* cancel;
    } rows[] = {
        {153, "Rollback Job [J-1] - of Job []", false, false, "&Close"},
        {154, "Rollback Definition of Job [J-1]", false, true, "&Cancel"},
        {155, "Rollback Job [J-1] - of Distribution Job []", true, false, "&Close"},
        {156, "Rollback Definition of Distribution Job [J-1]", true, true, "&Cancel"},
    };
    for (const auto& row : rows) {
        // Names the mode in any failure, as the checks below are the same for all four.
        SCOPED_TRACE(row.mode);
        Run(row.mode, [&](CRollBackSubmitDlg& d) {
            EXPECT_EQ(d.GetTitle(), row.title);
            EXPECT_EQ(Shown(d, IDC_RB_LIST), row.list);
            EXPECT_EQ(Shown(d, IDC_RB_OVERRIDE), row.list);
            EXPECT_EQ(Shown(d, IDC_RB_SUBMIT), row.submit);
            EXPECT_EQ(Shown(d, IDC_RB_DEFAULTS), row.submit);
            EXPECT_EQ(d.FindWindow(IDCANCEL)->GetLabel(), row.cancel);
            EXPECT_TRUE(
                SameIcon(d.GetIcon(), row.list ? IDI_ROLLBACK_DISTRIBUTION : IDI_ROLLBACK_JOB));
            // The definition takes the name and the user from the original job, here "nightly" and
            // "op", and adds the job id in brackets to the name.
            if (row.mode == 154) {
                EXPECT_EQ(d.m_name, "Rollback Definition of Job [nightly] (J-1)");
                EXPECT_EQ(d.m_user, "op");
                EXPECT_TRUE(Enabled(d, IDC_RB_SUBMIT));
            }
            if (row.mode == 156) {
                EXPECT_EQ(Rows(d), (std::vector<std::string>{"e1", "e2", "e3"}));
                d.Show();
                ui::testing::RunUntil([&] { return d.IsShownOnScreen(); }, 5);
                ui::testing::SaveScreenshot(&d, "rollback_submit_distribution");
                d.Hide();
            }
        });
    }
}

// The radios: absolute enables the pickers and zeroes the relative time,
// relative the number fields; a job run at once offers all three points
// too; a view changes nothing.
TEST_F(RollbackDialogTest, RadiosForEveryScheduleAndAView) {
    Run(154, [&](CRollBackSubmitDlg& d) {
        EXPECT_EQ(d.m_rollback_kind, kRollbackAllRecorded);
        // The hours and minutes are typed after the choice, since it is the choice that makes
        // these fields writable. The days are left untouched and come out as 00.
        Choose(d, IDC_RB_RELATIVE);
        EXPECT_TRUE(Writable(&d, IDC_RB_DAYS));
        EXPECT_FALSE(d.FindWindow(IDC_RB_DATE)->IsEnabled());
        dynamic_cast<wxTextCtrl*>(d.FindWindow(IDC_RB_HOURS))->SetValue("2");
        dynamic_cast<wxTextCtrl*>(d.FindWindow(IDC_RB_MINUTES))->SetValue("30");
        EXPECT_EQ(d.BuildRollbackTime(), "-00 days 02 hours 30 minutes");
        Choose(d, IDC_RB_ABSOLUTE);
        EXPECT_TRUE(d.FindWindow(IDC_RB_DATE)->IsEnabled());
        EXPECT_FALSE(Writable(&d, IDC_RB_DAYS));
        // The 2 hours typed before must be gone once the point is absolute. Of the absolute text
        // only the length is checked, as the test has not set the pickers' time.
        EXPECT_EQ(d.m_hours, 0);
        EXPECT_EQ(d.BuildRollbackTime().length(), 14u);
        // A stored point of six impossible fields leaves the pickers alone.
        const CString before = d.BuildRollbackTime();
        // Month 13 and hour 24 do not exist. The text still counts as absolute, so the radio
        // follows it, while the time built from the pickers is the same as before.
        EXPECT_EQ(d.ParseRollbackTime("13132026240000", kRollbackAllRecorded), kRollbackAbsolute);
        EXPECT_EQ(d.BuildRollbackTime(), before);
        dynamic_cast<wxTextCtrl*>(d.FindWindow(IDC_RB_USER))->SetValue("");
        EXPECT_FALSE(Enabled(d, IDC_RB_SUBMIT)) << "an upload's rollback needs credentials";
    });
    // Both settings belong to the original job and are changed between two dialogs, so the second
    // one opens on a download that runs at once.
    SetRunOption(original_.m_context->GetHandle(), 0);
    original_.m_is_upload = 0;
    Run(154, [&](CRollBackSubmitDlg& d) {
        EXPECT_EQ(d.m_rollback_kind, kRollbackAllRecorded);
        EXPECT_TRUE(d.FindWindow(IDC_RB_ABSOLUTE)->IsEnabled());
        EXPECT_TRUE(d.FindWindow(IDC_RB_RELATIVE)->IsEnabled());
        Choose(d, IDC_RB_RELATIVE);
        dynamic_cast<wxTextCtrl*>(d.FindWindow(IDC_RB_DAYS))->SetValue("1");
        EXPECT_EQ(d.BuildRollbackTime(), "-01 days 00 hours 00 minutes");
        EXPECT_FALSE(Shown(d, IDC_RB_CREDENTIALS)) << "a download's rollback has no credentials";
        EXPECT_TRUE(Enabled(d, IDC_RB_SUBMIT));
    });
    ASSERT_TRUE(conf_set_string_field_by_const(replication_.m_rollback_context->GetHandle(),
                                               kRbRollBackToTime, "-5 days"));
    // Mode 153 is the view: the stored "-5 days" is parsed into the kind and the day field, but
    // the controls stay locked.
    Run(153, [&](CRollBackSubmitDlg& d) {
        EXPECT_EQ(d.m_rollback_kind, kRollbackRelative);
        EXPECT_EQ(d.m_days, 5);

        EXPECT_FALSE(d.FindWindow(IDC_RB_RELATIVE)->IsEnabled());
        EXPECT_FALSE(Writable(&d, IDC_RB_NAME));
        EXPECT_FALSE(Enabled(d, IDC_RB_SUBMIT));
    });
}

// The "Rollback To" rows as a person sees them: no field, spin button or
// label over another, nor over a radio of another row, and every text fits.
TEST_F(RollbackDialogTest, TheRollbackPointRowsDoNotOverlap) {
    Run(154, [&](CRollBackSubmitDlg& d) {
        Choose(d, IDC_RB_RELATIVE);
        d.Show();
        ASSERT_TRUE(ui::testing::RunUntil([&] { return d.IsShownOnScreen(); }, 5));
        // The controls of the rows are looked up among the dialog's own children by position,
        // since they are siblings of the group box and not inside it as windows.
        const wxRect group = d.FindWindow(IDC_RB_GROUP)->GetRect();
        std::vector<wxWindow*> rows;
        for (wxWindow* child : d.GetChildren()) {
            // The group box itself is left out because it would overlap everything within it.
            if (child->GetId() == IDC_RB_GROUP || !child->IsShown()) continue;
            if (group.Contains(child->GetRect().GetTopLeft())) rows.push_back(child);
        }
        // Guards the loops below, which would pass without checking anything if no control were
        // found.
        ASSERT_GE(rows.size(), 12u);
        for (size_t i = 0; i < rows.size(); ++i) {
            // A control was picked by its top left corner alone, so its whole rectangle still has
            // to be checked against the group.
            EXPECT_TRUE(group.Contains(rows[i]->GetRect()))
                << rows[i]->GetLabel() << " (" << rows[i]->GetId() << ") leaves the group";
            // Starting after i compares each pair once and no control with itself; 12 controls
            // make 66 pairs.
            for (size_t j = i + 1; j < rows.size(); ++j) {
                EXPECT_FALSE(rows[i]->GetRect().Intersects(rows[j]->GetRect()))
                    << rows[i]->GetLabel() << " (" << rows[i]->GetId() << ") over "
                    << rows[j]->GetLabel() << " (" << rows[j]->GetId() << ")";
            }
        }
        std::vector<ui::testing::FitProblem> problems =
            ui::testing::CheckShownWindow(&d, "rollback_submit_job_relative");
        EXPECT_TRUE(problems.empty()) << ui::testing::Describe(problems);
        d.Hide();
    });
}

// Override: a cancelled sheet removes the override its opening made; OK
// without a difference removes it too; with one it stays and the row is
// marked. Reset asks once naming the selected edges.
TEST_F(RollbackDialogTest, OverridesOverrideResetAndRemove) {
    Run(156, [&](CRollBackSubmitDlg& d) {
        ASSERT_EQ(d.EdgeList()->GetItemCount(), 3);
        Select(d, {0});
        // Opening the sheet creates an override for the selected edge, so a cancel has something
        // to undo. The recorded TRUE shows that it was opened for editing.
        sheetResult_ = IDCANCEL;
        d.OnOverride();
        EXPECT_EQ(sheetRuns_, (std::vector<BOOL>{TRUE}));
        EXPECT_FALSE(rollback_.HasSon("e1")) << "cancelled: the new override goes";
        sheetResult_ = IDOK;
        // This time the sheet ends with OK but changes nothing. An override equal to the defaults
        // is dropped, and image 1 shows the row without a mark.
        d.OnOverride();
        EXPECT_FALSE(rollback_.HasSon("e1")) << "no difference: no override";
        EXPECT_EQ(Image(d, 0), 1);
        // Stands for a person changing the user in the sheet, which gives the override a
        // difference worth keeping. The edge must already be the current one when the sheet runs.
        sheetAction_ = [&](CRollBackSubmitDlg&) {
            ASSERT_NE(rollback_.GetCurrentSon(), nullptr);
            ASSERT_TRUE(conf_set_string_field_by_const(rollback_.GetCurrentSon()->GetHandle(),
                                                       kRbUser, "own"));
        };
        for (int row : {0, 1, 2}) {
            Select(d, {row});
            d.OnOverride();
        }
        sheetAction_ = nullptr;
        EXPECT_EQ(rollback_.Sons().size(), 3u);
        // Every edge rolls back to the dialog's point, overrides made before
        // it was chosen too.
        dynamic_cast<wxRadioButton*>(d.FindWindow(IDC_RB_RELATIVE))->SetValue(true);
        d.OnRadio();
        // ChangeValue sends no event, so it is GetData that has to collect the 3 from the field
        // and pass the point on. It becomes "-03 days" in the defaults and in the three overrides
        // made before.
        dynamic_cast<wxTextCtrl*>(d.FindWindow(IDC_RB_DAYS))->ChangeValue("3");
        ASSERT_TRUE(d.GetData());
        const std::string point = "-03 days 00 hours 00 minutes";
        EXPECT_EQ(Text(rollback_.m_edge_defaults->GetHandle(), kRbRollBackToTime), point);
        for (const auto& son : rollback_.Sons())
            EXPECT_EQ(Text(son->GetHandle(), kRbRollBackToTime), point) << son->GetName();
        EXPECT_EQ(Image(d, 0), 0);
        EXPECT_TRUE(Enabled(d, IDC_RB_RESET));
        Select(d, {0, 1, 2});
        const size_t shown = hook_.messagesShown().size();
        // The answer is queued before the call, because the question is asked inside OnReset. A
        // second question would raise the message count by two.
        hook_.AnswerMessageBox(IDYES);
        d.OnReset();
        ASSERT_EQ(hook_.messagesShown().size(), shown + 1) << "asked once";
        EXPECT_TRUE(hook_.messagesShown()[shown].text.Contains("<3>"));
        EXPECT_TRUE(rollback_.Sons().empty());
        // Reset took away the overrides but left the rows, so the list still has three. Removing
        // row 1 takes e2 itself out, both from the list and from the edges of the rollback.
        Select(d, {1});
        hook_.AnswerMessageBox(IDYES);
        d.OnRemove();
        EXPECT_EQ(Rows(d), (std::vector<std::string>{"e1", "e3"}));
        EXPECT_EQ(d.ListedEdges().size(), 2u) << "the rollback's edges are the list's";
    });
}

// From the start two clicks on the name header sort descending, then
// ascending; Ctrl+A selects every row and Delete asks to remove.
TEST_F(RollbackDialogTest, SortAndListKeys) {
    Run(156, [&](CRollBackSubmitDlg& d) {
        // Column 1 is the name. The list starts in ascending order, so the first click already
        // turns it round; this relies on the sort state that SetUp clears.
        d.OnColumnClick(1);
        EXPECT_EQ(Rows(d), (std::vector<std::string>{"e3", "e2", "e1"}));
        d.OnColumnClick(1);
        EXPECT_EQ(Rows(d), (std::vector<std::string>{"e1", "e2", "e3"}));
        d.Show();
        wxListCtrl* list = d.EdgeList();
        list->SetFocus();
        d.Raise();
        ASSERT_TRUE(ui::testing::RunUntil([&] {
            // The list control may keep the keyboard focus in an inner window, so a focus whose
            // parent is the list counts as well. Keys sent before the focus is there would go
            // elsewhere.
            wxWindow* focus = wxWindow::FindFocus();
            return focus != nullptr && (focus == list || focus->GetParent() == list);
        }));
        ui::testing::PressKey('A', wxMOD_CONTROL);
        // A pressed key is handled by the event loop, so the result is waited for and not read at
        // once.
        EXPECT_TRUE(ui::testing::RunUntil([&] { return list->GetSelectedItemCount() == 3; }));
        // The No is queued before Delete is pressed. The message count then proves that the
        // question was asked, and the three rows that nothing was removed.
        hook_.AnswerMessageBox(IDNO);
        const size_t shown = hook_.messagesShown().size();
        ui::testing::PressKey(WXK_DELETE);
        EXPECT_TRUE(ui::testing::RunUntil([&] { return hook_.messagesShown().size() > shown; }));
        EXPECT_EQ(list->GetItemCount(), 3) << "No keeps the edges";
        d.Hide();
    });
}

}  // namespace
