// The program's exits, the father-process watch, the user-list and VMS
// producers, and the file-pattern and exclusion filter.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "ml_context.h"
#include "snap_fixture.h"

namespace {

using snaptest::Params;
using ProgramTest = snaptest::Fixture;

TEST_F(ProgramTest, NoArgumentExitsWithFive) {
    EXPECT_EQ(run_program({}), ML_EXIT_NO_PARAMS);
    EXPECT_EQ(vxtest::read_file(dir.file("root/ML_debug.rpl")),
              "parameters file should be defined !!!\nprogram aborted abnormaly\n");
    struct stat status {};
    ASSERT_EQ(stat(dir.file("root/ML_debug.rpl").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(ProgramTest, StartFailureBeforeTheListIsKnown) {
    vxtest::write_file(dir.file("params.rpl"), "not a parameter file\n");
    EXPECT_EQ(run_program({dir.file("missing.rpl")}), ML_EXIT_START);
    EXPECT_NE(vxtest::read_file(dir.file("root/ML_debug.rpl")).find("conf_read_file_to_handle"),
              std::string::npos);
}

TEST_F(ProgramTest, DeadFatherStopsTheRunWithTheErrorForm) {
    for (int i = 0; i < 600; ++i) file("f" + std::to_string(i), "x");
    pid_t father = fork();
    if (father == 0) {
        pause();
        _exit(0);
    }
    kill(father, SIGKILL);  // left unreaped: its id stays valid until the run ends
    Params p = defaults();
    p.numbers[34] = father;
    EXPECT_EQ(run(p), ML_EXIT_DONE);
    waitpid(father, nullptr, 0);
    std::string text = vxtest::read_file(list);
    EXPECT_NE(text.find("status=ERROR\r\nsnapshotter/the core process is dead - aborting"),
              std::string::npos)
        << text.substr(0, 200);
}

TEST_F(ProgramTest, LiveFatherLetsTheRunFinish) {
    for (int i = 0; i < 600; ++i) file("f" + std::to_string(i), "x");
    Params p = defaults();
    p.numbers[34] = getpid();
    EXPECT_EQ(run(p), ML_EXIT_DONE);
    EXPECT_EQ(items().size(), 600u);
}

TEST_F(ProgramTest, UserListMethodThreeSortsAndAddsDirectories) {
    directory("sub");
    chmod((tree + "/sub").c_str(), 0755);
    file("sub/a.txt", "a");
    file("sub/b.txt", "b");
    vxtest::write_file(dir.file("input"), "sub/b.txt\nsub/a.txt\n\nsub/missing\n");
    Params p = defaults();
    p.numbers[24] = ML_METHOD_UL;
    p.strings[201] = dir.file("input");
    ASSERT_EQ(run(p), ML_EXIT_DONE);
    std::vector<std::string> lines = items();
    ASSERT_EQ(lines.size(), 3u) << vxtest::read_file(list);
    EXPECT_NE(lines[0].find(" sub/a.txt"), std::string::npos);
    EXPECT_NE(lines[1].find(" sub/b.txt"), std::string::npos);
    // User lists keep the reduced form: the permission bits are there.
    EXPECT_EQ(lines[2], "d 0 0 0          493   3 sub");
}

// A listed name that is gone but left partial copies of stopped transfers
// (the wide-area engine's, the express engine's) has them listed in its
// place, in their sorted places, so the comparison removes them; copies of
// names not listed, and names that only look like copies, stay out.
TEST_F(ProgramTest, UserListNamesThePartialCopyOfAGoneName) {
    directory("sub");
    file("sub/a.txt", "a");
    file("sub/.gone.bin.zlpart", "torn");
    file("sub/.moved.bin.vxpart.3145728.1798426983.18209578", "part");
    file("sub/.moved.bin.vxpart.notanidentity", "kept");
    file("sub/.other.bin.zlpart", "of a name not listed");
    vxtest::write_file(dir.file("input"),
                       "sub/gone.bin\nsub/a.txt\nsub/missing\nsub/moved.bin\n");
    Params p = defaults();
    p.numbers[14] = 0;
    p.numbers[24] = ML_METHOD_UL;
    p.strings[201] = dir.file("input");
    ASSERT_EQ(run(p), ML_EXIT_DONE);
    std::vector<std::string> names;
    for (const std::string& line : items()) names.push_back(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(names, (std::vector<std::string>{"sub/.gone.bin.zlpart",
                                               "sub/.moved.bin.vxpart.3145728.1798426983.18209578",
                                               "sub/a.txt", "sub"}))
        << vxtest::read_file(list);
}

TEST_F(ProgramTest, UserListMethodThreeExpandsAListedDirectory) {
    directory("sub");
    file("sub/a.txt", "a");
    directory("sub/deep");
    file("sub/deep/z", "z");
    vxtest::write_file(dir.file("input"), "\xEF\xBB\xBFsub\nsub/a.txt\n");
    Params p = defaults();
    p.numbers[24] = ML_METHOD_UL;
    p.strings[201] = dir.file("input");
    ASSERT_EQ(run(p), ML_EXIT_DONE);
    std::vector<std::string> names;
    for (const std::string& line : items()) names.push_back(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(names, (std::vector<std::string>{"sub/a.txt", "sub/deep/z", "sub/deep", "sub"}));
}

// A job that ignores hidden files leaves them out of a user's list too:
// named in it, below a hidden directory, or found in a listed directory.
TEST_F(ProgramTest, UserListLeavesHiddenNamesOutWhenTheJobSaysSo) {
    directory("sub");
    file("sub/a.txt", "a");
    file("sub/.dot", "d");
    directory(".cache");
    file(".cache/inside", "i");
    file(".profile", "p");
    vxtest::write_file(dir.file("input"), "sub\n.profile\n.cache/inside\n");
    Params p = defaults();
    p.numbers[24] = ML_METHOD_UL;
    p.strings[201] = dir.file("input");
    for (bool ignore : {false, true}) {
        SCOPED_TRACE(ignore);
        p.numbers[14] = ignore ? 1 : 0;
        ASSERT_EQ(run(p), ML_EXIT_DONE);
        std::vector<std::string> names;
        for (const std::string& line : items()) names.push_back(line.substr(line.rfind(' ') + 1));
        std::vector<std::string> expected =
            ignore ? std::vector<std::string>{"sub/a.txt", "sub"}
                   : std::vector<std::string>{".cache/inside", ".cache",    ".profile",
                                              "sub/.dot",      "sub/a.txt", "sub"};
        EXPECT_EQ(names, expected) << vxtest::read_file(list);
    }
}

// A user's list that names a pipe, socket or device, or a name no list can
// carry, has it passed over and named in the ignored-files list.
TEST_F(ProgramTest, UserListNamesWhatItCannotList) {
    file("a.txt", "a");
    file("tab\tname", "t");
    ASSERT_EQ(mkfifo((tree + "/pipe").c_str(), 0644), 0);
    vxtest::write_file(dir.file("input"), "a.txt\npipe\ntab\tname\n");
    Params p = defaults();
    p.numbers[24] = ML_METHOD_UL;
    p.strings[201] = dir.file("input");
    ASSERT_EQ(run(p), ML_EXIT_DONE);
    ASSERT_EQ(items().size(), 1u) << vxtest::read_file(list);
    EXPECT_NE(items()[0].find(" a.txt"), std::string::npos);
    EXPECT_EQ(vxtest::read_file(dir.file("ignored.txt")), "s u pipe\r\nc u tab\\tname\r\n");
}

TEST_F(ProgramTest, PreSortedListOutOfOrderFails) {
    directory("sub");
    file("sub/a.txt", "a");
    vxtest::write_file(dir.file("input"), "sub\nsub/a.txt\n");
    Params p = defaults();
    p.numbers[24] = ML_METHOD_UL_SORTED;
    p.strings[201] = dir.file("input");
    ASSERT_EQ(run(p), ML_EXIT_DONE);
    EXPECT_NE(vxtest::read_file(list).find("NOTSORTED"), std::string::npos);

    vxtest::write_file(dir.file("input"), "sub/a.txt\nsub\n");
    ASSERT_EQ(run(p), ML_EXIT_DONE);
    EXPECT_EQ(items().size(), 2u) << vxtest::read_file(list);
}

TEST_F(ProgramTest, UserListLinesWithBackslashes) {
    file("a.txt", "a");
    vxtest::write_file(dir.file("input"), "sub\\x.txt\na.txt\n");
    Params p = defaults();
    p.numbers[24] = ML_METHOD_UL_SORTED;
    p.strings[201] = dir.file("input");
    ASSERT_EQ(run(p), ML_EXIT_DONE);
    EXPECT_EQ(items().size(), 1u);
    p.numbers[25] = 1;
    ASSERT_EQ(run(p), ML_EXIT_DONE);
    EXPECT_NE(vxtest::read_file(list).find("SEPERATOR"), std::string::npos);
}

TEST_F(ProgramTest, VmsListingThroughTheLister) {
    std::string path = std::string(VX_KELMDIR_DIR) + ":" + getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    std::string listing = dir.file("listing");
    vxtest::write_file(listing,
                       "Volume DISK$USER:[DATA]\n\n"
                       "  12  1-JAN-2024  2  RWED  ABCD1234  FILE.TXT;1\n"
                       "  7   1-JAN-2024  2  RWED  00FF  A NAME WITH BLANKS.DAT;2\n"
                       "Total of 2 files\n");
    setenv("KELMDIR_LISTING", listing.c_str(), 1);
    Params p = defaults();
    p.numbers[24] = ML_METHOD_OVS;
    p.strings[2] = "DISK$USER:[DATA]";
    ASSERT_EQ(run(p), ML_EXIT_DONE);
    unsetenv("KELMDIR_LISTING");
    updcrc(nullptr, 0);
    uint32_t crc = updcrc(reinterpret_cast<const unsigned char*>("00FF"), 4);
    char expected[128];
    std::snprintf(expected, sizeof expected, "f 7 0 0 0 0 %12u 0  24 A NAME WITH BLANKS.DAT;2",
                  crc);
    std::vector<std::string> lines = items();
    ASSERT_EQ(lines.size(), 2u) << vxtest::read_file(list);
    EXPECT_EQ(lines[0], expected);
    EXPECT_NE(lines[1].find(" FILE.TXT;1"), std::string::npos);
    EXPECT_NE(vxtest::read_file(list).find("fstype=OVS\r\n"), std::string::npos);
}

// The file-pattern and exclusion filter on one item.
struct FilterCase {
    const char* what;
    std::vector<SpecPart> specs;
    std::vector<SpecPart> exclude;
    std::vector<SpecPart> r_exclude;
    const char* directory;  // below the base "/b", ending in "/"
    const char* name;
    int type;
    bool skipped;
};

TEST(FilterTest, SpecAndExclusionCases) {
    const FilterCase cases[] = {
        {"no include spec skips files", {}, {}, {}, "/b/", "x.txt", GF_TYPE_FILE, true},
        {"no include spec keeps directories", {}, {}, {}, "/b/", "d", GF_TYPE_DIR, false},
        {"a matching spec keeps a file",
         {{"/b", "*.TXT"}},
         {},
         {},
         "/b/",
         "x.txt",
         GF_TYPE_FILE,
         false},
        {"a spec path keeps its ancestors",
         {{"/b/logs", "*.txt"}},
         {},
         {},
         "/b/",
         "logs",
         GF_TYPE_DIR,
         false},
        {"a spec path keeps its subdirectories",
         {{"/b/logs", "*.txt"}},
         {},
         {},
         "/b/logs/",
         "old",
         GF_TYPE_DIR,
         false},
        {"a spec path skips its siblings",
         {{"/b/logs", "*.txt"}},
         {},
         {},
         "/b/",
         "data",
         GF_TYPE_DIR,
         true},
        {"a spec path takes whole components",
         {{"/b/logs", "*.txt"}},
         {},
         {},
         "/b/logs2/",
         "x.txt",
         GF_TYPE_FILE,
         true},
        {"a spec path takes files below it",
         {{"/b/logs", "*.txt"}},
         {},
         {},
         "/b/logs/old/",
         "x.txt",
         GF_TYPE_FILE,
         false},
        {"an exclusion at its own level",
         {{"/b", "*"}},
         {{"/b", "*.tmp"}},
         {},
         "/b/",
         "x.tmp",
         GF_TYPE_FILE,
         true},
        {"an exclusion does not reach below",
         {{"/b", "*"}},
         {{"/b", "*.tmp"}},
         {},
         "/b/sub/",
         "x.tmp",
         GF_TYPE_FILE,
         false},
        {"a recursive exclusion reaches below",
         {{"/b", "*"}},
         {},
         {{"/b", "*.tmp"}},
         "/b/sub/",
         "x.tmp",
         GF_TYPE_FILE,
         true},
        {"dot entries", {{"/b", "*"}}, {}, {}, "/b/", "..", GF_TYPE_DIR, true},
    };
    for (const FilterCase& c : cases) {
        ml_context context;
        context.base = "/b";
        context.specs = c.specs;
        context.exclude = c.exclude;
        context.r_exclude = c.r_exclude;
        for (const SpecPart& spec : c.specs) context.spec_has_path |= spec.path != "/b";
        context.item_type = c.type;
        ASSERT_TRUE(ML_filter_skip(&context, c.directory, c.name, ML_FILTER_INCLUDE));
        EXPECT_EQ(context.item_skip, c.skipped) << c.what;
    }
}

}  // namespace
