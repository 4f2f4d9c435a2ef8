// File security: attribute records and bare security data between files,
// owner and group as root, refusals, protections from a list, name checks.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"
#include "process_checks.h"
#include "test_env.h"

using ::testing::HasSubstr;

namespace {

// A POSIX access ACL in the kernel's extended-attribute form.
std::string acl_bytes(std::vector<std::array<uint32_t, 3>> entries) {
    std::string out;
    // Writes the low byte first, whatever the byte order of the host: put(2, 4) gives 02 00 00 00.
    auto put = [&out](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
    };
    put(2, 4);
    // Each entry takes 2 + 2 + 4 = 8 bytes behind the four-byte head, so the five entries of
    // kNamedUserAcl make 44 bytes.
    for (auto [tag, perm, id] : entries) put(tag, 2), put(perm, 2), put(id, 4);
    return out;
}

const std::string kNamedUserAcl = acl_bytes({{0x01, 6, 0xFFFFFFFF},
                                             {0x02, 4, 12345},
                                             {0x04, 4, 0xFFFFFFFF},
                                             {0x10, 4, 0xFFFFFFFF},
                                             {0x20, 0, 0xFFFFFFFF}});

std::string xattr(const std::string& path, const char* name) {
    char value[4096];
    ssize_t length = getxattr(path.c_str(), name, value, sizeof value);
    return length < 0 ? std::string("<none>") : std::string(value, static_cast<size_t>(length));
}

// lstat looks at a link itself and not at what it names. The file type is masked off, leaving the
// permission bits with set-user-ID, set-group-ID and sticky; a path that cannot be read gives 0.
mode_t mode_of(const std::string& path) {
    struct stat facts;
    return lstat(path.c_str(), &facts) == 0 ? facts.st_mode & 07777 : 0;
}

// memcpy reads the value at any offset, also where the block is not aligned for a uint32_t.
uint32_t le32(const void* block, size_t at) {
    uint32_t value;
    std::memcpy(&value, static_cast<const char*>(block) + at, 4);
    return value;
}

class NtSecurityTest : public ::testing::Test {
  protected:
    void SetUp() override { err_clear_error_stack(); }

    std::string make_file(const char* name, mode_t mode) {
        std::string path = dir.file(name);
        vxtest::write_file(path, "content");
        // The mode is set after the file is written, so the process's umask has no say in it.
        chmod(path.c_str(), mode);
        return path;
    }

    // The record of a file, owned here.
    std::string record_of(const std::string& path) {
        void* record = nullptr;
        int32_t length = 0;
        EXPECT_EQ(gf_get_nt_file_attributes(path.c_str(), "NTFS", &record, &length), 1)
            << err_get_error_msg();
        // The bytes are copied into a string, so the library's block can be freed at once and
        // tests may change their copy freely.
        std::string bytes(static_cast<const char*>(record), static_cast<size_t>(length));
        std::free(record);
        return bytes;
    }

