// File facts: existence and type tests, facts by name and by handle, long
// and short forms, alternate streams and entry types.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "baselib.h"
#include "test_env.h"

using ::testing::StartsWith;

namespace {

// Every test starts with a file of five bytes, whose name has a blank and a non-ASCII letter, and
// an empty directory. dir must stay declared before file and sub, because members are initialised
// in that order and both names are built from it.
class GfFactsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        err_clear_error_stack();
        vxtest::write_file(file, "12345");
        mkdir(sub.c_str(), 0755);
    }

    vxtest::TempDir dir;
    std::string file = dir.file("f ü.txt");
    std::string sub = dir.file("sub");
};

TEST_F(GfFactsTest, ExistenceReplacesTheStackOnlyWhenAsked) {
    // A bare drive name counts as existing without any entry of that name on the disk.
    EXPECT_EQ(gf_file_exist("C:"), 1);
    EXPECT_EQ(gf_file_exist(file.c_str()), 1);
    EXPECT_EQ(gf_file_exist(sub.c_str()), 1);

    // An earlier error is put on the stack to see what becomes of it. gf_file_exist replaces it
    // with two entries, its own code and the system's; gf_file_exist_no_error below leaves the
    // depth at 1.
    err_set_error(ERR_GEN_GENERAL, "earlier");
    std::string missing = dir.file("missing");
    EXPECT_EQ(gf_file_exist(missing.c_str()), 0);
    EXPECT_EQ(err_get_stack_depth(), 2);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_GETINFO);
    EXPECT_THAT(err_get_error_text(1), StartsWith("LNX_2 "));

    err_set_error(ERR_GEN_GENERAL, "earlier");
    EXPECT_EQ(gf_file_exist_no_error(missing.c_str()), 0);
    EXPECT_EQ(gf_file_exist_no_error(nullptr), 0);
    EXPECT_EQ(err_get_stack_depth(), 1);
    EXPECT_EQ(gf_file_exist(nullptr), 0);
    // A Linux name ending with a colon is looked at like any other.
    EXPECT_EQ(gf_file_exist_no_error(dir.file("x:").c_str()), 0);
}

// The entry itself is looked at and not what it points to, so a link without a target still
// exists.
TEST_F(GfFactsTest, DanglingLinksExistAsEntries) {
    std::string link = dir.file("dangling");
    ASSERT_EQ(symlink("nowhere", link.c_str()), 0);
    EXPECT_EQ(gf_file_exist(link.c_str()), 1);
    EXPECT_EQ(gf_is_link(link.c_str()), 1);
    EXPECT_EQ(gf_is_link(file.c_str()), 0);
}

TEST_F(GfFactsTest, DirectoryAndRegularTests) {
    EXPECT_EQ(gf_is_dir("C:\\"), 1);
    EXPECT_EQ(gf_is_dir("C:"), 1);
    std::string with_slash = sub + "/";
    EXPECT_EQ(gf_is_dir(with_slash.c_str()), 1);
    EXPECT_EQ(gf_is_dir(file.c_str()), 0);
    // There are three answers: 1, 0, and -1 when the entry cannot be looked at. A caller that
    // tests for nonzero would take a missing name for a directory. gf_is_regular answers in the
    // same way.
    EXPECT_EQ(gf_is_dir(dir.file("missing").c_str()), -1);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_GETINFO);
    // A closing backslash is a byte of the name, never a separator: a file
    // named "\" is a file, a folder "x\" beside a file x a folder, and
    // "sub\" (no entry of that name) is not the folder sub.
    std::string backslash = sub + "/\\";
    vxtest::write_file(backslash, "one backslash\n");
    vxtest::write_file(sub + "/x", "x\n");
    ASSERT_EQ(mkdir((sub + "/x\\").c_str(), 0755), 0);
    EXPECT_EQ(gf_is_dir(backslash.c_str()), 0);
    EXPECT_EQ(gf_is_dir((sub + "/x\\").c_str()), 1);
    EXPECT_EQ(gf_is_dir((sub + "\\").c_str()), -1);

    EXPECT_EQ(gf_is_regular(file.c_str()), 1);
    EXPECT_EQ(gf_is_regular(sub.c_str()), 0);
    EXPECT_EQ(gf_is_regular(dir.file("missing").c_str()), -1);
    // Failures of calls by name can also be read as the thread's last error, without a handle.
    EXPECT_EQ(gf_get_last_error(GF_NO_HANDLE), GF_ERR_GETINFO);
}

