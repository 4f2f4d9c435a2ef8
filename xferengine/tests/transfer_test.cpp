// Transfers through the real programs: zlane against zlaned on loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <utime.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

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

// Without kept protection a file new on the target takes its source's
// mode exactly (the umask aside), whether it travels in one message or
// streamed, up or down; a file that replaces one keeps the mode it
// replaces.
TEST_F(TransferTest, NewFilesTakeTheSourcesModeAndReplacedFilesKeepTheirs) {
    const mode_t modes[] = {0644, 0755, 0600, 0664};
    auto name_of = [](mode_t mode, size_t size) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%03o", size > 55000 ? "large" : "small", mode);
        return std::string(name);
    };
    auto mode_of = [](const std::string& path) {
        struct stat facts {};
        return stat(path.c_str(), &facts) == 0 ? facts.st_mode & 07777 : 07777;
    };
    const std::vector<std::string> options = {"-replace", "-preserve=noprotection",
                                              "-max_small_file=55000"};
    mode_t old_mask = umask(022);
    for (size_t size : {size_t{1000}, size_t{200000}}) {
        for (mode_t mode : modes) {
            make(src(name_of(mode, size)), size, mode);
            ASSERT_EQ(chmod(src(name_of(mode, size)).c_str(), mode), 0);
        }
    }
    std::vector<std::string> up = {src("*"), remote(dst(""))};
    up.insert(up.end(), options.begin(), options.end());
    zltest::RunResult run = zltest::zlane(daemon, up);
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    for (size_t size : {size_t{1000}, size_t{200000}}) {
        for (mode_t mode : modes) {
            std::string name = name_of(mode, size);
            EXPECT_TRUE(same_file(src(name), dst(name))) << name;
            EXPECT_EQ(mode_of(dst(name)), mode) << name;
        }
    }
    // Changed on both sides: the target's own mode stays.
    for (size_t size : {size_t{1000}, size_t{200000}}) {
        make(src(name_of(0755, size)), size, 99);
        ASSERT_EQ(chmod(dst(name_of(0755, size)).c_str(), 0750), 0);
    }
    run = zltest::zlane(daemon, up);
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    for (size_t size : {size_t{1000}, size_t{200000}}) {
        std::string name = name_of(0755, size);
        EXPECT_TRUE(same_file(src(name), dst(name))) << name;
        EXPECT_EQ(mode_of(dst(name)), 0750u) << name;
    }
    // Down, through the role swap: the local side receives.
    std::filesystem::remove_all(env.file("down"));
    gf_make_path(env.file("down").c_str(), 0755);
    std::vector<std::string> down = {remote(src("*")), env.file("down/")};
    down.insert(down.end(), options.begin(), options.end());
    run = zltest::zlane(daemon, down);
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    for (size_t size : {size_t{1000}, size_t{200000}}) {
        for (mode_t mode : modes) {
            std::string name = name_of(mode, size);
            EXPECT_EQ(mode_of(env.file("down/" + name)), mode) << name;
        }
    }
    umask(old_mask);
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

// The job engine's stream form: a list of names below a base. Files go to
// their folders below the target whether they travel block by block or,
// being small, in one message.
TEST_F(TransferTest, ListedFilesKeepTheirFoldersBelowTheBase) {
    const char* names[] = {"top.txt", "a/one.bin", "a/b/two.bin", "a/b/c/three.txt"};
    std::string list;
    for (size_t i = 0; i < std::size(names); ++i) {
        make(src(std::string("tree/") + names[i]), 100 + 20000 * i, static_cast<unsigned>(i + 1));
        list += src(std::string("tree/") + names[i]) + "\n";
    }
    vxtest::write_file(env.file("stream.list"), list);
    for (const char* small : {"", "-max_small_file=55000"}) {
        SCOPED_TRACE(*small ? small : "block by block");
        std::filesystem::remove_all(dst("copy"));
        std::vector<std::string> args = {"*",
                                         remote(dst("copy/")),
                                         "-list=" + env.file("stream.list"),
                                         "-list_recursion_base=" + src("tree"),
                                         "-replace",
                                         "-path_create=all"};
        if (*small) args.push_back(small);
        zltest::RunResult run = zltest::zlane(daemon, args);
        EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
        for (const char* name : names)
            EXPECT_TRUE(
                same_file(src(std::string("tree/") + name), dst(std::string("copy/") + name)))
                << name;
    }
}

