// Unique-id bitmap files: creation, the search order with its wrap, a full
// bitmap, failures, and ids shared by processes allocating at once.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "baselib.h"
#include "test_env.h"

namespace {

// Each uid_open_bitmap call in these tests passes this one key, the calls in the forked children
// included.
constexpr int kKey = 41;

// unique_ptr skips its deleter for a null pointer, so a failed open needs no special handling. A
// Bitmap local to a test body is closed before TearDown runs and before dir_ goes away.
struct BitmapCloser {
    void operator()(uid_bitmap* bitmap) const { uid_close_bitmap(bitmap); }
};
using Bitmap = std::unique_ptr<uid_bitmap, BitmapCloser>;

// Reads four bytes, lowest first, by folding them in from the highest down: 0F 27 00 00 gives
// 0x270F, which is 9999. The cast to unsigned char keeps a byte such as 0xFF from being
// sign-extended over the bits already gathered. The caller must make sure that at + 3 lies inside
// the string.
int32_t le32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return static_cast<int32_t>(value);
}

// The reverse of le32, overwriting four bytes in place without growing the string: 5000 is 0x1388
// and becomes 88 13 00 00.
void put_le32(std::string& bytes, size_t at, int32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
}

// Each test gets its own directory and works on one bitmap path in it. The size and wrap range are
// process-wide settings, so uid_init puts the defaults back both before and after a test;
// otherwise a uid_set_size(20) would carry over into the next one.
class UidTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_RUNTIME_DIR", dir_.path().c_str(), 1);
        uid_init();
        // Index 0 of the error stack is then an entry the test itself caused.
        err_clear_error_stack();
        path_ = dir_.file(UID_JOBS_BITMAP);
    }
    void TearDown() override {
        uid_init();
        unsetenv("VX_RUNTIME_DIR");
    }
    // Creates the file when it is absent, with the size set at that moment; a file already there
    // keeps its own size.
    Bitmap open(int mode = UID_MODE_READ_WRITE) {
        return Bitmap(uid_open_bitmap(path_.c_str(), mode, kKey));
    }
    vxtest::TempDir dir_;
    std::string path_;
};

TEST_F(UidTest, NewFileCarriesTheDefaultsAndGivesTwoThenThree) {
    Bitmap bitmap = open();
    ASSERT_NE(bitmap, nullptr);
    std::string bytes = vxtest::read_file(path_);
    // 999999 / 8 is 124999, so the file has 125134 bytes. The bits start at byte 124, and id n is
    // bit n % 8 of byte 124 + n / 8.
    ASSERT_EQ(bytes.size(), 999999u / 8 + 135);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(le32(bytes, 4), 1);
    EXPECT_EQ(le32(bytes, 8), 999999);
    EXPECT_EQ(le32(bytes, 12), 9999);
    EXPECT_EQ(le32(bytes, 16), 9999);
    EXPECT_EQ(le32(bytes, 20), 70);
    // Past the header fields everything is zero: no id is taken in a new file.
    EXPECT_EQ(bytes.find_first_not_of('\0', 24), std::string::npos);

    // The search starts one above the stored current index, which is 1 in a new file, so 2 comes
    // first and 1 has to wait for the wrap.
    EXPECT_EQ(uid_get_new_id(bitmap.get()), 2);
    EXPECT_EQ(uid_get_new_id(bitmap.get()), 3);
    EXPECT_EQ(uid_check_bit(bitmap.get(), 2), 1);
    EXPECT_EQ(uid_check_bit(bitmap.get(), 3), 1);
    EXPECT_EQ(uid_check_bit(bitmap.get(), 4), 0);
    // The index on disk follows every allocation, which is how another process goes on from the
    // same place.
    EXPECT_EQ(le32(vxtest::read_file(path_), 4), 3);
    // Ids 2 and 3 are bits 2 and 3 of the first bitmap byte: 4 + 8 = 0x0C.
    EXPECT_EQ(static_cast<unsigned char>(vxtest::read_file(path_)[124]), 0x0C);
}

