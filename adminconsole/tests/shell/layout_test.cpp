// The shell's dialog helpers on real widgets: dialog groups and Enter over
// every control kind, the list buttons, the layout sums of sheets, tab
// pages and item gaps, menus found by their text, list selections, the log
// pane and the list conversions.
#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>

#include <memory>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "controls/button_st.h"
#include "core/shell/ml_lists.h"
#include "gui_test.h"
#include "resources/console_resource_ids.h"
#include "shell/dialog_groups.h"
#include "shell/list_helpers.h"
#include "shell/menu_text_helpers.h"
#include "shell/window_layout.h"
#include "ui/data_exchange.h"
#include "ui/dialog.h"
#include "ui/property_sheet.h"

namespace {

using ui::ControlKind;
using ui::testing::GuiTest;

enum : int {
    IDC_FIRST = 3100,
    IDC_PROBE = 3101,
    IDC_AFTER = 3102,
    IDC_OTHER = 3103,
};

class ShellLayoutTest : public GuiTest {
  protected:
    void TearDown() override { err_clear_error_stack(); }
};

// A dialog of three items: an edit that starts a group, the probe of the
// kind and group flag under test, and an edit after it.
std::unique_ptr<ui::Dialog> GroupDialog(const ui::ControlSpec (&controls)[4]) {
    static ui::DialogTemplate shape{3100, "Groups", 200, 80, {}};
    shape.controls = controls;
    auto dialog = std::make_unique<ui::Dialog>(shape);
    EXPECT_TRUE(dialog->CreateFromTemplate());
    return dialog;
}

struct KindCase {
    ControlKind kind;
    bool endsWithGroupFlag;  // the group ends before it when it has the flag
    bool enterBecomesTab;
};

const KindCase kKinds[] = {
    {ControlKind::PushButton, false, true},
    {ControlKind::DefPushButton, true, false},
    {ControlKind::CheckBox, true, false},
    {ControlKind::RadioButton, true, true},
    {ControlKind::AutoRadioButton, false, false},
    {ControlKind::ThreeState, true, false},
    {ControlKind::GroupBox, true, false},
    {ControlKind::OwnerDrawn, false, false},
    {ControlKind::Static, false, true},
    {ControlKind::EtchedLine, true, true},
    {ControlKind::Edit, false, true},
    {ControlKind::RichEdit, false, true},
    {ControlKind::ComboBox, false, true},
    {ControlKind::List, false, true},
    {ControlKind::Tree, false, true},
    {ControlKind::NumberEdit, false, true},
    {ControlKind::PasswordEdit, false, true},
};

TEST_F(ShellLayoutTest, GroupsEndAtFlaggedButtonsAndEtchedLines) {
    for (const KindCase& c : kKinds) {
        for (bool flag : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << "kind " << static_cast<int>(c.kind) << " flag " << flag);
            const ui::ControlSpec controls[4] = {
                {IDC_FIRST, ControlKind::Edit, "", true, 0, {4, 4, 60, 12}},
                {IDC_PROBE, c.kind, "Probe", flag, 1, {4, 20, 60, 12}},
                {IDC_AFTER, ControlKind::Edit, "", false, 2, {4, 36, 60, 12}},
                {IDOK, ControlKind::DefPushButton, "OK", true, 3, {4, 56, 40, 14}},
            };
            auto dialog = GroupDialog(controls);
            bool inGroup = !(flag && c.endsWithGroupFlag);
            ASSERT_TRUE(EnableDlgGroup(dialog.get(), IDC_FIRST, FALSE));
            EXPECT_FALSE(dialog->GetDlgItem(IDC_FIRST)->IsEnabled());
            EXPECT_EQ(!dialog->GetDlgItem(IDC_PROBE)->IsEnabled(), inGroup);
            EXPECT_EQ(!dialog->GetDlgItem(IDC_AFTER)->IsEnabled(), inGroup);
            EXPECT_TRUE(dialog->GetDlgItem(IDOK)->IsEnabled()) << "the default button ends it";

            ASSERT_TRUE(ShowDlgGroup(dialog.get(), IDC_FIRST, FALSE));
            EXPECT_EQ(!dialog->GetDlgItem(IDC_AFTER)->IsShown(), inGroup);
            ShowDlgGroup(dialog.get(), IDC_FIRST, TRUE);

            // Enter as Tab on the probe.
            MSG message{dialog->GetDlgItem(IDC_PROBE), WM_KEYDOWN, VK_RETURN, 0};
            TranslateEnterToTab(&message);
            EXPECT_EQ(message.wParam, c.enterBecomesTab ? VK_TAB : VK_RETURN);
        }
    }
}

