// The arithmetic of the scrolling windows, the progress widgets and the
// multi-column combo box, without a display.
#include <gtest/gtest.h>

#include <vector>

#include "core/controls/combo_columns.h"
#include "core/controls/progress_models.h"
#include "core/controls/scroll_models.h"

namespace {

// The scrolling dialog: 8-pixel columns, 4-pixel rows, a page being the
// whole excess vertically and 8 steps horizontally.
TEST(ScrollDialogModel, ASmallerWindowGetsRangesInWholeSteps) {
    ScrollAxis horizontal;
    ScrollAxis vertical;
    horizontal.Resize(400, 380, 8);
    vertical.Resize(300, 294, 4);
    EXPECT_EQ(horizontal.range, 2);
    EXPECT_EQ(vertical.range, 1);

    // Larger than designed: negative excesses, no range, nothing moves.
    horizontal.Resize(400, 430, 8);
    vertical.Resize(300, 310, 4);
    EXPECT_EQ(horizontal.excess, -3);
    EXPECT_EQ(vertical.excess, -2);
    EXPECT_EQ(vertical.range, 0);
    EXPECT_EQ(vertical.Scroll(ScrollRequest::LineForward, ScrollPage(vertical.excess)), 0);
    EXPECT_EQ(vertical.Scroll(ScrollRequest::PageForward, ScrollPage(vertical.excess)), 0);
}

TEST(ScrollDialogModel, RequestsStayInsideTheRange) {
    struct Case {
        const char* what;
        ScrollRequest request;
        int position;
        int range;
        int page;
        int thumb;
        int movement;
    };
    const Case cases[] = {
        {"page down, excess 7, from 0", ScrollRequest::PageForward, 0, 7, ScrollPage(7), 0, 7},
        {"page down, excess 7, from 7", ScrollRequest::PageForward, 7, 7, ScrollPage(7), 0, 0},
        {"page up with no excess moves 1", ScrollRequest::PageBack, 3, 5, ScrollPage(0), 0, -1},
        {"thumb beyond the range", ScrollRequest::ThumbTrack, 0, 3, 1, 10, 3},
        {"thumb before the start", ScrollRequest::ThumbTrack, 2, 3, 1, -4, -2},
        {"line up at the top", ScrollRequest::LineBack, 0, 5, 1, 0, 0},
        {"line down at the end", ScrollRequest::LineForward, 5, 5, 1, 0, 0},
        {"to the end", ScrollRequest::ToEnd, 1, 5, 1, 0, 4},
        {"to the start", ScrollRequest::ToStart, 4, 5, 1, 0, -4},
        {"end scroll", ScrollRequest::Other, 2, 5, 1, 0, 0},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(ScrollMovement(test.request, test.position, test.range, test.page, test.thumb),
                  test.movement)
            << test.what;
    }
}

TEST(ScrollDialogModel, AResizeGoesBackToTheOrigin) {
    ScrollAxis vertical;
    vertical.Resize(300, 272, 4);
    EXPECT_EQ(vertical.Scroll(ScrollRequest::PageForward, ScrollPage(vertical.excess)), 7);
    EXPECT_EQ(vertical.Resize(300, 280, 4), 7);
    EXPECT_EQ(vertical.position, 0);
    EXPECT_EQ(vertical.range, 5);
}

// The large property page: 5-pixel steps over a virtual height of twice
// the client height it was made with.
TEST(LargePageModel, ScrollsOverTheVirtualHeight) {
    const int height = 200;
    const int virtualHeight = 2 * height;
    ScrollAxis page;
    page.Resize(virtualHeight, height, 5);
    EXPECT_EQ(page.range, height / 5);
    // One page reaches the bottom.
    EXPECT_EQ(page.Scroll(ScrollRequest::PageForward, ScrollPage(page.excess)), 40);
    EXPECT_EQ(page.Scroll(ScrollRequest::LineForward, 1), 0);
    EXPECT_EQ(page.Scroll(ScrollRequest::ToStart, 1), -40);
    EXPECT_EQ(page.Scroll(ScrollRequest::LineBack, 1), 0);

    // The sheet shortened by 50 pixels: the page keeps its virtual height.
    page.Resize(virtualHeight, height - 50, 5);
    EXPECT_EQ(page.range, (virtualHeight - 150) / 5);
}

TEST(LargePageModel, UpdatingFromPosition7GoesBackToTheTop) {
    ScrollAxis page;
    page.Resize(400, 200, 5);
    page.Scroll(ScrollRequest::ThumbTrack, 1, 7);
    ASSERT_EQ(page.position, 7);
    EXPECT_EQ(page.Resize(400, 200, 5), 7);
    EXPECT_EQ(page.position, 0);
}

std::vector<int> Steps(BusyProgress& bar, int count) {
    std::vector<int> positions{bar.position};
    for (int i = 1; i < count; ++i) {
        bar.Step();
        positions.push_back(bar.position);
    }
    return positions;
}

TEST(BusyProgressModel, Animations) {
    BusyProgress bounce(10, 0);
    EXPECT_EQ(Steps(bounce, 21),
              (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2}));

