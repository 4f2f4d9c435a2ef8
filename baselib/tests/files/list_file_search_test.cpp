// List-file walks: line ends, matching, prefixes, the end of the list and
// the failures of opening and reading.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib.h"
#include "test_env.h"

using ::testing::ElementsAre;
using ::testing::StartsWith;

namespace {

class ListFileSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        err_clear_error_stack();
        ASSERT_EQ(gf_allocate_handle(&h), 1);
        gf_set_search_type(h, GF_SEARCH_LIST_FILE);
        gf_set_search_file(h, list.c_str());
    }
    void TearDown() override { gf_free_handle(h); }

    std::vector<std::string> walk(const char* pattern) {
        std::vector<std::string> names;
        gf_set_file_name(h, pattern);
        if (!gf_init_search(h)) return names;
        EXPECT_EQ(gf_get_last_status(h), GF_ERR_SEARCHI);
        while (gf_next_file(h)) {
            EXPECT_EQ(gf_get_last_status(h), GF_ERR_SSEARCH);
            names.push_back(gf_get_res_file_name(h));
        }
        return names;
    }

    vxtest::TempDir dir;
    std::string list = dir.file("list of files");
    gf_handle h = GF_NO_HANDLE;
};

TEST_F(ListFileSearchTest, LinesMatchWithoutCaseAndLoseTheirLineEnds) {
    vxtest::write_file(list, "a.txt\r\n\r\nB.TXT\n\n\nc.doc\r\r\nd e.txt");
    EXPECT_THAT(walk("*"), ElementsAre("a.txt", "B.TXT", "c.doc", "d e.txt"));
    EXPECT_EQ(gf_get_last_status(h), GF_ERR_NMFILES);
    EXPECT_EQ(err_get_stack_depth(), 0);
    EXPECT_EQ(gf_next_file(h), 0);  // the list file is closed; the walk stays ended
    EXPECT_EQ(err_get_stack_depth(), 0);

    EXPECT_THAT(walk("*.txt"), ElementsAre("a.txt", "B.TXT", "d e.txt"));
    // The walk functions of their own give the same.
    gf_set_file_name(h, "?.DOC");
    ASSERT_EQ(gf_init_file_search(h), 1);
    ASSERT_EQ(gf_file_search_next_file(h), 1);
    EXPECT_STREQ(gf_get_res_file_name(h), "c.doc");
    EXPECT_EQ(gf_file_search_next_file(h), 0);
}

TEST_F(ListFileSearchTest, APrefixGoesInFrontOfEveryName) {
    vxtest::write_file(list, "one\nsub/two\n");
    struct Case {
        const char* prefix;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"/data/", {"/data/one", "/data/sub/two"}},
        {"/data", {"/data/one", "/data/sub/two"}},
        {"/", {"/one", "/sub/two"}},
        // A closing backslash is part of the directory's Linux name.
        {"/da\\", {"/da\\/one", "/da\\/sub/two"}},
        {nullptr, {"one", "sub/two"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix ? c.prefix : "NULL");
        ASSERT_EQ(gf_set_search_prefix(h, c.prefix), 1);
        EXPECT_EQ(walk("*"), c.names);
    }
}

TEST_F(ListFileSearchTest, AnEmptyListEndsAtOnce) {
    vxtest::write_file(list, "");
    gf_set_file_name(h, "*");
    ASSERT_EQ(gf_init_search(h), 1);
    EXPECT_EQ(gf_next_file(h), 0);
    EXPECT_EQ(gf_get_last_status(h), GF_ERR_NMFILES);
    EXPECT_EQ(err_get_stack_depth(), 0);
}

TEST_F(ListFileSearchTest, OpenAndReadFailuresSayWhichList) {
    gf_set_search_file(h, dir.file("missing").c_str());
    gf_set_file_name(h, "*");
    EXPECT_EQ(gf_init_search(h), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_SEAFILOP);
    EXPECT_EQ(std::string(err_get_error_text(0)),
              "failed to open search list file <" + dir.file("missing") + ">");
    EXPECT_THAT(err_get_error_text(1), StartsWith("WU_2 "));
    EXPECT_EQ(gf_get_last_error(h), GF_ERR_SEAFILOP);
    EXPECT_EQ(gf_get_last_system_error(h), 2);

    // A line longer than any name, or with a NUL in it, is refused; the
    // walk can go on behind it.
    vxtest::write_file(
        list, std::string(GF_LONG_PATH_MAX + 1, 'x') + std::string("\nbad\0name\nfine\n", 15));
    gf_set_search_file(h, list.c_str());
    ASSERT_EQ(gf_init_search(h), 1);
    for (int code : {36, 22}) {
        err_clear_error_stack();
        EXPECT_EQ(gf_next_file(h), 0);
        EXPECT_EQ(err_get_error_code(0), GF_ERR_SEAFILOP_READ);
        EXPECT_THAT(err_get_error_text(1), StartsWith("WU_" + std::to_string(code) + " "));
    }
    ASSERT_EQ(gf_next_file(h), 1);
    EXPECT_STREQ(gf_get_res_file_name(h), "fine");

    // Stepping a walk that never started is an error, not an end.
    gf_handle fresh = GF_NO_HANDLE;
    ASSERT_EQ(gf_allocate_handle(&fresh), 1);
    EXPECT_EQ(gf_file_search_next_file(fresh), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_SEAFILOP_READ);
    gf_free_handle(fresh);
}

}  // namespace
