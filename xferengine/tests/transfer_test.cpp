// Transfers through the real programs: zlane against zlaned on loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <string>

#include "baselib.h"
#include "engine_env.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using zltest::remote;
using zltest::same_file;

class TransferTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(daemon.running()) << "the daemon did not start";
        gf_make_path(env.file("src").c_str(), 0755);
        gf_make_path(env.file("dst").c_str(), 0755);
    }
    std::string src(const std::string& name) const { return env.file("src/" + name); }
    std::string dst(const std::string& name) const { return env.file("dst/" + name); }
    void make(const std::string& path, size_t size, unsigned seed = 1) const {
        std::string dir = path.substr(0, path.rfind('/'));
        gf_make_path(dir.c_str(), 0755);
        vxtest::write_file(path, zltest::random_bytes(size, seed));
    }

    zltest::EngineEnv env;
    zltest::Daemon daemon{env};
};

TEST_F(TransferTest, UploadArrivesIdenticalWithItsMode) {
    make(src("a.bin"), 200000);
    chmod(src("a.bin").c_str(), 0640);
    zltest::RunResult run = zltest::zlane(daemon, {src("a.bin"), remote(dst(""))});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_TRUE(same_file(src("a.bin"), dst("a.bin")));
    EXPECT_THAT(run.out,
                HasSubstr("ZLANE-S-FILE_COPIED, file '" + src("a.bin") + "' Zephlaned to file '" +
                          remote(dst("a.bin")) + "' ( 200000 Bytes )"));
    struct stat facts {};
    ASSERT_EQ(stat(dst("a.bin").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, 0640u);
}

TEST_F(TransferTest, EmptyAndSmallFilesTravel) {
    make(src("empty"), 0);
    make(src("small"), 1000);
    zltest::RunResult run = zltest::zlane(daemon, {src("*"), remote(dst(""))});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_TRUE(same_file(src("empty"), dst("empty")));
    EXPECT_TRUE(same_file(src("small"), dst("small")));
}

TEST_F(TransferTest, DownloadThroughTheRoleSwap) {
    make(dst("report.txt"), 150000, 7);
    zltest::RunResult run = zltest::zlane(daemon, {remote(dst("report.txt")), env.file("src/")});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_TRUE(same_file(dst("report.txt"), src("report.txt")));
}

TEST_F(TransferTest, TreeWithDirectoriesAndTimes) {
    make(src("tree/a.txt"), 1000, 1);
    make(src("tree/sub/b.dat"), 140000, 2);
    make(src("tree/sub/deeper/c.txt"), 3, 3);
    struct utimbuf old_times {
        1000000000, 1000000000
    };
    utime(src("tree/sub/b.dat").c_str(), &old_times);
    zltest::RunResult run =
        zltest::zlane(daemon, {src("tree/*"), remote(dst("copy/")), "-recursion=both",
                               "-preserve=modification_date", "-path_create", "-report"});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_TRUE(same_file(src("tree/a.txt"), dst("copy/a.txt")));
    EXPECT_TRUE(same_file(src("tree/sub/b.dat"), dst("copy/sub/b.dat")));
    EXPECT_TRUE(same_file(src("tree/sub/deeper/c.txt"), dst("copy/sub/deeper/c.txt")));
    EXPECT_THAT(run.out, HasSubstr("ZLANE-I-CREDIR"));
    struct stat facts {};
    ASSERT_EQ(stat(dst("copy/sub/b.dat").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mtime, 1000000000);
}

TEST_F(TransferTest, NamesInOtherScriptsArriveWhole) {
    // Bytes 200-255 of UTF-8 names must not be taken for separators.
    const std::string names[] = {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "x\xD0\xB4\xC8\x80.txt",
                                 "\xC3\xA9t\xC3\xA9.txt"};
    for (const std::string& name : names) make(src("names/" + name), 100);
    zltest::RunResult run = zltest::zlane(daemon, {src("names/*"), remote(dst(""))});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    for (const std::string& name : names)
        EXPECT_TRUE(same_file(src("names/" + name), dst(name))) << name;
}

TEST_F(TransferTest, TemporaryOutputIsRenamed) {
    make(src("t.bin"), 70000);
    gf_make_path(env.file("tmp").c_str(), 0755);
    zltest::RunResult run = zltest::zlane(
        daemon, {src("t.bin"), remote(dst("")), "-temp_dir=" + env.file("tmp"), "-report"});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_TRUE(same_file(src("t.bin"), dst("t.bin")));
    EXPECT_THAT(run.out, HasSubstr("ZLANE-I-RENAME, temporary output file '"));
}

TEST_F(TransferTest, EveryCompressionMethodArrivesIdentical) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i % 97) + " of the report\n";
    vxtest::write_file(src("text.txt"), text);
    make(src("noise.bin"), 100000, 5);
    for (const char* method : {"power", "normal", "ap", "none"}) {
        SCOPED_TRACE(method);
        zltest::RunResult run =
            zltest::zlane(daemon, {src("*"), remote(dst(method) + "/"), "-path_create",
                                   std::string("-compression=") + method});
        EXPECT_EQ(run.exit_code, 1) << run.err;
        EXPECT_TRUE(same_file(src("text.txt"), dst(std::string(method) + "/text.txt")));
        EXPECT_TRUE(same_file(src("noise.bin"), dst(std::string(method) + "/noise.bin")));
    }
}

TEST_F(TransferTest, ReplaceNeverKeepsExistingFiles) {
    make(src("keep.txt"), 500, 1);
    make(dst("keep.txt"), 300, 2);
    std::string before = vxtest::read_file(dst("keep.txt"));
    zltest::RunResult run =
        zltest::zlane(daemon, {src("keep.txt"), remote(dst("")), "-replace=never", "-report"});
    EXPECT_EQ(vxtest::read_file(dst("keep.txt")), before);
    EXPECT_THAT(run.out + run.err, HasSubstr("NOT_REPLACED"));
}

}  // namespace
