// The splitter bar on the screen: dragged through the X server, it moves
// its panes and tells its parent, or changes nothing when it ends where it
// began.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <vector>

#include "controls/splitter_wnd.h"
#include "gui_test.h"

namespace {

using ui::testing::GuiTest;
using ui::testing::RunUntil;

enum : int { kBar = 500, kFixedLeft = 501, kResizableLeft = 502, kResizableRight = 503 };

// Lays out two panes left of the bar and one right of it, and records each notice the parent
// receives. Drag works the bar with real mouse events, so the tests read only the final rectangles
// and notices.
class SplitterTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        dialog_ = new wxDialog(nullptr, wxID_ANY, "Splitter", wxDefaultPosition, wxSize(520, 200));
        // The client size is set separately because the panes are placed in client coordinates,
        // which window borders do not affect.
        dialog_->SetClientSize(500, 160);
        // Across the dialog: the fixed pane spans 20 to 80, the resizable one 100 to 195, the bar
        // 200 to 206 and the right pane 211 to 400. The gaps of 5 beside the bar match the margins
        // attached below.
        new wxPanel(dialog_, kFixedLeft, wxPoint(20, 10), wxSize(60, 100));
        new wxPanel(dialog_, kResizableLeft, wxPoint(100, 10), wxSize(95, 100));
        new wxStaticText(dialog_, kBar, "", wxPoint(200, 10), wxSize(6, 100));
        new wxPanel(dialog_, kResizableRight, wxPoint(211, 10), wxSize(189, 100));
        for (int id : {kFixedLeft, kResizableLeft, kResizableRight}) {
            dialog_->FindWindow(id)->SetBackgroundColour(*wxLIGHT_GREY);
        }
        bar_ = new CxSplitterWnd;
        bar_->BindToControl(dialog_, kBar);
        // The number is the distance from the pane's right edge to the bar, 200 - 80 = 120, and
        // FALSE means the pane moves without changing its width. The next call passes a window
        // instead of an id; both forms are in use.
        bar_->AttachFirstPane(kFixedLeft, 120, FALSE);
        bar_->AttachFirstPane(dialog_->FindWindow(kResizableLeft), 5, TRUE);
        bar_->AttachSecondPane(kResizableRight, 5, TRUE);
        dialog_->Bind(VX_EVT_SPLITTER_MOVED, [this](wxCommandEvent& event) {
            notices_.push_back({event.GetInt(), event.GetId()});
        });
        dialog_->Show();
        RunUntil([this] { return dialog_->IsShownOnScreen(); });
        // The condition is never true, so this just processes events for the given time and lets
        // the window settle before the mouse is used.
        RunUntil([] { return false; }, 0.3);
    }
    void TearDown() override {
        if (dialog_ != nullptr) dialog_->Destroy();
        RunUntil([] { return false; }, 0.1);
    }

    wxRect RectOf(int id) { return dialog_->FindWindow(id)->GetRect(); }
    // Presses the left button in the bar, moves by `dx` and ends the drag
    // with `end` ('L' the left button, 'R' the right one, 'E' Escape).
    void Drag(int dx, char end = 'L') {
        wxUIActionSimulator mouse;
        // The middle of the bar, which is 6 wide and 100 high.
        wxPoint from = bar_->ClientToScreen(wxPoint(3, 50));
        mouse.MouseMove(from);
        RunUntil([] { return false; }, 0.1);
        mouse.MouseDown();
        // The press arrives through the event loop; a move made before the bar has started
        // dragging would not count.
        RunUntil([this] { return bar_->IsDragging(); }, 2);
        // Goes halfway first, so that the bar sees a drag in steps and not one jump: for -25 it
        // moves to -12 and then to -25.
        mouse.MouseMove(from + wxPoint(dx / 2, 0));
        RunUntil([] { return false; }, 0.1);
        mouse.MouseMove(from + wxPoint(dx, 0));
        RunUntil([] { return false; }, 0.2);
        // The right button or Escape comes while the left button is still down. The release below
        // follows in each case, or the next drag would begin with the button already pressed.
        if (end == 'R') {
            mouse.MouseClick(wxMOUSE_BTN_RIGHT);
            RunUntil([] { return false; }, 0.1);
        } else if (end == 'E') {
            mouse.Char(WXK_ESCAPE);
            RunUntil([] { return false; }, 0.1);
        }
        mouse.MouseUp();
        RunUntil([this] { return !bar_->IsDragging(); }, 2);
        RunUntil([] { return false; }, 0.1);
    }

    // The defaulted comparison lets a test compare the whole list of notices, so an extra or
    // missing one fails too.
    struct Notice {
        int delta;
        int id;
        bool operator==(const Notice&) const = default;
    };
    wxDialog* dialog_ = nullptr;
    CxSplitterWnd* bar_ = nullptr;
    std::vector<Notice> notices_;
};

