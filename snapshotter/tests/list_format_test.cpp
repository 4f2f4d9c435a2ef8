// The snapshot list's bytes: golden lists of one fixture tree in each form.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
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

    // The ignored-files list's lines, sorted; the list is emptied for the
    // next run (the producer appends to it).
    std::vector<std::string> ignored() const {
        std::string text = vxtest::read_file(dir.file("ignored.txt"));
        std::vector<std::string> lines;
        for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
            lines.push_back(text.substr(at, end - at));
        std::sort(lines.begin(), lines.end());
        vxtest::write_file(dir.file("ignored.txt"), "");
        return lines;
    }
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

// The POSIX ACL in the kernel's extended-attribute form: owner rw-, a named
// user r-- (when given), group r--, mask r--, others ---.
std::string acl_with(bool named_user) {
    std::string data;
    auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) data.push_back(static_cast<char>(value >> (8 * i)));
    };
    put(2, 4);
    auto entry = [&](uint16_t tag, uint16_t perm, uint32_t id) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    };
    entry(0x01, 6, 0xFFFFFFFFu);
    if (named_user) entry(0x02, 4, 65534);
    entry(0x04, 4, 0xFFFFFFFFu);
    entry(0x10, 4, 0xFFFFFFFFu);
    entry(0x20, 0, 0xFFFFFFFFu);
    return data;
}

