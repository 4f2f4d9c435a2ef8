// The Metabase page of the rollback sheet on the screen, over an edge
// rollback configuration of its own.
#include <gtest/gtest.h>
#include <wx/checkbox.h>

#include "baselib/errors.h"
#include "gui_test.h"
#include "jobdef/conf_handle_object.h"
#include "rollbacks/iis_rollback_prop.h"
#include "ui/property_sheet.h"

namespace {

using ui::testing::GuiTest;
using ui::testing::RunUntil;
using ui::testing::SaveScreenshot;

// Plays the object that the page asks for its configuration and for whether it may be edited. The
// handle it returns belongs to edge_, so the tests declare the owner before the sheet and the page
// and it is destroyed after both.
class FakeRollbackOwner : public IMetabaseRollbackOwner {
  public:
    FakeRollbackOwner() { edge_.InitRollBackEdge(nullptr, FALSE); }
    conf_handle* MetabaseRollbackHandle() override { return edge_.GetHandle(); }
    BOOL IsMetabaseRollbackViewOnly() override { return viewOnly_; }
    CConfHandleObject edge_;
    BOOL viewOnly_ = FALSE;
};

wxCheckBox* Box(wxWindow* page, int id) {
    return dynamic_cast<wxCheckBox*>(page->FindWindow(id));
}

// Starts from -1, so a field that could not be read does not pass for a stored 0 or 1.
int Stored(conf_handle* handle, int32_t key) {
    int32_t value = -1;
    EXPECT_TRUE(conf_get_bool_field_by_const(handle, key, &value));
    return value;
}

class IISRollbackPageTest : public GuiTest {
  protected:
    void TearDown() override { err_clear_error_stack(); }
    void Show(ui::PropertySheet& sheet, ui::PropertyPage& page) {
        sheet.AddPage(&page);
        ASSERT_TRUE(sheet.CreateSheet());
        sheet.Show();
        ASSERT_TRUE(RunUntil([&] { return sheet.IsShownOnScreen(); }, 5));
    }
};

TEST_F(IISRollbackPageTest, DefaultsShownHiddenRestartStillWritten) {
    FakeRollbackOwner owner;
    ui::PropertySheet sheet("Rollback");
    CIISRollbackPropPage page;
    // The owner is set before the sheet is created, because the boxes are checked against its
    // configuration as soon as the sheet is on the screen.
    page.m_owner = &owner;
    Show(sheet, page);
    ASSERT_NE(Box(&page, IDC_RB_START_WEB_SITE), nullptr);
    EXPECT_TRUE(Box(&page, IDC_RB_START_WEB_SITE)->GetValue());
    EXPECT_TRUE(Box(&page, IDC_RB_START_APP_POOL)->GetValue());
    EXPECT_FALSE(Box(&page, IDC_RB_RESTART_IIS)->IsShown());
    SaveScreenshot(&sheet, "iis_rollback_page");

    // One box changes in each direction and the web site box is left alone, so the three stored
    // values 1, 0 and 1 tell an untouched default, a cleared box and a hidden box apart. The
    // hidden box exists as a control, which is why code can still set it and OnOK can save it.
    Box(&page, IDC_RB_START_APP_POOL)->SetValue(false);
    Box(&page, IDC_RB_RESTART_IIS)->SetValue(true);
    page.OnOK();
    conf_handle* handle = owner.edge_.GetHandle();
    EXPECT_EQ(Stored(handle, kKeyRollbackStartWebSite), 1);
    EXPECT_EQ(Stored(handle, kKeyRollbackStartAppPool), 0);
    EXPECT_EQ(Stored(handle, kKeyRollbackRestartIis), 1);
}

TEST_F(IISRollbackPageTest, ViewOnlyDisablesTheSwitches) {
    FakeRollbackOwner owner;
    owner.viewOnly_ = TRUE;
    ui::PropertySheet sheet("Rollback");
    CIISRollbackPropPage page;
    page.m_owner = &owner;
    Show(sheet, page);
    EXPECT_FALSE(Box(&page, IDC_RB_START_WEB_SITE)->IsEnabled());
    EXPECT_FALSE(Box(&page, IDC_RB_START_APP_POOL)->IsEnabled());
}

}  // namespace
