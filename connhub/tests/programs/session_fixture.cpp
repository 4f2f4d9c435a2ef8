// Plays the program an express or file-sync client's connection is handed
// to: it greets on the handed socket with what it was given, then reads
// lines and does as each asks: "count N" reads N bytes and answers
// "got N HASH" (their FNV-1a hash, in hex), "send N" writes N bytes (byte i
// is i * 7 + i / 251) and then "sent"; the first other line ends it: "fail"
// leaves "a", an empty line and "b" in the express error file and ends
// with 1, "fail-quietly" ends with 1 and no error file, anything else
// ends with 0.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool write_all(int socket, const char* data, size_t size) {
    while (size > 0) {
        ssize_t done = write(socket, data, size);
        if (done <= 0) return false;
        data += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

bool read_line(int socket, std::string* line) {
    line->clear();
    char c = 0;
    while (read(socket, &c, 1) == 1) {
        if (c == '\n') return true;
        *line += c;
    }
    return !line->empty();
}

// "count N": N bytes in, their hash out.
bool count(int socket, uint64_t size) {
    std::vector<char> buffer(1 << 16);
    uint64_t hash = 1469598103934665603ull;
    for (uint64_t left = size; left > 0;) {
        ssize_t got = read(socket, buffer.data(), left < buffer.size() ? left : buffer.size());
        if (got <= 0) return false;
        for (ssize_t i = 0; i < got; ++i)
            hash = (hash ^ static_cast<unsigned char>(buffer[i])) * 1099511628211ull;
        left -= static_cast<uint64_t>(got);
    }
    char answer[64];
    int length = std::snprintf(answer, sizeof answer, "got %llu %016llx\n",
                               static_cast<unsigned long long>(size),
                               static_cast<unsigned long long>(hash));
    return write_all(socket, answer, static_cast<size_t>(length));
}

// "send N": N bytes out, then "sent".
bool send_bytes(int socket, uint64_t size) {
    std::vector<char> buffer(1 << 16);
    for (uint64_t at = 0; at < size;) {
        size_t piece = size - at < buffer.size() ? static_cast<size_t>(size - at) : buffer.size();
        for (size_t i = 0; i < piece; ++i) buffer[i] = static_cast<char>((at + i) * 7 + (at + i) / 251);
        if (!write_all(socket, buffer.data(), piece)) return false;
        at += piece;
    }
    return write_all(socket, "sent\n", 5);
}

}  // namespace

int main(int argc, char** argv) {
    const char* descriptor = getenv("VX_SESSION_DESCRIPTOR");
    if (descriptor == nullptr) return 3;
    int socket = std::atoi(descriptor);
    const char* mode = getenv("VXE_MODE");
    const char* attachments = getenv("VX_EXPRESS_SESSION_DIR");
    std::string greeting = std::string("served ") + (mode != nullptr ? mode : "filesync") +
                           " params=" + (argc > 1 ? argv[1] : "") +
                           " uid=" + std::to_string(getuid()) +
                           " attachments=" + (attachments != nullptr ? "yes" : "no") + "\n";
    if (write(socket, greeting.data(), greeting.size()) < 0) return 4;
    std::string line;
    while (read_line(socket, &line)) {
        uint64_t size = 0;
        if (line.rfind("count ", 0) == 0) {
            size = std::strtoull(line.c_str() + 6, nullptr, 10);
            if (!count(socket, size)) return 5;
        } else if (line.rfind("send ", 0) == 0) {
            size = std::strtoull(line.c_str() + 5, nullptr, 10);
            if (!send_bytes(socket, size)) return 5;
        } else {
            break;
        }
    }
    const char* error_file = getenv("VX_EXPRESS_DBG_FN");
    if (line == "fail" && error_file != nullptr) {
        std::ofstream(error_file) << "a\n\nb\n";
        return 1;
    }
    if (line == "fail-quietly") {
        if (error_file != nullptr) unlink(error_file);
        return 1;
    }
    return 0;
}
