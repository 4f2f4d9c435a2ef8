// Small files received in one message each are flushed in batches by the
// daemon: each is written under its partial name and takes its own name
// only once its data is on disk. The daemon runs with a preloaded library
// that logs every flush of a received file under the name the file has at
// that moment, and that can fail or slow those flushes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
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

// Source files named like partial copies of a file of their batch (the
// form without a tag, the express engine's) arrive whole under their own
// names beside it: the job's copies carry its tag, so none takes another
// file's name.
TEST_F(HeldFiles, SourcesNamedLikePartialCopiesArriveWhole) {
    start();
    ScopedEnv tag("VANTORIX_PARTIAL_TAG", "5d9cff89");
    const std::vector<std::string> names = {".b.txt.zlpart", ".b.txt.vxpart.1.2.3", "b.txt"};
    for (size_t i = 0; i < names.size(); ++i)
        vxtest::write_file(src("batch/" + names[i]),
                           zltest::random_bytes(kSmall + i, static_cast<unsigned>(i + 7)));
    zltest::RunResult run = zltest::zlane(*daemon, args_for_batch());
    ASSERT_EQ(run.exit_code, 1) << run.out << run.err;
    for (const std::string& name : names)
        EXPECT_TRUE(zltest::same_file(src("batch/" + name), dst("batch/" + name))) << name;
    EXPECT_TRUE(logged(flushed(), dst("batch/.b.txt.5d9cff89.zlpart")));
    EXPECT_FALSE(std::filesystem::exists(dst("batch/.b.txt.5d9cff89.zlpart")));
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
    start({}, 200);  // the earlier file is still being flushed when the later one comes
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

// Between the sender and the daemon: the sender's frames are passed on
// until `whole` small files (FILE_TRANSFER requests) have gone, then only
// the start of the next one, and the session is cut there, so that the
// daemon has every file before it whole and breaks in the middle of a
// request while it holds files for their flush.
class CuttingProxy {
  public:
    CuttingProxy(int target, int whole) : target_(target), whole_(whole) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(listener_, 1) == 0 &&
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~CuttingProxy() {
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    int port() const { return port_; }
    bool cut() const { return cut_; }
    // The daemon ended the session.
    bool ended() const { return ended_; }

  private:
    static constexpr unsigned char kFileTransfer = 75;

    static sockaddr_in loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    static bool receive_all(int fd, unsigned char* out, size_t length) {
        while (length > 0) {
            ssize_t got = recv(fd, out, length, 0);
            if (got <= 0) return false;
            out += got;
            length -= static_cast<size_t>(got);
        }
        return true;
    }
    static bool send_all(int fd, const unsigned char* data, size_t length) {
        while (length > 0) {
            ssize_t sent = send(fd, data, length, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            data += sent;
            length -= static_cast<size_t>(sent);
        }
        return true;
    }

    void serve() {
        int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(target_);
        if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            // The daemon's answers are drained to the end of its session,
            // after the sender is gone too.
            std::thread back([=] {
                std::vector<unsigned char> buffer(65536);
                bool passing = true;
                for (ssize_t got; (got = recv(server, buffer.data(), buffer.size(), 0)) > 0;)
                    passing = passing && send_all(client, buffer.data(), static_cast<size_t>(got));
                shutdown(client, SHUT_WR);
            });
            std::vector<unsigned char> frame(70000);
            int files = 0;
            while (receive_all(client, frame.data(), 8)) {
                uint32_t length = (uint32_t{frame[0]} << 24) | (uint32_t{frame[1]} << 16) |
                                  (uint32_t{frame[2]} << 8) | frame[3];
                if (length < 8 || length > frame.size() ||
                    !receive_all(client, frame.data() + 8, length - 8))
                    break;
                if (frame[4] == kFileTransfer && ++files > whole_) {
                    send_all(server, frame.data(), 8 + (length - 8) / 2);
                    cut_ = true;
                    break;
                }
                if (!send_all(server, frame.data(), length)) break;
            }
            shutdown(server, SHUT_WR);
            shutdown(client, SHUT_RDWR);
            back.join();
        }
        close(client);
        close(server);
        ended_ = true;
    }

    int target_;
    int whole_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> cut_{false};
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

// A session cut in the middle of a request while the daemon holds files
// for their flush: the daemon still flushes them and puts each in place.
// Every file that arrived whole is under its name, no partial copy is
// left, and the files that never came keep their older version.
TEST_F(HeldFiles, ASessionCutWhileFilesAreKeptLeavesThemInPlace) {
    start({}, 20);
    constexpr int kFiles = 300;
    constexpr int kWhole = 200;
    make_files(kFiles);
    CuttingProxy proxy(daemon->port(), kWhole);
    ASSERT_GT(proxy.port(), 0);
    std::vector<std::string> args = args_for_batch();
    for (const char* option : {"-user=tester", "-password=any"}) args.push_back(option);
    args.push_back("-port=" + std::to_string(proxy.port()));
    zltest::RunResult run = zltest::run_program(VX_ZLANE, args);
    EXPECT_NE(run.exit_code, 1) << run.out << run.err;
    ASSERT_TRUE(proxy.cut()) << "the session ended before its cut";
    auto arrived = [&] {
        int count = 0;
        for (int i = 0; i < kFiles; ++i)
            if (zltest::same_file(src("batch/" + name_of(i)), dst("batch/" + name_of(i)))) ++count;
        return count;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!proxy.ended() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(proxy.ended()) << "the daemon's session did not end";
    // Its process goes once the files it held are in place.
    while (!zltest::descendants(daemon->pid()).empty() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(zltest::descendants(daemon->pid()).empty()) << "the session did not end";
    EXPECT_TRUE(partials_in(dst("batch")).empty());
    EXPECT_EQ(arrived(), kWhole);
    for (int i = 0; i < kFiles; ++i) {
        std::string name = name_of(i);
        if (zltest::same_file(src("batch/" + name), dst("batch/" + name))) continue;
        EXPECT_TRUE(vxtest::read_file(dst("batch/" + name)) ==
                    zltest::random_bytes(kSmall / 2, static_cast<unsigned>(i + 500)))
            << name << " is neither version";
    }
}

}  // namespace
