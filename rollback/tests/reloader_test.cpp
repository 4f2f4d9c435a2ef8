// The reloader as a rollback runs it: recordings made by the real recorder
// for runs of a job, a reloadr.cf, and the target tree afterwards, its
// exit file and its report.
#include "reloader.h"

#include <baselib.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <keytables.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "recordings.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Follows links, and gives an empty string for a path that cannot be opened; contents_at() below
// is for tests that must tell the two apart.
std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file's contents, or "-" when nothing is at its name.
std::string contents_at(const fs::path& path) {
    // symlink_status looks at the name itself, so a link that leads nowhere counts as present and
    // gives "" rather than "-".
    return fs::exists(fs::symlink_status(path)) ? read_file(path) : "-";
}

// Writing over an existing file keeps that file, and with it its mode, owner, ACL and attributes.
// A test that wants a fresh file has to remove the old one first.
void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// The argument stands in single quotes, so double quotes inside it reach the program as part of
// the argument. A program ended by a signal gives -1.
int run_program(const std::string& program, const std::string& argument) {
    std::string command = program + " '" + argument + "'";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "DDMMYYYYHHMMSS" in local time, as a rollback job gives its point.
std::string point(time_t when) {
    char text[32] = "";
    struct tm local {};
    // The point has to be in local time because the reloader reads it so. 15 June 2026, 13:45:00
    // becomes "15062026134500".
    localtime_r(&when, &local);
    strftime(text, sizeof text, "%d%m%Y%H%M%S", &local);
    return text;
}

// The POSIX ACL in the kernel's extended-attribute form: owner rw-, a named
// user (65534) with the given permissions, group r--, mask rw-, others ---.
std::string acl_naming_nobody(uint16_t permissions) {
    std::string data;
    // Appends the low bytes of a value, lowest first, whatever the machine's byte order: put(2, 4)
    // gives 02 00 00 00.
    auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) data.push_back(static_cast<char>(value >> (8 * i)));
    };
    put(2, 4);
    // The kernel accepts the entries only in this order of tags: owner, named users, group, mask,
    // others. The version above takes 4 bytes and each entry 8, which makes 44 bytes in all.
    const uint16_t entries[][2] = {{0x01, 6}, {0x02, permissions}, {0x04, 4}, {0x10, 6}, {0x20, 0}};
    for (const auto& entry : entries) {
        put(entry[0], 2);
        put(entry[1], 2);
        // Only the entry for a named user carries an id; the others hold the value for "no id",
        // all bits set.
        put(entry[0] == 0x02 ? 65534 : 0xFFFFFFFFu, 4);
    }
    return data;
}

// Lists the attributes of the item itself, not of what a link leads to, as one string of names and
// values. ACLs are among them, as the kernel shows them as "system." attributes.
std::string attribute_text(const fs::path& path) {
    std::string names(4096, '\0'), text;
    ssize_t size = llistxattr(path.c_str(), names.data(), names.size());
    names.resize(size > 0 ? static_cast<size_t>(size) : 0);
    std::vector<std::string> sorted;
    // The names lie one after another, each ended by a zero byte: for "user.a" and "user.b" the
    // positions are 0, 7 and then 14, the size, which ends the loop. As the list was cut to the
    // size returned, find meets a zero byte each time; npos + 1 would be 0 and start the loop
    // again.
    for (size_t at = 0; at < names.size(); at = names.find('\0', at) + 1)
        sorted.emplace_back(names.c_str() + at);
    // The kernel promises no order, and two equal sets of attributes must give equal strings.
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& name : sorted) {
        // 65536 bytes is the largest value Linux allows for an attribute, so one call is enough
        // and no value is cut.
        std::string value(65536, '\0');
        ssize_t length = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        value.resize(length > 0 ? static_cast<size_t>(length) : 0);
        text += " " + name + "=" + value;
    }
    return text;
}

// Every item of a tree, the root among them, with what a rollback gives
// back: kind, mode, owner and group, modification time to the nanosecond,
// ACLs and extended attributes, and a file's contents.
std::map<std::string, std::string> tree_facts(const fs::path& root) {
    std::map<std::string, std::string> facts;
    auto describe = [&](const fs::path& path) {
        struct stat status {};
        lstat(path.c_str(), &status);
        std::ostringstream text;
        // The mask keeps the file type along with the permission bits, so a plain file of mode
        // 0640 shows as 100640 and a file turned into a directory would be noticed. Access and
        // change times are left out: reading a file can move the first, and no call can set the
        // second.
        text << std::oct << (status.st_mode & 0177777) << std::dec << " " << status.st_uid << ":"
             << status.st_gid << " " << status.st_mtim.tv_sec << "." << status.st_mtim.tv_nsec
             << attribute_text(path);
        // Only plain files are read: opening a pipe could wait for ever, and a link would give the
        // contents of another item.
        if (S_ISREG(status.st_mode)) text << " <" << read_file(path) << ">";
        facts[fs::relative(path, root).string()] = text.str();
    };
    // The iterator below yields what is in the root but not the root, which is added here under
    // the name ".". The iterator does not enter linked directories.
    describe(root);
    for (const auto& entry : fs::recursive_directory_iterator(root)) describe(entry.path());
    return facts;
}

