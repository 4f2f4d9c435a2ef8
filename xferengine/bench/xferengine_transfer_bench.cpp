// Transfers through the real programs on loopback against plain copies of
// the same bytes: one large file against a raw TCP copy of our own, many
// small files and a hundred logins against an rsync daemon, SSL against
// plain, a file sent against a model, a resume after a kill at half the
// file, the bandwidth limit, and the cost of the caller's progress routine
// and of monitoring.
//   VX_BENCH_XFER_MIB   size of the large file (default 1024)
//   VX_BENCH_SMALL_FILES number of 4 KiB files (default 10000)
//   VX_BENCH_BANDWIDTH_MIB size sent at 1MB a second (default 60)
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"
#include "bench_support.h"
#include "engine_env.h"
#include "test_net.h"
#include "xferapi.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kBlock = 64 * 1024;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void write_random_file(const std::string& path, size_t size, unsigned seed) {
    std::mt19937_64 random(seed);
    std::vector<uint64_t> block(kBlock / 8);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (size_t done = 0; done < size; done += kBlock) {
        for (auto& word : block) word = random();
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(std::min(kBlock, size - done)));
    }
}

void remove_tree(const std::string& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
    fs::create_directories(path, ignored);
}

// The installation, the daemon and the source files, made once for the
// whole program.
struct World {
    zltest::EngineEnv env;
    zltest::Daemon daemon{env};
    size_t large = size_t(vxbench::setting("VX_BENCH_XFER_MIB", 1024)) << 20;
    int small_files = static_cast<int>(vxbench::setting("VX_BENCH_SMALL_FILES", 10000));
    std::string src = env.file("src");
    std::string dst = env.file("dst");

    World() {
        fs::create_directories(src + "/small");
        fs::create_directories(dst);
        write_random_file(src + "/large.bin", large, 1);
        std::string block(4096, 'x');
        for (int i = 0; i < small_files; ++i) {
            std::string dir = src + "/small/d" + std::to_string(i / 1000);
            if (i % 1000 == 0) fs::create_directories(dir);
            std::ofstream(dir + "/f" + std::to_string(i)) << block;
        }
    }
    std::vector<std::string> zlane_args(std::vector<std::string> args, int port = 0) const {
        args.push_back("-port=" + std::to_string(port != 0 ? port : daemon.port()));
        args.push_back("-user=tester");
        args.push_back("-password=any");
        args.push_back("-context_file=" + env.file("context.dat"));
        return args;
    }
};

// Made on first use and ended (the daemon stopped) when the program ends.
World& world() {
    static World instance;
    return instance;
}

// Runs zlane, fails the benchmark on an error, returns the seconds it took.
double timed_zlane(benchmark::State& state, const std::vector<std::string>& args) {
    Clock::time_point start = Clock::now();
    zltest::RunResult run = zltest::run_program(VX_ZLANE, args);
    double took = seconds_since(start);
    if (run.exit_code != 1) state.SkipWithError(("zlane failed: " + run.out + run.err).c_str());
    return took;
}

// --- one large file ---------------------------------------------------------

// The raw copy: read 64 KiB blocks, send them, receive, write them.
double raw_tcp_copy(const std::string& from, const std::string& to) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    listen(listener, 1);
    Clock::time_point start = Clock::now();
    std::thread receiver([&] {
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
    });
    int sender = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> buffer(kBlock);
    for (;;) {
        ssize_t got = read(in, buffer.data(), buffer.size());
        if (got <= 0) break;
        if (send(sender, buffer.data(), static_cast<size_t>(got), MSG_NOSIGNAL) != got)
            std::abort();
    }
    close(in);
    close(sender);
    receiver.join();
    close(listener);
    return seconds_since(start);
}

void BM_RawTcpCopy(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        state.SetIterationTime(raw_tcp_copy(w.src + "/large.bin", w.dst + "/raw.bin"));
        fs::remove(w.dst + "/raw.bin");
    }
    state.SetBytesProcessed(int64_t(w.large) * state.iterations());
}
BENCHMARK(BM_RawTcpCopy)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

// 0 defaults, 1 verify=crc, 2 compression=ap.
void BM_ZlaneLargeFile(benchmark::State& state) {
    World& w = world();
    std::vector<std::string> args = {w.src + "/large.bin", zltest::remote(w.dst + "/")};
    if (state.range(0) == 1) args.push_back("-verify=crc");
    if (state.range(0) == 2) args.push_back("-compression=ap");
    for (auto _ : state) {
        state.SetIterationTime(timed_zlane(state, w.zlane_args(args)));
        fs::remove(w.dst + "/large.bin");
    }
    state.SetBytesProcessed(int64_t(w.large) * state.iterations());
}
BENCHMARK(BM_ZlaneLargeFile)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("variant")
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kSecond);

