// The program's exits, the father-process watch, the user-list and VMS
// producers, and the file-pattern and exclusion filter.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// A listed name that left partial copies of the job's stopped transfers
// (the wide-area engine's, the express engine's) has them listed beside it,
// in its place when it is gone, in their sorted places, so the comparison
// removes them; copies of names not listed, another job's, and names that
// only look like copies stay out, as does every copy when the job gives no
// tag.
TEST_F(ProgramTest, UserListNamesThePartialCopyOfAGoneName) {
    // The engines' tag of the job "nightly", and of "weekly".
    const std::string t = ".5d9cff89";
    directory("sub");
    file("sub/a.txt", "a");
    file("sub/.a.txt" + t + ".vxpart.1.2.3", "beside a listed file");
    file("sub/.gone.bin" + t + ".zlpart", "torn");
    file("sub/.moved.bin" + t + ".vxpart.3145728.1798426983.18209578", "part");
    file("sub/.moved.bin" + t + ".vxpart.notanidentity", "kept");
    file("sub/.other.bin" + t + ".zlpart", "of a name not listed");
    file("sub/.gone.bin.zlpart", "the user's");
    file("sub/.moved.bin.vxpart.1.2.3", "the user's");
    file("sub/.gone.bin.c43929a4.zlpart", "another job's");
    vxtest::write_file(dir.file("input"), "sub/gone.bin\nsub/a.txt\nsub/missing\nsub/moved.bin\n");
    Params p = defaults();
    p.numbers[14] = 0;
    p.numbers[24] = ML_METHOD_UL;
    p.strings[201] = dir.file("input");
    auto listed = [&] {
        std::vector<std::string> names;
        for (const std::string& line : items()) names.push_back(line.substr(line.rfind(' ') + 1));
        return names;
    };
    ASSERT_EQ(run(p), ML_EXIT_DONE);
    EXPECT_EQ(listed(), (std::vector<std::string>{"sub/a.txt", "sub"})) << vxtest::read_file(list);
    p.strings[203] = t.substr(1);
    ASSERT_EQ(run(p), ML_EXIT_DONE);
    EXPECT_EQ(listed(), (std::vector<std::string>{
                            "sub/.a.txt" + t + ".vxpart.1.2.3",
                            "sub/.gone.bin" + t + ".zlpart",
                            "sub/.moved.bin" + t + ".vxpart.3145728.1798426983.18209578",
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

// A list's names come out in the walk's order, which the comparison merges
// the other side's list by: element by element, by bytes when the job is
// case-sensitive ("Long..." before "added.txt"), a folder before the names
// beside it that hold a byte below "/" ("x" before "x y" and "x-1"). Out of
// that order, a mirror takes a name for gone and deletes it on the target.
TEST_F(ProgramTest, UserListMethodThreeListsInTheWalksOrder) {
    const std::string long_name = "L" + std::string(254, 'n');
    directory(long_name);
    file(long_name + "/f", "f");
    file("added.txt", "a");
    directory("x");
    file("x/f", "f");
    file("x y", "y");
    file("x-1", "1");
    vxtest::write_file(dir.file("input"), "x-1\n" + long_name + "/f\nx y\nadded.txt\nx/f\n");
    for (int case_sensitive : {1, 0}) {
        SCOPED_TRACE(case_sensitive ? "case-sensitive" : "case-insensitive");
        // A line's name follows its six fields, and may hold blanks.
        auto names = [this] {
            std::vector<std::string> out;
            for (const std::string& line : items()) {
                size_t at = 0;
                for (int field = 0; field < 6; ++field)
                    at = line.find(' ', line.find_first_not_of(' ', at));
                out.push_back(line.substr(at + 1));
            }
            return out;
        };
        Params p = defaults();
        p.numbers[23] = case_sensitive;
        p.numbers[38] = 1;  // names longer than 255 bytes with their folder
        ASSERT_EQ(run(p), ML_EXIT_DONE);
        std::vector<std::string> walked = names();
        ASSERT_EQ(walked.size(), 7u) << vxtest::read_file(list);
        p.numbers[24] = ML_METHOD_UL;
        p.strings[201] = dir.file("input");
        ASSERT_EQ(run(p), ML_EXIT_DONE);
        EXPECT_EQ(names(), walked) << vxtest::read_file(list);
    }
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

// The names of a list's item lines: after the six fields before it, one
// blank, then as many bytes as the length field says.
std::vector<std::string> listed_names(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    for (const std::string& line : lines) {
        size_t at = 0;
        std::string length;
        for (int field = 0; field < 6; ++field) {
            at = line.find_first_not_of(' ', at);
            size_t end = line.find(' ', at);
            length = line.substr(at, end - at);
            at = end;
        }
        names.push_back(line.substr(at + 1, std::stoul(length)));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string utf16le(const std::string& ascii_or_utf8) {
    std::string out;
    std::u16string units;
    for (size_t i = 0; i < ascii_or_utf8.size();) {
        auto c = static_cast<unsigned char>(ascii_or_utf8[i]);
        char32_t code = c;
        size_t follow = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        if (follow > 0) code = c & (0x3F >> follow);
        for (size_t k = 1; k <= follow; ++k) code = (code << 6) | (ascii_or_utf8[i + k] & 0x3F);
        i += follow + 1;
        if (code >= 0x10000) {
            units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(code));
        }
    }
    for (char16_t unit : units) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
    return out;
}

// A user's list names a path below the base with "/" between its elements;
// every other byte is the name's: "\" anywhere, blanks at either end,
// bytes above 0x7F. A UTF-8 mark is no part of the first name; a list that
// begins with FF FE is UTF-16 only when its line ends say so (NUL bytes),
// else its first name begins with those bytes. Each name is taken the
// same with the run stopping at any error.
TEST_F(ProgramTest, UserListTakesEveryNameAsItsBytes) {
    const std::vector<std::string> names = {"\\x",
                                            "x\\",
                                            "a\\b",
                                            "\\\\srv\\x",
                                            "C:\\x",
                                            "x\\..\\y",
                                            "..\\x",
                                            "a\\..",
                                            "\\",
                                            " lead",
                                            "trail ",
                                            " ",
                                            "\xC3\xA9t\xC3\xA9.txt",
                                            "\xE6\x97\xA5\xE6\x9C\xAC",
                                            "sub/a\\b",
                                            "sub/\xC3\xBC"};
    const std::vector<std::string> bytes_only = {"caf\xE9", "\xFF",
                                                 "\xFF\xFE"
                                                 "first"};
    directory("sub");
    for (const auto* group : {&names, &bytes_only})
        for (const std::string& name : *group) file(name, name);
    auto joined = [](const std::vector<std::string>& lines, const std::string& end) {
        std::string text;
        for (const std::string& line : lines) text += line + end;
        return text;
    };
    std::vector<std::string> every = names;
    every.insert(every.end(), bytes_only.begin(), bytes_only.end());
    std::vector<std::string> utf16_text;
    for (const std::string& name : names) utf16_text.push_back(utf16le(name));
    struct Case {
        const char* what;
        std::string list;
        std::vector<std::string> expected;
    } cases[] = {
        {"bytes, FF FE first",
         joined({"\xFF\xFE"
                 "first",
                 "caf\xE9", "\xFF"},
                "\n"),
         {"\xFF\xFE"
          "first",
          "caf\xE9", "\xFF"}},
        {"bytes after a UTF-8 mark", "\xEF\xBB\xBF" + joined(every, "\r\n"), every},
        {"UTF-16LE with its mark", "\xFF\xFE" + joined(utf16_text, utf16le("\r\n")), names},
    };
    Params p = defaults();
    p.numbers[14] = 0;  // "..\x" begins with a dot
    p.numbers[24] = ML_METHOD_UL;
    p.numbers[25] = 1;
    p.numbers[43] = 1;
    p.strings[201] = dir.file("input");
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        vxtest::write_file(dir.file("input"), c.list);
        ASSERT_EQ(run(p), ML_EXIT_DONE);
        std::vector<std::string> lines = items();
        ASSERT_EQ(vxtest::read_file(list).find("status=ERROR"), std::string::npos)
            << vxtest::read_file(list);
        std::vector<std::string> expected = c.expected;
        if (std::any_of(expected.begin(), expected.end(),
                        [](const std::string& n) { return n.rfind("sub/", 0) == 0; }))
            expected.push_back("sub");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed_names(lines), expected) << vxtest::read_file(list);
    }
}

// A listed name no list can carry stops a run that stops at errors, named
// in its error; else it is left out and named in the ignored-files list.
TEST_F(ProgramTest, UserListNameItCannotCarryStopsTheRunThatStopsAtErrors) {
    file("a\\b", "a");
    file("tab\tname", "t");
    vxtest::write_file(dir.file("input"), "a\\b\ntab\tname\n");
    Params p = defaults();
    p.numbers[24] = ML_METHOD_UL;
    p.numbers[25] = 1;
    p.strings[201] = dir.file("input");
    ASSERT_EQ(run(p), ML_EXIT_DONE);
    EXPECT_NE(vxtest::read_file(list).find(
                  "status=ERROR\r\nfile name <" + tree +
                  "/tab\\tname> holds a control character, which a file list cannot carry"),
              std::string::npos)
        << vxtest::read_file(list);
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
