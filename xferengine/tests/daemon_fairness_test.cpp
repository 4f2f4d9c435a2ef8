// Floods of idle connections beside a real copy: one local account with
// hundreds of connections from loopback, another host with nine addresses
// holding the daemon full, hosts with hundreds of addresses holding one
// each, and a host whose idle connections hold its own share. The copy is
// served within a few seconds in each case; its wait is printed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"
#include "engine_env.h"
#include "test_net.h"

namespace {

using zltest::remote;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// An honest copy beside a flood is served within a second on a quiet
// machine; the bound leaves room for a loaded one and stays below the idle
// connections' logon time-out, so a copy that waited for the flood to be
// timed out still fails.
constexpr auto kHonestBound = 15s;

int connect_from(const std::string& source, const char* destination, int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, destination, &server.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Waits (bounded) until the daemon has at least `count` connection
// processes and their number holds still.
void wait_for_processes(pid_t daemon, size_t count) {
    auto until = Clock::now() + 20s;
    size_t last = 0;
    int steady = 0;
    while (Clock::now() < until && (last < count || steady < 5)) {
        std::this_thread::sleep_for(100ms);
        size_t now = zltest::descendants(daemon).size();
        steady = now == last ? steady + 1 : 0;
        last = now;
    }
}

long long milliseconds(Clock::duration span) {
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(span).count());
}

class DaemonFairnessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gf_make_path(env.file("src").c_str(), 0755);
        gf_make_path(env.file("dst").c_str(), 0777);
        chmod(env.file("dst").c_str(), 0777);
        chmod(env.dir().path().c_str(), 0755);
        vxtest::write_file(env.file("src/a.txt"), "served beside a flood\n");
        rlimit files{};
        getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        // Longer than the copy's bound: only sharing lets it in before the
        // flood times out.
        env.set_engine_number("DaemonLogonTimeout", 20);
    }

    // The copy of root's from loopback; how long it took.
    Clock::duration timed_copy(const zltest::Daemon& daemon, zltest::RunResult* run) {
        auto asked = Clock::now();
        *run = zltest::zlane(daemon, {env.file("src/a.txt"), remote(env.file("dst/"))});
        return Clock::now() - asked;
    }

    zltest::EngineEnv env;
};

// 300 idle connections of one local account from loopback, far beyond a
// peer's share: another account's copy passes at once.
TEST_F(DaemonFairnessTest, OneLocalAccountsFloodLeavesRoomForOthers) {
    if (geteuid() != 0) GTEST_SKIP() << "a second account needs root";
    std::string user = "vxzf" + std::to_string(getpid());
    ASSERT_EQ(std::system(("useradd -M -N -g users -d /nonexistent -s /usr/sbin/nologin " + user +
                           " 2>/dev/null")
                              .c_str()),
              0);
    passwd* account = getpwnam(user.c_str());
    ASSERT_NE(account, nullptr);
    uid_t uid = account->pw_uid;
    gid_t gid = account->pw_gid;
    ASSERT_NE(uid, 0u);
    zltest::Daemon daemon(env);
    ASSERT_TRUE(daemon.running());
    int hold[2];
    ASSERT_EQ(pipe(hold), 0);
    pid_t flood = fork();
    if (flood == 0) {
        close(hold[1]);
        if (setgid(gid) != 0 || setuid(uid) != 0) _exit(2);
        std::vector<int> idle;
        for (int i = 0; i < 300; ++i) {
            int fd = connect_from("127.0.0.1", "127.0.0.1", daemon.port());
            if (fd >= 0) idle.push_back(fd);
        }
        char ignored = 0;
        while (read(hold[0], &ignored, 1) > 0) {
        }
        _exit(0);
    }
    close(hold[0]);
    ASSERT_GT(flood, 0);
    wait_for_processes(daemon.pid(), 32);

    zltest::RunResult run;
    Clock::duration waited = timed_copy(daemon, &run);
    std::printf("copy waited %lld ms beside 300 idle connections of one local account\n",
                milliseconds(waited));
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_TRUE(zltest::same_file(env.file("src/a.txt"), env.file("dst/a.txt")));
    EXPECT_LT(waited, kHonestBound);

    close(hold[1]);
    int status = 0;
    waitpid(flood, &status, 0);
    std::system(("userdel " + user + " 2>/dev/null").c_str());
}