// The stream form with every character a Linux name may hold, folders
// among them, and a path near the longest Linux takes (255-byte names):
// each arrives under its own name, both ways, whether small or sent block
// by block, and nothing else arrives ("[ab].txt" names no "a.txt").
TEST_F(TransferTest, ListedNamesArriveAsTheyAreBothWays) {
    std::vector<std::string> names = {
        "a*b.txt",    "c?d.txt",  "x*y?z",     "*",         "??",         "%n%u%%.txt",
        "[ab].txt",   "back\\slash", "\\lead",   "semi;colon", " blank name ", "-leading",
        "q\"uo'te",   "C:drive",  "d*r?/in*side.txt",        "\\d\\/f.txt"};
    // The longest path the kernel takes: 4,095 bytes, names of 255.
    size_t room = 4095 - src("tree/").size() - 255;
    std::string deep;
    while (deep.size() + 256 <= room) deep += std::string(254, 'n') + char('a' + deep.size() % 26) + "/";
    if (room - deep.size() >= 2) deep += std::string(room - deep.size() - 1, 'm') + "/";
    names.push_back(deep + std::string(255 - 9, 'f') + "*long.bin");
    for (const std::string& root : {src("tree"), dst("tree")}) {
        std::filesystem::remove_all(root);
        for (size_t i = 0; i < names.size(); ++i)
            make(root + "/" + names[i], i % 3 == 0 ? 140000 : 100 + i, static_cast<unsigned>(i + 1));
        make(root + "/a.txt", 10);
    }
    ASSERT_GE(src("tree/" + names.back()).size(), 4094u);
    struct Direction {
        const char* label;
        std::string from, to;
        bool upload;
    } directions[] = {{"upload", src("tree"), dst("copy"), true},
                      {"download", dst("tree"), src("copy"), false}};
    for (const Direction& d : directions) {
        SCOPED_TRACE(d.label);
        std::string list;
        for (const std::string& name : names) list += d.from + "/" + name + "\n";
        vxtest::write_file(env.file("stream.list"), list);
        std::filesystem::remove_all(d.to);
        gf_make_path(d.to.c_str(), 0755);
        std::vector<std::string> args = {d.upload ? "*" : remote("*"),
                                         d.upload ? remote(d.to + "/") : d.to + "/",
                                         "-list=" + env.file("stream.list"),
                                         "-list_recursion_base=" + d.from,
                                         "-replace",
                                         "-path_create=all",
                                         "-max_small_file=55000"};
        zltest::RunResult run = zltest::zlane(daemon, args);
        EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
        size_t arrived = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(d.to))
            if (entry.is_regular_file()) ++arrived;
        EXPECT_EQ(arrived, names.size());
        for (const std::string& name : names)
            EXPECT_TRUE(same_file(d.from + "/" + name, d.to + "/" + name)) << name.substr(0, 40);
    }
}