// A job that keeps the bits, the ownership and named extended attributes
// (write_UNIX_security 63): each change of what it keeps changes the item's
// value, and a change of what it does not keep leaves the value alone.
TEST_F(ListFormatTest, FullUnixFormSeesEveryKeptAttribute) {
    std::string a = path("a.txt"), sub = path("sub");
    std::string acl = acl_with(true), def = acl_with(true);
    chmod(a.c_str(), 04750);
    if (setxattr(a.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
        setxattr(sub.c_str(), "system.posix_acl_default", def.data(), def.size(), 0) != 0 ||
        setxattr(a.c_str(), "user.vx.colour", "violet", 6, 0) != 0 ||
        setxattr(a.c_str(), "user.other", "1", 1, 0) != 0)
        GTEST_SKIP() << "no ACLs or extended attributes here: " << std::strerror(errno);
    Params p = defaults();
    p.strings[21] = "Unix";
    p.strings[22] = "Unix";
    p.numbers[10] = 63;
    p.lists[33] = {"vx.origin,user.vx.colour"};
    auto value = [&](const std::string& name) -> uint32_t {
        EXPECT_EQ(run(p), 0);
        for (const std::string& line : items()) {
            if (line.size() > name.size() &&
                line.compare(line.size() - name.size() - 1, std::string::npos, " " + name) == 0) {
                unsigned long number = 0;
                std::sscanf(line.c_str(), "%*c %*s %*X %*X %lu", &number);
                return static_cast<uint32_t>(number);
            }
        }
        ADD_FAILURE() << "no line for " << name;
        return 0;
    };
    auto mode_of = [](const std::string& at) {
        struct stat facts {};
        stat(at.c_str(), &facts);
        return static_cast<uint32_t>(facts.st_mode & 07777);
    };
    uint32_t before = value("a.txt");
    EXPECT_EQ(before & 07777, mode_of(a));
    EXPECT_NE(before & 04000, 0u);
    EXPECT_GE(before, 010000u);
    EXPECT_NE(vxtest::read_file(list).find("\r\nunix_security=63 "), std::string::npos);

    gid_t other_group = getuid() == 0 ? 65534 : getgid();
    struct Step {
        const char* what;
        std::string item;
        std::function<int()> change;
        bool seen;
    } steps[] = {
        {"set-uid removed", "a.txt", [&] { return chmod(a.c_str(), 0750); }, true},
        {"group changed", "a.txt",
         [&] { return chown(a.c_str(), static_cast<uid_t>(-1), other_group); }, getuid() == 0},
        {"named ACL entry removed", "a.txt",
         [&] {
             std::string plain = acl_with(false);
             return setxattr(a.c_str(), "system.posix_acl_access", plain.data(), plain.size(), 0);
         },
         true},
        {"default ACL removed", "sub",
         [&] { return removexattr(sub.c_str(), "system.posix_acl_default"); }, true},
        {"kept attribute changed", "a.txt",
         [&] { return setxattr(a.c_str(), "user.vx.colour", "blue", 4, 0); }, true},
        {"kept attribute added", "a.txt",
         [&] { return setxattr(a.c_str(), "user.vx.origin", "here", 4, 0); }, true},
        {"kept attribute removed", "a.txt",
         [&] { return removexattr(a.c_str(), "user.vx.colour"); }, true},
        {"attribute not kept changed", "a.txt",
         [&] { return setxattr(a.c_str(), "user.other", "2", 1, 0); }, false},
        {"contents changed", "a.txt",
         [&] {
             file("a.txt", "abcd", 0x65A1B000);
             return 0;
         },
         false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        uint32_t old_value = value(step.item);
        ASSERT_EQ(step.change(), 0) << std::strerror(errno);
        uint32_t new_value = value(step.item);
        EXPECT_EQ(new_value != old_value, step.seen) << old_value << " " << new_value;
        EXPECT_GE(new_value, 010000u);
    }

    // A job that keeps only the bits: the owner and the attributes are not
    // its business, and a list of the bits alone has no such header line.
    p.numbers[10] = 1 | 8;
    uint32_t bits_only = value("a.txt");
    ASSERT_EQ(setxattr(a.c_str(), "user.vx.origin", "there", 5, 0), 0);
    ASSERT_EQ(chown(a.c_str(), static_cast<uid_t>(-1), getgid()), 0);
    EXPECT_EQ(value("a.txt"), bits_only);
    p.numbers[10] = 5;
    EXPECT_EQ(value("a.txt"), mode_of(a) & 0777);
    EXPECT_EQ(vxtest::read_file(list).find("unix_security="), std::string::npos);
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

// The job's links setting for links to files, in a walk and in a user's
// list (one named by the list, one in a directory it names): "link" 1
// lists the link, "file" 2 the file it points to, anything else leaves it
// out and names it (reason "i"), so that no engine makes it on the target;
// a link to nothing goes with them, but with "file" there is no file to
// send: it is left out and named (reason "n").
TEST_F(ListFormatTest, LinksToFilesFollowTheLinksSetting) {
    ASSERT_EQ(symlink("sub/file.txt", path("to file").c_str()), 0);
    ASSERT_EQ(symlink("file.txt", path("sub/inner").c_str()), 0);
    ASSERT_EQ(symlink("nothing here", path("sub/dangling").c_str()), 0);
    vxtest::write_file(dir.file("input"), "to file\nsub\na.txt\n");
    for (int method : {ML_METHOD_FS, ML_METHOD_UL}) {
        for (int links : {0, 1, 2, 3}) {
            SCOPED_TRACE("method " + std::to_string(method) + " links " + std::to_string(links));
            Params p = defaults();
            p.numbers[15] = links;
            if (method == ML_METHOD_UL) {
                p.numbers[24] = ML_METHOD_UL;
                p.strings[201] = dir.file("input");
            }
            ASSERT_EQ(run(p), 0);
            std::map<std::string, std::string> lines;
            for (const std::string& line : items())
                for (const char* name : {" to file", " sub/inner", " sub/dangling", " a.txt"})
                    if (line.size() > std::strlen(name) &&
                        line.compare(line.size() - std::strlen(name), std::string::npos, name) == 0)
                        lines[name + 1] = line;
            EXPECT_EQ(lines["a.txt"].rfind("f ", 0), 0u) << lines["a.txt"];
            std::vector<std::string> found = ignored();
            for (const char* name : {"to file", "sub/inner"}) {
                bool named = std::find(found.begin(), found.end(), std::string("i l ") + name) !=
                             found.end();
                if (links == 1) {
                    EXPECT_EQ(lines[name].rfind("l 0 0 ", 0), 0u) << lines[name];
                } else if (links == 2) {
                    EXPECT_EQ(lines[name].rfind("f 123 ", 0), 0u) << lines[name];
                } else {
                    EXPECT_EQ(lines.count(name), 0u) << lines[name];
                }
                EXPECT_EQ(named, links != 1 && links != 2) << name;
            }
            // A link that leads nowhere goes with links to files.
            std::string dangling = links == 1   ? ""
                                   : links == 2 ? "n u sub/dangling"
                                                : "i u sub/dangling";
            EXPECT_EQ(std::count(found.begin(), found.end(), dangling), links == 1 ? 0 : 1)
                << dangling;
            EXPECT_EQ(lines.count("sub/dangling"), links == 1 ? 1u : 0u);
        }
    }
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

// A name no list can carry (a line break or any other control character,
// or not UTF-8 without "Support Unicode") is an item that cannot be listed:
// left out, with what lies below it, and named in the ignored-files list,
// escaped, so that the exclusion report shows it.
TEST_F(ListFormatTest, NamesThatWouldForgeLinesAreLeftOut) {
    for (const char* name : {"bad\nname", "tab\tname", "esc\x1Bname", "del\x7Fname", "latin\xE9"})
        file(name, "x");
    directory("ctl\001dir");
    file("ctl\001dir/inner.txt", "x");
    Params p = defaults();
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(items().size(), 5u);
    EXPECT_EQ(ignored(),
              (std::vector<std::string>{"c u bad\\nname", "c u ctl\\x01dir", "c u del\\x7Fname",
                                        "c u esc\\x1Bname", "c u latin\\xE9", "c u tab\\tname"}));
    p.numbers[43] = 1;
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(items().size(), 6u);  // the Latin-1 name; never one with a control character
}

// No engine carries a pipe, a socket or a device: they are passed over,
// but named in the ignored-files list (reason "s") whether or not the run
// stops at errors, unless the job's filter leaves them out anyway.
TEST_F(ListFormatTest, SocketsAndDevicesArePassedOverAndNamed) {
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::string socket_path = path("sub/sock");
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(sock);
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0644), 0);
    std::vector<std::string> named = {"s u pipe", "s u sub/sock"};
    if (::mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        named.insert(named.begin(), "s u null");
    Params p = defaults();
    for (int abort : {0, 1}) {
        SCOPED_TRACE(abort);
        p.numbers[25] = abort;
        ASSERT_EQ(run(p), 0);
        EXPECT_EQ(items().size(), 5u) << vxtest::read_file(list);
        EXPECT_EQ(ignored(), named);
    }
    p.lists[4] = {"sock"};
    ASSERT_EQ(run(p), 0);
    EXPECT_EQ(items().size(), 5u);
    named.pop_back();
    EXPECT_EQ(ignored(), named);
}

// An exclusion with a path, in a list of Unix form: a backslash is part of
// the name it excludes, not a separator.
TEST_F(ListFormatTest, AnExclusionsPathSplitsAtTheListsSeparator) {
    file("sub/a\\b", "x");
    file("sub/b", "x");
    Params p = defaults();
    p.lists[3] = {"sub/a\\b"};
    ASSERT_EQ(run(p), 0);
    std::vector<std::string> names;
    for (const std::string& line : items()) names.push_back(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(std::count(names.begin(), names.end(), "sub/a\\b"), 0) << vxtest::read_file(list);
    EXPECT_EQ(std::count(names.begin(), names.end(), "sub/b"), 1) << vxtest::read_file(list);
}

// Links to directories that stand for directories (mode 2): one to a
// directory of the tree is listed as a directory with what it holds, with
// or without "follow"; one out of the tree, or to a directory that holds
// it, is left out and named (reason "o"), never listed as an empty
// directory.
TEST_F(ListFormatTest, LinksStandingForDirectoriesAreEnteredOrNamed) {
    std::string outside = dir.file("outside");
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    vxtest::write_file(outside + "/o.txt", "o");
    ASSERT_EQ(symlink("sub", path("in_link").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), path("out_link").c_str()), 0);
    ASSERT_EQ(symlink("..", path("sub/up_link").c_str()), 0);
    for (int method : {ML_METHOD_FS, ML_METHOD_UL}) {
        for (int follow : {0, 1}) {
            SCOPED_TRACE(std::to_string(method) + " follow " + std::to_string(follow));
            Params p = defaults();
            p.numbers[16] = 2;
            p.numbers[17] = follow;
            // A user's list names the directory that holds the links.
            bool user_list = method == ML_METHOD_UL;
            if (user_list) {
                vxtest::write_file(dir.file("input"), "sub\na.txt\n");
                p.numbers[24] = ML_METHOD_UL;
                p.strings[201] = dir.file("input");
            }
            ASSERT_EQ(run(p), 0);
            std::vector<std::string> names;
            for (const std::string& line : items()) {
                names.push_back(line.substr(line.rfind(' ') + 1));
                if (names.back() == "in_link") {
                    EXPECT_EQ(line.rfind("d ", 0), 0u) << line;
                }
            }
            std::sort(names.begin(), names.end());
            std::vector<std::string> listed = {"sub", "sub/file.txt"};
            std::vector<std::string> left = {"sub/up_link"};
            std::vector<std::string> named = {"o m sub/up_link"};
            if (!user_list) {
                listed.insert(listed.end(), {"in_link", "in_link/file.txt"});
                left.insert(left.end(), {"out_link", "out_link/o.txt", "in_link/up_link"});
                named.insert(named.begin(), "o m out_link");
            }
            for (const std::string& name : listed)
                EXPECT_TRUE(std::binary_search(names.begin(), names.end(), name)) << name;
            for (const std::string& name : left)
                EXPECT_FALSE(std::binary_search(names.begin(), names.end(), name)) << name;
            std::vector<std::string> found = ignored();
            for (const std::string& name : named)
                EXPECT_NE(std::find(found.begin(), found.end(), name), found.end()) << name;
        }
    }
}

// Links that close a loop: two folders each holding a link to the other,
// and three folders each holding links to the other two. A link is never
// entered when it leads to a folder the walk is in: standing for a
// directory, it is left out and named (reason "o"); followed and kept as
// a link, it is listed as a link and not entered. Each folder is then
// listed once below each link into it, in a walk and in a user's list.
TEST_F(ListFormatTest, LinksThatCloseALoopAreNeverEntered) {
    for (const char* folder : {"two", "two/ma", "two/mb", "three", "three/a", "three/b", "three/c"})
        directory(folder);
    file("two/ma/f.txt", "f");
    file("two/mb/g.txt", "g");
    ASSERT_EQ(symlink("../mb", path("two/ma/ml").c_str()), 0);
    ASSERT_EQ(symlink("../ma", path("two/mb/ml2").c_str()), 0);
    for (const char* from : {"a", "b", "c"}) {
        file(std::string("three/") + from + "/" + from + ".txt", from);
        for (const char* to : {"a", "b", "c"}) {
            if (std::strcmp(from, to) == 0) continue;
            ASSERT_EQ(symlink((std::string("../") + to).c_str(),
                              path(std::string("three/") + from + "/l" + to).c_str()),
                      0);
        }
    }
    vxtest::write_file(dir.file("input"), "three\ntwo\n");
    struct Case {
        int method;
        int dir_links;
        int follow;
    };
    for (const Case& c : {Case{ML_METHOD_FS, 2, 0}, Case{ML_METHOD_FS, 2, 1},
                          Case{ML_METHOD_UL, 2, 0}, Case{ML_METHOD_FS, 1, 1}}) {
        SCOPED_TRACE("method " + std::to_string(c.method) + " dir_links " +
                     std::to_string(c.dir_links) + " follow " + std::to_string(c.follow));
        Params p = defaults();
        p.numbers[16] = c.dir_links;
        p.numbers[17] = c.follow;
        if (c.method == ML_METHOD_UL) {
            p.numbers[24] = ML_METHOD_UL;
            p.strings[201] = dir.file("input");
        }
        ASSERT_EQ(run(p), 0);
        std::map<std::string, char> listed;
        for (const std::string& line : items())
            listed[line.substr(line.rfind(' ') + 1)] = line[0];
        std::vector<std::string> found = ignored();
        bool as_directory = c.dir_links == 2;
        char link = as_directory ? 'd' : 'm';
        std::map<std::string, char> two;
        for (const auto& [name, type] : listed)
            if (name.rfind("two", 0) == 0) two[name] = type;
        std::map<std::string, char> expected = {
            {"two", 'd'},          {"two/ma", 'd'},          {"two/ma/f.txt", 'f'},
            {"two/ma/ml", link},   {"two/ma/ml/g.txt", 'f'}, {"two/mb", 'd'},
            {"two/mb/g.txt", 'f'}, {"two/mb/ml2", link},     {"two/mb/ml2/f.txt", 'f'}};
        if (!as_directory) {
            expected["two/ma/ml/ml2"] = 'm';
            expected["two/mb/ml2/ml"] = 'm';
        }
        EXPECT_EQ(two, expected);
        // Below each of a, b and c: the folder, its two links and the one
        // link of each of those that does not lead back, each with its
        // file; the links leading back (six below each) named, or listed
        // as links.
        size_t three = 0;
        for (const auto& entry : listed) three += entry.first.rfind("three", 0) == 0;
        size_t closing = std::count_if(found.begin(), found.end(), [](const std::string& line) {
            return line.rfind("o m three/", 0) == 0;
        });
        EXPECT_EQ(three, as_directory ? 31u : 49u);
        EXPECT_EQ(closing, as_directory ? 18u : 0u);
        if (as_directory) {
            for (const char* name : {"o m two/ma/ml/ml2", "o m two/mb/ml2/ml", "o m three/a/lb/la",
                                     "o m three/a/lb/lc/lb", "o m three/c/lb/la/lc"})
                EXPECT_EQ(std::count(found.begin(), found.end(), name), 1) << name;
            EXPECT_EQ(found.size(), 20u);
        } else {
            EXPECT_TRUE(found.empty());
        }
    }
    // A list taken as it stands (a cycle's list of changed names is one)
    // that names a link of the loop: what it leads to is listed below it,
    // and the link back is named.
    vxtest::write_file(dir.file("input"), "two/ma/ml\n");
    Params p = defaults();
    p.numbers[16] = 2;
    p.numbers[24] = ML_METHOD_UL_SORTED;
    p.strings[201] = dir.file("input");
    ASSERT_EQ(run(p), 0);
    std::vector<std::string> names;
    for (const std::string& line : items()) names.push_back(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(names, (std::vector<std::string>{"two/ma/ml/g.txt", "two/ma/ml"}));
    EXPECT_EQ(ignored(), (std::vector<std::string>{"o m two/ma/ml/ml2"}));
}

// Links to directories named by a user's list follow the job's setting
// for them as the walk does: "ignore" 0 leaves each out and names it
// (reason "j"), "link" 1 lists the link alone; "directory" 2 lists a link
// into the tree as a directory with what it holds (a list taken as it
// stands too, which names nothing below it), and names one out of it
// (reason "o") without listing anything.
TEST_F(ListFormatTest, LinksToDirectoriesNamedByAUserListFollowTheirSetting) {
    std::string outside = dir.file("outside");
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    vxtest::write_file(outside + "/o.txt", "o");
    ASSERT_EQ(symlink("sub", path("in_link").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), path("out_link").c_str()), 0);
    vxtest::write_file(dir.file("input"), "a.txt\nin_link\nout_link\n");
    for (int method : {ML_METHOD_UL, ML_METHOD_UL_SORTED}) {
        for (int links : {0, 1, 2}) {
            SCOPED_TRACE("method " + std::to_string(method) + " dir_links " +
                         std::to_string(links));
            Params p = defaults();
            p.numbers[16] = links;
            p.numbers[24] = method;
            p.strings[201] = dir.file("input");
            ASSERT_EQ(run(p), 0);
            std::map<std::string, std::string> lines;
            for (const std::string& line : items()) lines[line.substr(line.rfind(' ') + 1)] = line;
            std::vector<std::string> found = ignored();
            bool named = std::find(found.begin(), found.end(), "o m out_link") != found.end();
            EXPECT_EQ(lines.count("out_link/o.txt"), 0u);
            EXPECT_EQ(lines.count("in_link/file.txt"), links == 2 ? 1u : 0u);
            if (links == 2) {
                EXPECT_EQ(lines["in_link"].rfind("d ", 0), 0u) << lines["in_link"];
                EXPECT_EQ(lines.count("out_link"), 0u) << lines["out_link"];
                EXPECT_TRUE(named);
            } else if (links == 1) {
                EXPECT_EQ(lines["in_link"].rfind("m 0 0 ", 0), 0u) << lines["in_link"];
                EXPECT_EQ(lines["out_link"].rfind("m 0 0 ", 0), 0u) << lines["out_link"];
                EXPECT_FALSE(named);
            } else {
                EXPECT_EQ(lines.count("in_link") + lines.count("out_link"), 0u);
                EXPECT_EQ(found, (std::vector<std::string>{"j m in_link", "j m out_link"}));
            }
            EXPECT_EQ(lines.count("a.txt"), 1u);
        }
    }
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
        {"tab\tname", "file name <" + tree + "/tab\\tname> holds a control character"},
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
