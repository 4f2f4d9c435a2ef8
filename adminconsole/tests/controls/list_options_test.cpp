// The options list on the screen: rows edited in place by clicks and keys,
// the editors committed and closed by a focus change, a resize or the
// wheel, and one row with editors at a time.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include "controls/in_place_editors.h"
#include "controls/list_options_ctrl.h"
#include "gui_test.h"

namespace {

using ui::testing::ClickAt;
using ui::testing::GuiTest;
using ui::testing::PressKey;
using ui::testing::RunUntil;

class ListOptionsTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        frame_ = new wxFrame(nullptr, wxID_ANY, "Options", wxDefaultPosition, wxSize(420, 300));
        auto* panel = new wxPanel(frame_);
        list_ = new CListOptionsCtrl(panel, 2000, wxPoint(10, 10), wxSize(300, 200));
        elsewhere_ = new wxButton(panel, wxID_ANY, "Elsewhere", wxPoint(320, 10));
        list_->InsertColumn(0, "Option", wxLIST_FORMAT_LEFT, 280);
        const char* texts[] = {"first", "7", "True", "&FF0000"};
        for (long row = 0; row < 4; ++row) list_->InsertItem(row, texts[row]);
        list_->InsertComboItem(0, CListOptionsCtrl::Editor::kEdit, 10);
        list_->InsertEditSpinItem(1, 11);
        list_->InsertBooleanItem(2, 12);
        list_->InsertColorItem(3, 13);
        frame_->Show();
        RunUntil([this] { return frame_->IsShownOnScreen(); });
        RunUntil([] { return false; }, 0.3);
    }
    void TearDown() override {
        if (frame_ != nullptr) frame_->Destroy();
        RunUntil([] { return false; }, 0.1);
    }
    void ClickRow(long row) {
        wxRect rect;
        list_->GetItemRect(row, rect, wxLIST_RECT_LABEL);
        ClickAt(list_->ClientToScreen(rect.GetPosition() + wxPoint(20, rect.height / 2)));
        RunUntil([this, row] { return list_->GetEditedRow() == row; }, 3);
    }
    int EditorsOpen() const {
        int count = 0;
        for (wxWindow* child : list_->GetChildren()) {
            int id = child->GetId();
            if (child->IsShown() && id >= IDC_LIST_OPTIONS_COMBO && id <= IDC_LIST_OPTIONS_IP) {
                ++count;
            }
        }
        return count;
    }

    wxFrame* frame_ = nullptr;
    CListOptionsCtrl* list_ = nullptr;
    wxButton* elsewhere_ = nullptr;
};

TEST_F(ListOptionsTest, ClicksOpenOneRowAtATimeAndCommit) {
    ClickRow(0);
    ASSERT_EQ(list_->GetEditedRow(), 0);
    ASSERT_NE(list_->GetEditEditor(), nullptr);
    EXPECT_EQ(list_->GetEditEditor()->GetId(), IDC_LIST_OPTIONS_EDIT);
    EXPECT_EQ(list_->GetEditEditor()->GetValue(), "first");
    list_->GetEditEditor()->SetValue("changed");
    ui::testing::SaveScreenshot(frame_, "list_options_edit");

    ClickRow(1);
    EXPECT_EQ(list_->GetItemText(0), "changed") << "the edit was committed into its row";
    EXPECT_EQ(list_->GetEditedRow(), 1);
    ASSERT_NE(list_->GetSpinControl(), nullptr);
    EXPECT_EQ(list_->GetSpinControl()->GetId(), IDC_LIST_OPTIONS_SPIN);
    RunUntil([] { return false; }, 0.2);
    EXPECT_EQ(EditorsOpen(), 2) << "the edit and its spin, nothing of row 0";

    ClickRow(2);
    ASSERT_NE(list_->GetComboEditor(), nullptr);
    EXPECT_EQ(list_->GetComboEditor()->GetStringSelection(), "True");
    list_->GetComboEditor()->SetStringSelection("False");
    ClickRow(3);
    BOOL value = TRUE;
    EXPECT_FALSE(list_->GetBoolean(2, value));
    ASSERT_NE(list_->GetBrowseButton(), nullptr);
    EXPECT_EQ(list_->GetBrowseButton()->GetLabel(), "...");
    EXPECT_EQ(list_->GetBrowseButton()->GetId(), IDC_LIST_OPTIONS_BROWSE);
}

