// The local directory reader over a tree of its own.
#include "shell/sa_dir_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/shell/stringu.h"
#include "test_env.h"

namespace {

class SADirReadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* sub : {"logs", "logs/old", "logs/old/deep", "logs/x.log"}) {
            ASSERT_EQ(mkdir(dir_.file(sub).c_str(), 0755), 0) << sub;
        }
        vxtest::write_file(dir_.file("logs/a.log"), "aaaa");
        vxtest::write_file(dir_.file("logs/b.log"), "b");
        vxtest::write_file(dir_.file("logs/notes.txt"), "notes");
        vxtest::write_file(dir_.file("logs/old/c.log"), "cc");
        // A loop through a link: listed as itself, never walked.
        ASSERT_EQ(symlink("..", dir_.file("logs/old/loop").c_str()), 0);
    }
    CString Path(const std::string& name) const { return CStringU(dir_.file(name).c_str()); }
    vxtest::TempDir dir_;
};

TEST_F(SADirReadTest, DirectoriesDepthFirstAndTheStartLast) {
    CSADirRead reader;
    ASSERT_TRUE(reader.GetDirs((dir_.file("logs") + "//").c_str(), TRUE));
    EXPECT_EQ(reader.SourceDirectory(), Path("logs"));
    std::vector<CString> dirs = reader.Dirs();
    // The walk order of one level is the listing's; the deep one comes
    // before its parent and the start is last.
    ASSERT_EQ(dirs.size(), 4u);
    EXPECT_EQ(dirs.back(), Path("logs"));
    auto at = [&](const CString& d) {
        return std::find(dirs.begin(), dirs.end(), d) - dirs.begin();
    };
    EXPECT_LT(at(Path("logs/old/deep")), at(Path("logs/old")));
    EXPECT_NE(at(Path("logs/x.log")), 4);

    // Without subdirectories, and a second call appending.
    CSADirRead single;
    single.GetDirs(dir_.file("logs/old/deep").c_str(), TRUE);
    EXPECT_EQ(single.Dirs(), std::vector<CString>{Path("logs/old/deep")});
    single.GetDirs(dir_.file("logs/old").c_str(), FALSE);
    EXPECT_EQ(single.Dirs().size(), 2u);
    single.ClearDirs();
    EXPECT_TRUE(single.Dirs().empty());
}

// Blanks and "\" at a folder's end are bytes of its name: the folder read
// is the one named, never "logs" beside it.
TEST_F(SADirReadTest, AFolderIsTheOneNamed) {
    for (const char* name : {"logs ", "logs\\", "logs\\\\"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(mkdir(dir_.file(name).c_str(), 0755), 0);
        vxtest::write_file(dir_.file(name) + "/own.log", "own");
        CSADirRead reader;
        reader.GetDirs(dir_.file(name).c_str(), FALSE);
        EXPECT_EQ(reader.SourceDirectory(), Path(name));
        reader.GetFiles("*.log", TRUE, FALSE);
        ASSERT_EQ(reader.Files().size(), 1u);
        EXPECT_EQ(reader.Files()[0].path, Path(std::string(name) + "/own.log"));
    }
    EXPECT_EQ(CSADirRead::Normalise("/"), "/");
}

TEST_F(SADirReadTest, FilesMatchingAMask) {
    CSADirRead reader;
    reader.GetDirs(dir_.file("logs").c_str(), TRUE);
    reader.GetFiles("*.log", TRUE, FALSE);
    std::vector<CString> paths;
    for (const SAFileEntry& file : reader.Files()) paths.push_back(file.path);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<CString>{Path("logs/a.log"), Path("logs/b.log"),
                                           Path("logs/old/c.log")}))
        << "the folder x.log is no file";

    reader.ClearFiles();
    reader.GetFiles("*.*", FALSE, TRUE);
    std::vector<CString> folders;
    for (const SAFileEntry& file : reader.Files()) {
        EXPECT_TRUE(file.isFolder);
        EXPECT_TRUE(file.attributes & 0x10);
        folders.push_back(file.path);
    }
    EXPECT_EQ(folders.size(), 3u) << "old, deep and x.log; the link is no folder";

    reader.ClearFiles();
    reader.ClearDirs();
    reader.GetDirs(dir_.file("logs").c_str(), FALSE);
    ASSERT_EQ(chmod(dir_.file("logs/b.log").c_str(), 0444), 0);
    reader.GetFiles("*.log", TRUE, FALSE);
    reader.SortFiles(CSADirRead::SortBySize, TRUE);
    ASSERT_EQ(reader.Files().size(), 2u);
    const SAFileEntry& big = reader.Files()[0];
    const SAFileEntry& small = reader.Files()[1];
    EXPECT_EQ(big.path, Path("logs/a.log"));
    EXPECT_EQ(big.size, 4u);
    EXPECT_EQ(big.attributes, 0x80u);
    EXPECT_EQ(small.attributes, 0x1u);
    // 100 ns units since 1601: after 2020.
    EXPECT_GT(big.lastWriteTime, 132223104000000000ULL);
    EXPECT_GT(big.creationTime, 132223104000000000ULL);
    reader.SortFiles(CSADirRead::SortByPath, FALSE);
    EXPECT_EQ(reader.Files()[0].path, Path("logs/a.log"));
    reader.SortFiles(7, TRUE);
    EXPECT_EQ(reader.Files()[0].path, Path("logs/a.log")) << "an unknown kind keeps the order";

    if (setxattr(dir_.file("logs/a.log").c_str(), "user.vx.attrs", "2", 1, 0) == 0) {
        reader.ClearFiles();
        reader.GetFiles("a.log", TRUE, FALSE);
        ASSERT_EQ(reader.Files().size(), 1u);
        EXPECT_EQ(reader.Files()[0].attributes, 0x2u) << "hidden, kept in the attribute";
    }
}

}  // namespace