// --- an rsync daemon on loopback ----------------------------------------------

class RsyncDaemon {
  public:
    explicit RsyncDaemon(const std::string& directory) {
        port_ = zltest::free_port();
        std::string config = directory + "/../rsyncd.conf";
        std::ofstream(config) << "use chroot = false\nuid = root\ngid = root\n[data]\npath = "
                              << directory << "\nread only = false\n";
        pid_ = zltest::start_program("/usr/bin/rsync",
                                     {"--daemon", "--no-detach", "--address=127.0.0.1",
                                      "--port=" + std::to_string(port_), "--config=" + config},
                                     directory + "/../rsyncd.out");
        for (int i = 0; i < 200; ++i) {
            if (zltest::run_program("/usr/bin/rsync", {url("")}).exit_code == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~RsyncDaemon() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    std::string url(const std::string& path, int port = 0) const {
        return "rsync://127.0.0.1:" + std::to_string(port != 0 ? port : port_) + "/data/" + path;
    }
    int port() const { return port_; }

  private:
    int port_ = 0;
    pid_t pid_ = -1;
};

RsyncDaemon& rsync_daemon() {
    static RsyncDaemon instance(world().dst);
    return instance;
}

// Argument 0: plain; 1: --fsync, each file flushed as the engine's are.
void BM_RsyncSmallFiles(benchmark::State& state) {
    World& w = world();
    RsyncDaemon& rsync = rsync_daemon();
    std::vector<std::string> args = {"-r", w.src + "/small/", rsync.url("small/")};
    if (state.range(0) == 1) args.insert(args.begin(), "--fsync");
    for (auto _ : state) {
        remove_tree(w.dst + "/small");
        Clock::time_point start = Clock::now();
        zltest::RunResult run = zltest::run_program("/usr/bin/rsync", args);
        state.SetIterationTime(seconds_since(start));
        if (run.exit_code != 0) state.SkipWithError(run.err.c_str());
    }
    state.counters["files"] = w.small_files;
}
BENCHMARK(BM_RsyncSmallFiles)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("fsync")
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kSecond);

// Argument 0: 0 defaults, 1 max_small_file=55000 replace=always, 2 the same
// without flushing each file to disk (flush_rate=none); argument 1:
// TCP_NODELAY on or off. With Nagle's algorithm every small frame waits
// for the delayed acknowledgement (40 ms), so only the small-file mode is
// measured without TCP_NODELAY.
void BM_ZlaneSmallFiles(benchmark::State& state) {
    World& w = world();
    w.env.set_engine_number("TcpNoDelay", state.range(1) == 1 ? 1 : 0);
    std::vector<std::string> args = {w.src + "/small/*", zltest::remote(w.dst + "/small/"),
                                     "-recursion=both", "-path_create"};
    if (state.range(0) >= 1) {
        args.push_back("-max_small_file=55000");
        args.push_back("-replace=always");
    }
    if (state.range(0) == 2) args.push_back("-flush_rate=none");
    for (auto _ : state) {
        remove_tree(w.dst + "/small");
        state.SetIterationTime(timed_zlane(state, w.zlane_args(args)));
    }
    w.env.set_engine_number("TcpNoDelay", 1);
    state.counters["files"] = w.small_files;
}
BENCHMARK(BM_ZlaneSmallFiles)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({1, 0})
    ->ArgNames({"variant", "nodelay"})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kSecond);

// --- a hundred logins -----------------------------------------------------------

void BM_RsyncHundredListings(benchmark::State& state) {
    World& w = world();
    RsyncDaemon& rsync = rsync_daemon();
    std::ofstream(w.dst + "/one.txt") << "one\n";
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            if (zltest::run_program("/usr/bin/rsync", {rsync.url("one.txt")}).exit_code != 0)
                state.SkipWithError("rsync listing failed");
        }
    }
}
BENCHMARK(BM_RsyncHundredListings)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ZlaneHundredProbes(benchmark::State& state) {
    World& w = world();
    std::vector<std::string> args =
        w.zlane_args({w.src + "/large.bin", zltest::remote(w.dst + "/"), "-probe=login"});
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            zltest::RunResult run = zltest::run_program(VX_ZLANE, args);
            if (run.exit_code != 1) state.SkipWithError(("probe failed: " + run.out).c_str());
        }
    }
}
BENCHMARK(BM_ZlaneHundredProbes)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// --- SSL against plain ----------------------------------------------------------------

