// The controls' logic without a display: the splitter bars' geometry (drag
// limits, the cut of a drag, where the panes go) and the tray icon's record
// machine on a fake back end with its tips.
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/init.h>

#include <string>
#include <vector>

#include "controls/list_options_ctrl.h"
#include "controls/splitter_wnd.h"
#include "controls/sys_tray_icon.h"
#include "core/shell/console_globals.h"

namespace {

// The expected limits follow the far edges of the resizable panes. A first pane of 100..150 gives
// a lower limit of 100 + 10 = 110 and a second pane of 300..400 gives an upper limit of 400 - 10 =
// 390. Among several panes the highest lower limit and the lowest upper limit win, so 120 beats
// 100 and 350 beats 400. A pane whose flag is false adds nothing, and the client's own 10 and 490
// remain.
TEST(SplitterGeometry, DragLimits) {
    const SplitterSpan client{0, 500};
    const struct {
        const char* name;
        std::vector<SplitterPaneSpan> first;
        std::vector<SplitterPaneSpan> second;
        int lo, hi;
    } cases[] = {
        {"no panes: 10 from each edge", {}, {}, 10, 490},
        {"fixed panes do not limit", {{{100, 150}, 5, false}}, {{{300, 400}, 5, false}}, 10, 490},
        {"resizable panes do", {{{100, 150}, 5, true}}, {{{300, 400}, 5, true}}, 110, 390},
        {"the tighter pane wins",
         {{{100, 150}, 5, true}, {{120, 150}, 5, true}},
         {{{300, 400}, 5, true}, {{300, 350}, 5, true}},
         130,
         340},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto limits = SplitterDragLimits(client, c.first, c.second, 10, 10);
        ASSERT_TRUE(limits.has_value());
        EXPECT_EQ(limits->lo, c.lo);
        EXPECT_EQ(limits->hi, c.hi);
    }
    // No room: the drag does not start.
    std::vector<SplitterPaneSpan> left{{{240, 250}, 5, true}};
    // Here the lower limit is 240 + 10 = 250 and the upper one 260 - 10 = 250. Limits that meet
    // already count as no room, just as 10 and 10 do in the client of 20 below.
    std::vector<SplitterPaneSpan> right{{{260, 260}, 5, true}};
    EXPECT_FALSE(SplitterDragLimits(client, left, right, 10, 10).has_value());
    EXPECT_FALSE(SplitterDragLimits({0, 20}, {}, {}, 10, 10).has_value());
}

// The lower limit is held against the bar's left edge and the upper one against its right edge.
// With the bar at 200..206 a drag may go 110 - 200 = -90 to the left and 390 - 206 = 184 to the
// right. The last two cases ask for exactly these values and must get them unchanged.
TEST(SplitterGeometry, DeltaStaysWithinTheLimits) {
    const SplitterSpan bar{200, 206};
    const SplitterLimits limits{110, 390};
    const struct {
        int asked, given;
    } cases[] = {{-25, -25}, {0, 0}, {-500, -90}, {500, 184}, {184, 184}, {-90, -90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(ClampSplitterDelta(bar, limits, c.asked), c.given);
    }
}

TEST(SplitterGeometry, PanesFollowTheBar) {
    // The bar after a drag of -25 from 200..206.
    const SplitterSpan bar{175, 181};
    // The pane's right edge ends its own gap before the bar: 175 - 100 = 75. The width of 60 is
    // kept, which puts the left edge at 15.
    EXPECT_EQ(PlaceFirstPane(bar, {{20, 80}, 100, false}), (SplitterSpan{15, 75}))
        << "a fixed pane moves and keeps its width";
    EXPECT_EQ(PlaceFirstPane(bar, {{100, 195}, 5, true}), (SplitterSpan{100, 170}))
        << "a resizable pane narrows";
    EXPECT_EQ(PlaceSecondPane(bar, {{211, 400}, 5, true}), (SplitterSpan{186, 400}))
        << "and on the other side widens";
    // The second side is measured from the bar's right edge: 181 + 10 = 191, and the width of 60
    // gives 251.
    EXPECT_EQ(PlaceSecondPane(bar, {{420, 480}, 10, false}), (SplitterSpan{191, 251}));
}

TEST(ListOptionsTexts, ColourAndAddressRows) {
    const struct {
        COLORREF color;
        const char* text;
    } colors[] = {{RGB(255, 0, 0), "&FF0000"}, {RGB(0x0a, 0xbc, 0x01), "&0ABC01"}, {0, "&000000"}};
    // A COLORREF keeps red in its lowest byte while the text puts red first, so the bytes must be
    // swapped. The second colour has three different bytes and would show a wrong order.
    for (const auto& c : colors) EXPECT_EQ(ListOptionsColorText(c.color), c.text);
    const struct {
        uint32_t address;
        const char* text;
    } addresses[] = {
        {0xC0A80001u, "192.168.0.1"}, {0, "0.0.0.0"}, {0xFFFFFFFFu, "255.255.255.255"}};
    // The highest byte of the number comes first in the text: 0xC0 is 192 and 0x01 is the final 1.
    for (const auto& a : addresses) EXPECT_EQ(ListOptionsAddressText(a.address), a.text);
}

// Records every decision; answers as told.
class FakeTray : public SysTrayBackend {
  public:
    // The defaulted comparison lets a test compare the whole sequence of calls with one expected
    // vector, order included.
    struct Call {
        int message;
        unsigned id;
        unsigned flags;
        std::string tip;
        bool operator==(const Call&) const = default;
    };
    explicit FakeTray(std::vector<Call>* calls, bool answer = true)
        : calls_(calls), answer_(answer) {}
    // The call is recorded before the answer is given, so a refused request also appears in the
    // list.
    BOOL Notify(int message, const SysTrayRecord& record, CSysTrayWnd&) override {
        calls_->push_back({message, record.uID, record.uFlags, record.tip.utf8_string()});
        last_ = record;
        return answer_ ? TRUE : FALSE;
    }
    // The tray icon takes ownership of the fake, so the last record is kept in a static member
    // that a test can read without a pointer to the fake. It holds its value from one test to the
    // next and means something only after a call in the current test.
    static SysTrayRecord last_;

  private:
    // The list belongs to the fixture and outlives a tray declared in a test body, so the calls
    // made by the tray's destructor can still be written and read.
    std::vector<Call>* calls_;
    bool answer_;
};
SysTrayRecord FakeTray::last_;

class TrayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The static local starts the toolkit once, at the first test, and keeps it until the
        // program ends. The bitmap below needs it.
        static wxInitializer toolkit;  // images, no display
        wxImage image(16, 16);
        icon_.CopyFromBitmap(wxBitmap(image));
        g_consoleGlobals.appType = kEditionNVO;
    }
    // The edition is global state that tests change, so it is reset to keep one test's edition out
    // of the next.
    void TearDown() override { InitConsoleGlobals(); }
    wxIcon icon_;
    std::vector<FakeTray::Call> calls_;
};

