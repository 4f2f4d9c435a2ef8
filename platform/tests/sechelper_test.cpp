// The security helper as the job engine runs it: export below a source
// root, import below a target root, its log on standard output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "baselib/nt_security.h"
#include "process_checks.h"
#include "security_helper.h"

namespace {

namespace fs = std::filesystem;

// Makes the missing parent folders. An existing file is emptied but keeps its mode, so tests set
// the mode afterwards.
void write_file(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

// A link gives its own mode, not that of what it points to. A missing path fails the test and
// reads as 0.
mode_t mode_of(const std::string& path) {
    struct stat facts {};
    EXPECT_EQ(::lstat(path.c_str(), &facts), 0) << path;
    return facts.st_mode & 07777;
}

// A file that cannot be opened reads as empty, so the caller's search or comparison fails instead.
std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives "" for a missing attribute, for an empty one and for a value longer than 64 bytes; tests
// that must know whether one exists ask for its size instead. Links are followed.
std::string attribute(const std::string& path, const char* name) {
    std::array<char, 64> value{};
    ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
    return size < 0 ? "" : std::string(value.data(), static_cast<size_t>(size));
}

// Runs the program and gives its log (its standard output).
std::string run(const std::string& mode, const std::string& file, int* code) {
    // The single quotes let paths with spaces through the shell; a path with a single quote in it
    // would end them early.
    std::string command = std::string(UNIXSECHELPER) + " " + mode + " '" + file + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string log;
    std::array<char, 512> buffer{};
    while (pipe && fgets(buffer.data(), buffer.size(), pipe)) log += buffer.data();
    // pclose waits for the program to end, so the files it writes are complete when run returns.
    // If popen failed, the -1 is no normal exit and the code becomes -1 too.
    int status = pipe ? ::pclose(pipe) : -1;
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return log;
}

// Holds a source and a target tree with the same d/f.txt, and a job folder for lists, exported
// files and logs. A test changes the trees, calls pass or run, then checks both the log and the
// target.
class SecurityHelper : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep parallel runs apart; the removal that follows
        // clears what an earlier run with the same id may have left.
        base_ = fs::temp_directory_path() /
                ("sechelper_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base_);
        source_ = base_ + "/source";
        target_ = base_ + "/target";
        write_file(source_ + "/d/f.txt", "f");
        // The modes below differ between the trees, so an import that did nothing would show. The
        // source's 02640 carries a set-group-ID bit for the tests of the mode mask.
        write_file(target_ + "/d/f.txt", "f");
        ::chmod((source_ + "/d").c_str(), 0750);
        ::chmod((source_ + "/d/f.txt").c_str(), 02640);
        ::chmod((target_ + "/d/f.txt").c_str(), 0600);
    }
    void TearDown() override { fs::remove_all(base_); }

    // Writes a job list: header lines, a line of ===, then the names, one to a line. Both
    // arguments are pasted in as they are, so each of their lines must end with a newline. The
    // path is fixed, and a second call replaces the first list.
    std::string list(const std::string& settings, const std::string& names) {
        std::string path = base_ + "/job/work.rpl";
        write_file(path, "source root=" + source_ + "\ntarget root=" + target_ + "\n" + settings +
                             "output file=" + base_ + "/job/out.rpl\nexport log=" + base_ +
                             "/job/local.log\nimport log=" + base_ + "/job/remote.log\n===\n" +
                             names);
        return path;
    }

    // Export and import; the import's log.
    std::string pass(const std::string& settings, const std::string& names) {
        // The export has to succeed, or the import would prove nothing. The import's status is
        // left to the caller, since some tests want it to fail; its exit code is 0 even then.
        int code = -1;
        std::string log = run("-export", list(settings, names), &code);
        EXPECT_EQ(code, 0);
        EXPECT_NE(log.find("status=OK\nEND\n"), std::string::npos) << log;
        log = run("-import", base_ + "/job/out.rpl", &code);
        EXPECT_EQ(code, 0);
        return log;
    }

    std::string base_, source_, target_;
};

TEST_F(SecurityHelper, ModesAndNamedAttributesCrossAndTheMaskCutsSetIdBits) {
    // Without attribute support in the file system only the attribute checks fall away; the modes
    // are still tested.
    bool attributes = ::setxattr((source_ + "/d/f.txt").c_str(), "user.keep", "k", 1, 0) == 0 &&
                      ::setxattr((source_ + "/d/f.txt").c_str(), "user.drop", "x", 1, 0) == 0;
    std::string log = pass(
        "transfer uid=TRUE\ntransfer gid=TRUE\nmode bit mask=ffffffff\n"
        "extended attributes names=keep\n",
        "d\nd/f.txt\n");
    EXPECT_NE(log.find("status=OK\nEND\n"), std::string::npos) << log;
    EXPECT_EQ(mode_of(target_ + "/d"), 0750u);
    EXPECT_EQ(mode_of(target_ + "/d/f.txt"), 02640u);
    if (attributes) {
        EXPECT_EQ(attribute(target_ + "/d/f.txt", "user.keep"), "k");
        EXPECT_EQ(attribute(target_ + "/d/f.txt", "user.drop"), "");
    }

    // A mask without the set-id bits leaves them off.
    ::chmod((target_ + "/d/f.txt").c_str(), 0600);
    // The mask is hexadecimal: 1ff is 0777, so the source's 02640 arrives as 0640.
    pass("mode bit mask=1ff\n", "d/f.txt\n");
    EXPECT_EQ(mode_of(target_ + "/d/f.txt"), 0640u);
}

// A named attribute the source lost goes on the target too; one the job
// does not name stays as the target has it.
TEST_F(SecurityHelper, ANamedAttributeRemovedFromTheSourceGoesOnTheTarget) {
    std::string source = source_ + "/d/f.txt", target = target_ + "/d/f.txt";
    if (::setxattr(source.c_str(), "user.keep", "k", 1, 0) != 0 ||
        ::setxattr(target.c_str(), "user.keep", "old", 3, 0) != 0 ||
        ::setxattr(target.c_str(), "user.mine", "m", 1, 0) != 0)
        GTEST_SKIP() << "no extended attributes here";
    // A name may be listed with or without its "user." prefix: "keep" here stands for user.keep.
    const std::string settings = "extended attributes names=keep,user.gone\n";
    // This one exists on the target alone, so the first pass already has to remove it, while the
    // old value of user.keep is replaced.
    ASSERT_EQ(::setxattr(target.c_str(), "user.gone", "g", 1, 0), 0);
    std::string log = pass(settings, "d/f.txt\n");
    EXPECT_NE(log.find("status=OK\nEND\n"), std::string::npos) << log;
    EXPECT_EQ(attribute(target, "user.keep"), "k");
    EXPECT_EQ(attribute(target, "user.gone"), "");
    // For the second pass the source loses an attribute that the first one carried over. The
    // target must drop it, yet keep user.mine, which is in no list.
    ASSERT_EQ(::removexattr(source.c_str(), "user.keep"), 0);
    log = pass(settings, "d/f.txt\n");
    EXPECT_NE(log.find("status=OK\nEND\n"), std::string::npos) << log;
    EXPECT_EQ(attribute(target, "user.keep"), "");
    EXPECT_EQ(attribute(target, "user.mine"), "m");
}

// The import leaves an item as it is only when the item already holds the
// record: a target that differs from its source in any one part, the part
// no mode bit shows among them, ends as the source.
TEST_F(SecurityHelper, ATargetThatDiffersInOnePartEndsAsTheSource) {
    std::string source = source_ + "/d/f.txt", target = target_ + "/d/f.txt";
    std::string dir = target_ + "/d";
    if (::setxattr(source.c_str(), "user.keep", "k", 1, 0) != 0)
        GTEST_SKIP() << "no extended attributes here";
    // Only the ACL cases depend on the setfacl tool; without it the others still run.
    bool acl_tools = std::system("command -v setfacl >/dev/null") == 0;
    // A null buffer of size 0 asks only for the length, so an attribute with an empty value counts
    // as present. ACLs can be asked for in the same way, under their "system." names.
    auto has = [](const std::string& path, const char* name) {
        return ::lgetxattr(path.c_str(), name, nullptr, 0) >= 0;
    };
    // The attribute and value are put on the target before the command in `change` runs; a null
    // attribute sets none.
    struct Case {
        const char* name;
        bool needs_acl_tools;
        std::string change;  // a shell command, or empty
        const char* attribute;
        const char* value;
    };
    // The access ACL is the part no mode shows: on 0640, nobody:r gives a mask of r--, so the
    // group bits still read 4 and the mode stays the same. An import that compared modes alone
    // would leave the ACL in place.
    const Case cases[] = {
        {"already equal", false, "", "user.keep", "k"},
        {"mode", false, "chmod 0604 '" + target + "'", "user.keep", "k"},
        {"an access ACL of its own", true, "setfacl -m u:nobody:r '" + target + "'", "user.keep",
         "k"},
        {"a default ACL on the directory", true, "setfacl -d -m u::rwx '" + dir + "'", "user.keep",
         "k"},
        {"the value of a named attribute", false, "", "user.keep", "old"},
        {"a named attribute missing", false, "", nullptr, nullptr},
        {"a named attribute the source lacks", false, "", "user.gone", "g"},
    };
    // Each round first brings the target level with the source, then changes the one part the case
    // names, so a failure points at that part.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_acl_tools && !acl_tools) continue;
        ::chmod(dir.c_str(), 0750);
        ::chmod(target.c_str(), 02640);
        // These may be left from the round before. Removing one that is absent fails, which does
        // not matter here.
        for (const char* name : {"user.keep", "user.gone", "system.posix_acl_access"})
            ::removexattr(target.c_str(), name);
        ::removexattr(dir.c_str(), "system.posix_acl_default");
        if (c.attribute) ::setxattr(target.c_str(), c.attribute, c.value, std::strlen(c.value), 0);
        // A case about another attribute still needs user.keep equal to the source's. For
        // user.gone the target then has k and g, and g is the only difference.
        if (std::string(c.attribute ? c.attribute : "") != "user.keep")
            ::setxattr(target.c_str(), "user.keep", "k", 1, 0);
        // The null attribute made the step above set user.keep, so this case takes it away again.
        if (std::string(c.name) == "a named attribute missing")
            ::removexattr(target.c_str(), "user.keep");
        if (!c.change.empty()) {
            ASSERT_EQ(std::system(c.change.c_str()), 0);
        }
        std::string log = pass("extended attributes names=keep,gone\n", "d\nd/f.txt\n");
        // The count takes in items that were already equal, so it is 2 in every case, the first
        // included.
        EXPECT_NE(log.find("imported the security of 2 items"), std::string::npos) << log;
        EXPECT_NE(log.find("status=OK\nEND\n"), std::string::npos) << log;
        EXPECT_EQ(mode_of(target), 02640u);
        EXPECT_EQ(mode_of(dir), 0750u);
        EXPECT_EQ(attribute(target, "user.keep"), "k");
        // Asks for presence, because attribute() would also give "" for one that is there but
        // empty.
        EXPECT_FALSE(has(target, "user.gone"));
        EXPECT_FALSE(has(target, "system.posix_acl_access"));
        EXPECT_FALSE(has(dir, "system.posix_acl_default"));
    }
}