// A listed file gone from the source before its turn, as a job's stream
// meets it (with the stream's -warning_status=success): passed over with
// -skip_missing_files even though errors abort, and failed alone without
// -error_abort; either way its failure goes to the report, the rest of the
// list arrives and the run ends well. With -error_abort alone the run ends
// there.
TEST_F(TransferTest, AListedFileGoneFromTheSourceIsPassedOverWhenAsked) {
    make(src("tree/kept.bin"), 70000);
    vxtest::write_file(env.file("stream.list"),
                       src("tree/gone.bin") + "\n" + src("tree/kept.bin") + "\n");
    for (std::string option : {"-skip_missing_files", "-noerror_abort", ""}) {
        SCOPED_TRACE(option.empty() ? "-error_abort" : option);
        std::filesystem::remove_all(dst("copy"));
        std::vector<std::string> args = {"*",
                                         remote(dst("copy/")),
                                         "-list=" + env.file("stream.list"),
                                         "-list_recursion_base=" + src("tree"),
                                         "-replace",
                                         "-path_create=all",
                                         "-warning_status=success"};
        if (!option.empty()) args.push_back(option);
        zltest::RunResult run = zltest::zlane(daemon, args);
        if (!option.empty()) {
            EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
            EXPECT_THAT(run.out + run.err, HasSubstr("error opening " + src("tree/gone.bin")));
            EXPECT_TRUE(same_file(src("tree/kept.bin"), dst("copy/kept.bin")));
        } else {
            EXPECT_NE(run.exit_code, 1) << run.out << run.err;
        }
    }
}

// A stream list cut short ends in part of a name: the source root's parent
// or a prefix of the root. A listed name that does not lie below the base
// (or climbs out of it) is refused before it is opened, as the express
// engine refuses it; with -error_abort the run ends there, without it the
// name fails alone and the rest arrives.
TEST_F(TransferTest, AListedNameOutsideTheBaseIsRefused) {
    make(src("tree/kept.bin"), 70000);
    make(src("outside.bin"), 100);
    std::string base = src("tree");
    const std::string outside[] = {src(""), base.substr(0, base.size() - 2),
                                   base + "/../outside.bin"};
    for (const std::string& name : outside) {
        SCOPED_TRACE(name);
        vxtest::write_file(env.file("stream.list"), name + "\n" + src("tree/kept.bin") + "\n");
        for (std::string option : {"-noerror_abort", "-error_abort"}) {
            SCOPED_TRACE(option);
            std::filesystem::remove_all(dst("copy"));
            zltest::RunResult run = zltest::zlane(
                daemon, {"*", remote(dst("copy/")), "-list=" + env.file("stream.list"),
                         "-list_recursion_base=" + base, "-replace", "-path_create=all", option});
            EXPECT_THAT(run.out + run.err, HasSubstr("ZLANE-E-NOTBELOW, listed name '" + name));
            EXPECT_THAT(run.out + run.err, Not(HasSubstr("error opening")));
            EXPECT_FALSE(std::filesystem::exists(dst("copy/outside.bin")));
            EXPECT_FALSE(std::filesystem::exists(dst("outside.bin")));
            if (option == "-error_abort") {
                EXPECT_NE(run.exit_code, 1) << run.out << run.err;
            } else {
                EXPECT_TRUE(same_file(src("tree/kept.bin"), dst("copy/kept.bin")));
            }
        }
    }
}

