// The daemon under load before a logon: idle connections bounded per peer
// address and in all, closed after the logon time-out while a normal
// client is served; failed logons slowed per peer and account, with one
// answer for an unknown account and a wrong password.
#include <arpa/inet.h>
#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"
#include "engine_env.h"

namespace {

using ::testing::HasSubstr;
using zltest::remote;
using Clock = std::chrono::steady_clock;

// A connection to the daemon's port from a source address of the loopback
// network; -1 when it could not be made.
int connect_from(const std::string& source, int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &local.sin_addr);
    sockaddr_in remote_end{};
    remote_end.sin_family = AF_INET;
    remote_end.sin_port = htons(static_cast<uint16_t>(port));
    remote_end.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&remote_end), sizeof remote_end) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Idle connections from each of the sources in turn.
std::vector<int> idle_connections(const std::vector<std::string>& sources, int count, int port) {
    std::vector<int> connections;
    for (int i = 0; i < count; ++i) {
        int fd = connect_from(sources[static_cast<size_t>(i) % sources.size()], port);
        if (fd >= 0) connections.push_back(fd);
    }
    return connections;
}

// Waits (bounded) until the daemon has closed every connection; how many
// are still open.
size_t open_after(std::vector<int>* connections, std::chrono::seconds limit) {
    auto deadline = Clock::now() + limit;
    std::vector<int>& open = *connections;
    while (!open.empty() && Clock::now() < deadline) {
        std::vector<pollfd> watch;
        for (int fd : open) watch.push_back({fd, POLLIN, 0});
        poll(watch.data(), watch.size(), 200);
        std::vector<int> still;
        for (const pollfd& entry : watch) {
            char byte = 0;
            if (entry.revents != 0 && recv(entry.fd, &byte, 1, MSG_DONTWAIT) <= 0) {
                close(entry.fd);
            } else {
                still.push_back(entry.fd);
            }
        }
        open.swap(still);
    }
    return open.size();
}

void close_all(std::vector<int>* connections) {
    for (int fd : *connections) close(fd);
    connections->clear();
}

size_t descriptors_of(pid_t pid) {
    size_t count = 0;
    DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (dir == nullptr) return 0;
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
    return count;
}

// Whether the process waits in poll(2): the daemon's loop between
// connections (the number of the system call it is blocked in is the first
// field of /proc/<pid>/syscall).
bool waits_in_poll(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    long call = -1;
    return file >> call && (call == SYS_poll || call == SYS_ppoll);
}

// The daemon's descriptors once it has started: its start-up (the report to
// the program that ran it, the registry) holds a few for a moment after
// the start was reported, until it waits for connections. 0 when it does
// not get there in time.
size_t idle_descriptors(pid_t daemon, std::chrono::seconds limit) {
    auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (waits_in_poll(daemon)) return descriptors_of(daemon);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

bool settles(pid_t daemon, size_t descriptors, std::chrono::seconds limit) {
    auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (zltest::descendants(daemon).empty() && descriptors_of(daemon) == descriptors)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

class DaemonLoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A logged-on user's process reads the installation and writes here.
        gf_make_path(env.file("src").c_str(), 0755);
        gf_make_path(env.file("dst").c_str(), 0777);
        chmod(env.file("dst").c_str(), 0777);
        chmod(env.dir().path().c_str(), 0755);
        vxtest::write_file(env.file("src/a.txt"), "served under load\n");
    }
    zltest::EngineEnv env;
};

// 300 idle connections from three addresses: each address holds at most
// its share of processes, a client from another address is served
// meanwhile, the idle ones are closed after the logon time-out, and the
// daemon returns to its processes and descriptors of before.
TEST_F(DaemonLoadTest, IdleConnectionsAreBoundedPerPeerAndTimedOut) {
    env.set_engine_number("DaemonMaxConnections", 40);
    env.set_engine_number("DaemonMaxPerPeer", 4);
    env.set_engine_number("DaemonLogonTimeout", 4);
    zltest::Daemon daemon(env);
    ASSERT_TRUE(daemon.running());
    size_t baseline = idle_descriptors(daemon.pid(), std::chrono::seconds(15));
    ASSERT_GT(baseline, 0u) << "the daemon never waited for connections";
    std::vector<int> idle =
        idle_connections({"127.0.0.2", "127.0.0.3", "127.0.0.4"}, 300, daemon.port());
    ASSERT_EQ(idle.size(), 300u);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LE(zltest::descendants(daemon.pid()).size(), 12u) << "three peers, four each";

    zltest::RunResult run =
        zltest::zlane(daemon, {env.file("src/a.txt"), remote(env.file("dst/"))});
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_TRUE(zltest::same_file(env.file("src/a.txt"), env.file("dst/a.txt")));

    EXPECT_EQ(open_after(&idle, std::chrono::seconds(30)), 0u)
        << "idle connections outlive the logon time-out";
    close_all(&idle);
    EXPECT_TRUE(settles(daemon.pid(), baseline, std::chrono::seconds(15)));
    EXPECT_THAT(vxtest::read_file(env.file("zlaned.out")),
                HasSubstr("connections refused: 127.0.0."));
}

