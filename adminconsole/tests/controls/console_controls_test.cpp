// The tab control and its pages, the multi-column combo box, the progress
// widgets, the scrolling dialog and the large property page on the screen.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "controls/combo_box_super.h"
#include "controls/progress_ctrl_busy.h"
#include "controls/progress_dlg.h"
#include "controls/property_page_large.h"
#include "controls/scroll_dialog.h"
#include "controls/tab_combo_ctrl.h"
#include "controls/tab_ctrl.h"
#include "controls/text_progress_ctrl.h"
#include "gui_test.h"
#include "resources/console_resource_ids.h"
#include "shell/window_layout.h"
#include "ui/data_exchange.h"
#include "ui/resources.h"

namespace {

using ui::ControlKind;
using ui::testing::GuiTest;
using ui::testing::RunUntil;

// Exercises the console's own controls in a visible frame: tab pages and their validation, event
// forwarding, combo box records, progress displays and scrolling dialogs. The fixture supplies the
// frame and a panel as parent, and the tests create most controls as locals that are gone before
// the frame is destroyed. Some steps call the controls directly, while others send real mouse and
// key input and then wait in the event loop. Small dialog templates defined here provide the
// pages, so the tests know their layout and ids.
enum : int {
    IDD_TEST_TAB_PAGE = 5400,
    IDD_TEST_SCROLL = 5401,
    IDD_TEST_LARGE_PAGE = 5402,
    IDC_TAB_EDIT = 5410,
    IDC_TAB_BUTTON = 5411,
    IDC_SCROLL_EDIT = 5412,
    IDC_SCROLL_LAST = 5413,
};

constexpr ui::ControlSpec kTabPageControls[] = {
    {-1, ControlKind::Static, "&Count:", true, 0, {7, 9, 40, 8}},
    {IDC_TAB_EDIT, ControlKind::Edit, "", true, 1, {50, 7, 80, 12}},
    {IDC_TAB_BUTTON, ControlKind::PushButton, "&Apply", true, 2, {140, 6, 50, 14}},
};
// Used both for the pages and, in the Escape test, for a whole dialog.
constexpr ui::DialogTemplate kTabPage{IDD_TEST_TAB_PAGE, "", 200, 60, kTabPageControls};

// A page whose count must be a number; it notes the clicks it handles.
class CountPage : public CTabPageES {
  public:
    explicit CountPage(bool forward = false) : CTabPageES(kTabPage) {
        m_bForwardCommands = forward;
    }
    // Not owned, and null means clicks are not recorded. A log that is set must outlive the clicks
    // on the page.
    std::vector<std::string>* log = nullptr;
    CString count;

    // DDX_Text moves the text in whichever direction dx asks for. The number check applies only
    // when saving, so filling the page never fails: "many" is refused on leaving, "3" passes.
    void DoDataExchange(ui::DataExchange& dx) override {
        DDX_Text(&dx, IDC_TAB_EDIT, count);
        if (dx.m_bSaveAndValidate && !count.IsNumber()) dx.Fail();
    }
    BOOL OnInitDialog() override {
        // The base call comes first, as the button is looked up right after it.
        CTabPageES::OnInitDialog();
        GetDlgItem(IDC_TAB_BUTTON)->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
            if (log != nullptr) log->push_back("page");
            event.Skip();  // as a default handling that goes on
        });
        return TRUE;
    }
    // This and the next method set one flag each, so the forwarding test can switch them on one at
    // a time on a page already in use.
    void ForwardControlEvents() { m_bForwardCmdMsg = true; }
    void ForwardNotifications() { m_bForwardNotify = true; }
    void SetCount(const char* text) {
        // ChangeValue sends no text event, unlike SetValue. The edit must exist, so the tests add
        // the page to a tab control first.
        static_cast<wxTextCtrl*>(GetDlgItem(IDC_TAB_EDIT))->ChangeValue(text);
    }
};

// Delivers the click synchronously through the button's handlers and on up its parents, without
// the mouse, so the result can be checked at once.
void Click(wxWindow* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}

class ControlsTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        // A skip or fatal failure in the base SetUp merely returns here. Without this check
        // windows would be created with no display; frame stays null and TearDown allows for that.
        if (IsSkipped() || HasFatalFailure()) return;
        frame = new wxFrame(nullptr, wxID_ANY, "Controls", wxDefaultPosition, wxSize(520, 360));
        panel = new wxPanel(frame);
        frame->Show();
    }
    void TearDown() override {
        if (frame != nullptr) frame->Destroy();
        // Destroy on a frame is carried out later, from the event loop, so the loop runs briefly
        // to finish it before the next test.
        RunUntil([] { return false; }, 0.05);
    }
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
};

