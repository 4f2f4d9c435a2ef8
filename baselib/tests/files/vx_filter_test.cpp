// Include and exclude filters built from filter files: matching, descending,
// special directories, ignore lists and refused specifications.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "baselib.h"
#include "test_env.h"

using ::testing::HasSubstr;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Short names for the type argument of the checks. The type matters because a pattern ending in
// "/" is meant for directories and one without it for files.
enum { kFile = GF_TYPE_FILE, kDir = GF_TYPE_DIR };

// Key constants of the filter file.
enum {
    // These are also row numbers of the key table: the last test checks that row i carries
    // constant i, and row 14 is "Base Directory", as kBaseDirectory says. A row inserted into the
    // table would shift them.
    kExcludeNonRec = 1,
    kExcludeRec = 2,
    kIgnoreRecycle = 3,
    kIgnoreConfig = 4,
    kCaseSensitive = 10,
    kIncludeNonRec = 12,
    kIncludeRec = 13,
    kBaseDirectory = 14,
};

// A test describes a filter as pairs, build() stores them in `conf` and makes `filter` from it,
// and skip() and dig() question the result. `conf` lives for the whole test, so a flag set once
// holds for every later build, and it has to be set before the build that should see it.
class FilterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        err_clear_error_stack();
        ASSERT_EQ(conf_allocate_handle(&conf), 1);
        ASSERT_EQ(conf_set_table(conf, vx_get_filter_cf_table(), vx_get_filter_cf_keys_number()),
                  1);
    }
    void TearDown() override {
        // Also reached when a build failed and the pointer is null, which close_filter accepts.
        close_filter(&filter);
        conf_free_handle(&conf);
    }

    // Splits the pairs into two parallel null-terminated lists, where entries of the same index
    // belong together: {"docs/", "*.txt"} puts "docs/" in the first and "*.txt" in the second. An
    // empty half is stored as an empty string, as leaving it out would shift the partners after
    // it.
    static void set_pairs(conf_handle* h, int nonrec_key, int rec_key, const Pairs& pairs) {
        std::vector<char*> first, second;
        // Bound by reference: the lists hold pointers into the caller's strings, and a copy made
        // by the loop would be gone before they are used.
        for (const auto& [nonrec, rec] : pairs) {
            first.push_back(const_cast<char*>(nonrec.c_str()));
            second.push_back(const_cast<char*>(rec.c_str()));
        }
        first.push_back(nullptr);
        second.push_back(nullptr);
        ASSERT_EQ(conf_set_ml_string_field_by_const(h, nonrec_key, first.data(), nullptr), 1);
        ASSERT_EQ(conf_set_ml_string_field_by_const(h, rec_key, second.data(), nullptr), 1);
    }

    // Builds the filter of a filter file with these pairs below `base`.
    int build(const Pairs& include, const Pairs& exclude, const std::string& base) {
        // Both lists are written on every build, even when empty, so that no pair of an earlier
        // build stays behind.
        set_pairs(conf, kIncludeNonRec, kIncludeRec, include);
        set_pairs(conf, kExcludeNonRec, kExcludeRec, exclude);
        EXPECT_EQ(conf_set_string_field_by_const(conf, kBaseDirectory, base.c_str()), 1);
        // Must come before init_filter stores a new pointer, or the previous filter would be lost
        // without being closed.
        close_filter(&filter);
        return init_filter(conf, &filter);
    }
    void build_ok(const Pairs& include, const Pairs& exclude = {}) {
        ASSERT_EQ(build(include, exclude, base), 1) << err_get_error_msg();
    }

    // Gives 1 for a name the filter leaves out and 0 for one it keeps. Whether the call worked is
    // its return value, checked apart; the -1 shows up if no answer was stored.
    int skip(const std::string& relative, int type) {
        int result = -1;
        EXPECT_EQ(Skip(filter, (base + "/" + relative).c_str(), &result, type), 1) << relative;
        return result;
    }
    // Mind the sense of the answer: 0 means the walk goes into the directory and 1 means it stays
    // out. An empty name asks about the base itself, without a slash at its end.
    int dig(const std::string& relative) {
        int result = -1;
        std::string name = relative.empty() ? base : base + "/" + relative;
        EXPECT_EQ(should_dig_into_dir(filter, name.c_str(), &result), 1) << relative;
        return result;
    }

    // `dir` must be declared first, as `base` is initialized from it. Tests may change `base`, and
    // both the build and the questions follow it.
    vxtest::TempDir dir;
    std::string base = dir.path();
    conf_handle* conf = nullptr;
    filter_handle* filter = nullptr;
};