TEST_F(ShellLayoutTest, GroupEdgesAndMoves) {
    const ui::ControlSpec controls[4] = {
        {IDC_FIRST, ControlKind::Static, "First", true, 0, {4, 4, 60, 12}},
        {IDC_PROBE, ControlKind::Static, "Plain static with the flag", true, 1, {4, 20, 60, 12}},
        {IDC_AFTER, ControlKind::EtchedLine, "", true, 2, {4, 36, 60, 1}},
        {IDOK, ControlKind::DefPushButton, "OK", true, 3, {4, 56, 40, 14}},
    };
    auto dialog = GroupDialog(controls);
    wxWindow* first = dialog->GetDlgItem(IDC_FIRST);
    EXPECT_EQ(GetNextDlgGroupItem(first), dialog->GetDlgItem(IDC_PROBE));
    EXPECT_EQ(GetNextDlgGroupItem(dialog->GetDlgItem(IDC_PROBE)), nullptr);
    EXPECT_EQ(GetNextDlgGroupItem(nullptr), nullptr);

    // No item of that id: FALSE and nothing changes.
    EXPECT_FALSE(EnableDlgGroup(dialog.get(), 9999, FALSE));
    EXPECT_FALSE(ShowDlgGroup(nullptr, IDC_FIRST, FALSE));
    for (wxWindow* child : dialog->GetChildren()) EXPECT_TRUE(child->IsEnabled());

    wxPoint probe = dialog->GetDlgItem(IDC_PROBE)->GetPosition();
    wxPoint after = dialog->GetDlgItem(IDC_AFTER)->GetPosition();
    wxPoint ok = dialog->GetDlgItem(IDOK)->GetPosition();
    MoveWindows(3, 7, std::vector<int>{IDC_PROBE, 9999, IDC_AFTER}, dialog.get());
    EXPECT_EQ(dialog->GetDlgItem(IDC_PROBE)->GetPosition(), probe + wxPoint(3, 7));
    EXPECT_EQ(dialog->GetDlgItem(IDC_AFTER)->GetPosition(), after + wxPoint(3, 7));
    MoveWindows(-3, -7, IDC_PROBE, dialog.get());
    MoveWindows(1, 1, 9999, dialog.get());
    EXPECT_EQ(dialog->GetDlgItem(IDC_PROBE)->GetPosition(), probe);

    wxPoint firstAt = first->GetPosition();
    std::vector<int> skipIds{IDC_AFTER};
    std::vector<wxWindow*> skipWindows{dialog->GetDlgItem(IDOK)};
    MoveAllChildWindows(dialog.get(), 0, 10, &skipIds, &skipWindows);
    EXPECT_EQ(first->GetPosition(), firstAt + wxPoint(0, 10));
    EXPECT_EQ(dialog->GetDlgItem(IDC_AFTER)->GetPosition(), after + wxPoint(3, 7));
    EXPECT_EQ(dialog->GetDlgItem(IDOK)->GetPosition(), ok);
    std::vector<int> skipFirst{IDC_FIRST};
    MoveGroupChildWindows(dialog.get(), IDC_FIRST, 0, -10, &skipFirst, nullptr);
    EXPECT_EQ(first->GetPosition(), firstAt + wxPoint(0, 10));
    EXPECT_EQ(dialog->GetDlgItem(IDC_PROBE)->GetPosition(), probe);
    EXPECT_EQ(dialog->GetDlgItem(IDC_AFTER)->GetPosition(), after + wxPoint(3, 7));
}

