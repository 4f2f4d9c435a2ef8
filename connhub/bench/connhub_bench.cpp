// A hello round trip through the connection server against a raw loopback
// TCP exchange of the same sizes.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"
#include "connhub.h"

namespace {

namespace fs = std::filesystem;

// An installation of the benchmark's own and a server on a loopback port.
struct Rig {
    std::string root;
    int listening = -1;
    uint16_t port = 0;
    std::thread acceptor;

    Rig() {
        char pattern[] = "/tmp/connhub-bench-XXXXXX";
        root = mkdtemp(pattern);
        for (const char* part : {"registry", "run", "config/SSL", "logs", "temp"})
            fs::create_directories(root + "/" + part);
        setenv("VX_REGISTRY_DIR", (root + "/registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", (root + "/run").c_str(), 1);
        new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                              static_cast<uint32_t>(root.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
        std::ofstream(root + "/config/server.conf") << "[Vantorix Server]\nUse SSL=1\n";
        listening = listen_on_loopback(&port);
        acceptor = std::thread([this] {
            for (;;) {
                int fd = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) return;
                cv_net_handle* handle = nullptr;
                cv_net_allocate_handle(CV_NET_TCP, &handle);
                cv_net_override_socket(handle, fd);
                std::thread([handle] { server_entry(handle); }).detach();
            }
        });
    }
    ~Rig() {
        shutdown(listening, SHUT_RDWR);
        acceptor.join();
        close(listening);
        fs::remove_all(root);
    }

    static int listen_on_loopback(uint16_t* port) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd, 64);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        *port = ntohs(address.sin_port);
        return fd;
    }
};

Rig& rig() {
    static Rig instance;
    return instance;
}

uint32_t sent_size = 0;
uint32_t answer_size = 0;

void BM_HelloRoundTrip(benchmark::State& state) {
    cv_net_handle* client = nullptr;
    cv_net_remote_info info{"127.0.0.1", nullptr, rig().port};
    cv_net_allocate_handle(CV_NET_TCP, &client);
    cv_net_set_remote_info(client, 0, &info);
    if (!cv_net_connect(client)) {
        state.SkipWithError("cannot connect");
        return;
    }
    // As the client library does.
    int socket = -1;
    int on = 1;
    cv_net_get_socket(client, &socket);
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    cvm_message* request = nullptr;
    cvm_message* answer = nullptr;
    cvm_allocate_handle(&request);
    cvm_allocate_handle(&answer);
    for (auto _ : state) {
        cvm_init_handle(request);
        cvm_insert_code(request, 5);
        cvm_insert_code(request, 52);
        if (!cvm_send(request, client, 1) || !cvm_recv(answer, client)) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    cvm_get_size(request, &sent_size);
    cvm_get_size(answer, &answer_size);
    cvm_free_handle(&request);
    cvm_free_handle(&answer);
    cv_net_free_handle(client);
}
BENCHMARK(BM_HelloRoundTrip);

// The same bytes each way over a plain socket, echoed by a thread.
void BM_RawRoundTrip(benchmark::State& state) {
    // The message layer sends a 10-byte chunk header before each body.
    size_t out = sent_size != 0 ? sent_size + 10 : 24;
    size_t back = answer_size != 0 ? answer_size + 10 : 20;
    uint16_t port = 0;
    int listening = Rig::listen_on_loopback(&port);
    std::thread echo([&] {
        int fd = accept(listening, nullptr, nullptr);
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::vector<char> in(out);
        std::vector<char> reply(back, 'a');
        for (;;) {
            size_t got = 0;
            while (got < out) {
                ssize_t n = recv(fd, in.data() + got, out - got, 0);
                if (n <= 0) {
                    close(fd);
                    return;
                }
                got += static_cast<size_t>(n);
            }
            send(fd, reply.data(), back, MSG_NOSIGNAL);
        }
    });
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::vector<char> request(out, 'q');
    std::vector<char> reply(back);
    for (auto _ : state) {
        send(fd, request.data(), out, MSG_NOSIGNAL);
        size_t got = 0;
        while (got < back) got += static_cast<size_t>(recv(fd, reply.data() + got, back - got, 0));
    }
    close(fd);
    echo.join();
    close(listening);
}
BENCHMARK(BM_RawRoundTrip);

}  // namespace
