// Safe rewrites: the new file's facts from the start, no reuse of leftovers,
// and what a failed rewrite leaves behind.
#include "platform/rewrite.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/flush.h"

namespace fs = std::filesystem;
using vx::platform::FileRewrite;
using vx::platform::RewriteFacts;

namespace {

constexpr uid_t kNobody = 65534;

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

struct stat facts_of(const std::string& path) {
    struct stat facts {};
    lstat(path.c_str(), &facts);
    return facts;
}

class Rewrite : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vxrw-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        target_ = dir_ + "/p.cf";
    }
    void TearDown() override { fs::remove_all(dir_); }

    size_t entries() const {
        return static_cast<size_t>(
            std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    std::string dir_;
    std::string target_;
};

TEST_F(Rewrite, NewFileHasItsFinalFactsBeforeTheFirstByte) {
    write_text(target_, "old");
    chmod(target_.c_str(), 0640);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(target_.c_str(), kNobody, kNobody), 0);
    }
    FileRewrite rewrite;
    ASSERT_TRUE(rewrite.open(target_));
    struct stat early {};
    ASSERT_EQ(fstat(rewrite.fd(), &early), 0);
    EXPECT_EQ(early.st_size, 0);
    EXPECT_EQ(early.st_mode & 07777, 0640u);
    EXPECT_EQ(early.st_uid, facts_of(target_).st_uid);
    ASSERT_TRUE(rewrite.write("new", 3));
    ASSERT_TRUE(rewrite.commit());
    EXPECT_EQ(read_text(target_), "new");
    EXPECT_EQ(facts_of(target_).st_mode & 07777, 0640u);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(Rewrite, FactsOfANewFileAndExplicitOnes) {
    mode_t mask = umask(027);
    ASSERT_TRUE(vx::platform::rewrite_file(target_, "x", 1));
    umask(mask);
    EXPECT_EQ(facts_of(target_).st_mode & 07777, 0640u);
    RewriteFacts owner_only;
    owner_only.mode = 0600;
    ASSERT_TRUE(vx::platform::rewrite_file(target_, "y", 1, owner_only));
    EXPECT_EQ(facts_of(target_).st_mode & 07777, 0600u);
}

TEST_F(Rewrite, AnUnfinishedOrFailedRewriteLeavesTheOldFileAlone) {
    write_text(target_, "old");
    {
        FileRewrite rewrite;
        ASSERT_TRUE(rewrite.open(target_));
        ASSERT_TRUE(rewrite.write("half", 4));
    }
    EXPECT_EQ(read_text(target_), "old");
    EXPECT_EQ(entries(), 1u);
    // A directory in the target's place cannot be replaced by a file.
    std::string blocked = dir_ + "/sub";
    fs::create_directories(blocked + "/inner");
    FileRewrite rewrite;
    ASSERT_TRUE(rewrite.open(blocked));
    EXPECT_FALSE(rewrite.commit());
    EXPECT_EQ(entries(), 2u);
}

TEST_F(Rewrite, NamedTemporaryLeftoversAreRemovedOrRefused) {
    std::string temp = target_ + ".temp";
    write_text(target_, "old");
    // A leftover of our own: made afresh, never reused.
    write_text(temp, "stale");
    // Held open, so its inode number cannot go to the new temporary.
    int held = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    ino_t stale = facts_of(temp).st_ino;
    {
        FileRewrite rewrite;
        ASSERT_TRUE(rewrite.open_named(target_, "p.cf.temp", 100));
        struct stat fresh {};
        fstat(rewrite.fd(), &fresh);
        EXPECT_NE(fresh.st_ino, stale);
        EXPECT_EQ(fresh.st_size, 0);
        ASSERT_TRUE(rewrite.write("new", 3));
        ASSERT_TRUE(rewrite.commit());
    }
    close(held);
    EXPECT_EQ(read_text(target_), "new");
    // A link is refused, whoever made it.
    ASSERT_EQ(symlink("/etc/passwd", temp.c_str()), 0);
    FileRewrite linked;
    EXPECT_FALSE(linked.open_named(target_, "p.cf.temp", 100));
    EXPECT_EQ(errno, EEXIST);
    unlink(temp.c_str());
    if (geteuid() != 0) GTEST_SKIP() << "planting as another account needs root";
    // Another account's temporary, planted open to all.
    write_text(temp, "");
    chmod(temp.c_str(), 0666);
    ASSERT_EQ(chown(temp.c_str(), kNobody, kNobody), 0);
    FileRewrite planted;
    EXPECT_FALSE(planted.open_named(target_, "p.cf.temp", 100));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(read_text(target_), "new");
    EXPECT_EQ(facts_of(target_).st_uid, 0u);
}