// Connections meet the cap on all processes (here the daemon's options):
// those beyond it are closed at once, and the daemon serves again after.
TEST_F(DaemonLoadTest, TheDaemonHoldsNoMoreProcessesThanItsCap) {
    zltest::Daemon daemon(
        env, {"-mode=user", "-max_connections=6", "-max_per_peer=100", "-logon_timeout=30"});
    ASSERT_TRUE(daemon.running());
    size_t baseline = idle_descriptors(daemon.pid(), std::chrono::seconds(15));
    ASSERT_GT(baseline, 0u) << "the daemon never waited for connections";
    std::vector<int> idle = idle_connections({"127.0.0.5"}, 40, daemon.port());
    ASSERT_EQ(idle.size(), 40u);
    EXPECT_EQ(open_after(&idle, std::chrono::seconds(5)), 6u) << "all but the cap closed at once";
    EXPECT_LE(zltest::descendants(daemon.pid()).size(), 6u);
    EXPECT_THAT(vxtest::read_file(env.file("zlaned.out")),
                HasSubstr("connection limit reached: 6 connections"));
    close_all(&idle);
    EXPECT_TRUE(settles(daemon.pid(), baseline, std::chrono::seconds(15)));
    zltest::RunResult run =
        zltest::zlane(daemon, {env.file("src/a.txt"), remote(env.file("dst/"))});
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
}

// A daemon out of descriptors closes the connections it cannot serve, says
// so once, and serves again once descriptors return.
TEST_F(DaemonLoadTest, ADaemonOutOfDescriptorsServesAgainWhenTheyReturn) {
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit scarce = before;
    scarce.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &scarce), 0);
    zltest::Daemon daemon(env, {"-mode=user", "-max_per_peer=1000", "-logon_timeout=120"});
    setrlimit(RLIMIT_NOFILE, &before);
    ASSERT_TRUE(daemon.running());
    std::vector<int> idle = idle_connections({"127.0.0.6"}, 120, daemon.port());
    EXPECT_GT(open_after(&idle, std::chrono::seconds(3)), 0u);
    EXPECT_LT(idle.size(), 120u) << "some connections had no descriptors left";
    close_all(&idle);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    zltest::RunResult run =
        zltest::zlane(daemon, {env.file("src/a.txt"), remote(env.file("dst/"))});
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    std::string said = vxtest::read_file(env.file("zlaned.out"));
    EXPECT_THAT(said, HasSubstr("no resources for a connection: Too many open files"));
    EXPECT_THAT(said, HasSubstr("no resources for a connection: over"));
    size_t first = said.find("no resources for a connection: Too many");
    EXPECT_EQ(said.find("no resources for a connection: Too many", first + 1), std::string::npos)
        << "told once per episode";
}

// Failed logons through PAM: an unknown account reads like a wrong
// password, and after a few failures the account's logons are spaced out,
// so that of a burst only a few are checked at all: the others are refused
// unchecked, with the same answer, even with the right password.
class ThrottleTest : public DaemonLoadTest {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "logging a user in needs root to make the user";
        DaemonLoadTest::SetUp();
        user_ = "vxzt" + std::to_string(getpid());
        ASSERT_EQ(std::system(("useradd -M -N -g users -d /nonexistent -s /usr/sbin/nologin " +
                               user_ + " 2>/dev/null")
                                  .c_str()),
                  0);
        ASSERT_EQ(std::system(("echo '" + user_ + ":" + kPassword + "' | chpasswd").c_str()), 0);
        env.set_engine_number("DaemonLogonDelayMax", 2);
    }
    void TearDown() override {
        if (!user_.empty()) std::system(("userdel " + user_ + " 2>/dev/null").c_str());
    }
    zltest::RunResult log_on(const zltest::Daemon& daemon, const std::string& user,
                             const std::string& password) const {
        return zltest::run_program(
            VX_ZLANE,
            {env.file("src/a.txt"), remote(env.file("dst/")), "-probe=login",
             "-port=" + std::to_string(daemon.port()), "-user=" + user, "-password=" + password});
    }
    // The answer as the peer sees it, without the account's name.
    std::string answer_of(const zltest::RunResult& run, const std::string& user) const {
        std::string text = run.err;
        for (size_t at = text.find(user); at != std::string::npos; at = text.find(user))
            text.replace(at, user.size(), "<user>");
        return std::to_string(run.exit_code) + " " + text;
    }
    static constexpr const char* kPassword = "Zt-Corr3ct-Horse";
    std::string user_;
};

TEST_F(ThrottleTest, FailedLogonsSlowTheNextOnesWithOneAnswer) {
    zltest::Daemon daemon(env, {});
    ASSERT_TRUE(daemon.running());
    zltest::RunResult wrong = log_on(daemon, user_, "Wr0ng-Secret-1");
    zltest::RunResult unknown = log_on(daemon, user_ + "x", "Wr0ng-Secret-1");
    EXPECT_EQ(wrong.exit_code, 60);
    EXPECT_THAT(wrong.err, HasSubstr("Authentication failure"));
    EXPECT_EQ(answer_of(unknown, user_ + "x"), answer_of(wrong, user_));
    log_on(daemon, user_, "Wr0ng-Secret-2");
    log_on(daemon, user_, "Wr0ng-Secret-3");

    // Four failures of this peer: a burst of eight logons with the right
    // password is checked at a pace of one in two seconds; those whose turn
    // is too far off are refused at once.
    std::vector<std::future<zltest::RunResult>> burst;
    for (int i = 0; i < 8; ++i)
        burst.push_back(
            std::async(std::launch::async, [&] { return log_on(daemon, user_, kPassword); }));
    int accepted = 0;
    for (auto& attempt : burst) {
        zltest::RunResult run = attempt.get();
        if (run.exit_code == 1) {
            ++accepted;
        } else {
            EXPECT_EQ(answer_of(run, user_), answer_of(wrong, user_));
        }
    }
    EXPECT_GE(accepted, 1);
    EXPECT_LE(accepted, 4) << "a burst is not checked all at once";

    // Once its turn came, the right password passes again.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    zltest::RunResult later = log_on(daemon, user_, kPassword);
    EXPECT_EQ(later.exit_code, 1) << later.out << later.err;
}

}  // namespace