TEST_F(GfFactsTest, FactsByName) {
    char size[GF_SIZE_TEXT_SIZE];
    // The size comes back as text, in a buffer of GF_SIZE_TEXT_SIZE characters that the caller
    // provides.
    ASSERT_EQ(gf_get_plain_file_size(file.c_str(), size), 1);
    EXPECT_STREQ(size, "5");
    int mode = 0;
    ASSERT_EQ(gf_get_plain_file_protection(sub.c_str(), &mode), 1);
    // The value is the fixed constant for the kind of entry; the directory was made with 0755 and
    // a file gives GF_MODE_FILE.
    EXPECT_EQ(mode, GF_MODE_DIR);
    ASSERT_EQ(gf_get_plain_file_protection(file.c_str(), &mode), 1);
    EXPECT_EQ(mode, GF_MODE_FILE);

    // 0 is a valid time, the start of 1970, and must not be taken for "not given". Starting
    // seconds at -1 proves that the 0 was really read. The creation time does not follow the
    // change.
    ASSERT_EQ(gf_set_plain_file_modify_time(file.c_str(), 0), 1);
    time_t seconds = -1;
    ASSERT_EQ(gf_get_plain_file_modify_time(file.c_str(), &seconds), 1);
    EXPECT_EQ(seconds, 0);
    ASSERT_EQ(gf_get_plain_file_creation_time(file.c_str(), &seconds), 1);
    EXPECT_GT(seconds, 0);

    ASSERT_EQ(gf_set_plain_file_protection(file.c_str(), 0600), 1);
    struct stat facts;
    stat(file.c_str(), &facts);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);

    std::string missing = dir.file("missing");
    EXPECT_EQ(gf_set_plain_file_modify_time(missing.c_str(), 0), 0);
    // The two setters report a missing file differently: the time setter with GF_ERR_GETINFO, the
    // protection setter with GF_ERR_SETPROT.
    EXPECT_EQ(err_get_error_code(0), GF_ERR_GETINFO);
    EXPECT_EQ(gf_set_plain_file_protection(missing.c_str(), 0600), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_SETPROT);
    EXPECT_EQ(gf_get_plain_file_size(missing.c_str(), size), 0);
}

TEST_F(GfFactsTest, LongStatRecord) {
    gf_stat record;
    // These calls return 0 for success and -1 for failure as stat does, the reverse of the gf_
    // functions, where 1 is success and 0 failure.
    ASSERT_EQ(long_stat_wrap(sub.c_str(), &record), 0);
    EXPECT_EQ(record.mode, GF_MODE_DIR);
    // A directory is given size 0, whatever the file system says it takes up.
    EXPECT_EQ(record.size, 0);
    EXPECT_GT(record.ctime, 0);
    EXPECT_GT(record.atime, 0);

    // The first element is the access time and the second the modification time, so just the
    // access time is 0 here.
    struct timespec times[2] = {{0, 0}, {1500000000, 0}};
    utimensat(AT_FDCWD, file.c_str(), times, 0);
    ASSERT_EQ(long_stat(file.c_str(), &record, 0), 0);
    EXPECT_EQ(record.mode, GF_MODE_FILE);
    EXPECT_EQ(record.mtime, 1500000000);
    // Access time 0 falls back to the creation time.
    EXPECT_EQ(record.atime, record.ctime);

    err_clear_error_stack();
    // The last argument decides whether a failure is put on the error stack: with 0 the stack
    // stays empty, with 1 the system's error is its first entry.
    EXPECT_EQ(long_stat(dir.file("missing").c_str(), &record, 0), -1);
    EXPECT_EQ(err_get_stack_depth(), 0);
    EXPECT_EQ(long_stat(dir.file("missing").c_str(), &record, 1), -1);
    EXPECT_THAT(err_get_error_text(0), StartsWith("LNX_2 "));
    EXPECT_EQ(long_access(file.c_str(), R_OK), 0);
    EXPECT_EQ(long_access(dir.file("missing").c_str(), F_OK), -1);
}