TEST_F(Rewrite, ANamedTemporaryInUseIsWaitedForWithinTheBudget) {
    write_text(target_, "old");
    FileRewrite first;
    ASSERT_TRUE(first.open_named(target_, "p.cf.temp", 100));
    auto start = std::chrono::steady_clock::now();
    FileRewrite second;
    EXPECT_FALSE(second.open_named(target_, "p.cf.temp", 300));
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ASSERT_TRUE(first.write("one", 3));
    ASSERT_TRUE(first.commit());
    ASSERT_TRUE(second.open_named(target_, "p.cf.temp", 300));
    ASSERT_TRUE(second.write("two", 3));
    ASSERT_TRUE(second.commit());
    EXPECT_EQ(read_text(target_), "two");
}

TEST_F(Rewrite, ACopyThatCannotKeepItsOwnerLosesSetuidAndSetgid) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become another account";
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        RewriteFacts facts;
        facts.mode = 06755;
        facts.uid = 0;
        facts.gid = 0;
        FileRewrite rewrite;
        bool ok = rewrite.open(target_, facts) && !rewrite.owner_applied() && rewrite.commit();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(facts_of(target_).st_mode & 07777, 0755u);
    EXPECT_EQ(facts_of(target_).st_uid, kNobody);
}

}  // namespace

namespace {

using vx::platform::RewriteBatch;

// A batch puts every file in place with its facts and time, reports a file
// it cannot place with its own errno beside the others, and leaves nothing
// beside the targets.
TEST_F(Rewrite, ABatchPlacesEachFileAndReportsEachFailure) {
    write_text(target_, "old");
    fs::create_directories(dir_ + "/sub/blocked/inner");
    RewriteBatch batch;
    RewriteFacts executable;
    executable.mode = 0750;
    const timespec when{1600000000, 123456789};
    ASSERT_TRUE(batch.add(target_, "new", 3, executable, &when));
    ASSERT_TRUE(batch.add(dir_ + "/sub/fresh", "fresh", 5));
    // A directory in the target's place: staged, refused at the rename.
    ASSERT_TRUE(batch.add(dir_ + "/sub/blocked", "x", 1));
    errno = 0;
    EXPECT_FALSE(batch.add(dir_ + "/missing/file", "y", 1));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(batch.size(), 3u);
    EXPECT_EQ(read_text(target_), "old");  // nothing shows before the commit

    std::vector<int> results = batch.commit();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    EXPECT_NE(results[2], 0);
    EXPECT_EQ(read_text(target_), "new");
    struct stat placed = facts_of(target_);
    EXPECT_EQ(placed.st_mode & 07777, 0750u);
    EXPECT_EQ(placed.st_mtim.tv_sec, when.tv_sec);
    EXPECT_EQ(placed.st_mtim.tv_nsec, when.tv_nsec);
    EXPECT_EQ(read_text(dir_ + "/sub/fresh"), "fresh");
    EXPECT_EQ(entries(), 2u);  // p.cf and sub
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ + "/sub"), fs::directory_iterator()), 2);
    EXPECT_EQ(batch.size(), 0u);
    EXPECT_TRUE(batch.commit().empty());
}

// What a batch killed before its commit left beside a target goes with
// the next batch that writes the target; a long name gets a temporary of
// its own all the same.
TEST_F(Rewrite, ABatchRemovesWhatAKilledBatchLeftOfItsTargets) {
    write_text(dir_ + "/.p.cf.vxbatch", "left by a killed batch");
    std::string long_a = dir_ + "/" + std::string(250, 'a') + "1";
    std::string long_b = dir_ + "/" + std::string(250, 'a') + "2";
    RewriteBatch batch;
    ASSERT_TRUE(batch.add(target_, "new", 3));
    ASSERT_TRUE(batch.add(long_a, "a", 1));
    ASSERT_TRUE(batch.add(long_b, "b", 1));
    std::vector<int> results = batch.commit();
    EXPECT_EQ(results, std::vector<int>({0, 0, 0}));
    EXPECT_EQ(read_text(target_), "new");
    EXPECT_EQ(read_text(long_a), "a");
    EXPECT_EQ(read_text(long_b), "b");
    EXPECT_EQ(entries(), 3u);
}

