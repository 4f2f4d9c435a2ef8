// The interface server under load and attack: stalled and slow clients,
// too many clients, exhausted descriptors, guessed tokens, a port still
// taken at start. Each runs against the server as its own process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api_server.h"
#include "baselib.h"
#include "jobplanner.h"
#include "keytables.h"
#include "plantables.h"
#include "platform/process.h"
#include "sched_root.h"

namespace {

using Clock = std::chrono::steady_clock;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using vxtest::ApiServer;
using vxtest::RawSession;
using vxtest::SchedRoot;

constexpr int kReceiveTimeoutSeconds = 10;
constexpr int kMaxClients = 4;
constexpr int kLockoutSeconds = 3;

void set_setting(const char* name, const std::string& value) {
    new_reg_set_key_value("SOFTWARE\\Vantorix", name, REG_SZ, value.c_str(),
                          static_cast<uint32_t>(value.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
}

// The server's limits, set before it starts.
struct SmallLimits {
    SmallLimits() {
        set_setting("SchedulerMaxClients", std::to_string(kMaxClients));
        set_setting("SchedulerMaxClientsPerUser", "2");
        set_setting("SchedulerReceiveTimeout", std::to_string(kReceiveTimeoutSeconds));
        set_setting("SchedulerConnectFailuresPerSession", "3");
        set_setting("SchedulerConnectFailuresBeforeLockout", "5");
        set_setting("SchedulerLockoutSeconds", std::to_string(kLockoutSeconds));
    }
};

size_t entries(const std::string& dir) {
    std::error_code error;
    auto listing = std::filesystem::directory_iterator(dir, error);
    return error ? 0 : static_cast<size_t>(std::distance(begin(listing), end(listing)));
}

std::vector<int> open_fds(pid_t pid) {
    std::vector<int> fds;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
        fds.push_back(std::stoi(entry.path().filename().string()));
    return fds;
}

double cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) user = std::stoull(field);
        if (index == 15) system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int tcp_connect(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether the server closed the connection within the time.
bool closed_by_peer(int fd, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < deadline) {
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, 100) > 0) {
            char byte = 0;
            ssize_t got = recv(fd, &byte, 1, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN)) return true;
        }
    }
    return false;
}