TEST_F(TrayTest, RecordsAndTheirDecisions) {
    using Call = FakeTray::Call;
    constexpr unsigned kShown = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    CSysTrayIcon tray(std::make_unique<FakeTray>(&calls_));
    EXPECT_FALSE(tray.AddIcon(wxIcon(), 1, "no icon"));
    ASSERT_TRUE(tray.AddIcon(icon_, 1, "NVO"));
    EXPECT_FALSE(tray.AddIcon(icon_, 1, "second")) << "ids are unique";
    EXPECT_EQ(tray.FindIcon(1)->tip, "NVO") << "the first record is unchanged";
    EXPECT_EQ(tray.FindIcon(1)->uCallbackMessage, WM_TRAY_NOTIFY);
    EXPECT_TRUE(calls_.empty()) << "added, not yet shown";

    // The same method adds or modifies, depending on whether the record is already in the tray:
    // the first call sends NIM_ADD, the second NIM_MODIFY.
    EXPECT_TRUE(tray.RefreshIcon(1));
    EXPECT_TRUE(tray.RefreshIcon(1));
    EXPECT_TRUE(tray.SetTooltip(1, "NVO - Not Connected"));
    // The balloon's time is given in seconds and stored in milliseconds, 5 becoming 5000. NIF_INFO
    // goes out with this one call only, as the later NIM_ADD carries the plain kShown flags again.
    EXPECT_TRUE(tray.ShowBalloon(1, "Title", "Text", 1, 5));
    EXPECT_EQ(FakeTray::last_.uTimeout, 5000u);
    EXPECT_EQ(FakeTray::last_.info, "Text");
    EXPECT_EQ(FakeTray::last_.cbSize, kTrayRecordSize);
    EXPECT_FALSE(tray.SetIcon(1, wxIcon())) << "a null icon changes nothing";
    // Hiding takes the icon out of the tray but keeps the record, so the refresh that follows adds
    // it with the tooltip set earlier. Removing, tested further down, drops the record too.
    EXPECT_TRUE(tray.HideIcon(1));
    EXPECT_TRUE(tray.RefreshIcon(1)) << "hidden: added again";
    EXPECT_EQ(calls_, (std::vector<Call>{
                          {NIM_ADD, 1, kShown, "NVO"},
                          {NIM_MODIFY, 1, kShown, "NVO"},
                          {NIM_MODIFY, 1, kShown, "NVO - Not Connected"},
                          {NIM_MODIFY, 1, kShown | NIF_INFO, "NVO - Not Connected"},
                          {NIM_DELETE, 1, 0, "NVO - Not Connected"},
                          {NIM_ADD, 1, kShown, "NVO - Not Connected"},
                      }));

    calls_.clear();
    EXPECT_TRUE(tray.RemoveIcon(1));
    EXPECT_EQ(calls_, (std::vector<Call>{{NIM_DELETE, 1, 0, "NVO - Not Connected"}}));
    EXPECT_EQ(tray.FindIcon(1), nullptr);
    EXPECT_FALSE(tray.RefreshIcon(1));
    EXPECT_FALSE(tray.SetIcon(1, icon_));
    EXPECT_FALSE(tray.SetTooltip(1, "x"));
    EXPECT_FALSE(tray.ShowBalloon(1, "t", "x", 0, 1));
    EXPECT_FALSE(tray.HideIcon(1));
    EXPECT_FALSE(tray.RemoveIcon(1));
    EXPECT_EQ(calls_.size(), 1u) << "nothing more reached the tray";
}

