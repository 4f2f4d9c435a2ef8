// Transfers over a wide-area link: zlane and zlaned in two network
// namespaces joined by the engine tests' link emulator (25 ms each way),
// with and without 1% loss on the data direction, against a raw TCP copy of
// the same bytes over the same link. Needs root (network namespaces).
//   VX_BENCH_LINK_MIB   size of the file (default 256)
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "engine_env.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kBlock = 64 * 1024;
constexpr int kLossPerMille = 10;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The installation and the file, made once; one link and daemon per loss.
struct World {
    zltest::EngineEnv env;
    size_t size = size_t(vxbench::setting("VX_BENCH_LINK_MIB", 256)) << 20;
    std::string src = env.file("src");
    std::string dst = env.file("dst");

    struct Path {
        std::unique_ptr<zltest::NamespaceLink> link;
        std::unique_ptr<zltest::Daemon> daemon;
    };
    std::map<int, Path> paths;

    World() {
        env.set_engine_number("AllowPlainLogon", 1);
        fs::create_directories(src);
        fs::create_directories(dst);
        std::mt19937_64 random(1);
        std::vector<uint64_t> block(kBlock / 8);
        std::ofstream out(src + "/large.bin", std::ios::binary | std::ios::trunc);
        for (size_t done = 0; done < size; done += kBlock) {
            for (auto& word : block) word = random();
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(std::min(kBlock, size - done)));
        }
    }
    // The link of that loss, up with its daemon, or null.
    Path* path(int loss) {
        Path& p = paths[loss];
        if (!p.link) {
            p.link = std::make_unique<zltest::NamespaceLink>(25, loss, 7);
            if (!p.link->up()) return nullptr;
            p.daemon = std::make_unique<zltest::Daemon>(env, std::vector<std::string>{"-mode=user"},
                                                        p.link->daemon_ns());
        }
        return p.link->up() && p.daemon->running() ? &p : nullptr;
    }
};

World& world() {
    static World instance;
    return instance;
}

bool enter(const std::string& ns) {
    int fd = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    return ok;
}

// The raw copy over the link: a receiver in the daemon's namespace, the
// sender in the command's, 64 KiB blocks with kernel-tuned buffers.
double raw_copy(const zltest::NamespaceLink& link, const std::string& from, const std::string& to) {
    std::promise<int> port;
    std::future<int> listening = port.get_future();
    std::thread receiver([&] {
        int listener = -1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, zltest::NamespaceLink::kDaemonAddress, &address.sin_addr);
        socklen_t length = sizeof address;
        if (enter(link.daemon_ns())) {
            listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
            listen(listener, 1);
        }
        port.set_value(listener < 0 ? -1 : ntohs(address.sin_port));
        if (listener < 0) return;
        int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::vector<char> buffer(kBlock);
        for (;;) {
            ssize_t got = recv(connection, buffer.data(), buffer.size(), MSG_WAITALL);
            if (got <= 0) break;
            if (write(out, buffer.data(), static_cast<size_t>(got)) != got) std::abort();
        }
        close(out);
        close(connection);
        close(listener);
    });
    double took = -1;
    std::thread sender([&] {
        int target = listening.get();
        if (target < 0 || !enter(link.command_ns())) return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(target));
        inet_pton(AF_INET, zltest::NamespaceLink::kDaemonAddress, &address.sin_addr);
        int socket_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        Clock::time_point start = Clock::now();
        if (connect(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            std::abort();
        int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
        std::vector<char> buffer(kBlock);
        for (;;) {
            ssize_t got = read(in, buffer.data(), buffer.size());
            if (got <= 0) break;
            if (send(socket_fd, buffer.data(), static_cast<size_t>(got), MSG_NOSIGNAL) != got)
                std::abort();
        }
        close(in);
        shutdown(socket_fd, SHUT_WR);
        // The copy ends when the receiver has everything (it closes).
        char byte = 0;
        while (recv(socket_fd, &byte, 1, 0) > 0) {
        }
        close(socket_fd);
        took = seconds_since(start);
    });
    sender.join();
    receiver.join();
    return took;
}

// Variants: 0 the raw copy, 1 zlane with max_window_size=64, 2 zlane with
// its defaults, 3 zlane with its defaults and SocketBufferSize=65024.
void BM_SlowLink(benchmark::State& state) {
    World& w = world();
    int loss = static_cast<int>(state.range(0));
    int variant = static_cast<int>(state.range(1));
    World::Path* path = w.path(loss);
    if (path == nullptr) {
        state.SkipWithError("no namespace link (root needed)");
        return;
    }
    std::vector<std::string> args = {
        w.src + "/large.bin",
        std::string("\\\\") + zltest::NamespaceLink::kDaemonAddress + "\\" + w.dst + "/",
        "-port=" + std::to_string(path->daemon->port()),
        "-user=tester",
        "-password=any",
        "-context_file=" + w.env.file("context.dat")};
    if (variant == 1) args.push_back("-max_window_size=64");
    w.env.set_engine_number("SocketBufferSize", variant == 3 ? 65024 : 0);
    for (auto _ : state) {
        double took = 0;
        if (variant == 0) {
            took = raw_copy(*path->link, w.src + "/large.bin", w.dst + "/raw.bin");
        } else {
            auto [program, argv] = zltest::in_namespace(path->link->command_ns(), VX_ZLANE, args);
            Clock::time_point start = Clock::now();
            zltest::RunResult run = zltest::run_program(program, argv);
            took = seconds_since(start);
            if (run.exit_code != 1) state.SkipWithError(("zlane: " + run.out + run.err).c_str());
        }
        state.SetIterationTime(took);
        fs::remove(w.dst + "/raw.bin");
        fs::remove(w.dst + "/large.bin");
    }
    w.env.set_engine_number("SocketBufferSize", 0);
    state.SetBytesProcessed(int64_t(w.size) * state.iterations());
}
BENCHMARK(BM_SlowLink)
    ->ArgsProduct({{kLossPerMille, 0}, {0, 1, 2, 3}})
    ->ArgNames({"loss_per_mille", "variant"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
