// The splitter bars' geometry, without a display: drag limits, the cut of a
// drag and where the panes go.
#include <gtest/gtest.h>

#include <vector>

#include "controls/splitter_wnd.h"

namespace {

// The expected limits follow from the margin of 10 passed twice at the end: lo is the largest
// start among the client and the resizable first panes plus 10, hi the smallest end among the
// client and the resizable second panes minus 10. Starts of 100 and 120 give 130; ends of 400 and
// 350 give 340.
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
    // Both limits come to 250 here (240 + 10 and 260 - 10), and a client of 0..20 gives 10 and 10:
    // limits that meet already count as no room.
    std::vector<SplitterPaneSpan> right{{{260, 260}, 5, true}};
    EXPECT_FALSE(SplitterDragLimits(client, left, right, 10, 10).has_value());
    EXPECT_FALSE(SplitterDragLimits({0, 20}, {}, {}, 10, 10).has_value());
}

TEST(SplitterGeometry, DeltaStaysWithinTheLimits) {
    const SplitterSpan bar{200, 206};
    const SplitterLimits limits{110, 390};
    const struct {
        // The bar's near edge is held at lo and its far edge at hi, so the range is 110 - 200 =
        // -90 to 390 - 206 = 184.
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
    // The pane ends its gap of 100 before the bar, at 175 - 100 = 75, and its width of 60 puts the
    // start at 15.
    EXPECT_EQ(PlaceFirstPane(bar, {{20, 80}, 100, false}), (SplitterSpan{15, 75}))
        << "a fixed pane moves and keeps its width";
    // Only the end next to the bar moves, to 175 - 5 = 170.
    EXPECT_EQ(PlaceFirstPane(bar, {{100, 195}, 5, true}), (SplitterSpan{100, 170}))
        << "a resizable pane narrows";
    EXPECT_EQ(PlaceSecondPane(bar, {{211, 400}, 5, true}), (SplitterSpan{186, 400}))
        << "and on the other side widens";
    // Measured from the bar's far edge: 181 + 10 = 191, plus the width of 60.
    EXPECT_EQ(PlaceSecondPane(bar, {{420, 480}, 10, false}), (SplitterSpan{191, 251}));
}

}  // namespace
