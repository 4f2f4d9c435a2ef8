// A source file that changes while zlane sends it: a proxy between zlane
// and zlaned lets some data blocks pass, then the file is changed before
// the next block goes on.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "baselib.h"
#include "engine_env.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using zltest::remote;

constexpr int kDataBuf = 20;
constexpr size_t kLargeFile = 16u << 20;
constexpr int kBlocksBeforeTheChange = 10;
constexpr time_t kOldTime = 1000000000;
constexpr time_t kNewTime = 2000000000;

void set_mtime(const std::string& path, time_t seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

time_t mtime_of(const std::string& path) {
    struct stat facts {};
    return stat(path.c_str(), &facts) == 0 ? facts.st_mtime : -1;
}

// Writes new bytes over the whole file, keeping its inode and size.
void rewrite_in_place(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    close(fd);
    set_mtime(path, kNewTime);
}

// Puts a new file in the place of the old one; the old one, still open
// in zlane, stays as it was.
void replace_by_rename(const std::string& path, const std::string& bytes) {
    std::string next = path + ".next";
    vxtest::write_file(next, bytes);
    set_mtime(next, kNewTime);
    ASSERT_EQ(rename(next.c_str(), path.c_str()), 0);
}

class ChangingSource : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(daemon.running()) << "the daemon did not start";
        gf_make_path(env.file("src").c_str(), 0755);
        gf_make_path(env.file("dst").c_str(), 0755);
        vxtest::write_file(source(), old_bytes);
        set_mtime(source(), kOldTime);
    }
    std::string source() const { return env.file("src/big.bin"); }
    std::string target() const { return env.file("dst/big.bin"); }
    std::string partial() const { return env.file("dst/.big.bin.zlpart"); }

    // zlane through a proxy that calls `change` once, when the given
    // number of data blocks has passed; `names` replaces the source and
    // target.
    zltest::RunResult send_while(const std::function<void()>& change,
                                 std::vector<std::string> extra = {},
                                 std::vector<std::string> names = {}) {
        std::atomic<int> blocks{0};
        zltest::ForwardingProxy proxy(daemon.port(), [&](unsigned char* frame, uint32_t length) {
            if (frame[4] == kDataBuf && length > 1000 && ++blocks == kBlocksBeforeTheChange)
                change();
        });
        if (names.empty()) names = {source(), remote(env.file("dst/"))};
        std::vector<std::string> args = names;
        for (const char* option : {"-preserve=modification_date", "-replace=always",
                                   "-nocontext_file", "-user=tester", "-password=any"})
            args.push_back(option);
        args.push_back("-port=" + std::to_string(proxy.port()));
        args.insert(args.end(), extra.begin(), extra.end());
        zltest::RunResult run = zltest::run_program(VX_ZLANE, args);
        EXPECT_GE(blocks.load(), kBlocksBeforeTheChange) << "the change came after the send";
        return run;
    }

    zltest::EngineEnv env;
    zltest::Daemon daemon{env};
    const std::string old_bytes = zltest::random_bytes(kLargeFile, 1);
    const std::string new_bytes = zltest::random_bytes(kLargeFile, 2);
};