    vxtest::TempDir dir;
};

// The target starts with another mode and without ACL or note, so whatever matches the source
// afterwards can only have come from the record.
TEST_F(NtSecurityTest, RecordCarriesModeAclAndAttributesToAnotherFile) {
    std::string source = make_file("source", 0640);
    ASSERT_EQ(setxattr(source.c_str(), "system.posix_acl_access", kNamedUserAcl.data(),
                       kNamedUserAcl.size(), 0),
              0);
    ASSERT_EQ(setxattr(source.c_str(), "user.note", "kept", 4, 0), 0);
    std::string record = record_of(source);

    // Guards the reads below. The record has a head of 12 bytes, with flags at 0, attribute bits
    // at 4 and the length of the data at 8, and the security data behind it.
    ASSERT_GE(record.size(), 12u);
    EXPECT_EQ(le32(record.data(), 0), uint32_t{GF_FS_FLAGS_LINUX});
    EXPECT_EQ(le32(record.data(), 0) & GF_FS_FLAGS_NT_ACLS, 0u);  // a Windows host refuses it
    EXPECT_EQ(le32(record.data(), 8) + 12u, record.size());

    std::string target = make_file("target", 0666);
    ASSERT_EQ(gf_set_nt_file_attributes(target.c_str(), record.data()), 1) << err_get_error_msg();
    // The mode is compared with the source's present one and not with 0640, because setting an
    // access ACL can change the permission bits too.
    EXPECT_EQ(mode_of(target), mode_of(source));
    EXPECT_EQ(xattr(target, "system.posix_acl_access"), xattr(source, "system.posix_acl_access"));
    EXPECT_EQ(xattr(target, "user.note"), "kept");
}

TEST_F(NtSecurityTest, DirectoryRecordCarriesItsDefaultAcl) {
    std::string source = dir.file("src");
    std::string target = dir.file("dst");
    ASSERT_EQ(mkdir(source.c_str(), 0750), 0);
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    ASSERT_EQ(setxattr(source.c_str(), "system.posix_acl_default", kNamedUserAcl.data(),
                       kNamedUserAcl.size(), 0),
              0);
    std::string record = record_of(source);
    // The second field of the head says that the record came from a directory.
    EXPECT_EQ(le32(record.data(), 4) & GF_ATTR_DIRECTORY, uint32_t{GF_ATTR_DIRECTORY});
    ASSERT_EQ(gf_set_nt_file_attributes(target.c_str(), record.data()), 1) << err_get_error_msg();
    EXPECT_EQ(mode_of(target), 0750u);
    EXPECT_EQ(xattr(target, "system.posix_acl_default"), xattr(source, "system.posix_acl_default"));

    // A record without a default ACL takes the target's away.
    std::string plain = dir.file("plain");
    // The target still has the default ACL of the first record. Applying one without it must
    // remove that ACL, so a record replaces what is there and does not merge with it.
    ASSERT_EQ(mkdir(plain.c_str(), 0755), 0);
    ASSERT_EQ(gf_set_nt_file_attributes(target.c_str(), record_of(plain).data()), 1);
    EXPECT_EQ(xattr(target, "system.posix_acl_default"), "<none>");
}

TEST_F(NtSecurityTest, RecordWithAttributeBitsZeroLeavesTheBitsAlone) {
    std::string source = make_file("source", 0600);
    std::string target = make_file("target", 0644);
    // The bits are kept as decimal text in the attribute "user.vx.attrs", which is read back at
    // the end.
    ASSERT_EQ(gf_nt_set_file_attributes(target.c_str(), GF_ATTR_HIDDEN), 1);
    std::string record = record_of(source);
    // Clears only the attribute bits in the head. The rest of the record still applies, so the
    // mode goes from 0644 to 0600 while the hidden bit stays.
    std::memset(record.data() + 4, 0, 4);
    ASSERT_EQ(gf_set_nt_file_attributes(target.c_str(), record.data()), 1);
    EXPECT_EQ(mode_of(target), 0600u);
    EXPECT_EQ(xattr(target, "user.vx.attrs"), std::to_string(GF_ATTR_HIDDEN));
}

// Each case spoils one field of a good record, and the record must be refused as a whole: the
// target keeps its mode of 0644.
TEST_F(NtSecurityTest, BadRecordsAreRefused) {
    std::string source = make_file("source", 0600);
    std::string target = make_file("target", 0644);
    std::string record = record_of(source);

    // value replaces the four bytes at offset at. The last case reaches behind the 12-byte head to
    // the mode, at offset 20 of the security data, and adds a file-type bit to 0644.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        const char* message;
    } cases[] = {
        {"an NT record", 0, GF_FS_FLAGS_NT_ACLS, "wrong fs_flags"},
        {"an NT record without ACLs", 0, 0, "wrong fs_flags"},
        {"a length past the data", 8, 1u << 30, "malformed"},
        {"a shorter length", 8, le32(record.data(), 8) - 1, "malformed"},
        {"a mode with file-type bits", 12 + 20, 0100644, "malformed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new copy of the good record, so the damage of one does not carry
        // over to the next.
        std::string bad = record;
        std::memcpy(bad.data() + c.at, &c.value, 4);
        err_clear_error_stack();
        EXPECT_EQ(gf_set_nt_file_attributes(target.c_str(), bad.data()), 0);
        EXPECT_THAT(err_get_error_msg(), HasSubstr(c.message));
        EXPECT_EQ(mode_of(target), 0644u);
    }
    err_clear_error_stack();
    // The record is good here and the target is missing, so the message has to carry the system's
    // reason.
    EXPECT_EQ(gf_set_nt_file_attributes(dir.file("missing").c_str(), record.data()), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("No such file"));
}

// Applying and reading treat links differently. A record applied to a link reports success and
// leaves the file behind it alone, while a record read through a link describes that file.
TEST_F(NtSecurityTest, ApplyingNeverFollowsALink) {
    std::string source = make_file("source", 0600);
    std::string victim = make_file("victim", 0644);
    std::string link = dir.file("link");
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(gf_set_nt_file_attributes(link.c_str(), record_of(source).data()), 1)
        << err_get_error_msg();
    EXPECT_EQ(mode_of(victim), 0644u);
    // Reading through the link reads the file it names.
    std::string through = record_of(link);
    std::string direct = record_of(victim);
    EXPECT_EQ(through, direct);
}

TEST_F(NtSecurityTest, OwnerAndGroupTravelAsRoot) {
    if (geteuid() != 0) GTEST_SKIP() << "changing a file's owner needs root";
    std::string source = make_file("source", 0640);
    // The source gets an owner other than root, so the target, created by root, shows whether
    // owner and group were really carried over.
    ASSERT_EQ(chown(source.c_str(), 65534, 65534), 0);
    std::string target = make_file("target", 0600);
    ASSERT_EQ(gf_set_nt_file_attributes(target.c_str(), record_of(source).data()), 1)
        << err_get_error_msg();
    struct stat facts;
    ASSERT_EQ(stat(target.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_uid, 65534u);
    EXPECT_EQ(facts.st_gid, 65534u);
    EXPECT_EQ(facts.st_mode & 07777, 0640u);
}

// An owner that cannot be set must not stop the rest: the call returns 0 and names owner and
// group, yet the mode still goes from 0600 to 0604.
TEST_F(NtSecurityTest, ReportsTheOwnerItCouldNotSetAndSetsTheRest) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to apply a record as a second user";
    // The record's file belongs to root; nobody applies it to its own file.
    std::string record = record_of(make_file("source", 0604));
    std::string target = make_file("target", 0600);
    // The second user has to own the target to be allowed to change its mode, and has the
    // directory too so that it can reach the target. The source stays with root, which is the
    // owner the child cannot set.
    ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(dir.path().c_str(), 65534, 65534), 0);
    // Giving up root cannot be undone, so a child does it and the parent stays root for the rest
    // of the run.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group has to go first, because after setuid the process may no longer change it.
        // Exit code 2 tells a failed switch from a failed check, which gives 1.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        err_clear_error_stack();
        int result = gf_set_nt_file_attributes(target.c_str(), record.data());
        std::string text = err_get_error_msg();
        bool reported = text.find("cannot set the owner 0") != std::string::npos &&
                        text.find("cannot set the group 0") != std::string::npos &&
                        text.find("failed to set file security") != std::string::npos;
        // _exit ends the child without running exit handlers or flushing stream buffers copied
        // from the parent.
        _exit(result == 0 && reported && mode_of(target) == 0604 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The kernel sets a "user." attribute only with write permission, the
// owner's too: an owner gives its read-only files and directories their
// attributes, whether the target is still writable or read-only already.
TEST_F(NtSecurityTest, AnOwnerGivesReadOnlyItemsTheirAttributes) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to apply a record as a second user";
    // mode is what the source has and the target must end with; target_before is the target's mode
    // when the record is applied.
    struct Case {
        const char* name;
        bool directory;
        mode_t mode, target_before;
    };
    const Case cases[] = {
        {"file 0444 onto a writable one", false, 0444, 0600},
        {"file 0400 onto a read-only one", false, 0400, 0444},
        {"directory 0555 onto a writable one", true, 0555, 0700},
        {"directory 0555 onto a read-only one", true, 0555, 0500},
    };
    // The second user needs the directory that holds the items, not only the items themselves.
    ASSERT_EQ(chown(dir.path().c_str(), 65534, 65534), 0);
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = dir.file("source" + std::to_string(number));
        // Source and target of a case share a number, which goes up only here, so each case works
        // on names of its own.
        std::string target = dir.file("target" + std::to_string(number++));
        for (const std::string& item : {source, target}) {
            if (c.directory)
                ASSERT_EQ(mkdir(item.c_str(), 0700), 0);
            else
                vxtest::write_file(item, "content");
        }
        // Different values on the two sides show that the target's attribute is overwritten and
        // not just left in place.
        ASSERT_EQ(setxattr(source.c_str(), "user.a", "new", 3, 0), 0);
        ASSERT_EQ(setxattr(target.c_str(), "user.a", "old", 3, 0), 0);
        ASSERT_EQ(chmod(source.c_str(), c.mode), 0);
        ASSERT_EQ(chmod(target.c_str(), c.target_before), 0);
        ASSERT_EQ(chown(source.c_str(), 65534, 65534), 0);
        // The record is taken after mode, attribute and owner of the source are set, as it holds
        // the state of this moment.
        std::string record = record_of(source);
        EXPECT_TRUE(vxtest::as_unprivileged(target, [&] {
            if (gf_set_nt_file_attributes(target.c_str(), record.data()) == 1) return true;
            // The function hands back only true or false, so the error text is printed here, where
            // it is still at hand.
            std::fprintf(stderr, "%s\n", err_get_error_msg());
            return false;
        }));
        // The read-only mode must be in place at the end, although the attribute could only be
        // written while the item was writable.
        EXPECT_EQ(mode_of(target), c.mode);
        EXPECT_EQ(xattr(target, "user.a"), "new");
    }
}