TEST_F(ControlsTest, TabsCheckThePageBeforeTheUserLeavesIt) {
    // Declared before the pages, so the pages are destroyed first and each leaves a control that
    // still exists.
    CTabCtrlES tabs;
    ASSERT_TRUE(tabs.Create(panel, 900, wxPoint(10, 10), wxSize(480, 200)));
    CountPage first;
    CountPage second;
    CountPage viewOnly;
    viewOnly.SetViewOnly(TRUE);
    // FindTab looks for the caller's id, not the index: id 8 is found at index 1.
    EXPECT_EQ(tabs.FindTab(7), -1);
    EXPECT_EQ(tabs.AddTab("First", 7, &first), 0);
    EXPECT_EQ(tabs.AddTab("Second", 8, &second), 1);
    EXPECT_EQ(tabs.AddTab("View", 9, &viewOnly), 2);
    EXPECT_EQ(tabs.FindTab(8), 1);
    EXPECT_EQ(first.GetParent(), &tabs);
    EXPECT_GT(tabs.GetTabItemHeight(), 0);

    // The user's change is refused while the page does not validate.
    first.SetCount("many");
    tabs.SetSelection(1);
    EXPECT_EQ(tabs.GetActiveTab(), 0);
    // The user's click on the second tab likewise.
    RunUntil([] { return false; }, 0.2);
    wxPoint secondTab;
    // Tries the middle of the tab strip every 4 pixels until a point hits tab 1, then moves 8
    // pixels further in to stay clear of the edge. The point (0, 0) stands for "not found".
    for (int x = 0; x < tabs.GetSize().x && secondTab == wxPoint(); x += 4) {
        if (tabs.HitTest(wxPoint(x, tabs.GetTabItemHeight() / 2)) == 1) {
            secondTab = wxPoint(x + 8, tabs.GetTabItemHeight() / 2);
        }
    }
    ASSERT_NE(secondTab, wxPoint());
    ui::testing::ClickAt(tabs.ClientToScreen(secondTab));
    // A refused change has no condition to wait for, so this lets the full time pass. The accepted
    // change below can stop as soon as it happens.
    RunUntil([] { return false; }, 0.3);
    EXPECT_EQ(tabs.GetActiveTab(), 0);
    first.SetCount("3");
    ui::testing::ClickAt(tabs.ClientToScreen(secondTab));
    RunUntil([&] { return tabs.GetActiveTab() == 1; }, 3);
    EXPECT_EQ(tabs.GetActiveTab(), 1);
    ui::testing::SaveScreenshot(frame, "tab_control");

    // A view-only page always validates.
    tabs.SetSelection(2);
    viewOnly.SetCount("not a number");
    tabs.SetSelection(0);
    EXPECT_EQ(tabs.GetActiveTab(), 0);
    EXPECT_TRUE(viewOnly.ValidatePage());

    // Selecting the current tab succeeds without a change; an index equal to the count is refused.
    EXPECT_TRUE(tabs.SelectTab(0));  // the current tab
    EXPECT_FALSE(tabs.SelectTab(tabs.GetTabCount()));
    CString text;
    EXPECT_TRUE(tabs.GetTabText(1, text));
    EXPECT_EQ(text, "Second");
    EXPECT_FALSE(tabs.GetTabText(3, text));
    // SetTabID returns the id it replaces. GetTabID gives -1 as an unsigned value for an index
    // without a tab.
    EXPECT_EQ(tabs.SetTabID(2, 19), 9u);
    EXPECT_EQ(tabs.GetTabID(3), static_cast<uint32_t>(-1));

    // Deleting the current last tab of three selects the second.
    EXPECT_TRUE(tabs.SelectTab(2));
    // The page belongs to the test, so deleting its tab hides it but does not destroy it.
    EXPECT_TRUE(tabs.DeleteTab(2));
    EXPECT_EQ(tabs.GetTabCount(), 2);
    EXPECT_EQ(tabs.GetActiveTab(), 1);
    EXPECT_FALSE(viewOnly.IsShown());
    // Deleting the current first tab selects the new first.
    EXPECT_TRUE(tabs.SelectTab(0));
    EXPECT_TRUE(tabs.DeleteTab(0));
    EXPECT_EQ(tabs.GetActiveTab(), 0);
    EXPECT_EQ(tabs.GetTabPage(0), &second);
    // One tab is left, so index 1 no longer exists.
    EXPECT_FALSE(tabs.DeleteTab(1));
}