// Another host with nine addresses, 32 idle connections each (each address
// at its share) against a daemon of 64 places: the copy passes at once.
TEST_F(DaemonFairnessTest, AManyAddressedHostsFloodLeavesRoomForOthers) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a network namespace (root)";
    ASSERT_EQ(unshare(CLONE_NEWNET), 0);
    std::string setup = "ip link set lo up && ip addr add 10.213.0.1/32 dev lo";
    for (int i = 0; i < 9; ++i)
        setup += " && ip addr add 10.213.1." + std::to_string(2 + i) + "/32 dev lo";
    ASSERT_EQ(std::system(setup.c_str()), 0);
    env.set_engine_number("DaemonMaxConnections", 64);
    zltest::Daemon daemon(env);
    ASSERT_TRUE(daemon.running());
    std::vector<int> flood;
    for (int i = 0; i < 9; ++i) {
        std::string source = "10.213.1." + std::to_string(2 + i);
        for (int j = 0; j < 32; ++j) {
            int fd = connect_from(source, "10.213.0.1", daemon.port());
            if (fd >= 0) flood.push_back(fd);
        }
    }
    wait_for_processes(daemon.pid(), 64);

    zltest::RunResult run;
    Clock::duration waited = timed_copy(daemon, &run);
    std::printf("copy waited %lld ms beside 9 x 32 idle connections of another host\n",
                milliseconds(waited));
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_LT(waited, kHonestBound);
    for (int fd : flood) close(fd);
}

// Idle connections of the copy's own host hold its whole share: once they
// are idle, they make way for the copy, which a retry loop gets through.
TEST_F(DaemonFairnessTest, IdleConnectionsOfAHostMakeWayForItsNext) {
    zltest::Daemon daemon(env);
    ASSERT_TRUE(daemon.running());
    std::vector<int> idle;
    for (int i = 0; i < 32; ++i) {
        int fd = connect_from("127.0.0.1", "127.0.0.1", daemon.port());
        if (fd >= 0) idle.push_back(fd);
    }
    wait_for_processes(daemon.pid(), 32);
    auto asked = Clock::now();
    zltest::RunResult run;
    while (Clock::now() - asked < 15s) {
        timed_copy(daemon, &run);
        if (run.exit_code == 1) break;
        std::this_thread::sleep_for(200ms);
    }
    std::printf("copy waited %lld ms beside 32 idle connections of its own host\n",
                milliseconds(Clock::now() - asked));
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_TRUE(zltest::same_file(env.file("src/a.txt"), env.file("dst/a.txt")));
    for (int fd : idle) close(fd);
}

// One idle connection from each of many addresses, in every place of a
// daemon of 64 that other hosts may hold (all but the local reserve):
// root's copy from loopback and one from another host's address, of the
// flood's network or not, each pass while the flood still holds its
// places, the one place the remote copy took from it apart.
TEST_F(DaemonFairnessTest, StrangersOfManyAddressesMakeWayForNewcomers) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a network namespace (root)";
    ASSERT_EQ(unshare(CLONE_NEWNET), 0);
    auto [three_networks, one_network, all] = vxtest::many_address_floods();
    all.push_back("10.213.0.1");
    all.push_back("10.213.4.200");
    ASSERT_TRUE(vxtest::add_loopback_addresses(all));
    env.set_engine_number("DaemonMaxConnections", 64);
    // The copy from another host's address logs on without TLS.
    env.set_engine_number("AllowPlainLogon", 1);
    struct Case {
        const char* name;
        const std::vector<std::string>& flood;
        const char* honest;  // the daemon's address the remote copy goes to, and comes from
    };
    const Case cases[] = {
        {"300 addresses of three networks", three_networks, "10.213.0.1"},
        {"128 addresses of one network, copy from the same", one_network, "10.213.4.200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flood's connects complete at once, however fast the daemon takes them.
        zltest::Daemon daemon(env, {"-mode=user", "-backlog=512"});
        ASSERT_TRUE(daemon.running());
        vxtest::IdleFlood flood(c.flood, "10.213.0.1", static_cast<uint16_t>(daemon.port()));
        ASSERT_EQ(flood.made(), c.flood.size());
        size_t held = flood.settle();
        EXPECT_EQ(held, 64u - 16u) << "the flood holds every place it may";

        struct Copy {
            const char* who;
            std::string target;
        };
        const Copy copies[] = {
            {"root's local copy", remote(env.file("dst/"))},
            {"remote copy", std::string("\\\\") + c.honest + "\\" + env.file("dst/")},
        };
        for (const Copy& copy : copies) {
            SCOPED_TRACE(copy.who);
            unlink(env.file("dst/a.txt").c_str());
            auto asked = Clock::now();
            zltest::RunResult run = zltest::zlane(daemon, {env.file("src/a.txt"), copy.target});
            Clock::duration waited = Clock::now() - asked;
            std::printf("%s waited %lld ms beside %s\n", copy.who, milliseconds(waited), c.name);
            EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
            EXPECT_TRUE(zltest::same_file(env.file("src/a.txt"), env.file("dst/a.txt")));
            // Served within a second of a quiet machine.
            EXPECT_LT(waited, kHonestBound);
        }
        EXPECT_GE(flood.still_open(), held - 1) << "served only once the flood had gone";
    }
}