TEST_F(ShellLayoutTest, EnterKeysAndPreTranslation) {
    const ui::ControlSpec controls[4] = {
        {IDC_FIRST, ControlKind::Edit, "", true, 0, {4, 4, 60, 12}},
        {IDC_PROBE, ControlKind::ComboBox, "", true, 1, {4, 20, 60, 40}},
        {IDC_AFTER, ControlKind::Edit, "", true, 2, {4, 36, 60, 12}},
        {IDOK, ControlKind::DefPushButton, "OK", true, 3, {4, 56, 40, 14}},
    };
    auto dialog = GroupDialog(controls);
    MSG onOk{dialog->GetDlgItem(IDOK), WM_KEYDOWN, VK_RETURN, 0};
    TranslateEnterToTab(&onOk);
    EXPECT_EQ(onOk.wParam, VK_RETURN);
    MSG onCombo{dialog->GetDlgItem(IDC_PROBE), WM_KEYDOWN, VK_RETURN, 0};
    TranslateEnterToTab(&onCombo);
    EXPECT_EQ(onCombo.wParam, VK_TAB);
    MSG keyUp{dialog->GetDlgItem(IDC_FIRST), WM_KEYDOWN + 1, VK_RETURN, 0};
    TranslateEnterToTab(&keyUp);
    EXPECT_EQ(keyUp.wParam, VK_RETURN);
    MSG nowhere{nullptr, WM_KEYDOWN, VK_RETURN, 0};
    TranslateEnterToTab(&nowhere);
    EXPECT_EQ(nowhere.wParam, VK_RETURN);

    MSG onFirst{dialog->GetDlgItem(IDC_FIRST), WM_KEYDOWN, VK_RETURN, 0};
    EXPECT_TRUE(PreTranslateMessageDialog(dialog.get(), &onFirst, IDC_FIRST));
    EXPECT_FALSE(PreTranslateMessageDialog(dialog.get(), &onFirst, IDC_AFTER));
    EXPECT_FALSE(PreTranslateMessageDialog(nullptr, &onFirst, IDC_FIRST));
    EXPECT_TRUE(PreTranslateMessageDialog(dialog.get(), &onFirst, dialog->GetDlgItem(IDC_FIRST)));
    EXPECT_FALSE(PreTranslateMessageDialog(dialog.get(), &onFirst, dialog->GetDlgItem(IDOK)));
    MSG tab{dialog->GetDlgItem(IDC_FIRST), WM_KEYDOWN, VK_TAB, 0};
    EXPECT_FALSE(PreTranslateMessageDialog(dialog.get(), &tab, IDC_FIRST));

    // Enter typed into the edit moves on and leaves the dialog open.
    dialog->Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& event) { HandleEnterAsTab(event); });
    dialog->Show();
    wxWindow* edit = dialog->GetDlgItem(IDC_FIRST);
    edit->SetFocus();
    ASSERT_TRUE(ui::testing::RunUntil([&] { return wxWindow::FindFocus() == edit; }));
    ui::testing::PressKey(WXK_RETURN);
    EXPECT_TRUE(ui::testing::RunUntil([&] { return wxWindow::FindFocus() != edit; }));
    EXPECT_FALSE(dialog->IsEnded());
    wxWindow* focus = wxWindow::FindFocus();
    EXPECT_TRUE(focus == dialog->GetDlgItem(IDC_PROBE) ||
                (focus != nullptr && focus->GetParent() == dialog->GetDlgItem(IDC_PROBE)));
    dialog->Hide();
}

TEST_F(ShellLayoutTest, NamesInListsArraysAndHelpIds) {
    wxFrame frame(nullptr, wxID_ANY, "lists");
    auto* list = new wxListCtrl(&frame, wxID_ANY, wxDefaultPosition, wxSize(200, 100), wxLC_REPORT);
    list->InsertColumn(0, "Name");
    list->InsertColumn(1, "Kind");
    for (const char* name : {"alpha", "Beta", "gamma"}) {
        long row = list->InsertItem(list->GetItemCount(), name);
        list->SetItem(row, 1, CString(name).Upper());
    }
    EXPECT_TRUE(ExistInList(list, "beta", 0, -1));
    EXPECT_FALSE(ExistInList(list, "beta", 0, 1)) << "the skipped row is the only match";
    EXPECT_TRUE(ExistInList(list, "GAMMA", 1, 0));
    EXPECT_FALSE(ExistInList(list, "delta", 0, -1));

    CStringArray strings;
    for (const char* s : {"one", "Two", "two"}) strings.push_back(s);
    EXPECT_TRUE(ExistInArray(strings, "TWO", 1));
    EXPECT_FALSE(ExistInArray(strings, "one", 0));
    EXPECT_FALSE(ExistInArray(CStringArray(), "one", -1));

    std::vector<int> ids;
    for (int index : {-1, 0, 29, 30}) EXPECT_EQ(GetHelpID(ids, index), -1);
    EXPECT_TRUE(SetHelpID(ids, 3, 60));
    EXPECT_EQ(ids.size(), 30u);
    EXPECT_EQ(GetHelpID(ids, 3), 60);
    EXPECT_EQ(GetHelpID(ids, 29), 0);
    EXPECT_EQ(GetHelpID(ids, 30), -1);
    EXPECT_FALSE(SetHelpID(ids, 30, 1));
    EXPECT_FALSE(SetHelpID(ids, -1, 1));

    // The list conversions.
    ml_list texts = nullptr;
    ASSERT_EQ(CListCtrl_to_Ml(&texts, list, 1, "A", "a:"), 1);
    ASSERT_EQ(ml_list_count(texts), 3);
    EXPECT_STREQ(texts[0], "a:LPHa:");
    EXPECT_STREQ(texts[1], "BETa:");
    auto* other =
        new wxListCtrl(&frame, wxID_ANY, wxDefaultPosition, wxSize(200, 100), wxLC_REPORT);
    other->InsertColumn(0, "Name");
    ml_list none = texts;
    ASSERT_EQ(CListCtrl_to_Ml(&none, other, 0, "", ""), 1);
    EXPECT_EQ(none, nullptr);
    Ml_to_CListCtrl(texts, other);
    CStringArray_to_CListCtrl(strings, other);
    ASSERT_EQ(other->GetItemCount(), 6);
    EXPECT_EQ(other->GetItemText(2), "Ga:MMa:");
    EXPECT_EQ(other->GetItemText(5), "two");
    Free_Ml(&texts);
    int index = -1;
    EXPECT_TRUE(FindListCtrlItem("TWO", other, &index, FALSE));
    EXPECT_EQ(index, 4);
    EXPECT_TRUE(FindListCtrlItem("bet", other, &index, TRUE));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(FindListCtrlItem("bet", other, &index, FALSE));
}