TEST_F(UidTest, SearchWrapsAfterTheSizeAndFreedIdsWaitTheirTurn) {
    uid_set_size(20);
    Bitmap bitmap = open();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(vxtest::read_file(path_).size(), 20u / 8 + 135);

    std::vector<long> given;
    for (int i = 0; i < 9; ++i) given.push_back(uid_get_new_id(bitmap.get()));  // 2..10
    EXPECT_EQ(given.back(), 10);
    // Id 5 lies behind the current index of 10, so it is not given again until the search has
    // passed 20 and wrapped. The wrap resumes at 1; id 0 is not handed out.
    ASSERT_EQ(uid_clear_id(bitmap.get(), 5), 1);
    EXPECT_EQ(uid_check_bit(bitmap.get(), 5), 0);

    given.clear();
    for (int i = 0; i < 12; ++i) given.push_back(uid_get_new_id(bitmap.get()));
    std::vector<long> expected{11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 1, 5};
    EXPECT_EQ(given, expected);  // bits 21 to 23 of the last byte never count

    // All 20 ids are taken now. Comparing the whole file shows that a failed search writes
    // nothing, not even a new current index.
    std::string before = vxtest::read_file(path_);
    EXPECT_EQ(uid_get_new_id(bitmap.get()), -1);
    EXPECT_EQ(err_get_error_code(0), ERR_GEN_ERRBITMAPF);
    EXPECT_NE(std::string(err_get_error_msg()).find("is full"), std::string::npos);
    EXPECT_EQ(vxtest::read_file(path_), before);
}

TEST_F(UidTest, WrapGivesOneWhenEverythingAboveIsTaken) {
    {
        Bitmap bitmap = open();
        ASSERT_NE(bitmap, nullptr);
    }
    std::string bytes = vxtest::read_file(path_);
    // With the current index at the very end, the next search has nothing above it and must wrap
    // at once.
    put_le32(bytes, 4, 999999);
    for (size_t at = 124; at < 124 + 999999 / 8 + 1; ++at) bytes[at] = static_cast<char>(0xFF);
    // 0xFC leaves the two lowest bits clear. The expected answer is 1 and not 0, so the wrap
    // passes over id 0 although its bit is free.
    bytes[124] = static_cast<char>(0xFC);  // ids 0 and 1 free
    vxtest::write_file(path_, bytes);

    Bitmap bitmap = open();
    EXPECT_EQ(uid_get_new_id(bitmap.get()), 1);
    EXPECT_EQ(le32(vxtest::read_file(path_), 4), 1);
}

TEST_F(UidTest, ExistingFileKeepsItsOwnSize) {
    uid_set_size(40);
    { Bitmap first = open(); }
    // The size in the file's header, 40, must win over this setting. Ids 2 to 40 come first and
    // then 1 by the wrap; had 16 been used, the loop would fail at 17.
    uid_set_size(16);
    Bitmap bitmap = open();
    for (long expected = 2; expected <= 40; ++expected) {
        ASSERT_EQ(uid_get_new_id(bitmap.get()), expected);
    }
    EXPECT_EQ(uid_get_new_id(bitmap.get()), 1);
}

TEST_F(UidTest, DamagedHeadersNeitherLoopNorReachPastTheFile) {
    uid_set_size(30);
    { Bitmap first = open(); }
    std::string bytes = vxtest::read_file(path_);

    put_le32(bytes, 4, 5000);  // current beyond the size
    vxtest::write_file(path_, bytes);
    // This handle stays open while the file is rewritten below, so the later calls have to take
    // the header from the file again.
    Bitmap bitmap = open();
    EXPECT_EQ(uid_get_new_id(bitmap.get()), 1);

    // A size larger than the file holds: the search fails at the file's end.
    put_le32(bytes, 4, 1);
    put_le32(bytes, 8, 900000);
    std::string cut = bytes.substr(0, 140);  // ids 0 to 127
    // Size 30 made a file of 30 / 8 + 135 = 138 bytes, so 14 bytes of bits follow byte 124. With
    // all of them set, no free bit turns up before the data runs out, though the header promises
    // 900000 ids. The result is a read error, not a full bitmap.
    for (size_t at = 124; at < cut.size(); ++at) cut[at] = static_cast<char>(0xFF);
    vxtest::write_file(path_, cut);
    err_clear_error_stack();
    EXPECT_EQ(uid_get_new_id(bitmap.get()), -1);
    EXPECT_EQ(err_get_error_code(0), ERR_GEN_ERRREAD);

    // Fifty bytes end before the bitmap even begins.
    vxtest::write_file(path_, bytes.substr(0, 50));
    EXPECT_EQ(uid_get_new_id(bitmap.get()), -1);
    EXPECT_EQ(err_get_error_code(0), ERR_GEN_ERRREAD);
}