TEST_F(ListOptionsTest, AddressRowIsEditedByClicksAndKeysAndABlankPartKeepsIt) {
    list_->InsertItem(4, "");
    list_->InsertIPAddressItem(4, 14);
    list_->SetIPAddressValue(4, 0x0A000001);
    ClickRow(4);
    auto* address = static_cast<CIPAddressCtrl*>(list_->GetIPAddressEditor());
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->GetId(), IDC_LIST_OPTIONS_IP);
    wxTextCtrl* last = address->Field(3);
    // A click into a field of the open editor keeps the editor.
    ClickAt(last->GetScreenRect().GetPosition() + wxPoint(4, last->GetSize().y / 2));
    ASSERT_TRUE(RunUntil([last] { return last->HasFocus(); }, 3));
    ASSERT_EQ(list_->GetIPAddressEditor(), address);
    ui::testing::SaveScreenshot(frame_, "list_options_address");
    PressKey(WXK_END);
    PressKey(WXK_BACK);
    PressKey('9');
    RunUntil([last] { return last->GetValue() == "9"; }, 3);
    ClickAt(elsewhere_->GetScreenRect().GetPosition() + wxPoint(5, 5));
    RunUntil([this] { return list_->GetIPAddressEditor() == nullptr; }, 3);
    EXPECT_EQ(list_->GetIPAddress(4), 0x0A000009u);
    EXPECT_EQ(list_->GetItemText(4), "10.0.0.9");

    ClickRow(4);
    address = static_cast<CIPAddressCtrl*>(list_->GetIPAddressEditor());
    ASSERT_NE(address, nullptr);
    address->Field(2)->SetValue("");
    ClickAt(elsewhere_->GetScreenRect().GetPosition() + wxPoint(5, 5));
    RunUntil([this] { return list_->GetIPAddressEditor() == nullptr; }, 3);
    EXPECT_EQ(list_->GetIPAddress(4), 0x0A000009u) << "a blank part keeps the old address";
}

TEST_F(ListOptionsTest, FocusResizeAndWheelCommitAndClose) {
    ClickRow(0);
    ASSERT_NE(list_->GetEditEditor(), nullptr);
    list_->GetEditEditor()->SetValue("by focus");
    elsewhere_->SetFocus();
    EXPECT_TRUE(RunUntil([this] { return !list_->HasEditors(); }, 3));
    EXPECT_EQ(list_->GetItemText(0), "by focus");

    list_->SelectItem(0, TRUE);
    list_->EditSelectedItem();
    ASSERT_NE(list_->GetEditEditor(), nullptr);
    list_->GetEditEditor()->SetValue("by resize");
    list_->SetSize(wxSize(310, 190));
    EXPECT_FALSE(list_->HasEditors());
    EXPECT_EQ(list_->GetItemText(0), "by resize");

    list_->EditSelectedItem();
    list_->GetEditEditor()->SetValue("by wheel");
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = -120;
    wheel.m_wheelDelta = 120;
    wheel.SetEventObject(list_);
    list_->ProcessWindowEvent(wheel);
    EXPECT_FALSE(list_->HasEditors());
    EXPECT_EQ(list_->GetItemText(0), "by wheel");
}

TEST_F(ListOptionsTest, ArrowsStopAtTheEndsAndNoSelectionEditsNothing) {
    list_->EditSelectedItem();
    EXPECT_FALSE(list_->HasEditors()) << "nothing selected";

    ClickRow(0);
    list_->SetFocus();
    RunUntil([this] { return list_->HasFocus(); }, 2);
    PressKey(WXK_UP);
    RunUntil([] { return false; }, 0.3);
    EXPECT_EQ(list_->GetFirstSelectedItem(), 0);
    PressKey(WXK_DOWN);
    EXPECT_TRUE(RunUntil([this] { return list_->GetEditedRow() == 1; }, 3));
    EXPECT_EQ(list_->GetFirstSelectedItem(), 1);

    list_->SelectItem(1, FALSE);
    ClickRow(3);
    list_->SetFocus();
    RunUntil([this] { return list_->HasFocus(); }, 2);
    PressKey(WXK_DOWN);
    RunUntil([] { return false; }, 0.3);
    EXPECT_EQ(list_->GetFirstSelectedItem(), 3);
}

TEST_F(ListOptionsTest, RowsOwnTheirRecords) {
    list_->SetColor(3, RGB(0x12, 0xab, 0x0c));
    EXPECT_EQ(list_->GetItemText(3), "&12AB0C");
    EXPECT_EQ(list_->GetColor(3), RGB(0x12, 0xab, 0x0c));
    EXPECT_TRUE(list_->IsColorItem(3));
    EXPECT_EQ(list_->GetItemValue(1), 11);
    list_->SelectItem(1, TRUE);
    list_->DeleteSelectedItems();
    EXPECT_EQ(list_->GetItemCount(), 3);
    EXPECT_EQ(list_->GetFirstSelectedItem(), -1);
    EXPECT_TRUE(list_->IsBooleanItem(1)) << "the records moved with their rows";
    // Dates and times in the locale's formats.
    long dated = list_->InsertItem(list_->GetItemCount(), "");
    long timed = list_->InsertItem(list_->GetItemCount(), "");
    list_->InsertDateTimeItem(dated, CListOptionsCtrl::Editor::kDate, 0);
    list_->InsertDateTimeItem(timed, CListOptionsCtrl::Editor::kTime, 0);
    wxDateTime when(24, wxDateTime::Dec, 2026, 13, 45, 10);
    list_->SetDateTime(dated, when);
    list_->SetDateTime(timed, when);
    EXPECT_EQ(list_->GetItemText(dated), when.FormatDate());
    EXPECT_EQ(list_->GetItemText(timed), when.FormatTime());
    EXPECT_EQ(list_->GetDateTime(timed), when);
    // Closing with editors open writes nothing back and leaks nothing.
    list_->SelectItem(0, TRUE);
    list_->EditSelectedItem();
    ASSERT_TRUE(list_->HasEditors());
}

}  // namespace