// The kernel sets or removes a "user." attribute only with write
// permission, the owner's too: the job's account, owning the target, gives
// read-only files and folders their named attributes and takes dropped ones
// away, run after run, and a named attribute an item lacks needs nothing.
TEST_F(SecurityHelper, AnOwnerKeepsTheAttributesOfReadOnlyItems) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to import as a second user";
    const std::string file = source_ + "/d/f.txt", dir = source_ + "/d";
    // A trial attribute shows whether the file system takes them. It is removed again, as the
    // first step needs items without any.
    if (::setxattr(file.c_str(), "user.probe", "p", 1, 0) != 0)
        GTEST_SKIP() << "no extended attributes here";
    ::removexattr(file.c_str(), "user.probe");
    // Sets the value on the source's file and folder, or removes it when given null. It returns
    // nothing because ASSERT_ leaves a function with a bare return.
    auto both = [&](const char* value) {
        for (const std::string& item : {file, dir}) {
            if (value)
                ASSERT_EQ(::setxattr(item.c_str(), "user.keep", value, std::strlen(value), 0), 0);
            else
                ASSERT_EQ(::removexattr(item.c_str(), "user.keep"), 0);
        }
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        mode_t file_mode, dir_mode;
        const char* value;  // what the target's items end with
    };
    // The order matters, as each step starts from what the last one left: the second makes the
    // items read-only with an attribute, so the third and fourth must change and remove it on a
    // target that is already 0444 and 0555.
    const Step steps[] = {
        {"no attribute, 0640 becomes 0400", [&] { ::chmod(file.c_str(), 0400); }, 0400, 0750, ""},
        {"read-only items get one",
         [&] {
             both("k");
             ::chmod(file.c_str(), 0444);
             ::chmod(dir.c_str(), 0555);
         },
         0444, 0555, "k"},
        {"its value changes", [&] { both("k2"); }, 0444, 0555, "k2"},
        {"it goes", [&] { both(nullptr); }, 0444, 0555, ""},
    };
    ::chmod(file.c_str(), 0640);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        int code = -1;
        // The export runs as root. Ownership is not transferred, because the import's ordinary
        // account could not give files to another owner.
        std::string log =
            run("-export",
                list("transfer uid=FALSE\ntransfer gid=FALSE\nmode bit mask=ffffffff\n"
                     "extended attributes names=keep\n",
                     "d\nd/f.txt\n"),
                &code);
        ASSERT_NE(log.find("status=OK\nEND\n"), std::string::npos) << log;
        // The import is called as a function here, not run as a program, so that it works under
        // the other account. Its log comes back in a stream and is printed only when the status is
        // not OK.
        EXPECT_TRUE(vxtest::as_unprivileged(target_, [&] {
            std::ostringstream out;
            sechelper::import_security(base_ + "/job/out.rpl", out);
            if (out.str().find("status=OK\nEND\n") != std::string::npos) return true;
            std::fprintf(stderr, "%s", out.str().c_str());
            return false;
        }));
        // Checked after the attribute has been set: if the import lends the owner write permission
        // for that, the mode must be back to the source's by now.
        EXPECT_EQ(mode_of(target_ + "/d/f.txt"), step.file_mode);
        EXPECT_EQ(mode_of(target_ + "/d"), step.dir_mode);
        EXPECT_EQ(attribute(target_ + "/d/f.txt", "user.keep"), step.value);
        EXPECT_EQ(attribute(target_ + "/d", "user.keep"), step.value);
    }
}

