// Handing a connected socket to another process, and packing a handle.
//
// The giving process listens on an abstract Unix-domain socket with a
// random name, writes that name into the 372-byte hand-over file and serves
// one pick-up from a short-lived thread: the picking process must be the
// target process (SO_PEERCRED), and receives a duplicate of the socket
// (SCM_RIGHTS). The giver may close its own socket at once, as with a
// duplicated Windows socket. docs/porting.md lists the file's fields.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <system_error>
#include <thread>

#include "baselib/errors.h"
#include "baselib/net_messages.h"
#include "cv_net_internal.h"
#include "platform/rewrite.h"
#include "trace.h"

namespace {

constexpr int kFilReadError = 0x170E;   // FIL READ "error reading file <%s>"
constexpr int kFilWriteError = 0x170F;  // FIL WRITE "error writing file <%s>"
constexpr int kPickupSeconds = 120;     // how long a handed-over socket waits
constexpr char kNamePrefix[] = "@vantorix-handover-";

// The hand-over file, in machine byte order; the layout of the Windows
// protocol information record, its fields given a meaning of our own.
struct HandoverRecord {
    uint32_t service_flags[4];    // 0
    uint32_t provider_flags;      // 0
    unsigned char token[16];      // random; names the hand-over socket
    uint32_t target_pid;          // the process that may pick the socket up
    int32_t chain_length;         // 1
    uint32_t chain_entries[7];    // [0] the giving process, others 0
    int32_t version;              // 2
    int32_t address_family;       // AF_INET
    int32_t max_sockaddr;         // sizeof(sockaddr_in)
    int32_t min_sockaddr;         // sizeof(sockaddr_in)
    int32_t socket_type;          // SOCK_STREAM
    int32_t protocol;             // IPPROTO_TCP
    int32_t protocol_max_offset;  // 0
    int32_t network_byte_order;   // 0
    int32_t security_scheme;      // 0
    uint32_t message_size;        // 0
    uint32_t pickup_deadline;     // Unix seconds after which nobody serves the socket
    char socket_name[256];        // "@vantorix-handover-<token in hex>", NUL-padded
};
static_assert(sizeof(HandoverRecord) == CV_NET_HANDOVER_FILE_SIZE,
              "the hand-over file is 372 bytes");

int fail_errno(int error) {
    vx::net::push_errno(error, true);
    return 0;
}

socklen_t abstract_address(const char* name, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    size_t length = std::strlen(name);  // '@' stands for the leading NUL
    std::memcpy(address->sun_path, name, length);
    address->sun_path[0] = '\0';
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
}

bool make_record(HandoverRecord* record, int target_pid) {
    std::memset(record, 0, sizeof *record);
    if (getrandom(record->token, sizeof record->token, 0) != sizeof record->token) return false;
    record->target_pid = static_cast<uint32_t>(target_pid);
    record->chain_length = 1;
    record->chain_entries[0] = static_cast<uint32_t>(::getpid());
    record->version = 2;
    record->address_family = AF_INET;
    record->max_sockaddr = record->min_sockaddr = sizeof(sockaddr_in);
    record->socket_type = SOCK_STREAM;
    record->protocol = IPPROTO_TCP;
    record->pickup_deadline = static_cast<uint32_t>(::time(nullptr) + kPickupSeconds);
    int at = std::snprintf(record->socket_name, sizeof record->socket_name, "%s", kNamePrefix);
    for (unsigned char byte : record->token) {
        at +=
            std::snprintf(record->socket_name + at, sizeof record->socket_name - at, "%02x", byte);
    }
    return true;
}

// One byte with room beside it for one descriptor (SCM_RIGHTS).
struct DescriptorMessage {
    explicit DescriptorMessage(char mark) : byte(mark) {
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
    }
    DescriptorMessage(const DescriptorMessage&) = delete;
    DescriptorMessage& operator=(const DescriptorMessage&) = delete;

    char byte;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
};

bool send_descriptor(int connection, int fd) {
    DescriptorMessage carrier('S');
    msghdr& message = carrier.message;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    return ::sendmsg(connection, &message, MSG_NOSIGNAL) == 1;
}

// Serves one pick-up by the target process until the deadline; other
// callers are turned away.
void serve_pickup(int listener, int fd, pid_t target) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kPickupSeconds);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd entry{listener, POLLIN, 0};
        int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        ucred peer{};
        socklen_t length = sizeof peer;
        bool allowed = ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
                       peer.pid == target;
        bool given = allowed && send_descriptor(connection, fd);
        ::close(connection);
        if (given) break;
    }
    ::close(listener);
    ::close(fd);
}

int open_listener(const char* name) {
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return -1;
    sockaddr_un address{};
    socklen_t length = abstract_address(name, &address);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) < 0 ||
        ::listen(listener, 4) < 0) {
        int error = errno;
        ::close(listener);
        errno = error;
        return -1;
    }
    return listener;
}