// The steps of a commit: nothing shows before the renames, and each file
// flushed is renamed and then reported with its directory's flush.
TEST_F(Rewrite, ABatchRenamesOnlyOnceItsFilesAreFlushed) {
    write_text(target_, "old");
    RewriteBatch batch;
    ASSERT_TRUE(batch.add(target_, "new", 3));
    ASSERT_TRUE(batch.add(dir_ + "/other", "o", 1));
    batch.start_writeback();
    batch.flush_staged();
    EXPECT_EQ(read_text(target_), "old");
    EXPECT_EQ(batch.rename_flushed(), std::vector<int>({0, 0}));
    EXPECT_EQ(read_text(target_), "new");
    EXPECT_EQ(batch.flush_renamed(), std::vector<int>({0, 0}));
    EXPECT_EQ(batch.size(), 0u);
    EXPECT_EQ(entries(), 2u);  // p.cf and other, no temporary
}

// What a flush wrote back: each descriptor's inode, and whether the whole
// file system went with it.
std::vector<std::pair<ino_t, bool>> g_flushed;

void record_flush(int fd, bool whole) {
    struct stat facts {};
    g_flushed.emplace_back(fstat(fd, &facts) == 0 ? facts.st_ino : 0, whole);
}

ino_t inode_of(const std::string& path) {
    struct stat facts {};
    return stat(path.c_str(), &facts) == 0 ? facts.st_ino : 0;
}

// A batch flushing its own (as it does whenever others left data
// unwritten) writes back its files and the directories it renamed into,
// never the whole file system (what others left unwritten stays theirs to wait for),
// also when it keeps no descriptor of its files and opens them again to
// flush them (a child with few descriptors to spare shows it).
TEST_F(Rewrite, ABatchFlushesItsOwnFilesAndDirectoriesOnly) {
    fs::create_directories(dir_ + "/sub");
    write_text(dir_ + "/unrelated", std::string(1 << 20, 'u'));
    for (bool scarce : {false, true}) {
        SCOPED_TRACE(scarce ? "few descriptors" : "descriptors kept");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            bool right = true;
            if (scarce) {
                rlimit files{64, 64};
                right = setrlimit(RLIMIT_NOFILE, &files) == 0;
            }
            vx::platform::set_flush_observer(record_flush);
            vx::platform::set_whole_flush(vx::platform::WholeFlush::kNever);
            RewriteBatch batch;
            std::vector<std::string> targets;
            for (int i = 0; i < 40; ++i) {
                targets.push_back(dir_ + (i % 2 == 0 ? "/f" : "/sub/f") + std::to_string(i));
                right = right && batch.add(targets.back(), "data", 4);
            }
            std::vector<int> results = batch.commit();
            right = right && results == std::vector<int>(targets.size(), 0);
            std::set<std::pair<ino_t, bool>> expected = {{inode_of(dir_), false},
                                                         {inode_of(dir_ + "/sub"), false}};
            for (const std::string& target : targets) expected.insert({inode_of(target), false});
            std::set<std::pair<ino_t, bool>> flushed(g_flushed.begin(), g_flushed.end());
            right = right && flushed == expected && g_flushed.size() == expected.size();
            _exit(right ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

// Each descriptor gets its own result, whether the files are flushed one
// by one or with their whole file system: one that cannot be flushed (a
// pipe, a closed descriptor) fails alone and is never reported done.
TEST_F(Rewrite, AFlushGivesEachFileItsOwnResult) {
    using vx::platform::WholeFlush;
    int file = open((dir_ + "/f").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, "data", 4), 4);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    for (WholeFlush when : {WholeFlush::kNever, WholeFlush::kAlways}) {
        SCOPED_TRACE(when == WholeFlush::kNever ? "each file" : "whole file system");
        vx::platform::set_whole_flush(when);
        std::vector<int> results = vx::platform::flush_files({file, ends[0], -1});
        ASSERT_EQ(results.size(), 3u);
        EXPECT_EQ(results[0], 0);
        EXPECT_NE(results[1], 0);
        EXPECT_EQ(results[2], EBADF);
        EXPECT_EQ(vx::platform::flush_folders_of({dir_ + "/f", dir_ + "/missing/f"}),
                  std::vector<int>({0, ENOENT}));
    }
    vx::platform::set_whole_flush(WholeFlush::kWhenQuiet);
    close(ends[0]);
    close(ends[1]);
    close(file);
}

TEST_F(Rewrite, ABatchNeverCommittedLeavesTheTargetsAlone) {
    write_text(target_, "old");
    {
        RewriteBatch batch;
        ASSERT_TRUE(batch.add(target_, "new", 3));
        ASSERT_TRUE(batch.add(dir_ + "/other", "o", 1));
    }
    EXPECT_EQ(read_text(target_), "old");
    EXPECT_EQ(entries(), 1u);
}

}  // namespace