// An import told that the owner keeps write (the directories' pass before
// the files) leaves a read-only folder writable by its owner, also where an
// access ACL of its own would give the owner's bits, and files as they
// are; the import after the files gives the folder its mode.
TEST_F(SecurityHelper, AFolderKeepsItsOwnersWriteUntilTheImportAfterItsFiles) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to import as a second user";
    const std::string dir = source_ + "/d", file = source_ + "/d/f.txt";
    // When the ACL cannot be set, only the ACL checks further down are left out. The chmod that
    // follows keeps the entry for nobody and changes the owner, mask and other entries.
    bool acl = std::system(("setfacl -m u:nobody:rx '" + dir + "' 2>/dev/null").c_str()) == 0;
    ::chmod(file.c_str(), 0444);
    ::chmod(dir.c_str(), 0555);
    int code = -1;
    std::string log = run("-export",
                          list("transfer uid=FALSE\ntransfer gid=FALSE\nmode bit mask=ffffffff\n"
                               "extended attributes names=\n",
                               "d\nd/f.txt\n"),
                          &code);
    ASSERT_NE(log.find("status=OK\nEND\n"), std::string::npos) << log;
    std::string keeping = read_whole(base_ + "/job/out.rpl");
    // The search finds the newline before the ===, and + 1 steps past it, so the new line becomes
    // the last of the header. The records stay as exported.
    keeping.insert(keeping.find("\n===\n") + 1, "owner keeps write=TRUE\n");
    write_file(base_ + "/job/keeping.rpl", keeping);
    // Runs an import as the ordinary account and, if given a name, creates that file in the folder
    // right after. This has to happen under that account, since root could write into a read-only
    // folder too.
    auto import = [&](const char* file_name, const char* then_write) {
        return vxtest::as_unprivileged(target_, [&] {
            std::ostringstream out;
            sechelper::import_security(base_ + "/job/" + file_name, out);
            if (out.str().find("status=OK\nEND\n") == std::string::npos) {
                std::fprintf(stderr, "%s", out.str().c_str());
                return false;
            }
            return then_write == nullptr || std::ofstream(target_ + "/d/" + then_write).good();
        });
    };
    ASSERT_TRUE(import("keeping.rpl", "new.txt"));
    // 0555 plus the owner's write bit, 0200, makes 0755. The file stays at 0444, as the setting is
    // for folders only.
    EXPECT_EQ(mode_of(target_ + "/d"), 0755u);
    EXPECT_EQ(mode_of(target_ + "/d/f.txt"), 0444u);
    EXPECT_TRUE(fs::exists(target_ + "/d/new.txt"));
    if (acl) {
        // -c leaves out the comment header and -p the warning about absolute paths, so the text
        // holds just the entries searched for below.
        FILE* shown = ::popen(("getfacl -cp '" + target_ + "/d' 2>/dev/null").c_str(), "r");
        std::array<char, 256> text{};
        std::string acl_text;
        while (shown && fgets(text.data(), text.size(), shown)) acl_text += text.data();
        if (shown) ::pclose(shown);
        // With an ACL the owner's bits come from the user:: entry, so write must show there; the
        // entry for nobody stays as the source has it.
        EXPECT_NE(acl_text.find("user::rwx\n"), std::string::npos) << acl_text;
        EXPECT_NE(acl_text.find("user:nobody:r-x\n"), std::string::npos) << acl_text;
    }
    // The unchanged export, without the extra line, now takes the owner's write away again.
    ASSERT_TRUE(import("out.rpl", nullptr));
    EXPECT_EQ(mode_of(target_ + "/d"), 0555u);
}