// The bytes of a connect request as the client library would send them.
std::string connect_request_bytes(const std::string& user) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return std::string();
    cv_net_handle* sender = nullptr;
    cvm_message* message = nullptr;
    cv_net_allocate_handle(CV_NET_TCP, &sender);
    cv_net_override_socket(sender, ends[0]);
    cvm_allocate_handle(&message);
    cvm_insert_code(message, SA_REQ_CONNECT);
    cvm_set_string(message, 1, user.c_str());
    cvm_send(message, sender, 1);
    cvm_free_handle(&message);
    cv_net_free_handle(sender);
    std::string bytes;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = recv(ends[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
        bytes.append(buffer, static_cast<size_t>(got));
    close(ends[1]);
    return bytes;
}

std::string server_log(const SchedRoot& root) {
    std::string text;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root.root() + "/logs", error)) {
        if (entry.path().filename().string().rfind("planapilauncher_", 0) != 0) continue;
        std::ifstream file(entry.path());
        text.append((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
    return text;
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

char mark(int status) {
    return status == 1 ? 'T' : status == 0 ? 'F' : 'x';
}

// What the steps give when a process of the user runs them; "!" when the
// process failed.
std::string as_user(const vxtest::TestUser& user, const std::function<std::string()>& steps) {
    int results[2];
    if (pipe(results) != 0) return "!";
    pid_t child = fork();
    if (child == 0) {
        close(results[0]);
        if (setgid(user.gid()) != 0 || setuid(user.uid()) != 0) _exit(2);
        std::string outcome = steps();
        ssize_t written = write(results[1], outcome.data(), outcome.size());
        _exit(written == static_cast<ssize_t>(outcome.size()) ? 0 : 3);
    }
    close(results[1]);
    std::string outcome;
    char buffer[64];
    ssize_t got = 0;
    while ((got = read(results[0], buffer, sizeof buffer)) > 0)
        outcome.append(buffer, static_cast<size_t>(got));
    close(results[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? outcome : "!";
}

// The error text of a client library session of root's that could not be
// opened; empty when it opened.
std::string refusal_of_a_session() {
    sa_session* session = nullptr;
    char* error_text = nullptr;
    if (sa_allocate_handle(&session, nullptr, nullptr, nullptr,
                           nullptr, 0, 0, nullptr, 0, 0, 0, nullptr, nullptr, nullptr,
                           &error_text)) {
        sa_free_handle(&session);
        return std::string();
    }
    std::string text = error_text != nullptr ? error_text : "(no text)";
    std::free(error_text);
    return text;
}

class Limited : public ::testing::Test {
  protected:
    bool pings(uint16_t port) {
        RawSession session(port);
        return session.ping() == 1;
    }

    SchedRoot root_;
    SmallLimits limits_;
    ApiServer server_{&root_};
};

// A client that sends 3 bytes and stalls, and one that sends a request a
// byte at a time, delay no other client; both are cut off after the
// receive time-out, and the server is back to its threads and descriptors.
TEST_F(Limited, StalledAndSlowClientsDelayNoOther) {
    pid_t pid = server_.pid();
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    ASSERT_TRUE(pings(server_.port()));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    size_t baseline_threads = entries(tasks);
    size_t baseline_fds = open_fds(pid).size();

    int stalled = tcp_connect(server_.port());
    ASSERT_GE(stalled, 0);
    ASSERT_EQ(send(stalled, "\x00\x00\x01", 3, MSG_NOSIGNAL), 3);
    std::string request = connect_request_bytes(std::string(400, 'u'));
    ASSERT_GT(request.size(), 400u);
    int slow = tcp_connect(server_.port());
    ASSERT_GE(slow, 0);
    ASSERT_EQ(send(slow, request.data(), 1, MSG_NOSIGNAL), 1);

    auto asked = Clock::now();
    sa_session* normal = vxtest::open_own_session();
    ASSERT_NE(normal, nullptr) << err_get_error_msg();
    EXPECT_EQ(sa_scheduler_up(normal), 1);
    sa_free_handle(&normal);
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(kReceiveTimeoutSeconds - 2))
        << "the normal client waited for the stalled one";

    // A byte every 200 ms would take 80 s for the whole request.
    auto started = Clock::now();
    bool cut = false;
    for (size_t sent = 1; sent < request.size() && !cut; ++sent) {
        cut = send(slow, request.data() + sent, 1, MSG_NOSIGNAL) != 1 || closed_by_peer(slow, 200);
    }
    EXPECT_TRUE(cut);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(kReceiveTimeoutSeconds + 5));
    EXPECT_TRUE(closed_by_peer(stalled, (kReceiveTimeoutSeconds + 5) * 1000));
    close(stalled);
    close(slow);
    EXPECT_TRUE(vxtest::eventually([&] {
        return entries(tasks) == baseline_threads && open_fds(pid).size() == baseline_fds;
    })) << "threads and descriptors stay above the baseline";
    EXPECT_TRUE(pings(server_.port()));
}

TEST_F(Limited, ClientsBeyondTheCapAreTurnedAway) {
    std::vector<std::unique_ptr<RawSession>> held;
    for (int i = 0; i < kMaxClients; ++i) {
        held.push_back(std::make_unique<RawSession>(server_.port()));
        ASSERT_EQ(held.back()->ping(), 1) << i;
    }
    EXPECT_FALSE(pings(server_.port()));
    EXPECT_THAT(refusal_of_a_session(), HasSubstr("the setting SchedulerMaxClients raises"));
    EXPECT_EQ(held.front()->ping(), 1) << "the clients served keep their sessions";
    held.pop_back();
    EXPECT_TRUE(vxtest::eventually([&] { return pings(server_.port()); }));
}

// Many clients turned away at once, more than are answered at a time:
// each is still told which cap turned it away, never closed unanswered.
TEST_F(Limited, EveryClientTurnedAwayIsToldWhy) {
    std::vector<std::unique_ptr<RawSession>> held;
    for (int i = 0; i < kMaxClients; ++i) {
        held.push_back(std::make_unique<RawSession>(server_.port()));
        ASSERT_EQ(held.back()->ping(), 1) << i;
    }
    // All connect before any asks, as a burst of clients does.
    std::vector<std::unique_ptr<RawSession>> turned_away;
    for (int i = 0; i < 20; ++i) {
        turned_away.push_back(std::make_unique<RawSession>(server_.port()));
        ASSERT_TRUE(turned_away.back()->connected()) << i;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (size_t i = 0; i < turned_away.size(); ++i) {
        EXPECT_EQ(turned_away[i]->ping(), 0) << i;
        EXPECT_THAT(turned_away[i]->text(), HasSubstr("the setting SchedulerMaxClients raises"))
            << i;
    }
    turned_away.clear();
    EXPECT_EQ(held.front()->ping(), 1) << "the clients served keep their sessions";
}

// One plain account cannot take every place: beyond its own cap its
// clients are turned away, told that it is a cap per user and what raises
// it, while root's are still served.
TEST_F(Limited, OneAccountHasACapOfItsOwn) {
    vxtest::TestUser user;
    if (user.name().empty()) GTEST_SKIP() << "a second user needs root";
    std::string outcome = as_user(user, [&] {
        std::string marks;
        RawSession first(server_.port()), second(server_.port()), third(server_.port());
        marks += mark(first.ping());
        marks += mark(second.ping());
        marks += mark(third.ping());
        return marks + " " + third.text();
    });
    EXPECT_THAT(outcome, StartsWith("TTF "));
    EXPECT_THAT(outcome, HasSubstr("a cap per user"));
    EXPECT_THAT(outcome, HasSubstr("the setting SchedulerMaxClientsPerUser raises it"));
    EXPECT_TRUE(pings(server_.port()));
}

// A plain account guessing trusted tokens: its sessions close after 3
// failures, and after 5 the account is locked out for a while, even for
// the right token.
TEST_F(Limited, GuessingTokensIsBoundedPerSessionAndAccount) {
    vxtest::TestUser user;
    if (user.name().empty()) GTEST_SKIP() << "a second user needs root";
    char genuine[SA_TRUSTED_TOKEN_SIZE] = {};
    ASSERT_TRUE(sa_make_trusted_token(user.name().c_str(), nullptr, nullptr, 0, 2, genuine,
                                      sizeof genuine));
    std::string name = user.name();
    vxtest::ConnectRequest forged{name.c_str(), 1, "0123456789abcdef0123456789abcdef", 1, true};
    vxtest::ConnectRequest proper{name.c_str(), 2, genuine, 0, false};
    std::string outcome = as_user(user, [&] {
        std::string marks;
        {
            RawSession first(server_.port());
            for (int i = 0; i < 4; ++i) marks += mark(first.connect(forged));
        }
        {
            RawSession second(server_.port());
            for (int i = 0; i < 2; ++i) marks += mark(second.connect(forged));
            marks += mark(second.connect(proper));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kLockoutSeconds * 1000 + 500));
        RawSession third(server_.port());
        return marks + mark(third.connect(proper));
    });
    // Forged tokens fall back to the account's own unprivileged session
    // (T) until the third failure closes it (x); the fifth locks the
    // account out (F for the right token); the lock passes.
    EXPECT_EQ(outcome,
              "TTTx"
              "TTF"
              "T");
    EXPECT_TRUE(pings(server_.port())) << "other accounts are served meanwhile";
}

// A client that retries in a loop while its account is locked out gets in
// once the lock-out ends: the refused tries do not extend it.
TEST_F(Limited, RetriesDuringALockOutDoNotExtendIt) {
    vxtest::TestUser user;
    if (user.name().empty()) GTEST_SKIP() << "a second user needs root";
    char genuine[SA_TRUSTED_TOKEN_SIZE] = {};
    ASSERT_TRUE(sa_make_trusted_token(user.name().c_str(), nullptr, nullptr, 0, 2, genuine,
                                      sizeof genuine));
    std::string name = user.name();
    vxtest::ConnectRequest forged{name.c_str(), 1, "0123456789abcdef0123456789abcdef", 1, true};
    vxtest::ConnectRequest proper{name.c_str(), 2, genuine, 0, false};
    std::string outcome = as_user(user, [&] {
        std::string marks;
        for (int guesses = 0; guesses < 5;) {
            RawSession guessing(server_.port());
            for (int i = 0; i < 2 && guesses < 5; ++i, ++guesses) guessing.connect(forged);
        }
        auto locked = Clock::now();
        // Far more refused tries than it takes to lock an account out.
        while (Clock::now() - locked < std::chrono::seconds(kLockoutSeconds + 4)) {
            RawSession retry(server_.port());
            char got = mark(retry.connect(proper));
            marks += got;
            if (got == 'T') break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return marks;
    });
    ASSERT_FALSE(outcome.empty());
    EXPECT_EQ(outcome.front(), 'F') << "the account is locked out at first";
    EXPECT_EQ(outcome.back(), 'T') << outcome;
    EXPECT_GE(outcome.size(), 6u) << "enough refused tries to have locked it out again";
}

// Descriptors run out: the listener pauses, logs it once, and serves again
// when they come back.
TEST_F(Limited, AListenerOutOfDescriptorsPausesAndComesBack) {
    pid_t pid = server_.pid();
    ASSERT_TRUE(pings(server_.port()));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the ping's session ends
    rlimit original{};
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, nullptr, &original), 0);
    // A limit that leaves the server one free descriptor.
    std::vector<int> fds = open_fds(pid);
    rlimit lowered = original;
    for (rlim_t limit = 1;; ++limit) {
        rlim_t below = static_cast<rlim_t>(std::count_if(
            fds.begin(), fds.end(), [&](int fd) { return static_cast<rlim_t>(fd) < limit; }));
        if (limit - below == 1) {
            lowered.rlim_cur = limit;
            break;
        }
    }
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &lowered, nullptr), 0);
    std::vector<int> clients;
    for (int i = 0; i < 3; ++i) clients.push_back(tcp_connect(server_.port()));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double cpu_before = cpu_seconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_LT(cpu_seconds(pid) - cpu_before, 0.5) << "the listener spins on its failures";
    EXPECT_EQ(occurrences(server_log(root_), "cannot accept connections"), 1u);

    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &original, nullptr), 0);
    for (int fd : clients) close(fd);
    EXPECT_TRUE(vxtest::eventually([&] { return pings(server_.port()); }));
    EXPECT_EQ(occurrences(server_log(root_), "accepting connections again"), 1u);
}

// A port still held when the server starts (an earlier server that has
// not yet ended) is tried again until it is free.
TEST(ApiServerStart, WaitsForItsPortToBeFree) {
    SchedRoot root;
    int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    socklen_t length = sizeof address;
    getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    uint16_t port = ntohs(address.sin_port);
    set_setting("ScdServiceName", std::to_string(port));

    std::string launcher = root.sched_root() + "/bin/planapilauncher";
    pid_t server = fork();
    if (server == 0) {
        execl(launcher.c_str(), launcher.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string id;
    ASSERT_TRUE(vx::platform::process::unique_id_of(server, &id));
    vxtest::write_file(root.config("api_server.pid"), id + "\n");
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(waitpid(server, nullptr, WNOHANG), 0) << "the server gave up on its port";
    close(holder);
    EXPECT_TRUE(vxtest::eventually(
        [&] {
            RawSession session(port);
            return session.ping() == 1;
        },
        30000));
    cvs_stop_daemon(SCHED_DAEMON_API_SERVER);
    if (!vxtest::eventually([&] { return waitpid(server, nullptr, WNOHANG) == server; }, 30000))
        vxtest::end_child(server, SIGKILL);
}

}  // namespace