// Returns an empty string when both trees agree. A test compares the result with "", so a failure
// prints the items that differ instead of two whole trees.
std::string differences(const std::map<std::string, std::string>& expected,
                        const std::map<std::string, std::string>& found) {
    std::string text;
    for (const auto& [name, facts] : expected) {
        auto at = found.find(name);
        if (at == found.end())
            text += name + ": missing\n";
        else if (at->second != facts)
            text += name + ": " + at->second + "\n  expected " + facts + "\n";
    }
    // The loop above goes through the expected names only; this one finds items that should have
    // gone.
    for (const auto& [name, facts] : found)
        if (expected.count(name) == 0) text += name + ": not expected\n";
    return text;
}

// Changes the modification time alone: UTIME_OMIT leaves the access time, and a link's own time is
// set rather than that of its target.
void set_mtime(const fs::path& path, time_t seconds, long nanoseconds) {
    timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// A test builds the target with write_file, calls run_job for each run and then reload for a
// rollback. All runs are recorded below the same kUnique directory, and that directory is what a
// test gives the reloader as the location.
class Reloader : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vx-reloader-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        target_ = root_ / "target";
        records_ = root_ / "records";
        work_ = root_ / "rollback";
        fs::create_directories(work_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // One run of a job: the recorder packs what the run's lists replace or
    // delete, then the run changes the target as the lists say.
    using Files = std::vector<std::pair<std::string, std::string>>;
    // The start time is given, not measured, so a test can place runs hours apart. Permission
    // lines are only listed for the recorder; the test makes those changes itself after this call,
    // since the recorder has to see the state before them.
    void run_job(const std::string& job_id, int type, time_t started, const Files& replaced,
                 const std::vector<std::string>& deleted, const Files& added = {},
                 const std::vector<std::string>& made_dirs = {},
                 const std::vector<std::string>& permission_lines = {}) {
        // Each run has a directory of its own, so the lists and reports of earlier runs are not
        // written over.
        fs::path job = root_ / ("run-" + std::to_string(++runs_));
        fs::create_directories(job);
        std::string source_list, target_list;
        // The size in the list is always 1, whatever the file holds. What is packed does not
        // depend on it: the 100000 bytes of dir/b.bin come back whole from a line that says 1.
        for (const auto& [name, contents] : replaced) source_list += "R F 1 " + name + "\n";
        for (const auto& [name, contents] : added) source_list += "T F 1 " + name + "\n";
        for (const std::string& dir : made_dirs) source_list += "T D 0 " + dir + "\n";
        for (const std::string& line : permission_lines) source_list += line + "\n";
        for (const std::string& name : deleted) target_list += "B F 1 " + name + "\n";
        write_file(job / "source_action.rpl", source_list);
        write_file(job / "target_action.rpl", target_list);
        conf_handle* file = nullptr;
        std::string path = (job / "recorder_parms.rpl").string();
        // Field 5 is the start of the run, the time a rollback point is compared with.
        ASSERT_TRUE(conf_allocate_handle(&file) &&
                    conf_set_table(file, GetRolbckRecTable(), GetRolbckRecNum()) &&
                    conf_set_int_field_by_const(file, 1, 1) &&
                    conf_set_string_field_by_const(file, 2, job.c_str()) &&
                    conf_set_string_field_by_const(file, 3, records_.c_str()) &&
                    conf_set_string_field_by_const(file, 4, job_id.c_str()) &&
                    conf_set_int_field_by_const(file, 5, static_cast<int32_t>(started)) &&
                    conf_set_string_field_by_const(file, 13, target_.c_str()) &&
                    conf_set_int_field_by_const(file, 16, type) &&
                    conf_set_string_field_by_const(file, 17, kUnique) &&
                    conf_write(file, path.c_str()));
        conf_free_handle(&file);
        // The recorder has to finish before the lines below touch the target, or it would pack the
        // new contents. An ASSERT here leaves run_job only; the calling test goes on with the
        // failure noted.
        ASSERT_EQ(run_program(CHANGELOGGER, path), 0) << read_file(job / "recorder_report.log");
        for (const auto& [name, contents] : replaced) write_file(target_ / name, contents);
        for (const std::string& name : deleted) fs::remove(target_ / name);
        for (const auto& [name, contents] : added) write_file(target_ / name, contents);
        for (const std::string& dir : made_dirs) fs::create_directories(target_ / dir);
    }

    // reloadr.cf as edgerevert writes it; the reloader's exit status.
    int reload(const std::string& when, const fs::path& location, int version = 1,
               const std::string& target = "", int reloading_type = 0) {
        std::string path = reload_params(when, location, version, target, reloading_type);
        // The double quotes are part of the argument the reloader gets, so it has to take a path
        // wrapped in them. The test of a killed reloader passes the path bare, so both forms are
        // covered.
        return run_program(RESTORER, "\"" + path + "\"");
    }
    std::string reload_params(const std::string& when, const fs::path& location, int version = 1,
                              const std::string& target = "", int reloading_type = 0) {
        conf_handle* file = nullptr;
        std::string path = (work_ / "reloadr.cf").string();
        // An empty target stands for the fixture's own, so only tests of the target field have to
        // name one.
        std::string target_dir = target.empty() ? target_.string() : target;
        EXPECT_TRUE(conf_allocate_handle(&file) &&
                    conf_set_table(file, GetRolbckRelTable(), GetRolbckRelNum()) &&
                    conf_set_int_field_by_const(file, 1, version) &&
                    conf_set_string_field_by_const(file, 2, work_.c_str()) &&
                    conf_set_string_field_by_const(file, 3, location.c_str()) &&
                    conf_set_string_field_by_const(file, 4, "job1") &&
                    conf_set_string_field_by_const(file, 5, when.c_str()) &&
                    conf_set_int_field_by_const(file, 11, reloading_type) &&
                    conf_set_string_field_by_const(file, 12, target_dir.c_str()) &&
                    conf_write(file, path.c_str()));
        conf_free_handle(&file);
        // A result left by an earlier reload would otherwise be read as that of the next one.
        fs::remove(work_ / rollback::kReloaderExitFile);
        return path;
    }

    std::string exit_file() const { return read_file(work_ / rollback::kReloaderExitFile); }
    std::string report() const { return read_file(work_ / rollback::kReloaderReportFile); }

    // Runs with the same directory and layout get instances 1, 2, 3 in the order they are
    // recorded; tests rely on this when they open instance "1".
    static constexpr char kUnique[] = "ctl_sat_job1_100";
    fs::path root_, target_, records_, work_;
    int runs_ = 0;
};

// Three runs of one job, an hour apart, that replace, delete and add
// files: the tree at each rollback point.
TEST_F(Reloader, PutsBackTheTreeAsItWasAtTheRollbackPoint) {
    // The clock is read once, so the starts of the runs and the points derived from them keep
    // exact distances.
    time_t now = time(nullptr);
    const std::string b1(100000, 'b');
    write_file(target_ / "a.txt", "a1");
    write_file(target_ / "dir/b.bin", b1);
    write_file(target_ / "c.txt", "c1");
    write_file(target_ / "untouched.txt", "u");
    // Instance 1 holds a1 and b1 and lists n.txt as added.
    run_job("job1", 0, now - 3 * 3600, {{"a.txt", "a2"}}, {"dir/b.bin"}, {{"n.txt", "n1"}});
    // Instance 2 holds a2 and c1 and lists x.txt and new/d.txt as added.
    run_job("job1", 0, now - 2 * 3600, {{"a.txt", "a3"}, {"c.txt", "c2"}}, {},
            {{"x.txt", "x2"}, {"new/d.txt", "d2"}});
    // x.txt, added by the second run, is replaced; b.bin, deleted by the
    // first, comes back.
    run_job("job1", 0, now - 3600, {{"c.txt", "c3"}, {"x.txt", "x3"}}, {}, {{"dir/b.bin", "b3"}});
    fs::path run_dir = records_ / kUnique;

    // For each name the oldest rolled-back run decides. A minute before the second run, runs 2 and
    // 3 are undone: a.txt becomes a2 and c.txt c1, although instance 3 holds c2. x.txt goes
    // although instance 3 holds x2, because run 2 added it, and b.bin goes because run 3 did. In
    // the second case the point is the very second the first run started, and that run is rolled
    // back too.
    struct Case {
        std::string when;
        std::string a, b, c, n, x, d;
    } cases[] = {
        {"01012000000000", "a1", b1, "c1", "-", "-", "-"},  // all that was recorded
        {point(now - 3 * 3600), "a1", b1, "c1", "-", "-", "-"},
        {point(now - 2 * 3600 - 60), "a2", "-", "c1", "n1", "-", "-"},
        {"-00 days 01 hours 30 minutes", "a3", "-", "c2", "n1", "x2", "d2"},
        {point(now - 1800), "a3", "b3", "c3", "n1", "x3", "d2"},  // nothing recorded since
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        // Puts the target back to its state after the third run, so no case depends on what the
        // one before restored or removed.
        for (const auto& [name, contents] : Files{{"a.txt", "a3"},
                                                  {"dir/b.bin", "b3"},
                                                  {"c.txt", "c3"},
                                                  {"n.txt", "n1"},
                                                  {"x.txt", "x3"},
                                                  {"new/d.txt", "d2"}})
            write_file(target_ / name, contents);
        ASSERT_EQ(reload(c.when, run_dir), 0) << report();
        EXPECT_THAT(exit_file(), HasSubstr("Exit Code=1"));
        EXPECT_EQ(contents_at(target_ / "a.txt"), c.a);
        EXPECT_EQ(contents_at(target_ / "dir/b.bin"), c.b);
        EXPECT_EQ(contents_at(target_ / "c.txt"), c.c);
        EXPECT_EQ(contents_at(target_ / "n.txt"), c.n);
        EXPECT_EQ(contents_at(target_ / "x.txt"), c.x);
        EXPECT_EQ(contents_at(target_ / "new/d.txt"), c.d);
        // No list names this file, so no rollback may change it.
        EXPECT_EQ(read_file(target_ / "untouched.txt"), "u");
    }
    // The recordings stay for later rollbacks, and are all still listed.
    std::vector<rollback::Instance> instances;
    ASSERT_TRUE(rollback::read_instances(run_dir.string(), &instances));
    EXPECT_EQ(instances.size(), 3u);
}

// The directories the rolled-back runs created go, deepest first, once
// empty; those that were there at the rollback point, or that hold
// something no rolled-back run added, stay.
TEST_F(Reloader, RemovesTheDirectoriesTheRunsCreatedWhenEmpty) {
    time_t now = time(nullptr);
    write_file(target_ / "old/a.txt", "a1");
    // Creates old/new on the way to b.txt, besides the two directories it lists. "old" was there
    // before, so it must outlast every rollback.
    run_job("job1", 0, now - 3 * 3600, {{"old/a.txt", "a2"}}, {}, {{"old/new/b.txt", "b1"}},
            {"empty", "empty/deeper"});
    // Creates "made", made/twice and "kept", none of them listed: they are known only from the
    // paths of the added files.
    run_job("job1", 0, now - 2 * 3600, {}, {}, {{"made/twice/c.txt", "c1"}, {"kept/d.txt", "d1"}});
    // The second run's directories were there before the third run.
    run_job("job1", 0, now - 3600, {{"made/twice/c.txt", "c2"}}, {}, {{"made/e.txt", "e1"}});
    // Written after the runs and named by no recording, so the reloader has to leave it, and with
    // it the directory "kept".
    write_file(target_ / "kept/not from a run.txt", "user");

    // The order of the cases matters: the tree is not reset, and each reload goes further back
    // from where the last one ended. First nothing is undone; then made/e.txt goes, while "made"
    // stays because run 2 created it; then "made" goes; last the directories of run 1.
    struct Case {
        std::string when;
        std::vector<std::string> present, absent;
    } cases[] = {
        {point(now - 1800), {"made/twice", "empty/deeper", "old/new"}, {}},
        {point(now - 3600 - 60), {"made/twice", "kept", "old/new"}, {"made/e.txt"}},
        {point(now - 2 * 3600 - 60),
         {"kept/not from a run.txt", "empty/deeper", "old/new/b.txt"},
         {"made", "kept/d.txt"}},
        {"01012000000000", {"old/a.txt", "kept"}, {"empty", "old/new", "made"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        // The later reloads meet names that an earlier one already removed, and must still end
        // with 0.
        ASSERT_EQ(reload(c.when, records_ / kUnique), 0) << report();
        for (const std::string& name : c.present) EXPECT_TRUE(fs::exists(target_ / name)) << name;
        for (const std::string& name : c.absent) EXPECT_FALSE(fs::exists(target_ / name)) << name;
    }
    EXPECT_EQ(read_file(target_ / "old/a.txt"), "a1");
    // This is the report of the last reload, which tried "kept" again and found the user's file in
    // it.
    EXPECT_THAT(report(), HasSubstr("Keeping <kept>: it is not an empty directory"));
    EXPECT_THAT(exit_file(), HasSubstr("created directory(ies) removed"));
}

// Two recorded runs change modes, the owner, ACLs, extended attributes and
// times (one file's contents too, another's and a directory's permissions
// alone): a rollback to each point gives back the tree as it was there,
// the directories' times (the root's among them) included.
TEST_F(Reloader, GivesBackTheSecurityAndTimesItRecorded) {
    time_t now = time(nullptr);
    write_file(target_ / "mode.txt", "m1");
    write_file(target_ / "perm.txt", "p1");
    write_file(target_ / "d/inner.txt", "i1");
    chmod((target_ / "mode.txt").c_str(), 0640);
    // The leading 2 is the set-group-ID bit, so the comparison covers more than the nine
    // permission bits.
    chmod((target_ / "perm.txt").c_str(), 02604);
    chmod((target_ / "d").c_str(), 0750);
    std::string acl = acl_naming_nobody(4);
    // Besides preparing the tree, these calls find out whether the file system has ACLs and user
    // attributes; errno is that of the call that failed. The ACL also changes mode.txt's mode: the
    // group bits show the mask, rw-, and others get nothing, so 0640 becomes 0660.
    if (setxattr((target_ / "mode.txt").c_str(), "system.posix_acl_access", acl.data(), acl.size(),
                 0) != 0 ||
        setxattr((target_ / "d").c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) !=
            0 ||
        setxattr((target_ / "mode.txt").c_str(), "user.origin", "first", 5, 0) != 0)
        GTEST_SKIP() << "no ACLs or extended attributes here: " << std::strerror(errno);
    const bool root = geteuid() == 0;
    // Only root may give a file to another user; for anyone else the test goes on without the
    // change of owner.
    if (root) {
        ASSERT_EQ(chown((target_ / "perm.txt").c_str(), 65534, 65534), 0);
    }
    const char* items[] = {"mode.txt", "perm.txt", "d/inner.txt", "d", "."};
    // The times are set last, since creating files moves the times of their directories. Each item
    // gets its own second, 1600000000 to 1600000004, so swapped times show, and the nanoseconds
    // show a time cut to a coarser unit.
    for (size_t i = 0; i < std::size(items); ++i)
        set_mtime(target_ / items[i], 1600000000 + static_cast<time_t>(i), 123456789);
    auto first = tree_facts(target_);

    // The first run: mode.txt replaced (as a new file: the default mode, no
    // attributes), perm.txt's and d's permissions, a file added.
    run_job("job1", 0, now - 2 * 3600, {{"mode.txt", "m2"}}, {}, {{"d/new.txt", "n2"}}, {},
            {"P F 2 perm.txt", "P D 0 d"});
    // run_job wrote "m2" into the existing file, which kept its ACL and user.origin. Removing it
    // first gives a new file without them, so the rollback has to bring both back.
    fs::remove(target_ / "mode.txt");
    write_file(target_ / "mode.txt", "m2");
    ASSERT_EQ(setxattr((target_ / "mode.txt").c_str(), "user.added", "x", 1, 0), 0);
    chmod((target_ / "perm.txt").c_str(), 0600);
    if (root) {
        ASSERT_EQ(chown((target_ / "perm.txt").c_str(), 0, 0), 0);
    }
    std::string narrower = acl_naming_nobody(0);
    // An ACL change on perm.txt, which had none: the rollback to the first state has to remove
    // this one, not merely replace it.
    ASSERT_EQ(setxattr((target_ / "perm.txt").c_str(), "system.posix_acl_access", narrower.data(),
                       narrower.size(), 0),
              0);
    ASSERT_EQ(removexattr((target_ / "d").c_str(), "system.posix_acl_default"), 0);
    chmod((target_ / "d").c_str(), 0700);
    // Comes after all changes in "d", as d/new.txt would have moved the time. A value of 5
    // nanoseconds is lost by any rounding.
    set_mtime(target_ / "d", 1650000000, 5);
    // The tree between the two runs, which the first reload below has to give back in full.
    auto second = tree_facts(target_);

    // The second run: mode.txt again, and its mode.
    run_job("job1", 0, now - 3600, {{"mode.txt", "m3"}}, {"d/inner.txt"}, {}, {},
            {"P F 2 mode.txt"});
    chmod((target_ / "mode.txt").c_str(), 0666);
    // The second run also deleted d/inner.txt, so the time of "d" has moved again and has to be
    // restored after the file is back.
    ASSERT_EQ(removexattr((target_ / "mode.txt").c_str(), "user.added"), 0);

    // One minute after the first run's start, so only the second run is undone.
    ASSERT_EQ(reload(point(now - 2 * 3600 + 60), records_ / kUnique), 0) << report();
    EXPECT_THAT(exit_file(), HasSubstr("Exit Code=1"));
    EXPECT_EQ(differences(second, tree_facts(target_)), "") << report();
    // Starts from the tree the reload above left and undoes the first run as well.
    ASSERT_EQ(reload("01012000000000", records_ / kUnique), 0) << report();
    EXPECT_EQ(differences(first, tree_facts(target_)), "") << report();
    EXPECT_THAT(exit_file(), HasSubstr("the security and times of"));
}

// The kernel sets or removes a "user." attribute only with write
// permission, the owner's too: a reloader run by the owner of the tree
// gives read-only files back their recorded attributes and takes away those
// added since, whether the file is read-only now or becomes so.
TEST_F(Reloader, AnOwnerGivesReadOnlyFilesBackTheirAttributes) {
    // Root is needed to give the tree away and to start the reloader as user 65534. Run as root,
    // the reloader would pass the permission checks this test is about.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to reload as a second user";
    if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "no setpriv";
    time_t now = time(nullptr);
    const char* names[] = {"stays_read_only.txt", "becomes_read_only.txt"};
    for (const char* name : names) {
        write_file(target_ / name, "r1");
        // Set while the file is still writable, before the chmod to 0444.
        if (setxattr((target_ / name).c_str(), "user.origin", "first", 5, 0) != 0)
            GTEST_SKIP() << "no extended attributes here: " << std::strerror(errno);
        chmod((target_ / name).c_str(), 0444);
    }
    // Gives away the whole temporary root, not just the target, as the reloader has to read the
    // recordings and write its exit file and report in its own directory.
    auto own = [&] {
        return std::system(("chown -R 65534:65534 '" + root_.string() + "'").c_str()) == 0;
    };
    ASSERT_TRUE(own());
    // Taken after the change of owner, since the facts include owner and group.
    auto first = tree_facts(target_);
    run_job("job1", 0, now - 3600, {}, {}, {}, {},
            {"P F 2 stays_read_only.txt", "P F 2 becomes_read_only.txt"});
    for (const char* name : names) {
        chmod((target_ / name).c_str(), 0644);
        ASSERT_EQ(setxattr((target_ / name).c_str(), "user.added", "x", 1, 0), 0);
        ASSERT_EQ(removexattr((target_ / name).c_str(), "user.origin"), 0);
    }
    // The first file is read-only when the rollback starts. The second stays 0644 and becomes 0444
    // only through the rollback, so its attributes depend on the order of the reloader's steps.
    chmod((target_ / names[0]).c_str(), 0444);
    // The recorder and the attribute changes ran as root, and the files they created belong to
    // root until this second call.
    ASSERT_TRUE(own());
    std::string params = reload_params("01012000000000", records_ / kUnique);
    // --clear-groups drops root's supplementary groups, which could otherwise still grant access.
    // The quotes are nested as in reload(): the double ones reach the reloader.
    std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups " +
                          std::string(RESTORER) + " '\"" + params + "\"'";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report();
    EXPECT_THAT(exit_file(), HasSubstr("Exit Code=1"));
    EXPECT_EQ(differences(first, tree_facts(target_)), "") << report();
}

// A rollback by the owner inside its 0555 folders: the replaced and the
// deleted files come back, the added file and the created folder go, and
// the folders keep their mode.
TEST_F(Reloader, AnOwnerRollsBackInsideItsReadOnlyFolders) {
    // Root can change entries in a 0555 folder without write permission, so the rollback must run
    // as another user to mean anything.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to reload as a second user";
    if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "no setpriv";
    time_t now = time(nullptr);
    write_file(target_ / "ro/a.txt", "a1");
    write_file(target_ / "ro/b.txt", "b1");
    write_file(target_ / "ro/sub/c.txt", "c1");
    auto own = [&] {
        return std::system(("chown -R 65534:65534 '" + root_.string() + "'").c_str()) == 0;
    };
    ASSERT_TRUE(own());
    run_job("job1", 0, now - 3600, {{"ro/a.txt", "a2"}}, {"ro/b.txt", "ro/sub/c.txt"},
            {{"ro/n.txt", "n2"}, {"ro/new/d.txt", "d2"}}, {"ro/new"});
    // The run's new files and folders were made by root and have to belong to the user who rolls
    // back.
    ASSERT_TRUE(own());
    // Done after the run, which leaves the folders closed only for the reloader. With 0555 not
    // even the owner can create, rename or remove an entry, so the reloader has to give itself
    // write permission for a time and take it away again.
    for (const char* dir : {"ro/new", "ro/sub", "ro"})
        ASSERT_EQ(chmod((target_ / dir).c_str(), 0555), 0);
    std::string params = reload_params("01012000000000", records_ / kUnique);
    std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups " +
                          std::string(RESTORER) + " '\"" + params + "\"'";
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report();
    EXPECT_THAT(exit_file(), HasSubstr("Exit Code=1"));
    EXPECT_EQ(contents_at(target_ / "ro/a.txt"), "a1");
    EXPECT_EQ(contents_at(target_ / "ro/b.txt"), "b1");
    // ro/sub is empty at this point, and as it was not created by the run, its file must return
    // into it.
    EXPECT_EQ(contents_at(target_ / "ro/sub/c.txt"), "c1");
    EXPECT_FALSE(fs::exists(target_ / "ro/n.txt"));
    EXPECT_FALSE(fs::exists(target_ / "ro/new"));
    for (const char* dir : {"ro", "ro/sub"}) {
        struct stat facts {};
        ASSERT_EQ(stat((target_ / dir).c_str(), &facts), 0);
        // The folders must be closed again after the work, with exactly the mode they had.
        EXPECT_EQ(facts.st_mode & 07777, 0555u) << dir;
    }
    // Deleting entries takes write permission for anyone but root, so the folders are opened for
    // TearDown. ro/new should be gone by now; chmod then fails without effect.
    for (const char* dir : {"ro/new", "ro/sub", "ro"}) chmod((target_ / dir).c_str(), 0755);
}

// A reloader killed while it writes a file leaves the file's temporary
// beside it; the next rollback takes it over and puts the file back.
TEST_F(Reloader, TakesOverWhatAKilledReloaderLeft) {
    std::string original(300000, '\0');
    uint32_t seed = 7;
    // Pseudo-random bytes from a fixed seed: the same in each run and hard to compress, so the
    // file does not shrink into a single block. The arithmetic wraps at 32 bits by definition, and
    // the top byte is used because the low bits of such a generator repeat quickly.
    for (char& c : original) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 24);
    write_file(target_ / "big.bin", original);
    run_job("job1", 0, time(nullptr) - 60, {{"big.bin", "new"}}, {});
    fs::path pack = records_ / kUnique / "1" / rollback::kPackFile;
    std::string bytes = read_file(pack);
    // The four length bytes are read below, so a pack without a full 16-byte head must stop the
    // test here.
    ASSERT_GT(bytes.size(), 16u);
    // The first four bytes give the length of the data after a 16-byte head, highest byte first:
    // 00 01 00 00 would be 65536 and first_block 65552. The cast to unsigned char keeps a byte
    // such as 0x80 from becoming a negative number.
    size_t first_block = 16 + (uint32_t{static_cast<unsigned char>(bytes[0])} << 24 |
                               uint32_t{static_cast<unsigned char>(bytes[1])} << 16 |
                               uint32_t{static_cast<unsigned char>(bytes[2])} << 8 |
                               uint32_t{static_cast<unsigned char>(bytes[3])});
    ASSERT_LT(first_block, bytes.size()) << "the file must span blocks";

    // The pack through a pipe that gives its first block only: the reloader
    // starts the file, then waits for the rest, and is killed there.
    fs::remove(pack);
    ASSERT_EQ(mkfifo(pack.c_str(), 0600), 0);
    std::string params = reload_params("01012000000000", records_ / kUnique);
    // Started by fork and exec and not through run_program, so that pid is the reloader itself;
    // with a shell between, the signal could end the shell and leave the reloader running.
    pid_t pid = fork();
    if (pid == 0) {
        execl(RESTORER, RESTORER, params.c_str(), static_cast<char*>(nullptr));
        // Reached only when exec failed. _exit ends the child without running the test program's
        // exit handlers or writing its copied buffers a second time.
        _exit(127);
    }
    // Opening a pipe for writing waits until a reader opens it, so from here on the reloader is
    // known to be reading the pack.
    int pipe_end = open(pack.c_str(), O_WRONLY);
    ASSERT_GE(pipe_end, 0);
    ASSERT_EQ(write(pipe_end, bytes.data(), first_block), static_cast<ssize_t>(first_block));
    // The reloader writes under this name in the same directory, made from a dot, the file's name
    // and a suffix.
    fs::path temporary = target_ / ".big.bin.vxunpack";
    // The deadline keeps a reloader that never starts the file from hanging the test; the ASSERT
    // below then reports it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(temporary) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The pipe is still open here on purpose. Closing it first would show the reloader an end of
    // file, and it could finish with an error in its own way instead of being cut off.
    kill(pid, SIGKILL);
    // Waits until the process is really gone, so it cannot touch the tree or the pack during the
    // second reload.
    waitpid(pid, nullptr, 0);
    close(pipe_end);
    ASSERT_TRUE(fs::exists(temporary)) << "the reloader never started the file";
    // The old name is untouched while the temporary is incomplete.
    EXPECT_EQ(read_file(target_ / "big.bin"), "new");

    // The pipe has to go first: opening it with a stream would wait for a reader instead of making
    // a plain file.
    fs::remove(pack);
    std::ofstream(pack, std::ios::binary) << bytes;
    ASSERT_EQ(reload("01012000000000", records_ / kUnique), 0) << report();
    EXPECT_EQ(read_file(target_ / "big.bin"), original);
    EXPECT_FALSE(fs::exists(temporary));
    // Looks for any leftover, not just the known temporary. rfind with position 0 tests for a
    // prefix, and the leading dot keeps big.bin itself from matching.
    for (const auto& entry : fs::directory_iterator(target_))
        EXPECT_EQ(entry.path().filename().string().rfind(".big.bin", 0), std::string::npos)
            << entry.path();
}

// Instances recorded before additions were listed put back what they hold
// and remove nothing.
TEST_F(Reloader, ReadsInstancesWithoutAListOfAddedFiles) {
    write_file(target_ / "a.txt", "a1");
    run_job("job1", 0, time(nullptr) - 60, {{"a.txt", "a2"}}, {}, {{"n.txt", "n1"}});
    // The instance still holds a1, but nothing now tells that n.txt came from the run, so it must
    // stay.
    fs::remove(records_ / kUnique / "1" / rollback::kAddedFile);
    ASSERT_EQ(reload("01012000000000", records_ / kUnique), 0) << report();
    EXPECT_EQ(read_file(target_ / "a.txt"), "a1");
    EXPECT_EQ(read_file(target_ / "n.txt"), "n1");
}

TEST_F(Reloader, ReadsTheInstancesOfARecurringJobBelowItsDirectory) {
    time_t now = time(nullptr);
    write_file(target_ / "a.txt", "a1");
    // Type 1 with different job ids: each child run has its own directory below kUnique, and the
    // reloader, given only kUnique, has to gather the instances of both.
    run_job("child1", 1, now - 600, {{"a.txt", "a2"}}, {});
    run_job("child2", 1, now - 300, {{"a.txt", "a3"}}, {});
    // The point lies between the two children, so only child2 is undone and a.txt returns to what
    // child1 wrote.
    ASSERT_EQ(reload(point(now - 450), records_ / kUnique), 0) << report();
    EXPECT_EQ(read_file(target_ / "a.txt"), "a2");
    ASSERT_EQ(reload("01012000000000", records_ / kUnique), 0) << report();
    EXPECT_EQ(read_file(target_ / "a.txt"), "a1");
}

TEST_F(Reloader, ForgetsInstancesTheEraserRemoved) {
    time_t now = time(nullptr);
    write_file(target_ / "a.txt", "a1");
    run_job("job1", 0, now - 600, {{"a.txt", "a2"}}, {});
    run_job("job1", 0, now - 300, {{"a.txt", "a3"}}, {});
    fs::path run_dir = records_ / kUnique;
    // a1 was held by this instance alone. The oldest one left holds a2, so that is as far back as
    // the rollback can go, and it still counts as a success.
    fs::remove_all(run_dir / "1");
    ASSERT_EQ(reload("01012000000000", run_dir), 0) << report();
    EXPECT_EQ(read_file(target_ / "a.txt"), "a2");
    std::vector<rollback::Instance> instances;
    ASSERT_TRUE(rollback::read_instances(run_dir.string(), &instances));
    ASSERT_EQ(instances.size(), 1u);
    // Numbers are not given out anew: the second instance keeps its 2 although it is the only one.
    EXPECT_EQ(instances[0].number, 2);
}

// Names in a recording are outside input: none leads out of the target.
TEST_F(Reloader, WritesNothingOutsideTheTarget) {
    time_t now = time(nullptr);
    write_file(target_ / "a.txt", "a1");
    write_file(target_ / "linked/f.txt", "f1");
    write_file(root_ / "outside/f.txt", "outside");
    write_file(root_ / "outside/g.txt", "outside");
    run_job("job1", 0, now - 600, {{"a.txt", "a2"}, {"linked/f.txt", "f2"}}, {});
    fs::path instance = records_ / kUnique / "1";
    // The first name climbs to root_/escaped.txt, the second leads through a directory that
    // becomes a link below, and the third is absolute.
    write_file(instance / rollback::kNamesFile, "../escaped.txt\nlinked/f.txt\n/abs.txt\n");
    write_file(
        instance / rollback::kAddedFile,
        "../outside/f.txt\nlinked/g.txt\n" + (root_ / "outside/f.txt").string() + "\nadded link\n");
    // The recorded directory became a link out of the tree; an added name
    // is a link to a file outside: only the link goes.
    fs::remove_all(target_ / "linked");
    fs::create_directory_symlink(root_ / "outside", target_ / "linked");
    fs::create_symlink(root_ / "outside/f.txt", target_ / "added link");
    // Names that cannot be handled make the whole rollback a failure, yet the remaining ones are
    // still worked on: "added link" is removed all the same.
    EXPECT_EQ(reload("01012000000000", records_ / kUnique), 1);
    EXPECT_THAT(exit_file(), HasSubstr("Exit Code=2"));
    EXPECT_THAT(exit_file(), HasSubstr("could not be put back"));
    EXPECT_FALSE(fs::exists(root_ / "escaped.txt"));
    EXPECT_FALSE(fs::exists("/abs.txt"));
    // This file is the goal of one restored name and three added ones, so it shows both a write
    // through "linked" and a removal from outside.
    EXPECT_EQ(read_file(root_ / "outside/f.txt"), "outside");
    EXPECT_EQ(read_file(root_ / "outside/g.txt"), "outside");
    // Asks for the link itself; exists() alone would follow it and speak of the file outside.
    EXPECT_FALSE(fs::exists(fs::symlink_status(target_ / "added link")));
    EXPECT_THAT(report(), HasSubstr("Cannot remove <linked/g.txt>"));
}

// What a recording says of an item's security is read back with care: a
// record of another form is refused for that item, a line of another form
// for the whole recording.
TEST_F(Reloader, RecordedSecurityOfAnotherFormIsRefused) {
    write_file(target_ / "a.txt", "a1");
    write_file(target_ / "b.txt", "b1");
    run_job("job1", 0, time(nullptr) - 60, {{"a.txt", "a2"}, {"b.txt", "b2"}}, {});
    fs::path attributes = records_ / kUnique / "1" / rollback::kAttributesFile;
    std::string lines = read_file(attributes);
    std::string forged = "f 1600000000 0 1600000000 0 5658 a.txt\n";  // "VX": a cut head
    // The recorder's lines are kept from the first "f " line that follows a line break. A line
    // that opens the file has no break before it, so it is dropped and the forged one takes its
    // place.
    write_file(attributes, forged + lines.substr(lines.find("\nf ") + 1));
    EXPECT_EQ(reload("01012000000000", records_ / kUnique), 1);
    EXPECT_THAT(exit_file(), HasSubstr("Exit Code=2"));
    EXPECT_THAT(report(), HasSubstr("<a.txt>: its recorded security is of another form"));
    // The refusal concerns the security alone: the contents of a.txt come back, and b.txt is not
    // held up by its neighbour.
    EXPECT_EQ(read_file(target_ / "a.txt"), "a1");
    EXPECT_EQ(read_file(target_ / "b.txt"), "b1");

    // One time and no security field, where the forged line above has two times and one. Such a
    // line makes the whole list unreadable, not just one item.
    write_file(attributes, "f 1600000000 0 a.txt\n");
    EXPECT_EQ(reload("01012000000000", records_ / kUnique), 1);
    EXPECT_THAT(exit_file(), HasSubstr("holds a line of another form"));
}

TEST_F(Reloader, RefusesWhatItCannotRollBack) {
    write_file(target_ / "a.txt", "a1");
    run_job("job1", 0, time(nullptr) - 60, {{"a.txt", "a2"}}, {});
    fs::path run_dir = records_ / kUnique;
    // Again one field is wrong in each case. 31 February has the right form and would silently
    // become a day in March if the C library normalised it, so the parser has to check the date.
    // records_/"other" is a well-formed location with nothing recorded in it.
    struct Case {
        std::string when;
        fs::path location;
        int version;
        std::string target;
        int type;
        std::string reason;
    } cases[] = {
        {"01012000000000", run_dir, 2, "", 0, "version 2 is not supported"},
        {"01012000000000", "records", 1, "", 0, "is not an absolute path"},
        {"01012000000000", run_dir, 1, "target", 0, "is not an absolute path"},
        {"01012000000000", run_dir, 1, (root_ / "none").string(), 0, "is not a directory"},
        {"01012000000000", run_dir, 1, "", 1, "metabase"},
        {"", run_dir, 1, "", 0, "is not a rollback point"},
        {"31022026120000", run_dir, 1, "", 0, "is not a rollback point"},
        {"yesterday", run_dir, 1, "", 0, "is not a rollback point"},
        {"01012000000000", records_ / "other", 1, "", 0, "no recording was found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(reload(c.when, c.location, c.version, c.target, c.type), 1);
        EXPECT_THAT(exit_file(), HasSubstr("Exit Code=2"));
        EXPECT_THAT(exit_file(), HasSubstr(c.reason));
        // The rollback to this point would give a1, so a2 shows that the refusal came before the
        // tree was touched.
        EXPECT_EQ(read_file(target_ / "a.txt"), "a2");
    }
}

TEST(RollbackPoint, ReadsTheThreeFormsAndNothingElse) {
    // A fixed present makes the expected values independent of the clock.
    time_t now = 1800000000;
    time_t when = 0;
    ASSERT_TRUE(rollback::parse_rollback_time("-01 days 02 hours 03 minutes", now, &when));
    // One day, two hours and three minutes are 86400 + 7200 + 180 = 93780 seconds before now.
    EXPECT_EQ(now - when, 86400 + 2 * 3600 + 3 * 60);
    ASSERT_TRUE(rollback::parse_rollback_time("15062026134500", now, &when));
    struct tm local {};
    // Read back in local time, as the text was, so the checks hold in whatever time zone the test
    // runs.
    localtime_r(&when, &local);
    EXPECT_EQ(local.tm_mday, 15);
    // tm counts months from 0 and years from 1900: 5 is June and 126 is 2026.
    EXPECT_EQ(local.tm_mon, 5);
    EXPECT_EQ(local.tm_year, 126);
    EXPECT_EQ(local.tm_hour, 13);
    EXPECT_EQ(local.tm_min, 45);
    // In turn: empty, a digit short, a character too many, day 32, month 13, hour 24 with minute
    // 60, an unfinished relative form, a doubled sign, and text after a complete form.
    for (const char* text : {"", "1506202613450", "15062026134500x", "32012026000000",
                             "15132026000000", "15062026246000", "-1 days",
                             "--1 days 0 hours 0 minutes", "-01 days 02 hours 03 minutes later"})
        EXPECT_FALSE(rollback::parse_rollback_time(text, now, &when)) << text;
}

}  // namespace
