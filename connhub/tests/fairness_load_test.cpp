// Floods of idle strangers beside an honest client: one local account with
// hundreds of connections from loopback, another host with nine addresses
// holding as many connections as each may, and hosts with hundreds of
// addresses holding one each. The honest client is served within a few
// seconds in each case; its wait is printed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fake_scheduler.h"
#include "gtest/gtest.h"
#include "hub_test.h"
#include "test_net.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using hubtest::Answer;
using hubtest::Client;
using hubtest::Request;

constexpr int32_t kCore = 128;
// Long enough that a flood outlasts the honest client's bound: before the
// time-out frees their places, only fair sharing lets it in.
constexpr const char* kLogonTimeout = "20";
constexpr auto kHonestBound = 5s;

size_t threads_now() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// Waits until the server's connection threads stop coming and going: the
// flood then holds its places, or was refused them.
void wait_until_settled() {
    auto until = Clock::now() + 10s;
    size_t last = threads_now();
    int steady = 0;
    while (steady < 5 && Clock::now() < until) {
        usleep(100000);
        size_t now = threads_now();
        steady = now == last ? steady + 1 : 0;
        last = now;
    }
}

// `count` connections from a process of the user to the server, left idle
// until the returned pipe is closed; -1 when the process did not start.
int flood_as(uid_t uid, gid_t gid, uint16_t port, int count, pid_t* child) {
    int ready[2];
    int hold[2];
    if (pipe(ready) != 0) return -1;
    if (pipe(hold) != 0) return -1;
    *child = fork();
    if (*child == 0) {
        close(ready[0]);
        close(hold[1]);
        if (setgid(gid) != 0 || setuid(uid) != 0) _exit(2);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::vector<pollfd> sockets;
        for (int i = 0; i < count; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd < 0) break;
            connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server);
            sockets.push_back({fd, POLLOUT, 0});
        }
        // Each handshake done (or refused), within a bound.
        auto until = Clock::now() + 10s;
        for (pollfd& one : sockets) {
            while (Clock::now() < until && poll(&one, 1, 100) == 0) {
            }
        }
        char done = 1;
        if (write(ready[1], &done, 1) != 1) _exit(3);
        char ignored = 0;
        while (read(hold[0], &ignored, 1) > 0) {
        }
        _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    char done = 0;
    bool started = *child > 0 && read(ready[0], &done, 1) == 1;
    close(ready[0]);
    if (!started) {
        close(hold[1]);
        return -1;
    }
    return hold[1];
}

void end_flood(int hold, pid_t child) {
    close(hold);
    int status = 0;
    waitpid(child, &status, 0);
}

bool hello(Client& client) {
    Request request;
    request.code(5).code(52);
    Answer answer;
    return client.exchange(request, answer) && !answer.failed();
}

class FairnessLoadTest : public ::testing::Test {
  protected:
    vxtest::FakeScheduler scheduler;
    hubtest::Installation install;
    std::unique_ptr<hubtest::Server> server;

    void SetUp() override {
        vxtest::set_scheduler_port(scheduler.port());
        rlimit files{};
        getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        install.set_setting("LogonTimeout", kLogonTimeout);
    }
};