// A caller's page that goes first leaves its tab; one that outlives the
// control leaves it whole.
TEST_F(ControlsTest, PagesAndControlsGoInEitherOrder) {
    // Held by pointer so the control can be destroyed halfway through, before the page declared
    // below it.
    auto tabs = std::make_unique<CTabCtrlES>();
    ASSERT_TRUE(tabs->Create(panel, 900, wxPoint(10, 10), wxSize(480, 200)));
    CTabComboCtrl combo;
    ASSERT_TRUE(combo.Create(panel, 901, wxPoint(10, 220), wxSize(200, -1)));
    CountPage outliving;
    {
        // Both pages end with this block while their controls live on. They must take their tabs
        // with them, or the controls would keep pointers to destroyed pages.
        CountPage brief;
        CountPage briefInCombo;
        tabs->AddTab("Brief", 1, &brief);
        tabs->AddTab("Outliving", 2, &outliving);
        combo.AddTab("Brief", 3, &briefInCombo);
        EXPECT_EQ(tabs->GetTabCount(), 2);
    }
    EXPECT_EQ(tabs->GetTabCount(), 1);
    // The underlying control's own page count must agree with the tab count, and the surviving
    // page moves down to index 0.
    EXPECT_EQ(tabs->GetPageCount(), 1u);
    EXPECT_EQ(tabs->GetTabPage(0), &outliving);
    EXPECT_EQ(combo.GetTabCount(), 0);
    EXPECT_EQ(combo.GetCount(), 0u);
    // A window deletes its children when it is destroyed. The page lives on the stack, so it has
    // to be detached first, which the null parent confirms.
    tabs.reset();
    EXPECT_EQ(outliving.GetParent(), nullptr);
}

TEST_F(ControlsTest, APageFromATemplateIsTheTabControls) {
    CTabCtrlES tabs;
    ASSERT_TRUE(tabs.Create(panel, 900, wxPoint(10, 10), wxSize(480, 200)));
    // An id with no template gives -1 and adds no tab.
    EXPECT_EQ(tabs.AddTab("Missing", 1, 4711), -1);
    // Makes sure the template is there, so that a failure of the next call is the tab control's
    // and not a missing resource. The progress dialog's template merely serves as a ready-made
    // page.
    ASSERT_TRUE(ui::Resources::FindDialog(CProgressDlg::IDD) != nullptr);
    EXPECT_EQ(tabs.AddTab("Made", 2, CProgressDlg::IDD), 0);
    EXPECT_NE(dynamic_cast<CTabPageES*>(tabs.GetTabPage(0)), nullptr);
    EXPECT_TRUE(tabs.DeleteTab(0));  // deletes the page it made
    EXPECT_EQ(tabs.GetTabCount(), 0);
}

TEST_F(ControlsTest, ForwardingPassesAClickOnToTheParent) {
    std::vector<std::string> log;
    // Does not skip the event, so a forwarded click ends here and is logged once.
    panel->Bind(
        wxEVT_BUTTON, [&](wxCommandEvent&) { log.push_back("parent"); }, IDC_TAB_BUTTON);
    CTabCtrlES tabs;
    ASSERT_TRUE(tabs.Create(panel, 900, wxPoint(10, 10), wxSize(480, 200)));
    CountPage quiet;
    CountPage forwarding(true);
    quiet.log = &log;
    forwarding.log = &log;
    tabs.AddTab("Quiet", 1, &quiet);
    tabs.AddTab("Forwarding", 2, &forwarding);

    // Command events normally climb to the parent windows. That "parent" is absent shows the page
    // holding the event back.
    Click(quiet.GetDlgItem(IDC_TAB_BUTTON));
    EXPECT_EQ(log, (std::vector<std::string>{"page"}));
    log.clear();
    Click(forwarding.GetDlgItem(IDC_TAB_BUTTON));
    EXPECT_EQ(log, (std::vector<std::string>{"page", "parent"}));
    // Events go to the tab control's parent, not to the tab control itself.
    EXPECT_EQ(forwarding.GetForwardTarget(), panel);

    // A WidgetPack control's own event and a list's notification each
    // follow their own flag, not the commands'.
    static const wxEventTypeTag<wxCommandEvent> kControlChange(wxNewEventType());
    int controlEvents = 0;
    int notifications = 0;
    panel->Bind(kControlChange, [&](wxCommandEvent&) { ++controlEvents; });
    panel->Bind(wxEVT_LIST_ITEM_SELECTED, [&](wxListEvent&) { ++notifications; });
    // Sends one event of each sort from the same edit, so any difference in what arrives comes
    // from the page's flags alone.
    auto send = [](CTabPageES& page) {
        wxWindow* source = page.GetDlgItem(IDC_TAB_EDIT);
        wxCommandEvent change(kControlChange, IDC_TAB_EDIT);
        change.SetEventObject(source);
        source->ProcessWindowEvent(change);
        wxListEvent selected(wxEVT_LIST_ITEM_SELECTED, IDC_TAB_EDIT);
        selected.SetEventObject(source);
        source->ProcessWindowEvent(selected);
    };
    // This page already forwards commands, yet neither event gets through. The two calls below
    // then open one path after the other.
    send(forwarding);
    EXPECT_EQ(controlEvents, 0);
    EXPECT_EQ(notifications, 0);
    forwarding.ForwardControlEvents();
    send(forwarding);
    EXPECT_EQ(controlEvents, 1);
    EXPECT_EQ(notifications, 0);
    forwarding.ForwardNotifications();
    send(forwarding);
    EXPECT_EQ(notifications, 1);
}