TEST_F(GfFactsTest, FactsByHandle) {
    gf_handle h = -1;
    ASSERT_EQ(gf_allocate_handle(&h), 1);
    gf_set_res_file_name(h, file.c_str());
    // The type tests on a handle answer from facts read earlier and do not look at the disk
    // themselves. Until something such as gf_get_file_size has read them, both say 0, which here
    // does not mean "no".
    EXPECT_EQ(gf_is_handle_dir(h), 0);  // no information read yet
    EXPECT_EQ(gf_is_handle_regular(h), 0);

    struct timespec times[2] = {{1600000000, 0}, {1700000000, 0}};
    utimensat(AT_FDCWD, file.c_str(), times, 0);
    char size[GF_SIZE_TEXT_SIZE];
    ASSERT_EQ(gf_get_file_size(h, size), 1);
    EXPECT_STREQ(size, "5");
    EXPECT_EQ(gf_is_handle_regular(h), 1);
    zltime modified = {};
    ASSERT_EQ(gf_get_modification_time(h, &modified), 1);
    EXPECT_EQ(modified.seconds, 1700000000);
    EXPECT_EQ(modified.offset, get_timezone());
    zltime changed = {};
    gf_get_changed_status_time(h, &changed);
    // The changed-status time given is the modification time. The system's own change time would
    // be about now, since utimensat has just touched the file.
    EXPECT_EQ(changed.seconds, modified.seconds);
    zltime created = {};
    gf_get_creation_time(h, &created);
    EXPECT_GT(created.seconds, 0);
    uint32_t low = 0;
    uint32_t high = 0;
    ASSERT_EQ(gf_get_nt_modification_time(h, &low, &high), 1);
    // NT time counts steps of 100 nanoseconds from 1601, split into two 32-bit halves. Joined and
    // divided by 10000000 it is in seconds; taking off the 11644473600 seconds between 1601 and
    // 1970 gives the 1700000000 set above.
    EXPECT_EQ((uint64_t{high} << 32 | low) / 10000000ULL - 11644473600ULL, 1700000000ULL);
    time_t age = 0;
    ASSERT_EQ(gf_get_file_age_by_handle(h, &age), 1);
    // The age was taken slightly before this line reads the clock, so it may be one second smaller
    // than the difference computed here.
    EXPECT_GE(age, std::time(nullptr) - 1700000000 - 1);
    EXPECT_EQ(gf_get_file_age_by_handle(h, nullptr), 0);

    // A new name on the same handle must lead to a new look at the disk; the facts of the earlier
    // file do not hide that this one is missing.
    gf_set_res_file_name(h, dir.file("missing").c_str());
    EXPECT_EQ(gf_get_file_info(h), 0);
    EXPECT_EQ(gf_get_last_status(h), GF_ERR_GETINFO);
    gf_free_handle(h);
}

TEST_F(GfFactsTest, EntryTypes) {
    std::string file_link = dir.file("to-file");
    std::string dir_link = dir.file("to-dir");
    std::string dangling = dir.file("dangling");
    std::string fifo = dir.file("fifo");
    symlink(file.c_str(), file_link.c_str());
    symlink(sub.c_str(), dir_link.c_str());
    symlink("nowhere", dangling.c_str());
    mkfifo(fifo.c_str(), 0600);
    // A link is typed by its target: file, directory, or other when the target cannot be found.
    const std::pair<std::string, int> cases[] = {
        {file, GF_TYPE_FILE},           {sub, GF_TYPE_DIR},
        {file_link, GF_TYPE_LINK_FILE}, {dir_link, GF_TYPE_LINK_DIR},
        {dangling, GF_TYPE_LINK_OTHER}, {fifo, GF_TYPE_FIFO},
    };
    gf_handle h = -1;
    gf_allocate_handle(&h);
    for (const auto& [name, type] : cases) {
        // The handle is reused for all six names, and setting the name is enough: the type that
        // follows belongs to the new entry.
        gf_set_res_file_name(h, name.c_str());
        int got = -1;
        ASSERT_EQ(gf_get_attr_from_handle(h, &got), 1) << name;
        EXPECT_EQ(got, type) << name;
    }
    gf_set_res_file_name(h, dir_link.c_str());
    gf_get_file_info(h);
    // A link to a directory counts as a link and as a directory at once. Code that descends into
    // directories has to ask for the link first if it must not follow it.
    EXPECT_EQ(gf_is_handle_link(h), 1);
    EXPECT_EQ(gf_is_handle_linked_to_dir(h), 1);
    EXPECT_EQ(gf_is_handle_dir(h), 1);
    EXPECT_EQ(gf_is_handle_door(h), 0);
    gf_free_handle(h);

    // The test by name is coarser than the one by handle: the same fifo is GF_TYPE_FIFO there and
    // GF_TYPE_UNKNOWN here, yet the call succeeds.
    int type = -1;
    EXPECT_EQ(gf_get_file_attr(file.c_str(), &type), 1);
    EXPECT_EQ(type, GF_TYPE_FILE);
    EXPECT_EQ(gf_get_file_attr(sub.c_str(), &type), 1);
    EXPECT_EQ(type, GF_TYPE_DIR);
    EXPECT_EQ(gf_get_file_attr(fifo.c_str(), &type), 1);
    EXPECT_EQ(type, GF_TYPE_UNKNOWN);
    EXPECT_EQ(gf_get_file_attr(dir.file("missing").c_str(), &type), 0);
    EXPECT_EQ(gf_get_file_attr(file.c_str(), nullptr), 0);
}

