/*
 * Drives property sheets whose pages write each notification they get into a log shared by the
 * test, then compares the log, the active page and the page members with what was done. Text typed
 * in a field reaches m_value only through a saving data exchange, which happens when a page is
 * left or UpdateData(TRUE) is called. Some tests create the sheet and switch pages directly;
 * others run it modal and act from a WhenShown callback registered beforehand.
 */
#include "ui/property_sheet.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "gui_test.h"
#include "ui/data_exchange.h"

namespace {

using ui::ControlKind;
using ui::testing::GuiTest;
using ui::testing::WhenShown;

enum : int { IDC_VALUE = 1201 };

// Both templates use these controls, so IDC_VALUE exists once on each page and has to be looked up
// through the page. The & in the label makes Alt+V its shortcut.
constexpr ui::ControlSpec kPageControls[] = {
    {-1, ControlKind::Static, "&Value:", true, 0, {7, 9, 40, 8}},
    {IDC_VALUE, ControlKind::Edit, "", true, 1, {50, 7, 120, 12}},
};
constexpr ui::DialogTemplate kGeneral{5001, "General", 180, 60, kPageControls};
constexpr ui::DialogTemplate kAdvanced{5002, "Advanced", 180, 60, kPageControls};

// Records what the sheet asks of it; refuses to be left while empty.
class CValuePage : public ui::PropertyPage {
  public:
    // The log is held by reference and must outlive the page. Sharing one between pages keeps
    // their entries in a single order.
    CValuePage(const ui::DialogTemplate& page, std::vector<std::string>& log)
        : ui::PropertyPage(page), log_(log) {}
    CString m_value;

    void DoDataExchange(ui::DataExchange& dx) override {
        DDX_Text(&dx, IDC_VALUE, m_value);
        // Checked after DDX_Text, so when saving it judges the text just read from the field;
        // loading an empty value is allowed.
        if (dx.m_bSaveAndValidate && m_value.empty()) dx.Fail();
    }
    BOOL OnInitDialog() override {
        Note("init");
        return ui::PropertyPage::OnInitDialog();
    }
    BOOL OnSetActive() override {
        Note("set");
        return TRUE;
    }
    BOOL OnKillActive() override {
        // The base class runs first because its result, which depends on the exchange above,
        // decides which entry is logged.
        BOOL left = ui::PropertyPage::OnKillActive();
        Note(left ? "kill" : "kill refused");
        return left;
    }
    void OnOK() override { Note("ok"); }
    void OnCancel() override { Note("cancel"); }
    void SetValue(const char* text) {
        // The field exists only once the page's window has been created, so call this after the
        // sheet is created or shown.
        static_cast<wxTextCtrl*>(GetDlgItem(IDC_VALUE))->SetValue(text);
    }

  private:
    void Note(const char* what) { log_.push_back(GetTitle().ToStdString() + " " + what); }
    std::vector<std::string>& log_;
};

class PropertySheetTest : public GuiTest {};

TEST_F(PropertySheetTest, PagesInitialiseWhenShownAndVetoLeaving) {
    std::vector<std::string> log;
    ui::PropertySheet sheet("Job Properties");
    CValuePage general(kGeneral, log);
    CValuePage advanced(kAdvanced, log);
    general.m_value = "kept";
    sheet.AddPage(&general);
    sheet.AddPage(&advanced);
    ASSERT_TRUE(sheet.CreateSheet());
    // Creating the sheet initialises and activates the first page alone; the second waits until it
    // is visited.
    EXPECT_EQ(log, (std::vector<std::string>{"General init", "General set"}));
    sheet.Show();
    ASSERT_TRUE(ui::testing::RunUntil([&] { return sheet.IsShownOnScreen(); }, 5));
    EXPECT_FALSE(advanced.IsInitialised());

    general.SetValue("");
    EXPECT_FALSE(sheet.SetActivePage(1));
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    // A click on the second tab is refused the same way.
    wxBookCtrlBase* book = sheet.GetBookCtrl();
    // Aims past the first tab: if "General" were 50 pixels wide, the click would land 95 pixels
    // from the book's left edge, one character height down.
    wxPoint tab = book->GetScreenPosition() +
                  wxPoint(book->GetTextExtent("General").x + 45, book->GetCharHeight());
    ui::testing::ClickAt(tab);
    ui::testing::RunUntil([] { return false; }, 0.3);
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    EXPECT_EQ(log.back(), "General kill refused");

    general.SetValue("changed");
    EXPECT_TRUE(sheet.SetActivePage(1));
    EXPECT_EQ(sheet.GetActivePage(), &advanced);
    // Leaving the page saved the field into the member.
    EXPECT_EQ(general.m_value, "changed");
    EXPECT_EQ(log.back(), "Advanced set");
    EXPECT_TRUE(advanced.IsInitialised());
}

TEST_F(PropertySheetTest, OkRunsEveryVisitedPage) {
    std::vector<std::string> log;
    ui::PropertySheet sheet("Job Properties");
    CValuePage general(kGeneral, log);
    CValuePage advanced(kAdvanced, log);
    general.m_value = "value";
    sheet.AddPage(&general);
    sheet.AddPage(&advanced);
    WhenShown(&sheet, [&] {
        ui::testing::SaveScreenshot(&sheet, "property_sheet");
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        sheet.FindWindow(wxID_OK)->ProcessWindowEvent(ok);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    // Advanced was never visited, so it gets neither a kill nor an ok. The page being left is
    // validated before its OnOK runs.
    EXPECT_EQ(log, (std::vector<std::string>{"General init", "General set", "General kill",
                                             "General ok"}));
}

TEST_F(PropertySheetTest, CancelLeavesTheMembers) {
    std::vector<std::string> log;
    ui::PropertySheet sheet("Job Properties");
    CValuePage general(kGeneral, log);
    general.m_value = "before";
    sheet.AddPage(&general);
    wxWindow* focused = nullptr;
    WhenShown(&sheet, [&] {
        general.SetValue("typed");
        // Focus starts away from the field, so finding it there later proves that Alt+V moved it.
        sheet.FindWindow(wxID_OK)->SetFocus();
        ui::testing::PressKey('V', wxMOD_ALT);  // the page's label: focus to its field
        ui::testing::RunUntil([] { return false; }, 0.2);
        // Read before Escape, while the sheet is still open.
        focused = wxWindow::FindFocus();
        ui::testing::PressKey(WXK_ESCAPE);
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(focused, general.GetDlgItem(IDC_VALUE));
    // Cancel runs no saving exchange, so "typed" stays in the control.
    EXPECT_EQ(general.m_value, "before");
    EXPECT_EQ(log.back(), "General cancel");
}

TEST_F(PropertySheetTest, PagesMayOutliveTheirSheet) {
    std::vector<std::string> log;
    CValuePage general(kGeneral, log);  // made first, so it goes last
    general.m_value = "kept";
    {
        ui::PropertySheet sheet("Short Lived");
        sheet.AddPage(&general);
        ASSERT_TRUE(sheet.CreateSheet());
        general.SetValue("edited");
        // Saves explicitly, since the sheet is about to be destroyed without OK or a page change.
        ASSERT_TRUE(general.UpdateData(TRUE));
    }
    EXPECT_EQ(general.m_value, "edited");
    // The sheet's end clears the page's link to it, leaving no dangling pointer.
    EXPECT_EQ(general.GetSheet(), nullptr);
}

}  // namespace