TEST_F(UidTest, FailuresNameTheFile) {
    EXPECT_EQ(uid_open_bitmap(path_.c_str(), 2, kKey), nullptr);
    EXPECT_EQ(err_get_error_code(0), ERR_GEN_ERROPEN);

    std::string nowhere = dir_.file("missing/jobs.bitmap");
    err_clear_error_stack();
    EXPECT_EQ(uid_open_bitmap(nowhere.c_str(), 1, kKey), nullptr);
    EXPECT_EQ(err_get_error_code(0), ERR_GEN_ERRCREAT);
    // Two entries are stacked for one failure: the library's own, naming the file, at index 0 and
    // the system's message at index 1.
    EXPECT_EQ(err_get_error_code(1), ERR_SYS_ERRMSG);
    EXPECT_NE(std::string(err_get_error_text(0)).find(nowhere), std::string::npos);

    uid_set_size(0);
    err_clear_error_stack();
    EXPECT_EQ(uid_open_bitmap(dir_.file("zero").c_str(), 1, kKey), nullptr);
    EXPECT_EQ(err_get_error_code(0), ERR_GEN_PARAMS);
    // Brings back the default size, as the next open would otherwise be refused for the size of 0.
    uid_init();

    { Bitmap made = open(); }
    Bitmap reader = open(UID_MODE_READ);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(uid_check_bit(reader.get(), 2), 0);
    err_clear_error_stack();
    EXPECT_EQ(uid_get_new_id(reader.get()), -1);
    EXPECT_EQ(err_get_error_code(0), ERR_GEN_ERRWRITE);
    EXPECT_EQ(uid_clear_id(reader.get(), 0), 0);
    // One past the default size of 999999.
    EXPECT_EQ(uid_clear_id(reader.get(), 1000000), 0);
    // The answer is -1 here, since 0 would say that the id is free.
    EXPECT_EQ(uid_check_bit(reader.get(), 99999999), -1);
    EXPECT_EQ(uid_get_new_id(nullptr), -1);
    EXPECT_EQ(uid_close_bitmap(nullptr), 0);
    EXPECT_EQ(uid_lock(reader.get()), 1);
    EXPECT_EQ(uid_unlock(reader.get()), 1);
}

// The raw search starts at `from`, wraps once to bit 0 and reports a full
// bitmap; setting a bit below the wrap range lowers the free count once.
TEST_F(UidTest, UnsafeBitmapFindsAndSetsRawBits) {
    uid_set_wrap_range(10);
    Bitmap bitmap(uid_open_bitmap_unsafe(path_.c_str(), 15));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(uid_find_next_clear_bit(bitmap.get(), 14), 14);
    // Bit 3 is set twice on purpose: the second call succeeds but must not lower the free count
    // again. Bits 14 and 15 lie above the wrap range of 10 and do not touch it.
    for (long bit : {14L, 15L, 0L, 3L, 3L}) ASSERT_EQ(uid_set_bit_value(bitmap.get(), bit), 1);
    EXPECT_EQ(uid_find_next_clear_bit(bitmap.get(), 14), 1);  // wrapped past 15
    EXPECT_EQ(uid_find_next_clear_bit(bitmap.get(), 3), 4);
    EXPECT_EQ(uid_check_bit(bitmap.get(), 3), 1);
    EXPECT_EQ(le32(vxtest::read_file(path_), 16), 9999 - 2);  // bits 0 and 3, once each

    for (long bit = 0; bit <= 15; ++bit) ASSERT_EQ(uid_set_bit_value(bitmap.get(), bit), 1);
    err_clear_error_stack();
    EXPECT_EQ(uid_find_next_clear_bit(bitmap.get(), 7), -1);
    EXPECT_EQ(err_get_error_code(0), ERR_GEN_ERRBITMAPF);
    EXPECT_EQ(uid_set_bit_value(bitmap.get(), 16), 0);  // past the bitmap
    EXPECT_EQ(uid_set_bit_value(nullptr, 1), 0);
    EXPECT_EQ(uid_find_next_clear_bit(nullptr, 1), -1);
    // No lock was taken, so closing releases none; a locked open still works.
    EXPECT_EQ(uid_close_bitmap(bitmap.release()), 1);
    Bitmap locked = open();
    ASSERT_NE(locked, nullptr);
    EXPECT_EQ(uid_check_bit(locked.get(), 15), 1);
}

