// The console's local work files and path helpers, each test in a tree of
// its own with its own registry.
#include "shell/local_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "keytables.h"
#include "test_env.h"
#include "ui/testing/modal_hook.h"

namespace {

// Runs the console's path helpers and file functions against a real directory tree that is built
// anew for each test. SetUp points the registry and runtime folders into that tree, stores its
// root as RootDir and creates root/temp, below which the private work directory is expected. The
// tests then call the functions and check return values, the files on disk, and the boxes that
// hook_ recorded in place of showing them. Those recordings add up within a test, so an index into
// messagesShown() depends on the calls made before it.
class LocalFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folders have to be set before the registry write below, or RootDir would not land in
        // this test's tree.
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        std::string root = dir_.file("root");
        ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                                        static_cast<uint32_t>(root.size() + 1),
                                        REG_ROOT_LOCAL_MACHINE, 0),
                  1);
        // Each test has another root, so names worked out from an earlier RootDir must not be used
        // here.
        keytables_names_clean();
        ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root + "/temp").c_str(), 01777), 0);
        g_consoleGlobals.appType = kEditionQMT;
        err_clear_error_stack();
    }
    void TearDown() override {
        InitConsoleGlobals();
        keytables_names_clean();
    }
    CString Path(const std::string& name) const { return CStringU(dir_.file(name).c_str()); }
    // The directory carries the effective user's number, so user 1000 gets root/temp/console-1000.
    // SetUp does not create it.
    std::string PrivateDir() const {
        return dir_.file("root/temp/console-" + std::to_string(geteuid()));
    }

    vxtest::TempDir dir_;
    ui::ModalHook hook_;
};

TEST_F(LocalFilesTest, PathHelpers) {
    struct Separator {
        const char* path;
        const char* after;
        BOOL added;
    };
    // The kind of path decides the separator: "C:\dir" gets a backslash, "/usr/local" a slash. A
    // path that already ends in its separator and an empty path stay as they are and give FALSE.
    for (const Separator& c :
         {Separator{"C:\\dir", "C:\\dir\\", TRUE}, Separator{"/usr/local", "/usr/local/", TRUE},
          Separator{"C:\\dir\\", "C:\\dir\\", FALSE}, Separator{"usr/local/", "usr/local/", FALSE},
          // In a Unix path a last "\" is a byte of its name.
          Separator{"/opt/vx\\", "/opt/vx\\/", TRUE}, Separator{"", "", FALSE}}) {
        CString path = c.path;
        EXPECT_EQ(AddTrailingSeparator(path), c.added) << c.path;
        EXPECT_EQ(path, c.after);
    }
    // The result is what stands before the last separator, and it is empty when there is none.
    EXPECT_EQ(GetPrevDir("a/b/c", "/"), "a/b");
    EXPECT_EQ(GetPrevDir("abc", "/"), "");
    EXPECT_EQ(GetPrevDir("", "/"), "");

    struct First {
        const char* path;
        const char* first;
        const char* rest;
    };
    // GetFirstDir also shortens its argument: "a/b/c" gives "a" and leaves "b/c". A leading slash
    // counts as a directory of its own, and without a separator the path is left whole and the
    // result is empty.
    for (const First& c : {First{"a/b/c", "a", "b/c"}, First{"/usr/bin", "/", "usr/bin"},
                           First{"abc", "", "abc"}, First{"", "", ""}}) {
        CString path = c.path;
        EXPECT_EQ(GetFirstDir(path, "/"), c.first) << c.path;
        EXPECT_EQ(path, c.rest);
    }

    // The function cuts the text in place, so it needs writable arrays rather than literals. Text
    // made of blanks and line ends alone becomes empty, and a null pointer is accepted.
    char blanks[] = " \r\n \n";
    TrimTrailingBlanks(blanks);
    EXPECT_STREQ(blanks, "");
    char line[] = "value  \r\n";
    TrimTrailingBlanks(line);
    EXPECT_STREQ(line, "value");
    TrimTrailingBlanks(nullptr);

    EXPECT_EQ(GetScriptExtension(TRUE), ".sh");
    EXPECT_EQ(GetScriptExtension(FALSE), ".bat");
    EXPECT_EQ(GetExecutableExtension(TRUE), "");
    EXPECT_EQ(GetExecutableExtension(FALSE), ".exe");

    char exe[4096] = {};
    // readlink writes no terminator; the zeroed buffer and the byte held back supply it.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string program = exe;
    EXPECT_EQ(GetModuleDirectory(), CStringU(program.substr(0, program.rfind('/')).c_str()));
}