TEST_F(ControlsTest, EscapeDoesNothingInsideATabPage) {
    ui::Dialog dialog(kTabPage, frame);
    ASSERT_TRUE(dialog.CreateFromTemplate());
    CTabCtrlES tabs;
    ASSERT_TRUE(tabs.Create(&dialog, 900, wxPoint(0, 60), wxSize(300, 120)));
    CountPage page;
    tabs.AddTab("Page", 1, &page);
    bool escapeSeen = false;
    // ShowModal blocks until the dialog ends, so the steps are registered beforehand and run from
    // inside its loop.
    ui::testing::WhenShown(&dialog, [&] {
        page.GetDlgItem(IDC_TAB_EDIT)->SetFocus();
        RunUntil([] { return false; }, 0.2);
        ui::testing::PressKey(WXK_ESCAPE);
        RunUntil([] { return false; }, 0.3);
        // Read before EndDialog, which ends the dialog itself and would hide what Escape did.
        escapeSeen = dialog.IsEnded();
        dialog.EndDialog(IDOK);
    });
    dialog.CentreOnScreen();
    EXPECT_EQ(dialog.ShowModal(), IDOK);
    EXPECT_FALSE(escapeSeen);
}

TEST_F(ControlsTest, ComboTabsAndTheirNotices) {
    CTabComboCtrl first;
    CTabComboCtrl second;
    ASSERT_TRUE(first.Create(panel, 901, wxPoint(10, 10), wxSize(200, -1)));
    ASSERT_TRUE(second.Create(panel, 902, wxPoint(260, 10), wxSize(200, -1)));
    // Set before the tabs are added, so that the pages the control makes take it over, as checked
    // on the first one.
    first.SetViewOnly(TRUE);
    EXPECT_EQ(first.AddTab("One", 1, CProgressDlg::IDD), 0);
    EXPECT_EQ(first.AddTab("Two", 2, CProgressDlg::IDD), 1);
    auto* made = dynamic_cast<CTabPageES*>(first.GetTabPage(0));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->GetViewOnly());
    // A combo box has no area for pages, so they are placed on its parent, below the box.
    EXPECT_EQ(made->GetParent(), panel);
    EXPECT_GT(made->GetPosition().y, first.GetRect().GetBottom());
    CountPage page;
    EXPECT_EQ(second.AddTab("Three", 3, &page), 0);

    struct Notice {
        wxObject* sender;
        int id;
    };
    std::vector<Notice> notices;
    panel->Bind(EVT_TAB_COMBO_SELECTED, [&](wxCommandEvent& event) {
        notices.push_back({event.GetEventObject(), event.GetId()});
    });
    first.SetNotifyParent(TRUE);
    second.SetNotifyParent(TRUE);
    first.SetCurSel(1);
    second.SetCurSel(0);
    // The notices arrive through the event loop, not during SetCurSel. The size is asserted
    // afterwards because the elements are then read by index.
    RunUntil([&] { return notices.size() == 2; }, 5);
    ASSERT_EQ(notices.size(), 2u);
    // Two controls on one parent must be told apart, so a notice has to carry its own sender and
    // id.
    EXPECT_EQ(notices[0].sender, &first);
    EXPECT_EQ(notices[0].id, 901);
    EXPECT_EQ(notices[1].sender, &second);
    EXPECT_EQ(notices[1].id, 902);
    EXPECT_TRUE(first.GetTabPage(1)->IsShown());
    EXPECT_FALSE(first.GetTabPage(0)->IsShown());

    // The handler on the panel refers to the local vector, and TearDown still serves events. With
    // the notices off, the changes below do not leave one to arrive after the vector is gone.
    first.SetNotifyParent(FALSE);
    second.SetNotifyParent(FALSE);
    EXPECT_FALSE(first.SelectTab(2));
    EXPECT_TRUE(first.DeleteTab(1));  // the current last of two
    EXPECT_EQ(first.GetActiveTab(), 0);
}