// 300 idle connections of one local account from loopback: a logon of
// another account's client and its first request come through at once.
TEST_F(FairnessLoadTest, OneLocalAccountsFloodLeavesRoomForOthers) {
    hubtest::TestUser user("hubflood");
    if (!user.made()) GTEST_SKIP() << "needs root to make a test user";
    server = std::make_unique<hubtest::Server>();
    pid_t child = 0;
    int hold = flood_as(user.uid(), user.uid(), server->port(), 300, &child);
    ASSERT_GE(hold, 0);
    wait_until_settled();
    auto asked = Clock::now();
    auto client = hubtest::log_on(server->port(), install.path("temp"), kCore);
    bool served = hello(*client);
    auto waited = Clock::now() - asked;
    std::printf("honest local client waited %lld ms beside 300 idle connections of one account\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
    EXPECT_TRUE(served) << err_get_error_msg();
    EXPECT_LT(waited, kHonestBound);
    client.reset();
    end_flood(hold, child);
}

// Another host with nine addresses, 32 idle connections each (each
// address at its cap): a hello from another address is answered at once,
// whether the nine share a network or each has its own, and whether the
// honest client is of their network or not.
TEST_F(FairnessLoadTest, AManyAddressedHostsFloodLeavesRoomForOthers) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a network namespace (root)";
    ASSERT_EQ(unshare(CLONE_NEWNET), 0);
    std::string setup =
        "ip link set lo up && ip addr add 10.213.0.1/32 dev lo && "
        "ip addr add 10.213.99.2/32 dev lo && ip addr add 10.213.1.100/32 dev lo";
    for (int i = 0; i < 9; ++i) {
        setup += " && ip addr add 10.213.1." + std::to_string(2 + i) + "/32 dev lo";
        setup += " && ip addr add 10.213." + std::to_string(11 + i) + ".2/32 dev lo";
    }
    ASSERT_EQ(std::system(setup.c_str()), 0);
    struct Case {
        const char* name;
        std::string (*address)(int);
        const char* honest;
    };
    auto one_network = [](int i) { return "10.213.1." + std::to_string(2 + i); };
    auto nine_networks = [](int i) { return "10.213." + std::to_string(11 + i) + ".2"; };
    const Case cases[] = {
        {"one network, honest client of another", one_network, "10.213.99.2"},
        {"one network, honest client of the same", one_network, "10.213.1.100"},
        {"nine networks", nine_networks, "10.213.99.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server = std::make_unique<hubtest::Server>(true);
        std::vector<int> flood;
        for (int i = 0; i < 9; ++i) {
            std::string source = c.address(i);
            for (int j = 0; j < 32; ++j) {
                int fd = hubtest::connect_from(source.c_str(), server->port(), "10.213.0.1");
                if (fd >= 0) flood.push_back(fd);
            }
        }
        wait_until_settled();
        auto asked = Clock::now();
        bool served = false;
        {
            Client client(server->port(), "10.213.0.1", c.honest);
            served = hello(client);
        }
        auto waited = Clock::now() - asked;
        std::printf("honest remote client waited %lld ms beside 9 x 32 idle connections (%s)\n",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()),
                    c.name);
        EXPECT_TRUE(served);
        EXPECT_LT(waited, kHonestBound);
        for (int fd : flood) close(fd);
        server.reset();
    }
}

long long milliseconds_since(Clock::time_point start) {
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A full logon of `user` on `client`: the hello, TLS and the connect
// request, each answered; `unanswered_hello` is what a hello closed
// without an answer means (none: the error the exchange left).
void secured_logon(Client& client, hubtest::Installation& install, hubtest::TestUser& user,
                   const char* unanswered_hello = nullptr) {
    Request tls_hello;
    tls_hello.code(5).code(52).integer(120, kCore).integer(103, 1);
    Answer greeted;
    ASSERT_TRUE(client.exchange(tls_hello, greeted))
        << (unanswered_hello != nullptr ? unanswered_hello : err_get_error_msg());
    ASSERT_FALSE(greeted.failed());
    ASSERT_TRUE(client.start_tls(install.pki())) << err_get_error_msg();
    std::string password = hubtest::TestUser::kPassword;
    Request logon;
    hubtest::connect_request(logon, kCore, user.name(), &password);
    Answer connected;
    ASSERT_TRUE(client.exchange(logon, connected)) << "closed at the logon step";
    std::string refused;
    EXPECT_FALSE(connected.failed(&refused)) << refused;
}

// One idle connection from each of many addresses, in every place other
// hosts' strangers may hold (all but the local reserve, or their network's
// share): root's local client and a remote one, of the flood's network or
// not, are each served while the flood still holds its places, the one
// place the remote client took from it apart.
TEST_F(FairnessLoadTest, StrangersOfManyAddressesMakeWayForNewcomers) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a network namespace (root)";
    ASSERT_EQ(unshare(CLONE_NEWNET), 0);
    auto [three_networks, one_network, all] = vxtest::many_address_floods();
    for (const char* other : {"10.213.0.1", "10.213.99.2", "10.213.1.200", "10.213.4.200"})
        all.push_back(other);
    ASSERT_TRUE(vxtest::add_loopback_addresses(all));
    struct Case {
        const char* name;
        const std::vector<std::string>& flood;
        const char* honest;
        size_t places;  // what the flood may hold
    };
    const Case cases[] = {
        {"300 addresses of three networks, honest client of another", three_networks, "10.213.99.2",
         256 - 64},
        {"300 addresses of three networks, honest client of one of them", three_networks,
         "10.213.1.200", 256 - 64},
        {"128 addresses of one network, honest client of the same", one_network, "10.213.4.200",
         128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server = std::make_unique<hubtest::Server>(true);
        vxtest::IdleFlood flood(c.flood, "10.213.0.1", server->port());
        ASSERT_EQ(flood.made(), c.flood.size());
        size_t held = flood.settle();
        EXPECT_EQ(held, c.places) << "the flood holds every place it may";

        auto asked = Clock::now();
        auto root = hubtest::log_on(server->port(), install.path("temp"), kCore);
        EXPECT_TRUE(hello(*root)) << err_get_error_msg();
        long long root_waited = milliseconds_since(asked);
        asked = Clock::now();
        bool served = false;
        {
            Client client(server->port(), "10.213.0.1", c.honest);
            served = hello(client);
        }
        long long remote_waited = milliseconds_since(asked);
        std::printf("root's local client waited %lld ms, a remote one %lld ms (%s)\n", root_waited,
                    remote_waited, c.name);
        EXPECT_TRUE(served);
        EXPECT_GE(flood.still_open(), held - 1) << "served only once the flood had gone";
        // Served within a second of a quiet machine.
        EXPECT_LT(root_waited, 5000);
        EXPECT_LT(remote_waited, 5000);
        root.reset();
        server.reset();
    }
}

// A client of another host behind a slow wide-area link (300 ms each way,
// so its hello, TLS set-up and logon take over two seconds) beside one idle
// connection from each of 300 addresses, each opened again as soon as the
// server closes it: the flood's connections keep making way for one
// another, and the client, at work on its logon, keeps its place each
// time.
TEST_F(FairnessLoadTest, AClientLoggingOnAcrossASlowLinkKeepsItsPlaceInAFlood) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a network namespace (root)";
    hubtest::TestUser user("hubslow");
    ASSERT_TRUE(user.made());
    ASSERT_EQ(unshare(CLONE_NEWNET), 0);
    auto floods = vxtest::many_address_floods();
    std::vector<std::string> all = floods.three_networks;
    for (const char* other : {"10.213.0.1", "10.213.99.2"}) all.push_back(other);
    ASSERT_TRUE(vxtest::add_loopback_addresses(all));
    server = std::make_unique<hubtest::Server>(true);
    vxtest::ReopeningFlood flood(floods.three_networks, "10.213.0.1", server->port());
    vxtest::DelayingRelay link("127.0.0.1", "10.213.99.2", "10.213.0.1", server->port(), 300ms);
    // The flood churns through the places it may hold (a loaded host takes
    // a while to start).
    for (auto until = Clock::now() + 30s; flood.closed() < 100 && Clock::now() < until;)
        std::this_thread::sleep_for(100ms);
    ASSERT_GT(flood.closed(), 0u) << "the flood's connections never made way";
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE("logon " + std::to_string(attempt + 1));
        size_t closed_before = flood.closed();
        auto asked = Clock::now();
        Client client(link.port());
        secured_logon(client, install, user);
        if (HasFatalFailure()) return;
        long long took = milliseconds_since(asked);
        std::printf("logon across the slow link took %lld ms beside the flood\n", took);
        EXPECT_TRUE(hello(client)) << err_get_error_msg();
        EXPECT_GT(flood.closed(), closed_before) << "idle strangers made no way meanwhile";
    }
    server.reset();
}

