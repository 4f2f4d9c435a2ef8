// Symbolic links through the real programs: with -links=link and
// -dir_links=link a link travels as its text, is never followed on either
// side and is never written through.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "baselib.h"
#include "engine_env.h"

namespace {

using ::testing::HasSubstr;
using zltest::remote;
using zltest::same_file;

class SymlinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(daemon.running()) << "the daemon did not start";
        for (const char* dir : {"src/tree/sub", "dst", "outside"})
            gf_make_path(env.file(dir).c_str(), 0755);
        vxtest::write_file(src("a.txt"), "alpha");
        vxtest::write_file(src("sub/b.txt"), "beta");
        vxtest::write_file(env.file("outside/secret"), "outside");
        link("a.txt", src("rel"));
        link(env.file("outside/secret"), src("out"));
        link("../nowhere", src("dangling"));
        link("sub", src("dirlink"));
    }
    std::string src(const std::string& name) const { return env.file("src/tree/" + name); }
    std::string dst(const std::string& name) const { return env.file("dst/" + name); }
    static void link(const std::string& text, const std::string& name) {
        ASSERT_EQ(::symlink(text.c_str(), name.c_str()), 0) << name;
    }
    // The link's text, or "" when the name is no link.
    static std::string link_text(const std::string& name) {
        char text[4096];
        ssize_t length = ::readlink(name.c_str(), text, sizeof text);
        return length < 0 ? std::string() : std::string(text, static_cast<size_t>(length));
    }
    static bool is_link(const std::string& name) {
        struct stat facts {};
        return ::lstat(name.c_str(), &facts) == 0 && S_ISLNK(facts.st_mode);
    }
    static bool exists(const std::string& name) {
        struct stat facts {};
        return ::lstat(name.c_str(), &facts) == 0;
    }
    zltest::RunResult upload(std::vector<std::string> extra) {
        std::vector<std::string> args = {src("*"), remote(dst("")), "-recursion=both",
                                         "-path_create", "-replace=always"};
        args.insert(args.end(), extra.begin(), extra.end());
        return zltest::zlane(daemon, args);
    }

    zltest::EngineEnv env;
    zltest::Daemon daemon{env};
};

TEST_F(SymlinkTest, LinksTravelAsTheirText) {
    zltest::RunResult run = upload({"-links=link", "-dir_links=link"});
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_TRUE(same_file(src("a.txt"), dst("a.txt")));
    EXPECT_TRUE(same_file(src("sub/b.txt"), dst("sub/b.txt")));
    // Relative, outside the tree, dangling, to a directory: each made as
    // the text it is.
    EXPECT_EQ(link_text(dst("rel")), "a.txt");
    EXPECT_EQ(link_text(dst("out")), env.file("outside/secret"));
    EXPECT_EQ(link_text(dst("dangling")), "../nowhere");
    EXPECT_EQ(link_text(dst("dirlink")), "sub");
    EXPECT_THAT(run.out, HasSubstr("ZLANE-S-LINK_COPIED"));
    EXPECT_EQ(vxtest::read_file(env.file("outside/secret")), "outside");
    // A second run replaces the links in place.
    ::unlink(src("rel").c_str());
    link("sub/b.txt", src("rel"));
    run = upload({"-links=link", "-dir_links=link"});
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_EQ(link_text(dst("rel")), "sub/b.txt");
    EXPECT_EQ(link_text(dst("out")), env.file("outside/secret"));
}