void BM_ZlaneLargeFileSsl(benchmark::State& state) {
    World& w = world();
    vxtest::TestPki pki(w.env.dir().path());
    zltest::Daemon daemon(w.env, {"-mode=user", "-ssl", "-ca_file=" + pki.ca_cert,
                                  "-certificate=" + pki.server_cert, "-key=" + pki.server_key});
    std::vector<std::string> args = w.zlane_args(
        {w.src + "/large.bin", zltest::remote(w.dst + "/"), "-encryption", "-authenticate",
         "-ca_file=" + pki.ca_cert, "-certificate=" + pki.client_cert, "-key=" + pki.client_key},
        daemon.port());
    for (auto _ : state) {
        state.SetIterationTime(timed_zlane(state, args));
        fs::remove(w.dst + "/large.bin");
    }
    state.SetBytesProcessed(int64_t(w.large) * state.iterations());
}
BENCHMARK(BM_ZlaneLargeFileSsl)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

// --- bytes on the wire -------------------------------------------------------------------

// The large file with 1% of its blocks changed since its old copy.
std::string make_changed_copy(World& w) {
    std::string changed = w.src + "/changed.bin";
    fs::copy_file(w.src + "/large.bin", changed, fs::copy_options::overwrite_existing);
    std::fstream file(changed, std::ios::in | std::ios::out | std::ios::binary);
    std::mt19937 random(5);
    size_t blocks = w.large / 64512;
    for (size_t i = 0; i < blocks / 100; ++i) {
        file.seekp(static_cast<std::streamoff>((random() % blocks) * 64512 + 100));
        file.write("changed", 7);
    }
    return changed;
}

// The large file against its old copy on the target, 1% of its blocks
// changed since.
void BM_ZlaneModelTransfer(benchmark::State& state) {
    World& w = world();
    std::string changed = make_changed_copy(w);
    fs::copy_file(w.src + "/large.bin", w.dst + "/old.bin", fs::copy_options::overwrite_existing);
    zltest::ForwardingProxy proxy(w.daemon.port());
    std::vector<std::string> args = w.zlane_args(
        {changed, zltest::remote(w.dst + "/"), "-model=" + w.dst + "/old.bin"}, proxy.port());
    if (state.range(0) > 0) args.push_back("-max_window_size=" + std::to_string(state.range(0)));
    for (auto _ : state) {
        state.SetIterationTime(timed_zlane(state, args));
        if (!zltest::same_file(changed, w.dst + "/changed.bin"))
            state.SkipWithError("the target differs from the source");
        fs::remove(w.dst + "/changed.bin");
    }
    state.counters["wire_share"] = double(proxy.bytes()) / double(w.large * state.iterations());
    state.counters["wire_bytes"] = double(proxy.bytes()) / double(state.iterations());
    fs::remove(changed);
    fs::remove(w.dst + "/old.bin");
}
// Argument: the acknowledgement window, 0 for the default (3 packets).
BENCHMARK(BM_ZlaneModelTransfer)
    ->Arg(0)
    ->Arg(32)
    ->ArgName("window")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kSecond);

// The same change sent by rsync's delta transfer to its daemon, the old
// copy at the target's name.
void BM_RsyncModelTransfer(benchmark::State& state) {
    World& w = world();
    RsyncDaemon& rsync = rsync_daemon();
    std::string changed = make_changed_copy(w);
    zltest::ForwardingProxy proxy(rsync.port());
    for (auto _ : state) {
        fs::copy_file(w.src + "/large.bin", w.dst + "/changed.bin",
                      fs::copy_options::overwrite_existing);
        Clock::time_point start = Clock::now();
        zltest::RunResult run = zltest::run_program(
            "/usr/bin/rsync",
            {"--no-whole-file", "--ignore-times", changed, rsync.url("changed.bin", proxy.port())});
        state.SetIterationTime(seconds_since(start));
        if (run.exit_code != 0) state.SkipWithError(run.err.c_str());
        if (!zltest::same_file(changed, w.dst + "/changed.bin"))
            state.SkipWithError("the target differs from the source");
        fs::remove(w.dst + "/changed.bin");
    }
    state.counters["wire_share"] = double(proxy.bytes()) / double(w.large * state.iterations());
    state.counters["wire_bytes"] = double(proxy.bytes()) / double(state.iterations());
    fs::remove(changed);
}
BENCHMARK(BM_RsyncModelTransfer)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

// --- resuming after a kill --------------------------------------------------------------------

