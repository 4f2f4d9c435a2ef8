// The service as it runs: the supervisor in a stand-in of the service's
// host, the worker in hubworker, each test in a network namespace of its
// own so that the worker listens on the installation's default port.
#include <arpa/inet.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "hub_test.h"
#include "platform/event.h"
#include "platform/process.h"

extern char** environ;

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

constexpr uint16_t kDefaultPort = 2837;

bool wait_for(const std::function<bool()>& condition, std::chrono::seconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        usleep(50000);
    }
    return true;
}

bool loopback_up() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
              (request.ifr_flags |= IFF_UP, ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    if (fd >= 0) close(fd);
    return up;
}

// The process's open descriptor numbers, and which of them are sockets.
struct Descriptors {
    std::vector<int> open;
    std::vector<int> sockets;
};

Descriptors descriptors_of(pid_t pid) {
    Descriptors found;
    std::error_code error;
    for (auto it =
             std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        int number = std::atoi(it->path().filename().c_str());
        found.open.push_back(number);
        std::error_code unread;
        if (std::filesystem::read_symlink(it->path(), unread).string().rfind("socket:", 0) == 0)
            found.sockets.push_back(number);
    }
    std::sort(found.open.begin(), found.open.end());
    std::sort(found.sockets.begin(), found.sockets.end());
    return found;
}

// How many descriptor numbers below the limit the process has free.
int free_below(const Descriptors& descriptors, int limit) {
    auto used = std::lower_bound(descriptors.open.begin(), descriptors.open.end(), limit) -
                descriptors.open.begin();
    return limit - static_cast<int>(used);
}

int connect_idle(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class ServiceTest : public ::testing::Test {
  protected:
    std::unique_ptr<hubtest::Installation> install;
    pid_t host = -1;

    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "the service tests need a network namespace (root)";
        ASSERT_EQ(unshare(CLONE_NEWNET), 0) << "cannot make a network namespace";
        ASSERT_TRUE(loopback_up());
        install = std::make_unique<hubtest::Installation>();
    }

    void TearDown() override {
        if (host > 0) {
            vx::platform::event::signal_event("CONNHUB_EXIT_EVENT");
            if (!wait_for([&] { return waitpid(host, nullptr, WNOHANG) == host; }, 20s)) {
                kill(host, SIGKILL);
                waitpid(host, nullptr, 0);
            }
        }
        pid_t worker = worker_pid();
        if (worker > 0) kill(worker, SIGKILL);
    }

    void start_service() {
        const char* argv[] = {HUB_SERVICE_HOST, HUB_LIBRARY, nullptr};
        ASSERT_EQ(posix_spawn(&host, HUB_SERVICE_HOST, nullptr, nullptr, const_cast<char**>(argv),
                              environ),
                  0);
    }

    std::string pid_file_id() {
        std::ifstream in(install->path("config/connhub.pid"));
        std::string id;
        std::getline(in, id);
        return id;
    }

    pid_t worker_pid() {
        if (!install) return -1;
        pid_t pid = 0;
        uint64_t started = 0;
        return vx::platform::process::parse_unique_id(pid_file_id(), &pid, &started) ? pid : -1;
    }

    bool serves() {
        try {
            hubtest::Client client(kDefaultPort);
            hubtest::Request hello;
            hello.code(5).code(52);
            hubtest::Answer answer;
            return client.exchange(hello, answer) && !answer.failed();
        } catch (const std::exception&) {
            return false;
        }
    }

    bool host_ended(int* status) {
        return wait_for([&] { return waitpid(host, status, WNOHANG) == host; }, 40s) &&
               (host = -1, true);
    }

    std::string service_log() {
        std::ifstream report(install->path("config/hubservice_report_filename"));
        std::string name;
        std::getline(report, name);
        return vxtest::read_file(name);
    }

    // The log of the running host, once that host has started it.
    std::string own_service_log() {
        std::string log = service_log();
        std::string banner = "process id is " + std::to_string(host) + "\n";
        return log.find(banner) != std::string::npos ? log : std::string();
    }
};

// A worker that one request crashes again and again: each crash brings a
// new worker, after a pause that grows while the crashes come soon after
// a start, and the service never gives up.
TEST_F(ServiceTest, KeepsRestartingACrashingWorkerWithAGrowingPause) {
    start_service();
    ASSERT_TRUE(wait_for([&] { return worker_pid() > 0 && serves(); }, 20s));
    std::vector<std::chrono::steady_clock::duration> gaps;
    for (int crash = 0; crash < 4; ++crash) {
        pid_t worker = worker_pid();
        // kill(-1) would signal every process of the machine.
        ASSERT_GT(worker, 0) << "crash " << crash << "\n" << service_log();
        kill(worker, SIGSEGV);
        auto crashed = std::chrono::steady_clock::now();
        ASSERT_TRUE(wait_for([&] { return worker_pid() > 0 && worker_pid() != worker; }, 30s))
            << "crash " << crash << "\n"
            << service_log();
        gaps.push_back(std::chrono::steady_clock::now() - crashed);
        ASSERT_TRUE(wait_for([&] { return serves(); }, 10s)) << "crash " << crash;
        ASSERT_EQ(waitpid(host, nullptr, WNOHANG), 0) << "the service is still up";
    }
    // The pauses after the second to fourth crash: 2, 4 and 8 seconds.
    std::string log = service_log();
    EXPECT_GE(gaps[1], 2s) << log;
    EXPECT_GE(gaps[3], 8s) << log;
    EXPECT_THAT(log, HasSubstr("Vantorix Connection Service -\n\tVersion 2.6"));
    EXPECT_THAT(log, HasSubstr("Service is generating a recovery...\n"));
    EXPECT_THAT(log, HasSubstr("Service is generating a recovery in 2 seconds...\n"));
    EXPECT_THAT(log, HasSubstr("Service is generating a recovery in 8 seconds...\n"));
    EXPECT_THAT(log, Not(HasSubstr("Service is aborting")));
    // A stop during a pause still ends the service at once.
    kill(worker_pid(), SIGKILL);
    ASSERT_TRUE(wait_for(
        [&] { return service_log().find("recovery in 16 seconds") != std::string::npos; }, 15s));
    vx::platform::event::signal_event("CONNHUB_EXIT_EVENT");
    int status = -1;
    ASSERT_TRUE(wait_for([&] { return waitpid(host, &status, WNOHANG) == host; }, 10s));
    host = -1;
    EXPECT_THAT(service_log(), HasSubstr("Service was stopped by user\n"));
    EXPECT_EQ(access(install->path("config/connhub.pid").c_str(), F_OK), -1);
}