TEST_F(GfFactsTest, AccessCheckLooksAtTheDirectory) {
    int out = 0;
    // The file does not exist yet, so the answer concerns the directory it would be created in. On
    // success out keeps its 0; on refusal it holds the access that was denied.
    EXPECT_EQ(gf_check_access(dir.file("new file").c_str(), GF_ACCESS_WRITE, &out), 1);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(gf_check_access(sub.c_str(), 0, &out), 1);
    EXPECT_EQ(gf_check_access("/nonexistent-dir/x", GF_ACCESS_WRITE, &out), 0);
    EXPECT_EQ(out, GF_ACCESS_WRITE);
    if (geteuid() == 0) return;  // root may write anywhere
    chmod(sub.c_str(), 0555);
    // The refusal above left GF_ACCESS_WRITE in out, so without the reset the last check would
    // pass even if nothing were written.
    out = 0;
    err_clear_error_stack();
    EXPECT_EQ(gf_check_access((sub + "/f").c_str(), GF_ACCESS_WRITE, &out), 0);
    EXPECT_EQ(out, GF_ACCESS_WRITE);
    chmod(sub.c_str(), 0755);
}

TEST_F(GfFactsTest, UserExistenceKnowsStreams) {
    // A stream is stored as an extended attribute of the file: the part after the colon, info, is
    // the attribute user.info.
    ASSERT_EQ(setxattr(file.c_str(), "user.info", "1", 1, 0), 0);
    EXPECT_EQ(gf_user_file_exist((file + ":info").c_str()), 1);
    EXPECT_EQ(gf_user_file_exist((file + ":other").c_str()), 0);
    // Error 61 is ENODATA: the file is there but has no such attribute. A missing file gives
    // GF_ERR_GETINFO instead, as checked below.
    EXPECT_THAT(err_get_error_text(0), StartsWith("LNX_61 "));
    EXPECT_EQ(gf_user_file_exist(file.c_str()), 1);
    EXPECT_EQ(gf_user_file_exist("D:"), 1);
    EXPECT_EQ(gf_user_file_exist(dir.file("missing").c_str()), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_GETINFO);
}

TEST(GfLongForms, AreTheNameItself) {
    char out[GF_LONG_PATH_MAX + 1];
    ASSERT_EQ(gf_path_to_wpath("/srv/a b", out), 1);
    EXPECT_STREQ(out, "/srv/a b");
    ASSERT_EQ(gf_wpath_to_path("\\\\?\\C:\\dir\\file", out), 1);
    EXPECT_STREQ(out, "C:\\dir\\file");
    ASSERT_EQ(gf_wpath_to_path("\\\\?\\UNC\\server\\share", out), 1);
    EXPECT_STREQ(out, "UNC\\server\\share");

    char short_name[GF_SHORT_PATH_SIZE];
    // /x would fit into 100 characters, but the size itself is refused as a bad third parameter.
    EXPECT_EQ(gf_get_short_path("/x", short_name, 100), 0);
    EXPECT_STREQ(err_get_error_text(0),
                 "bad parameter ( function <gf_get_short_path> , parameter 3 )");
    // The slash and 258 letters make 259 characters, the longest name that fits with its closing
    // null. One letter more is refused, not cut short.
    std::string fits = "/" + std::string(258, 'a');
    ASSERT_EQ(gf_get_short_path(fits.c_str(), short_name, GF_SHORT_PATH_SIZE), 1);
    EXPECT_EQ(std::string(short_name), fits);
    std::string too_long = fits + "b";
    EXPECT_EQ(gf_get_short_path(too_long.c_str(), short_name, GF_SHORT_PATH_SIZE), 0);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_VLONGNAME);
    EXPECT_EQ(err_get_stack_depth(), 1);
}

