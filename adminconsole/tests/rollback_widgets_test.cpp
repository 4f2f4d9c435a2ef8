// The rollback property sheet on the screen: pages, tab titles and help
// ids by mode, Help and OK, the start page kept by the document, the
// General page's fields and run-time warning, the Execution page's boxes,
// and the Edge Information page without an override.
#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "baselib/registry.h"
#include "core/console_globals.h"
#include "gui_test.h"
#include "job_doc_fixture.h"
#include "plantables.h"
#include "shell/rollback_dist_doc.h"
#include "shell/rollback_doc.h"
#include "shell/rollback_prop_sheet.h"

namespace {

namespace fs = std::filesystem;

int Int(conf_handle* handle, int32_t key) {
    int32_t value = -99;
    if (!conf_get_int_field_by_const(handle, key, &value))
        conf_get_bool_field_by_const(handle, key, &value);
    return value;
}
bool Writable(wxWindow* page, int id) {
    auto* edit = dynamic_cast<wxTextCtrl*>(page->FindWindow(id));
    return edit != nullptr && edit->IsEditable();
}
bool Checked(wxWindow* page, int id) {
    auto* box = dynamic_cast<wxCheckBox*>(page->FindWindow(id));
    return box != nullptr && box->GetValue();
}

class RollbackSheetTest : public jobtest::JobDocFixture {
  protected:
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
    static void SetTrace(bool on) {
        const int32_t flag = on ? 1 : 0;
        ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix\\J5", "TraceRollbackFlag", REG_DWORD,
                                        &flag, sizeof flag, REG_ROOT_LOCAL_MACHINE, 0),
                  1);
    }
    static std::vector<std::string> Tabs(CRollbackPropertySheet& sheet) {
        std::vector<std::string> tabs;
        for (size_t i = 0; i < sheet.GetBookCtrl()->GetPageCount(); ++i)
            tabs.push_back(sheet.GetBookCtrl()->GetPageText(i).ToStdString());
        return tabs;
    }
    void Show(wxWindow& window) {
        window.Show();
        ASSERT_TRUE(ui::testing::RunUntil([&] { return window.IsShownOnScreen(); }, 5));
    }
};

// Pages and their tab titles by mode; the trace page with its switch, help
// id 0; Help in the Apply button's place.
TEST_F(RollbackSheetTest, PagesTitlesAndHelpByMode) {
    CRollBackDistributionDoc distribution;
    ConfObjPosition at;
    CConfHandleObject* edge = distribution.AllocateNewSonFromEdgeHandle("e1", &at);
    ASSERT_NE(edge, nullptr);
    distribution.SetCurrentSon(edge, at);
    CRollBackDoc replication;
    const struct {
        RollbackSheetMode mode;
        bool trace;
        std::vector<std::string> tabs;
        std::vector<int> help;
    } rows[] = {
        {RollbackSheetMode::Replication,
         false,
         {"General", "Execution", "     On Exit     ", "Purge Policy"},
         {121, 122, 123, 126}},
        {RollbackSheetMode::Replication,
         true,
         {"General", "Trace", "Execution", "     On Exit     ", "Purge Policy"},
         {121, 0, 122, 123, 126}},
        {RollbackSheetMode::Distribution,
         false,
         {"General", "Center Execution", "Edge Execution", "Center Exit", "Edge Exit",
          "Purge Policy"},
         {131, 133, 133, 123, 123, 126}},
        {RollbackSheetMode::Override,
         false,
         {"Edge Info", "Edge Execution", "Edge Exit"},
         {135, 122, 123}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tabs.front() + std::to_string(row.tabs.size()));
        SetTrace(row.trace);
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

    dynamic_cast<wxRadioButton*>(general->FindWindow(IDC_RBG_RUN_ONCE))->SetValue(true);
    general->OnRunOption();
    EXPECT_TRUE(general->FindWindow(IDC_RBG_DATE)->IsEnabled());
    general->DatePicker().SetRange(wxDefaultDateTime, wxDefaultDateTime);
    general->DatePicker().SetValue(wxDateTime(time_t{1700000000}));
    dynamic_cast<wxCheckBox*>(general->FindWindow(IDC_RBG_USE_PRIORITY))->SetValue(false);
    const size_t shown = hook_.messagesShown().size();
    sheet.OnOK();
    ASSERT_GT(hook_.messagesShown().size(), shown);
    EXPECT_EQ(hook_.messagesShown()[shown].text, "Scheduled time cannot be in the past!");
    conf_handle* job = distribution.m_dist_rollback_job->GetHandle();
    EXPECT_EQ(Int(job, PLANTABLES_RUN_OPTION), 1);
    EXPECT_NE(Int(job, PLANTABLES_HOLD_UNTIL), 0);
    EXPECT_LT(Int(job, PLANTABLES_HOLD_UNTIL), 1800000000);
    EXPECT_EQ(Int(job, PLANTABLES_JOB_PRIORITY), -1);
}

// Execution: a box is checked exactly when its timeout is above 0, and
// only a checked box's edit is writable; the sheet remembers the page it
// was left on.
TEST_F(RollbackSheetTest, ExecutionBoxesAndTheStartPage) {
    CRollBackDoc replication;
    conf_handle* handle = replication.m_rollback_context->GetHandle();
    ASSERT_TRUE(conf_set_int_field_by_const(handle, 475, 30));
    ASSERT_TRUE(conf_set_int_field_by_const(handle, 445, 0));
    CRollbackPropertySheet sheet("Rollback Properties", nullptr, 0);
    sheet.SetReplicationDocument(&replication);
    sheet.SetPageDocuments();
    sheet.AddPages();
    ASSERT_TRUE(sheet.CreateSheetWindow());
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
    EXPECT_EQ(replication.m_last_page, 1);
}

// Without an override being edited the Edge Information page shows the
// initialisation error and the sheet closes as cancelled.
TEST_F(RollbackSheetTest, EdgeInformationWithoutAnOverrideClosesTheSheet) {
    CRollBackDistributionDoc distribution;
    distribution.m_editing_override = 1;
    CRollbackPropertySheet sheet("Edge Override Properties", nullptr, 0);
    sheet.SetDistributionDocument(&distribution);
    sheet.SetPageDocuments();
    sheet.AddPages();
    ui::testing::WhenShown(
        &sheet, [] {}, 10);
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    std::string shown;
    for (const CString& text : MessagesShown()) shown += text.ToStdString() + "|";
    EXPECT_NE(shown.find("Error in initializing a rollback job properties."), std::string::npos)
        << shown;
}

}  // namespace