// Writes the record through a temporary file, so that a reader never sees
// part of it. 0 with the stack set on failure.
int write_record(const HandoverRecord& record, const char* path) {
    // The taker may run as another user; the pid check guards the socket.
    vx::platform::RewriteFacts facts;
    facts.mode = 0644;
    facts.keep_replaced = false;
    if (!vx::platform::rewrite_file(path, &record, sizeof record, facts)) {
        err_set_system_error(1);
        err_add_error(kFilWriteError, path);
        return 0;
    }
    return 1;
}

int read_record(const char* path, HandoverRecord* record) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err_set_system_error(0);
        return 0;
    }
    ssize_t n = ::read(fd, record, sizeof *record);
    ::close(fd);
    bool valid = n == static_cast<ssize_t>(sizeof *record) && record->address_family == AF_INET &&
                 record->socket_type == SOCK_STREAM && record->protocol == IPPROTO_TCP &&
                 std::memchr(record->socket_name, 0, sizeof record->socket_name) != nullptr &&
                 std::strncmp(record->socket_name, kNamePrefix, sizeof kNamePrefix - 1) == 0;
    if (!valid) {
        err_set_error(kFilReadError, path);
        return 0;
    }
    return 1;
}

int receive_descriptor(int connection) {
    DescriptorMessage carrier(0);
    msghdr& message = carrier.message;
    ssize_t n = 0;
    do {
        n = ::recvmsg(connection, &message, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return -1;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (n != 1 || header == nullptr || header->cmsg_type != SCM_RIGHTS ||
        header->cmsg_len != CMSG_LEN(sizeof(int))) {
        errno = ECONNREFUSED;  // turned away, or not served at all
        return -1;
    }
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return fd;
}

}  // namespace

int cv_net_save_socket_for_process(cv_net_handle* handle, int target_pid, const char* path) {
    if (handle == nullptr) {
        err_set_error(CV_NET_ERR_BADSESS);
        return 0;
    }
    if (path == nullptr) {
        err_set_error(CV_NET_ERR_BADPTR);
        return 0;
    }
    if (target_pid <= 0) return fail_errno(ESRCH);
    if (::kill(target_pid, 0) < 0 && errno == ESRCH) return fail_errno(ESRCH);
    int fd = ::fcntl(handle->socket, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return fail_errno(errno);
    HandoverRecord record;
    if (!make_record(&record, target_pid)) {
        int error = errno;
        ::close(fd);
        return fail_errno(error);
    }
    int listener = open_listener(record.socket_name);
    if (listener < 0) {
        int error = errno;
        ::close(fd);
        return fail_errno(error);
    }
    if (!write_record(record, path)) {
        ::close(listener);
        ::close(fd);
        return 0;
    }
    try {
        std::thread(serve_pickup, listener, fd, static_cast<pid_t>(target_pid)).detach();
    } catch (const std::system_error& error) {
        ::unlink(path);
        ::close(listener);
        ::close(fd);
        return fail_errno(error.code().value());
    }
    handle->handed_over = true;
    vx_trace(DBG_BIT_NETWORK, "cv_net_save_socket_for_process: socket for process %d in <%s>\n",
             target_pid, path);
    return 1;
}

int cv_net_get_socket_from_file(int* socket, const char* path) {
    if (socket == nullptr) {
        err_set_error(CV_NET_ERR_BADPTR);
        return 0;
    }
    struct stat facts {};
    if (path == nullptr || ::stat(path, &facts) < 0) return 0;
    HandoverRecord record;
    if (!read_record(path, &record)) return 0;
    int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection < 0) return fail_errno(errno);
    sockaddr_un address{};
    socklen_t length = abstract_address(record.socket_name, &address);
    int fd = -1;
    if (::connect(connection, reinterpret_cast<sockaddr*>(&address), length) == 0) {
        fd = receive_descriptor(connection);
    }
    int error = errno;
    ::close(connection);
    if (fd < 0) return fail_errno(error);
    *socket = fd;
    return 1;
}

// Packing: the handle's fields as a signed message, in a heap copy.
namespace {

enum PackCode : int16_t {
    kState = 0,
    kIoMode = 1,
    kProtocol = 2,
    kPort = 3,
    kRemoteAddress = 4,
    kLocalAddress = 5,
    kPeerAddress = 6,
    kRemoteHost = 7,
    kLocalHost = 8,
    kSocket = 9,
    kServiceName = 10
};

const char* text_or_null(bool has, const std::string& text) {
    return has ? text.c_str() : nullptr;
}

bool pack_fields(cvm_message* message, const cv_net_handle* handle) {
    return cvm_set_int(message, kState, static_cast<uint32_t>(handle->state)) &&
           cvm_set_int(message, kIoMode, static_cast<uint32_t>(handle->io_mode)) &&
           cvm_set_int(message, kProtocol, static_cast<uint32_t>(handle->protocol)) &&
           cvm_set_short(message, kPort, handle->port) &&
           cvm_set_int(message, kRemoteAddress, handle->remote_address) &&
           cvm_set_int(message, kLocalAddress, handle->local_address) &&
           cvm_set_int(message, kPeerAddress, handle->peer_address) &&
           cvm_set_string(message, kRemoteHost,
                          text_or_null(handle->has_remote_host, handle->remote_host)) &&
           cvm_set_string(message, kLocalHost,
                          text_or_null(handle->has_local_host, handle->local_host)) &&
           cvm_set_int(message, kSocket, static_cast<uint32_t>(handle->socket)) &&
           cvm_set_string(message, kServiceName,
                          text_or_null(handle->has_service_name, handle->service_name)) &&
           cvm_insert_code(message, CVM_END_CODE) && cvm_sign_message(message);
}

bool read_text(cvm_message* message, bool* has, std::string* text) {
    char* copy = nullptr;
    if (!cvm_get_string(message, &copy)) return false;
    *has = copy != nullptr;
    *text = copy != nullptr ? copy : "";
    std::free(copy);
    return true;
}

bool read_int(cvm_message* message, uint32_t* value) {
    return cvm_get_int(message, value) != 0;
}

bool read_field(cvm_message* message, int16_t code, cv_net_handle* handle) {
    uint32_t value = 0;
    switch (code) {
        case kState:
            if (!read_int(message, &value)) return false;
            handle->state = value == 1 ? 1 : 0;
            return true;
        case kIoMode:
            if (!read_int(message, &value)) return false;
            return cv_net_set_io_mode(handle, static_cast<int>(value)) != 0;
        case kProtocol:
            if (!read_int(message, &value)) return false;
            return cv_net_set_protocol(handle, static_cast<int>(value)) != 0;
        case kPort:
            return cvm_get_short(message, &handle->port) != 0;
        case kRemoteAddress:
            return read_int(message, &handle->remote_address);
        case kLocalAddress:
            return read_int(message, &handle->local_address);
        case kPeerAddress:
            return read_int(message, &handle->peer_address);
        case kRemoteHost:
            return read_text(message, &handle->has_remote_host, &handle->remote_host);
        case kLocalHost:
            return read_text(message, &handle->has_local_host, &handle->local_host);
        case kSocket:
            if (!read_int(message, &value)) return false;
            handle->socket = static_cast<int>(value);
            return true;
        case kServiceName:
            return read_text(message, &handle->has_service_name, &handle->service_name);
        default:
            err_set_error(CVM_ERR_UNKTYP, static_cast<int>(code));
            return false;
    }
}

}  // namespace

int cv_net_pack_handle(cv_net_handle* handle, void** data, uint32_t* size) {
    if (handle == nullptr) {
        err_set_error(CV_NET_ERR_BADSESS);
        return 0;
    }
    if (data == nullptr || size == nullptr) {
        err_set_error(CV_NET_ERR_BADPTR);
        return 0;
    }
    *data = nullptr;
    *size = 0;
    cvm_message* message = nullptr;
    if (!cvm_allocate_handle(&message)) return 0;
    const void* body = nullptr;
    uint32_t used = 0;
    bool ok = pack_fields(message, handle) && cvm_get_message_ptr(message, &body) &&
              cvm_get_size(message, &used);
    void* copy = ok ? std::malloc(used) : nullptr;
    if (ok && copy == nullptr)
        err_set_error(ERR_GEN_MEMORY, "cv_net_pack_handle", "cv_net", __LINE__);
    if (copy != nullptr) {
        std::memcpy(copy, body, used);
        *data = copy;
        *size = used;
    }
    cvm_free_handle(&message);
    return copy != nullptr ? 1 : 0;
}

int cv_net_unpack_to_handle(const void* data, uint32_t size, cv_net_handle** handle) {
    if (handle == nullptr) {
        err_set_error(CV_NET_ERR_BADPTR);
        return 0;
    }
    *handle = nullptr;
    cvm_message* message = nullptr;
    if (!cvm_read_message_to_handle(&message, data, size)) return 0;
    cv_net_handle* made = nullptr;
    bool ok = cv_net_allocate_handle(CV_NET_TCP, &made) != 0;
    for (int16_t code = 0; ok;) {
        ok = cvm_get_code(message, &code) != 0;
        if (!ok || code == CVM_END_CODE) break;
        ok = read_field(message, code, made);
    }
    cvm_free_handle(&message);
    if (!ok) {
        if (made != nullptr) made->socket = -1;  // never close a descriptor named by data
        cv_net_free_handle(made);
        return 0;
    }
    *handle = made;
    return 1;
}