// The two empty lists mean opposite things: nothing is included, so every file is skipped, while
// nothing is excluded either. With nothing to find, the walk does not even enter the base.
TEST_F(FilterTest, EmptyIncludeSkipsEverythingAndEmptyExcludeExcludesNothing) {
    build_ok({}, {});
    EXPECT_EQ(skip("a.txt", kFile), 1);
    int result = -1;
    ASSERT_EQ(exclude_check(filter, (base + "/a.txt").c_str(), kFile, &result), 1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dig(""), 1);

    build_ok({{"", ""}, {"", ""}});  // pairs that are all empty are dropped
    EXPECT_EQ(skip("a.txt", kFile), 1);
}

TEST_F(FilterTest, EverythingIncludedKeepsAllBelowTheBase) {
    build_ok({{"", "*"}, {"", "*/"}});
    EXPECT_EQ(skip("a.txt", kFile), 0);
    EXPECT_EQ(skip("deep/er/b", kFile), 0);
    EXPECT_EQ(skip("deep/er", kDir), 0);
    int result = -1;
    ASSERT_EQ(include_check(filter, base.c_str(), kDir, &result), 1);
    // As in exclude_check, 1 means the name is left out. Neither the base itself nor a path
    // outside it counts as included, even with everything below it taken.
    EXPECT_EQ(result, 1);  // the base itself
    ASSERT_EQ(include_check(filter, "/elsewhere/a.txt", kFile, &result), 1);
    EXPECT_EQ(result, 1);
}

TEST_F(FilterTest, RecursivePartMatchesAtAnyDepthBelowItsDirectory) {
    build_ok({{"docs/", "*.txt"}});
    EXPECT_EQ(skip("docs/a/b/x.txt", kFile), 0);
    EXPECT_EQ(skip("docs/x.TXT", kFile), 0);  // case is ignored
    EXPECT_EQ(skip("docs/x.doc", kFile), 1);
    // The directory itself matches no pattern and is skipped, yet dig("docs/a/b") below is 0:
    // files deeper down may still match, so the walk has to pass through.
    EXPECT_EQ(skip("docs/a", kDir), 1);
    EXPECT_EQ(skip("other/x.txt", kFile), 1);
    EXPECT_EQ(dig(""), 0);
    EXPECT_EQ(dig("docs"), 0);
    EXPECT_EQ(dig("docs/a/b"), 0);
    EXPECT_EQ(dig("other"), 1);
}

TEST_F(FilterTest, NonRecursivePartNamesOneLevel) {
    // With the pattern in the first half it holds for files directly in docs. The walk needs the
    // base and docs to reach them, and docs/sub can hold no match.
    build_ok({{"docs/*.TXT", ""}});
    EXPECT_EQ(skip("docs/x.txt", kFile), 0);
    EXPECT_EQ(skip("docs/sub/x.txt", kFile), 1);
    EXPECT_EQ(dig(""), 0);
    EXPECT_EQ(dig("docs"), 0);
    EXPECT_EQ(dig("docs/sub"), 1);
}