// The same journey without the attribute record: the data comes from gf_get_nt_file_security, goes
// to gf_set_nt_file_security as it is, and is released with gf_free_nt_file_sec_desc.
TEST_F(NtSecurityTest, BareSecurityDataRoundTrips) {
    std::string source = make_file("source", 0751);
    ASSERT_EQ(setxattr(source.c_str(), "user.a", "1", 1, 0), 0);
    void* data = nullptr;
    int32_t length = 0;
    ASSERT_EQ(gf_get_nt_file_security(source.c_str(), &data, &length, 0), 1);
    EXPECT_GT(length, 0);
    std::string target = make_file("target", 0600);
    EXPECT_EQ(gf_set_nt_file_security(target.c_str(), data), 1) << err_get_error_msg();
    EXPECT_EQ(mode_of(target), 0751u);
    EXPECT_EQ(xattr(target, "user.a"), "1");
    EXPECT_EQ(gf_free_nt_file_sec_desc(data), 1);

    EXPECT_EQ(gf_get_nt_file_security(dir.file("missing").c_str(), &data, &length, 1), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("failed to get file security"));
    // A null pointer is refused with 0 and a message, unlike free, which accepts it silently.
    EXPECT_EQ(gf_free_nt_file_sec_desc(nullptr), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("free_nt_file_sec_desc"));
    // Twelve characters, filled up with zeros to 16 bytes, that are no security data and must be
    // refused.
    const char junk[16] = "not security";
    EXPECT_EQ(gf_set_nt_file_security(target.c_str(), junk), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("failed to set file security"));
}