// Another host's address holds its share of idle connections and as many
// again waiting for a place, all sending nothing: a full logon of another
// account's program from that same address comes through, three times,
// each by taking the place of one of the idle ones.
TEST_F(FairnessLoadTest, AHostsIdleConnectionsMakeWayForItsOwnLogon) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a network namespace (root)";
    hubtest::TestUser user("hubown");
    ASSERT_TRUE(user.made());
    ASSERT_EQ(unshare(CLONE_NEWNET), 0);
    ASSERT_TRUE(vxtest::add_loopback_addresses({"10.213.0.1", "10.213.1.2"}));
    server = std::make_unique<hubtest::Server>(true);
    std::vector<int> flood;
    for (int i = 0; i < 64; ++i) {
        int fd = hubtest::connect_from("10.213.1.2", server->port(), "10.213.0.1");
        if (fd >= 0) flood.push_back(fd);
    }
    ASSERT_EQ(flood.size(), 64u);
    wait_until_settled();
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE("logon " + std::to_string(attempt + 1));
        auto asked = Clock::now();
        // The server's certificate names this host by its loopback address.
        Client client(server->port(), "127.0.0.1", "10.213.1.2");
        secured_logon(client, install, user, "closed before its hello was answered");
        if (HasFatalFailure()) return;
        long long took = milliseconds_since(asked);
        std::printf("logon beside 64 idle connections of its own address took %lld ms\n", took);
        EXPECT_TRUE(hello(client)) << err_get_error_msg();
        // Idle ones make way once they held their place for three seconds.
        EXPECT_LT(took, 10000);
        // The connection it displaced is opened again, as a flood would.
        for (int& fd : flood) {
            pollfd one{fd, POLLIN, 0};
            if (poll(&one, 1, 0) == 1 && (one.revents & (POLLIN | POLLHUP | POLLERR))) {
                close(fd);
                fd = hubtest::connect_from("10.213.1.2", server->port(), "10.213.0.1");
            }
        }
    }
    for (int fd : flood)
        if (fd >= 0) close(fd);
    server.reset();
}

}  // namespace