TEST_F(FilterTest, ExcludedDirectoriesTakeEverythingBelowThem) {
    // "tmp/" in the first half is tied to the base, so x/tmp stays. "cache/" in the second half
    // works at any depth but for directories only: the file x/cache stays, while x/CACHE/f goes
    // with its parent. "*.bak" has to match the whole name of a file, so neither b.bak.txt nor a
    // file below a.bak is hit. "." and ".." as last element, and type 0, are skipped without any
    // pair.
    struct Case {
        const char* name;
        int type;
        int skipped;
    } cases[] = {
        {"tmp", kDir, 1},      {"tmp/a/b", kFile, 1},  {"x/tmp", kDir, 0},
        {"cache", kDir, 1},    {"x/y/cache", kDir, 1}, {"x/CACHE/f", kFile, 1},
        {"x/cache", kFile, 0}, {"a/b.bak", kFile, 1},  {"a/b.bak.txt", kFile, 0},
        {"a.bak/x", kFile, 0}, {"keep.txt", kFile, 0}, {"x/..", kDir, 1},
        {"x/.", kDir, 1},      {"unknown", 0, 1},      {"linked", GF_TYPE_LINK_DIR, 0},
    };
    // A base holding a wildcard takes every pair through the element-wise
    // matcher; the answers must not differ.
    for (const std::string& where : {dir.path(), dir.file("wild?base")}) {
        SCOPED_TRACE(where);
        base = where;
        build_ok({{"", "*"}, {"", "*/"}}, {{"tmp/", ""}, {"", "cache/"}, {"", "*.bak"}});
        for (const Case& c : cases) EXPECT_EQ(skip(c.name, c.type), c.skipped) << c.name;
        build_ok({{"", "*.txt"}, {"", "keep/"}});
        EXPECT_EQ(skip("a/b.TXT", kFile), 0);
        EXPECT_EQ(skip("a/b.txt", kDir), 1);
        EXPECT_EQ(skip("a/keep", kDir), 0);
        // Including a directory does not include what lies below it, unlike excluding one, which
        // takes everything below.
        EXPECT_EQ(skip("keep/a", kDir), 1);
        EXPECT_EQ(skip("keep", kFile), 1);
    }
}

// "Case Sensitive" (set for a job between Unix hosts) makes every match
// compare case; without it a-z and A-Z are the same letters.
TEST_F(FilterTest, CaseSensitiveKeyDecidesHowNamesMatch) {
    // Every row is asked in both modes. Ignoring case, an exclusion in other letters hits (1);
    // with case it misses (0). For the include rows it is the other way round, since a miss there
    // means skipped.
    struct Case {
        const char* what;
        Pairs include;
        Pairs exclude;
        const char* name;
        int type;
        int skipped_ignoring_case;
        int skipped_with_case;
    } cases[] = {
        {"exclude pattern, other case",
         {{"", "*"}, {"", "*/"}},
         {{"", "*.TXT"}},
         "b.txt",
         kFile,
         1,
         0},
        {"exclude pattern, same case",
         {{"", "*"}, {"", "*/"}},
         {{"", "*.TXT"}},
         "B.TXT",
         kFile,
         1,
         1},
        {"excluded directory", {{"", "*"}, {"", "*/"}}, {{"Tmp/", ""}}, "tmp/a", kFile, 1, 0},
        {"excluded directory at depth",
         {{"", "*"}, {"", "*/"}},
         {{"", "Cache/"}},
         "x/cache/f",
         kFile,
         1,
         0},
        {"excluded non-recursive name",
         {{"", "*"}, {"", "*/"}},
         {{"a/B.bak", ""}},
         "a/b.bak",
         kFile,
         1,
         0},
        {"included below a directory", {{"docs/", "*.txt"}}, {}, "DOCS/a.txt", kFile, 0, 1},
        {"included pattern", {{"docs/", "*.txt"}}, {}, "docs/a.TXT", kFile, 0, 1},
        {"included pattern, same case", {{"docs/", "*.txt"}}, {}, "docs/a.txt", kFile, 0, 0},
        {"included non-recursive name", {{"docs/*.TXT", ""}}, {}, "docs/x.txt", kFile, 0, 1},
        {"included directory pattern", {{"", "*.txt"}, {"", "Keep/"}}, {}, "a/keep", kDir, 0, 1},
    };
    for (int sensitive : {0, 1}) {
        // The key stays in `conf` through all the builds of this round; a filter takes its rule
        // from there when it is built.
        ASSERT_EQ(conf_set_bool_field_by_const(conf, kCaseSensitive, sensitive), 1);
        // A base holding a wildcard takes every pair through the element-wise
        // matcher; the answers must not differ.
        for (const std::string& where : {dir.path(), dir.file("wild?base")}) {
            base = where;
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.what) + (sensitive ? ", with case" : ", ignoring case") +
                             " below " + where);
                build_ok(c.include, c.exclude);
                EXPECT_EQ(skip(c.name, c.type),
                          sensitive ? c.skipped_with_case : c.skipped_ignoring_case)
                    << c.name;
            }
        }
        base = dir.path();
        build_ok({{"Docs/", "*.txt"}});
        // 0 stands for descending, so the expected answer equals the flag: ignoring case "docs"
        // leads to "Docs/" and is entered, with case it is not.
        EXPECT_EQ(dig("docs"), sensitive) << "the walk descends into docs";
        int result = -1;
        std::string upper = base;
        // toupper is defined only for unsigned char values and EOF, so a negative char from the
        // path must be cast first.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        build_ok({{"", "*"}, {"", "*/"}});
        ASSERT_EQ(include_check(filter, (upper + "/a").c_str(), kFile, &result), 1);
        // The base in front of the name is compared by the same rule. With case, the upper-case
        // path lies outside the base and is therefore not included (1).
        EXPECT_EQ(result, sensitive) << "a name below the base in other letters";
    }
}

