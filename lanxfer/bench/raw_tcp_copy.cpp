// raw_tcp_copy SOURCE COPY [--durable]: copies SOURCE over one loopback TCP
// connection into COPY, read and written in blocks of 1 MiB, and prints
// the seconds it took (from the listener's start to the copy's close).
// The reference the express engine's rate is held against: a copy with
// nothing between the file and the socket but read and write. --durable
// flushes the copy before it is closed, as the express engine must before
// it acknowledges a file.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kBlock = 1 << 20;

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t done = write(fd, data, size);
        if (done < 0) return false;
        data += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

bool copy_stream(int from, int to) {
    std::vector<char> buffer(kBlock);
    for (;;) {
        ssize_t got = read(from, buffer.data(), buffer.size());
        if (got < 0) return false;
        if (got == 0) return true;
        if (!write_all(to, buffer.data(), static_cast<size_t>(got))) return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool durable = argc == 4 && std::strcmp(argv[3], "--durable") == 0;
    if (argc != 3 && !durable) {
        std::fprintf(stderr, "usage: %s SOURCE COPY [--durable]\n", argv[0]);
        return 2;
    }
    int in = open(argv[1], O_RDONLY);
    if (in < 0) {
        std::perror(argv[1]);
        return 1;
    }
    auto started = std::chrono::steady_clock::now();
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("listener");
        return 1;
    }
    bool received = false;
    std::string copy = argv[2];
    std::thread receiver([&] {
        int connection = accept(listener, nullptr, nullptr);
        int out = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (connection >= 0 && out >= 0)
            received = copy_stream(connection, out) && (!durable || fdatasync(out) == 0);
        if (out >= 0) received = close(out) == 0 && received;
        if (connection >= 0) close(connection);
    });
    int sender = socket(AF_INET, SOCK_STREAM, 0);
    bool sent = sender >= 0 &&
                connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                copy_stream(in, sender);
    if (sender >= 0) close(sender);
    // A sender that never connected leaves the receiver in accept.
    if (!sent) shutdown(listener, SHUT_RDWR);
    receiver.join();
    close(listener);
    close(in);
    if (!sent || !received) {
        std::fprintf(stderr, "%s: the copy into %s failed\n", argv[0], argv[2]);
        return 1;
    }
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
    std::printf("%.3f\n", seconds.count());
    return 0;
}
