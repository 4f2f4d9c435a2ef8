// Directory searches of a handle: matching, statuses, entry facts, the
// ASCII check, names without a directory, long names, and the children test.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <set>
#include <string>

#include "baselib.h"
#include "test_env.h"

using ::testing::StartsWith;
using ::testing::UnorderedElementsAreArray;

namespace {

// Drives directory searches through one handle: a name with a pattern is set, gf_init_search
// starts the search, each gf_next_file moves to an entry, and the getters then answer for that
// entry. The handle carries the name, the position and the last status, so the order of calls
// matters. The tests also settle when a search simply ends with status GF_ERR_NMFILES and when it
// leaves an entry on the error stack. Each test has its own handle and temporary directory, and
// TearDown frees the handle while the directory still exists.
class DirSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        err_clear_error_stack();
        ASSERT_EQ(gf_allocate_handle(&h), 1);
    }
    void TearDown() override { gf_free_handle(h); }

    // Starts a search of `pattern` and gives the leaf names of every step.
    std::set<std::string> search(const std::string& pattern) {
        std::set<std::string> names;
        gf_set_file_name(h, pattern.c_str());
        // A failed start gives the same empty set as a search without entries; callers tell them
        // apart by status and error stack.
        if (!gf_init_search(h)) return names;
        while (gf_next_file(h)) {
            // The result is a full path. The leaf begins after the last slash, and without a slash
            // npos + 1 wraps to 0 and keeps the whole name.
            std::string full = gf_get_res_file_name(h);
            names.insert(full.substr(full.rfind('/') + 1));
        }
        return names;
    }

    // Makes eight entries: six files of five bytes, a directory and a link to it. Other tests rely
    // on both numbers. The names cover a blank, a colon, a two-byte letter, a missing dot and an
    // upper-case extension.
    void make_tree() {
        for (const char* name : {"a.txt", "b b.txt", "c:d.txt", "ü.txt", "README", "ab.TXT"}) {
            vxtest::write_file(dir.file(name), "12345");
        }
        mkdir(dir.file("sub").c_str(), 0755);
        // The target is the full path of sub, so the link's own size is the length of that path.
        symlink(dir.file("sub").c_str(), dir.file("link").c_str());
    }

    vxtest::TempDir dir;
    gf_handle h = GF_NO_HANDLE;
};