// The job engine's streams: a list of names below a base, a temporary
// directory and the modification time kept.
TEST_F(SymlinkTest, ListStreamsWithTemporaryNamesKeepLinks) {
    std::string list;
    for (const char* name : {"a.txt", "rel", "out", "dangling", "dirlink", "sub", "sub/b.txt"})
        list += src(name) + "\n";
    vxtest::write_file(env.file("stream.list"), list);
    gf_make_path(dst("tmp").c_str(), 0755);
    zltest::RunResult run = zltest::zlane(
        daemon, {"*", remote(dst("")), "-list=" + env.file("stream.list"),
                 "-list_recursion_base=" + src(""), "-temp_dir=" + dst("tmp"), "-links=link",
                 "-dir_links=link", "-replace", "-path_create=all", "-preserve=modification_date"});
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_TRUE(same_file(src("a.txt"), dst("a.txt")));
    EXPECT_TRUE(same_file(src("sub/b.txt"), dst("sub/b.txt")));
    EXPECT_EQ(link_text(dst("rel")), "a.txt");
    EXPECT_EQ(link_text(dst("out")), env.file("outside/secret"));
    EXPECT_EQ(link_text(dst("dangling")), "../nowhere");
    EXPECT_EQ(link_text(dst("dirlink")), "sub");
}

TEST_F(SymlinkTest, DownloadKeepsLinksToo) {
    zltest::RunResult run = zltest::zlane(
        daemon, {remote(src("*")), dst(""), "-recursion=both", "-links=link", "-dir_links=link"});
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_EQ(link_text(dst("rel")), "a.txt");
    EXPECT_EQ(link_text(dst("out")), env.file("outside/secret"));
    EXPECT_EQ(link_text(dst("dirlink")), "sub");
    EXPECT_TRUE(same_file(src("sub/b.txt"), dst("sub/b.txt")));
}

// A link's text is its bytes: the texts the standard form of a file name
// would rewrite ("." as "./", "a:b" as a node and a name) arrive exactly,
// both ways.
TEST_F(SymlinkTest, TextsArriveAsTheirBytes) {
    const std::string texts[] = {".",     "..",        "./",        "../",        "x/",
                                 "a:b:c", "/dev/x:y",  "a\\b",      "\\\\srv\\x", "C:\\x",
                                 " ",     "\xff\xe6x", "x/./a.txt", "...",        "-n*?[]"};
    for (size_t i = 0; i < std::size(texts); ++i) link(texts[i], src("t" + std::to_string(i)));
    for (bool download : {false, true}) {
        SCOPED_TRACE(download ? "download" : "upload");
        std::filesystem::remove_all(dst(""));
        gf_make_path(dst("").c_str(), 0755);
        zltest::RunResult run =
            download ? zltest::zlane(daemon, {remote(src("*")), dst(""), "-recursion=both",
                                              "-links=link", "-dir_links=link"})
                     : upload({"-links=link", "-dir_links=link"});
        EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
        for (size_t i = 0; i < std::size(texts); ++i)
            EXPECT_EQ(link_text(dst("t" + std::to_string(i))), texts[i]) << texts[i];
    }
}

// The other link settings: skipped, or sent as what they point to.
TEST_F(SymlinkTest, IgnoreSkipsAndFileSendsTheContents) {
    zltest::RunResult run = upload({"-links=ignore", "-dir_links=ignore"});
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_TRUE(same_file(src("a.txt"), dst("a.txt")));
    for (const char* name : {"rel", "out", "dangling", "dirlink"}) EXPECT_FALSE(exists(dst(name)));

    run = upload({"-links=file", "-dir_links=ignore"});
    EXPECT_FALSE(is_link(dst("rel")));
    EXPECT_EQ(vxtest::read_file(dst("rel")), "alpha");
    EXPECT_EQ(vxtest::read_file(dst("out")), "outside");
}

// A link already at a target name is replaced by the file sent there; what
// it points to is left alone.
TEST_F(SymlinkTest, AFileIsNeverWrittenThroughALinkOnTheTarget) {
    vxtest::write_file(env.file("outside/victim"), "keep me");
    link(env.file("outside/victim"), dst("a.txt"));
    zltest::RunResult run = upload({"-links=link", "-dir_links=link"});
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_FALSE(is_link(dst("a.txt")));
    EXPECT_TRUE(same_file(src("a.txt"), dst("a.txt")));
    EXPECT_EQ(vxtest::read_file(env.file("outside/victim")), "keep me");
}

}  // namespace