// With case, names of an ignore list that differ in case alone are two
// exclusions.
TEST_F(FilterTest, IgnoreListsKeepNamesThatDifferInCaseWithCase) {
    ASSERT_EQ(conf_set_bool_field_by_const(conf, kCaseSensitive, 1), 1);
    build_ok({{"", "*"}, {"", "*/"}});
    std::string work = dir.file("work");
    mkdir(work.c_str(), 0755);
    vxtest::write_file(work + "/controller_ignore_list.rpl", "x f A.txt\nx f a.txt\n");
    // Adds to the filter already built, so it must follow build_ok; another build would start
    // without these exclusions.
    ASSERT_EQ(set_auto_exclude(filter, work.c_str(), base.c_str()), 1) << err_get_error_msg();
    EXPECT_EQ(skip("A.txt", kFile), 1);
    EXPECT_EQ(skip("a.txt", kFile), 1);
    // A third spelling that is on no line stays, which shows that the two entries were not merged
    // into one that ignores case.
    EXPECT_EQ(skip("a.TXT", kFile), 0);
}

TEST_F(FilterTest, BackslashInALinuxNameIsNoSeparator) {
    build_ok({{"", "*.txt"}, {"", "*/"}}, {{"a/", ""}});
    // This is one file in the base whose name holds a backslash. Only a real "/" puts a name below
    // the excluded directory a.
    EXPECT_EQ(skip("a\\b.txt", kFile), 0);
    EXPECT_EQ(skip("a/b.txt", kFile), 1);

    // Patterns naming a "\" name exactly that byte, at the base or at any
    // depth, and never the folder step it would be on another system.
    build_ok({{"", "*"}, {"", "*/"}}, {{"a\\b", ""}, {"", "k\\l"}, {"", "x\\..\\y/"}});
    // "ab" is here because a matcher that took the backslash for an escape would let "a\b" match
    // it. "..\x" is an ordinary name and stays, unlike a real ".." element.
    const struct {
        const char* name;
        int type;
        int skipped;
    } cases[] = {
        {"a\\b", kFile, 1},         {"a/b", kFile, 0},      {"ab", kFile, 0},
        {"k\\l", kFile, 1},         {"sub/k\\l", kFile, 1}, {"sub/k/l", kFile, 0},
        {"deep/er/k\\l", kFile, 1}, {"k\\l.txt", kFile, 0}, {"x\\..\\y", kDir, 1},
        {"x\\..\\y/f", kFile, 1},   {"x/../y", kDir, 0},    {"..\\x", kDir, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(skip(c.name, c.type), c.skipped) << c.name;
}

// Names a user list gives, as include pairs: each is a name below the base
// (no illegal specification) and takes exactly the file of that name.
TEST_F(FilterTest, ListedNamesHoldingBackslashesAreNamesBelowTheBase) {
    const char* names[] = {"\\x", "C:\\x", "x\\..\\y", "..\\x", "a\\..", "\\\\srv\\x"};
    Pairs include;
    // The name goes into the first half, which ties it to the base and to one exact name.
    for (const char* name : names) include.push_back({name, ""});
    build_ok(include);
    for (const char* name : names) EXPECT_EQ(skip(name, kFile), 0) << name;
    // Some of these are what a listed name would turn into if the backslash separated folders:
    // "\\srv\x" would become srv/x and "x\..\y" would become y.
    for (const char* other : {"x", "y", "C:", "srv/x", "a"})
        EXPECT_EQ(skip(other, kFile), 1) << other;
}

TEST_F(FilterTest, WideNamesAreRelativeToTheBase) {
    build_ok({{"docs/", "*.txt"}});
    int result = -1;
    // The wide calls take UTF-16 names relative to the base, where Skip takes the full path;
    // passing a full path here would look below the base for it.
    ASSERT_EQ(WSkip(filter, u"docs/\u00e9t\u00e9.txt", &result, kFile), 1);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(W_include_check(filter, u"docs/a.doc", kFile, &result), 1);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(W_exclude_check(filter, u"docs/..", kDir, &result), 1);
    // The ".." is excluded although the exclude list is empty.
    EXPECT_EQ(result, 1);
}

TEST_F(FilterTest, SpecialDirectoriesWhenIgnored) {
    std::string system_dir = dir.file("system");
    // The variable is needed only while the filter is built. It is unset right after, and the
    // checks below still know the directory, so the filter has kept it.
    setenv("VX_SYSTEM_DIR", system_dir.c_str(), 1);
    ASSERT_EQ(conf_set_bool_field_by_const(conf, kIgnoreRecycle, 1), 1);
    ASSERT_EQ(conf_set_bool_field_by_const(conf, kIgnoreConfig, 1), 1);
    build_ok({{"", "*"}, {"", "*/"}});
    unsetenv("VX_SYSTEM_DIR");
    int create = -1;
    ASSERT_EQ(should_create_dir(filter, (system_dir + "/config").c_str(), &create), 1);
    // Here 0 means the directory is not to be created, so this answer reads the other way round
    // from dig().
    EXPECT_EQ(create, 0);
    ASSERT_EQ(should_create_dir(filter, "/RECYCLED", &create), 1);
    EXPECT_EQ(create, 0);  // the temporary directory lies on the root's volume
    ASSERT_EQ(should_create_dir(filter, (base + "/recycled").c_str(), &create), 1);
    // A recycle name counts only at the top of a volume; the same name below the base is an
    // ordinary directory.
    EXPECT_EQ(create, 1);
    int result = -1;
    ASSERT_EQ(exclude_check(filter, (system_dir + "/config/x").c_str(), kFile, &result), 1);
    EXPECT_EQ(result, 1);
}

TEST_F(FilterTest, IgnoreListsAddExclusions) {
    build_ok({{"", "*"}, {"", "*/"}});
    std::string work = dir.file("work");
    mkdir(work.c_str(), 0755);
    // The second field limits an entry: d to directories, f to files, u to neither. The repeated
    // line, the empty line and the carriage return must all be accepted, the last without becoming
    // part of the name.
    vxtest::write_file(work + "/controller_ignore_list.rpl",
                       "x d sub\n\nx d sub\nx f file.txt\r\nx u either\n");
    ASSERT_EQ(set_auto_exclude(filter, work.c_str(), base.c_str()), 1) << err_get_error_msg();
    EXPECT_EQ(skip("sub", kDir), 1);
    // Goes with its parent, as for a directory excluded by the filter file.
    EXPECT_EQ(skip("sub/x", kFile), 1);
    EXPECT_EQ(skip("sub", kFile), 0);  // a file named like the directory stays
    EXPECT_EQ(skip("file.txt", kFile), 1);
    EXPECT_EQ(skip("either", kFile), 1);
    EXPECT_EQ(skip("either/y", kFile), 1);

    // A second list read from the same directory. Its line lacks the blank after "x" and so yields
    // too few fields; the call fails and quotes the line.
    vxtest::write_file(work + "/satellite_ignore_list.rpl", "xd sub\n");
    EXPECT_EQ(set_auto_exclude(filter, work.c_str(), base.c_str()), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("sscanf returned wrong number of parameters"));
    EXPECT_THAT(err_get_error_msg(), HasSubstr("<xd sub>"));
    // A work directory that does not exist has no lists to read, which is no failure.
    EXPECT_EQ(set_auto_exclude(filter, dir.file("no work").c_str(), base.c_str()), 1);
}

TEST_F(FilterTest, RefusedFilterFiles) {
    // No element may be "..", be empty or start at the root, in either half of a pair. The message
    // gives both halves, as in <../x>, <>, or says which list the pair came from.
    struct Case {
        const char* what;
        Pairs include;
        Pairs exclude;
        const char* message;
    } cases[] = {
        {"a part climbing out", {{"../x", ""}}, {}, "<../x>, <>"},
        {"a part starting at the root", {}, {{"/etc/", ""}}, "Illegal Exclude File Specification."},
        {"an empty element", {{"a//b", ""}}, {}, "Illegal Include File Specification."},
        {"a recursive part with ..", {{"", "../*"}}, {}, "<>, <../*>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(build(c.include, c.exclude, base), 0);
        // A refused build leaves the pointer null, so there is nothing half made to close.
        EXPECT_EQ(filter, nullptr);
        EXPECT_THAT(err_get_error_msg(), HasSubstr(c.message));
    }
    // Set directly because set_pairs makes both lists equally long. With one entry against two,
    // "b" would have no partner, and the build is refused.
    char* one[] = {const_cast<char*>("a"), nullptr};
    char* two[] = {const_cast<char*>("a"), const_cast<char*>("b"), nullptr};
    ASSERT_EQ(conf_set_ml_string_field_by_const(conf, kIncludeNonRec, one, nullptr), 1);
    ASSERT_EQ(conf_set_ml_string_field_by_const(conf, kIncludeRec, two, nullptr), 1);
    EXPECT_EQ(init_filter(conf, &filter), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("lengths of recursive and non-recursive"));
    EXPECT_EQ(init_filter(conf, nullptr), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("<init_filter>/<handle>"));
}

TEST_F(FilterTest, BaseNotMadeYetAndBaseOfDriveLikeBytes) {
    base = dir.file("not/yet/there");
    // The filter works on names alone here: neither the base nor the file asked about exists on
    // disk.
    build_ok({{"", "*"}, {"", "*/"}});
    EXPECT_EQ(skip("a", kFile), 0);

    // A filter file's base is a folder of this host whatever its bytes: one
    // that looks like a drive is a Linux name, "/" alone separating below it.
    base = dir.file("C:\\data");
    build_ok({{"docs/", "*.txt"}});
    EXPECT_EQ(skip("docs/a/x.txt", kFile), 0);
    // A single file name in the base, beginning with the letters "docs" but not below docs/.
    EXPECT_EQ(skip("docs\\x.txt", kFile), 1);
}

TEST_F(FilterTest, NullArgumentsFailTheCheck) {
    build_ok({{"", "*"}});
    int result = 0;
    // A return of 0 means the check itself failed, which differs from an answer of 0 in `result`.
    EXPECT_EQ(Skip(nullptr, "x", &result, kFile), 0);
    EXPECT_EQ(Skip(filter, nullptr, &result, kFile), 0);
    EXPECT_EQ(should_dig_into_dir(filter, "x", nullptr), 0);
    filter_handle* none = nullptr;
    // Closing nothing succeeds, both for a null handle and for no handle at all; build() relies on
    // the former for its first filter.
    EXPECT_EQ(close_filter(&none), 1);
    EXPECT_EQ(close_filter(nullptr), 1);
}

TEST(FilterTable, KeysOfTheFilterFile) {
    // Rows 0 to 16, with the section heading as row 0. The count is asserted first because the
    // checks below index up to the last row.
    ASSERT_EQ(vx_get_filter_cf_keys_number(), 17);
    const cf_key_def* rows = vx_get_filter_cf_table();
    EXPECT_STREQ(rows[0].key_name, "Filter Params");
    EXPECT_EQ(rows[0].type, CF_TYPE_SECTION);
    EXPECT_STREQ(rows[5].key_name, "Ignore UNIX Mount Points");
    EXPECT_EQ(rows[5].default_number, 1);
    EXPECT_STREQ(rows[14].key_name, "Base Directory");
    EXPECT_STREQ(rows[16].key_name, "UL Input File");
    // Ties each constant to its position, on which the key numbers at the top depend.
    for (int i = 0; i < 17; ++i) EXPECT_EQ(rows[i].constant, i);
}

}  // namespace
