// A connection before its logon: what a stranger may send, how many
// connections strangers may hold and for how long, against the server as
// the tests run it (connection threads on a loopback port).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fake_scheduler.h"
#include "gtest/gtest.h"
#include "hub_test.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using hubtest::Answer;
using hubtest::Client;
using hubtest::Request;

constexpr int32_t kCore = 128;

// Every file below the directory with its size and content.
std::map<std::string, std::string> snapshot(const std::string& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        std::string content = entry.is_regular_file() ? vxtest::read_file(entry.path()) : "<dir>";
        files[entry.path().string()] = content;
    }
    return files;
}

size_t count_entries(const char* directory) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory)) ++count;
    return count;
}

size_t threads_now() {
    return count_entries("/proc/self/task");
}

size_t descriptors_now() {
    return count_entries("/proc/self/fd");
}

long resident_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

bool settles_at(size_t (*measure)(), size_t baseline, std::chrono::seconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (measure() > baseline) {
        if (std::chrono::steady_clock::now() > until) return false;
        usleep(50000);
    }
    return true;
}

// Whether the server ended the connection (end of stream or reset)
// within the time.
bool closed_by_server(int fd, std::chrono::milliseconds limit) {
    pollfd watched{fd, POLLIN, 0};
    if (poll(&watched, 1, static_cast<int>(limit.count())) <= 0) return false;
    char byte = 0;
    ssize_t got = recv(fd, &byte, 1, MSG_DONTWAIT);
    return got == 0 || (got < 0 && (errno == ECONNRESET || errno == EPIPE));
}

void put_chunk_header(unsigned char* at, uint32_t size, uint16_t kind) {
    uint16_t first = htons(1);
    uint32_t length = htonl(size);
    uint16_t third = htons(2);
    uint16_t kind_net = htons(kind);
    std::memcpy(at, &first, 2);
    std::memcpy(at + 2, &length, 4);
    std::memcpy(at + 6, &third, 2);
    std::memcpy(at + 8, &kind_net, 2);
}

// Sends body chunks "more to come" until `total` bytes went or the server
// stopped taking them; the bytes sent.
size_t send_body_pieces(int fd, size_t total) {
    constexpr uint32_t kPiece = 32768;
    std::vector<unsigned char> frame(10 + kPiece, 'x');
    put_chunk_header(frame.data(), kPiece, 1);
    timeval patience{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    size_t sent = 0;
    while (sent < total) {
        ssize_t went = send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        if (went <= 0) break;
        sent += static_cast<size_t>(went);
    }
    return sent;
}

class BeforeLogonTest : public ::testing::Test {
  protected:
    vxtest::FakeScheduler scheduler;
    hubtest::Installation install;
    std::unique_ptr<hubtest::Server> server;

    void SetUp() override {
        vxtest::set_scheduler_port(scheduler.port());
        // Room for hundreds of connections at both ends in one process.
        rlimit files{};
        getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    void start_server() { server = std::make_unique<hubtest::Server>(); }

    // A logon as root and one request, as a normal client does.
    void expect_served() {
        auto client = hubtest::log_on(server->port(), install.path("temp"), kCore);
        Request hello;
        hello.code(5).code(52);
        Answer answer;
        ASSERT_TRUE(client->exchange(hello, answer)) << err_get_error_msg();
        EXPECT_FALSE(answer.failed());
    }
};

// Attachments a stranger tries to place in the server's temporary
// directory: its settings files and the directory a user's logon makes.
TEST_F(BeforeLogonTest, NoAttachmentReachesTheDiskBeforeALogon) {
    hubtest::TestUser user("hubpre");
    if (!user.made()) GTEST_SKIP() << "needs root to make a test user";
    start_server();
    std::string planted = install.path("planted");
    vxtest::write_file(planted, "a stranger's file\n");
    struct Case {
        const char* name;
        std::string target;  // empty: an attachment without a name on the target
        bool after_failed_connect;
    };
    const Case cases[] = {
        {"settings file", "hosts_info.cf", false},
        {"user's receive directory", "connhub." + user.name(), false},
        {"unnamed", "", false},
        // A failed second connect leaves no user, as before any logon.
        {"after a connect that failed", install.path("temp/hosts_info.cf"), true},
    };
    auto before = snapshot(install.path("temp"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Client client(server->port());
        if (c.after_failed_connect) {
            Request root;
            hubtest::connect_request(root, kCore, "root", nullptr);
            Answer root_answer;
            ASSERT_TRUE(client.exchange(root, root_answer));
            root_answer.expect_ok();
            Request unknown;
            hubtest::connect_request(unknown, kCore, "no-such-user-xq", nullptr);
            Answer refused;
            ASSERT_TRUE(client.exchange(unknown, refused));
            EXPECT_TRUE(refused.failed());
        }
        Request request;
        request.code(5).code(50);
        if (c.target.empty()) {
            ASSERT_TRUE(cvm_set_att(request.get(), 10, planted.c_str(), 1));
        } else {
            ASSERT_TRUE(cvm_set_att_with_target_fn(request.get(), 10, planted.c_str(),
                                                   c.target.c_str(), 1, 0, 0, 0, 0, 1));
        }
        Answer answer;
        EXPECT_FALSE(client.exchange(request, answer) && !answer.failed());
        EXPECT_EQ(snapshot(install.path("temp")), before);
    }
    // The user's next logon makes its receive directory, the user's own.
    Client client(server->port());
    Request connect;
    std::string password = hubtest::TestUser::kPassword;
    hubtest::connect_request(connect, kCore, user.name(), &password);
    Answer answer;
    ASSERT_TRUE(client.exchange(connect, answer));
    answer.expect_ok();
    struct stat facts {};
    ASSERT_EQ(lstat(install.path("temp/connhub." + user.name()).c_str(), &facts), 0);
    EXPECT_TRUE(S_ISDIR(facts.st_mode));
    EXPECT_EQ(facts.st_uid, user.uid());
}

// 300 idle connections of one stranger: each is closed when its logon time
// is up, whether it was served or waited for its turn; a normal client is
// served meanwhile and the server comes back to its threads and
// descriptors.
TEST_F(BeforeLogonTest, IdleStrangersAreClosedWhenTheirLogonTimeIsUp) {
    install.set_setting("LogonTimeout", "2");
    install.set_setting("MaxPeerConnectionsBeforeLogon", "16");
    start_server();
    expect_served();
    ASSERT_TRUE(server->wait_idle());
    size_t threads = threads_now();
    size_t descriptors = descriptors_now();
    std::vector<int> idle;
    for (int i = 0; i < 300; ++i) {
        int fd = hubtest::connect_from("127.0.0.5", server->port());
        ASSERT_GE(fd, 0) << "connection " << i;
        idle.push_back(fd);
    }
    expect_served();
    auto start = std::chrono::steady_clock::now();
    int closed = 0;
    for (int fd : idle) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            start + 8s - std::chrono::steady_clock::now());
        if (closed_by_server(fd, std::max(left, std::chrono::milliseconds(1)))) ++closed;
    }
    EXPECT_EQ(closed, 300) << "every idle connection ends within the logon time-out";
    for (int fd : idle) close(fd);
    EXPECT_TRUE(server->wait_idle());
    EXPECT_TRUE(settles_at(threads_now, threads, 15s)) << threads_now() << " > " << threads;
    EXPECT_TRUE(settles_at(descriptors_now, descriptors, 15s))
        << descriptors_now() << " > " << descriptors;
}

// A peer's connections beyond its cap are not served until one of those
// before them goes.
TEST_F(BeforeLogonTest, APeersConnectionsBeyondItsCapWaitTheirTurn) {
    install.set_setting("MaxPeerConnectionsBeforeLogon", "4");
    start_server();
    auto hello = [](Client& client) {
        Request request;
        request.code(5).code(52);
        Answer answer;
        return client.exchange(request, answer) && !answer.failed();
    };
    // Each answered once, so each holds its place.
    std::vector<std::unique_ptr<Client>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<Client>(server->port()));
        ASSERT_TRUE(hello(*held.back()));
    }
    std::atomic<bool> answered{false};
    std::thread waiting([&] {
        Client client(server->port());
        if (hello(client)) answered = true;
        clean_glob_thread();
    });
    usleep(1000000);
    EXPECT_FALSE(answered.load()) << "served beside four others of its address";
    held.pop_back();
    auto until = std::chrono::steady_clock::now() + 10s;
    while (!answered.load() && std::chrono::steady_clock::now() < until) usleep(20000);
    EXPECT_TRUE(answered.load()) << "served once one of them went";
    held.clear();
    waiting.join();
}

