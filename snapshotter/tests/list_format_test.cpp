// The snapshot list's bytes: golden lists of one fixture tree in each form.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "snap_fixture.h"

namespace {

using snaptest::Params;

std::string hex(uint64_t value) {
    char text[20];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
    return text;
}

// The creation time the producer reports: the birth time, or the
// modification time where the file system keeps none.
struct statx facts_of(const std::string& path) {
    struct statx status {};
    statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &status);
    return status;
}

std::string born_seconds(const std::string& path) {
    struct statx s = facts_of(path);
    return hex((s.stx_mask & STATX_BTIME) ? s.stx_btime.tv_sec : s.stx_mtime.tv_sec);
}

uint64_t filetime(const statx_timestamp& t) {
    return static_cast<uint64_t>(t.tv_sec) * 10000000ull + t.tv_nsec / 100 + 116444736000000000ull;
}

std::string filetime_fields(const std::string& path) {
    struct statx s = facts_of(path);
    uint64_t m = filetime(s.stx_mtime);
    uint64_t c = filetime((s.stx_mask & STATX_BTIME) ? s.stx_btime : s.stx_mtime);
    return hex(m >> 32) + " " + hex(m & 0xFFFFFFFF) + " " + hex(c >> 32) + " " +
           hex(c & 0xFFFFFFFF);
}

class ListFormatTest : public snaptest::Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        file("a.txt", "abc", 0x65A1B000);
        file("B.txt", "xy", 0x65A1B001);
        file("_u.txt", "u", 0x65A1B002);
        directory("sub");
        file("sub/file.txt", std::string(123, 'x'), 0x65A1B000);
    }
    std::string path(const std::string& relative) const { return tree + "/" + relative; }
};

TEST_F(ListFormatTest, ShortFormGoldenList) {
    Params p = defaults();
    p.strings[31] = dir.file("second.txt");
    ASSERT_EQ(run(p), 0);
    std::vector<std::string> expected = {
        "f 1 65A1B002 " + born_seconds(path("_u.txt")) + "           0   6 _u.txt",
        "f 3 65A1B000 " + born_seconds(path("a.txt")) + "           0   5 a.txt",
        "f 2 65A1B001 " + born_seconds(path("B.txt")) + "           0   5 B.txt",
        "f 123 65A1B000 " + born_seconds(path("sub/file.txt")) + "           0  12 sub/file.txt",
        "d 0 0 0           0   3 sub",
    };
    EXPECT_EQ(items(), expected);

    std::string text = vxtest::read_file(list);
    ASSERT_GE(text.size(), 100u);
    EXPECT_EQ(text.rfind("BEGIN\r\nversion=0.3\r\ntime_format=short\r\nsnapshot_end_time=", 0), 0u)
        << text;
    std::string end_time = text.substr(57, 8);
    std::string start_time = text.substr(57 + 8 + 2 + 20, 8);
    EXPECT_EQ(text.compare(67, 20, "snapshot_start_time="), 0);
    EXPECT_GE(std::stoul(end_time, nullptr, 16), std::stoul(start_time, nullptr, 16));
    EXPECT_NE(text.find("\r\nfstype="), std::string::npos);

    // The second list writes its short times with a blank behind them.
    std::string second = vxtest::read_file(dir.file("second.txt"));
    EXPECT_NE(second.find("d 0 0 0            0   3 sub\r\n"), std::string::npos) << second;
}

TEST_F(ListFormatTest, LongFormGoldenList) {
    Params p = defaults();
    p.strings[21] = "NT";
    p.strings[22] = "NT";
    p.strings[18] = "";
    ASSERT_EQ(run(p), 0);
    std::vector<std::string> lines = items();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "f 3 " + filetime_fields(path("a.txt")) + "            0   5 a.txt");
    EXPECT_EQ(lines[4], "d 0 " + filetime_fields(path("sub")) + "            0   3 sub");
    std::string text = vxtest::read_file(list);
    EXPECT_EQ(text.find("snapshot_end_time="), 38u) << text;
    EXPECT_EQ(text.rfind("BEGIN\r\nversion=0.2\r\ntime_format=long\r\n", 0), 0u);
}

