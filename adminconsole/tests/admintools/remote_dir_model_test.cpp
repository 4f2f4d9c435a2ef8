// The remote directory browser's tree over a fake remote host: loading,
// paths in both host forms, the initial-path walk and what OK returns for
// each browse flag.
#include "core/admintools/remote_dir_model.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A remote host: path -> entries; every listing asked for is recorded.
class FakeTree : public RemoteTreeSource {
  public:
    std::map<std::string, std::vector<RemoteTreeEntry>> dirs;
    std::vector<std::string> asked;
    std::vector<bool> withFiles;

    BOOL List(const CString& path, BOOL files, std::vector<RemoteTreeEntry>& entries) override {
        asked.push_back(path.ToStdString());
        withFiles.push_back(files);
        auto found = dirs.find(path.ToStdString());
        if (found == dirs.end()) return FALSE;
        for (const RemoteTreeEntry& entry : found->second)
            if (files || entry.kind != 1) entries.push_back(entry);
        return TRUE;
    }
};

RemoteTreeEntry Dir(const char* name) {
    return {1, 0, name};
}
RemoteTreeEntry File(const char* name) {
    return {1, 1, name};
}

FakeTree UnixHost() {
    FakeTree tree;
    tree.dirs["/"] = {File("/vmlinuz"), Dir("/usr"), Dir("/etc"), {2, 0, "/usr/deep"}};
    tree.dirs["/usr"] = {Dir("/usr/local"), File("/usr/README"), Dir("/usr/bin")};
    tree.dirs["/usr/local"] = {Dir("/usr/local/bin")};
    tree.dirs["/etc"] = {};
    return tree;
}

std::vector<std::string> Texts(const RemoteDirModel& model, int item) {
    std::vector<std::string> texts;
    for (int child : model.Children(item)) {
        const auto& entry = model.GetItem(child);
        texts.push_back(entry.placeholder ? "<placeholder>" : entry.text.ToStdString());
    }
    return texts;
}

TEST(RemoteDirModel, ExpandLoadsOnceSortsAndSkipsDeeperEntries) {
    FakeTree tree = UnixHost();
    RemoteDirModel model(REMOTE_BROWSE_SHOW_FILES, "/", FALSE, "");
    int root = model.AddTopItem("/");
    EXPECT_EQ(Texts(model, root), (std::vector<std::string>{"<placeholder>"}));
    EXPECT_TRUE(model.NeedsLoading(root));
    ASSERT_TRUE(model.Expand(root, tree));
    // Directories before files, each by text; the level-2 entry is not a child.
    EXPECT_EQ(Texts(model, root), (std::vector<std::string>{"etc", "usr", "vmlinuz"}));
    EXPECT_EQ(model.GetItem(model.Children(root)[2]).data, RemoteDirModel::kFile);
    EXPECT_FALSE(model.NeedsLoading(root));
    ASSERT_TRUE(model.Expand(root, tree));  // loaded already: no second listing
    EXPECT_EQ(tree.asked, (std::vector<std::string>{"/"}));
    int etc = model.GetItemByName(root, "etc");
    ASSERT_TRUE(model.Expand(etc, tree));
    EXPECT_TRUE(model.Children(etc).empty());
}

TEST(RemoteDirModel, ListingFlags) {
    struct Case {
        int flags;
        std::vector<std::string> children;
        bool filesAsked;
    };
    const Case cases[] = {
        {0, {"bin", "local"}, false},
        {REMOTE_BROWSE_SHOW_FILES, {"bin", "local", "README"}, true},
        {REMOTE_BROWSE_ONLY_FILES | REMOTE_BROWSE_SHOW_FILES, {"README"}, true},
        {REMOTE_BROWSE_ONLY_FILES, {}, false},
    };
    for (const Case& c : cases) {
        FakeTree tree = UnixHost();
        RemoteDirModel model(c.flags, "/", FALSE, "/usr");
        int top = model.AddTopItem("/usr");
        ASSERT_TRUE(model.Expand(top, tree));
        EXPECT_EQ(Texts(model, top), c.children) << c.flags;
        EXPECT_EQ(tree.withFiles.back(), c.filesAsked) << c.flags;
    }
}

TEST(RemoteDirModel, FailedListingLeavesNoChildren) {
    FakeTree tree;
    RemoteDirModel model(0, "/", FALSE, "");
    int top = model.AddTopItem("/gone");
    CString failed;
    EXPECT_FALSE(model.Expand(top, tree, &failed));
    EXPECT_EQ(failed, "/gone");
    EXPECT_TRUE(model.Children(top).empty());
}