TEST_F(SecurityHelper, OwnershipCrossesOnlyWhenTransferred) {
    if (::geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
    const uid_t other = 65534;
    // The target's file was made by root, so the two trees differ in owner and group.
    ASSERT_EQ(::chown((source_ + "/d/f.txt").c_str(), other, other), 0);
    pass("transfer uid=FALSE\ntransfer gid=FALSE\n", "d/f.txt\n");
    struct stat facts {};
    ASSERT_EQ(::stat((target_ + "/d/f.txt").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_uid, 0u);
    EXPECT_EQ(facts.st_gid, 0u);
    // Same source, same target: only the two settings differ from the first pass, so they alone
    // account for the change of owner.
    pass("transfer uid=TRUE\ntransfer gid=TRUE\n", "d/f.txt\n");
    ASSERT_EQ(::stat((target_ + "/d/f.txt").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_uid, other);
    EXPECT_EQ(facts.st_gid, other);
}

TEST_F(SecurityHelper, ALinkInTheTargetTreeIsNeverFollowed) {
    std::string outside = base_ + "/outside";
    write_file(outside + "/f.txt", "o");
    ::chmod((outside + "/f.txt").c_str(), 0600);
    // With d replaced by a link, target/d/f.txt resolves to the file outside the tree, which a
    // plain chmod by path would change.
    fs::remove_all(target_ + "/d");
    fs::create_directory_symlink(outside, target_ + "/d");
    std::string log = pass("", "d/f.txt\n");
    EXPECT_EQ(mode_of(outside + "/f.txt"), 0600u);
    // The item's own failure: the log says the rest was done.
    EXPECT_NE(log.find("items not set=1\nstatus=ERROR\ncannot reach <d>"), std::string::npos)
        << log;
    // Even a failed run closes its log with END, so a reader can tell a finished log from one that
    // broke off.
    EXPECT_EQ(log.substr(log.size() - 4), "END\n");
}

// Links in the list (to a file, dangling) carry nothing and pass: the one
// on the target keeps pointing where it did, and what it points to is not
// touched.
TEST_F(SecurityHelper, LinksInTheListAreLeftAlone) {
    std::string outside = base_ + "/outside.txt";
    write_file(outside, "o");
    ::chmod(outside.c_str(), 0600);
    // The names contain spaces, so a name has to be taken up to the end of its line.
    fs::create_symlink("f.txt", source_ + "/d/to file");
    fs::create_symlink("nothing here", source_ + "/d/dangling");
    // The link on the target points somewhere other than the source's, so an import that rewrote
    // it or followed it would show.
    fs::create_symlink(outside, target_ + "/d/to file");
    fs::create_symlink("nothing here", target_ + "/d/dangling");
    // The ordinary file comes last, which shows that the links before it do not stop the list.
    std::string log = pass("mode bit mask=ffffffff\n", "d/to file\nd/dangling\nd/f.txt\n");
    EXPECT_NE(log.find("status=OK\nEND\n"), std::string::npos) << log;
    EXPECT_EQ(mode_of(outside), 0600u);
    EXPECT_EQ(mode_of(target_ + "/d/f.txt"), 02640u);
    EXPECT_EQ(fs::read_symlink(target_ + "/d/to file"), outside);
}

// A job that follows links sends a copy of what a link points to: the
// copy gets that file's or folder's mode, ACLs and named attributes. A
// link of a kind the job does not follow, or one to nothing, carries none.
TEST_F(SecurityHelper, AFollowedLinksCopyCarriesWhatItPointsTo) {
    bool acl_tools = std::system("command -v setfacl >/dev/null") == 0;
    // The folder e is not in the list itself; its security can reach the target only by way of the
    // link "to dir".
    std::string pointed_file = source_ + "/d/f.txt", pointed_dir = source_ + "/e";
    fs::create_directories(pointed_dir);
    ::chmod(pointed_dir.c_str(), 0751);
    ::setxattr(pointed_file.c_str(), "user.keep", "k", 1, 0);
    if (acl_tools) {
        // The file gets an access ACL and the folder a default ACL, so both kinds have to cross by
        // way of a link.
        std::string command = "setfacl -m u:nobody:r '" + pointed_file +
                              "' && setfacl -d -m u:nobody:rx '" + pointed_dir + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    fs::create_symlink("d/f.txt", source_ + "/to file");
    fs::create_directory_symlink("e", source_ + "/to dir");
    fs::create_symlink("nothing here", source_ + "/dangling");
    // On the target these names are a real file and a real folder, the copies a job that follows
    // links would have sent.
    const std::string copy_file = target_ + "/to file", copy_dir = target_ + "/to dir";
    auto has = [](const std::string& path, const char* name) {
        return ::getxattr(path.c_str(), name, nullptr, 0) >= 0;
    };
    // In this table 2 means that the links of that kind are followed. With 0, with 1 or without
    // the setting the copy keeps its own security.
    struct Case {
        const char* settings;
        bool file_carried, dir_carried;
    } cases[] = {
        {"links to files=2\nlinks to directories=2\n", true, true},
        {"links to files=2\nlinks to directories=0\n", true, false},
        {"links to files=1\nlinks to directories=2\n", false, true},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        // The copies are made anew each round, or modes and ACLs carried in an earlier one would
        // pass for this round's. Their 0600 and 0700 are what remains when nothing is carried.
        fs::remove_all(copy_file);
        fs::remove_all(copy_dir);
        write_file(copy_file, "f");
        ::chmod(copy_file.c_str(), 0600);
        fs::create_directories(copy_dir);
        ::chmod(copy_dir.c_str(), 0700);
        std::string log = pass(std::string(c.settings) + "extended attributes names=keep\n",
                               "to dir\nto file\ndangling\n");
        EXPECT_NE(log.find("status=OK\nEND\n"), std::string::npos) << log;
        EXPECT_EQ(mode_of(copy_file), c.file_carried ? 02640u : 0600u);
        EXPECT_EQ(mode_of(copy_dir), c.dir_carried ? 0751u : 0700u);
        EXPECT_EQ(attribute(copy_file, "user.keep"), c.file_carried ? "k" : "");
        if (acl_tools) {
            EXPECT_EQ(has(copy_file, "system.posix_acl_access"), c.file_carried);
            EXPECT_EQ(has(copy_dir, "system.posix_acl_default"), c.dir_carried);
        }
        // Exporting through the link must leave the source as it was: the link is still a link,
        // and its file has the same mode.
        EXPECT_TRUE(fs::is_symlink(source_ + "/to file"));
        EXPECT_EQ(mode_of(pointed_file), 02640u);
    }
}

// A source that changes while the job runs: an item gone from the source
// before the export, or never sent to the target, is passed over, and the
// others cross. A missing folder on the way counts as gone too; a source
// root that is not there is a failure.
TEST_F(SecurityHelper, ItemsThatAreGoneArePassedOver) {
    // sent.txt is in both trees, e and unsent.txt in the source alone, gone.txt and the folder x
    // in neither.
    write_file(source_ + "/d/sent.txt", "s");
    write_file(source_ + "/e/unsent.txt", "u");
    ::chmod((source_ + "/d/sent.txt").c_str(), 0604);
    write_file(target_ + "/d/sent.txt", "s");
    ::chmod((target_ + "/d/sent.txt").c_str(), 0600);
    int code = -1;
    // Six names are listed. gone.txt and x/y.txt are missing here, which leaves four records; of
    // those, e and e/unsent.txt are missing on the target, so the import passes over two as well.
    std::string log =
        run("-export", list("", "d\nd/gone.txt\nd/sent.txt\ne\ne/unsent.txt\nx/y.txt\n"), &code);
    EXPECT_NE(log.find("status=OK\n"), std::string::npos) << log;
    EXPECT_NE(log.find("2 items no longer in the source were passed over"), std::string::npos)
        << log;
    log = run("-import", base_ + "/job/out.rpl", &code);
    EXPECT_NE(log.find("status=OK\n"), std::string::npos) << log;
    EXPECT_NE(log.find("2 items not on the target were passed over"), std::string::npos) << log;
    EXPECT_EQ(mode_of(target_ + "/d/sent.txt"), 0604u);

    fs::remove_all(source_);
    log = run("-export", list("", "d/f.txt\n"), &code);
    EXPECT_NE(log.find("status=ERROR\ncannot reach the source root"), std::string::npos) << log;
    // The "items not set" line belongs to failures of single items. Its absence tells the caller
    // that nothing at all was done.
    EXPECT_EQ(log.find("items not set="), std::string::npos) << "a failure of the whole: " << log;
}

// A long list is shared out in parts: every item is done once, the records
// keep the list's order, and the counts and failures of all parts are told.
TEST_F(SecurityHelper, ALongListIsDoneWholeAndInOrder) {
    const int count = 4999;
    // `names` is the list handed in, `order` the item lines expected back, which lack the two
    // missing files.
    std::string names, order;
    for (int i = 0; i < count; ++i) {
        std::string name = "m" + std::to_string(i / 700) + "/f" + std::to_string(i);
        names += name + "\n";
        if (i == 1234 || i == 3777) continue;  // gone from the source
        order += "item=" + name + "\n";
        // The source modes set below vary the group digit with i: for i = 5 it is 0600 | 050, so
        // 0650. A record given to the wrong item would then usually show.
        write_file(source_ + "/" + name, "");
        write_file(target_ + "/" + name, "");
        ::chmod((source_ + "/" + name).c_str(), 0600 | (i % 8) * 010);
        ::chmod((target_ + "/" + name).c_str(), 0600);
    }
    // Put after the first line end past the middle, so the refused name falls inside the list,
    // with good items before and after it.
    names.insert(names.find('\n', names.size() / 2) + 1, "../out\n");
    int code = -1;
    std::string log = run("-export", list("", names), &code);
    // 4999 names less the two without a file is 4997; the refused name counts as a failure and not
    // as an item.
    EXPECT_NE(log.find("exported the security of 4997 items"), std::string::npos)
        << log.substr(0, 300);
    EXPECT_NE(log.find("2 items no longer in the source"), std::string::npos);
    EXPECT_NE(log.find("items not set=1\nstatus=ERROR\nrefused item <../out>"), std::string::npos);
    std::string exported = read_whole(base_ + "/job/out.rpl"), items;
    // Gathers the item lines in file order. The header's "item count=" does not match, because no
    // equals sign follows "item" directly.
    for (size_t at = exported.find("item="); at != std::string::npos;
         at = exported.find("item=", at + 1))
        items += exported.substr(at, exported.find('\n', at) + 1 - at);
    // Compared through EXPECT_TRUE so that a failure prints the message instead of two texts of
    // thousands of lines.
    EXPECT_TRUE(items == order) << "the records are not in the list's order";
    log = run("-import", base_ + "/job/out.rpl", &code);
    EXPECT_NE(log.find("imported the security of 4997 items"), std::string::npos)
        << log.substr(0, 300);
    // Every seventh item is enough: 7 and 8 have no common factor, so the sample still meets all
    // eight modes.
    for (int i = 0; i < count; i += 7) {
        if (i == 1234 || i == 3777) continue;
        std::string name = "/m" + std::to_string(i / 700) + "/f" + std::to_string(i);
        EXPECT_EQ(mode_of(target_ + name), 0600u | (i % 8) * 010) << name;
    }
}

TEST_F(SecurityHelper, BadListsAndNamesEndInAFailingStatus) {
    struct Case {
        const char* name;
        std::string list_text;
        const char* reason;
    };
    // A case with its own text replaces the whole list file. One without it keeps a sound header
    // and fails by its item name alone.
    const Case cases[] = {
        {"no header end", "source root=/\noutput file=" + base_ + "/o\n", "no header end"},
        {"climbing name", "", "refused item <../x>"},
        {"absolute name", "", "refused item </etc/passwd>"},
        {"bad mask", "mode bit mask=zz\n===\n", "bad value <zz>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called for each case, as it also makes the job folder and gives the path that the case's
        // own text may then overwrite.
        std::string path =
            list("", std::string(c.name) == "climbing name" ? "../x\n" : "/etc/passwd\n");
        if (!c.list_text.empty()) write_file(path, c.list_text);
        int code = -1;
        std::string log = run("-export", path, &code);
        // Bad input does not show in the exit code, only in the status line, so callers have to
        // read the log.
        EXPECT_EQ(code, 0);
        EXPECT_NE(log.find("status=ERROR\n"), std::string::npos) << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        EXPECT_EQ(log.substr(log.size() - 4), "END\n");
    }
}

// The exported file comes from the source host: lines of another form,
// short ones among them, end the import with a message, never an abort.
TEST_F(SecurityHelper, ACorruptExportedFileIsRefused) {
    struct Case {
        const char* name;
        const char* items;
        const char* reason;
    };
    // The message quotes the line where a pair of item and record breaks off. When the record line
    // is the bad one, it quotes the item line before it, which tells the user which item is meant.
    const Case cases[] = {
        {"short item line", "x\nrecord=00\n", "is corrupt near <x>"},
        {"empty item line", "\nrecord=00\n", "is corrupt near <>"},
        {"short record line", "item=d/f.txt\nrec\n", "is corrupt near <item=d/f.txt>"},
        {"record not hex", "item=d/f.txt\nrecord=zz\n", "is corrupt near <item=d/f.txt>"},
        {"bad record", "item=d/f.txt\nrecord=0000\n", "holds a bad record for <d/f.txt>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = base_ + "/job/in.rpl";
        // The header gives no item count, so it is the form of the lines that gets the file
        // refused, not a wrong count.
        write_file(path, "target root=" + target_ + "\n===\n" + c.items);
        int code = -1;
        std::string log = run("-import", path, &code);
        EXPECT_EQ(code, 0);
        EXPECT_NE(log.find("status=ERROR\n"), std::string::npos) << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        EXPECT_EQ(mode_of(target_ + "/d/f.txt"), 0600) << "nothing applied";
    }
}

// A list or an exported file that says how many items it holds is refused
// when a crash or a power loss cut it short, before anything is set: at a
// line's end, inside the last line, or one byte short. One whose writer
// did not count its items is read to its end as before.
TEST_F(SecurityHelper, ACountedListCutShortIsRefused) {
    write_file(source_ + "/d/g.txt", "g");
    write_file(target_ + "/d/g.txt", "g");
    ::chmod((source_ + "/d/g.txt").c_str(), 0644);
    ::chmod((target_ + "/d/g.txt").c_str(), 0600);
    const std::string names = "d\nd/f.txt\nd/g.txt\n";
    // Gives three shortened copies of a text. With d/g.txt as the last line, one byte less loses
    // only the newline, and three less leave d/g.t, which looks like a name. The last copy stops
    // where the second item begins, so its lines are whole and only the count gives it away.
    auto cuts = [](const std::string& text, size_t second_item) {
        return std::vector<std::pair<const char*, std::string>>{
            {"one byte short", text.substr(0, text.size() - 1)},
            {"inside its last line", text.substr(0, text.size() - 3)},
            {"at a line's end", text.substr(0, second_item)},
        };
    };
    std::string whole = read_whole(list("mode bit mask=ffffffff\nitem count=3\n", names));
    for (const auto& [name, text] : cuts(whole, whole.find("d/f.txt\n"))) {
        SCOPED_TRACE(std::string("list ") + name);
        write_file(base_ + "/job/work.rpl", text);
        int code = -1;
        std::string log = run("-export", base_ + "/job/work.rpl", &code);
        EXPECT_NE(log.find("status=ERROR\n"), std::string::npos) << log;
        EXPECT_NE(log.find("is cut short"), std::string::npos) << log;
    }
    std::string uncounted = read_whole(list("mode bit mask=ffffffff\n", names));
    // The cut falls at a line's end here too, leaving d and d/f.txt. Without a count that is a
    // valid shorter list, so the export succeeds.
    write_file(base_ + "/job/work.rpl", uncounted.substr(0, uncounted.find("d/g.txt")));
    int code = -1;
    EXPECT_NE(run("-export", base_ + "/job/work.rpl", &code).find("status=OK\n"),
              std::string::npos);

    pass("mode bit mask=ffffffff\n", names);
    std::string exported = read_whole(base_ + "/job/out.rpl");
    // The list passed in had no count; the export adds one of its own, so its file is protected
    // either way.
    ASSERT_NE(exported.find("item count=3\n===\n"), std::string::npos) << exported;
    ::chmod((target_ + "/d/f.txt").c_str(), 0600);
    ::chmod((target_ + "/d/g.txt").c_str(), 0600);
    // The pass above gave the files their source modes; they were put back to 0600 so that a
    // record applied from a cut file would show.
    for (const auto& [name, text] : cuts(exported, exported.find("item=d/f.txt\n"))) {
        SCOPED_TRACE(std::string("exported file ") + name);
        write_file(base_ + "/job/in.rpl", text);
        std::string log = run("-import", base_ + "/job/in.rpl", &code);
        EXPECT_NE(log.find("status=ERROR\n"), std::string::npos) << log;
        EXPECT_EQ(mode_of(target_ + "/d/f.txt"), 0600) << "nothing applied";
        EXPECT_EQ(mode_of(target_ + "/d/g.txt"), 0600) << "nothing applied";
    }
}

// A tree of more items than the helper takes at a time, names with odd
// bytes among them: the exported file is the one the format gives (its
// head, its count, one record per item in the list's order), and one
// damaged or cut short at its very end sets nothing anywhere.
TEST_F(SecurityHelper, ATreeOfManyBatchesCrossesWholeOrNotAtAll) {
    // Some of these look like lines of the format itself, others hold control bytes or bytes that
    // are not valid UTF-8. None holds a newline, which separates the names in the list.
    const std::vector<std::string> odd = {
        "sp ace", " lead",     "trail ", "cr\r",     "\x01\x7f", "\xff\xfe",
        "item=x", "record=00", "a=b",    "back\\sl", "%41",      "\xc3\xbcn\xc3\xaf",
    };
    std::vector<std::string> names;
    // 20000 files at 1500 to a folder make 14 folders, t0 to t13. Each folder is listed just
    // before its first file.
    for (int i = 0; i < 20000; ++i) {
        std::string dir = "t" + std::to_string(i / 1500);
        if (i % 1500 == 0) names.push_back(dir);
        // Every 997th file gets an odd name, 21 in all, so each of the twelve is used at least
        // once. The number at the end keeps names unique: i = 997 gives " lead997".
        names.push_back(dir + "/" + (i % 997 == 0 ? odd[(i / 997) % odd.size()] : "f") +
                        std::to_string(i));
    }
    // Kept last on purpose: it gets no entry in `modes`, and the loop at the end pairs modes[i]
    // with names[i].
    names.push_back("t0/gone");
    std::string text, expected;
    size_t exported = 0;
    std::vector<mode_t> modes;
    for (const std::string& name : names) {
        text += name + "\n";
        if (name == "t0/gone") continue;
        // Only the folders are listed without a slash.
        bool dir = name.find('/') == std::string::npos;
        for (const std::string& root : {source_, target_}) {
            std::string path = root + "/" + name;
            if (dir)
                fs::create_directories(path);
            else
                write_file(path, "");
        }
        // Folders get 0750, against 0755 on the target. Files run through eight group digits, so
        // neighbouring records differ.
        modes.push_back(dir ? 0750 : 0600 | (exported % 8) * 010);
        ::chmod((source_ + "/" + name).c_str(), modes.back());
        ::chmod((target_ + "/" + name).c_str(), dir ? 0755 : 0600);
        void* data = nullptr;
        int32_t length = 0;
        // Read only after the source's chmod, so that the record holds the final mode. The caller
        // owns the buffer and frees it once it is written out as hex.
        ASSERT_TRUE(gf_get_nt_file_security((source_ + "/" + name).c_str(), &data, &length, 1));
        std::string record;
        for (int32_t i = 0; i < length; ++i) {
            char pair[3];
            // The cast keeps bytes from 0x80 up from being widened as negative numbers, which
            // would print more than two digits. The buffer holds two digits and the closing NUL.
            std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char*>(data)[i]);
            record += pair;
        }
        gf_free_nt_file_sec_desc(data);
        expected += "item=" + name + "\nrecord=" + record + "\n";
        ++exported;
    }
    // The head is put in front last, because the count is known only now: 14 folders and 20000
    // files make 20014. The two transfer lines appear although the list did not set them.
    expected = "target root=" + target_ +
               "\ntransfer uid=TRUE\ntransfer gid=TRUE\nmode bit mask=7777\nextended attributes "
               "names=\nimport log=" +
               base_ + "/job/remote.log\nitem count=" + std::to_string(exported) + "\n===\n" +
               expected;
    int code = -1;
    std::string log = run("-export", list("mode bit mask=7777\n", text), &code);
    EXPECT_NE(log.find("status=OK\nEND\n"), std::string::npos) << log;
    const std::string file = base_ + "/job/out.rpl";
    std::string whole = read_whole(file);
    ASSERT_TRUE(whole == expected) << "the exported file differs from the format's";
    // Temporary files beside the output must be gone once the export has finished.
    EXPECT_FALSE(fs::exists(file + ".tmp") || fs::exists(file + ".items.tmp"));

    // Returns the first name whose mode is no longer the one set up above, or an empty string; a
    // failure thus names the item that was changed.
    auto untouched = [&] {
        for (const std::string& name : names)
            if (name != "t0/gone" && mode_of(target_ + "/" + name) !=
                                         (name.find('/') == std::string::npos ? 0755u : 0600u))
                return name;
        return std::string();
    };
    size_t last = whole.rfind("record=");
    // The damage is at the very end, so an import that set items while still reading would have
    // changed thousands before noticing. Cutting five characters takes the newline and four hex
    // digits, two whole bytes, so the line still looks well formed. With the last item gone, only
    // the count is wrong.
    const std::pair<const char*, std::string> damaged[] = {
        {"last record not hex", whole.substr(0, last) + "record=zz\n"},
        {"last record cut", whole.substr(0, whole.size() - 5) + "\n"},
        {"last item gone", whole.substr(0, whole.rfind("item="))},
        {"one byte short", whole.substr(0, whole.size() - 1)},
    };
    for (const auto& [name, damage] : damaged) {
        SCOPED_TRACE(name);
        write_file(base_ + "/job/in.rpl", damage);
        log = run("-import", base_ + "/job/in.rpl", &code);
        EXPECT_NE(log.find("status=ERROR\n"), std::string::npos) << log.substr(0, 300);
        EXPECT_EQ(untouched(), "") << "an item was set from a damaged file";
    }
    // The good file is imported last, since it changes the modes that untouched() compares with.
    log = run("-import", file, &code);
    EXPECT_NE(log.find("imported the security of " + std::to_string(exported) + " items"),
              std::string::npos)
        << log.substr(0, 300);
    EXPECT_NE(log.find("status=OK\nEND\n"), std::string::npos) << log.substr(0, 300);
    for (size_t i = 0; i < modes.size(); ++i)
        EXPECT_EQ(mode_of(target_ + "/" + names[i]), modes[i]) << names[i];
}

// A NUL in an item's name would cut it short where the system takes it,
// and another item would get the record.
TEST_F(SecurityHelper, ANameWithANulIsRefused) {
    // Starts from a sound exported file, so the inserted bytes are the only thing wrong with it.
    pass("mode bit mask=7777\n", "d/f.txt\n");
    std::string file = base_ + "/job/out.rpl";
    std::string text = read_whole(file);
    size_t item = text.find("item=d/f.txt\n");
    ASSERT_NE(item, std::string::npos) << text;
    // The length has to be given, or the string would end at its first byte and nothing would be
    // inserted. Read as a C string, the new name is still d/f.txt, which exists on the target.
    text.insert(item + std::strlen("item=d/f.txt"), std::string("\0x", 2));
    write_file(file, text);
    ::chmod((target_ + "/d/f.txt").c_str(), 0600);
    int code = -1;
    std::string log = run("-import", file, &code);
    EXPECT_NE(log.find("status=ERROR\n"), std::string::npos) << log;
    // No closing bracket is searched for, because the refused name goes on after these characters.
    EXPECT_NE(log.find("refused item <d/f.txt"), std::string::npos) << log;
    EXPECT_EQ(mode_of(target_ + "/d/f.txt"), 0600) << "no record applied to another item";
}

TEST(SecurityHelperNames, RelativeNamesOnly) {
    struct Case {
        std::string name;
        bool good;
    };
    // An empty element is refused wherever it falls, as in a//b, a/ or /a, and so are whole
    // elements of . and .. while .x is an ordinary name. The strings with a NUL are given their
    // length, or they would end before it.
    const Case cases[] = {{"a", true},
                          {"a/b.c", true},
                          {"a/./b", false},
                          {"a/../b", false},
                          {"/a", false},
                          {"", false},
                          {"a//b", false},
                          {"a/", false},
                          {"..", false},
                          {".x/y", true},
                          {std::string("d\0x", 3), false},
                          {std::string("\0", 1), false}};
    for (const Case& c : cases) {
        std::vector<std::string> elements;
        EXPECT_EQ(sechelper::relative_elements(c.name, &elements), c.good) << c.name;
    }
}

}  // namespace