TEST_F(ServiceTest, ANewServiceAdoptsTheWorkerThatOutlivedTheOldOne) {
    start_service();
    ASSERT_TRUE(wait_for([&] { return worker_pid() > 0 && serves(); }, 20s));
    pid_t worker = worker_pid();
    kill(host, SIGKILL);
    waitpid(host, nullptr, 0);
    host = -1;
    start_service();
    ASSERT_TRUE(wait_for(
        [&] { return own_service_log().find("has started running") != std::string::npos; }, 20s));
    EXPECT_EQ(worker_pid(), worker) << "the same worker, adopted";
    EXPECT_TRUE(serves());
    // A stop ends both.
    vx::platform::event::signal_event("CONNHUB_EXIT_EVENT");
    int status = -1;
    ASSERT_TRUE(host_ended(&status)) << service_log();
    EXPECT_TRUE(wait_for([&] { return !vx::platform::process::is_running(worker); }, 10s));
    EXPECT_THAT(service_log(), HasSubstr("Service was stopped by user\n"));
}

TEST_F(ServiceTest, AWorkerWhosePidFileIsGoneStops) {
    start_service();
    ASSERT_TRUE(wait_for([&] { return worker_pid() > 0 && serves(); }, 20s));
    pid_t worker = worker_pid();
    ASSERT_EQ(unlink(install->path("config/connhub.pid").c_str()), 0);
    EXPECT_TRUE(wait_for([&] { return !vx::platform::process::is_running(worker); }, 25s));
}

TEST_F(ServiceTest, InDebugModeAFaultIsLoggedAndNoWorkerFollows) {
    install->set_setting("ServerRecovery", "0");
    start_service();
    ASSERT_TRUE(wait_for([&] { return worker_pid() > 0 && serves(); }, 20s));
    kill(worker_pid(), SIGSEGV);
    int status = -1;
    ASSERT_TRUE(host_ended(&status));
    std::string log = service_log();
    EXPECT_THAT(log, HasSubstr(" EXCEPTION: in Thread ID: "));
    EXPECT_THAT(log, HasSubstr("Reason:The thread attempted to read from or write to a virtual "
                               "address for which it does not have the appropriate access."));
    EXPECT_THAT(log, HasSubstr("Service is not generating a recovery, it is under debug mode"));
}

// Descriptors run out: accept fails while connections wait in the
// backlog. The listener waits it out and serves again once the connections
// holding the descriptors are gone, with one line for the whole episode;
// the worker stays.
TEST_F(ServiceTest, TheListenerServesAgainWhenDescriptorsReturn) {
    start_service();
    ASSERT_TRUE(wait_for([&] { return worker_pid() > 0 && serves(); }, 20s));
    pid_t worker = worker_pid();
    std::vector<int> held;
    auto hold_connections = [&](int count) {
        for (int i = 0; i < count; ++i) {
            int fd = connect_idle(kDefaultPort);
            ASSERT_GE(fd, 0);
            held.push_back(fd);
        }
    };
    hold_connections(16);
    // The listening socket and the sixteen.
    ASSERT_TRUE(wait_for([&] { return descriptors_of(worker).sockets.size() >= 17; }, 20s))
        << descriptors_of(worker).sockets.size() << " sockets";
    // The limit lies above every socket the worker holds, so that closing
    // the held connections gives it room again. Numbers left free below it
    // (a connection of the start that ended late, a file the worker had
    // open for a moment) go to as many more connections; the ones after
    // them find no descriptor, and accept fails.
    Descriptors now = descriptors_of(worker);
    rlimit limit{};
    ASSERT_EQ(prlimit(worker, RLIMIT_NOFILE, nullptr, &limit), 0);
    limit.rlim_cur = now.sockets.back() + 1;
    ASSERT_EQ(prlimit(worker, RLIMIT_NOFILE, &limit, nullptr), 0);
    hold_connections(free_below(now, static_cast<int>(limit.rlim_cur)) + 8);
    // Long enough for the worker's own round, which opens files too.
    sleep(22);
    EXPECT_TRUE(vx::platform::process::is_running(worker));
    for (int fd : held) close(fd);
    EXPECT_TRUE(wait_for([&] { return serves(); }, 20s)) << "the port serves again";
    sleep(6);
    EXPECT_TRUE(serves());
    EXPECT_EQ(worker_pid(), worker);
    // The listener logs the episode's end after it handed the connection
    // on, so the answer may come first.
    std::string log;
    EXPECT_TRUE(wait_for(
        [&] {
            log = service_log();
            return log.find("Listener: accepting again after ") != std::string::npos;
        },
        20s));
    EXPECT_EQ(count_of(log, "Listener: accepting again after "), 1u) << log;
    EXPECT_THAT(log, HasSubstr("failed accepts (Too many open files)"));
}

}  // namespace
