// Output and temporary names: wildcards of the target take what the
// source pattern's wildcards matched; names never leave the target.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "baselib.h"
#include "test_env.h"
#include "transfer/prs_out.h"
#include "xferengine.h"

namespace {

class NamesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        xferengine_startup();
        gf_make_path(dir.file("out").c_str(), 0755);
    }
    std::string output(const std::string& pattern, const std::string& target, std::string name,
                       int assume_directory = 0) {
        auto result = zl::parse_output_name(pattern, target, name, assume_directory, 0, 2);
        return result ? *result : "<none>";
    }
    vxtest::TempDir dir;
};

TEST_F(NamesTest, WildcardsCarryOver) {
    // In the second row '?' matched "b" and '*' matched "def", so "x?y*" becomes "xbydef". A
    // target that is an existing folder takes the whole source name, and a name is built even
    // below a folder that does not exist.
    struct Case {
        const char* pattern;
        const char* name;
        const char* target;
        const char* expected;
    } cases[] = {
        {"/src/*.txt", "/src/Report.txt", "missing/*.bak", "missing/Report.bak"},
        {"/src/a?c*", "/src/abcdef", "out/x?y*", "out/xbydef"},
        {"/src/*", "/src/keep.me", "out", "out/keep.me"},
        {"/src/f?le.*", "/src/file.tar", "out/new?.*", "out/newi.tar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(output(c.pattern, dir.file(c.target), c.name), dir.file(c.expected));
    }
}

// Into a folder a file keeps its own name, whatever a Linux name holds: its
// '*' and '?' are characters, not a pattern to fill in (the job's streams
// send "*" into the target folder).
TEST_F(NamesTest, IntoAFolderTheNameIsTakenAsItIs) {
    const std::string names[] = {"a*b.txt", "c?d.txt",  "x*y?z",      "*",    "??",
                                 "*.*",     "%n%u%%",   "[ab].txt",   "\\x\\", "semi;colon",
                                 " blank ", "-leading", "q\"uo'te",   "C:x",  std::string(25, '*')};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // "out" exists, so the flag must make no difference here.
        for (int assume_directory : {0, 1}) {
            std::string from = "/src/" + name;
            EXPECT_EQ(output("/src/*", dir.file("out"), from, assume_directory),
                      dir.file("out/" + name));
        }
    }
}

TEST_F(NamesTest, RefusedNames) {
    std::string many = "/src/";
    // The pattern ends up with 21 wildcards and the name has enough letters to match them, so a
    // failed match cannot explain the refusal.
    for (int i = 0; i < 21; ++i) many += "*a";
    EXPECT_EQ(output(many, dir.file("out/*"), "/src/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"),
              "<none>");
    // The '*' matches this name too; it is the length, 9000 characters, that sets the case apart.
    std::string long_name = "/src/" + std::string(9000, 'n');
    EXPECT_EQ(output("/src/*", dir.file("out/*x*"), long_name), "<none>");
}

TEST_F(NamesTest, TemporaryNamesAreReservedPrivately) {
    auto first = zl::make_temp_name(dir.file("out"));
    auto second = zl::make_temp_name(dir.file("out") + "/");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_THAT(*first, ::testing::MatchesRegex(".*/out/zl_[0-9]{17}"));
    struct stat facts {};
    // stat succeeding shows that the name is reserved by a real file, not merely composed.
    ASSERT_EQ(stat(first->c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    EXPECT_FALSE(zl::make_temp_name(dir.file("no/such/dir")));
}

}  // namespace