TEST_F(ControlsTest, ComboItemsKeepTheirRecords) {
    CComboBoxSuper combo;
    ASSERT_TRUE(combo.Create(panel, 903, wxPoint(10, 10), wxSize(300, -1)));
    combo.Append("Alpha");
    combo.Append("Beta");
    // Looking up does not create a record: an item has none until something is set on it.
    EXPECT_EQ(combo.FindItemRecord(0), nullptr);
    combo.SetColumnCount(3);
    combo.SetColumnWidth(3, 10);  // no such column
    // Columns are numbered from 0, so with three of them index 3 is ignored and the widths stay at
    // the default of 50.
    EXPECT_EQ(combo.GetColumnWidths(), (std::vector<int>{50, 50, 50}));
    combo.SetItemText(0, 1, "first");
    combo.SetItemBold(1, TRUE);
    combo.SetItemColor(1, RGB(200, 0, 0));
    combo.SetItemUserData(0, 42);
    // Column 0 is the item's own text. The further columns come from the record and read as empty
    // until set.
    EXPECT_EQ(combo.GetItemText(0, 0), "Alpha");
    EXPECT_EQ(combo.GetItemText(0, 1), "first");
    EXPECT_EQ(combo.GetItemText(0, 2), "");
    EXPECT_EQ(combo.GetItemUserData(0), 42u);
    // Outside the items nothing happens.
    combo.SetItemText(-1, 1, "x");
    combo.SetItemBold(2, TRUE);
    EXPECT_EQ(combo.GetItemRecord(2), nullptr);
    EXPECT_EQ(combo.GetItemText(2, 0), "");
    EXPECT_EQ(combo.GetItemUserData(-1), 0u);
    combo.Delete(0);  // its record goes with it
    // "Beta" has moved from index 1 to 0 and its bold record came along: records follow their
    // items, not the positions.
    EXPECT_TRUE(combo.FindItemRecord(0)->bold);
    combo.SetSelection(0);
    ui::testing::SaveScreenshot(frame, "combo_box_super");
}

TEST_F(ControlsTest, ProgressDialogCancelAndPercent) {
    CProgressDlg progress;
    ASSERT_TRUE(progress.Create(frame));
    // Creating the dialog disables its parent so the user cannot act there during the work;
    // DestroyWindow enables it again at the end of the test.
    EXPECT_FALSE(frame->IsEnabled());
    EXPECT_EQ(progress.GetTitle(), "progress...");
    // The text shown before any position is set; computed percentages have no blanks.
    EXPECT_EQ(progress.GetPercentText(), " 0 %");
    progress.SetStatus("Reading the preview");
    progress.SetRange(0, 200);
    progress.SetPos(100);
    EXPECT_EQ(progress.GetPercentText(), "50%");
    progress.SetPos(200);
    EXPECT_EQ(progress.GetPercentText(), "100%");
    progress.SetStep(20);
    // OffsetPos and StepIt return the position before the move. 200 - 100 leaves 100, the step of
    // 20 makes it 120, and 120 of 200 is 60%.
    EXPECT_EQ(progress.OffsetPos(-100), 200);
    EXPECT_EQ(progress.StepIt(), 100);
    EXPECT_EQ(progress.GetPercentText(), "60%");
    ui::testing::SaveScreenshot(&progress, "progress_dialog");

    EXPECT_FALSE(progress.CheckCancelButton());
    progress.SendCommand(IDCANCEL);
    EXPECT_TRUE(progress.IsShown());  // Cancel only marks the request
    // Asking also clears the request, so one click on Cancel is reported once and the second call
    // gives false.
    EXPECT_TRUE(progress.CheckCancelButton());
    EXPECT_FALSE(progress.CheckCancelButton());

    // An empty range is no progress, not a division by zero.
    progress.SetRange(5, 5);
    progress.SetPos(5);
    EXPECT_EQ(progress.GetPercentText(), "0%");

    progress.DestroyWindow();
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_FALSE(progress.IsShown());
}