TEST_F(LocalFilesTest, WildcardsMatchAsOnWindows) {
    struct Case {
        const char* name;
        const char* mask;
        bool matches;
    };
    // "*.*" also takes a name without a dot, as on Windows, but letter case still counts. The mask
    // has to cover the whole name, so "*.tmp" refuses "a.tmp.cf", and "?" stands for exactly one
    // character: in "jb.cf" it uses up the "b" and the mask's own "b" then meets the dot.
    const Case cases[] = {
        {"job.cf", "*.*", true},      {"README", "*.*", true},
        {"job.cf", "*.cf", true},     {"job.CF", "*.cf", false},
        {"job.cf", "j?b.*", true},    {"jb.cf", "j?b.*", false},
        {"a.tmp.cf", "*.tmp", false}, {"x.tmp", "*.tmp", true},
        {"anything", "*", true},      {"", "?", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesWildcard(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
    }
}

TEST_F(LocalFilesTest, CopiesDeletesAndWalks) {
    CString job = Path("job.cf");
    vxtest::write_file(dir_.file("job.cf"), "one");
    CString first;
    CString second;
    ASSERT_TRUE(GuiCopyPlainFile(job, first));
    EXPECT_EQ(first, Path("job.cf_Copy_Of"));
    // Changing the first copy shows that the second call leaves it alone: the name is taken, so
    // the suffix is added once more and the source's "one" goes to the longer name.
    vxtest::write_file(dir_.file("job.cf_Copy_Of"), "edited copy");
    ASSERT_TRUE(GuiCopyPlainFile(job, second));
    EXPECT_EQ(second, Path("job.cf_Copy_Of_Copy_Of"));
    EXPECT_EQ(vxtest::read_file(dir_.file("job.cf_Copy_Of")), "edited copy");
    EXPECT_EQ(vxtest::read_file(dir_.file("job.cf_Copy_Of_Copy_Of")), "one");
    CString none;
    EXPECT_FALSE(GuiCopyPlainFile(Path("missing"), none));
    EXPECT_FALSE(GuiCopyPlainFile("", none));

    ASSERT_EQ(mkdir(dir_.file("spec").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir_.file("spec/sub").c_str(), 0755), 0);
    for (const char* name : {"spec/a.tmp", "spec/b.tmp", "spec/keep.cf", "spec/sub/c.tmp"}) {
        vxtest::write_file(dir_.file(name), "x");
    }
    GuiDeleteFileSpec(Path("spec"), "*.tmp");
    EXPECT_FALSE(GuiFileExist(Path("spec/a.tmp")));
    EXPECT_FALSE(GuiFileExist(Path("spec/b.tmp")));
    EXPECT_TRUE(GuiFileExist(Path("spec/keep.cf")));
    EXPECT_TRUE(GuiFileExist(Path("spec/sub/c.tmp"))) << "subdirectories are not walked";
    // This also covers the two failed copies above: they return FALSE without a box.
    EXPECT_TRUE(hook_.messagesShown().empty());
    GuiDeleteFileSpec(Path("spec"), nullptr);
    ASSERT_EQ(hook_.messagesShown().size(), 1u);
    EXPECT_TRUE(hook_.messagesShown()[0].text.StartsWith("Error in deletion parameters\n"));

    // A directory that is already gone counts as deleted, while an empty name is refused.
    EXPECT_TRUE(GuiDeleteDirectory(Path("no-such-dir")));
    EXPECT_FALSE(GuiDeleteDirectory(""));
    wxArrayString list;
    list.Add(Path("spec"));
    list.Add(first);
    list.Add(Path("missing"));
    // The list mixes a directory that still has contents, a plain file and a name that does not
    // exist; the missing one does not keep the others from being deleted.
    GuiDeleteFileList(list);
    EXPECT_FALSE(GuiFileExist(Path("spec")));
    EXPECT_FALSE(GuiFileExist(first));
    EXPECT_TRUE(GuiFileExist(second));
    EXPECT_FALSE(GuiFileExist(""));
}

TEST_F(LocalFilesTest, UniqueNamesStayInThePrivateDirectory) {
    CString name;
    // With the last argument FALSE the caller gets a name without a file behind it. This first
    // call also has to create the private directory.
    ASSERT_TRUE(GuiUniqueName(name, ".rep", FALSE));
    EXPECT_TRUE(name.StartsWith(CStringU((PrivateDir() + "/").c_str()))) << name;
    EXPECT_TRUE(name.EndsWith(".rep"));
    EXPECT_FALSE(GuiFileExist(name)) << "only the name is handed out";
    struct stat facts {};
    // lstat looks at the entry itself, so a link in the directory's place would not pass for a
    // 0700 directory.
    ASSERT_EQ(lstat(PrivateDir().c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0700u);

    CString kept;
    ASSERT_TRUE(GuiUniqueName(kept, "", TRUE));
    // With TRUE the file stays, readable and writable by its owner alone.
    ASSERT_EQ(stat(CStringToUTF8(kept).c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);

    // Elsewhere the reserved file stays, keep or not.
    CString shared;
    ASSERT_TRUE(GuiUniqueName(shared, ".in", FALSE, Path("root/temp")));
    EXPECT_TRUE(GuiFileExist(shared));
    EXPECT_TRUE(hook_.messagesShown().empty());
}

TEST_F(LocalFilesTest, APlantedOrForeignPrivateDirectoryIsRefused) {
    ASSERT_EQ(mkdir(dir_.file("elsewhere").c_str(), 0777), 0);
    // The link leads to a directory that exists and is open to everyone, so the refusal can come
    // only from the entry being a link.
    ASSERT_EQ(symlink(dir_.file("elsewhere").c_str(), PrivateDir().c_str()), 0);
    CString name;
    EXPECT_FALSE(GuiUniqueName(name, "", TRUE));
    ASSERT_EQ(hook_.messagesShown().size(), 1u);
    EXPECT_TRUE(
        hook_.messagesShown()[0].text.StartsWith("Error in retrieving installation temporary "
                                                 "directory.\n"));
    EXPECT_NE(hook_.messagesShown()[0].text.Find("is refused"), wxNOT_FOUND);

    // unlink removes the link and not its target, which frees the name for a real directory.
    ASSERT_EQ(unlink(PrivateDir().c_str()), 0);
    ASSERT_EQ(mkdir(PrivateDir().c_str(), 0700), 0);
    // The name and mode are now right and just the owner is wrong. Giving a directory away takes
    // root's rights, so the test needs them too; the group of -1 stays unchanged.
    ASSERT_EQ(chown(PrivateDir().c_str(), geteuid() + 1, static_cast<gid_t>(-1)), 0);
    EXPECT_FALSE(GuiUniqueName(name, "", TRUE));
    ASSERT_EQ(hook_.messagesShown().size(), 2u);
    EXPECT_NE(hook_.messagesShown()[1].text.Find("belongs to another user"), wxNOT_FOUND);
}

TEST_F(LocalFilesTest, TextFilesAsUtf8) {
    CString text = CStringU("Zürich\nline two\n");
    ASSERT_TRUE(StringToStream(Path("text.cf"), text));
    EXPECT_EQ(vxtest::read_file(dir_.file("text.cf")), "Z\xC3\xBCrich\nline two\n");
    // The 17 bytes written before must be cut off, or "short" would come back with the old tail
    // behind it.
    ASSERT_TRUE(StringToStream(Path("text.cf"), "short"));
    CString back;
    ASSERT_TRUE(StreamToString(Path("text.cf"), back));
    EXPECT_EQ(back, "short");

    EXPECT_FALSE(StreamToString(Path("missing.cf"), back));
    // A failed read puts its reason on the error stack and shows no box, whereas a failed write
    // shows one. LNX_2 is ENOENT, error number 2.
    CString stack = CStringU(err_get_error_msg());
    EXPECT_NE(stack.Find("Error in reading file <" + Path("missing.cf") + ">.\nLNX_2"), wxNOT_FOUND)
        << stack;

    EXPECT_FALSE(StringToStream("", "x"));
    EXPECT_FALSE(StringToStream(Path("no-dir/text.cf"), "x"));
    // One box for two failed writes: the empty name is turned down silently.
    ASSERT_EQ(hook_.messagesShown().size(), 1u);
    EXPECT_TRUE(hook_.messagesShown()[0].text.StartsWith("Error in writing file <" +
                                                         Path("no-dir/text.cf") + ">.\nLNX_2"))
        << hook_.messagesShown()[0].text;
    EXPECT_EQ(hook_.messagesShown()[0].caption, "Utilities - QMT");
}

}  // namespace