// Another host may have as many connections waiting for their turn as it
// may have before a logon; one beyond those takes the place of the oldest
// waiting one that sent nothing, which is closed at once.
TEST_F(BeforeLogonTest, AnotherHostWithAFullQueueIsRefusedAtOnce) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a network namespace (root)";
    ASSERT_EQ(unshare(CLONE_NEWNET), 0);
    // Two addresses of no loopback network: the server's and the other
    // host's.
    ASSERT_EQ(std::system("ip link set lo up && ip addr add 10.213.0.1/32 dev lo && "
                          "ip addr add 10.213.0.2/32 dev lo"),
              0);
    install.set_setting("MaxPeerConnectionsBeforeLogon", "2");
    server = std::make_unique<hubtest::Server>(true);
    std::vector<int> strangers;
    for (int i = 0; i < 5; ++i) {
        int fd = hubtest::connect_from("10.213.0.2", server->port(), "10.213.0.1");
        ASSERT_GE(fd, 0);
        strangers.push_back(fd);
    }
    sleep(1);
    int closed = 0;
    for (int fd : strangers) closed += closed_by_server(fd, 1ms) ? 1 : 0;
    EXPECT_EQ(closed, 1) << "two served, two waiting, one pushed out";
    for (int fd : strangers) close(fd);
}

// Eight strangers each send a body far above what a connect needs: each is
// refused once it passes the limit before a logon, long before the
// server has buffered it.
TEST_F(BeforeLogonTest, LargeBodiesOfStrangersAreRefusedBeforeTheyAreBuffered) {
    start_server();
    expect_served();
    ASSERT_TRUE(server->wait_idle());
    size_t threads = threads_now();
    size_t descriptors = descriptors_now();
    long resident = resident_kb();
    constexpr size_t kBody = 16u << 20;
    std::vector<int> senders;
    for (int i = 0; i < 8; ++i) {
        int fd = hubtest::connect_from("127.0.0.6", server->port());
        ASSERT_GE(fd, 0);
        senders.push_back(fd);
        send_body_pieces(fd, kBody);
    }
    expect_served();
    long grown_kb = resident_kb() - resident;
    for (int fd : senders) EXPECT_TRUE(closed_by_server(fd, 5s)) << "the server still reads";
    EXPECT_LT(grown_kb, 48 * 1024) << "the server buffered the strangers' bodies";
    for (int fd : senders) close(fd);
    EXPECT_TRUE(server->wait_idle());
    EXPECT_TRUE(settles_at(threads_now, threads, 15s)) << threads_now() << " > " << threads;
    EXPECT_TRUE(settles_at(descriptors_now, descriptors, 15s))
        << descriptors_now() << " > " << descriptors;
}

}  // namespace