// Each line of the list names an item below the source root. That root is exchanged for the
// target's, so "/src/b/c" sets the mode of "target/b/c".
TEST_F(NtSecurityTest, ProtectionsFromAList) {
    std::string target = dir.file("target");
    // Parents stand in front of their children, as mkdir creates one level at a time.
    for (const char* name : {"target", "target/a", "target/b", "target/b/c", "elsewhere"}) {
        ASSERT_EQ(mkdir(dir.file(name).c_str(), 0755), 0);
    }
    ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), dir.file("target/link").c_str()), 0);
    vxtest::write_file(dir.file("target/b/file"), "f");  // files take it too
    ASSERT_EQ(chmod(dir.file("target/b/file").c_str(), 0644), 0);
    std::string list = dir.file("list");
    // "missing" has no counterpart in the target and "link" is a symbolic link there; both are
    // passed over and the call still returns 1.
    vxtest::write_file(list, "/src/a\n/src/b/c\n/src/missing\n/src/link\n/src/b/file\n");
    ASSERT_EQ(gf_set_permissions_from_list(list.c_str(), "/src", target.c_str(), 0700), 1)
        << err_get_error_msg();
    EXPECT_EQ(mode_of(dir.file("target/b/file")), 0700u);
    EXPECT_EQ(mode_of(dir.file("target/a")), 0700u);
    EXPECT_EQ(mode_of(dir.file("target/b/c")), 0700u);
    // Only the listed item changes: "b" keeps 0755 although "b/c" and "b/file" below it were set.
    EXPECT_EQ(mode_of(dir.file("target/b")), 0755u);
    EXPECT_EQ(mode_of(dir.file("elsewhere")), 0755u);  // the link was left alone

    // The roots are folders of this host: "\" is a byte of a name, so a
    // folder "x\..\y" stays below the root, and "C:\src" is a Linux root.
    ASSERT_EQ(mkdir(dir.file("target/x\\..\\y").c_str(), 0755), 0);
    vxtest::write_file(list, "C:\\src/x\\..\\y\n");
    ASSERT_EQ(gf_set_permissions_from_list(list.c_str(), "C:\\src", target.c_str(), 0711), 1)
        << err_get_error_msg();
    EXPECT_EQ(mode_of(dir.file("target/x\\..\\y")), 0711u);

    // Lines that must stop the call with 0: the root itself, a path under another root, one that
    // climbs with "..", and "/srcx", which begins with the letters of "/src" but is a different
    // folder.
    struct Case {
        const char* line;
        const char* message;
    } failures[] = {
        {"/src\n", "does not lie below"},
        {"/other/a\n", "does not lie below"},
        {"/src/../elsewhere\n", ".."},
        {"/srcx/a\n", "does not lie below"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.line);
        vxtest::write_file(list, c.line);
        err_clear_error_stack();
        EXPECT_EQ(gf_set_permissions_from_list(list.c_str(), "/src", target.c_str(), 0700), 0);
        EXPECT_THAT(err_get_error_msg(), HasSubstr(c.message));
    }
    // "/src/../elsewhere" would have led from the target to this existing directory, so its
    // unchanged mode shows that the line was refused before anything was set.
    EXPECT_EQ(mode_of(dir.file("elsewhere")), 0755u);

    // An empty list is a success with nothing to do, while a list that does not exist is a
    // failure.
    vxtest::write_file(list, "");
    EXPECT_EQ(gf_set_permissions_from_list(list.c_str(), "/src", target.c_str(), 0700), 1);
    EXPECT_EQ(gf_set_permissions_from_list(dir.file("none").c_str(), "/src", "/t", 0700), 0);
}