// Work on the GUI thread polls the dialog: the click on Cancel reaches it
// through the events each update serves.
TEST_F(ControlsTest, ProgressDialogServesAClickWhileTheWorkRuns) {
    CProgressDlg progress;
    ASSERT_TRUE(progress.Create(frame));
    progress.CentreOnScreen();
    ASSERT_TRUE(RunUntil([&] { return progress.IsShownOnScreen(); }));
    RunUntil([] { return false; }, 0.3);
    wxWindow* cancel = progress.GetDlgItem(IDCANCEL);
    wxUIActionSimulator simulator;
    // A point 8 pixels inside the button's corner.
    simulator.MouseMove(cancel->GetScreenRect().GetPosition() + wxPoint(8, 8));
    simulator.MouseClick();
    bool cancelled = false;
    // The loop runs no event loop of its own: the click can arrive only through the calls in its
    // body. The step limit ends the test if it never does, after at least 4 seconds of sleeping.
    for (int step = 0; step < 2000 && !cancelled; ++step) {
        progress.SetPos(step % 100);
        cancelled = progress.CheckCancelButton();
        wxMilliSleep(2);
    }
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(progress.CheckCancelButton());
    progress.DestroyWindow();
}

TEST_F(ControlsTest, TextProgressFillsAndRedrawsOnlyOnChange) {
    CTextProgressCtrl bar;
    EXPECT_EQ(bar.SetPos(10), -1);  // no window yet
    ASSERT_TRUE(bar.Create(panel, 904, wxPoint(10, 10), wxSize(200, 20)));
    bar.SetBarColor(RGB(49, 101, 156));
    bar.SetTextColor(RGB(0, 0, 0));
    bar.SetBarTextColor(RGB(255, 255, 166));
    bar.SetLabel("Transfer");
    bar.SetPos(30);
    // 30 of 100 across a width of 200 pixels fills 60.
    EXPECT_EQ(bar.GetFilledWidth(), 60);
    // Setting the same position again must not paint again, since that would make a bar updated in
    // a tight loop flicker.
    int redraws = bar.GetRedrawCount();
    EXPECT_EQ(bar.SetPos(30), 30);
    EXPECT_EQ(bar.GetRedrawCount(), redraws);
    // Returns the old position 30 and moves on by 1: 31 of 100 fills 62 pixels.
    EXPECT_EQ(bar.StepIt(), 30);
    EXPECT_EQ(bar.GetFilledWidth(), 62);

    CTextProgressCtrl empty;
    ASSERT_TRUE(empty.Create(panel, 905, wxPoint(10, 40), wxSize(200, 20)));
    // An empty range fills nothing, where computing the share would divide by zero.
    empty.SetRange(50, 50);
    empty.SetPos(50);
    EXPECT_EQ(empty.GetFilledWidth(), 0);

    CProgressCtrlBusy busy(10, 0);
    ASSERT_TRUE(busy.Create(panel, 906, wxPoint(10, 70), wxSize(210, 16)));
    // 210 pixels less 10, split over 10 blocks, is 20 pixels a block.
    EXPECT_DOUBLE_EQ(busy.GetBlockWidth(), (210.0 - 10) / 10);
    busy.SetInterval(20);
    busy.Start();
    EXPECT_TRUE(busy.IsRunning());
    // Waits for at least 3, not exactly 3, because the timer may advance more than once between
    // two looks.
    RunUntil([&] { return busy.GetPos() >= 3; }, 5);
    EXPECT_GE(busy.GetPos(), 3);
    busy.Stop();
    EXPECT_FALSE(busy.IsRunning());
    // Progress mode: no animation, steps move the position.
    busy.SetBusyMode(kBusyModeProgress);
    busy.SetRange(0, 100);
    busy.SetPos(45);
    // In this mode Start begins no animation, so the position moves only when Step is called: 45
    // becomes 46.
    busy.Start();
    EXPECT_FALSE(busy.IsRunning());
    busy.Step();
    EXPECT_EQ(busy.GetPos(), 46);
    ui::testing::SaveScreenshot(frame, "progress_bars");
}

constexpr ui::ControlSpec kScrollControls[] = {
    {IDC_SCROLL_EDIT, ControlKind::Edit, "", true, 0, {7, 7, 120, 12}},
    {IDC_SCROLL_LAST, ControlKind::Static, "End of the design", true, 1, {7, 150, 120, 8}},
};
constexpr ui::DialogTemplate kScroll{IDD_TEST_SCROLL, "Details", 240, 170, kScrollControls};

