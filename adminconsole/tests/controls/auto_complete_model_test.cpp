// The auto-complete list without windows: matching and order, the list's
// height, the navigation keys, scrolling into view, token bounds and the
// listing of a typed directory.
#include "core/controls/auto_complete_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "test_env.h"

namespace {

// Drives the auto-complete list's model, its token search and its directory lister as plain
// objects, with no window or event loop. The model keeps the sorted words apart from the shown
// entries: FilterEntries fills the shown ones from the words, and selection, top and rows then
// describe a view over them. Some tests therefore set shown or rows directly, in place of the
// filtering and sizing that would normally come first. The directory tests build a small tree in a
// temporary folder.
std::vector<CString> Texts(std::initializer_list<const char*> texts) {
    std::vector<CString> out;
    for (const char* text : texts) out.emplace_back(text);
    return out;
}

TEST(ACListModel, MatchesFromTheStartOrAnywhereIgnoringCase) {
    ACListModel model;
    // The empty text is dropped and the rest sorted without regard to case, which is why "Abc"
    // comes before "abd".
    model.SetWords(Texts({"xab", "abd", "", "Abc"}));
    EXPECT_EQ(model.words, Texts({"Abc", "abd", "xab"}));

    // The result is not a count: 1 means the filter ran, even when nothing matched as with "zz"
    // below, and -1 means it was refused for an empty text or a start beyond the list.
    EXPECT_EQ(model.FilterEntries(-1, "ab", false), 1);
    EXPECT_EQ(model.shown, Texts({"Abc", "abd"}));
    model.flags = ACE_MODE_MATCH_ANYWHERE;
    model.FilterEntries(-1, "AB", false);
    EXPECT_EQ(model.shown, Texts({"Abc", "abd", "xab"}));

    EXPECT_EQ(model.FilterEntries(-1, "", false), -1);
    EXPECT_EQ(model.FilterEntries(3, "ab", false), -1);  // start beyond the list
    // The start index is exclusive: 0 skips "Abc" and begins at "abd". Matching anywhere is still
    // switched on, so "xab" qualifies too.
    EXPECT_EQ(model.FilterEntries(0, "ab", false), 1);   // entries after the first
    EXPECT_EQ(model.shown, Texts({"abd", "xab"}));
    EXPECT_EQ(model.FilterEntries(-1, "zz", false), 1);
    EXPECT_EQ(model.Count(), 0);

    // FindExact respects case, whereas RemoveEntry below does not: "ABC" removes "Abc".
    EXPECT_EQ(model.FindExact(-1, "abd"), 1);
    EXPECT_EQ(model.FindExact(-1, "ABD"), -1);
    EXPECT_EQ(model.FindExact(5, "abd"), -1);
    model.RemoveEntry("ABC");
    EXPECT_EQ(model.words, Texts({"abd", "xab"}));
}

TEST(ACListModel, HeightIsAtMostEightRows) {
    ACListModel model;
    for (int count : {1, 8, 9, 30}) {
        model.shown.assign(static_cast<std::size_t>(count), "entry");
        int rows = std::min(count, 8);
        // Eight rows of 16 pixels plus a border of 1 above and below give 130, for 9 entries as
        // for 30.
        EXPECT_EQ(model.Height(16, 1), rows * 16 + 2) << count;
        // Cleared so that UpdateScrollInfo has to work the rows out from the height: 130 / 16 is
        // 8, the border falling away in the division.
        model.rows = 0;
        model.UpdateScrollInfo(model.Height(16, 1), 16);
        EXPECT_EQ(model.rows, rows);
        EXPECT_EQ(model.ScrollBarShown(), count > 8) << count;
    }
}

TEST(ACListModel, StepsWrapAndPageStops) {
    ACListModel model;
    model.SetWords(Texts({"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "a11"}));
    model.FilterEntries(-1, "a", false);
    // No window sets the visible rows here, and both paging and scrolling depend on them.
    model.rows = 8;
    ASSERT_EQ(model.Count(), 11);
    // Taken from the model so the test does not depend on how "a2" and "a10" sort.
    const CString first = model.shown.front();
    const CString last = model.shown.back();

    EXPECT_EQ(model.StepSelection(ACKey::kDown), first);
    EXPECT_EQ(model.selection, 0);
    model.selection = -1;
    EXPECT_EQ(model.StepSelection(ACKey::kUp), last);
    EXPECT_EQ(model.selection, 10);
    // With 8 rows, entry 10 is the bottom one when the top is 10 - 8 + 1 = 3.
    EXPECT_EQ(model.top, 3);  // scrolled so that the last row shows
    EXPECT_EQ(model.StepSelection(ACKey::kDown), first);
    EXPECT_EQ(model.top, 0);

    model.selection = 5;
    // A page is the number of visible rows: 5 + 8 passes the end and is held at 10, then 10 - 8
    // gives 2, and 2 - 8 is held at 0.
    model.StepSelection(ACKey::kPageDown);
    EXPECT_EQ(model.selection, 10);
    model.StepSelection(ACKey::kPageDown);
    EXPECT_EQ(model.selection, 10);  // stops at the last, no wrap
    model.StepSelection(ACKey::kPageUp);
    EXPECT_EQ(model.selection, 2);
    model.StepSelection(ACKey::kPageUp);
    EXPECT_EQ(model.selection, 0);
    model.StepSelection(ACKey::kEnd);
    EXPECT_EQ(model.selection, 10);
    model.StepSelection(ACKey::kHome);
    EXPECT_EQ(model.selection, 0);

    ACListModel empty;
    EXPECT_EQ(empty.SelectedText(), "");
}

TEST(ACListModel, ScrollsIntoViewOneRowAtATime) {
    ACListModel model;
    model.shown.assign(20, "e");
    model.rows = 5;
    struct Case {
        int top, index;
        bool scrolled;
        int newTop;
    };
    // Five rows are visible, so top 0 shows entries 0 to 4. Entry 5 needs top 1 and entry 19 needs
    // top 15, while an entry above the view becomes the top itself.
    const Case cases[] = {
        {0, 3, false, 0}, {0, 0, false, 0},    {0, 5, true, 1},     {0, 19, true, 15},
        {10, 4, true, 4}, {10, 10, false, 10}, {15, 19, false, 15}, {3, 0, true, 0},
    };
    for (const Case& c : cases) {
        model.top = c.top;
        EXPECT_EQ(model.ScrollToEntry(c.index), c.scrolled) << c.top << "/" << c.index;
        EXPECT_EQ(model.top, c.newTop) << c.top << "/" << c.index;
    }
    // A refused index leaves the selection as it was, as the -1 after the 7 shows.
    EXPECT_FALSE(model.SelectEntry(21));
    EXPECT_TRUE(model.SelectEntry(7));
    EXPECT_EQ(model.selection, 7);
    EXPECT_FALSE(model.SelectEntry(-1));
    EXPECT_EQ(model.selection, 7);

    model.top = 2;
    EXPECT_EQ(model.EntryAtRow(0, 16), 2);
    // Pixel 33 lies in row 33 / 16 = 2, which with top 2 is entry 4.
    EXPECT_EQ(model.EntryAtRow(33, 16), 4);
    EXPECT_EQ(model.EntryAtRow(16 * 5, 16), -1);  // below the last row
    EXPECT_EQ(model.EntryAtRow(-1, 16), -1);
}

TEST(ACListModel, TokenBounds) {
    // at is a caret position between characters, and end is exclusive. The start is searched from
    // the character before the caret, so at 0 passes -1. A caret behind the last separator gives
    // the empty token 2 to 2.
    struct Case {
        const char* text;
        int at;
        int start, end;
    };
    const Case cases[] = {
        {"one;two;three", 5, 4, 7},
        {"one;two;three", 0, 0, 3},
        {"one;two;three", 12, 8, 13},
        {"plain", 2, 0, 5},
        {"a;", 2, 2, 2},
        {"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindTokenStart(c.text, c.at - 1, ";"), c.start) << c.text << "@" << c.at;
        EXPECT_EQ(FindTokenEnd(c.text, c.at, ";"), c.end) << c.text << "@" << c.at;
    }
}

// The tree holds a visible and a hidden entry of both sorts, plus a nested folder that must not
// turn up in a listing of the root.
class ACDirectoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = dir_.path() + "/";
        std::filesystem::create_directories(root_ + "Sub/inner");
        std::filesystem::create_directories(root_ + ".hidden_dir");
        std::ofstream(root_ + "file.txt") << "x";
        std::ofstream(root_ + ".profile") << "x";
    }
    vxtest::TempDir dir_;
    std::string root_;
};

TEST_F(ACDirectoryTest, ListsVisibleEntriesInTheirForms) {
    ACDirectoryLister lister;
    std::vector<CString> words;
    // The part after the last separator picks no entries: "fi" still yields "Sub/" as well.
    // Sorting follows because the order of a directory listing is not fixed.
    ASSERT_TRUE(lister.Load(root_ + "fi", 0, &words));
    SortEntries(words);
    EXPECT_EQ(words, (std::vector<CString>{CString::FromUTF8(root_ + "file.txt"),
                                           CString::FromUTF8(root_ + "Sub/")}));
    EXPECT_EQ(lister.LastListed(), root_);

    // The same directory again with a filled list is not read again.
    words = Texts({"kept"});
    EXPECT_FALSE(lister.Load(root_ + "other", 0, &words));
    EXPECT_EQ(words, Texts({"kept"}));
    // Directories compare with case: another spelling is another one.
    std::string upper = dir_.path();
    upper.back() = static_cast<char>(std::toupper(static_cast<unsigned char>(upper.back())));
    // A last character without an upper-case form would leave the same path, and the check would
    // then prove nothing.
    if (upper != dir_.path()) {
        EXPECT_FALSE(lister.Load(upper + "/", 0, &words));
    }
    EXPECT_EQ(words, Texts({"kept"}));

    ACDirectoryLister names;
    std::vector<CString> bare;
    ASSERT_TRUE(names.Load(root_, ACE_MODE_DIRECTORY_NAMES | ACE_MODE_NO_FILES, &bare));
    EXPECT_EQ(bare, Texts({"Sub/"}));
    ACDirectoryLister files;
    // bare still holds "Sub/" here. A new lister has listed nothing yet, so it reads the directory
    // and replaces the contents.
    ASSERT_TRUE(files.Load(root_, ACE_MODE_DIRECTORY_NAMES | ACE_MODE_NO_DIRECTORIES, &bare));
    EXPECT_EQ(bare, Texts({"file.txt"}));

    ACDirectoryLister none;
    // A failed load must leave the caller's list alone, whether the text has no separator or the
    // directory does not exist.
    std::vector<CString> untouched = Texts({"x"});
    EXPECT_FALSE(none.Load("no-separator", 0, &untouched));
    EXPECT_FALSE(none.Load(root_ + "missing/", 0, &untouched));
    EXPECT_EQ(untouched, Texts({"x"}));
    // A very long typed path is only a string, never a fixed buffer.
    std::string longPath = root_ + std::string(5000, 'a') + "/b";
    EXPECT_FALSE(none.Load(longPath, 0, &untouched));
}

}  // namespace
