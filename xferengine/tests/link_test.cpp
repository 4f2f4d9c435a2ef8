// A link that damages data on its way: a proxy between zlane and zlaned
// changes one byte inside the first data block.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"
#include "engine_env.h"

namespace {

using ::testing::HasSubstr;
using zltest::remote;

constexpr int kDataBuf = 20;

bool read_all(int fd, unsigned char* out, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t got = recv(fd, out + done, length - done, 0);
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

bool write_all(int fd, const unsigned char* data, size_t length) {
    return send(fd, data, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
}

// Forwards one connection; the first DATA_BUF from the command side gets
// one byte in the middle of its block changed.
class DamagingProxy {
  public:
    explicit DamagingProxy(int target) : target_(target) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        listen(listener_, 1);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~DamagingProxy() {
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    int port() const { return port_; }
    bool damaged() const { return damaged_; }

  private:
    void serve() {
        int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(target_));
        int on = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            std::thread back([=] { pump(server, client); });
            forward_frames(client, server);
            back.join();
        }
        close(client);
        close(server);
    }
    static void pump(int from, int to) {
        std::vector<unsigned char> buffer(65536);
        for (;;) {
            ssize_t got = recv(from, buffer.data(), buffer.size(), 0);
            if (got <= 0 || !write_all(to, buffer.data(), static_cast<size_t>(got))) break;
        }
        shutdown(to, SHUT_WR);
    }
    void forward_frames(int from, int to) {
        std::vector<unsigned char> frame(70000);
        while (read_all(from, frame.data(), 8)) {
            uint32_t length =
                (uint32_t{frame[0]} << 24) | (frame[1] << 16) | (frame[2] << 8) | frame[3];
            if (length < 8 || length > frame.size() ||
                !read_all(from, frame.data() + 8, length - 8))
                break;
            if (frame[4] == kDataBuf && length > 1000 && !damaged_) {
                frame[length / 2] ^= 0x5A;
                damaged_ = true;
            }
            if (!write_all(to, frame.data(), length)) break;
        }
        shutdown(to, SHUT_WR);
    }

    int target_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> damaged_{false};
    std::thread thread_;
};

// The slave refuses the damaged block (NACK) and drops the blocks after
// it; the master's QUERY_NACK learns (8, 13), which ends the run. The
// daemon stays well: the next run sends the files whole.
TEST(LinkTest, ADamagedBlockEndsTheRunAndTheNextRunGoesThrough) {
    zltest::EngineEnv env;
    zltest::Daemon daemon(env);
    ASSERT_TRUE(daemon.running());
    gf_make_path(env.file("src").c_str(), 0755);
    gf_make_path(env.file("dst").c_str(), 0755);
    vxtest::write_file(env.file("src/a.bin"), zltest::random_bytes(200000, 1));
    vxtest::write_file(env.file("src/b.bin"), zltest::random_bytes(100000, 2));
    std::vector<std::string> args = {
        env.file("src/*.bin"), remote(env.file("dst/")), "-verify=crc",    "-user=tester",
        "-password=any",       "-nocontext_file",        "-replace=always"};
    {
        DamagingProxy proxy(daemon.port());
        std::vector<std::string> damaged = args;
        damaged.push_back("-port=" + std::to_string(proxy.port()));
        zltest::RunResult run = zltest::run_program(VX_ZLANE, damaged);
        EXPECT_TRUE(proxy.damaged());
        EXPECT_NE(run.exit_code, 1) << run.out << run.err;
        EXPECT_THAT(run.out + run.err,
                    HasSubstr("ZLANE-E-COMPCRC, compressed data checksum error"));
    }
    args.push_back("-port=" + std::to_string(daemon.port()));
    zltest::RunResult run = zltest::run_program(VX_ZLANE, args);
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_TRUE(zltest::same_file(env.file("src/a.bin"), env.file("dst/a.bin")));
    EXPECT_TRUE(zltest::same_file(env.file("src/b.bin"), env.file("dst/b.bin")));
}

}  // namespace
