// The preview list as a tree of elements (shape, totals, the reader's
// messages, saves), the toggles with the pre-deletion chain and the
// partner tree, and the multicast list's reader and writer; no display.
#include "core/distributions/preview_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/distributions/multicast_list.h"

namespace {

// The tree as indented lines: name, action, '*' when implied, '-' when
// ignored.
std::string Shape(const PreviewTree& tree, int item = PreviewTree::kRoot, int depth = 0) {
    // Walks depth first and prints the children in the order the tree holds them, two blanks per
    // level, so a comparison covers nesting and order as well as the marks. A file x read with T
    // directly under the root gives "  x:3".
    const PreviewNode& node = tree.Node(item);
    std::string text(static_cast<size_t>(depth) * 2, ' ');
    text += node.name + ":" + std::to_string(node.action) + (node.implied ? "*" : "") +
            (node.ignored ? "-" : "") + "\n";
    for (int child : node.children) text += Shape(tree, child, depth + 1);
    return text;
}

PreviewTree Loaded(const std::string& text) {
    PreviewTree tree;
    // The file name is there for the messages alone; LoadText takes the lines from its argument
    // and list.txt need not exist.
    tree.SetPreviewFile("list.txt", "/src");
    EXPECT_TRUE(tree.LoadText(text).ok) << text;
    return tree;
}

// shape is what Shape has to print; size and files are the totals of the loaded tree.
struct ShapeCase {
    const char* name;
    const char* file;
    const char* shape;
    int64_t size;
    int files;
};

// A directory without a line of its own is implied: action 0 and an asterisk. Directories, M lines
// and P lines add nothing to the totals, so M 7, P 8, L 9 and B 4 give 13 bytes in 2 files.
TEST(PreviewTreeTest, LinesBuildTheTreeAndItsTotals) {
    // Directory a appears twice in the case of two runs, because the loader does not go back to it
    // once b has begun. A leading separator makes a node with an empty name. Twice
    // 8888888888888888888 is past INT64_MAX, so the total stops there; -5 counts 0 bytes but still
    // one file.
    const ShapeCase cases[] = {
        {"directories only", "T D 0 a\nT D 0 a/b\n", "/src:0*\n  a:3\n    b:3\n", 0, 0},
        {"implied directories", "T F 10 a/b/c.txt\n", "/src:0*\n  a:0*\n    b:0*\n      c.txt:3\n",
         10, 1},
        {"same names under two parents", "T D 0 dir1\nT D 0 dir1/sub\nT D 0 dir2\nT D 0 dir2/sub\n",
         "/src:0*\n  dir1:3\n    sub:3\n  dir2:3\n    sub:3\n", 0, 0},
        {"directory after its contents", "T F 5 a/x\nT D 0 a\n", "/src:0*\n  a:3\n    x:3\n", 5, 1},
        {"two runs of one directory", "T F 1 a/x\nT F 2 b/y\nT F 3 a/z\n",
         "/src:0*\n  a:0*\n    x:3\n  b:0*\n    y:3\n  a:0*\n    z:3\n", 6, 3},
        {"M and P not counted", "M F 7 m\nP F 8 p\nT L 9 l\nB B 4 b\n",
         "/src:0*\n  m:4\n  p:6\n  l:3\n  b:1\n", 13, 2},
        {"leading separator", "T F 3 /x\n", "/src:0*\n  :0*\n    x:3\n", 3, 1},
        {"blanks in a path, last line without feed", "R F 4 a b/c d",
         "/src:0*\n  a b:0*\n    c d:7\n", 4, 1},
        {"sizes past the largest total stop there",
         "T F 8888888888888888888 x\nT F 8888888888888888888 y\n", "/src:0*\n  x:3\n  y:3\n",
         INT64_MAX, 2},
        {"a negative size counts as nothing", "T F -5 x\nT F 3 y\n", "/src:0*\n  x:3\n  y:3\n", 3,
         2},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewTree tree = Loaded(c.file);
        EXPECT_EQ(Shape(tree), c.shape);
        EXPECT_EQ(tree.GetSize(), c.size);
        EXPECT_EQ(tree.GetFilesCount(), c.files);
        EXPECT_FALSE(tree.IsLoading());
    }
}

// Loading stops at the first bad line, and a message quotes it with its number, counted from 0: X
// on the second line is reported as line [1].
TEST(PreviewTreeTest, CorruptLinesNameTheFirstFailure) {
    struct Case {
        const char* file;
        std::vector<std::string> texts;
    };
    // A bad action gives two messages, a general one and one for the line; the other failures here
    // give one.
    const Case cases[] = {
        {"\n", {"File [list.txt] is corrupted.\nLine: [0].\nCorrupted Line: []."}},
        {"T F 1 a\nX F 10 a\n",
         {"Preview file is corrupted.\nImproper action type\n",
          "Mismatch action type in preview file [list.txt].\nFile is corrupted in line "
          "[1].\nCorrupted line:[X F 10 a]."}},
        {"T Q 10 a\n",
         {"Mismatch file type in preview file [list.txt].\nFile is corrupted in line "
          "[0].\nCorrupted line:[T Q 10 a]."}},
        {"T F 10\n",
         {"Mismatch preview format in file [list.txt].\nFile is corrupted.\nLine: [0].\nCorrupted "
          "Line: [T F 10]."}},
        {"T F\n", {"File [list.txt] is corrupted.\nLine: [0].\nCorrupted Line: [T F]."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        PreviewTree tree;
        tree.SetPreviewFile("list.txt", "/src");
        const PreviewTree::LoadResult result = tree.LoadText(c.file);
        EXPECT_FALSE(result.ok);
        ASSERT_EQ(result.messages.size(), c.texts.size());
        for (size_t n = 0; n < c.texts.size(); ++n) {
            EXPECT_EQ(result.messages[n].text.utf8_string(), c.texts[n]);
        }
    }
    // The improper action box has a caption of its own.
    PreviewTree tree;
    tree.SetPreviewFile("list.txt", "/src");
    EXPECT_EQ(tree.LoadText("X F 1 a\n").messages.front().caption, kPreviewUtilitiesCaption);
}

TEST(PreviewTreeTest, BoundsOfLinesAndLevelsFailTheLoad) {
    PreviewTree tree;
    tree.SetPreviewFile("list.txt", "/src");
    // 9,999 bytes with the line feed fit, 10,000 do not.
    EXPECT_TRUE(tree.LoadText("T F 1 " + std::string(9992, 'x') + "\n").ok);
    // "T F 1 " is 6 bytes, so 6 + 9993 + 1 for the line feed makes 10,000, one too many. The same
    // tree loads again below, after this failure.
    EXPECT_FALSE(tree.LoadText("T F 1 " + std::string(9993, 'x') + "\n").ok);

    std::string deep;
    for (int n = 0; n < 999; ++n) deep += "d/";
    // Levels 1 to 999 below the root are there; a 1,000th is not.
    EXPECT_TRUE(tree.LoadText("T F 1 " + deep + "f\n").ok);
    // With 999 directories above f the load succeeded; this line has 1,000 and fails, flagged as
    // an assertion and not as a corrupt line.
    const PreviewTree::LoadResult tooDeep = tree.LoadText("T F 1 " + deep + "d/f\n");
    EXPECT_FALSE(tooDeep.ok);
    ASSERT_FALSE(tooDeep.messages.empty());
    EXPECT_TRUE(tooDeep.messages.front().assertion);
}

TEST(PreviewTreeTest, ProgressSeesTheHundredthsAndCanCancel) {
    std::string file;
    // The lines come to 22,890 bytes, so a hundredth is about 229 bytes. The callback is called
    // once per hundredth and not once per line: near 100 calls for 2,000 lines.
    for (int n = 0; n < 2000; ++n) file += "T F 1 f" + std::to_string(n) + "\n";
    PreviewTree tree;
    tree.SetPreviewFile("list.txt", "/src");
    int calls = 0;
    EXPECT_TRUE(tree.LoadText(file, [&](uint64_t, uint64_t) { return ++calls > 0; }).ok);
    EXPECT_GE(calls, 99);
    EXPECT_LE(calls, 101);
    // Returns false from 5,000 bytes on, which cancels the load. A cancel is not an error: it
    // leaves no message.
    const PreviewTree::LoadResult cancelled =
        tree.LoadText(file, [](uint64_t read, uint64_t) { return read < 5000; });
    EXPECT_FALSE(cancelled.ok);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_TRUE(cancelled.messages.empty());
}

TEST(PreviewTreeTest, FindAndPathAreInverse) {
    PreviewTree tree = Loaded("T F 1 a/b/c\nT F 2 a/x\nT D 0 a\nT F 3 /lead\n");
    // "/lead" keeps its separator on the way back, as its parent is the node with the empty name.
    for (const char* path : {"a", "a/b", "a/b/c", "a/x", "/lead"}) {
        const int item = tree.FindPathName(path);
        ASSERT_GE(item, 0) << path;
        EXPECT_EQ(tree.GetItemPath(item), path);
    }
    // An empty path finds nothing, not even the root, and the search is case-sensitive.
    EXPECT_EQ(tree.FindPathName(""), -1);
    EXPECT_EQ(tree.FindPathName("a/nothing"), -1);
    EXPECT_EQ(tree.FindPathName("A"), -1);
}

TEST(PreviewTreeTest, TogglesMoveTotalsAndTellThePartner) {
    // Counted are f 4, gone 6, new 10 and link 5: 25 bytes in 4 files. The directories and the M
    // line add nothing.
    PreviewTree tree = Loaded(
        "B F 4 old/deep/f\nB D 0 old/deep\nB D 0 old\nA F 6 gone\nT F 10 new\n"
        "M F 9 acl\nT L 5 link\n");
    ASSERT_EQ(tree.GetFilesCount(), 4);
    ASSERT_EQ(tree.GetSize(), 25);

    // A pre-deletion moves up its chain: the whole of old switches.
    PreviewTree::Toggle toggle = tree.ToggleItem(tree.FindPathName("old/deep/f"));
    // The result names the item where the chain ended, not the one asked for, and previousState
    // false says it was not ignored before.
    EXPECT_EQ(toggle.path, "old");
    EXPECT_FALSE(toggle.previousState);
    EXPECT_TRUE(toggle.notifyPartner);
    EXPECT_TRUE(tree.Node(tree.FindPathName("old/deep")).ignored);
    EXPECT_EQ(tree.GetSize(), 21);

    // A post-deletion stays in its own tree.
    toggle = tree.ToggleItem(tree.FindPathName("gone"));
    EXPECT_FALSE(toggle.notifyPartner);
    // A transfer tells the partner only when it is restored.
    toggle = tree.ToggleItem(tree.FindPathName("new"));
    EXPECT_FALSE(toggle.notifyPartner);
    // 25 less 4, 6 and 10 leaves 5, and link is the one file still counted.
    EXPECT_EQ(tree.GetSize(), 5);
    EXPECT_EQ(tree.GetFilesCount(), 1);
    toggle = tree.ToggleItem(tree.FindPathName("new"));
    EXPECT_TRUE(toggle.notifyPartner);
    EXPECT_TRUE(toggle.previousState);
    EXPECT_EQ(tree.GetSize(), 15);

    // Links count as the loader counts them; permissions never.
    tree.ToggleItem(tree.FindPathName("link"));
    EXPECT_EQ(tree.GetSize(), 10);
    tree.ToggleItem(tree.FindPathName("acl"));
    EXPECT_EQ(tree.GetSize(), 10);

    // Changes while loading do not count.
    tree.Reset();
    // Reset has set the totals to 0 and put the tree back into its loading state.
    tree.ToggleItem(tree.FindPathName("new"));
    EXPECT_EQ(tree.GetSize(), 0);
}

TEST(PreviewTreeTest, PartnerToggleFollowsTheChainAndMarksTheTreeEdited) {
    PreviewTree target = Loaded("B F 1 d/sub/f\nB D 0 d/sub\nB D 0 d\nT F 2 other\n");
    EXPECT_FALSE(target.IsEdited());
    // The second argument is the state before the toggle, so false asks for ignored. A path that
    // the tree lacks gives a negative item and does not mark the tree as edited, as the partner's
    // list may well have items this one has not.
    EXPECT_LT(target.SetPathNameIgnore("nothing", false), 0);
    EXPECT_FALSE(target.IsEdited());
    // d/sub is a pre-deletion under a pre-deletion, so the change is made at d and covers what
    // lies below it; the item returned is d.
    const int item = target.SetPathNameIgnore("d/sub", false);
    EXPECT_EQ(target.GetItemPath(item), "d");
    EXPECT_TRUE(target.Node(target.FindPathName("d/sub/f")).ignored);
    EXPECT_TRUE(target.IsEdited());
    EXPECT_EQ(target.SavedText(), "T F 2 other\n");
}

class PreviewSaveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name keep the directories of tests that run at the same time apart.
        dir_ = std::filesystem::temp_directory_path() /
               ("preview_save_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the path is handed out.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path dir_;
};

TEST_F(PreviewSaveTest, SavesTheRelevantLinesDirectoriesLast) {
    struct Case {
        const char* name;
        const char* file;
        const char* ignore;  // toggled before the save (nullptr: menu opened only)
        const char* saved;
    };
    // Sizes are written as they were read, 007 and not 7, and directory lines move behind their
    // contents. In the last case a/x climbs to a, which takes the T line of a/y with it, so
    // nothing is left to write.
    const Case cases[] = {
        {"implied left out", "T F 10 a/b/c.txt\n", nullptr, "T F 10 a/b/c.txt\n"},
        {"directory after contents, sizes as read", "T D 4096 a\nT F 007 a/x\nR F 1 b\n", nullptr,
         "T F 007 a/x\nT D 4096 a\nR F 1 b\n"},
        {"a directory line after its contents keeps its own size", "T F 5 a/x\nT D 0 a\n", nullptr,
         "T F 5 a/x\nT D 0 a\n"},
        {"ignored subtree left out", "T D 0 a\nT F 1 a/x\nT F 2 a/y\nT F 3 z\n", "a", "T F 3 z\n"},
        {"pre-deletion chain", "B D 0 a\nB F 1 a/x\nT F 2 a/y\n", "a/x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("list", c.file);
        PreviewTree tree;
        tree.SetPreviewFile(path, "/src");
        ASSERT_TRUE(tree.Load().ok);
        // Save rewrites the file of an edited tree and leaves others alone, so the cases without a
        // toggle need the mark too.
        tree.MarkEdited();
        if (c.ignore != nullptr) tree.ToggleItem(tree.FindPathName(c.ignore));
        PreviewMessage failure;
        ASSERT_TRUE(tree.Save(path, &failure)) << failure.text;
        EXPECT_EQ(Read(path), c.saved);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_FALSE(std::filesystem::exists(path + ".temp"));
    }
}

TEST_F(PreviewSaveTest, AnUneditedTreeLeavesItsFileAlone) {
    const std::string text = "T D 0 a\nT F 1 a/x\n";  // directory first: a save would reorder it
    const std::string path = Write("list", text);
    PreviewTree tree;
    tree.SetPreviewFile(path, "/src");
    ASSERT_TRUE(tree.Load().ok);
    tree.ToggleItem(tree.FindPathName("a/x"));  // no menu: not edited
    ASSERT_TRUE(tree.Save(path));
    EXPECT_EQ(Read(path), text);
}

TEST_F(PreviewSaveTest, AFailedSaveKeepsTheListWhole) {
    const std::string text = "T F 1 x\nT F 2 y\n";
    const std::string path = Write("list", text);
    PreviewTree tree;
    tree.SetPreviewFile(path, "/src");
    ASSERT_TRUE(tree.Load().ok);
    tree.MarkEdited();
    tree.ToggleItem(tree.FindPathName("x"));
    // A directory in its place blocks the file for root as well, which missing permissions would
    // not.
    std::filesystem::create_directory(path + ".temp");  // the temporary file cannot be made
    PreviewMessage failure;
    EXPECT_FALSE(tree.Save(path, &failure));
    EXPECT_EQ(Read(path), text);
    EXPECT_TRUE(failure.text.StartsWith("Failed to save in preview format.\n"));
    EXPECT_NE(failure.text.Find(CString::FromUTF8(path)), wxNOT_FOUND);
    EXPECT_FALSE(tree.Save(""));
}

TEST_F(PreviewSaveTest, AMissingFileIsReported) {
    PreviewTree tree;
    tree.SetPreviewFile((dir_ / "absent").string(), "/src");
    const PreviewTree::LoadResult result = tree.Load();
    EXPECT_FALSE(result.ok);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_TRUE(result.messages[0].text.StartsWith("Error in retrieving preview details.\n"));
    // Nothing to load is no failure.
    tree.SetPreviewFile("", "/src");
    EXPECT_TRUE(tree.Load().ok);
    EXPECT_TRUE(tree.Empty());
}

TEST(MulticastListTest, LinesParseOrAreCorrupt) {
    struct Case {
        const char* line;
        bool ok;
        std::vector<int> edges;
        const char* path;
    };
    // The count in front says how many indexes follow; the rest of the line is the path, blanks
    // included and a line feed dropped. Refused are a negative index, a count larger than the
    // indexes present, a count past the range of int, an index with letters behind it and an empty
    // path.
    const Case cases[] = {
        {"2 0 3 /src/a/f.txt", true, {0, 3}, "/src/a/f.txt"},
        {"2 12 7 /src/b", true, {12, 7}, "/src/b"},
        {"0 /src/c d\n", true, {}, "/src/c d"},
        {"1 -1 /src/e", false, {}, ""},
        {"5 1 2 /src/f", false, {}, ""},
        {"999999999 1 /src/g", false, {}, ""},
        {"99999999999999 /src/g", false, {}, ""},
        {"x 1 /src/h", false, {}, ""},
        {"1 2", false, {}, ""},
        {"1 2 ", false, {}, ""},
        {"1 2x /src/i", false, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CMCListObject file;
        EXPECT_EQ(ParseMulticastLine(c.line, file), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(file.edges, c.edges);
        EXPECT_EQ(file.path, c.path);
        EXPECT_EQ(file.excluded, std::vector<int>(c.edges.size(), 0));
    }
    CMCListObject longLine;
    EXPECT_FALSE(ParseMulticastLine("1 0 /" + std::string(kMulticastLineLimit, 'x'), longLine));
}

TEST(MulticastListTest, DisplayShowsTheRelativePartOnlyUnderTheSource) {
    // The source counts as a prefix only where a separator follows it: /srcother stays whole, and
    // so does the source itself. A source of / already ends in one.
    EXPECT_EQ(MulticastDisplayPath("/src/a/f.txt", "/src"), "a/f.txt");
    EXPECT_EQ(MulticastDisplayPath("/srcother/f", "/src"), "/srcother/f");
    EXPECT_EQ(MulticastDisplayPath("/elsewhere/f", "/src"), "/elsewhere/f");
    EXPECT_EQ(MulticastDisplayPath("/src", "/src"), "/src");
    EXPECT_EQ(MulticastDisplayPath("/a/f", "/"), "a/f");
}

TEST(MulticastListTest, WriterSortsDropsAndKeepsPathsAsRead) {
    // The blank line is skipped without being counted, "bad line" is the one corrupt line, and
    // four files are left: f.txt, g, h and i.
    const MulticastListRead read = ReadMulticastList(
        "2 0 3 /src/a/f.txt\n\n1 1 /elsewhere/g\n3 0 1 2 /src/h\nbad line\n1 2 /src/i\n");
    ASSERT_EQ(read.files.size(), 4u);
    EXPECT_EQ(read.corruptLines, 1);
    std::vector<CMCListObject> files = read.files;
    files[0].excluded[1] = 1;  // edge 3 of f.txt
    files[3].ignored = 1;      // i dropped
    std::vector<const CMCListObject*> rows;
    // These point into files: later changes to its elements reach the writer, but the vector must
    // not grow.
    for (const CMCListObject& file : files) rows.push_back(&file);
    // Lines with more edges left come first; f.txt, down to one edge, ties with g and keeps its
    // place before it.
    EXPECT_EQ(WriteMulticastList(rows), "3 0 1 2 /src/h\n1 0 /src/a/f.txt\n1 1 /elsewhere/g\n");
    files[2].excluded.assign(3, 1);  // every edge of h excluded
    EXPECT_EQ(WriteMulticastList(rows), "1 0 /src/a/f.txt\n1 1 /elsewhere/g\n");
}

TEST(MulticastListTest, EdgeIndexesOutsideTheListsAreNamed) {
    // The arguments are the index, the number of edges and the number of target directories. The
    // edge list is checked first; 2 fits 3 edges but not 2 directories, which gives the other
    // text.
    EXPECT_EQ(MulticastEdgeIndexProblem(1, 2, 2), "");
    EXPECT_EQ(MulticastEdgeIndexProblem(2, 2, 3),
              "Reason : edge index overflow distribution list.");
    EXPECT_EQ(MulticastEdgeIndexProblem(-1, 2, 3),
              "Reason : edge index overflow distribution list.");
    EXPECT_EQ(MulticastEdgeIndexProblem(2, 3, 2), "Reason : edges target index overflow.");
}

}  // namespace
