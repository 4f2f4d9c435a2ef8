// The toolkit-free rules of the tree, placement, image button and history
// controls: walk order, range selection, printed cell kinds, icon path
// forms, the placement record and its fitting, button layout sums and the
// combo history.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/controls/combo_history.h"
#include "core/controls/sx_button_layout.h"
#include "core/controls/tree_model.h"
#include "core/controls/window_placement.h"

namespace {

// A small tree: item i has a parent index (-1 for the root) and its
// children in index order; 0 stands for none, items count from 1.
//   1 root
//   +- 2 a
//   |  +- 3 a1
//   |  +- 4 a2
//   +- 5 b
//   +- 6 c
//      +- 7 c1
struct SmallTree {
    // Slot 0 is a filler, so an item number indexes the vector directly. Item 1 stores 0, the
    // value for none, so climbing with Parent ends at 0 after the root.
    std::vector<int> parent{0, 0, 1, 2, 2, 1, 1, 6};
    int Root() const { return parent.size() > 1 ? 1 : 0; }
    // Starts at 1 because a hit on index 0 could not be told from the result for none.
    int FirstChild(int item) const {
        for (int i = 1; i < static_cast<int>(parent.size()); ++i)
            if (parent[i] == item) return i;
        return 0;
    }
    // Siblings are found by an equal parent value, so scanning up from item + 1 gives them in
    // index order. For item 2 the scan passes 3 and 4, whose parent is 2, and returns 5, whose
    // parent is 1 like its own. The root is excluded explicitly.
    int NextSibling(int item) const {
        for (int i = item + 1; i < static_cast<int>(parent.size()); ++i)
            if (parent[i] == parent[item] && item != 1) return i;
        return 0;
    }
    int Parent(int item) const { return parent[item]; }
    bool HasChildren(int item) const { return FirstChild(item) != 0; }
    bool IsNone(int item) const { return item == 0; }
};

// The value 0 both starts the walk and ends it, so the loop must test for 0 before passing the
// item back, or the walk would begin again at the root. The step from 4 to 5 needs a climb: 4 has
// no child and no later sibling, but its parent 2 has 5 after it.
TEST(TreeModel, WalksDepthFirstFromNone) {
    SmallTree tree;
    std::vector<int> order;
    for (int item = NextItemInOrder(tree, 0); item != 0; item = NextItemInOrder(tree, item))
        order.push_back(item);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));

    SmallTree empty;
    // With the filler slot alone, Root returns 0 and the walk ends at its first step.
    empty.parent = {0};
    EXPECT_EQ(NextItemInOrder(empty, 0), 0);
}