TEST_F(ShellLayoutTest, ListButtonsPicturesTooltipsAndPresses) {
    wxFrame frame(nullptr, wxID_ANY, "buttons", wxDefaultPosition, wxSize(300, 120));
    auto* panel = new wxPanel(&frame);
    struct Case {
        void (*init)(CButtonST*, const CString&);
        int iconIn;
        int iconOut;
        const char* tooltip;
    };
    const Case cases[] = {
        {InitListAddButton, IDI_LIST_ADD_OVER, IDI_LIST_ADD, "Add host to list"},
        {InitListBrowseAddButton, 8013, 8014, "Browse and add host to list"},
        {InitListRemoveButton, 8007, 8006, "Remove host from list"},
        {InitListMoveUpButton, 8015, 8016, "Moves host up the list"},
        {InitListMoveDownButton, 8017, 8018, "Moves host down the list"},
    };
    std::vector<CButtonST*> buttons;
    int x = 10;
    for (const Case& c : cases) {
        auto* button = new CButtonST(panel, 3200 + static_cast<int>(buttons.size()), wxPoint(x, 10),
                                     wxSize(24, 24));
        x += 30;
        c.init(button, "host");
        EXPECT_EQ(button->GetIconIn(), c.iconIn);
        EXPECT_EQ(button->GetIconOut(), c.iconOut);
        EXPECT_TRUE(button->GetBitmapLabel().IsOk());
        EXPECT_EQ(button->GetTooltipText(), c.tooltip);
        EXPECT_TRUE(button->IsTooltipActive());
        ASSERT_NE(button->GetToolTip(), nullptr);
        EXPECT_EQ(button->GetToolTip()->GetTip(), c.tooltip);
        EXPECT_EQ(button->GetLabel(), c.tooltip) << "its name";
        COLORREF over = 0;
        EXPECT_EQ(button->GetColor(CButtonST::BTNST_COLOR_BK_IN, &over), CButtonST::BTNST_OK);
        wxColour hover = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
        EXPECT_EQ(over, RGB(hover.Red(), hover.Green(), hover.Blue()));
        buttons.push_back(button);
    }
    CButtonST* add = buttons[0];
    EXPECT_EQ(add->SetIcon(4242), CButtonST::BTNST_INVALIDRESOURCE);
    EXPECT_EQ(add->GetIconIn(), IDI_LIST_ADD_OVER);
    EXPECT_EQ(add->SetColor(CButtonST::BTNST_MAX_COLORS, 0), CButtonST::BTNST_INVALIDINDEX);
    add->ActivateTooltip(FALSE);
    EXPECT_EQ(add->GetToolTip(), nullptr);
    add->ActivateTooltip(TRUE);

    int presses = 0;
    panel->Bind(wxEVT_BUTTON, [&](wxCommandEvent& event) {
        if (event.GetId() == add->GetId()) ++presses;
    });
    frame.Show();
    ASSERT_TRUE(ui::testing::RunUntil([&] { return add->IsShownOnScreen(); }));
    ui::testing::SaveScreenshot(&frame, "list_buttons");
    ui::testing::ClickAt(add->GetScreenRect().GetPosition() + wxPoint(12, 12));
    EXPECT_TRUE(ui::testing::RunUntil([&] { return presses >= 1; }));
    EXPECT_TRUE(add->IsPointerOver());
    add->SetFocus();
    ASSERT_TRUE(ui::testing::RunUntil([&] { return wxWindow::FindFocus() == add; }));
    ui::testing::PressKey(WXK_SPACE);
    EXPECT_TRUE(ui::testing::RunUntil([&] { return presses >= 2; }));
    ui::testing::RunUntil([] { return false; }, 0.3);
    EXPECT_EQ(presses, 2) << "one command a press";
    frame.Hide();
}

