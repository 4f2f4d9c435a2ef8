// Operations by name: delete, rename, copy, temporary files, truncation,
// NT attributes and NT file times; names of every kind and length.
#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"
#include "process_checks.h"
#include "test_env.h"

using ::testing::StartsWith;

namespace {

// Checks the operations that take a file name, from delete, rename and copy to NT attributes and
// times, by comparing the library's result with what the system calls then report. The tests build
// files with plain system calls, run one operation, and read back content, mode bits, times and
// extended attributes. Failures are checked on the error stack, which the fixture empties first:
// the library's own message sits at index 0 and the system error, as LNX_ plus errno, at index 1.
// Cases that need another account or a second file system skip themselves where these are not
// available.
class GfOpsTest : public ::testing::Test {
  protected:
    void SetUp() override { err_clear_error_stack(); }

    // Lists the directory without "." and "..", in whatever order readdir gives, so callers
    // compare without regard to order. Its main use is to show that an operation left no stray
    // file behind.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        DIR* d = opendir(dir.path().c_str());
        while (dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                names.push_back(e->d_name);
            }
        }
        closedir(d);
        return names;
    }

    vxtest::TempDir dir;
};

// Keeps the permission, setuid, setgid and sticky bits. It gives 0 when the file cannot be read,
// and follows symbolic links.
mode_t mode_of(const std::string& name) {
    struct stat facts;
    return stat(name.c_str(), &facts) == 0 ? facts.st_mode & 07777 : 0;
}

TEST_F(GfOpsTest, DeleteRemovesReadOnlyFilesAndReportsFailures) {
    std::string name = dir.file("read only");
    vxtest::write_file(name, "x");
    chmod(name.c_str(), 0444);
    EXPECT_EQ(gf_delete_plain_file(name.c_str()), 1);
    EXPECT_EQ(access(name.c_str(), F_OK), -1);

    // The file is gone by now, so this second delete has to fail with ENOENT, error 2. The same
    // number can also be fetched under GF_NO_HANDLE, as no handle took part.
    EXPECT_EQ(gf_delete_plain_file(name.c_str()), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_DELETE);
    EXPECT_THAT(err_get_error_text(1), StartsWith("LNX_2 "));
    EXPECT_EQ(gf_get_last_system_error(GF_NO_HANDLE), ENOENT);

    EXPECT_EQ(gf_delete_plain_file(nullptr), 0);
    EXPECT_STREQ(err_get_error_text(0), "error deleting file <NULL>");
}

TEST_F(GfOpsTest, DeleteOfALinkLeavesItsTarget) {
    std::string target = dir.file("target");
    vxtest::write_file(target, "keep");
    chmod(target.c_str(), 0444);
    std::string link = dir.file("link");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(gf_delete_plain_file(link.c_str()), 1);
    EXPECT_EQ(vxtest::read_file(target), "keep");
    EXPECT_EQ(mode_of(target), 0444u);  // never made writable through the link
}

TEST_F(GfOpsTest, RenameReplacesReadOnlyTarget) {
    // A colon, a space and a non-ASCII letter together. No file "a" exists here, and the whole
    // string has to be taken as an ordinary file name, although a colon can also introduce a
    // stream name, as in RenameMovesStreams.
    std::string from = dir.file("a:b ü");
    std::string to = dir.file("to");
    vxtest::write_file(from, "new");
    vxtest::write_file(to, "old");
    chmod(to.c_str(), 0444);
    EXPECT_EQ(gf_rename_plain_file(from.c_str(), to.c_str()), 1);
    EXPECT_EQ(vxtest::read_file(to), "new");
    EXPECT_EQ(access(from.c_str(), F_OK), -1);

    // The first rename used up the source, so repeating it fails, and the message must show both
    // names unchanged.
    EXPECT_EQ(gf_rename_plain_file(from.c_str(), to.c_str()), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_RENAME);
    EXPECT_EQ(std::string(err_get_error_text(0)),
              "error renaming file <" + from + "> to <" + to + ">");
}