// The command killed once half of the large file is on the target, then
// resumed from its context: what crosses the wire more than once.
void BM_ZlaneResumeAtHalf(benchmark::State& state) {
    World& w = world();
    std::string target = w.dst + "/large.bin";
    int64_t wire = 0;
    for (auto _ : state) {
        fs::remove(target);
        fs::remove(w.env.file("context.dat"));
        Clock::time_point start = Clock::now();
        {
            zltest::ForwardingProxy first(w.daemon.port());
            pid_t pid = zltest::start_program(
                VX_ZLANE,
                w.zlane_args({w.src + "/large.bin", zltest::remote(w.dst + "/")}, first.port()),
                w.env.file("first.out"));
            auto written = [&] {
                std::error_code missing;
                uintmax_t size = fs::file_size(target, missing);
                return missing ? uintmax_t{0} : size;
            };
            while (waitpid(pid, nullptr, WNOHANG) == 0 && written() < w.large / 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            wire += first.bytes();
        }
        zltest::ForwardingProxy second(w.daemon.port());
        timed_zlane(state, w.zlane_args({"-recover"}, second.port()));
        wire += second.bytes();
        state.SetIterationTime(seconds_since(start));
        if (!zltest::same_file(w.src + "/large.bin", target))
            state.SkipWithError("the resumed target differs from the source");
    }
    // The same file sent whole in one run: its bytes on the wire, frames
    // and acknowledgements included, are what the two runs should come to.
    fs::remove(target);
    zltest::ForwardingProxy whole(w.daemon.port());
    timed_zlane(state,
                w.zlane_args({w.src + "/large.bin", zltest::remote(w.dst + "/")}, whole.port()));
    double twice = double(wire) / double(state.iterations()) - double(whole.bytes());
    state.counters["blocks_sent_twice"] = twice / 64512.0;
    state.counters["wire_share"] = double(wire) / double(w.large * state.iterations());
    fs::remove(target);
}
BENCHMARK(BM_ZlaneResumeAtHalf)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// --- the bandwidth limit ----------------------------------------------------------------------

void BM_ZlaneBandwidthOneMegabyte(benchmark::State& state) {
    World& w = world();
    const size_t size = size_t(vxbench::setting("VX_BENCH_BANDWIDTH_MIB", 60)) << 20;
    write_random_file(w.src + "/limited.bin", size, 9);
    std::vector<std::string> args =
        w.zlane_args({w.src + "/limited.bin", zltest::remote(w.dst + "/"), "-bandwidth=1MB"});
    double took = 0;
    for (auto _ : state) {
        took = timed_zlane(state, args);
        state.SetIterationTime(took);
        fs::remove(w.dst + "/limited.bin");
    }
    // "1MB" is 1048576 bytes a second.
    state.counters["share_of_limit"] = double(size) / took / 1048576.0;
    fs::remove(w.src + "/limited.bin");
}
BENCHMARK(BM_ZlaneBandwidthOneMegabyte)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// --- the caller's observers ---------------------------------------------------------------------

void no_op_routine(int, void*) {}

// Through the command library in this process: 0 no routine, 1 a routine
// that does nothing, 2 monitoring to a file.
void BM_CommandLibraryObservers(benchmark::State& state) {
    World& w = world();
    std::string line = "\"" + w.src + "/large.bin\" \"\\\\\\\\localhost\\\\" + w.dst +
                       "/\" -port=" + std::to_string(w.daemon.port()) +
                       " -user=tester -password=any -nocontext_file";
    zlane_set_user_monitor_routine(state.range(0) == 1 ? no_op_routine : nullptr);
    if (state.range(0) == 2) {
        // The monitor's uid file lives in the binaries directory: a copy of
        // the build's, made of links.
        std::string bin = w.env.file("bin");
        std::error_code ignored;
        fs::create_directories(bin + "/monitor", ignored);
        for (const auto& entry : fs::directory_iterator(VX_BIN_DIR))
            fs::create_symlink(entry.path(), bin + "/" + entry.path().filename().string(), ignored);
        std::ofstream(bin + "/monitor.uid") << "1\n";
        w.env.set_engine_value("Binaries Directory", bin);
        setenv("VX_MON_API_LOG", w.env.file("monitor.log").c_str(), 1);
        line += " -new_monitor";
    }
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        int status = zlane_do_command(line.c_str());
        state.SetIterationTime(seconds_since(start));
        if (status != 1) state.SkipWithError(zlane_get_last_msg());
        fs::remove(w.dst + "/large.bin");
    }
    if (state.range(0) == 2) {
        std::ifstream log(w.env.file("monitor.log"));
        state.counters["monitor_lines"] = double(std::count(
            std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>(), '\n'));
    }
    unsetenv("VX_MON_API_LOG");
    w.env.set_engine_value("Binaries Directory", VX_BIN_DIR);
    zlane_set_user_monitor_routine(nullptr);
    state.SetBytesProcessed(int64_t(w.large) * state.iterations());
}
BENCHMARK(BM_CommandLibraryObservers)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("observer")
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kSecond);

}  // namespace
