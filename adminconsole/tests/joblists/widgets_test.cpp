// The job lists on the screen: the preferences sheet's column pages.
#include <gtest/gtest.h>
#include <wx/checkbox.h>

#include <filesystem>

#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "keytables.h"
#include "shell/column_prop.h"
#include "shell/preference_prop_sheet.h"
#include "shell/preferences_doc.h"
#include "test_env.h"

namespace {

using ui::testing::GuiTest;
using ui::testing::SaveScreenshot;

class JobListWidgetsTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        std::filesystem::create_directories(dir_.file("console/preferences"));
        std::string root = dir_.path();
        new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                              static_cast<uint32_t>(root.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
        new_reg_set_key("SOFTWARE\\Vantorix");
        keytables_names_clean();
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
        g_consoleGlobals.captureMessages = 1;
        g_consoleGlobals.pPreferencesDoc = new CPreferencesDoc;
    }
    void TearDown() override {
        delete g_consoleGlobals.pPreferencesDoc;
        InitConsoleGlobals();
        keytables_names_clean();
        new_reg_set_key(nullptr);
    }
    CPreferencesDoc& Preferences() { return *g_consoleGlobals.pPreferencesDoc; }

    vxtest::TempDir dir_;
};

wxCheckBox* CheckOf(CColumnPropBase& page, int id) {
    return dynamic_cast<wxCheckBox*>(page.GetDlgItem(id));
}

int CheckBoxCount(wxWindow* page) {
    int count = 0;
    for (wxWindow* child : page->GetChildren())
        if (dynamic_cast<wxCheckBox*>(child)) ++count;
    return count;
}

TEST_F(JobListWidgetsTest, QMTColumnsPageShowsAndSavesTheColumnFlags) {
    Preferences().m_QMTColumns[2].shown = FALSE;  // Description
    Preferences().m_QMTColumns[13].shown = TRUE;  // Unique ID
    CPreferencePropSheet sheet("Jobs List", nullptr, 2);
    ASSERT_TRUE(sheet.CreateSheet());
    ASSERT_EQ(sheet.GetPageCount(), 3);
    CColumnPropBase& page = sheet.m_columns;
    ASSERT_EQ(sheet.GetActivePage(), &page);
    EXPECT_EQ(page.GetTitle(), "Columns");
    // Columns 1 to 14, never State.
    EXPECT_EQ(CheckBoxCount(&page), 14);
    for (const ColumnCheck& check : page.Checks()) EXPECT_NE(check.column, 0);
    ASSERT_NE(CheckOf(page, IDC_COLUMN_DESCRIPTION), nullptr);
    EXPECT_FALSE(CheckOf(page, IDC_COLUMN_DESCRIPTION)->GetValue());
    EXPECT_TRUE(CheckOf(page, IDC_COLUMN_JOB_ID)->GetValue());
    EXPECT_EQ(CheckOf(page, IDC_COLUMN_HOST)->GetLabel(), "&Satellite");
    EXPECT_EQ(CheckOf(page, IDC_COLUMN_FILES_TRANSFERRED)->GetLabel(), "Files Tra&nsferred");
    sheet.Show();
    SaveScreenshot(&sheet, "columns_page_qmt");

    CheckOf(page, IDC_COLUMN_DESCRIPTION)->SetValue(true);
    CheckOf(page, IDC_COLUMN_STAGE)->SetValue(false);
    Preferences().m_QMTColumns[0].shown = FALSE;  // State keeps what is stored
    sheet.OnOK();
    EXPECT_EQ(sheet.GetResult(), IDOK);
    EXPECT_TRUE(Preferences().m_QMTColumns[2].shown);
    EXPECT_FALSE(Preferences().m_QMTColumns[7].shown);
    EXPECT_TRUE(Preferences().m_QMTColumns[13].shown);
    EXPECT_FALSE(Preferences().m_QMTColumns[0].shown);
    EXPECT_TRUE(Preferences().m_ColumnsChanged);
    // Only the shown flags move: titles and widths stay.
    EXPECT_EQ(Preferences().m_QMTColumns[7].title, "Stage");
    EXPECT_EQ(Preferences().m_QMTColumns[7].width, 70);
}

TEST_F(JobListWidgetsTest, ClickingACheckMarksThePageAndTheSheet) {
    CPreferencePropSheet sheet("Jobs List", nullptr, 2);
    ASSERT_TRUE(sheet.CreateSheet());
    wxCheckBox* name = CheckOf(sheet.m_columns, IDC_COLUMN_NAME);
    ASSERT_NE(name, nullptr);
    EXPECT_FALSE(sheet.m_columns.IsModified());
    wxCommandEvent click(wxEVT_CHECKBOX, IDC_COLUMN_NAME);
    click.SetEventObject(name);
    name->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(sheet.m_columns.IsModified());
    EXPECT_TRUE(sheet.m_modified);
}

TEST_F(JobListWidgetsTest, ViewModeKeepsTheChecksDisabledAfterApply) {
    for (BOOL viewMode : {TRUE, FALSE}) {
        Preferences().m_ViewMode = viewMode;
        CPreferencePropSheet sheet("Jobs List", nullptr, 2);
        ASSERT_TRUE(sheet.CreateSheet());
        wxCheckBox* type = CheckOf(sheet.m_columns, IDC_COLUMN_TYPE);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->IsEnabled(), !viewMode);
        sheet.m_columns.OnApply();
        EXPECT_EQ(type->IsEnabled(), !viewMode) << "view mode " << viewMode;
    }
}

TEST_F(JobListWidgetsTest, J5ColumnsPageCoversTheJobAndEdgeLists) {
    g_consoleGlobals.appType = kEditionJ5;
    Preferences().SetDefaults();
    Preferences().m_EdgeColumnShown[10] = FALSE;  // edge column 11, Completion message
    CPreferencePropSheet sheet("Preferences", nullptr, 2);
    ASSERT_TRUE(sheet.CreateSheet());
    CColumnPropBase& page = sheet.m_columnsJ5;
    ASSERT_EQ(sheet.GetActivePage(), &page);
    EXPECT_EQ(CheckBoxCount(&page), 30);
    for (const ColumnCheck& check : page.Checks()) EXPECT_NE(check.column, 0);
    EXPECT_EQ(CheckOf(page, IDC_COLUMN_HOST)->GetLabel(), "&Edge");
    EXPECT_FALSE(CheckOf(page, IDC_EDGE_COLUMN_COMPLETION)->GetValue());
    EXPECT_NE(page.GetDlgItem(IDC_EDGE_COLUMNS_GROUP), nullptr);
    sheet.Show();
    SaveScreenshot(&sheet, "columns_page_j5");

    CheckOf(page, IDC_COLUMN_TRANSPORT_ENGINE)->SetValue(false);
    CheckOf(page, IDC_EDGE_COLUMN_COMPLETION)->SetValue(true);
    CheckOf(page, IDC_EDGE_COLUMN_PRIORITY)->SetValue(false);
    sheet.OnOK();
    EXPECT_FALSE(Preferences().m_J5Columns[8].shown);
    EXPECT_TRUE(Preferences().m_EdgeColumnShown[10]);
    EXPECT_FALSE(Preferences().m_EdgeColumnShown[13]);
    EXPECT_TRUE(Preferences().m_ColumnsChanged);
    EXPECT_TRUE(Preferences().m_EdgeColumnsChanged);
}

}  // namespace