TEST_F(GfOpsTest, RenameAcrossFileSystemsCopiesAndDeletes) {
    struct stat here;
    struct stat there;
    // Two paths are on different file systems when their st_dev differ. On a single one rename()
    // would simply succeed and the copying path would not be tested.
    if (stat("/dev/shm", &there) != 0 || stat(dir.path().c_str(), &here) != 0 ||
        here.st_dev == there.st_dev) {
        GTEST_SKIP() << "no second file system at /dev/shm";
    }
    // A writable array, because mkstemp replaces the six X characters in place.
    char from[] = "/dev/shm/vxtest-move-XXXXXX";
    int fd = mkstemp(from);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "moved", 5), 5);
    close(fd);
    std::string to = dir.file("arrived");
    EXPECT_EQ(gf_rename_plain_file(from, to.c_str()), 1);
    EXPECT_EQ(vxtest::read_file(to), "moved");
    EXPECT_EQ(access(from, F_OK), -1);
}

TEST_F(GfOpsTest, RenameExMakesTheTargetDirectory) {
    std::string from = dir.file("f");
    vxtest::write_file(from, "x");
    std::string to = dir.file("p/q/f");
    // Without the flag the missing directory p/q makes the rename fail. The source has to survive
    // that, since the next call renames it.
    EXPECT_EQ(gf_rename_plain_file_ex(from.c_str(), to.c_str(), 0), 0);
    EXPECT_EQ(gf_rename_plain_file_ex(from.c_str(), to.c_str(), GF_RENAME_MAKE_PATH), 1);
    EXPECT_EQ(vxtest::read_file(to), "x");
}

TEST_F(GfOpsTest, RenameMovesStreams) {
    std::string holder = dir.file("holder");
    vxtest::write_file(holder, "body");
    ASSERT_EQ(setxattr(holder.c_str(), "user.one", "abc", 3, 0), 0);
    // A name of the form file:stream stands for the extended attribute user.stream of that file,
    // so this rename turns user.one into user.two. The ":$DATA" ending is not part of the stored
    // name.
    std::string from = holder + ":one";
    std::string to = holder + ":two:$DATA";
    EXPECT_EQ(gf_rename_plain_file(from.c_str(), to.c_str()), 1);
    // Zero-filled, so that the 3 bytes of the attribute, which carry no terminator, read as a
    // string.
    char value[8] = {};
    EXPECT_EQ(getxattr(holder.c_str(), "user.two", value, sizeof value), 3);
    EXPECT_STREQ(value, "abc");
    EXPECT_EQ(getxattr(holder.c_str(), "user.one", value, sizeof value), -1);
    EXPECT_EQ(vxtest::read_file(holder), "body");
}

