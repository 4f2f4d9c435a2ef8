// Throughput of nodelink_put_file and nodelink_get_file, plain and under
// TLS, against a raw TCP copy of the same bytes on loopback (the anchor),
// and the round trip of a small request (nodelink_file_exist) against a raw
// TCP ping-pong of the same sizes.
//
//   build/bench/nodelink_bench            (NODELINK_BENCH_MB: file size, 256)
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "fake_hub.h"
#include "keytables.h"
#include "nodelink.h"
#include "test_net.h"

namespace {

// The bench's installation root, registry and the file that travels.
struct Env {
    // The registry and runtime directories point into the scratch directory before the first
    // registry call, so RootDir is written there and nodelink_init runs with that value in place.
    Env() : dir("nodelink") {
        setenv("VX_REGISTRY_DIR", (dir.path() + "/registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", (dir.path() + "/run").c_str(), 1);
        std::filesystem::create_directories(dir.path() + "/root/config/SSL");
        std::filesystem::create_directories(dir.path() + "/tmp");
        std::filesystem::create_directories(dir.path() + "/root/temp");
        std::string root = dir.path() + "/root";
        // The length counts the terminating null, hence size() + 1.
        new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                              static_cast<uint32_t>(root.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
        nodelink_init();
        // The setting is in MiB; the shift turns the default 256 into 268,435,456 bytes.
        size = static_cast<size_t>(vxbench::setting("NODELINK_BENCH_MB", 256)) << 20;
        source = dir.path() + "/source";
        std::ofstream out(source, std::ios::binary);
        std::string block(1 << 20, '\0');
        // The cast keeps the low eight bits, so the bytes run 7, 138, 13 and so on. As 131 is odd,
        // the pattern goes through all 256 values before it repeats.
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
        // Whole blocks of 1 MiB are written, and size is a multiple of that, so the file's length
        // matches the byte count the benchmarks report.
        for (size_t done = 0; done < size; done += block.size()) out << block;
        pki = std::make_unique<vxtest::TestPki>(dir.path());
    }

    vxbench::ScratchDir dir;
    size_t size = 0;
    std::string source;
    std::unique_ptr<vxtest::TestPki> pki;
};

Env& env() {
    // Built on the first call and shared by the benchmarks after that. They reach it before their
    // timed loops, so writing the source file is not measured.
    static Env instance;
    return instance;
}

void no_delay(int fd) {
    // Turns off Nagle's algorithm. Otherwise a small write could be held back until earlier data
    // is acknowledged, which would distort the ping-pong figures.
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A connected loopback TCP pair.
std::pair<int, int> tcp_pair() {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in address is still zero, so the kernel picks a free one; getsockname then reads it
    // back into address for the connect below.
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // One thread can do both ends: the kernel completes the handshake into the listen queue, so
    // connect returns before accept is called.
    connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int server = accept(listener, nullptr, nullptr);
    // The accepted socket does not depend on the listener. The caller owns both returned
    // descriptors and must close them.
    close(listener);
    no_delay(client);
    no_delay(server);
    return {client, server};
}

bool write_all(int fd, const char* data, size_t size) {
    // A write may take fewer bytes than asked, so the loop moves on by what was taken. An error or
    // a zero result ends it with false, possibly after part of the data has gone out.
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool read_all(int fd, char* data, size_t size) {
    while (size > 0) {
        ssize_t n = read(fd, data, size);
        // Zero means the other side has closed. That gives false even if some bytes have arrived,
        // and it is how the receiving threads below learn that they are done.
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The anchor: the file read, sent over TCP and written on the other side.
void BM_RawTcpCopy(benchmark::State& state) {
    Env& e = env();
    std::string target = e.dir.path() + "/raw-target";
    // Each iteration has its own connection and receiver thread, so their set-up is part of the
    // measured time.
    for (auto _ : state) {
        auto [client, server] = tcp_pair();
        std::thread receiver([server, &target] {
            FILE* out = std::fopen(target.c_str(), "wb");
            std::vector<char> buffer(1 << 16);
            ssize_t n = 0;
            // The stream carries no length; the loop runs until the client's close makes read
            // return 0.
            while ((n = read(server, buffer.data(), buffer.size())) > 0)
                std::fwrite(buffer.data(), 1, static_cast<size_t>(n), out);
            std::fclose(out);
            close(server);
        });
        FILE* in = std::fopen(e.source.c_str(), "rb");
        std::vector<char> buffer(1 << 16);
        size_t n = 0;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
            write_all(client, buffer.data(), n);
        std::fclose(in);
        // The close must come before the join: without it the receiver would wait in read for ever
        // and the join would never return.
        close(client);
        // Joining inside the iteration makes the time include the receiver's last writes and its
        // fclose.
        receiver.join();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * e.size));
}
// Part of the work happens on another thread, so the rates are taken from wall-clock time and not
// from this thread's CPU time.
BENCHMARK(BM_RawTcpCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

nltest::FakeHub::Options hub_options(bool tls) {
    nltest::FakeHub::Options options;
    options.record = false;
    // Without TLS the certificate fields keep their defaults. With it, the hub's certificate and
    // the client's in connect_to come from the same TestPki, as does the CA file both sides are
    // given.
    if (tls) {
        options.certificate = env().pki->server_cert;
        options.private_key = env().pki->server_key;
        options.ca = env().pki->ca_cert;
    }
    return options;
}

nodelink_session* connect_to(const nltest::FakeHub& hub, bool tls) {
    Env& e = env();
    // The address, temporary directory and TLS files are set on the session before it connects. A
    // failed connection aborts the whole run, so callers get a connected session and need no
    // check; they hand it to close_session when done.
    nodelink_session* session = nodelink_allocate_session(1);
    nodelink_set_session_connect_info(session, "127.0.0.1", hub.port());
    nodelink_set_session_temp_dir(session, (e.dir.path() + "/tmp").c_str());
    if (tls) {
        nodelink_set_session_ssl(session, 1, 0, e.pki->client_cert.c_str(),
                                 e.pki->client_key.c_str(), nullptr, nullptr,
                                 e.pki->ca_cert.c_str(), nullptr);
    }
    if (!nodelink_connect(session)) {
        std::fprintf(stderr, "connect: %s\n", err_get_error_msg());
        std::abort();
    }
    return session;
}

void close_session(nodelink_session* session) {
    // All three calls take the session, so the one that frees the handle has to be last.
    nodelink_disconnect(session);
    nodelink_free_session(session);
    nodelink_free_session_handle(session);
}

void BM_PutFile(benchmark::State& state) {
    // The benchmark's argument selects the transport: Arg(0) is plain and Arg(1) is TLS.
    bool tls = state.range(0) != 0;
    nltest::FakeHub hub(hub_options(tls));
    // The handler is registered before the session connects, so it is in place for the first
    // request.
    hub.on(13, 185, [](const nltest::Request&, nltest::Answer& a) { a.success().code(213); });
    nodelink_session* session = connect_to(hub, tls);
    for (auto _ : state) {
        if (!nodelink_put_file(session, env().source.c_str(), "/remote/target", 1))
            state.SkipWithError(err_get_error_msg());
    }
    // The file's size is counted once per iteration, as in BM_RawTcpCopy, so the two rates compare
    // directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * env().size));
    close_session(session);
}
BENCHMARK(BM_PutFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GetFile(benchmark::State& state) {
    bool tls = state.range(0) != 0;
    nltest::FakeHub hub(hub_options(tls));
    hub.on(13, 182,
           [](const nltest::Request&, nltest::Answer& a) { a.success().att(212, env().source); });
    nodelink_session* session = connect_to(hub, tls);
    // The same target path is used in every iteration, so the files do not pile up in the scratch
    // directory.
    std::string target = env().dir.path() + "/got";
    for (auto _ : state) {
        if (!nodelink_get_file(session, "/remote/source", target.c_str(), 1))
            state.SkipWithError(err_get_error_msg());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * env().size));
    close_session(session);
}
BENCHMARK(BM_GetFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sizes of the file-exist request and its answer on the wire.
constexpr size_t kRequestBytes = 40;
// The raw ping-pong has no framing: both ends must read and write exactly these sizes, or each
// would end up waiting for the other.
constexpr size_t kAnswerBytes = 22;

void BM_RawPingPong(benchmark::State& state) {
    auto [client, server] = tcp_pair();
    std::thread echo([server = server] {
        char request[kRequestBytes];
        char answer[kAnswerBytes] = {};
        // Serves one request after another until the client closes, when read_all returns false
        // and the thread closes its own end.
        while (read_all(server, request, sizeof request) &&
               write_all(server, answer, sizeof answer)) {
        }
        close(server);
    });
    char request[kRequestBytes] = {};
    char answer[kAnswerBytes];
    for (auto _ : state) {
        // Only one request is in flight at a time, so an iteration is one full round trip.
        write_all(client, request, sizeof request);
        read_all(client, answer, sizeof answer);
    }
    close(client);
    echo.join();
}
BENCHMARK(BM_RawPingPong)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FileExist(benchmark::State& state) {
    nltest::FakeHub hub(hub_options(false));
    hub.on(13, 196, [](const nltest::Request&, nltest::Answer& a) { a.success().b(216, 1); });
    nodelink_session* session = connect_to(hub, false);
    int exists = 0;
    // The session is connected once, outside the loop, so only the request and its answer are
    // timed.
    for (auto _ : state) {
        if (!nodelink_file_exist(session, "/remote/file", &exists))
            state.SkipWithError(err_get_error_msg());
    }
    close_session(session);
}
BENCHMARK(BM_FileExist)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A container of 500 files of 64 KiB.
constexpr int kContainerFiles = 500;
// 64 << 10 is 65,536 bytes, so one pass over the 500 files moves 32,768,000 bytes.
constexpr size_t kContainerFileSize = 64 << 10;

const std::vector<std::string>& container_files() {
    // The initialiser runs on the first call only; later calls return the same list, and the
    // reference stays valid for the rest of the run.
    static std::vector<std::string> files = [] {
        std::vector<std::string> made;
        std::string dir = env().dir.path() + "/container";
        std::filesystem::create_directories(dir);
        std::string block(kContainerFileSize, 'c');
        for (int i = 0; i < kContainerFiles; ++i) {
            made.push_back(dir + "/job" + std::to_string(i) + ".cf");
            // The temporary stream is destroyed at the end of the statement, which flushes and
            // closes the file before the next one is made.
            std::ofstream(made.back(), std::ios::binary) << block;
        }
        return made;
    }();
    return files;
}

// The anchor: each file read, sent over TCP and written on the other side.
void BM_RawTcpContainerCopy(benchmark::State& state) {
    // Fetched ahead of the loop so that creating the files is not timed.
    const std::vector<std::string>& files = container_files();
    std::string target = env().dir.path() + "/raw-container";
    for (auto _ : state) {
        std::filesystem::create_directories(target);
        auto [client, server] = tcp_pair();
        std::thread receiver([server = server, &target] {
            std::vector<char> buffer(kContainerFileSize);
            for (int i = 0; i < kContainerFiles; ++i) {
                // Every file has the same size, so the receiver cuts the stream into files by
                // counting bytes. A stream that ends early stops the loop instead of leaving a
                // short file.
                if (!read_all(server, buffer.data(), buffer.size())) break;
                FILE* out = std::fopen((target + "/job" + std::to_string(i) + ".cf").c_str(), "wb");
                std::fwrite(buffer.data(), 1, buffer.size(), out);
                std::fclose(out);
            }
            close(server);
        });
        std::vector<char> buffer(kContainerFileSize);
        for (const std::string& file : files) {
            FILE* in = std::fopen(file.c_str(), "rb");
            size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
            std::fclose(in);
            write_all(client, buffer.data(), n);
        }
        close(client);
        receiver.join();
        // The removal is inside the timed loop here and in BM_RetrieveContainer, so both carry its
        // cost.
        std::filesystem::remove_all(target);
    }
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations() * kContainerFiles * kContainerFileSize));
}
BENCHMARK(BM_RawTcpContainerCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RetrieveContainer(benchmark::State& state) {
    const std::vector<std::string>& files = container_files();
    nltest::FakeHub hub(hub_options(false));
    hub.on(2, 36, [](const nltest::Request&, nltest::Answer& a) {
        a.success().code(201).code(275).code(277);
    });
    // The list is captured by reference, which is sound because it is a static that outlives the
    // hub.
    hub.on(2, 27, [&files](const nltest::Request&, nltest::Answer& a) {
        a.success().code(201).code(231);
        for (size_t i = 0; i < files.size(); ++i) {
            std::string name = "job" + std::to_string(i) + ".cf";
            // Each file is sent as its name followed by its content as an attachment; for i = 7
            // the name is job7.cf.
            a.code(265).s(266, name.c_str()).att(267, files[i]).code(10);
        }
    });
    nodelink_session* session = connect_to(hub, false);
    nodelink_object_request request{VX_CONTAINER_COMMON, "bench"};
    char dir[NODELINK_CONTAINER_DIR_SIZE];
    for (auto _ : state) {
        // On failure the loop is left before remove_all, so dir is used only after a successful
        // call.
        if (!nodelink_retrieve_container(session, &request, dir)) {
            state.SkipWithError(err_get_error_msg());
            break;
        }
        // dir is filled in by the call, and the caller removes the directory. Otherwise each
        // iteration would leave another 500 files behind.
        std::filesystem::remove_all(dir);
    }
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations() * kContainerFiles * kContainerFileSize));
    close_session(session);
}
BENCHMARK(BM_RetrieveContainer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