TEST_F(TrayTest, TipsAreCutAndTheDestructorEmptiesTheTray) {
    {
        CSysTrayIcon tray(std::make_unique<FakeTray>(&calls_));
        std::string longTip(200, 'x');
        ASSERT_TRUE(tray.AddIcon(icon_, 7, longTip));
        EXPECT_EQ(tray.FindIcon(7)->tip.length(), kTrayTipLength);
        // One character over the limit is cut: 128 letters become 127.
        EXPECT_TRUE(tray.SetTooltip(7, CString(std::string(128, 'y'))));
        EXPECT_EQ(tray.FindIcon(7)->tip, CString(std::string(127, 'y')));
        ASSERT_TRUE(tray.AddIcon(icon_, 8, "other"));
        tray.RefreshIcon(8);
    }
    // The inner scope has ended the tray's life, so the list now includes what its destructor
    // sent. Two records were held, and the last two calls must both be deletions.
    ASSERT_GE(calls_.size(), 2u);
    EXPECT_EQ(calls_[calls_.size() - 2].message, NIM_DELETE);
    EXPECT_EQ(calls_.back().message, NIM_DELETE);
}

// A refused NIM_ADD must not mark the record as shown. Otherwise the second refresh would send
// NIM_MODIFY for an icon the tray never took, and the icon could not appear later.
TEST_F(TrayTest, TrayRefusedLeavesTheRecordToBeAddedAgain) {
    CSysTrayIcon tray(std::make_unique<FakeTray>(&calls_, false));
    ASSERT_TRUE(tray.AddIcon(icon_, 1, "NVO"));
    EXPECT_FALSE(tray.RefreshIcon(1));
    EXPECT_FALSE(tray.RefreshIcon(1));
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_EQ(calls_[1].message, NIM_ADD);
}

TEST_F(TrayTest, TipFollowsTheConnection) {
    EXPECT_EQ(TrayTipText("NVO", true, "center7"), "NVO - [center7]");
    EXPECT_EQ(TrayTipText("QMT", false, "center7"), "QMT - Not Connected");

    CMySysTrayIcon tray(std::make_unique<FakeTray>(&calls_));
    ASSERT_TRUE(tray.AddIcon(icon_, 1, "NVO"));
    // Moving the mouse over the icon rebuilds the tip from the current connection state, so the
    // plain name given to AddIcon is replaced.
    tray.OnMouseMove(1, 0, 0);
    EXPECT_EQ(tray.FindIcon(1)->tip, "NVO - Not Connected");
    // The edition is read again at each update, so the change shows in the tip without adding the
    // icon anew.
    g_consoleGlobals.appType = kEditionQMT;
    tray.UpdateTooltip(1);
    EXPECT_EQ(tray.FindIcon(1)->tip, "QMT - Not Connected");
}

}  // namespace