// The first argument is the item count and fixes the size of the result, one flag per item. Both
// ends are included and may come in either order, so 1 to 4 and 4 to 1 mark the same items.
TEST(TreeModel, RangeSelectionCoversAnchorToTarget) {
    struct Case {
        // Signed, because -1 stands for no item.
        std::ptrdiff_t anchor, target;
        std::vector<bool> selected;
    };
    const Case cases[] = {
        {1, 4, {false, true, true, true, true, false}},
        {4, 1, {false, true, true, true, true, false}},
        {2, 2, {false, false, true, false, false, false}},
        {-1, 3, {false, false, false, true, false, false}},  // no anchor: the target alone
        {-1, -1, {false, false, false, false, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RangeSelection(6, c.anchor, c.target), c.selected)
            << c.anchor << " to " << c.target;
}

// In an item's own column, buttons plus children give a box: expanded picks minus over plus, and a
// next sibling picks More over Last while lines are on. In the other columns the buttons and
// children do not matter, and a vertical line needs both lines and a next sibling.
TEST(TreeModel, CellKinds) {
    struct Case {
        TreeCellQuery cell;
        TreeCell kind;
    };
    // own column, buttons, lines, children, expanded, next sibling
    const Case cases[] = {
        {{true, true, true, true, false, false}, TreeCell::kPlusLast},
        {{true, true, true, true, false, true}, TreeCell::kPlusMore},
        {{true, true, true, true, true, false}, TreeCell::kMinusLast},
        {{true, true, true, true, true, true}, TreeCell::kMinusMore},
        {{true, true, true, false, false, false}, TreeCell::kCorner},
        {{true, false, true, true, false, true}, TreeCell::kTee},  // children, no buttons
        {{false, true, true, false, false, true}, TreeCell::kVertical},
        {{false, true, true, false, false, false}, TreeCell::kNothing},
        {{false, true, false, false, false, true}, TreeCell::kNothing},
        // Buttons without lines: only the boxes, never the "more" kinds.
        {{true, true, false, true, false, true}, TreeCell::kPlusLast},
        {{true, true, false, true, true, true}, TreeCell::kMinusLast},
        {{true, true, false, false, false, true}, TreeCell::kNothing},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(TreeCellKind(cases[i].cell), cases[i].kind) << "case " << i;
}

TEST(TreeModel, IconPathForms) {
    // The backslash matters: on Windows a bare "C:" means the current directory of that drive, not
    // its root.
    IconQuery drive = IconQueryFor("C:");
    EXPECT_EQ(drive.path, "C:\\");
    EXPECT_TRUE(drive.folder);
    EXPECT_TRUE(drive.drive);

    IconQuery generic = IconQueryFor("\\");
    EXPECT_EQ(generic.path, "c:\\some_directory");
    EXPECT_TRUE(generic.folder);
    EXPECT_FALSE(generic.drive);

    // The extension comes back in lower case and without its dot.
    EXPECT_EQ(IconQueryFor("D:\\data\\Report.TXT").extension, "txt");
    EXPECT_EQ(IconQueryFor("/home/user/archive.tar.gz").extension, "gz");
    // The dot in "dir.d" lies before the last separator, so it must not count as the start of an
    // extension.
    EXPECT_EQ(IconQueryFor("C:\\dir.d\\README").extension, "");
    // A dot that opens the file name does not start an extension either.
    EXPECT_EQ(IconQueryFor(".profile").extension, "");
    EXPECT_FALSE(IconQueryFor("D:\\data\\file.txt").folder);
}

WINDOWPLACEMENT Sample() {
    WINDOWPLACEMENT placement{};
    // Three 4-byte fields, two points of 8 bytes and a rectangle of 16 make 44, the length the
    // decoder checks for.
    placement.length = 44;
    placement.flags = 2;
    placement.showCmd = SW_SHOWMAXIMIZED;
    placement.ptMinPosition = {-1, -1};
    placement.ptMaxPosition = {-8, -8};
    placement.rcNormalPosition = {10, 20, 810, 620};
    return placement;
}

TEST(WindowPlacement, EncodesLittleEndianAndDecodesBack) {
    auto bytes = EncodePlacement(Sample());
    ASSERT_EQ(bytes.size(), 44u);
    // The first four fields, 16 bytes in all; the -1 of ptMinPosition.x becomes four 0xFF bytes.
    const unsigned char head[] = {44, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(bytes.data(), head, sizeof head), 0);
    // The bottom edge is the last field, at offset 40. 620 is 0x26C, so it needs two bytes and
    // shows the order: 0x6C, then 0x02.
    EXPECT_EQ(bytes[40], 620 & 0xFF);
    EXPECT_EQ(bytes[41], 620 >> 8);

    WINDOWPLACEMENT read{};
    ASSERT_TRUE(DecodePlacement(bytes.data(), bytes.size(), &read));
    EXPECT_EQ(read.showCmd, SW_SHOWMAXIMIZED);
    EXPECT_EQ(read.ptMaxPosition.x, -8);
    EXPECT_EQ(read.rcNormalPosition.right, 810);
    EXPECT_EQ(read.rcNormalPosition.bottom, 620);
}

TEST(WindowPlacement, RefusesValuesThatAreNotOneRecord) {
    auto good = EncodePlacement(Sample());
    std::vector<unsigned char> shorter(good.begin(), good.begin() + 40);
    std::vector<unsigned char> longer(good.begin(), good.end());
    longer.resize(48, 0);
    auto wrongLength = good;
    // The buffer still holds 44 bytes here, but the length stored inside it says 40; both have to
    // agree.
    wrongLength[0] = 40;
    auto unusable = good;
    // Bytes 4 to 7 are the flags field, so the size and the stored length stay valid and the
    // refusal rests on the flags alone.
    std::memset(unusable.data() + 4, 0xFF, 4);

    WINDOWPLACEMENT untouched = Sample();
    // A marker no sample contains: it must survive all five refusals, so a failed decode leaves
    // the caller's showCmd as it was.
    untouched.showCmd = 77;
    WINDOWPLACEMENT read = untouched;
    EXPECT_FALSE(DecodePlacement(shorter.data(), shorter.size(), &read));
    EXPECT_FALSE(DecodePlacement(longer.data(), longer.size(), &read));
    EXPECT_FALSE(DecodePlacement(wrongLength.data(), wrongLength.size(), &read));
    EXPECT_FALSE(DecodePlacement(unusable.data(), unusable.size(), &read));
    EXPECT_FALSE(DecodePlacement(nullptr, 44, &read));
    EXPECT_EQ(read.showCmd, 77u);
}

// The size is cut to the area first, then the rectangle is moved inside with that size kept. For
// 1200 to 1400 the width is 200 and the right edge passes 1280, so the left edge becomes 1280 -
// 200 = 1080.
TEST(WindowPlacement, FitsTheNormalRectangleIntoTheWorkArea) {
    const RECT area{0, 0, 1280, 1024};
    struct Case {
        RECT normal, fitted;
    };
    const Case cases[] = {
        {{0, 0, 3000, 2000}, {0, 0, 1280, 1024}},
        {{100, 50, 3100, 2050}, {0, 0, 1280, 1024}},
        {{1200, 900, 1400, 1100}, {1080, 824, 1280, 1024}},
        {{-50, -30, 150, 170}, {0, 0, 200, 200}},
        {{10, 10, 500, 400}, {10, 10, 500, 400}},
    };
    for (const Case& c : cases) {
        RECT got = FitToWorkArea(c.normal, area);
        EXPECT_EQ(got.left, c.fitted.left);
        EXPECT_EQ(got.top, c.fitted.top);
        EXPECT_EQ(got.right, c.fitted.right);
        EXPECT_EQ(got.bottom, c.fitted.bottom);
    }
    // Right minus left is 4294967295 here, more than a signed 32-bit integer holds, so the width
    // must not be computed in that type.
    RECT wild = FitToWorkArea({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, area);
    EXPECT_EQ(wild.left, 0);
    EXPECT_EQ(wild.right, 1280);
}

// Each index moves the window by one step right and down, so index 3 with step 24 adds 72: 40, 50
// becomes 112, 122. In the last case fitting first gives 0, 0, 700, 579, and the step then gives
// 24, 24, 724, 603.
TEST(WindowPlacement, ConsolesOpenAtOnceCascadeOnTheWorkArea) {
    const RECT area{0, 0, 1280, 1024};
    struct Case {
        RECT normal;
        int index;
        RECT placed;
    };
    const Case cases[] = {
        {{40, 50, 740, 629}, 0, {40, 50, 740, 629}},
        {{40, 50, 740, 629}, 1, {64, 74, 764, 653}},
        {{40, 50, 740, 629}, 3, {112, 122, 812, 701}},
        // The run leaves the area's bottom: the next window starts again
        // at its top left corner.
        {{500, 420, 1200, 1020}, 1, {0, 0, 700, 600}},
        {{500, 420, 1200, 1020}, 2, {24, 24, 724, 624}},
        // A window as large as the area has no room for a run: every one
        // goes to the corner, on the screen still.
        {{0, 0, 1280, 1024}, 2, {0, 0, 1280, 1024}},
        // Off the screen, it is fitted first.
        {{-300, -200, 400, 379}, 1, {24, 24, 724, 603}},
    };
    for (const Case& c : cases) {
        RECT got = CascadeInWorkArea(c.normal, c.index, 24, area);
        EXPECT_EQ(got.left, c.placed.left) << c.index;
        EXPECT_EQ(got.top, c.placed.top) << c.index;
        EXPECT_EQ(got.right, c.placed.right) << c.index;
        EXPECT_EQ(got.bottom, c.placed.bottom) << c.index;
    }
}

// A true third argument wins over the command passed in. With it false the command passes through
// unchanged, except that a maximised one becomes SW_RESTORE when the second argument is true.
TEST(WindowPlacement, MaximisedNowStaysMaximised) {
    EXPECT_EQ(ShowCommandForRestore(SW_SHOWNORMAL, false, true), SW_SHOWMAXIMIZED);
    EXPECT_EQ(ShowCommandForRestore(SW_SHOWMINIMIZED, false, true), SW_SHOWMAXIMIZED);
    EXPECT_EQ(ShowCommandForRestore(SW_SHOWMAXIMIZED, true, false), SW_RESTORE);
    EXPECT_EQ(ShowCommandForRestore(SW_SHOWMAXIMIZED, false, false), SW_SHOWMAXIMIZED);
    EXPECT_EQ(ShowCommandForRestore(SW_SHOWNORMAL, false, false), SW_SHOWNORMAL);
}

TEST(SxButtonLayout, PlacesImageAndText) {
    SxButtonLayoutInput iconOnly;
    iconOnly.clientWidth = 40;
    iconOnly.clientHeight = 30;
    iconOnly.hasImage = true;
    iconOnly.imageWidth = 16;
    iconOnly.imageHeight = 16;
    SxButtonLayout alone = LayOutSxButton(iconOnly);
    // An image without text is centred on both axes: (40 - 16) / 2 = 12 and (30 - 16) / 2 = 7.
    EXPECT_EQ(alone.image.x, 12);
    EXPECT_EQ(alone.image.y, 7);

    SxButtonLayoutInput withText = iconOnly;
    withText.clientWidth = 100;
    withText.hasText = true;
    withText.textWidth = 30;
    withText.textHeight = 14;
    SxButtonLayout both = LayOutSxButton(withText);
    EXPECT_EQ(both.image.x, 4);
    // 16 + 8 + 4 used; (100 - 28 - 30) / 2 = 21 left of the text.
    EXPECT_EQ(both.text.x, 28 + 21);
    // Centred text sits one pixel above the exact middle.
    EXPECT_EQ(both.text.y, (30 - 14) / 2 - 1);

    withText.textWidth = 90;  // no room left: right after the offsets
    EXPECT_EQ(LayOutSxButton(withText).text.x, 28);

    SxButtonLayoutInput textOnly = withText;
    textOnly.hasImage = false;
    textOnly.textWidth = 30;
    // Without an image nothing is taken off the width first: (100 - 30) / 2 = 35.
    EXPECT_EQ(LayOutSxButton(textOnly).text.x, 35);

    SxButtonLayoutInput fixed = withText;
    fixed.automatic = false;
    // With automatic off, -1 in a coordinate asks for centring and other values are used as given;
    // pressed is then added to both axes. The image gets 2 + 1 = 3 and 7 + 1 = 8. The text is
    // centred in the full width despite the image: 35 + 1 = 36.
    fixed.imagePos = {2, -1};
    fixed.textPos = {-1, 5};
    fixed.textWidth = 30;
    fixed.pressed = 1;
    SxButtonLayout placed = LayOutSxButton(fixed);
    EXPECT_EQ(placed.image.x, 3);
    EXPECT_EQ(placed.image.y, 8);
    EXPECT_EQ(placed.text.x, 36);
    EXPECT_EQ(placed.text.y, 6);  // a given position is not moved up
}

TEST(ComboHistory, NewestFirstWithoutCopiesAndAtMostTen) {
    TextHistory history;
    // Empty text is not stored, and -1 reports that in place of an index.
    EXPECT_EQ(AddToHistory(history, ""), -1);
    for (int i = 0; i < 10; ++i) AddToHistory(history, CString::Format("t%d", i));
    ASSERT_EQ(history.Count(), 10);
    EXPECT_EQ(history.Text(0), "t9");

    // A text already present moves to the front, so the count stays at ten and t0 keeps the last
    // place.
    EXPECT_EQ(AddToHistory(history, "t3"), 0);
    EXPECT_EQ(history.Count(), 10);
    EXPECT_EQ(history.Text(0), "t3");
    EXPECT_EQ(history.Text(9), "t0");

    EXPECT_EQ(AddToHistory(history, "eleventh"), 0);
    EXPECT_EQ(history.Count(), 10);
    EXPECT_EQ(history.Text(0), "eleventh");
    EXPECT_EQ(history.Text(9), "t1");  // t0 dropped

    // A copy before the index moves the index down by one.
    TextHistory small;
    for (const char* text : {"c", "b", "a"}) AddToHistory(small, text);
    // The list is a, b, c. Taking out the old "a" leaves b, c, so index 2 becomes 1 and the text
    // still lands just before "c"; the index returned is the adjusted one.
    EXPECT_EQ(InsertInHistory(small, 2, "a"), 1);
    EXPECT_EQ(small.texts, (std::vector<CString>{"b", "a", "c"}));
}

}  // namespace