TEST_F(ControlsTest, AScrollDialogSmallerThanItsDesign) {
    CScrollDialog dialog(kScroll, frame);
    dialog.SetAccelerators(IDR_JOB_COMMAND_KEYS);
    ASSERT_TRUE(dialog.CreateFromTemplate());
    EXPECT_TRUE(dialog.HasAccelerators());
    dialog.Show();
    RunUntil([] { return false; }, 0.2);
    EXPECT_TRUE(dialog.GetGripper().IsShown());

    wxSize designed = dialog.GetDesignedClientSize();
    // A scroll step is 8 pixels across and 4 down, and whole steps are counted: 20 / 8 gives 2 and
    // 6 / 4 gives 1.
    dialog.SetClientSize(designed - wxSize(20, 6));
    RunUntil([&] { return dialog.GetVertical().range == 1; }, 5);
    EXPECT_EQ(dialog.GetHorizontal().range, 2);
    EXPECT_EQ(dialog.GetVertical().range, 1);
    EXPECT_FALSE(dialog.GetGripper().IsShown());
    EXPECT_TRUE(dialog.GetScrollBar(wxVERTICAL)->IsShown());

    wxWindow* edit = dialog.GetDlgItem(IDC_SCROLL_EDIT);
    // Scrolling moves the controls themselves, so the edit's position shows how far the dialog has
    // scrolled.
    wxPoint at = edit->GetPosition();
    // A page would be longer than the range, so it is held at 1, which is 4 pixels.
    dialog.OnVScroll(ScrollRequest::PageForward);
    EXPECT_EQ(dialog.GetVertical().position, 1);
    EXPECT_EQ(edit->GetPosition(), at - wxPoint(0, 4));
    // The requested 9 is held at the range of 2, and 2 steps of 8 pixels move the edit 16 to the
    // left.
    dialog.OnHScroll(ScrollRequest::ThumbTrack, 9);  // beyond the range
    EXPECT_EQ(dialog.GetHorizontal().position, 2);
    EXPECT_EQ(edit->GetPosition(), at - wxPoint(16, 4));
    ui::testing::SaveScreenshot(&dialog, "scroll_dialog_small");

    // Larger than designed: back at the origin, no bars, the grip shown.
    dialog.SetClientSize(designed + wxSize(40, 40));
    // The excess is design minus window, so it is negative once the window is the larger one.
    RunUntil([&] { return dialog.GetVertical().excess < 0; }, 5);
    EXPECT_EQ(edit->GetPosition(), at);
    EXPECT_EQ(dialog.GetVertical().position, 0);
    EXPECT_FALSE(dialog.GetScrollBar(wxVERTICAL)->IsShown());
    EXPECT_TRUE(dialog.GetGripper().IsShown());

    // Dragging the grip sizes the dialog. Each step waits for the server's
    // answer (bounded, never a measure).
    RunUntil([] { return false; }, 0.2);
    wxSize before = dialog.GetSize();
    CGripper& gripper = dialog.GetGripper();
    wxRect grip = gripper.GetScreenRect();
    wxPoint start = grip.GetPosition() + wxPoint(grip.width / 2, grip.height / 2);
    wxUIActionSimulator simulator;
    simulator.MouseMove(start);
    // The press must not go out before the pointer has arrived, or it would land beside the grip.
    ASSERT_TRUE(RunUntil([&] { return wxGetMousePosition() == start; }, 10));
    simulator.MouseDown();
    // The grip follows the pointer while it holds the mouse capture, so the move waits for that.
    ASSERT_TRUE(RunUntil([&] { return gripper.HasCapture(); }, 10));
    simulator.MouseMove(start + wxPoint(30, 20));
    RunUntil([&] { return dialog.GetSize() == before + wxSize(30, 20); }, 10);
    simulator.MouseUp();
    RunUntil([&] { return !gripper.HasCapture(); }, 10);
    EXPECT_EQ(dialog.GetSize(), before + wxSize(30, 20));
    dialog.Hide();
}

// Space on an edit box: with the job keys it is the Details command, without
// them it types a blank.
TEST_F(ControlsTest, TheJobKeysTakeSpaceOnlyWhenLoaded) {
    for (bool withKeys : {true, false}) {
        CScrollDialog dialog(kScroll, frame);
        if (withKeys) dialog.SetAccelerators(IDR_JOB_COMMAND_KEYS);
        int commands = 0;
        // An accelerator arrives as a menu event with the command's id, so this counter stays at 0
        // when the keys are not loaded.
        dialog.Bind(
            wxEVT_MENU, [&](wxCommandEvent&) { ++commands; }, ID_JOB_DETAILS);
        ASSERT_TRUE(dialog.CreateFromTemplate());
        auto* edit = static_cast<wxTextCtrl*>(dialog.GetDlgItem(IDC_SCROLL_EDIT));
        ui::testing::WhenShown(&dialog, [&] {
            edit->SetFocus();
            RunUntil([] { return false; }, 0.2);
            ui::testing::PressKey(WXK_SPACE);
            // Stops at whichever outcome comes first, the command or the typed blank, so both runs
            // share the same steps.
            RunUntil([&] { return commands > 0 || !edit->GetValue().empty(); }, 10);
            dialog.EndDialog(IDOK);
        });
        dialog.CentreOnScreen();
        dialog.ShowModal();
        EXPECT_EQ(commands, withKeys ? 1 : 0) << (withKeys ? "with" : "without") << " table 304";
        EXPECT_EQ(edit->GetValue(), withKeys ? "" : " ");
    }
}