// What counts is octal digits with a value up to 777, not the number of digits: "0755" passes and
// "7777" does not. The empty text passes too.
TEST(NtSecurityChecks, ProtectionTexts) {
    for (const char* valid : {"777", "0755", "0", "", "000"}) {
        EXPECT_EQ(gf_is_permission_valid(valid), 1) << valid;
    }
    for (const char* invalid : {"778", "8", "12345", "7a", "-1", "7777"}) {
        err_clear_error_stack();
        EXPECT_EQ(gf_is_permission_valid(invalid), 0) << invalid;
        EXPECT_THAT(err_get_error_msg(), HasSubstr(std::string("<") + invalid + ">"));
    }
    // A null pointer is refused like a bad text, and the message shows it as <NULL>.
    EXPECT_EQ(gf_is_permission_valid(nullptr), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("<NULL> (should be 000-777)"));
}

// The check looks for forbidden characters only, so names of blanks or dots alone pass. Slash and
// backslash are forbidden, so it takes a single name and not a path.
TEST(NtSecurityChecks, WindowsFileNames) {
    for (const char* valid : {"plain.txt", "  ", "...", "a b.c"}) {
        EXPECT_EQ(gf_is_windows_filename_valid(valid), 1) << valid;
    }
    for (const char* invalid : {"a:b", "a\\b", "a/b", "*", "?", "\"", "<", ">", "|"}) {
        err_clear_error_stack();
        EXPECT_EQ(gf_is_windows_filename_valid(invalid), 0) << invalid;
        EXPECT_THAT(err_get_error_msg(), HasSubstr("is windows invalid file name"));
    }
    // Null has no name to show, so the message gives the function's name instead.
    EXPECT_EQ(gf_is_windows_filename_valid(nullptr), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("gf_is_windows_filename_valid"));
}

}  // namespace
