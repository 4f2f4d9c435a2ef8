// The chunk and attachment receiver on streams a peer could send. The first
// input byte chooses the form: the rest of the input as the raw stream, or
// a list of chunks whose headers are made well-formed (kind, size), each
// optionally sealed with a correct checksum so that bodies and attachment
// information get past it. Attachments land in a scratch directory (named
// ones confined beneath it), removed after every input.
#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"
#include "fuzz_harness.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A directory of the input's own inside the run's scratch folder, removed
// with what the receive left in it.
class Scratch {
  public:
    Scratch() {
        static const std::string& base = *new std::string(vxfuzz::scratch_dir("receive"));
        std::string pattern = base + "/input-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~Scratch() {
        if (DIR* listing = opendir(path_.c_str())) {
            while (dirent* entry = readdir(listing)) {
                std::string name = entry->d_name;
                if (name != "." && name != "..") unlink((path_ + "/" + name).c_str());
            }
            closedir(listing);
        }
        rmdir(path_.c_str());
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const char* path() const { return path_.c_str(); }

  private:
    std::string path_;
};

void put16(Bytes& out, uint32_t value) {
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

void put32(Bytes& out, uint32_t value) {
    put16(out, value >> 16);
    put16(out, value & 0xFFFF);
}

// Chunks from the input: a kind byte (bit 7: seal the data with its
// checksum), a 16-bit size, then up to that many data bytes.
Bytes framed(const uint8_t* at, const uint8_t* end) {
    Bytes wire;
    while (end - at >= 3) {
        unsigned kind = at[0] % (CVM_CHUNK_RESTART + 1);
        bool seal = (at[0] & 0x80) != 0;
        size_t size =
            std::min<size_t>((size_t{at[1]} << 8) | at[2], static_cast<size_t>(end - at - 3));
        at += 3;
        Bytes data;
        if (seal) {
            uint32_t reg = 0;
            buffer_crc(&reg, nullptr, 0);
            put32(data, buffer_crc(&reg, at, static_cast<unsigned int>(size)));
        }
        data.insert(data.end(), at, at + size);
        at += size;
        put16(wire, 1);
        put32(wire, static_cast<uint32_t>(data.size()));
        put16(wire, 2);
        put16(wire, kind);
        wire.insert(wire.end(), data.begin(), data.end());
    }
    return wire;
}

void receive(const Bytes& wire) {
    Scratch scratch;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    vxfuzz::set_io_timeouts(ends[1]);
    // The peer writes everything, then closes its end: the receiver sees
    // the stream end wherever the input stops.
    std::thread peer([&] {
        size_t at = 0;
        while (at < wire.size()) {
            ssize_t sent = send(ends[1], wire.data() + at, wire.size() - at, MSG_NOSIGNAL);
            if (sent <= 0) break;
            at += static_cast<size_t>(sent);
        }
        close(ends[1]);
    });
    cv_net_handle* connection = nullptr;
    cvm_message* message = nullptr;
    if (cv_net_allocate_handle(CV_NET_TCP, &connection) && cvm_allocate_handle(&message)) {
        cv_net_override_socket(connection, ends[0]);
        cv_net_set_recv_timeout(connection, vxfuzz::kIoTimeoutSeconds);
        cv_net_set_send_timeout(connection, vxfuzz::kIoTimeoutSeconds);
        cvm_set_temp_dir(message, scratch.path());
        cvm_set_base_dir(message, scratch.path());
        int full_success = 0;
        cvm_recv_with_success_indication(message, connection, &full_success);
    }
    close(ends[0]);
    peer.join();
    if (connection != nullptr) {
        cv_net_override_socket(connection, -1);
        cv_net_free_handle(connection);
    }
    cvm_free_handle(&message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1 || size > (1u << 18)) return 0;
    if (bytes[0] & 1) {
        receive(Bytes(bytes + 1, bytes + size));
    } else {
        receive(framed(bytes + 1, bytes + size));
    }
    err_clear_error_stack();
    return 0;
}