// Small files in one message each travel many at a time, each answered
// once it is on disk, and each answer is taken for its own file: a file is
// reported copied exactly when it arrived whole. Files the target refuses
// in the middle of that stream (their folder's name is taken by a file)
// fail alone with -noerror_abort, and end the run with -error_abort.
TEST_F(TransferTest, SmallFilesInFlightAreReportedAsTheyArrive) {
    constexpr int kFiles = 300;
    auto name_of = [](int i) { return "d" + std::to_string(i / 50) + "/f" + std::to_string(i); };
    for (int i = 0; i < kFiles; ++i) make(src("tree/" + name_of(i)), 100 + 37 * i, i);
    for (std::string option : {"", "-noerror_abort", "-error_abort"}) {
        SCOPED_TRACE(option.empty() ? "no refusal" : option);
        std::filesystem::remove_all(dst("copy"));
        gf_make_path(dst("copy").c_str(), 0755);
        if (!option.empty()) vxtest::write_file(dst("copy/d3"), "in the way");
        std::vector<std::string> args = {src("tree/*"), remote(dst("copy/")), "-recursion=both",
                                         "-path_create",   "-replace",         "-max_small_file=55000"};
        if (!option.empty()) args.push_back(option);
        zltest::RunResult run = zltest::zlane(daemon, args);
        int reported = 0;
        int refused_reported = 0;
        for (int i = 0; i < kFiles; ++i) {
            std::string name = name_of(i);
            bool copied = run.out.find("FILE_COPIED, file '" + src("tree/" + name) + "'") !=
                          std::string::npos;
            bool whole = same_file(src("tree/" + name), dst("copy/" + name));
            // An aborted run stops reading answers at the refusal: files
            // still in flight may land whole without being reported (a
            // resumed run sends them again), but none is reported unless
            // it landed whole.
            if (option == "-error_abort") {
                EXPECT_TRUE(!copied || whole) << name;
            } else {
                EXPECT_EQ(copied, whole) << name;
            }
            reported += copied ? 1 : 0;
            if (copied && i / 50 == 3) ++refused_reported;
        }
        if (option.empty()) {
            EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
            EXPECT_EQ(reported, kFiles);
        } else {
            EXPECT_NE(run.exit_code, 1) << run.out << run.err;
            EXPECT_EQ(refused_reported, 0);
            // The receiver's cause comes with each refused file.
            EXPECT_THAT(run.out + run.err, HasSubstr("A file with an identical name exists"));
            if (option == "-noerror_abort") {
                EXPECT_EQ(reported, kFiles - 50) << run.out << run.err;
            } else {
                EXPECT_LT(reported, kFiles - 50) << run.out << run.err;
            }
        }
    }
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

// Against a model: the blocks that match go as references, the others as
// data, over several table ranges (the slave computes each next range while
// references of the current one arrive) and past the end of a shorter model.
TEST_F(TransferTest, ModelTransferSendsOnlyTheChangedBlocks) {
    constexpr size_t kBlock = 64512;
    std::string old_bytes = zltest::random_bytes(20 * kBlock + 777, 3);
    std::string changed = old_bytes;
    for (size_t block : {1u, 7u, 8u, 15u}) changed[block * kBlock + 100] ^= 0x5a;
    changed += zltest::random_bytes(3 * kBlock, 4);  // beyond the model's end
    vxtest::write_file(src("big.bin"), changed);
    vxtest::write_file(dst("old.bin"), old_bytes);
    struct Case {
        const char* table_size;
        const char* target;
    };
    for (const Case& c : {Case{"3", "a.bin"}, Case{"7500", "b.bin"}}) {
        SCOPED_TRACE(c.table_size);
        std::error_code ignored;
        std::filesystem::copy_file(src("big.bin"), src(c.target),
                                   std::filesystem::copy_options::overwrite_existing, ignored);
        zltest::ForwardingProxy proxy(daemon.port());
        zltest::RunResult run = zltest::run_program(
            VX_ZLANE, {src(c.target), remote(dst("")), "-model=" + dst("old.bin"),
                       std::string("-model_table_size=") + c.table_size, "-user=tester",
                       "-password=any", "-port=" + std::to_string(proxy.port())});
        EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
        EXPECT_TRUE(same_file(src(c.target), dst(c.target)));
        // Four changed blocks, the model's short last block and the three
        // blocks past it: eight blocks of data, the rest references.
        EXPECT_LT(proxy.bytes(), static_cast<int64_t>(9 * kBlock));
        EXPECT_GT(proxy.bytes(), static_cast<int64_t>(7 * kBlock));
    }
}

// "-model" without a name sends against the target itself, as the job's
// differential transfer asks, and with the pacing of the job's streams:
// the new file must not wipe out the old one before its blocks are read,
// and the acknowledgements that arrive while a range's check values are
// fetched must count, or both sides wait for each other at the second
// range. The target keeps its mode and attributes.
TEST_F(TransferTest, ModelOfTheTargetItselfSendsOnlyTheChangedBlocks) {
    constexpr size_t kBlock = 64512;
    std::string old_bytes = zltest::random_bytes(250 * kBlock + 500, 5);
    std::string changed = old_bytes;
    for (size_t block : {3u, 130u}) changed[block * kBlock + 9] ^= 0x33;
    vxtest::write_file(src("same.bin"), changed);
    vxtest::write_file(dst("same.bin"), old_bytes);
    ASSERT_EQ(chmod(dst("same.bin").c_str(), 0604), 0);
    bool attribute = setxattr(dst("same.bin").c_str(), "user.vx.colour", "blue", 4, 0) == 0;
    zltest::ForwardingProxy proxy(daemon.port());
    zltest::RunResult run = zltest::run_program(
        VX_ZLANE,
        {src("same.bin"), remote(dst("")), "-model", "-model_table_size=100", "-max_window_size=32",
         "-ack_interval=4", "-recv_timeout=20", "-replace", "-preserve=noprotection",
         "-user=tester", "-password=any", "-port=" + std::to_string(proxy.port())});
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_TRUE(same_file(src("same.bin"), dst("same.bin")));
    EXPECT_LT(proxy.bytes(), static_cast<int64_t>(4 * kBlock));
    struct stat facts {};
    ASSERT_EQ(stat(dst("same.bin").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 07777, 0604u);
    if (attribute) {
        char value[8] = {};
        EXPECT_EQ(getxattr(dst("same.bin").c_str(), "user.vx.colour", value, sizeof value), 4);
        EXPECT_STREQ(value, "blue");
    }
}

// The 2048-bit group of RFC 3526 (generator 2), as the primes files hold it.
constexpr char kGroup14Prime[] =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E34"
    "04DDEF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6"
    "F406B7EDEE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A6916"
    "3FA8FD24CF5F83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA18217C"
    "32905E462E36CE3BE39E772C180E86039B2783A2EC07A28FB5C55DF06F4C52C9DE2BCBF6955817183995497CEA95"
    "6AE515D2261898FA051015728E5A8AACAA68FFFFFFFFFFFFFFFF";

// Diffie-Hellman with line encryption: phase 2 of the daemon child
// answers the connect request, so the key both sides use is the one it
// agrees with the command side, and the data arrive deciphered.
TEST(TransferDhTest, DiffieHellmanSessionsCarryEncryptedData) {
    zltest::EngineEnv env;
    for (const char* dir : {"bin", "src", "dst"}) gf_make_path(env.file(dir).c_str(), 0755);
    for (const auto& entry : std::filesystem::directory_iterator(VX_BIN_DIR))
        ASSERT_EQ(symlink(entry.path().c_str(),
                          env.file("bin/" + entry.path().filename().string()).c_str()),
                  0);
    vxtest::write_file(env.file("bin/dh_p.dat"), std::string(kGroup14Prime) + "\n");
    vxtest::write_file(env.file("bin/dh_g.dat"), "02\n");
    // A daemon in user mode reads the user's own settings.
    struct Setting {
        const char* key;
        const char* name;
        std::string value;
    };
    const Setting settings[] = {
        {"Zephlane\\CurrentVersion", "Binaries Directory", env.file("bin")},
        {"Common", "CommonDir", VX_LIB_DIR},
        {"GlobalInfo\\ProxyFile", "ProxyFileName", env.file("system/config/corvalen.security")}};
    for (const Setting& setting : settings) {
        std::string key = std::string("SOFTWARE\\Corvalen\\") + setting.key;
        ASSERT_TRUE(new_reg_set_key_value(key.c_str(), setting.name, REG_SZ, setting.value.c_str(),
                                          static_cast<uint32_t>(setting.value.size() + 1),
                                          REG_ROOT_CURRENT_USER, 0));
    }
    zltest::Daemon daemon(env);
    ASSERT_TRUE(daemon.running());
    vxtest::write_file(env.file("src/secret.bin"), zltest::random_bytes(300000, 4));
    zltest::RunResult run =
        zltest::zlane(daemon, {env.file("src/secret.bin"), remote(env.file("dst/")), "-dh",
                               "-dh_primes_dir=" + env.file("bin"), "-line_encryption", "-report"});
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_TRUE(same_file(env.file("src/secret.bin"), env.file("dst/secret.bin")));
    EXPECT_THAT(run.out, HasSubstr("encrypted"));
}

}  // namespace
