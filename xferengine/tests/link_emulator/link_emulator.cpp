// A link between two network namespaces for the tests under delay and loss,
// where the kernel has no netem: a TUN device in each namespace, and this
// tool forwarding the packets between them through a delay queue, dropping
// a seeded share of those going from the first namespace to the second.
//
//   xferengine_link_emulator <ns a> <ns b> <delay ms> <loss per mille> <seed>
//
// The first namespace gets 10.200.0.1, the second 10.200.0.2. "ready" on
// standard output once the link is up; SIGUSR1 drops everything from then
// on; SIGTERM (or SIGINT) ends it. A test tool: never installed.
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kDevice = "vxlink0";

volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_blackhole = 0;

struct Packet {
    Clock::time_point due;
    std::vector<unsigned char> bytes;
};

// One direction of the link: packets read from `from` reach `to` after the
// delay, unless dropped.
struct Direction {
    int from = -1;
    int to = -1;
    unsigned loss_per_mille = 0;
    std::deque<Packet> queue;
};

int open_tun_in(const std::string& ns) {
    std::string path = "/run/netns/" + ns;
    int ns_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (ns_fd < 0 || setns(ns_fd, CLONE_NEWNET) != 0) {
        std::perror(path.c_str());
        return -1;
    }
    close(ns_fd);
    // The device belongs to the namespace the opener is in when it is made.
    int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        std::perror("/dev/net/tun");
        return -1;
    }
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::strncpy(request.ifr_name, kDevice, IFNAMSIZ - 1);
    if (ioctl(fd, TUNSETIFF, &request) != 0) {
        std::perror("TUNSETIFF");
        close(fd);
        return -1;
    }
    return fd;
}

bool run_ip(std::vector<std::string> args) {
    args.insert(args.begin(), "ip");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "ip", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool configure(const std::string& ns, const char* local, const char* peer) {
    return run_ip({"-n", ns, "link", "set", "lo", "up"}) &&
           run_ip({"-n", ns, "addr", "add", local, "peer", peer, "dev", kDevice}) &&
           run_ip({"-n", ns, "link", "set", kDevice, "up"});
}

void on_signal(int signal) {
    if (signal == SIGUSR1) {
        g_blackhole = 1;
    } else {
        g_stop = 1;
    }
}

void install_handlers() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGUSR1, &action, nullptr);
}

void take_in(Direction& direction, std::mt19937& random, std::chrono::milliseconds delay) {
    unsigned char buffer[65536];
    for (;;) {
        ssize_t got = read(direction.from, buffer, sizeof buffer);
        if (got <= 0) return;
        if (g_blackhole) continue;
        if (direction.loss_per_mille != 0 && random() % 1000 < direction.loss_per_mille) continue;
        direction.queue.push_back({Clock::now() + delay, {buffer, buffer + got}});
    }
}

void pass_on(Direction& direction) {
    Clock::time_point now = Clock::now();
    while (!direction.queue.empty() && direction.queue.front().due <= now) {
        const std::vector<unsigned char>& bytes = direction.queue.front().bytes;
        // A full device queue loses the packet, as a real link would.
        ssize_t ignored = write(direction.to, bytes.data(), bytes.size());
        (void)ignored;
        direction.queue.pop_front();
    }
}

int wait_ms(const Direction& a, const Direction& b) {
    Clock::time_point next = Clock::time_point::max();
    if (!a.queue.empty()) next = a.queue.front().due;
    if (!b.queue.empty() && b.queue.front().due < next) next = b.queue.front().due;
    if (next == Clock::time_point::max()) return 200;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s <ns a> <ns b> <delay ms> <loss per mille> <seed>\n",
                     argv[0]);
        return 2;
    }
    const std::string ns_a = argv[1];
    const std::string ns_b = argv[2];
    const std::chrono::milliseconds delay(std::atoi(argv[3]));
    Direction forth;
    Direction back;
    forth.loss_per_mille = static_cast<unsigned>(std::atoi(argv[4]));
    std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[5], nullptr, 10)));
    install_handlers();

    int tun_a = open_tun_in(ns_a);
    int tun_b = tun_a < 0 ? -1 : open_tun_in(ns_b);
    if (tun_b < 0 || !configure(ns_a, "10.200.0.1", "10.200.0.2") ||
        !configure(ns_b, "10.200.0.2", "10.200.0.1")) {
        std::fprintf(stderr, "link emulator: cannot set up the link\n");
        return 1;
    }
    forth.from = back.to = tun_a;
    forth.to = back.from = tun_b;
    std::printf("ready\n");
    std::fflush(stdout);

    while (!g_stop) {
        pollfd fds[2] = {{tun_a, POLLIN, 0}, {tun_b, POLLIN, 0}};
        poll(fds, 2, wait_ms(forth, back));
        if (fds[0].revents & POLLIN) take_in(forth, random, delay);
        if (fds[1].revents & POLLIN) take_in(back, random, delay);
        if (g_blackhole) {
            forth.queue.clear();
            back.queue.clear();
        }
        pass_on(forth);
        pass_on(back);
    }
    return 0;
}