// The copy holds blocks of both versions: the file is reported as changed
// and fails the run (-error_abort is the default), its source is not
// deleted, and the copy never stays under the target's name: it stays in
// the partial copy beside the target (or in the temporary of -temp_dir),
// and the target keeps its old version.
TEST_F(ChangingSource, AFileRewrittenDuringItsSendNeverStaysUnderItsName) {
    struct Case {
        const char* name;
        bool old_target;
        bool temp_dir;
    };
    for (const Case& c :
         {Case{"new target, beside it", false, false}, Case{"old target, beside it", true, false},
          Case{"old target, temporary", true, true}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::remove(target().c_str());
        std::remove(partial().c_str());
        if (c.old_target) vxtest::write_file(target(), "the old version\n");
        std::vector<std::string> extra = {"-delete"};
        if (c.temp_dir) {
            gf_make_path(env.file("tmp").c_str(), 0755);
            extra.push_back("-temp_dir=" + env.file("tmp"));
        }
        zltest::RunResult run = send_while([&] { rewrite_in_place(source(), new_bytes); }, extra);
        EXPECT_NE(run.exit_code, 1) << run.out << run.err;
        std::string shown = run.out + run.err;
        EXPECT_THAT(
            shown, HasSubstr("ZLANE-W-CHANGED, file '" + source() + "' changed while it was sent"));
        EXPECT_THAT(shown, HasSubstr("ZLANE-E-SNDFILE, error transferring file " + source()));
        EXPECT_THAT(shown, Not(HasSubstr("ZLANE-S-FILE_COPIED")));
        EXPECT_THAT(shown, Not(HasSubstr("ZLANE-I-DELETE_FILE")));
        EXPECT_TRUE(vxtest::read_file(source()) == new_bytes) << "the source is gone or changed";
        if (c.old_target) {
            EXPECT_EQ(vxtest::read_file(target()), "the old version\n");
        } else {
            EXPECT_FALSE(gf_file_exist_no_error(target().c_str())) << "a torn copy in place";
        }
        if (c.temp_dir) {
            EXPECT_FALSE(gf_file_exist_no_error(partial().c_str()));
        } else {
            EXPECT_EQ(vxtest::read_file(partial()).size(), kLargeFile);
        }
    }
}

// Without -error_abort, or told to pass over missing files (a source that
// changes under the run), the file fails alone and the run goes on: the
// next file arrives, and the run ends with its warning.
TEST_F(ChangingSource, WithoutErrorAbortTheRunGoesOnToTheNextFile) {
    vxtest::write_file(env.file("src/next.txt"), "next\n");
    for (const char* option : {"-noerror_abort", "-skip_missing_files"}) {
        SCOPED_TRACE(option);
        SetUp();
        std::remove(target().c_str());
        std::remove(env.file("dst/next.txt").c_str());
        std::vector<std::string> args = {env.file("src/*"), remote(env.file("dst/")), option};
        zltest::RunResult run =
            send_while([&] { rewrite_in_place(source(), new_bytes); }, {}, args);
        std::string shown = run.out + run.err;
        EXPECT_NE(run.exit_code, 1) << shown;
        EXPECT_THAT(shown, HasSubstr("ZLANE-W-CHANGED"));
        EXPECT_THAT(shown, HasSubstr("not all files were copied"));
        EXPECT_THAT(shown, Not(HasSubstr("ZLANE-E-SNDFILE")));
        EXPECT_EQ(vxtest::read_file(env.file("dst/next.txt")), "next\n");
        EXPECT_FALSE(gf_file_exist_no_error(target().c_str()));
    }
}

// The next send of the target writes into the partial copy the torn one
// left and renames it into place: nothing of it is left beside the target.
TEST_F(ChangingSource, TheNextSendPutsThePartialCopyInPlace) {
    send_while([&] { rewrite_in_place(source(), new_bytes); });
    ASSERT_TRUE(gf_file_exist_no_error(partial().c_str()));
    zltest::RunResult run =
        zltest::zlane(daemon, {source(), remote(env.file("dst/")), "-preserve=modification_date",
                               "-replace=always", "-nocontext_file"});
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_TRUE(vxtest::read_file(target()) == new_bytes);
    EXPECT_EQ(mtime_of(target()), kNewTime);
    EXPECT_FALSE(gf_file_exist_no_error(partial().c_str()));
}

// A send stopped in the middle of a large file (its sender killed): the
// target keeps its earlier version whole, what arrived is in the partial
// copy beside it, and the next send puts the whole new version in place.
TEST_F(ChangingSource, AKilledSendLeavesTheEarlierVersionWhole) {
    vxtest::write_file(target(), "the old version\n");
    std::atomic<int> blocks{0};
    std::atomic<pid_t> sender{0};
    zltest::ForwardingProxy proxy(daemon.port(), [&](unsigned char* frame, uint32_t length) {
        if (frame[4] != kDataBuf || length <= 1000 || ++blocks != kBlocksBeforeTheChange) return;
        while (sender.load() == 0) usleep(1000);
        kill(sender.load(), SIGKILL);
    });
    pid_t pid =
        zltest::start_program(VX_ZLANE,
                              {source(), remote(env.file("dst/")), "-preserve=modification_date",
                               "-replace=always", "-nocontext_file", "-user=tester",
                               "-password=any", "-port=" + std::to_string(proxy.port())},
                              env.file("killed.out"));
    sender = pid;
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the send ended before it was stopped";
    for (int i = 0; i < 100 && !gf_file_exist_no_error(partial().c_str()); ++i) usleep(20000);
    EXPECT_EQ(vxtest::read_file(target()), "the old version\n") << "a torn copy in place";
    EXPECT_TRUE(gf_file_exist_no_error(partial().c_str()));

    zltest::RunResult run =
        zltest::zlane(daemon, {source(), remote(env.file("dst/")), "-preserve=modification_date",
                               "-replace=always", "-nocontext_file"});
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_TRUE(vxtest::read_file(target()) == old_bytes);
    EXPECT_EQ(mtime_of(target()), kOldTime);
    EXPECT_FALSE(gf_file_exist_no_error(partial().c_str()));
}

// Names up to the longest a name may be have a partial copy of their own:
// a large one rewritten while it is sent is kept aside under it, and the
// next send puts it in place; a small one arrives through its own.
TEST_F(ChangingSource, TheLongestNamesHaveAPartialCopy) {
    for (size_t size : {size_t{250}, size_t{255}}) {
        SCOPED_TRACE(size);
        std::string name(size - 4, 'n');
        name += ".bin";
        std::string large = env.file("src/" + name);
        std::string small = env.file("src/" + std::string(size, 's'));
        vxtest::write_file(large, old_bytes);
        vxtest::write_file(small, "small\n");
        std::vector<std::string> names = {large, remote(env.file("dst/"))};
        zltest::RunResult run = send_while([&] { rewrite_in_place(large, new_bytes); }, {}, names);
        std::string shown = run.out + run.err;
        EXPECT_THAT(shown, HasSubstr("ZLANE-I-PARTIAL, the incomplete copy is kept"));
        EXPECT_THAT(shown, Not(HasSubstr("could not be moved aside")));
        EXPECT_FALSE(gf_file_exist_no_error(env.file("dst/" + name).c_str()));
        run = zltest::zlane(daemon, {env.file("src/*"), remote(env.file("dst/")), "-replace=always",
                                     "-nocontext_file"});
        EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
        EXPECT_TRUE(vxtest::read_file(env.file("dst/" + name)) == new_bytes);
        EXPECT_EQ(vxtest::read_file(env.file("dst/" + std::string(size, 's'))), "small\n");
        for (const auto& entry : std::filesystem::directory_iterator(env.file("dst")))
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
        std::remove(large.c_str());
        std::remove(small.c_str());
    }
}

// A file put in the place of the one being sent leaves the open one whole:
// the target is the old version, stamped with the old version's time.
TEST_F(ChangingSource, AFileReplacedDuringItsSendArrivesAsTheVersionThatWasOpened) {
    zltest::RunResult run = send_while([&] { replace_by_rename(source(), new_bytes); });
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_THAT(run.out + run.err, Not(HasSubstr("ZLANE-W-CHANGED")));
    EXPECT_TRUE(vxtest::read_file(target()) == old_bytes);
    EXPECT_EQ(mtime_of(target()), kOldTime);
}

// The same on the daemon's side: a download whose far file is rewritten
// while the daemon sends it. The command side is told (and ends the file as
// failed), and its copy leaves the target's name for the partial copy's.
TEST_F(ChangingSource, AFarFileRewrittenDuringADownloadIsReportedAndKeptAside) {
    const std::string far = env.file("dst/far.bin");
    vxtest::write_file(far, old_bytes);
    set_mtime(far, kOldTime);
    // The command side acknowledges the blocks it receives: after some
    // of its frames the daemon is in the middle of the file.
    std::atomic<int> frames{0};
    zltest::ForwardingProxy proxy(daemon.port(), [&](unsigned char*, uint32_t) {
        if (++frames == 3 * kBlocksBeforeTheChange) rewrite_in_place(far, new_bytes);
    });
    zltest::RunResult run =
        zltest::run_program(VX_ZLANE, {remote(far), env.file("src/"), "-preserve=modification_date",
                                       "-replace=always", "-nocontext_file", "-user=tester",
                                       "-password=any", "-port=" + std::to_string(proxy.port())});
    ASSERT_GE(frames.load(), 3 * kBlocksBeforeTheChange) << "the change came after the send";
    EXPECT_NE(run.exit_code, 1) << run.out << run.err;
    EXPECT_THAT(run.out + run.err,
                HasSubstr("ZLANE-W-CHANGED, file '" + far + "' changed while it was sent"));
    EXPECT_FALSE(gf_file_exist_no_error(env.file("src/far.bin").c_str())) << "a torn copy";
    EXPECT_TRUE(gf_file_exist_no_error(env.file("src/.far.bin.zlpart").c_str()));
}

}  // namespace