constexpr ui::ControlSpec kLargeControls[] = {
    {-1, ControlKind::Static, "Top of the page", true, 0, {7, 7, 120, 8}},
    {IDC_SCROLL_EDIT, ControlKind::Edit, "", true, 1, {7, 20, 120, 12}},
};
constexpr ui::DialogTemplate kLargePage{IDD_TEST_LARGE_PAGE, "Large", 220, 200, kLargeControls};
// The same design under its own id, so the sheet holds two distinct pages.
constexpr ui::DialogTemplate kSecondPage{IDD_TEST_LARGE_PAGE + 1, "Second", 220, 200,
                                         kLargeControls};

TEST_F(ControlsTest, APageScrollsInASheetShortenedToTheScreen) {
    ui::PropertySheet sheet("Job", frame);
    CPropertyPageLarge first(kLargePage);
    CPropertyPageLarge second(kSecondPage);
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    ASSERT_TRUE(sheet.CreateSheet());
    // Scrolling is off until ResizePropertySheet finds the sheet too tall for the screen.
    EXPECT_FALSE(first.IsScrollable());
    // Never shortened: no scrolling at all.
    first.OnVScroll(ScrollRequest::LineForward);
    EXPECT_EQ(first.GetScroll().position, 0);
    EXPECT_FALSE(first.GetScrollBar()->IsShown());

    // 60 pixels taller than the screen.
    const int screen = wxDisplay(0u).GetClientArea().height;
    // Lifts the sheet's minimum size, which could otherwise keep it from being shortened below.
    sheet.SetMinSize(wxDefaultSize);
    sheet.SetSize(0, 0, sheet.GetSize().x, screen + 60);
    sheet.Layout();
    sheet.Show();
    ASSERT_TRUE(RunUntil([&] { return sheet.IsShownOnScreen(); }));
    RunUntil([] { return false; }, 0.3);
    // The whole setup rests on this overhang. If the window manager had changed the height, the
    // checks below would mean nothing, so the test ends here.
    ASSERT_EQ(GetWindowMetrixMaxCY(&sheet), 60);
    // Both pages become scrollable, including the second, whose window is not needed until it is
    // activated below.
    ResizePropertySheet(&sheet);
    EXPECT_TRUE(first.IsScrollable());
    EXPECT_TRUE(second.IsScrollable());
    // The shown page keeps the virtual height it was made with.
    EXPECT_EQ(first.GetScroll().range,
              std::max((first.GetVirtualHeight() - first.GetClientSize().y) / 5, 0));

    // A page made in the shortened sheet scrolls over a second client
    // height: H / 5 steps, one page down reaching the bottom.
    ASSERT_TRUE(sheet.SetActivePage(1));
    int height = second.GetClientSize().y;
    EXPECT_EQ(second.GetVirtualHeight(), 2 * height);
    // The page is twice its visible height, so one height lies out of view, in steps of 5 pixels:
    // a height of 300 would give a range of 60.
    EXPECT_EQ(second.GetScroll().range, height / 5);
    EXPECT_TRUE(second.GetScrollBar()->IsShown());

    wxWindow* edit = second.GetDlgItem(IDC_SCROLL_EDIT);
    wxPoint at = edit->GetPosition();
    second.OnVScroll(ScrollRequest::LineBack);  // at the top already
    EXPECT_EQ(second.GetScroll().position, 0);
    // Seven steps of 5 pixels move the edit up by 35.
    second.OnVScroll(ScrollRequest::ThumbTrack, 7);
    EXPECT_EQ(edit->GetPosition(), at - wxPoint(0, 35));
    // Recomputing the scrolling returns to the top and must move the controls back as well, or
    // they would stay 35 pixels too high.
    second.UpdateScrolling();
    EXPECT_EQ(second.GetScroll().position, 0);
    EXPECT_EQ(edit->GetPosition(), at);
    second.OnVScroll(ScrollRequest::PageForward);
    EXPECT_EQ(second.GetScroll().position, second.GetScroll().range);
    // Already at the end, so a further line changes nothing.
    second.OnVScroll(ScrollRequest::LineForward);
    EXPECT_EQ(second.GetScroll().position, second.GetScroll().range);
    ui::testing::SaveScreenshot(&sheet, "large_page_scrolled");
    sheet.Hide();
}

}  // namespace