TEST_F(ListFormatTest, UnixSecurityWritesPermissionBits) {
    chmod(path("a.txt").c_str(), 0640);
    Params p = defaults();
    p.strings[21] = "Unix";
    p.strings[22] = "Unix";
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(items()[1], "f 3 65A1B000 " + born_seconds(path("a.txt")) + "         416   5 a.txt");
    p.numbers[10] = 2;
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(items()[1], "f 3 65A1B000 " + born_seconds(path("a.txt")) + "           0   5 a.txt");
}

// A link listed as a link carries the CRC-32 of its text in the creation
// field: a link turned elsewhere differs, one made again alike does not.
TEST_F(ListFormatTest, ALinksTextShowsInItsLine) {
    auto link_line = [&](const char* name) {
        for (const std::string& line : items())
            if (line.size() > std::strlen(name) &&
                line.compare(line.size() - std::strlen(name), std::string::npos, name) == 0)
                return line;
        return std::string();
    };
    symlink("a.txt", path("to file").c_str());
    symlink("nothing here", path("dangling").c_str());
    symlink("sub", path("to dir").c_str());
    Params p = defaults();
    ASSERT_EQ(run(p), 0);
    std::string to_file = link_line("to file"), dangling = link_line("dangling");
    EXPECT_EQ(to_file.rfind("l 0 0 ", 0), 0u) << to_file;
    EXPECT_EQ(dangling.rfind("u 0 0 ", 0), 0u) << dangling;
    EXPECT_EQ(link_line("to dir").rfind("m 0 0 ", 0), 0u) << link_line("to dir");
    EXPECT_EQ(to_file.find("l 0 0 0 "), std::string::npos) << "no text in the line";

    unlink(path("to file").c_str());
    symlink("a.txt", path("to file").c_str());
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(link_line("to file"), to_file) << "made again with the same text";
    unlink(path("to file").c_str());
    symlink("B.txt", path("to file").c_str());
    ASSERT_EQ(run(p), 0);
    EXPECT_NE(link_line("to file"), to_file) << "turned to another file";
}

// A link to a file listed as a file carries the file's size and times: a
// copy of the file on the target then compares equal to it.
TEST_F(ListFormatTest, ALinkListedAsAFileShowsTheFilesFacts) {
    symlink("sub/file.txt", path("to file").c_str());
    Params p = defaults();
    p.numbers[15] = 2;
    ASSERT_EQ(run(p), 0);
    std::string line;
    for (const std::string& item : items())
        if (item.size() > 8 && item.compare(item.size() - 8, 8, " to file") == 0) line = item;
    EXPECT_EQ(line.rfind("f 123 65A1B000 " + born_seconds(path("sub/file.txt")) + " ", 0), 0u)
        << line;
}

TEST_F(ListFormatTest, CaseSensitiveOrder) {
    Params p = defaults();
    p.numbers[23] = 1;
    ASSERT_EQ(run(p), 0);
    std::vector<std::string> lines = items();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[0].find(" B.txt"), std::string::npos);
    EXPECT_NE(lines[1].find(" _u.txt"), std::string::npos);
    EXPECT_NE(lines[2].find(" a.txt"), std::string::npos);
}

// The job's hidden-files setting: a name that begins with a dot is listed
// only when it is off, and a hidden directory's contents go with it, so
// they are neither sent nor deleted on the target.
TEST_F(ListFormatTest, HiddenNamesFollowTheJobsSetting) {
    file(".hidden-file", "h");
    directory(".cache");
    file(".cache/inside", "i");
    file("sub/.dot", "d");
    auto names = [&] {
        std::vector<std::string> listed;
        for (const std::string& line : items()) listed.push_back(line.substr(line.rfind(' ') + 1));
        return listed;
    };
    Params p = defaults();
    p.numbers[14] = 0;
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(names(),
              (std::vector<std::string>{".cache/inside", ".cache", ".hidden-file", "_u.txt",
                                        "a.txt", "B.txt", "sub/.dot", "sub/file.txt", "sub"}));
    p.numbers[14] = 1;
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(names(),
              (std::vector<std::string>{"_u.txt", "a.txt", "B.txt", "sub/file.txt", "sub"}));
    EXPECT_EQ(vxtest::read_file(dir.file("ignored.txt")), "") << "left out, not unreadable";
}