TEST(RemoteDirModel, PathsOnBothHosts) {
    FakeTree windows;
    windows.dirs["C:"] = {Dir("C:\\data")};
    windows.dirs["C:\\data"] = {Dir("C:\\data\\in")};
    RemoteDirModel onWindows(0, "\\", TRUE, "");
    int drive = onWindows.AddTopItem(RemoteDirModel::DriveText("C:", "NTFS", "System", TRUE));
    EXPECT_EQ(onWindows.GetItem(drive).text, "C: (NTFS) (System)");
    EXPECT_EQ(onWindows.GetItemPath(drive), "C:");
    onWindows.Expand(drive, windows);
    int data = onWindows.GetItemByName(drive, "DATA");  // case does not count on Windows
    ASSERT_NE(data, RemoteDirModel::kNone);
    onWindows.Expand(data, windows);
    EXPECT_EQ(onWindows.GetItemPath(onWindows.Children(data)[0]), "C:\\data\\in");

    FakeTree unix = UnixHost();
    RemoteDirModel onUnix(0, "/", FALSE, "");
    int root = onUnix.AddTopItem(RemoteDirModel::DriveText("/", "ext4", "", FALSE));
    EXPECT_EQ(onUnix.GetItem(root).text, "/");
    onUnix.Expand(root, unix);
    int usr = onUnix.GetItemByName(root, "usr");
    onUnix.Expand(usr, unix);
    EXPECT_EQ(onUnix.GetItemPath(onUnix.GetItemByName(usr, "local")), "/usr/local");
    EXPECT_EQ(onUnix.GetItemByName(root, "USR"), RemoteDirModel::kNone);  // case counts here

    // A root that does not end with the separator gets one; one that does,
    // none more.
    for (const char* rootDir : {"/usr", "/usr/"}) {
        FakeTree tree = UnixHost();
        tree.dirs["/usr/"] = tree.dirs["/usr"];
        RemoteDirModel fromRoot(REMOTE_BROWSE_FROM_ROOT, "/", FALSE, rootDir);
        int top = fromRoot.AddTopItem(rootDir);
        fromRoot.Expand(top, tree);
        int local = fromRoot.GetItemByName(top, "local");
        EXPECT_EQ(fromRoot.GetItemPath(local), "/usr/local") << rootDir;
        EXPECT_EQ(fromRoot.GetRelativePath(local), "local") << rootDir;
        EXPECT_EQ(fromRoot.GetRelativePath(top), "") << rootDir;
    }
}

TEST(RemoteDirModel, InitialPathWalk) {
    RemoteDirModel onWindows(0, "\\", TRUE, "");
    EXPECT_EQ(onWindows.InitialPathElements("C:\\data\\in"), (std::vector<CString>{"C:", "data"}));
    RemoteDirModel onUnix(0, "/", FALSE, "");
    EXPECT_EQ(onUnix.InitialPathElements("/usr/local/bin"),
              (std::vector<CString>{"/", "usr", "local"}));
    EXPECT_TRUE(onUnix.InitialPathElements("usr").empty());

    FakeTree tree = UnixHost();
    int root = onUnix.AddTopItem("/");
    std::vector<int> opened = onUnix.WalkInitialPath("/usr/local/bin", tree);
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(onUnix.GetItemPath(opened.back()), "/usr/local");
    EXPECT_EQ(Texts(onUnix, opened.back()), (std::vector<std::string>{"bin"}));
    (void)root;

    // An element that is not there ends the walk; on Unix "Usr" is not "usr".
    FakeTree again = UnixHost();
    RemoteDirModel other(0, "/", FALSE, "");
    other.AddTopItem("/");
    EXPECT_EQ(other.WalkInitialPath("/Usr/local/x", again).size(), 1u);
    EXPECT_EQ(other.WalkInitialPath("/nothing/here", again).size(), 1u);
}

// What OK returns for two selected directories and a file, by flags.
TEST(RemoteDirModel, ChoiceByFlags) {
    struct Case {
        int flags;
        bool selectTop;
        const char* result;
        std::vector<int> kinds;
    };
    const Case cases[] = {
        {0, false, "/usr/bin,/usr/local,/usr/README", {0, 0, 1}},
        {REMOTE_BROWSE_DIR_SEPARATOR, false, "/usr/bin/,/usr/local/,/usr/README", {0, 0, 1}},
        {REMOTE_BROWSE_NAMES_ONLY, false, "bin,local,README", {0, 0, 1}},
        {REMOTE_BROWSE_RELATIVE, false, "bin,local,README", {0, 0, 1}},
        {REMOTE_BROWSE_ONLY_FILES, false, "/usr/README", {1}},
        {0, true, "/usr/bin,/usr/local,/usr/README", {0, 0, 1}},
        {REMOTE_BROWSE_INCLUDE_ROOT, true, "/usr,/usr/bin,/usr/local,/usr/README", {0, 0, 0, 1}},
        {REMOTE_BROWSE_INCLUDE_ROOT | REMOTE_BROWSE_RELATIVE,
         true,
         ",bin,local,README",
         {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        FakeTree tree = UnixHost();
        RemoteDirModel model(c.flags | REMOTE_BROWSE_SHOW_FILES | REMOTE_BROWSE_FROM_ROOT, "/",
                             FALSE, "/usr");
        int top = model.AddTopItem("/usr");
        model.Expand(top, tree);
        std::vector<int> selected = {model.GetItemByName(top, "README"),
                                     model.GetItemByName(top, "local"),
                                     model.GetItemByName(top, "bin")};
        if (c.selectTop) selected.push_back(top);
        RemoteBrowseChoice choice;
        ASSERT_TRUE(model.Choose(selected, RemoteDirModel::kNone, choice));
        EXPECT_EQ(choice.result, c.result) << c.flags;
        EXPECT_EQ(choice.kinds, c.kinds) << c.flags;
        EXPECT_EQ(choice.paths.size(), c.kinds.size());
    }
}

TEST(RemoteDirModel, CaretAloneAndNothingChosen) {
    FakeTree tree = UnixHost();
    RemoteDirModel model(REMOTE_BROWSE_DIR_SEPARATOR, "/", FALSE, "");
    int root = model.AddTopItem("/");
    model.Expand(root, tree);
    RemoteBrowseChoice choice;
    EXPECT_FALSE(model.Choose({}, RemoteDirModel::kNone, choice));
    ASSERT_TRUE(model.Choose({}, model.GetItemByName(root, "usr"), choice));
    EXPECT_EQ(choice.result, "/usr/");
    EXPECT_EQ(choice.paths, (std::vector<CString>{"/usr/"}));
    ASSERT_TRUE(model.Choose({}, root, choice));
    EXPECT_EQ(choice.result, "/");  // the drive ends with the separator already
}

}  // namespace