TEST_F(UidTest, SettingsAreDumpedOnePerLine) {
    uid_set_size(5000);
    // Only wrap_range changes in the dump; free_in_wrap still shows its default of 9999.
    EXPECT_EQ(uid_set_wrap_range(77), 77);
    vxtest::StreamCapture out(STDOUT_FILENO);
    uid_dump_settings();
    EXPECT_EQ(out.stop(),
              "settings:\nversion = 1\ncurrent_idx = 1\ncurrent_size 5000\nwrap_range 77\n"
              "free_in_wrap 9999\npercent to wrap 70\n");
    EXPECT_EQ(uid_init(), 9999);
}

// Processes allocating from one file at once never get the same id, and
// together they use every id exactly once before the file is full.
TEST_F(UidTest, ProcessesAllocatingAtOnceGetDistinctIds) {
    // Ends the test process by SIGALRM if the children or the pipe hang. A forked child does not
    // inherit the timer.
    alarm(120);
    constexpr int kChildren = 4;
    constexpr int kEach = 60;
    // 4 * 60 + 1 = 241, and ids 2 to 241 are exactly the 240 the children ask for, which leaves 1
    // for the end of the test.
    uid_set_size(kChildren * kEach + 1);  // ids 1..241, of which 2.. are given first
    { Bitmap made = open(); }

    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        pid_t pid = fork();
        if (pid == 0) {
            close(pipes[0]);
            // Each child opens the file for itself instead of sharing a handle across fork. Its
            // exit status tells what failed: 2 for the open, 3 for an allocation or a write to the
            // pipe.
            uid_bitmap* bitmap = uid_open_bitmap(path_.c_str(), 1, kKey);
            int status = bitmap == nullptr ? 2 : 0;
            for (int i = 0; i < kEach && status == 0; ++i) {
                long id = uid_get_new_id(bitmap);
                // A write this small to a pipe is atomic, so ids from different children cannot
                // interleave.
                if (id < 0 || write(pipes[1], &id, sizeof id) != sizeof id) status = 3;
            }
            uid_close_bitmap(bitmap);
            // _exit skips the destructors and exit handlers copied from the parent; a normal exit
            // could run gtest's teardown in the child as well.
            _exit(status);
        }
        children.push_back(pid);
    }
    // While the parent holds a write end, read never reports the end of the pipe and the loop
    // below would not finish.
    close(pipes[1]);
    // A multiset keeps duplicates, so an id given twice shows up as a smaller std::set further
    // down.
    std::multiset<long> ids;
    long id = 0;
    while (read(pipes[0], &id, sizeof id) == sizeof id) ids.insert(id);
    close(pipes[0]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // An ASSERT, because begin() and rbegin() are dereferenced below and need at least one id.
    ASSERT_EQ(ids.size(), static_cast<size_t>(kChildren * kEach));
    EXPECT_EQ(std::set<long>(ids.begin(), ids.end()).size(), ids.size());
    EXPECT_EQ(*ids.begin(), 2);
    EXPECT_EQ(*ids.rbegin(), kChildren * kEach + 1);

    Bitmap bitmap = open();
    EXPECT_EQ(uid_get_new_id(bitmap.get()), 1);  // the wrap finds the last one
    EXPECT_EQ(uid_get_new_id(bitmap.get()), -1);
    alarm(0);
}

}  // namespace