// The template a list button is bound in place of keeps its kind and id.
TEST_F(ShellLayoutTest, BoundButtonKeepsTheTemplatePlace) {
    const ui::ControlSpec controls[4] = {
        {IDC_FIRST, ControlKind::Edit, "", true, 0, {4, 4, 60, 12}},
        {IDC_PROBE, ControlKind::OwnerDrawn, "", false, 1, {70, 4, 14, 14}},
        {IDC_AFTER, ControlKind::Edit, "", false, 2, {4, 36, 60, 12}},
        {IDOK, ControlKind::DefPushButton, "OK", true, 3, {4, 56, 40, 14}},
    };
    struct BoundDialog : ui::Dialog {
        using ui::Dialog::Dialog;
        CButtonST m_add;
        void DoDataExchange(ui::DataExchange& dx) override { DDX_Control(&dx, IDC_PROBE, m_add); }
    };
    static ui::DialogTemplate shape{3101, "Bound", 200, 80, controls};
    BoundDialog dialog(shape);
    ASSERT_TRUE(dialog.CreateFromTemplate());
    ASSERT_EQ(dialog.GetDlgItem(IDC_PROBE), &dialog.m_add);
    EXPECT_EQ(ControlKindOf(&dialog.m_add), ControlKind::OwnerDrawn);
    EXPECT_EQ(GetNextDlgGroupItem(dialog.GetDlgItem(IDC_FIRST)), &dialog.m_add);
    EXPECT_EQ(GetNextDlgGroupItem(&dialog.m_add), dialog.GetDlgItem(IDC_AFTER));
}

constexpr ui::ControlSpec kTallPageControls[] = {
    {IDC_FIRST, ControlKind::Edit, "", true, 0, {7, 7, 120, 12}},
};
constexpr ui::DialogTemplate kTallPage{3102, "Tall", 200, 120, kTallPageControls};
constexpr ui::DialogTemplate kOtherPage{3103, "Other", 200, 120, kTallPageControls};

class ScrollingPage : public ui::PropertyPage, public ScrollablePage {
  public:
    explicit ScrollingPage(const ui::DialogTemplate& page) : ui::PropertyPage(page) {}
    void SetScrollable(BOOL scrollable) override { scrollable_ = scrollable; }
    void UpdateScrolling() override { ++updates_; }
    BOOL scrollable_ = FALSE;
    int updates_ = 0;
};

