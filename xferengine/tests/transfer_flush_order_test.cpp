// Small files received in one message each are flushed in batches by the
// daemon: each is written under its partial name and takes its own name
// only once its data is on disk. The daemon runs with a preloaded library
// that logs every flush of a received file under the name the file has at
// that moment, and that can fail or slow those flushes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"
#include "engine_env.h"

namespace {

using zltest::remote;

constexpr size_t kSmall = 3000;

// Sets an environment variable for the object's life.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

class HeldFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        gf_make_path(src("batch").c_str(), 0755);
        gf_make_path(dst("batch").c_str(), 0755);
    }

    // The daemon with the flush log preloaded; `fail` fails the flushes of
    // files whose name holds it, `delay_ms` slows each flush.
    void start(const std::string& fail = {}, int delay_ms = 0) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        ScopedEnv preload("LD_PRELOAD", VX_FLUSH_SHIM);
        ScopedEnv asan_options(
            "ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
        ScopedEnv watch("VX_FLUSH_WATCH", dst(""));
        ScopedEnv log("VX_FLUSH_LOG", env.file("flush.log"));
        ScopedEnv failing("VX_FLUSH_FAIL", fail);
        ScopedEnv delay("VX_FLUSH_DELAY_MS", std::to_string(delay_ms));
        daemon = std::make_unique<zltest::Daemon>(env);
        ASSERT_TRUE(daemon->running()) << "the daemon did not start";
    }

    std::string src(const std::string& name) const { return env.file("src/" + name); }
    std::string dst(const std::string& name) const { return env.file("dst/" + name); }
    static std::string name_of(int i) { return "f" + std::to_string(100 + i) + ".txt"; }

    // `count` small sources, each over an older target of other bytes.
    void make_files(int count) {
        for (int i = 0; i < count; ++i) {
            vxtest::write_file(src("batch/" + name_of(i)),
                               zltest::random_bytes(kSmall + i, static_cast<unsigned>(i + 1)));
            vxtest::write_file(dst("batch/" + name_of(i)),
                               zltest::random_bytes(kSmall / 2, static_cast<unsigned>(i + 500)));
        }
    }

    std::vector<std::string> args_for_batch() const {
        return {src("batch/*"), remote(dst("batch/")), "-replace", "-max_small_file=55000"};
    }

    // The names of the files flushed, as logged.
    std::vector<std::string> flushed() const {
        std::vector<std::string> names;
        std::istringstream lines(vxtest::read_file(env.file("flush.log")));
        for (std::string line; std::getline(lines, line);)
            names.push_back(line.substr(line.find(' ') + 1));
        return names;
    }

    std::vector<std::string> partials_in(const std::string& folder) const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::string name = entry.path().filename().string();
            if (name.size() > 7 && name.compare(name.size() - 7, 7, ".zlpart") == 0)
                found.push_back(name);
        }
        return found;
    }

    static bool logged(const std::vector<std::string>& names, const std::string& name) {
        for (const std::string& logged : names)
            if (logged == name) return true;
        return false;
    }

    zltest::EngineEnv env;
    std::unique_ptr<zltest::Daemon> daemon;
};

// Every file's data is flushed while it is still under its partial name,
// never under its own: its name replaces the older file only once the new
// one is on disk. All arrive, and no partial copy is left.
TEST_F(HeldFiles, AFileTakesItsNameOnlyOnceItsDataIsOnDisk) {
    start();
    constexpr int kFiles = 300;  // more than one batch
    make_files(kFiles);
    zltest::RunResult run = zltest::zlane(*daemon, args_for_batch());
    ASSERT_EQ(run.exit_code, 1) << run.out << run.err;
    std::vector<std::string> names = flushed();
    for (int i = 0; i < kFiles; ++i) {
        std::string name = name_of(i);
        EXPECT_TRUE(zltest::same_file(src("batch/" + name), dst("batch/" + name))) << name;
        EXPECT_TRUE(logged(names, dst("batch/." + name + ".zlpart"))) << name;
        EXPECT_FALSE(logged(names, dst("batch/" + name))) << name << " flushed under its name";
    }
    EXPECT_TRUE(partials_in(dst("batch")).empty());
}