TEST_F(SplitterTest, BindingTakesTheControlsPlace) {
    EXPECT_EQ(dialog_->FindWindow(kBar), bar_);
    EXPECT_EQ(bar_->GetRect(), wxRect(200, 10, 6, 100));
    // Neither minimum is set by the fixture; the clamping test below relies on this 10 for both
    // sides.
    EXPECT_EQ(bar_->GetMinFirst(), 10);
    EXPECT_EQ(bar_->GetMinSecond(), 10);
    // RecalcLayout with the bar where it is puts the panes at their margins.
    bar_->RecalcLayout();
    EXPECT_EQ(RectOf(kFixedLeft), wxRect(20, 10, 60, 100));
    EXPECT_EQ(RectOf(kResizableLeft), wxRect(100, 10, 95, 100));
    EXPECT_EQ(RectOf(kResizableRight), wxRect(211, 10, 189, 100));
}

TEST_F(SplitterTest, DragLeftMovesPanesAndTellsTheParent) {
    Drag(-25);
    ui::testing::SaveScreenshot(dialog_, "splitter_dragged");
    // The bar goes from 200 to 175. The fixed pane shifts by the same 25, from 20 to -5. The left
    // resizable pane keeps its start and now ends at 175 - 5 = 170, so it is 70 wide. The right
    // one starts at 175 + 6 + 5 = 186 and still ends at 400, so it is 214 wide.
    EXPECT_EQ(bar_->GetRect(), wxRect(175, 10, 6, 100));
    EXPECT_EQ(RectOf(kFixedLeft), wxRect(-5, 10, 60, 100)) << "moved, same width";
    EXPECT_EQ(RectOf(kResizableLeft), wxRect(100, 10, 70, 100)) << "narrowed";
    EXPECT_EQ(RectOf(kResizableRight), wxRect(186, 10, 214, 100)) << "widened";
    EXPECT_EQ(notices_, (std::vector<Notice>{{-25, kBar}}));
}

TEST_F(SplitterTest, DragIsClampedAndAZeroDragSendsNothing) {
    Drag(0);
    EXPECT_TRUE(notices_.empty());
    EXPECT_EQ(bar_->GetRect(), wxRect(200, 10, 6, 100));

    // The resizable left pane starts at 100: the bar stops at 110.
    Drag(-200);
    // That is the pane's start plus the minimum of 10, and the notice carries the distance really
    // moved, 110 - 200 = -90, not the -200 asked for.
    EXPECT_EQ(bar_->GetRect().x, 110);
    // The resizable right pane ends at 400: the bar's end stops at 390.
    Drag(400);
    // GetRight gives the last pixel inside the rectangle, hence the + 1. The bar is 6 wide, so it
    // stops at 384, and 384 - 110 = 274 is the distance in the second notice.
    EXPECT_EQ(bar_->GetRect().GetRight() + 1, 390);
    EXPECT_EQ(notices_, (std::vector<Notice>{{-90, kBar}, {274, kBar}}));
}

TEST_F(SplitterTest, RightButtonAndEscapeApplyTheLastDistance) {
    Drag(-20, 'R');
    EXPECT_EQ(bar_->GetRect().x, 180);
    // Escape does not take the drag back. The bar starts from 180, where the first drag left it,
    // and ends at 180 + 30 = 210, with a notice as for a normal release.
    Drag(30, 'E');
    EXPECT_EQ(bar_->GetRect().x, 210);
    EXPECT_EQ(notices_, (std::vector<Notice>{{-20, kBar}, {30, kBar}}));
}

}  // namespace