TEST_F(ShellLayoutTest, SheetTallerThanTheScreenShrinksByTheExcess) {
    const int screen = wxDisplay(0u).GetClientArea().height;
    for (int excess : {40, 0, -30}) {
        SCOPED_TRACE(excess);
        ui::PropertySheet sheet("Sheet");
        ScrollingPage shown(kTallPage);
        ScrollingPage other(kOtherPage);
        sheet.AddPage(&shown);
        sheet.AddPage(&other);
        ASSERT_TRUE(sheet.CreateSheet());
        sheet.SetMinSize(wxDefaultSize);
        sheet.SetSize(0, 0, sheet.GetSize().x, screen + excess);
        sheet.Layout();
        sheet.Show();
        ASSERT_TRUE(ui::testing::RunUntil([&] { return sheet.IsShownOnScreen(); }));
        ui::testing::RunUntil([] { return false; }, 0.3);
        ASSERT_EQ(GetWindowMetrixMaxCY(&sheet), excess);
        if (excess == 0) {
            EXPECT_TRUE(SetPropertyPageTabText(&sheet, &other, "Renamed"));
            EXPECT_EQ(sheet.GetBookCtrl()->GetPageText(1), "Renamed");
            ScrollingPage stranger(kOtherPage);
            EXPECT_FALSE(SetPropertyPageTabText(&sheet, &stranger, "Renamed"));
        }

        wxSize size = sheet.GetSize();
        wxPoint ok = sheet.FindWindow(wxID_OK)->GetPosition();
        wxPoint cancel = sheet.FindWindow(wxID_CANCEL)->GetPosition();
        wxSize tabs = sheet.GetBookCtrl()->GetSize();
        wxSize page = shown.GetClientSize();
        ResizePropertySheet(&sheet);
        int cut = excess > 0 ? excess : 0;
        EXPECT_EQ(sheet.GetSize(), wxSize(size.x, size.y - cut));
        EXPECT_EQ(sheet.FindWindow(wxID_OK)->GetPosition(), ok - wxPoint(0, cut));
        EXPECT_EQ(sheet.FindWindow(wxID_CANCEL)->GetPosition(), cancel - wxPoint(0, cut));
        EXPECT_EQ(sheet.GetBookCtrl()->GetSize(), wxSize(tabs.x, tabs.y - cut));
        EXPECT_EQ(shown.GetClientSize(), wxSize(page.x, page.y - cut));
        EXPECT_EQ(shown.scrollable_, cut > 0);
        EXPECT_EQ(other.scrollable_, cut > 0) << "pages not shown yet scroll too";
        EXPECT_EQ(shown.updates_, cut > 0 ? 1 : 0);
        if (cut > 0) {
            ui::testing::RunUntil([] { return false; }, 0.3);
            EXPECT_FALSE(ui::testing::SaveScreenshot(&sheet, "sheet_shrunk").empty());
            EXPECT_EQ(sheet.GetSize(), wxSize(size.x, size.y - cut)) << "and it stays so";
            EXPECT_EQ(sheet.FindWindow(wxID_OK)->GetPosition(), ok - wxPoint(0, cut));
        }
        sheet.Hide();
    }
}

// A tab strip of two rows of 20-pixel tabs.
class TwoRowStrip : public wxPanel, public TabStripMetrics {
  public:
    TwoRowStrip(wxWindow* parent, bool vertical)
        : wxPanel(parent, wxID_ANY, wxPoint(30, 20), wxSize(300, 200)), vertical_(vertical) {}
    int GetTabItemHeight() const override { return 20; }
    int GetTabRowCount() const override { return 2; }
    bool HasVerticalTabs() const override { return vertical_; }

  private:
    bool vertical_;
};