// Names that share their first eight bytes, or end within them, sort as
// whole names, in either order.
TEST_F(ListFormatTest, LongNamesWithACommonStartSortAsWholeNames) {
    directory("long");
    for (const char* name : {"abcdefgh_2", "ABCDEFGH_1", "abcdefg", "abcdefgh", "abcdefgh_10"})
        file(std::string("long/") + name, "x");
    auto order = [&](int case_sensitive) {
        Params p = defaults();
        p.numbers[23] = case_sensitive;
        EXPECT_EQ(run(p), 0);
        std::vector<std::string> names;
        for (const std::string& line : items())
            if (line.find(" long/") != std::string::npos)
                names.push_back(line.substr(line.rfind('/') + 1));
        return names;
    };
    EXPECT_EQ(order(0), (std::vector<std::string>{"abcdefg", "abcdefgh", "ABCDEFGH_1",
                                                  "abcdefgh_10", "abcdefgh_2"}));
    EXPECT_EQ(order(1), (std::vector<std::string>{"ABCDEFGH_1", "abcdefg", "abcdefgh",
                                                  "abcdefgh_10", "abcdefgh_2"}));
}

TEST_F(ListFormatTest, DepthAndRecursion) {
    directory("sub/deeper");
    file("sub/deeper/x", "x");
    Params p = defaults();
    p.numbers[20] = 1;
    ASSERT_EQ(run(p), 0);
    std::vector<std::string> lines = items();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines.back(), "d 0 0 0           0   3 sub");

    p.numbers[20] = 0;
    p.numbers[19] = 0;
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(items().size(), 3u);
}

TEST_F(ListFormatTest, AgeCutOff) {
    file("new.txt", "n", time(nullptr) + 3600);
    Params p = defaults();
    p.numbers[39] = 60;
    ASSERT_EQ(run(p), 0);
    for (const std::string& line : items()) EXPECT_EQ(line.find("new.txt"), std::string::npos);
    EXPECT_EQ(vxtest::read_file(dir.file("ignored.txt")), "b f new.txt\r\n");
}

TEST_F(ListFormatTest, ErrorFormKeepsTheStackTextAsItStands) {
    Params p = defaults();
    p.strings[2] = dir.file("no%such%dir");
    ASSERT_EQ(run(p), 0);
    std::string text = vxtest::read_file(list);
    EXPECT_EQ(text.rfind("BEGIN\r\nversion=0.3\r\nstatus=ERROR\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("MKL-E-BADDIR, user defined base directory does not exist or cannot be "
                        "accessed <" +
                        dir.file("no%such%dir") + ">"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.substr(text.size() - 5), "END\r\n");
}

TEST_F(ListFormatTest, DriveLettersAndUncPathsAreNotDirectoriesHere) {
    for (const char* base : {"C:\\data", "\\\\server\\share"}) {
        Params p = defaults();
        p.strings[2] = base;
        ASSERT_EQ(run(p), 0);
        EXPECT_NE(vxtest::read_file(list).find("BADDRIVE"), std::string::npos) << base;
    }
}

TEST_F(ListFormatTest, NamesThatWouldForgeLinesAreLeftOut) {
    file("bad\nname", "x");
    file(std::string("latin\xE9"), "x");
    Params p = defaults();
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(items().size(), 5u);
    p.numbers[43] = 1;
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(items().size(), 6u);  // the Latin-1 name; never the one with a line end
}

// A run that stops at such a name says which file it is, escaped so that
// the message stays one line, and why.
TEST_F(ListFormatTest, AStopAtAnUnlistableNameNamesTheFileAndTheReason) {
    struct Case {
        std::string name;
        std::string message;
    };
    const Case cases[] = {
        {"bad\nname", "file name <" + tree + "/bad\\nname> holds a line break"},
        {"cr\rname", "file name <" + tree + "/cr\\rname> holds a line break"},
        {"latin\xE9", "NOUNICOD, unsupported unicode file name <" + tree + "/latin\\xE9>"},
    };
    for (const Case& c : cases) {
        file(c.name, "x");
        Params p = defaults();
        p.numbers[25] = 1;
        ASSERT_EQ(run(p), 0);
        std::string text = vxtest::read_file(list);
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        unlink(path(c.name).c_str());
    }
}

TEST_F(ListFormatTest, EmptyTreeHasOnlyTheHeader) {
    std::string empty = dir.file("empty");
    mkdir(empty.c_str(), 0755);
    Params p = defaults();
    p.strings[2] = empty;
    ASSERT_EQ(run(p), 0);
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(vxtest::read_file(list).compare(0, 5, "BEGIN"), 0);
}

}  // namespace