TEST_F(GfOpsTest, CopyKeepsModeTimesAndStreams) {
    std::string source = dir.file("src file");
    std::string target = dir.file("tgt");
    vxtest::write_file(source, std::string(300000, 'q'));
    chmod(source.c_str(), 0640);
    ASSERT_EQ(setxattr(source.c_str(), "user.stream", "s", 1, 0), 0);
    // The first entry is the access time, the second the modification time. The 500 nanoseconds
    // show whether a copy keeps more than whole seconds. The times are set after the write, which
    // would otherwise replace them.
    struct timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
    ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    // The target already exists and is read-only; the copy must replace it, mode included.
    vxtest::write_file(target, "old");
    chmod(target.c_str(), 0444);

    ASSERT_EQ(gf_copy_plain_file(source.c_str(), target.c_str()), 1);
    EXPECT_EQ(vxtest::read_file(target), std::string(300000, 'q'));
    EXPECT_EQ(mode_of(target), 0640u);
    struct stat facts;
    ASSERT_EQ(stat(target.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(facts.st_mtim.tv_nsec, 500);
    char value[4] = {};
    EXPECT_EQ(getxattr(target.c_str(), "user.stream", value, sizeof value), 1);
    // Only the two files remain, so nothing used on the way to the copy is left in the directory.
    EXPECT_THAT(entries(), ::testing::UnorderedElementsAre("src file", "tgt"));
}

// Setuid and setgid survive a copy only with the source's owner and group:
// root's copy of another user's program stays that user's, and a copy made
// by an account that cannot give it away loses them.
TEST_F(GfOpsTest, CopiesKeepPrivilegeBitsOnlyWithTheSourcesOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as another account";
    std::string program = dir.file("program");
    vxtest::write_file(program, "#!/bin/sh\n");
    ASSERT_EQ(chown(program.c_str(), 65534, 65534), 0);
    // Comes after chown, because a change of owner clears the setuid and setgid bits of an
    // executable file.
    ASSERT_EQ(chmod(program.c_str(), 06755), 0);
    std::string by_root = dir.file("by root");
    ASSERT_EQ(gf_copy_plain_file(program.c_str(), by_root.c_str()), 1);
    struct stat facts {};
    ASSERT_EQ(stat(by_root.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_uid, 65534u);
    EXPECT_EQ(facts.st_gid, 65534u);
    EXPECT_EQ(facts.st_mode & 07777, 06755u);

    ASSERT_EQ(chown(program.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(program.c_str(), 06755), 0);
    // The child runs as account 65534 and has to create its copy here, so the directory is opened
    // to everyone.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    std::string by_nobody = dir.file("by nobody");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: after setuid has given up root, setgid would no longer be allowed.
        // Exit code 2 means this step failed, 1 that the copy did.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        _exit(gf_copy_plain_file(program.c_str(), by_nobody.c_str()) == 1 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(stat(by_nobody.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_uid, 65534u);
    // 06755 without the setuid and setgid bits is 0755: the copy now belongs to account 65534, and
    // keeping them would let it run with that account's rights instead of root's.
    EXPECT_EQ(facts.st_mode & 07777, 0755u);
}

TEST_F(GfOpsTest, FailedCopyLeavesTheTargetAlone) {
    std::string target = dir.file("tgt");
    vxtest::write_file(target, "old");
    EXPECT_EQ(gf_copy_plain_file(dir.file("missing").c_str(), target.c_str()), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_COPY);
    EXPECT_THAT(err_get_error_text(1), StartsWith("LNX_2 "));

    // A directory is no source; a directory in the way of the target stays.
    EXPECT_EQ(gf_copy_plain_file(dir.path().c_str(), target.c_str()), 0);
    // Error 21 is EISDIR.
    EXPECT_THAT(err_get_error_text(1), StartsWith("LNX_21 "));
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    EXPECT_EQ(gf_copy_plain_file(target.c_str(), dir.file("sub").c_str()), 0);
    EXPECT_EQ(vxtest::read_file(target), "old");
    // Neither the refused source nor the blocked target may leave a partial copy, so just the two
    // entries made by the test are there.
    EXPECT_THAT(entries(), ::testing::UnorderedElementsAre("tgt", "sub"));

    EXPECT_EQ(gf_copy_plain_file(nullptr, target.c_str()), 0);
    // With a null source the message shows NULL for both names, even though a target was given.
    EXPECT_STREQ(err_get_error_text(0), "error copying file <NULL> to <NULL>");
}

TEST_F(GfOpsTest, TemporaryFilesAreNewAndNamed) {
    char name[512];
    // Three characters of the prefix are used, so "vxjob" gives a name starting with "vxj". The
    // file is created, not just named, which keeps the second call from returning the same name.
    ASSERT_EQ(gf_create_temp(dir.path().c_str(), "vxjob", name, sizeof name), 1);
    std::string made = name;
    EXPECT_THAT(made, StartsWith(dir.path() + "/vxj"));
    EXPECT_THAT(made, ::testing::EndsWith(".tmp"));
    EXPECT_EQ(mode_of(made), 0600u);
    char other[512];
    ASSERT_EQ(gf_create_temp(dir.path().c_str(), "vxjob", other, sizeof other), 1);
    EXPECT_STRNE(name, other);

    // A buffer too small leaves nothing behind.
    char small[8];
    EXPECT_EQ(gf_create_temp(dir.path().c_str(), "x", small, sizeof small), 0);
    EXPECT_STREQ(err_get_error_text(0),
                 "bad parameter ( function <gf_nt_create_temp> , parameter 4 )");
    // The two entries are the files from the successful calls; the refused call added none.
    EXPECT_EQ(entries().size(), 2u);
}

TEST_F(GfOpsTest, TruncatesAStream) {
    std::string name = dir.file("s");
    vxtest::write_file(name, "0123456789");
    FILE* stream = fopen(name.c_str(), "r+");
    ASSERT_NE(stream, nullptr);
    // The new size is passed as text. The stream's position moves to the new end as well, so a
    // later write would go on from offset 3.
    EXPECT_EQ(gf_truncate_plain_file(stream, "3"), 1);
    EXPECT_EQ(ftell(stream), 3);
    fclose(stream);
    EXPECT_EQ(vxtest::read_file(name), "012");
}

TEST_F(GfOpsTest, AttributesMapToWriteBitsAndExtendedAttribute) {
    std::string name = dir.file("attrs");
    vxtest::write_file(name, "x");
    chmod(name.c_str(), 0664);
    // Read-only is expressed through the mode: 0664 without its write bits is 0444. Hidden has no
    // mode bit and is stored as the text "2" in user.vx.attrs. The 0x100 bit is dropped, and the
    // stored value does not repeat read-only.
    ASSERT_EQ(gf_nt_set_file_attributes(name.c_str(), GF_ATTR_READONLY | GF_ATTR_HIDDEN | 0x100),
              1);
    EXPECT_EQ(mode_of(name), 0444u);
    char value[16] = {};
    EXPECT_GT(getxattr(name.c_str(), "user.vx.attrs", value, sizeof value), 0);
    EXPECT_STREQ(value, "2");

    gf_handle h = -1;
    gf_allocate_handle(&h);
    gf_set_res_file_name(h, name.c_str());
    // The attributes come from the handle's file information, so gf_get_file_info has to run again
    // after a change, as it does further down.
    ASSERT_EQ(gf_get_file_info(h), 1);
    uint32_t attributes = 0;
    gf_nt_get_attributes(h, &attributes);
    EXPECT_EQ(attributes, uint32_t{GF_ATTR_READONLY | GF_ATTR_HIDDEN});

    ASSERT_EQ(gf_nt_set_file_attributes(name.c_str(), GF_ATTR_NORMAL), 1);
    // Clearing read-only gives back the owner's write bit alone: 0444 becomes 0644 and not the
    // 0664 the file started with. With no bits left to store, the attribute is removed and not
    // kept as zero.
    EXPECT_EQ(mode_of(name), 0644u);
    EXPECT_EQ(getxattr(name.c_str(), "user.vx.attrs", value, sizeof value), -1);
    ASSERT_EQ(gf_get_file_info(h), 1);
    gf_nt_get_attributes(h, &attributes);
    EXPECT_EQ(attributes, uint32_t{GF_ATTR_NORMAL});
    gf_free_handle(h);

    EXPECT_EQ(gf_nt_set_file_attributes(dir.file("none").c_str(), GF_ATTR_HIDDEN), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_SETFILAT);
}

// The kernel sets or removes user.vx.attrs only with write permission,
// the owner's too: an owner marks its files read-only with or without other
// bits, whether they hold the attribute or not and are writable or not.
TEST_F(GfOpsTest, AnOwnerSetsTheAttributesOfReadOnlyFiles) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    struct Case {
        const char* name;
        mode_t before;
        const char* held;  // user.vx.attrs before, or nullptr
        uint32_t attributes;
        mode_t after;
        const char* value;  // after, or "" for none
    };
    // The cases cover adding, keeping away and removing the attribute around a change of mode.
    // Removing it needs write permission, so in the first case it has to go before the file
    // becomes read-only. In the others the file is read-only from the start, and 0444 afterwards
    // shows that no write bit lingers.
    const Case cases[] = {
        {"hidden goes as the file becomes read-only", 0644, "2", GF_ATTR_READONLY, 0444, ""},
        {"hidden on a read-only file", 0444, nullptr, GF_ATTR_READONLY | GF_ATTR_HIDDEN, 0444, "2"},
        {"read-only again, nothing to remove", 0444, nullptr, GF_ATTR_READONLY, 0444, ""},
        {"hidden goes from a read-only file", 0444, "2", GF_ATTR_READONLY, 0444, ""},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = dir.file("f" + std::to_string(number++));
        vxtest::write_file(name, "x");
        if (c.held && setxattr(name.c_str(), "user.vx.attrs", c.held, 1, 0) != 0)
            GTEST_SKIP() << "no extended attributes here";
        // Done after setxattr, which has to reach the file while it is still writable.
        chmod(name.c_str(), c.before);
        // Root passes over permission checks, so the call has to run as an ordinary account to
        // mean anything. An error left on the stack counts as a failure even when the call returns
        // 1.
        EXPECT_TRUE(vxtest::as_unprivileged(dir.path(), [&] {
            err_clear_error_stack();
            if (gf_nt_set_file_attributes(name.c_str(), c.attributes) == 1 &&
                err_get_stack_depth() == 0)
                return true;
            std::fprintf(stderr, "%s\n", err_get_error_msg());
            return false;
        }));
        EXPECT_EQ(mode_of(name), c.after);
        char value[16] = {};
        // The result is ignored on purpose: if the attribute is absent the zeroed buffer stays "",
        // which is what the table holds for "none".
        getxattr(name.c_str(), "user.vx.attrs", value, sizeof value);
        EXPECT_STREQ(value, c.value);
    }
}

// 2009-02-13 23:31:30 UTC as an NT file time.
constexpr uint64_t kNtTime = (1234567890ULL + 11644473600ULL) * 10000000ULL;

TEST_F(GfOpsTest, NtTimesReadAndSetTheLastWriteTime) {
    std::string name = dir.file("times");
    vxtest::write_file(name, "x");
    // The 64-bit time is split into two 32-bit halves: the cast keeps the low one, the shift
    // yields the high one.
    gf_stamp write = {GF_STAMP_NT, static_cast<uint32_t>(kNtTime),
                      static_cast<uint32_t>(kNtTime >> 32)};
    // A null creation stamp is accepted, and just the last-write time is set.
    ASSERT_EQ(gf_nt_set_plain_file_times(name.c_str(), &write, nullptr), 1);
    time_t seconds = 0;
    gf_get_plain_file_modify_time(name.c_str(), &seconds);
    EXPECT_EQ(seconds, 1234567890);

    gf_stamp got_write = {};
    gf_stamp got_creation = {};
    ASSERT_EQ(gf_nt_get_plain_file_times(name.c_str(), &got_write, &got_creation), 1);
    EXPECT_EQ(got_write.kind, GF_STAMP_NT);
    // Both halves have to match exactly, so the time survives the way to the file and back without
    // losing its 100 ns units.
    EXPECT_EQ(got_write.low, write.low);
    EXPECT_EQ(got_write.high, write.high);
    EXPECT_NE(got_creation.high, 0u);

    // A zero last-write stamp leaves that time alone.
    gf_stamp zero = {GF_STAMP_NT, 0, 0};
    ASSERT_EQ(gf_nt_set_plain_file_times(name.c_str(), &zero, &got_creation), 1);
    gf_get_plain_file_modify_time(name.c_str(), &seconds);
    EXPECT_EQ(seconds, 1234567890);

    ASSERT_EQ(
        gf_nt_set_plain_file_modification_time(name.c_str(), write.low + 10000000, write.high), 1);
    gf_get_plain_file_modify_time(name.c_str(), &seconds);
    EXPECT_EQ(seconds, 1234567891);

    std::string missing = dir.file("missing");
    EXPECT_EQ(gf_nt_get_plain_file_times(missing.c_str(), &got_write, &got_creation), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_GETFILAT);
    // got_write still held the times read earlier. A failed call must overwrite them with a zero
    // stamp of the NT kind, so that a caller cannot take old values for new ones.
    EXPECT_EQ(got_write.kind, GF_STAMP_NT);
    EXPECT_EQ(got_write.low | got_write.high, 0u);
    EXPECT_EQ(gf_nt_set_plain_file_times(missing.c_str(), &zero, &got_creation), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_SETFILAT);
}

TEST_F(GfOpsTest, NtTimesThroughAHandle) {
    std::string name = dir.file("h");
    gf_handle h = -1;
    gf_allocate_handle(&h);
    gf_set_file_name(h, name.c_str());
    ASSERT_EQ(gf_create_file(h), 1);
    gf_stamp write = {GF_STAMP_NT, static_cast<uint32_t>(kNtTime),
                      static_cast<uint32_t>(kNtTime >> 32)};
    // The same time conversion, this time on the file the handle holds open. Creation stamps may
    // be null both when setting and when reading.
    ASSERT_EQ(gf_nt_set_file_times(h, &write, nullptr), 1);
    gf_stamp got = {};
    ASSERT_EQ(gf_nt_get_file_times(h, &got, nullptr), 1);
    EXPECT_EQ(got.low, write.low);
    gf_close_file(h);
    gf_free_handle(h);
}

// A path of about 6000 characters: deeper than the system takes in one call.
std::string deep_path(const std::string& base, std::vector<std::string>& dirs) {
    // Adds directories with names of a little over 200 bytes, under the usual limit of 255 for one
    // name, until the path reaches 5900 bytes. Linux takes at most 4096 in one call. The paths go
    // into dirs from the outermost to the deepest, and the number at the end of a name is its
    // level.
    std::string path = base;
    while (path.size() < 5900) {
        path += "/" + std::string(200, 'd') + " ü:" + std::to_string(dirs.size());
        dirs.push_back(path);
    }
    return path;
}

TEST_F(GfOpsTest, LongPathsWorkThroughout) {
    std::vector<std::string> dirs;
    std::string deep = deep_path(dir.path(), dirs);
    ASSERT_GT(deep.size(), 5000u);
    // One call creates the whole chain of directories, and the steps below then work at its
    // bottom.
    ASSERT_EQ(gf_make_path(deep.c_str(), 0755), 1);
    EXPECT_EQ(gf_is_dir(deep.c_str()), 1);

    std::string file = deep + "/file.txt";
    gf_handle h = -1;
    gf_allocate_handle(&h);
    gf_set_file_name(h, file.c_str());
    ASSERT_EQ(gf_create_file(h), 1);
    char data[] = "deep";
    ASSERT_EQ(gf_write_file(h, data, 4), 1);
    gf_close_file(h);
    gf_free_handle(h);

    EXPECT_EQ(gf_file_exist(file.c_str()), 1);
    char size[GF_SIZE_TEXT_SIZE];
    ASSERT_EQ(gf_get_plain_file_size(file.c_str(), size), 1);
    EXPECT_STREQ(size, "4");
    std::string copy = deep + "/copy.txt";
    ASSERT_EQ(gf_copy_plain_file(file.c_str(), copy.c_str()), 1);
    // The target is in the outermost directory, so the rename goes from a very long path to a
    // short one, which read_file is then given.
    std::string moved = dirs.front() + "/moved.txt";
    ASSERT_EQ(gf_rename_plain_file(copy.c_str(), moved.c_str()), 1);
    EXPECT_EQ(vxtest::read_file(moved), "deep");
    FILE* stream = gf_fopen(file.c_str(), "r");
    ASSERT_NE(stream, nullptr);
    fclose(stream);
    EXPECT_EQ(gf_nt_set_file_attributes(file.c_str(), GF_ATTR_HIDDEN), 1);
    EXPECT_EQ(gf_delete_plain_file(file.c_str()), 1);
    EXPECT_EQ(gf_file_exist_no_error(file.c_str()), 0);
    // Goes from the deepest directory up to the outermost, so that long_stat meets paths on both
    // sides of the system's limit.
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) {
        gf_stat record;
        ASSERT_EQ(long_stat(it->c_str(), &record, 1), 0);
        EXPECT_EQ(record.mode, GF_MODE_DIR);
    }
    // rm walks the tree relative to each directory, whatever its depth.
    EXPECT_EQ(std::system(("rm -rf '" + dirs.front() + "'").c_str()), 0);
}

TEST_F(GfOpsTest, NamesTooLongGetAClearError) {
    // Longer than the library's own limit for long paths, so splitting it into steps is no way
    // out. Error 36 is ENAMETOOLONG.
    std::string name = "/" + std::string(GF_LONG_PATH_MAX + 10, 'x');
    EXPECT_EQ(gf_file_exist(name.c_str()), 0);
    EXPECT_THAT(err_get_error_text(1), StartsWith("LNX_36 "));
    gf_handle h = -1;
    gf_allocate_handle(&h);
    gf_set_file_name(h, name.c_str());
    // The name is accepted when it is set on the handle; opening the file is what reports it, with
    // a code of its own for names that are too long.
    EXPECT_EQ(gf_open_file(h), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_VLONGNAME);
    gf_free_handle(h);
    // Room for the longest allowed path and its terminator. The name does not fit, so the
    // conversion must refuse it by returning 0.
    char out[GF_LONG_PATH_MAX + 1];
    EXPECT_EQ(gf_path_to_wpath(name.c_str(), out), 0);
}

}  // namespace