TEST_F(ShellLayoutTest, TabPagesGapsAndMargins) {
    wxFrame frame(nullptr, wxID_ANY, "layout", wxDefaultPosition, wxSize(600, 500));
    auto* parent = new wxPanel(&frame, wxID_ANY, wxPoint(0, 0), wxSize(600, 500));
    frame.Show();  // screen and client coordinates need the window on the screen
    ASSERT_TRUE(ui::testing::RunUntil([&] { return parent->IsShownOnScreen(); }));
    auto* strip = new TwoRowStrip(parent, false);
    auto* page = new wxPanel(&frame, wxID_ANY, wxPoint(0, 0), wxSize(50, 50));
    ResizeTabPage(parent, strip, page);
    EXPECT_EQ(page->GetParent(), parent);
    EXPECT_EQ(page->GetRect(), wxRect(31, 20 + 45, 300 - 8, 200 - 40 - 8));
    auto* vertical = new TwoRowStrip(parent, true);
    auto* untouched = new wxPanel(parent, wxID_ANY, wxPoint(5, 5), wxSize(50, 50));
    ResizeTabPage(parent, vertical, untouched);
    EXPECT_EQ(untouched->GetRect(), wxRect(5, 5, 50, 50));

    // Under a selector, never larger than the page already is.
    auto* selector = new wxPanel(parent, wxID_ANY, wxPoint(0, 0), wxSize(600, 30));
    auto* small = new wxPanel(&frame, wxID_ANY, wxPoint(0, 0), wxSize(100, 80));
    ResizeTabPageCB(parent, selector, small, selector, 4);
    EXPECT_EQ(small->GetParent(), parent);
    EXPECT_EQ(small->GetRect(), wxRect(0, 34, 100, 80));
    auto* big = new wxPanel(parent, wxID_ANY, wxPoint(0, 0), wxSize(900, 900));
    ResizeTabPageCB(parent, selector, big, nullptr, 0);
    EXPECT_EQ(big->GetRect(), wxRect(0, 30, 600, 500 - 30 - 3));

    auto* top = new wxPanel(parent, IDC_FIRST, wxPoint(10, 100), wxSize(80, 20));
    auto* bottom = new wxPanel(parent, IDC_AFTER, wxPoint(10, 150), wxSize(120, 30));
    int vert = 0;
    int horz = 0;
    ASSERT_TRUE(GetDlgItemsGap(parent, IDC_FIRST, IDC_AFTER, &vert, &horz));
    EXPECT_EQ(vert, 60);
    EXPECT_EQ(horz, 40);
    EXPECT_FALSE(GetDlgItemsGap(parent, IDC_FIRST, 9999, &vert, &horz));
    struct GapCase {
        int gap;
        int moved;
    };
    for (GapCase c : {GapCase{10, 2}, GapCase{-10, 2}, GapCase{-1, 15}, GapCase{3, 0}}) {
        SCOPED_TRACE(c.gap);
        top->SetPosition(wxPoint(10, 100));
        bottom->SetPosition(wxPoint(10, 150));
        ASSERT_TRUE(ReduceGap(parent, IDC_FIRST, IDC_AFTER, c.gap));
        EXPECT_EQ(top->GetPosition(), wxPoint(10, 100 + c.moved));
        EXPECT_EQ(bottom->GetPosition(), wxPoint(10, 150 - c.moved));
    }
    EXPECT_FALSE(ReduceGap(parent, IDC_FIRST, 9999, -1));

    top->SetSize(10, 100, 80, 20);
    DeflateWindow(parent, IDC_FIRST, 1, 2, 3, 4);
    EXPECT_EQ(top->GetRect(), wxRect(11, 102, 76, 14));
    InflateWindow(parent, IDC_FIRST, 1, 2, 3, 4);
    EXPECT_EQ(top->GetRect(), wxRect(10, 100, 80, 20));
    InflateWindow(parent, top, 5, 0, 5, 0);
    EXPECT_EQ(top->GetRect(), wxRect(5, 100, 90, 20));
    DeflateWindow(parent, 9999, 1, 1, 1, 1);

    EXPECT_EQ(GetWindowHeight(top), 20);
    EXPECT_EQ(GetWindowWidth(top), 90);
    EXPECT_EQ(GetWindowHeight(nullptr), 0);
    EXPECT_EQ(GetWindowBottomRight(top) - GetWindowTopLeft(top), wxPoint(90, 20));
    EXPECT_EQ(GetWindowTopLeft(nullptr), wxPoint(0, 0));
    EXPECT_EQ(GetTextWidth(nullptr, ""), 0) << "an empty text touches no window";
    EXPECT_GT(GetTextWidth(top, "Width"), 0);
    wxFont font;
    SetIconTitleFont(font, top);
    EXPECT_TRUE(font.IsOk());
    EXPECT_EQ(top->GetFont(), wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
}

TEST_F(ShellLayoutTest, MenusFoundByTheirText) {
    auto* file = new wxMenu;
    file->Append(3301, "&Open\tCtrl+O");
    file->AppendSeparator();
    auto* recent = new wxMenu;
    recent->Append(3302, "First");
    recent->Append(3303, "Second");
    file->AppendSubMenu(recent, "&Recent");
    wxMenuBar bar;
    bar.Append(file, "&File");
    bar.Append(new wxMenu, "&Help");
    wxFrame frame(nullptr, wxID_ANY, "menus");
    frame.SetMenuBar(&bar);

    EXPECT_EQ(FindMenuItem(&bar, "&file"), 0);
    EXPECT_EQ(FindMenuItem(&bar, "File"), -1);
    EXPECT_EQ(FindMenuItem(file, "&OPEN"), 0) << "the accelerator is not part of the label";
    EXPECT_EQ(FindMenuItem(file, "&recent"), 2);
    EXPECT_EQ(FindMenuItem(file, ""), -1);
    EXPECT_EQ(FindMenuItem(static_cast<wxMenu*>(nullptr), "&Open"), -1);

    EnableMenuItem(file, "No such item", FALSE);
    for (wxMenuItem* item : file->GetMenuItems()) EXPECT_TRUE(item->IsEnabled());
    EnableMenuItem(file, "&open", FALSE);
    EXPECT_FALSE(file->IsEnabled(3301));
    EnableMenuItem(file, "&Recent", 3303, FALSE);
    EXPECT_FALSE(recent->IsEnabled(3303));
    EXPECT_TRUE(recent->IsEnabled(3302));
    EnableMenuItem(file, "&Recent", 9999, FALSE);  // no such command: nothing
    EnableMenuItem(&bar, "&File", 3302, FALSE);
    EXPECT_FALSE(recent->IsEnabled(3302));
    EnableMenuItem(&bar, "&help", FALSE);
    EXPECT_FALSE(bar.IsEnabledTop(1));

    EnableAllMenuItems(&bar, TRUE);
    EXPECT_TRUE(file->IsEnabled(3301));
    EXPECT_TRUE(recent->IsEnabled(3303));
    EXPECT_TRUE(bar.IsEnabledTop(1));
    EnableAllMenuItems(&bar, FALSE);
    EXPECT_FALSE(file->IsEnabled(3301));
    EXPECT_FALSE(recent->IsEnabled(3302));
    EXPECT_FALSE(recent->IsEnabled(3303));
    EXPECT_FALSE(file->FindItemByPosition(2)->IsEnabled());
    EXPECT_FALSE(bar.IsEnabledTop(0));
    EXPECT_FALSE(bar.IsEnabledTop(1));
    frame.SetMenuBar(nullptr);
}

TEST_F(ShellLayoutTest, SelectionsCopiedToTwoTargets) {
    wxFrame frame(nullptr, wxID_ANY, "selections");
    auto list = [&](int rows) {
        auto* control =
            new wxListCtrl(&frame, wxID_ANY, wxDefaultPosition, wxSize(200, 100), wxLC_REPORT);
        control->InsertColumn(0, "Name");
        for (int i = 0; i < rows; ++i) control->InsertItem(i, CString::Format("row %d", i));
        return control;
    };
    wxListCtrl* source = list(8);
    wxListCtrl* full = list(8);
    wxListCtrl* shorter = list(4);
    constexpr long kMarks = wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED;
    source->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    source->SetItemState(5, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    full->SetItemState(0, kMarks, kMarks);
    shorter->SetItemState(3, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    SynchronizeListsSelections(source, full, shorter);
    for (long row = 0; row < 8; ++row) {
        bool chosen = row == 2 || row == 5;
        EXPECT_EQ(full->GetItemState(row, wxLIST_STATE_SELECTED) != 0, chosen) << row;
        if (row < 4) {
            EXPECT_EQ(shorter->GetItemState(row, wxLIST_STATE_SELECTED) != 0, chosen);
        }
    }
    EXPECT_EQ(full->GetSelectedItemCount(), 2);
    EXPECT_EQ(shorter->GetSelectedItemCount(), 1);
    EXPECT_NE(full->GetItemState(5, wxLIST_STATE_FOCUSED), 0);
    SynchronizeListsSelections(source, nullptr, full);  // one target is enough
    EXPECT_EQ(full->GetSelectedItemCount(), 2);
    SynchronizeListsSelections(nullptr, full, shorter);  // a failed check: targets keep theirs
    EXPECT_EQ(full->GetSelectedItemCount(), 2);
}

TEST_F(ShellLayoutTest, LogPaneKeepsTheExactBytes) {
    wxFrame frame(nullptr, wxID_ANY, "log", wxDefaultPosition, wxSize(300, 200));
    auto* edit =
        new wxTextCtrl(&frame, wxID_ANY, "", wxDefaultPosition, wxSize(280, 150), wxTE_MULTILINE);
    edit->SetValue("x\r\n");
    EditAppendString(edit, "abc", TRUE);
    EXPECT_EQ(edit->GetValue(), "x\r\n--> abc\r\n");
    EditSetString(edit, "a\r\nb", FALSE);
    EXPECT_EQ(edit->GetValue(), "a\r\nb\r\n");
    EditAppendString(edit, "", TRUE);  // nothing to add
    EXPECT_EQ(edit->GetValue(), "a\r\nb\r\n");
    EditSetString(edit, "c\n", TRUE);
    EXPECT_EQ(edit->GetValue(), "--> c\r\n");
    EditAppendString(nullptr, "lost", FALSE);  // a failed check, nothing more

    // A long log shows its end.
    frame.Show();
    CString lines;
    for (int i = 0; i < 60; ++i) lines += CString::Format("line %d\n", i);
    EditSetString(edit, lines, FALSE);
    ui::testing::RunUntil([] { return false; }, 0.3);
    EXPECT_GT(edit->GetNumberOfLines(), 50);
    ui::testing::SaveScreenshot(&frame, "log_pane");
    frame.Hide();
}

}  // namespace
