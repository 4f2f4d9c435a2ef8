// Names and paths: text extraction, full names, comparisons, directory
// creation and the image search.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "baselib.h"
#include "test_env.h"

namespace {

using Extractor = int (*)(const char*, char*);

// One row of the table below: fn is run on spec, expected is the text it must leave in the output
// buffer and result its return value. The name serves only the failure message.
struct TextCase {
    const char* name;
    Extractor fn;
    const char* spec;
    const char* expected;
    int result;
};

// The buffer starts out full of 'x', so an empty result appears only if fn itself wrote a NUL at
// the front. It is as long as the specification plus 8 bytes, which is enough because each
// expected piece is no longer than its specification.
std::string run(Extractor fn, const char* spec, int* result = nullptr) {
    std::vector<char> out(std::string(spec).size() + 8, 'x');
    int status = fn(spec, out.data());
    if (result != nullptr) *result = status;
    // The text up to the first NUL is copied into the returned string before the vector is
    // destroyed.
    return out.data();
}

// Specifications that name nothing on disk. Every one is a name of this
// host, whose backslash is a character: one that looks like a drive or a
// UNC name is no NT name.
const TextCase kTextCases[] = {
    {"path of C:\\a", gf_extract_text_path, "C:\\a", "", 1},
    {"path of C:\\a\\b\\c", gf_extract_text_path, "C:\\a\\b\\c", "", 1},
    {"path of abc", gf_extract_text_path, "abc", "", 1},
    {"path of /a/b", gf_extract_text_path, "/a/b", "/a/", 1},
    {"path of mixed", gf_extract_text_path, "C:\\a/b", "C:\\a/", 1},
    {"path of dir/a\\b", gf_extract_text_path, "dir/a\\b", "dir/", 1},
    {"path of a\\b\\c", gf_extract_text_path, "a\\b\\c", "", 1},
    {"filename of C:\\b\\", gf_extract_text_filename, "C:\\b\\", "C:\\b\\", 1},
    {"filename of x\\..\\y", gf_extract_text_filename, "/s/x\\..\\y", "x\\..\\y", 1},
    {"filename of abc", gf_extract_text_filename, "abc", "abc", 1},
    {"filename of \\", gf_extract_text_filename, "\\", "\\", 1},
    {"filename of /x/y.txt", gf_extract_text_filename, "/x/y.txt", "y.txt", 1},
    {"filename of dir/a\\b", gf_extract_text_filename, "dir/a\\b", "a\\b", 1},
    {"filename of a\\b\\", gf_extract_text_filename, "a\\b\\", "a\\b\\", 1},
    {"prev of C:\\a\\b\\", gf_extract_prev_dir, "C:\\a\\b\\", "", 0},
    {"prev of \\\\n\\s", gf_extract_prev_dir, "\\\\n\\s", "", 0},
    {"prev of /s/a\\..", gf_extract_prev_dir, "/s/a\\..", "/s", 1},
    {"prev of /a", gf_extract_prev_dir, "/a", "/", 1},
    {"prev of dir/a\\b\\", gf_extract_prev_dir, "dir/a\\b\\", "dir", 1},
    {"prev of \\a", gf_extract_prev_dir, "\\a", "", 0},
    {"prev of abc", gf_extract_prev_dir, "abc", "", 0},
    {"extension outside last element", gf_extract_file_extension, "/nope.old/file", "", 1},
    {"extension of C:\\n.old\\f", gf_extract_file_extension, "C:\\n.old\\f", ".old\\f", 1},
    {"extension", gf_extract_file_extension, "/nope/a.tar.gz", ".gz", 1},
    {"extension of a.b\\c", gf_extract_file_extension, "/nope/a.b\\c", ".b\\c", 1},
    {"no extension of a.txt", gf_extract_file_no_extension, "/nope/a.txt", "a", 1},
    {"no extension of a.txt.txt", gf_extract_file_no_extension, "/nope/a.txt.txt", "a", 1},
    {"no extension of .profile", gf_extract_file_no_extension, "/nope/.profile", "", 1},
    {"filename on disk form", gf_extract_filename, "/nope/f.c", "f.c", 1},
    {"filename of a\\b on disk form", gf_extract_filename, "/nope/a\\b", "a\\b", 1},
    {"path on disk form", gf_extract_path, "/nope/f.c", "/nope/", 1},
    {"path of a first-character separator", gf_extract_path, "/f", "/", 1},
    {"path of a backslash name", gf_extract_path, "\\f", "", 1},
    {"remote filespec", gf_extract_remote_filespec, "\\\\node\\share\\dir", "share\\dir", 1},
    {"remote filespec, Linux form", gf_extract_remote_filespec, "//node/share/d", "share/d", 1},
    {"remote filespec, Linux name", gf_extract_remote_filespec, "//node/a\\b", "a\\b", 1},
    {"remote filespec of a local name", gf_extract_remote_filespec, "C:\\x", "C:\\x", 1},
    {"remote filespec of /\\ in a name", gf_extract_remote_filespec, "d/\\x", "d/\\x", 1},
    {"node of \\\\node", gf_extract_remote_node_name, "\\\\node", "node", 1},
    {"node of \\\\node\\s", gf_extract_remote_node_name, "\\\\node\\s", "node", 1},
    {"node of //node/s", gf_extract_remote_node_name, "//node/s", "node", 1},
    {"empty node name", gf_extract_remote_node_name, "\\\\\\x", "", 0},
    {"no node name", gf_extract_remote_node_name, "C:\\x", "", 0},
    {"no node name in /\\x", gf_extract_remote_node_name, "/\\x", "", 0},
};

// EXPECT rather than ASSERT lets the loop go on after a bad row, so one run shows each row that
// fails.
TEST(GfTextExtraction, GivesTheExpectedPieces) {
    for (const TextCase& c : kTextCases) {
        // -1 is a value no row expects. The call in the next line fills result, so the two checks
        // must stay in this order.
        int result = -1;
        EXPECT_EQ(run(c.fn, c.spec, &result), c.expected) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
}

// With the separator passed in, the host's own rule does not count: given '/', the backslash is an
// ordinary character, and given a backslash, "a/b" is the part in front and "c" the file name.
TEST(GfTextExtraction, ExplicitSeparatorAndElementPointers) {
    char out[32];
    gf_extract_text_path_with_sep("a/b\\c", out, '/');
    EXPECT_STREQ(out, "a/");
    gf_extract_text_filename_with_sep("a/b\\c", out, '\\');
    EXPECT_STREQ(out, "c");
    // Without the separator in the text, the whole text is the file name.
    gf_extract_text_filename_with_sep("x", out, '/');
    EXPECT_STREQ(out, "x");

    // The colons stand at 3 and 7. The first-element function points at the separator itself, text
    // + 3, while the last-element function points behind the last separator, 7 + 1 = 8, where
    // "three" begins.
    const char* text = "one:two:three";
    EXPECT_EQ(gf_extract_first_element_ptr(text, ':'), text + 3);
    EXPECT_EQ(gf_extract_last_element_ptr(text, ':'), text + 8);
    // The two differ again when the separator is missing: the last element is then the whole text,
    // but there is no first element and the pointer is null.
    EXPECT_EQ(gf_extract_last_element_ptr(text, '/'), text);
    EXPECT_EQ(gf_extract_first_element_ptr(text, '/'), nullptr);
    EXPECT_EQ(gf_extract_device_name("C:\\x"), 0);
}

// The table's "/nope" rows are split as text because nothing of that name exists. Here the
// directory exists, so all of it is path: file name, extension and base name come back empty,
// although "d.old" holds a dot, and the path comes back without an added separator.
TEST(GfTextExtraction, DiskFormsSeeDirectories) {
    vxtest::TempDir dir;
    std::string sub = dir.file("d.old");
    // The directory must exist before the calls below, as its presence on disk is what changes
    // their answers.
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    EXPECT_EQ(run(gf_extract_filename, sub.c_str()), "");
    EXPECT_EQ(run(gf_extract_file_extension, sub.c_str()), "");
    EXPECT_EQ(run(gf_extract_file_no_extension, sub.c_str()), "");
    EXPECT_EQ(run(gf_extract_path, sub.c_str()), sub);
    // f.txt is never created; the directory part is still cut behind the last slash and keeps that
    // slash.
    EXPECT_EQ(run(gf_extract_dir_name, (sub + "/f.txt").c_str()), sub + "/");
}

// Only a leading "/" makes a path full on this host. Drive, UNC, empty and null names all give 0,
// as does "C:/x", where the slash is not the first character.
TEST(GfFullPath, RecognisesFullForms) {
    const std::pair<const char*, int> cases[] = {
        {"C:\\x", 0}, {"\\\\n\\s", 0}, {"/x", 1}, {"C:/x", 0}, {"C:x", 0},
        {"x\\y", 0},  {"x/y", 0},      {"", 0},   {"\\x", 0},
    };
    for (const auto& [text, full] : cases) EXPECT_EQ(gf_is_full_path(text), full) << text;
    EXPECT_EQ(gf_is_full_path(nullptr), 0);
}

// Expansion works on the text alone, as /a, /b and /c need not exist. "." is dropped, ".." takes
// "b" away and the closing slash is kept: "/a/./b/../c/" becomes "/a/c/".
TEST(GfFullPath, ExpandsAndResolvesDots) {
    char out[512];
    ASSERT_EQ(gf_expand_full_path("/a/./b/../c/", out, sizeof out), 1);
    EXPECT_STREQ(out, "/a/c/");
    // At the root there is nothing left to take away, so further ".." elements stay at "/".
    ASSERT_EQ(gf_expand_full_path("/../..", out, sizeof out), 1);
    EXPECT_STREQ(out, "/");
    // "\" is a byte of a name of this host: nothing climbs, and a name
    // that looks like a drive or a UNC name is a relative one.
    ASSERT_EQ(gf_expand_full_path("/a/x\\..\\b/..\\", out, sizeof out), 1);
    // Only "/" splits, so the elements are "a", "x\..\b" and "..\". None of them is exactly "..",
    // and the text comes back unchanged.
    EXPECT_STREQ(out, "/a/x\\..\\b/..\\");

    char cwd[512];
    // Relative names are put behind the current directory, which depends on where the tests are
    // started, so the expected texts are built from getcwd.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(gf_expand_full_path("C:\\a\\..\\b", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), std::string(cwd) + "/C:\\a\\..\\b");
    ASSERT_EQ(gf_expand_full_path("\\\\srv\\share", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), std::string(cwd) + "/\\\\srv\\share");
    ASSERT_EQ(gf_expand_full_path("rel/f.txt", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), std::string(cwd) + "/rel/f.txt");
    // A colon behind a separator is part of a Linux name.
    ASSERT_EQ(gf_expand_full_path("./a:b", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), std::string(cwd) + "/a:b");
}

// A failed expansion returns 0, puts GF_ERR_EXPAND on the error stack with the name in its text,
// and also shows up as the last error of GF_NO_HANDLE, since the call takes no handle.
TEST(GfFullPath, FailuresSayExpand) {
    // "/abc" needs five bytes with its NUL, one more than the buffer has.
    char small[4];
    err_clear_error_stack();
    EXPECT_EQ(gf_expand_full_path("/abc", small, sizeof small), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_EXPAND);
    EXPECT_STREQ(err_get_error_text(0), "error expanding </abc> to full path");
    EXPECT_EQ(gf_get_last_error(GF_NO_HANDLE), GF_ERR_EXPAND);

    char out[256];
    // The buffer is large enough here. With no separator in front of the colon, unlike "./a:b"
    // above, "noshare" is taken as a share, and the expansion fails because there is none of that
    // name.
    EXPECT_EQ(gf_expand_full_path("noshare:x", out, sizeof out), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_EXPAND);
}

// The return value says whether the comparison could be made; the answer is in the out parameter.
// Both start at -1 to show that the calls write them.
TEST(GfFullPath, ComparesAndTestsSubdirectories) {
    int equal = -1;
    // A closing slash makes no difference, but case does, and a closing backslash belongs to the
    // name. Dots are resolved before comparing, so "/a/b/../c" equals "/a/c/".
    ASSERT_EQ(gf_compare_file_names("/Dir/", "/Dir", &equal), 1);
    EXPECT_EQ(equal, 1);
    ASSERT_EQ(gf_compare_file_names("/dir", "/DIR", &equal), 1);
    EXPECT_EQ(equal, 0);
    ASSERT_EQ(gf_compare_file_names("/d\\", "/d", &equal), 1);
    EXPECT_EQ(equal, 0);
    ASSERT_EQ(gf_compare_file_names("/a/b/../c", "/a/c/", &equal), 1);
    EXPECT_EQ(equal, 1);

    int sub = -1;
    ASSERT_EQ(gf_is_sub_dir("/a", "/ab", &sub), 1);
    EXPECT_EQ(sub, 1);
    // The plain-text test wants a separator behind the parent's name, so "/ab" is not below "/a".
    // Unlike gf_compare_file_names it ignores case: "/A/b" lies below "/a".
    EXPECT_EQ(gf_is_plain_text_sub_dir("/a", "/ab"), 0);
    EXPECT_EQ(gf_is_plain_text_sub_dir("/a", "/A/b"), 1);
    EXPECT_EQ(gf_is_plain_text_sub_dir("/srv/a", "/srv/a/b"), 1);
    // In a Linux name a backslash is a character, not a separator.
    EXPECT_EQ(gf_is_plain_text_sub_dir("/srv/a", "/srv/a\\b"), 0);
}

// GoogleTest builds a new fixture for each test, so each one starts with a directory of its own
// and finds nothing another test created.
class GfMakePath : public ::testing::Test {
  protected:
    vxtest::TempDir dir;
};

TEST_F(GfMakePath, CreatesEveryMissingParent) {
    // Three levels are missing. They hold a space, a non-ASCII letter and a colon, which must not
    // be read as a share, and the closing slash must not ask for one more level.
    std::string path = dir.file("x/y z/ü:1/");
    EXPECT_EQ(gf_make_path(path.c_str(), 0755), 1);
    struct stat facts;
    ASSERT_EQ(stat(dir.file("x/y z/ü:1").c_str(), &facts), 0);
    EXPECT_TRUE(S_ISDIR(facts.st_mode));
    EXPECT_EQ(gf_make_path(path.c_str(), 0755), 1);  // already there
    // The root is already there, so nothing is created and the mode of 0 does not matter.
    EXPECT_EQ(gf_make_path("/", 0), 1);
}

TEST_F(GfMakePath, StopsAtAFileOnTheWay) {
    // "f" is a plain file, so no directory can be made below it and the call has to give up on the
    // way.
    vxtest::write_file(dir.file("f"), "x");
    err_clear_error_stack();
    std::string path = dir.file("f/y/z/");
    EXPECT_EQ(gf_make_path(path.c_str(), 0755), 0);
    // Only what the existence test of the whole path left.
    EXPECT_EQ(err_get_error_code(0), GF_ERR_GETINFO);
    // The two entries belong to one failure, so the attempts to create the parents added nothing
    // to the stack.
    EXPECT_EQ(err_get_stack_depth(), 2);

    // Here the file is the whole path and not a parent, which has an error code of its own.
    EXPECT_EQ(gf_make_path(dir.file("f").c_str(), 0755), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_MKDFEX);
}

TEST_F(GfMakePath, ReportsACreationFailure) {
    // A name of 300 bytes is over the 255 that common Linux file systems allow, so the parent
    // fails before "b" is tried.
    std::string too_long = dir.file(std::string(300, 'n') + "/b");
    EXPECT_EQ(gf_make_path(too_long.c_str(), 0755), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_CREDIR);
    // Entry 1 holds the system's error, 36 for a name too long. The blank in the prefix keeps
    // other numbers that begin with 36 from matching.
    EXPECT_THAT(err_get_error_text(1), ::testing::StartsWith("LNX_36 "));
}

// The first directory is empty and the second has the tool, so a hit proves that the search goes
// on through the colon-separated list. The last argument chooses what a miss gives: null for 0,
// the name as it was passed for 1.
TEST(GfFindImage, SearchesTheGivenDirectories) {
    vxtest::TempDir a;
    vxtest::TempDir b;
    vxtest::write_file(b.file("tool"), "#!/bin/sh\n");
    std::string path = a.path() + ":" + b.path();
    const char* found = gf_find_image(path.c_str(), "tool", 0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(found), b.file("tool"));
    EXPECT_EQ(gf_find_image(path.c_str(), "missing", 0), nullptr);
    EXPECT_STREQ(gf_find_image(path.c_str(), "missing", 1), "missing");
    // Without a list the system's PATH is searched, without extensions.
    found = gf_find_image(nullptr, "sh", 0);
    // The matcher below reads the text, so a null pointer has to end the test here.
    ASSERT_NE(found, nullptr);
    EXPECT_THAT(found, ::testing::EndsWith("/sh"));
}

}  // namespace

// "share:rest" names a share of this host from the share table.
TEST(GfFullPath, ShareFormExpandsThroughTheShareTable) {
    vxtest::TempDir dir;
    // Both variables point into the temporary directory before the first registry call, so the
    // share is written to and read from this test's own files.
    setenv("VX_REGISTRY_DIR", dir.file("registry").c_str(), 1);
    setenv("VX_RUNTIME_DIR", dir.file("run").c_str(), 1);
    // The size of 10 is the nine characters of "/srv/data" and the closing NUL.
    ASSERT_EQ(
        new_reg_set_key_value("SOFTWARE\\Vantorix\\Shares", "data", REG_SZ, "/srv/data", 10, 0, 0),
        1);
    char out[256];
    // The part in front of the colon is replaced by the share's directory and the rest is joined
    // with a slash. /srv/data itself need not exist.
    ASSERT_EQ(gf_expand_full_path("data:dir/x", out, sizeof out), 1);
    EXPECT_STREQ(out, "/srv/data/dir/x");
    // The environment belongs to the whole process; left set, the variables would send later tests
    // to a directory that is gone.
    unsetenv("VX_REGISTRY_DIR");
    unsetenv("VX_RUNTIME_DIR");
}