TEST_F(DirSearchTest, PatternsSelectEntriesAndStatusesFollowTheSearch) {
    make_tree();
    struct Case {
        const char* pattern;
        std::set<std::string> names;
    };
    // "*.*" also takes names without a dot, such as README and sub. Case counts, so "*.txt" leaves
    // out ab.TXT, and "." and ".." are not reported for "*".
    const Case cases[] = {
        {"*", {"a.txt", "b b.txt", "c:d.txt", "ü.txt", "README", "ab.TXT", "sub", "link"}},
        {"*.*", {"a.txt", "b b.txt", "c:d.txt", "ü.txt", "README", "ab.TXT", "sub", "link"}},
        {"*.txt", {"a.txt", "b b.txt", "c:d.txt", "ü.txt"}},
        {"?.txt", {"a.txt"}},  // "?" stands for one byte: ü is two
        {"c:*", {"c:d.txt"}},
        {"b b.txt", {"b b.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        err_clear_error_stack();
        EXPECT_EQ(search(dir.file(c.pattern)), c.names);
        EXPECT_EQ(gf_get_last_status(h), GF_ERR_NMFILES);
        EXPECT_EQ(err_get_stack_depth(), 0);  // the end of a search is no error
    }

    gf_set_file_name(h, dir.file("*").c_str());
    // The start delivers no entry yet. The status goes from GF_ERR_SEARCHI after the start to
    // GF_ERR_SSEARCH after a step that found something, and to GF_ERR_NMFILES at the end.
    ASSERT_EQ(gf_init_search(h), 1);
    EXPECT_EQ(gf_get_last_status(h), GF_ERR_SEARCHI);
    ASSERT_EQ(gf_next_file(h), 1);
    EXPECT_EQ(gf_get_last_status(h), GF_ERR_SSEARCH);
    EXPECT_THAT(gf_get_res_file_name(h), StartsWith(dir.path() + "/"));
    // Starting again gives every entry once more.
    EXPECT_EQ(search(dir.file("*")).size(), 8u);
}

TEST_F(DirSearchTest, ASearchThatFindsNothing) {
    make_tree();
    // Names compare with case on Linux: nothing matches, so the start fails
    // and says why, while the status tells callers it is an empty result.
    gf_set_file_name(h, dir.file("*.TXT2").c_str());
    EXPECT_EQ(gf_init_search(h), 0);
    EXPECT_EQ(gf_get_last_status(h), GF_ERR_NMFILES);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_NOFILEFND);
    EXPECT_EQ(std::string(err_get_error_text(0)),
              "no files matching filespec <" + dir.file("*.TXT2") + "> were found");
    EXPECT_EQ(gf_next_file(h), 0);  // stepping on stays quiet

    // A missing directory, and a plain file standing where the directory should be, give the same
    // status and code as a pattern that matches nothing.
    for (std::string pattern : {dir.file("missing/*"), dir.file("a.txt/*")}) {
        err_clear_error_stack();
        gf_set_file_name(h, pattern.c_str());
        EXPECT_EQ(gf_init_search(h), 0);
        EXPECT_EQ(gf_get_last_status(h), GF_ERR_NMFILES);
        EXPECT_EQ(err_get_error_code(0), GF_ERR_NOFILEFND);
    }

    // An empty directory: "." starts the search, the first step ends it.
    mkdir(dir.file("empty").c_str(), 0755);
    gf_set_file_name(h, dir.file("empty/*").c_str());
    err_clear_error_stack();
    EXPECT_EQ(gf_init_search(h), 1);
    EXPECT_EQ(gf_next_file(h), 0);
    EXPECT_EQ(gf_get_last_status(h), GF_ERR_NMFILES);
    EXPECT_EQ(err_get_stack_depth(), 0);
}

TEST_F(DirSearchTest, FailuresOfTheHandleAndTheType) {
    // This handle has no file name yet, so the start is refused. The code is kept both on the
    // stack and in the handle itself.
    gf_handle bare = GF_NO_HANDLE;
    ASSERT_EQ(gf_allocate_handle(&bare), 1);
    EXPECT_EQ(gf_init_search(bare), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_NFNAM);
    EXPECT_EQ(gf_get_last_error(bare), GF_ERR_NFNAM);

    // Stepping a search that was never started is an error, not an end.
    gf_set_file_name(bare, dir.file("*").c_str());
    err_clear_error_stack();
    EXPECT_EQ(gf_next_file(bare), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_SEARCH);
    // The system's reason lies below the newer search error. Number 9 is EBADF on Linux, and the
    // blank after it keeps longer numbers from matching.
    EXPECT_THAT(err_get_error_text(1), StartsWith("LNX_9 "));

    // The name is set by now, so only the search type can make this start fail.
    gf_set_search_type(bare, 7);
    EXPECT_EQ(gf_init_search(bare), 0);
    gf_free_handle(bare);

    // The variable still holds its old value after the free, and calls with it must fail with
    // GF_ERR_NOTACTIVE. Closing the live handle h succeeds although no search was started on it.
    EXPECT_EQ(gf_init_search(bare), 0);
    EXPECT_EQ(gf_close_search(bare), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_NOTACTIVE);
    EXPECT_EQ(gf_close_search(h), 1);
}

TEST_F(DirSearchTest, InformationReadsTakeTheFactsOfTheEntryFound) {
    make_tree();
    std::map<std::string, uint32_t> attributes;
    std::map<std::string, std::string> sizes;
    gf_set_file_name(h, dir.file("*").c_str());
    ASSERT_EQ(gf_init_search(h), 1);
    while (gf_next_file(h)) {
        std::string full = gf_get_res_file_name(h);
        std::string leaf = full.substr(full.rfind('/') + 1);
        // Run after each step, this makes the attribute and size reads below answer for the entry
        // just found, without setting its name anew.
        ASSERT_EQ(gf_get_file_info(h), 1);
        uint32_t bits = 0;
        ASSERT_EQ(gf_nt_get_attributes(h, &bits), 1);
        // The size is given as decimal text, so five bytes read as "5".
        char size[GF_SIZE_TEXT_SIZE] = {};
        ASSERT_EQ(gf_get_file_size(h, size), 1);
        attributes[leaf] = bits;
        sizes[leaf] = size;
    }
    EXPECT_EQ(sizes["a.txt"], "5");
    EXPECT_EQ(attributes["a.txt"] & GF_ATTR_DIRECTORY, 0u);
    EXPECT_NE(attributes["sub"] & GF_ATTR_DIRECTORY, 0u);
    // A link to a directory is reported as the link, never as the directory.
    EXPECT_EQ(attributes["link"] & GF_ATTR_DIRECTORY, 0u);
    // For a symbolic link the size is the length of its target path.
    EXPECT_EQ(sizes["link"], std::to_string(dir.file("sub").size()));
}

TEST_F(DirSearchTest, TheAsciiCheckRefusesOtherNamesAndLetsTheCallerStepOn) {
    vxtest::write_file(dir.file("ü.txt"), "");
    vxtest::write_file(dir.file("plain.txt"), "");
    gf_set_file_name(h, dir.file("*").c_str());
    ASSERT_EQ(gf_init_search(h), 1);
    std::set<std::string> given, refused;
    // Two names and the end need three calls; the bound of four stops the loop should the end
    // never be reported.
    for (int step = 0; step < 4; ++step) {
        err_clear_error_stack();
        // A result of 0 has two meanings. With status GF_ERR_NMFILES the search is over; with
        // GF_ERR_SSEARCH an entry was found but refused, its name can still be read, and the next
        // call goes on behind it.
        int got = gf_next_file_check_unicode(h);
        if (!got && gf_get_last_status(h) == GF_ERR_NMFILES) break;
        ASSERT_EQ(gf_get_last_status(h), GF_ERR_SSEARCH);
        (got ? given : refused).insert(gf_get_res_file_name(h));
        if (!got) {
            EXPECT_EQ(err_get_error_code(0), GF_ERR_NOUNICOD);
            EXPECT_STREQ(err_get_error_text(0), "unsuported unicode file name <ü.txt>.");
        }
    }
    EXPECT_EQ(given, std::set<std::string>{dir.file("plain.txt")});
    EXPECT_EQ(refused, std::set<std::string>{dir.file("ü.txt")});
}

TEST_F(DirSearchTest, ANameWithoutDirectorySearchesTheCurrentOne) {
    vxtest::write_file(dir.file("here.log"), "");
    char before[ENV_CWD_SIZE] = {};
    ASSERT_GT(env_get_cwd(before), 0);
    ASSERT_EQ(env_chdir(dir.path().c_str()), 1);
    gf_set_file_name(h, "*.log");
    // The results are only stored here and checked after the old directory is restored. A failing
    // ASSERT returns at once and would leave the whole process in the temporary directory.
    int started = gf_init_search(h);
    int stepped = gf_next_file(h);
    std::string found = stepped ? gf_get_res_file_name(h) : "";
    env_chdir(before);
    ASSERT_EQ(started, 1);
    ASSERT_EQ(stepped, 1);
    // The current directory is reported with links resolved, so the expected path is resolved too.
    char real[PATH_MAX];
    ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
    EXPECT_EQ(found, std::string(real) + "/here.log");
}

TEST_F(DirSearchTest, DirectoriesPastThePathLimit) {
    // Each round adds 201 characters until the path passes PATH_MAX, which is 4096 on Linux, while
    // each single name stays below the usual limit of 255. A plain open of the whole path would
    // fail, so the tree is made and used through the library's own calls.
    std::string deep = dir.path();
    while (deep.size() < PATH_MAX + 200) deep += "/" + std::string(200, 'd');
    ASSERT_EQ(gf_make_path(deep.c_str(), 0755), 1);
    std::string file = deep + "/inside.txt";
    FILE* stream = gf_noninheritfopen(file.c_str(), "w");
    ASSERT_NE(stream, nullptr);
    fclose(stream);
    // The attribute is set by the long path and read back below through the search handle, so both
    // ways have to cope with the length.
    ASSERT_EQ(gf_nt_set_file_attributes(file.c_str(), GF_ATTR_HIDDEN), 1);

    gf_set_file_name(h, (deep + "/*.txt").c_str());
    ASSERT_EQ(gf_init_search(h), 1);
    ASSERT_EQ(gf_next_file(h), 1);
    EXPECT_EQ(gf_get_res_file_name(h), file);
    ASSERT_EQ(gf_get_file_info(h), 1);
    uint32_t bits = 0;
    ASSERT_EQ(gf_nt_get_attributes(h, &bits), 1);
    EXPECT_EQ(bits & GF_ATTR_HIDDEN, uint32_t{GF_ATTR_HIDDEN});
    EXPECT_EQ(gf_next_file(h), 0);
    EXPECT_EQ(gf_get_last_status(h), GF_ERR_NMFILES);
}

TEST_F(DirSearchTest, ChildrenOfADirectory) {
    mkdir(dir.file("empty").c_str(), 0755);
    mkdir(dir.file("full").c_str(), 0755);
    vxtest::write_file(dir.file("full/one"), "");
    vxtest::write_file(dir.file("file"), "");
    // Here ok is the return value, result the answer written through the pointer, and error the
    // newest code on the stack, with 0 meaning that it is not compared.
    struct Case {
        std::string directory;
        int skip_checks;
        int ok;
        int result;
        int error;
    };
    // Skipping the checks turns a missing directory from a failure into a success with the answer
    // 0. A trailing slash is accepted.
    const Case cases[] = {
        {dir.file("empty"), 0, 1, 0, 0},
        {dir.file("full"), 0, 1, 1, 0},
        {dir.file("full/"), 1, 1, 1, 0},
        {dir.file("file"), 0, 0, 0, GF_ERR_EXSTDIR},
        {dir.file("missing"), 0, 0, 0, GF_ERR_NOFILEFND},
        {dir.file("missing"), 1, 1, 0, 0},
        {"", 0, 0, 0, ERR_GEN_PARAMS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory + " skip " + std::to_string(c.skip_checks));
        err_clear_error_stack();
        // No row expects -1, so the call must write an answer even when it fails.
        int result = -1;
        EXPECT_EQ(gf_is_dir_has_children(c.directory.c_str(), c.skip_checks, &result), c.ok);
        EXPECT_EQ(result, c.result);
        if (c.error != 0) {
            EXPECT_EQ(err_get_error_code(0), c.error);
        }
    }
}

}  // namespace