// A copy from another host behind a slow wide-area link (300 ms each way,
// so its switch to SSL and logon take over two seconds) beside one idle
// connection from each of 300 addresses, each opened again soon after the
// daemon closes it. The daemon keeps no queue: the copy is tried again
// while it finds no place, but once it has one, it keeps it through its
// logon while the flood's connections go on making way for each other.
TEST_F(DaemonFairnessTest, ACopyLoggingOnAcrossASlowLinkKeepsItsPlaceInAFlood) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a network namespace (root)";
    ASSERT_EQ(unshare(CLONE_NEWNET), 0);
    auto floods = vxtest::many_address_floods();
    std::vector<std::string> all = floods.three_networks;
    for (const char* other : {"10.213.0.1", "10.213.99.2"}) all.push_back(other);
    ASSERT_TRUE(vxtest::add_loopback_addresses(all));
    env.set_engine_number("DaemonMaxConnections", 64);
    vxtest::TestPki pki(env.dir().path());
    zltest::Daemon daemon(env,
                          {"-mode=user", "-require_ssl", "-backlog=512", "-ca_file=" + pki.ca_cert,
                           "-certificate=" + pki.server_cert, "-key=" + pki.server_key});
    ASSERT_TRUE(daemon.running());
    vxtest::ReopeningFlood flood(floods.three_networks, "10.213.0.1",
                                 static_cast<uint16_t>(daemon.port()), 200ms);
    vxtest::DelayingRelay link("127.0.0.1", "10.213.99.2", "10.213.0.1",
                               static_cast<uint16_t>(daemon.port()), 300ms);
    // The flood churns through the places it may hold (a loaded host takes
    // a while to start).
    for (auto until = Clock::now() + 30s; flood.closed() < 100 && Clock::now() < until;)
        std::this_thread::sleep_for(100ms);
    ASSERT_GT(flood.closed(), 0u) << "the flood's connections never made way";
    std::vector<std::string> args = {env.file("src/a.txt"),
                                     remote(env.file("dst/")),
                                     "-encryption",
                                     "-authenticate",
                                     "-ca_file=" + pki.ca_cert,
                                     "-certificate=" + pki.client_cert,
                                     "-key=" + pki.client_key,
                                     "-port=" + std::to_string(link.port()),
                                     "-user=tester",
                                     "-password=any"};
    auto asked = Clock::now();
    size_t closed_before = flood.closed();
    int tries = 0;
    zltest::RunResult run;
    while (Clock::now() - asked < 40s) {
        ++tries;
        run = zltest::run_program(VX_ZLANE, args);
        if (run.exit_code == 1) break;
    }
    std::printf("copy across the slow link ended after %lld ms and %d tries beside the flood\n",
                milliseconds(Clock::now() - asked), tries);
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_TRUE(zltest::same_file(env.file("src/a.txt"), env.file("dst/a.txt")));
    EXPECT_GT(flood.closed(), closed_before) << "idle strangers made no way meanwhile";
}

// Another host's address holds its share of idle connections and opens
// each again as soon as the daemon closes it, 64 in all: a copy from that
// same address passes at its first try, three times.
TEST_F(DaemonFairnessTest, AHostsIdleConnectionsMakeWayForItsOwnCopy) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a network namespace (root)";
    ASSERT_EQ(unshare(CLONE_NEWNET), 0);
    ASSERT_TRUE(vxtest::add_loopback_addresses({"10.213.4.200"}));
    // The copy from another host's address logs on without TLS.
    env.set_engine_number("AllowPlainLogon", 1);
    zltest::Daemon daemon(env, {"-mode=user", "-backlog=512"});
    ASSERT_TRUE(daemon.running());
    vxtest::ReopeningFlood flood(std::vector<std::string>(64, "10.213.4.200"), "10.213.4.200",
                                 static_cast<uint16_t>(daemon.port()));
    wait_for_processes(daemon.pid(), 32);
    std::string target = std::string("\\\\10.213.4.200\\") + env.file("dst/");
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE("copy " + std::to_string(attempt + 1));
        unlink(env.file("dst/a.txt").c_str());
        auto asked = Clock::now();
        zltest::RunResult run = zltest::zlane(daemon, {env.file("src/a.txt"), target});
        Clock::duration waited = Clock::now() - asked;
        std::printf("copy waited %lld ms beside 64 idle connections of its own address\n",
                    milliseconds(waited));
        EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
        EXPECT_TRUE(zltest::same_file(env.file("src/a.txt"), env.file("dst/a.txt")));
        // Idle ones make way once they held their place for three seconds.
        EXPECT_LT(waited, 10s);
    }
}

}  // namespace