    BusyProgress forward(10, 0);
    forward.SetAnimation(kBusyAnimationWrapForward);
    EXPECT_EQ(Steps(forward, 12), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}));

    BusyProgress backward(10, 0);
    backward.SetAnimation(kBusyAnimationWrapBackward);
    backward.Reset();
    EXPECT_EQ(Steps(backward, 13), (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 9, 8}));
}

TEST(BusyProgressModel, FillStyle2FillsInFiftySubSteps) {
    BusyProgress bar(10, 0);
    bar.SetAnimation(kBusyAnimationWrapForward);
    ASSERT_TRUE(bar.SetFillStyle(kBusyFillSubSteps));
    EXPECT_EQ(bar.totalSubSteps, 50);
    for (int i = 0; i < 49; ++i) bar.Step();
    EXPECT_EQ(bar.position, 49);
    bar.Step();
    EXPECT_EQ(bar.position, 0);

    // 12 of 50 sub-steps: two blocks lit, the third 40 % filled.
    bar.position = 12;
    std::vector<BusyBlock> layout = bar.Layout(20.0);
    EXPECT_TRUE(layout[0].active && layout[1].active);
    EXPECT_FALSE(layout[2].active);
    EXPECT_NEAR(layout[2].partialWidth, 8, 1);  // 0.4 of 20 pixels, truncated
    EXPECT_EQ(layout[3].partialWidth, 0);

    // Progress mode refuses fill styles.
    ASSERT_TRUE(bar.SetMode(kBusyModeProgress));
    EXPECT_FALSE(bar.SetFillStyle(kBusyFillOneBlock));
    EXPECT_FALSE(bar.SetMode(3));
}

TEST(BusyProgressModel, ProgressModeCountsFromTheLowerBound) {
    struct Case {
        int lower;
        int upper;
        int position;
        int active;
        int partialWidth;  // of the block after the lit ones
    };
    const Case cases[] = {
        {0, 100, 35, 3, 5},    // three blocks and half the fourth
        {50, 150, 100, 5, 0},  // half way, not 100 / 100
        {50, 150, 20, 0, 0},   // before the range: nothing
        {0, 100, 250, 10, 0},  // beyond it: all
        {5, 5, 5, 0, 0},       // an empty range: nothing lit
        {100, 0, 50, 0, 0},    // an upside-down one likewise
    };
    for (const Case& test : cases) {
        BusyProgress bar(10, 0);
        bar.SetMode(kBusyModeProgress);
        bar.lower = test.lower;
        bar.upper = test.upper;
        bar.position = test.position;
        std::vector<BusyBlock> layout = bar.Layout(10.0);
        int active = 0;
        for (const BusyBlock& block : layout) active += block.active ? 1 : 0;
        EXPECT_EQ(active, test.active)
            << test.lower << ".." << test.upper << " at " << test.position;
        if (test.active < 10) {
            EXPECT_EQ(layout[static_cast<size_t>(test.active)].partialWidth, test.partialWidth);
        }
    }
    // Steps work in progress mode too.
    BusyProgress bar(10, 0);
    bar.SetMode(kBusyModeProgress);
    bar.Step();
    EXPECT_EQ(bar.position, 1);
}

TEST(ProgressText, PercentAndFilledWidth) {
    EXPECT_EQ(ProgressPercent(100, 0, 200), 50);
    EXPECT_EQ(ProgressPercent(200, 0, 200), 100);
    EXPECT_EQ(ProgressPercent(0, 0, 200), 0);
    EXPECT_EQ(ProgressPercent(5, 5, 5), 0);
    EXPECT_EQ(ProgressPercent(3, 5, 1), 0);

    EXPECT_EQ(ProgressFilledWidth(200, 30, 0, 100), 60);
    EXPECT_EQ(ProgressFilledWidth(200, 60, 0, 200), 60);
    EXPECT_EQ(ProgressFilledWidth(200, 7, 7, 7), 0);
    // No overflow on wide ranges.
    EXPECT_EQ(ProgressFilledWidth(1000, 2000000000, 0, 2000000000), 1000);
}

TEST(ComboColumns, LinesAfterEveryColumnButTheLast) {
    const int imageWidth = 16;
    std::vector<ComboColumnCell> cells = ComboColumnCells(0, 300, imageWidth, {50, 50, 50});
    const int textLeft = 1 + imageWidth;
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].line, textLeft + 50);
    EXPECT_EQ(cells[1].line, textLeft + 100);
    EXPECT_EQ(cells[2].line, -1);
    EXPECT_EQ(cells[0].left, textLeft + 1);
    EXPECT_EQ(cells[1].left, textLeft + 51);
    EXPECT_EQ(cells[2].right, 299);  // the last cell reaches the right edge

    std::vector<ComboColumnCell> plain = ComboColumnCells(10, 200, 0, {80});
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].line, -1);
    EXPECT_EQ(plain[0].right, 199);
}

}  // namespace