// A flush that fails leaves each file under its partial name and fails
// its answer: the older files keep their names and their bytes whole.
TEST_F(HeldFiles, AFailedFlushLeavesTheOlderFilesWhole) {
    start(".zlpart");
    constexpr int kFiles = 20;
    make_files(kFiles);
    std::vector<std::string> olds;
    for (int i = 0; i < kFiles; ++i) olds.push_back(vxtest::read_file(dst("batch/" + name_of(i))));
    std::vector<std::string> args = args_for_batch();
    args.push_back("-noerror_abort");
    zltest::RunResult run = zltest::zlane(*daemon, args);
    EXPECT_NE(run.exit_code, 1) << run.out << run.err;
    EXPECT_FALSE(flushed().empty());
    for (int i = 0; i < kFiles; ++i) {
        std::string name = name_of(i);
        EXPECT_TRUE(vxtest::read_file(dst("batch/" + name)) == olds[i]) << name << " changed";
        EXPECT_TRUE(zltest::same_file(src("batch/" + name), dst("batch/." + name + ".zlpart")))
            << name;
    }
}

// A later request of the same session for the name of a file still kept
// for its batch's flush (the same name listed twice, sent small or block
// by block) finds that file in place first: the later file is the one
// that stays, and no partial copy is left.
TEST_F(HeldFiles, ALaterRequestForAKeptNameFindsItInPlace) {
    start();
    struct Case {
        const char* label;
        size_t second_size;
    } cases[] = {{"small after small", kSmall + 7}, {"large after small", 300000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(dst("same"));
        for (const std::string& folder : {dst("same"), src("one"), src("two")})
            gf_make_path(folder.c_str(), 0755);
        std::string list;
        for (int i = 0; i < 5; ++i) {
            std::string name = src("one/" + name_of(i));
            vxtest::write_file(name, zltest::random_bytes(kSmall, static_cast<unsigned>(i + 1)));
            list += name + "\n";
        }
        vxtest::write_file(src("two/" + name_of(0)), zltest::random_bytes(c.second_size, 77));
        list += src("two/" + name_of(0)) + "\n";
        vxtest::write_file(env.file("twice.list"), list);
        zltest::RunResult run =
            zltest::zlane(*daemon, {"*", remote(dst("same/")), "-list=" + env.file("twice.list"),
                                    "-replace", "-max_small_file=55000"});
        EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
        EXPECT_TRUE(zltest::same_file(src("two/" + name_of(0)), dst("same/" + name_of(0))));
        for (int i = 1; i < 5; ++i)
            EXPECT_TRUE(zltest::same_file(src("one/" + name_of(i)), dst("same/" + name_of(i))));
        EXPECT_TRUE(partials_in(dst("same")).empty());
    }
}

// A session cut while the daemon holds files for their flush (the sender
// killed): the daemon still flushes them and puts each in place. No
// partial copy is left, and every file there is whole.
TEST_F(HeldFiles, ASessionCutWhileFilesAreKeptLeavesThemInPlace) {
    start({}, 20);
    constexpr int kFiles = 600;
    make_files(kFiles);
    std::vector<std::string> args = args_for_batch();
    for (const char* option : {"-user=tester", "-password=any"}) args.push_back(option);
    args.push_back("-port=" + std::to_string(daemon->port()));
    pid_t sender = zltest::start_program(VX_ZLANE, args, env.file("zlane.out"));
    ASSERT_GT(sender, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (flushed().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(sender, SIGKILL);
    int status = 0;
    waitpid(sender, &status, 0);
    ASSERT_FALSE(flushed().empty()) << "no flush began before the sender ended";
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!partials_in(dst("batch")).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The session's end comes once its last flush is over.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(partials_in(dst("batch")).empty());
    int arrived = 0;
    for (int i = 0; i < kFiles; ++i) {
        std::string name = name_of(i);
        std::string now = vxtest::read_file(dst("batch/" + name));
        if (now == vxtest::read_file(src("batch/" + name))) {
            ++arrived;
        } else {
            EXPECT_TRUE(now == zltest::random_bytes(kSmall / 2, static_cast<unsigned>(i + 500)))
                << name << " is neither version";
        }
    }
    EXPECT_GT(arrived, 0);
}

}  // namespace