TEST(GfStreams, NamesListsAndMoves) {
    // A colon after the last separator marks a stream. The drive's colon in C:\f.txt is followed
    // by a separator and does not count, whereas the bare C: does.
    const std::pair<const char*, int> names[] = {
        {"C:\\f.txt", 0}, {"C:\\dir\\", 0}, {"C:\\f.txt:s", 1}, {"C:", 1}, {"/a/b", 0},
    };
    for (const auto& [name, stream] : names) EXPECT_EQ(gf_is_streams(name), stream) << name;

    vxtest::TempDir dir;
    std::string file = dir.file("holder");
    vxtest::write_file(file, "x");
    gf_stream_record** list = nullptr;
    int count = -1;
    // A file without streams is a success with a count of 0, and the list is still allocated with
    // its closing null entry, so it has to be freed all the same.
    ASSERT_EQ(gf_get_plain_file_streams(file.c_str(), &list, &count), 1);
    EXPECT_EQ(count, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], nullptr);
    gf_free_streams(list, count);

    ASSERT_EQ(setxattr(file.c_str(), "user.alpha", "12345", 5, 0), 0);
    // This attribute is left out of the listing, so two attributes are set but one stream is
    // counted.
    ASSERT_EQ(setxattr(file.c_str(), "user.vx.attrs", "2", 1, 0), 0);
    ASSERT_EQ(gf_get_plain_file_streams(file.c_str(), &list, &count), 1);
    ASSERT_EQ(count, 1);
    // The name carries a leading colon and the ending :$DATA, as NT writes it, and its length is
    // taken from name_length.
    EXPECT_EQ(std::string(list[0]->name, list[0]->name_length), ":alpha:$DATA");
    EXPECT_EQ(list[0]->size_low, 5u);
    EXPECT_EQ(list[1], nullptr);
    gf_free_streams(list, count);
    EXPECT_EQ(gf_free_streams(nullptr, 3), 1);

    // A plain file moves into a stream; the holder's times stay.
    std::string plain = dir.file("content");
    vxtest::write_file(plain, "payload");
    // The times are set far in the past just before the move, so a modification time changed by
    // storing the stream would not come out as 2000.
    struct timespec times[2] = {{1000, 0}, {2000, 0}};
    utimensat(AT_FDCWD, file.c_str(), times, 0);
    ASSERT_EQ(gf_rename_stream(plain.c_str(), (file + ":beta").c_str()), 1);
    EXPECT_EQ(access(plain.c_str(), F_OK), -1);
    char value[16] = {};
    // All 7 bytes of "payload" are now the value of the attribute, and the plain file is gone: it
    // was moved, not copied.
    EXPECT_EQ(getxattr(file.c_str(), "user.beta", value, sizeof value), 7);
    struct stat facts;
    stat(file.c_str(), &facts);
    EXPECT_EQ(facts.st_mtime, 2000);

    err_clear_error_stack();
    EXPECT_EQ(gf_get_plain_file_streams(dir.file("missing").c_str(), &list, &count), 0);
    // Reading the streams fails as an open error, with the system's own error as the second entry.
    // A null name is caught as a bad parameter.
    EXPECT_EQ(err_get_error_code(0), GF_ERR_OPEN);
    EXPECT_THAT(err_get_error_text(1), StartsWith("LNX_2 "));
    EXPECT_EQ(err_get_stack_depth(), 2);
    EXPECT_EQ(gf_get_plain_file_streams(nullptr, &list, &count), 0);
    EXPECT_EQ(err_get_error_code(0), ERR_GEN_PARAMS);
}

}  // namespace
