// Socket handles: names, connections, whole-buffer transfers with
// time-outs, hooks and selection groups. Waits use poll, so descriptors
// above 1023 work; sockets are close-on-exec; sends never raise SIGPIPE.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <new>
#include <vector>

#include "baselib/errors.h"
#include "baselib/sysmsg.h"
#include "cv_net_internal.h"
#include "trace.h"

namespace {

constexpr const char* kModule = "cv_net";
constexpr int kSocketTraceBit = 12;  // shut-down, close and selection

using Clock = std::chrono::steady_clock;

int fail(int code) {
    err_set_error(code);
    return 0;
}

int add_fail(int code) {
    err_add_error(code);
    return 0;
}

// A failed system call: its text, then the module's message.
int sys_fail(int saved_errno, int code) {
    vx::net::push_errno(saved_errno, true);
    return add_fail(code);
}

int bad_session() {
    return fail(CV_NET_ERR_BADSESS);
}

// Resolver failures carry the resolver's own code and wording.
void push_resolver_error(int code, bool set) {
    if (code == EAI_SYSTEM) {
        vx::net::push_errno(errno, set);
        return;
    }
    char text[256];
    std::snprintf(text, sizeof text, "LNX_%d %s", code, gai_strerror(code));
    if (set) {
        err_set_error(ERR_SYS_ERRMSG, text);
    } else {
        err_add_error(ERR_SYS_ERRMSG, text);
    }
}

int create_socket(cv_net_handle* handle) {
    int type = handle->protocol == CV_NET_UDP ? SOCK_DGRAM : SOCK_STREAM;
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return sys_fail(errno, CV_NET_ERR_CRESOCK);
    handle->socket = fd;
    return 1;
}

// Milliseconds left of `seconds` since `since`; -1 waits without end.
int time_left(int seconds, Clock::time_point since) {
    if (seconds <= 0) return -1;
    auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since);
    long long left = seconds * 1000LL - spent.count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events`; 1 ready, 0 timed out, -1 failed (errno set).
int wait_for(int fd, short events, int milliseconds) {
    pollfd entry{fd, events, 0};
    for (;;) {
        int result = ::poll(&entry, 1, milliseconds);
        if (result >= 0 || errno != EINTR) return result > 0 ? 1 : result;
    }
}

int check_transfer_args(cv_net_handle* handle, const void* data, int size) {
    if (handle == nullptr) return bad_session();
    if (size < 0 || (data == nullptr && size > 0)) return fail(CV_NET_ERR_BADPTR);
    return 1;
}

void give(int* count, int value) {
    if (count != nullptr) *count = value;
}

int set_blocking(int fd, bool blocking) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return -1;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, flags);
}

// Connects in non-blocking mode and waits at most `seconds`; 1 connected,
// 0 timed out, -1 failed with the error in *error.
int connect_with_timeout(int fd, const sockaddr_in& address, int seconds, int* error) {
    if (set_blocking(fd, false) < 0) {
        *error = errno;
        return -1;
    }
    int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (result < 0 && errno != EINPROGRESS) {
        *error = errno;
        return -1;
    }
    if (result < 0) {
        int ready = wait_for(fd, POLLOUT, seconds * 1000);
        if (ready <= 0) {
            *error = errno;
            return ready == 0 ? 0 : -1;
        }
        socklen_t length = sizeof *error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, error, &length) < 0) *error = errno;
        if (*error != 0) return -1;
    }
    if (set_blocking(fd, true) < 0) {
        *error = errno;
        return -1;
    }
    return 1;
}

// The stack of a failed connect: a hint for the two errors a user can act
// on, the system text, then CONNF.
int connect_failed(cv_net_handle* handle, int error) {
    err_clear_error_stack();
    char hint[1024];
    const char* host = handle->remote_host.c_str();
    if (error == ETIMEDOUT) {
        std::snprintf(hint, sizeof hint, "> Make sure port %d is open for connection to \"%s\"",
                      handle->port, host);
        err_add_text_error(hint);
    } else if (error == ECONNREFUSED) {
        const char* service = handle->has_service_name ? handle->service_name.c_str() : "server";
        std::snprintf(hint, sizeof hint,
                      "> Make sure \"%s\" is started on \"%s\", listening to port %d", service,
                      host, handle->port);
        err_add_text_error(hint);
    }
    vx::net::push_errno(error, false);
    vx::net::close_socket(handle);
    return add_fail(CV_NET_ERR_CONNF);
}

int transfer_failed(cv_net_handle* handle, int error, int code, bool closes) {
    if (closes) handle->state = 0;
    return sys_fail(error, code);
}

}  // namespace

namespace vx::net {

void push_errno(int code, bool set) {
    const char* text = get_system_error_message(code, SYSMSG_SOCKET);
    if (set) {
        err_set_error(ERR_SYS_ERRMSG, text);
    } else {
        err_add_error(ERR_SYS_ERRMSG, text);
    }
}

void close_socket(cv_net_handle* handle) {
    if (handle->socket < 0) return;
    vx_trace(kSocketTraceBit, "cv_net: closing socket %d\n", handle->socket);
    // A socket handed to another process is only closed here: a shut-down
    // would end the connection for its new holder too.
    if (!handle->handed_over) ::shutdown(handle->socket, SHUT_RDWR);
    ::close(handle->socket);
    handle->socket = -1;
    handle->handed_over = false;
}

}  // namespace vx::net

int cv_net_init() {
    return 1;
}

int cv_net_clean() {
    return 1;
}

int cv_net_resolve_hostname(const char* host, uint32_t* address) {
    if (host == nullptr || address == nullptr) return fail(CV_NET_ERR_NOHOST);
    in_addr_t dotted = ::inet_addr(host);
    if (dotted == INADDR_NONE) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        int code = ::getaddrinfo(host, nullptr, &hints, &found);
        if (code == 0) {
            auto* first = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
            const auto* b = reinterpret_cast<const unsigned char*>(&first->sin_addr.s_addr);
            char text[32];
            std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
            ::freeaddrinfo(found);
            dotted = ::inet_addr(text);
            if (dotted == INADDR_NONE) code = EAI_NONAME;
        }
        if (code != 0) {
            push_resolver_error(code, true);
            err_add_error(CV_NET_ERR_RESHOST, host);
            return 0;
        }
    }
    *address = dotted;
    return 1;
}

int cv_net_resolve_service(const char* service, int protocol, uint16_t* port) {
    if (service == nullptr || port == nullptr) return fail(CV_NET_ERR_BADPTR);
    servent entry{};
    servent* found = nullptr;
    std::vector<char> buffer(4096);
    const char* kind = protocol == CV_NET_UDP ? "udp" : "tcp";
    int code = ::getservbyname_r(service, kind, &entry, buffer.data(), buffer.size(), &found);
    if (code != 0 || found == nullptr) {
        push_resolver_error(EAI_SERVICE, true);
        return 0;
    }
    *port = ntohs(static_cast<uint16_t>(found->s_port));
    return 1;
}

int cv_net_allocate_handle(int protocol, cv_net_handle** handle) {
    if (handle == nullptr) return fail(CV_NET_ERR_BADPTR);
    *handle = nullptr;
    if (protocol != CV_NET_TCP && protocol != CV_NET_UDP) return fail(CV_NET_ERR_BADPROT);
    auto* made = new (std::nothrow) cv_net_handle();
    if (made == nullptr) {
        err_set_error(ERR_GEN_MEMORY, "cv_net_allocate_handle", kModule, __LINE__);
        return 0;
    }
    made->protocol = protocol;
    *handle = made;
    return 1;
}

int cv_net_free_handle(cv_net_handle* handle) {
    if (handle == nullptr) return bad_session();
    vx::net::close_socket(handle);
    delete handle;
    return 1;
}

int cv_net_set_protocol(cv_net_handle* handle, int protocol) {
    if (handle == nullptr) return bad_session();
    if (protocol != CV_NET_TCP && protocol != CV_NET_UDP) return fail(CV_NET_ERR_BADPROT);
    handle->protocol = protocol;
    return 1;
}

int cv_net_set_io_mode(cv_net_handle* handle, int mode) {
    if (handle == nullptr) return bad_session();
    if (mode < CV_NET_IO_SYNC || mode > CV_NET_IO_NON_BLOCKING) return fail(CV_NET_ERR_BADIO);
    handle->io_mode = mode;
    return 1;
}

int cv_net_set_flags(cv_net_handle* handle, uint32_t flags) {
    if (handle == nullptr) return bad_session();
    handle->flags = flags;
    return 1;
}

int cv_net_add_flags(cv_net_handle* handle, uint32_t flags) {
    if (handle == nullptr) return bad_session();
    handle->flags |= flags;
    return 1;
}

int cv_net_clear_flags(cv_net_handle* handle, uint32_t flags) {
    if (handle == nullptr) return bad_session();
    handle->flags &= ~flags;
    return 1;
}

int cv_net_set_remote_info(cv_net_handle* handle, int kind, const cv_net_remote_info* info) {
    if (handle == nullptr) return bad_session();
    if (kind != 0) return fail(CV_NET_ERR_BADINFO);
    if (info == nullptr || info->host_name == nullptr) return fail(CV_NET_ERR_NOHOST);
    if (!cv_net_resolve_hostname(info->host_name, &handle->remote_address)) return 0;
    handle->has_remote_host = true;
    handle->remote_host = info->host_name;
    if (info->service_name == nullptr) {
        handle->port = info->port;
        return 1;
    }
    uint16_t port = 0;
    if (cv_net_resolve_service(info->service_name, handle->protocol, &port)) {
        handle->port = port;
    } else if (info->port != 0) {
        handle->port = info->port;  // the look-up's text stays on the stack
    } else {
        err_add_error(CV_NET_ERR_SERUNK, info->service_name);
        return 0;
    }
    return 1;
}

int cv_net_set_svc_name(cv_net_handle* handle, const char* name) {
    if (handle == nullptr) return bad_session();
    handle->has_service_name = name != nullptr;
    handle->service_name = name != nullptr ? name : "";
    return 1;
}

namespace {

int set_int_option(cv_net_handle* handle, int level, int name, int value) {
    if (handle == nullptr) return bad_session();
    if (handle->state != 1) return fail(CV_NET_ERR_NOTACT);
    return ::setsockopt(handle->socket, level, name, &value, sizeof value) == 0;
}

int set_timeout_option(cv_net_handle* handle, int name, int seconds, int* field) {
    if (handle == nullptr) return bad_session();
    if (handle->state != 1) return fail(CV_NET_ERR_NOTACT);
    *field = seconds;
    if (seconds <= 0) return 1;
    timeval value{seconds, 0};
    return ::setsockopt(handle->socket, SOL_SOCKET, name, &value, sizeof value) == 0;
}

}  // namespace

int cv_net_set_send_buffer_size(cv_net_handle* handle, int bytes) {
    return set_int_option(handle, SOL_SOCKET, SO_SNDBUF, bytes);
}

int cv_net_set_recv_buffer_size(cv_net_handle* handle, int bytes) {
    return set_int_option(handle, SOL_SOCKET, SO_RCVBUF, bytes);
}

int cv_net_set_send_size(cv_net_handle* handle, int size) {
    if (handle == nullptr) return bad_session();
    handle->send_size = size;
    return 1;
}

int cv_net_set_recv_size(cv_net_handle* handle, int size) {
    if (handle == nullptr) return bad_session();
    handle->recv_size = size;
    return 1;
}

int cv_net_set_send_timeout(cv_net_handle* handle, int seconds) {
    return set_timeout_option(handle, SO_SNDTIMEO, seconds,
                              handle != nullptr ? &handle->send_timeout : nullptr);
}

int cv_net_set_recv_timeout(cv_net_handle* handle, int seconds) {
    return set_timeout_option(handle, SO_RCVTIMEO, seconds,
                              handle != nullptr ? &handle->recv_timeout : nullptr);
}

int cv_net_set_connect_timeout(cv_net_handle* handle, int seconds) {
    if (handle == nullptr) return bad_session();
    if (seconds >= 0) handle->connect_timeout = seconds;
    return 1;
}

int cv_net_set_nolinger(cv_net_handle* handle) {
    if (handle == nullptr) return bad_session();
    linger value{1, 0};
    ::setsockopt(handle->socket, SOL_SOCKET, SO_LINGER, &value, sizeof value);
    return 1;
}

int cv_net_set_reuseaddr(cv_net_handle* handle) {
    if (handle == nullptr) return bad_session();
    int on = 1;
    ::setsockopt(handle->socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    return 1;
}

int cv_net_set_user_context(cv_net_handle* handle, uintptr_t context) {
    if (handle == nullptr) return bad_session();
    handle->user_context = context;
    return 1;
}

int cv_net_get_user_context(cv_net_handle* handle, uintptr_t* context) {
    if (handle == nullptr) return bad_session();
    if (context != nullptr) *context = handle->user_context;
    return 1;
}

int cv_net_set_user_flags(cv_net_handle* handle, uint32_t flags) {
    if (handle == nullptr) return bad_session();
    handle->user_flags = flags;
    return 1;
}

int cv_net_get_user_flags(cv_net_handle* handle, uint32_t* flags) {
    if (handle == nullptr) return bad_session();
    if (flags != nullptr) *flags = handle->user_flags;
    return 1;
}

int cv_net_is_active(cv_net_handle* handle) {
    if (handle == nullptr) return bad_session();
    return handle->state == 1 ? 1 : 0;
}

int cv_net_get_socket(cv_net_handle* handle, int* socket) {
    if (handle == nullptr) return bad_session();
    if (socket != nullptr) *socket = handle->socket;
    return 1;
}

int cv_net_override_socket(cv_net_handle* handle, int socket) {
    if (handle == nullptr) return bad_session();
    handle->socket = socket;
    handle->handed_over = false;
    handle->state = 1;
    return 1;
}

int cv_net_connect(cv_net_handle* handle) {
    if (handle == nullptr) return bad_session();
    if (!handle->has_remote_host) return fail(CV_NET_ERR_NOHOST);
    vx::net::close_socket(handle);
    if (!create_socket(handle)) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(handle->port);
    address.sin_addr.s_addr = handle->remote_address;
    int error = 0;
    if (handle->connect_timeout <= 0) {
        while (::connect(handle->socket, reinterpret_cast<sockaddr*>(&address), sizeof address) <
               0) {
            if (errno != EINTR) return connect_failed(handle, errno);
        }
    } else {
        int result = connect_with_timeout(handle->socket, address, handle->connect_timeout, &error);
        if (result < 0) return connect_failed(handle, error);
        if (result == 0) {
            vx::net::close_socket(handle);
            err_set_error(CV_NET_ERR_CONNTO, handle->connect_timeout);
            return add_fail(CV_NET_ERR_CONNF);
        }
    }
    handle->state = 1;
    vx_trace(DBG_BIT_NETWORK, "cv_net_connect: connected to %s port %d\n",
             handle->remote_host.c_str(), handle->port);
    return 1;
}

int cv_net_disconnect(cv_net_handle* handle) {
    if (handle == nullptr) return bad_session();
    if (handle->state == 1) {
        vx::net::close_socket(handle);
        handle->state = 0;
    }
    return 1;
}

int cv_net_bind(cv_net_handle* handle, const char* local_host, uint16_t port) {
    if (handle == nullptr) return bad_session();
    handle->has_local_host = false;
    handle->local_host.clear();
    handle->local_address = htonl(INADDR_ANY);
    if (local_host != nullptr) {
        if (!cv_net_resolve_hostname(local_host, &handle->local_address))
            return add_fail(CV_NET_ERR_BIND);
        handle->has_local_host = true;
        handle->local_host = local_host;
    }
    vx::net::close_socket(handle);
    if (!create_socket(handle)) return 0;
    int on = 1;
    if (::setsockopt(handle->socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0) {
        int error = errno;
        vx::net::close_socket(handle);
        return sys_fail(error, CV_NET_ERR_BIND);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = handle->local_address;
    if (::bind(handle->socket, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
        int error = errno;
        vx::net::close_socket(handle);
        return sys_fail(error, CV_NET_ERR_BIND);
    }
    socklen_t length = sizeof address;
    if (::getsockname(handle->socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    handle->port = port;
    return 1;
}

int cv_net_listen(cv_net_handle* handle, int backlog) {
    if (handle == nullptr) return bad_session();
    if (::listen(handle->socket, backlog) < 0) return sys_fail(errno, CV_NET_ERR_LISTEN);
    return 1;
}

int cv_net_accept(cv_net_handle* listener, cv_net_handle** accepted) {
    if (listener == nullptr) return bad_session();
    if (accepted == nullptr) return fail(CV_NET_ERR_BADPTR);
    *accepted = nullptr;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    int fd = -1;
    do {
        length = sizeof peer;
        fd = ::accept4(listener->socket, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // The listener decides by errno whether to try again.
        int error = errno;
        sys_fail(error, CV_NET_ERR_ACCEPT);
        errno = error;
        return 0;
    }
    cv_net_handle* made = nullptr;
    if (!cv_net_allocate_handle(listener->protocol, &made)) {
        ::close(fd);
        return add_fail(CV_NET_ERR_ACCEPT);
    }
    made->socket = fd;
    made->peer_address = peer.sin_addr.s_addr;
    made->state = 1;
    *accepted = made;
    return 1;
}

int cv_net_send(cv_net_handle* handle, const void* data, int size, int* count) {
    if (handle == nullptr) return bad_session();
    give(count, 0);
    if (handle->state != 1) {
        err_set_error(CV_NET_ERR_NOTACT);
        return add_fail(CV_NET_ERR_SEND);
    }
    if (handle->hook_state != 0 && handle->send_hook != nullptr) {
        return handle->send_hook(handle, const_cast<void*>(data), size, count);
    }
    switch (handle->io_mode) {
        case CV_NET_IO_SYNC:
            return cv_net_send_sync(handle, data, size, count);
        case CV_NET_IO_NON_BLOCKING:
            return cv_net_send_non_blocking(handle, data, size, count);
        default:
            return cv_net_send_async(handle, data, size, count);
    }
}

int cv_net_recv(cv_net_handle* handle, void* buffer, int size, int* count) {
    if (handle == nullptr) return bad_session();
    give(count, 0);
    if (handle->state != 1) {
        err_set_error(CV_NET_ERR_NOTACT);
        return add_fail(CV_NET_ERR_RECV);
    }
    if (handle->hook_state != 0 && handle->recv_hook != nullptr) {
        return handle->recv_hook(handle, buffer, size, count);
    }
    switch (handle->io_mode) {
        case CV_NET_IO_SYNC:
            return cv_net_recv_sync(handle, buffer, size, count);
        case CV_NET_IO_NON_BLOCKING:
            return cv_net_recv_non_blocking(handle, buffer, size, count);
        default:
            return cv_net_recv_async(handle, buffer, size, count);
    }
}

// With a time-out the calls do not block, and poll waits for at most the
// time-out since the last call that moved data.
int cv_net_send_sync(cv_net_handle* handle, const void* data, int size, int* count) {
    if (!check_transfer_args(handle, data, size)) return 0;
    const auto* bytes = static_cast<const char*>(data);
    int sent = 0;
    int flags = MSG_NOSIGNAL | (handle->send_timeout > 0 ? MSG_DONTWAIT : 0);
    auto progress = Clock::now();
    while (sent < size) {
        ssize_t n = ::send(handle->socket, bytes + sent, size - sent, flags);
        if (n >= 0) {
            sent += static_cast<int>(n);
            progress = Clock::now();
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) break;
        int left = time_left(handle->send_timeout, progress);
        int ready = left == 0 ? 0 : wait_for(handle->socket, POLLOUT, left);
        if (ready == 0) errno = EAGAIN;
        if (ready <= 0) break;
    }
    give(count, sent);
    if (sent == size) return 1;
    return transfer_failed(handle, errno, CV_NET_ERR_SEND, false);
}

int cv_net_recv_sync(cv_net_handle* handle, void* buffer, int size, int* count) {
    if (!check_transfer_args(handle, buffer, size)) return 0;
    auto* bytes = static_cast<char*>(buffer);
    int received = 0;
    int flags = handle->recv_timeout > 0 ? MSG_DONTWAIT : 0;
    auto progress = Clock::now();
    while (received < size) {
        ssize_t n = ::recv(handle->socket, bytes + received, size - received, flags);
        if (n > 0) {
            received += static_cast<int>(n);
            progress = Clock::now();
            if ((handle->flags & CV_NET_FLAG_RETURN_PARTIAL) != 0) break;
            continue;
        }
        if (n == 0) {
            errno = ENOTCONN;  // the peer closed the connection
            break;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) break;
        int left = time_left(handle->recv_timeout, progress);
        int ready = left == 0 ? 0 : wait_for(handle->socket, POLLIN, left);
        if (ready == 0) errno = EAGAIN;
        if (ready <= 0) break;
    }
    give(count, received);
    if (received == size || (received > 0 && (handle->flags & CV_NET_FLAG_RETURN_PARTIAL) != 0))
        return 1;
    return transfer_failed(handle, errno, CV_NET_ERR_RECV, true);
}

int cv_net_send_async(cv_net_handle* handle, const void*, int, int* count) {
    if (handle == nullptr) return bad_session();
    give(count, 0);
    return 0;
}

int cv_net_recv_async(cv_net_handle* handle, void*, int, int* count) {
    if (handle == nullptr) return bad_session();
    give(count, 0);
    return 0;
}

int cv_net_send_non_blocking(cv_net_handle* handle, const void* data, int size, int* count) {
    if (!check_transfer_args(handle, data, size)) return 0;
    give(count, 0);
    ssize_t n = 0;
    do {
        n = ::send(handle->socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n >= 0) {
        give(count, static_cast<int>(n));
        return 1;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 1;
    return sys_fail(errno, CV_NET_ERR_SEND);
}

int cv_net_recv_non_blocking(cv_net_handle* handle, void* buffer, int size, int* count) {
    if (!check_transfer_args(handle, buffer, size)) return 0;
    give(count, 0);
    ssize_t n = 0;
    do {
        n = ::recv(handle->socket, buffer, size, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        give(count, static_cast<int>(n));
        return 1;
    }
    if (n == 0) return size == 0 ? 1 : 0;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 1;
    return sys_fail(errno, CV_NET_ERR_RECV);
}

int cv_net_set_hook_routine(cv_net_handle* handle, int index, cv_net_hook_routine routine) {
    if (handle == nullptr) return bad_session();
    if (index == CV_NET_HOOK_SEND) {
        handle->send_hook = routine;
    } else if (index == CV_NET_HOOK_RECV) {
        handle->recv_hook = routine;
    } else {
        err_set_error(CV_NET_ERR_INVHC, index);
        return 0;
    }
    return 1;
}

int cv_net_set_hook_data(cv_net_handle* handle, void* data) {
    if (handle == nullptr) return bad_session();
    handle->hook_data = data;
    return 1;
}

int cv_net_get_hook_data(cv_net_handle* handle, void** data) {
    if (handle == nullptr) return bad_session();
    if (data == nullptr) return fail(CV_NET_ERR_BADPTR);
    *data = handle->hook_data;
    return 1;
}

int cv_net_set_hook_state(cv_net_handle* handle, int state) {
    if (handle == nullptr) return bad_session();
    handle->hook_state = state;
    return 1;
}

// Selection groups. poll reports per descriptor; the three sets of the
// group are rebuilt from it with the kernel's own select classes, so a
// member ready in two sets counts twice, as select counts it.
struct cv_net_selection_group {
    int capacity = 0;
    int members = 0;
    int ready = 0;
    int next = 0;
    std::vector<cv_net_handle*> slots;
    std::vector<uint32_t> events;  // per slot, from the last select
};

namespace {

constexpr int kGroupStep = 5;
constexpr short kReadEvents = POLLIN | POLLRDNORM | POLLRDBAND | POLLHUP | POLLERR;
constexpr short kWriteEvents = POLLOUT | POLLWRNORM | POLLWRBAND | POLLERR;
constexpr short kExceptEvents = POLLPRI;

uint32_t select_classes(short revents, uint32_t interest) {
    uint32_t flags = 0;
    if ((interest & CV_NET_SELECT_READ) != 0 && (revents & kReadEvents) != 0)
        flags |= CV_NET_SELECT_READ;
    if ((interest & CV_NET_SELECT_WRITE) != 0 && (revents & kWriteEvents) != 0)
        flags |= CV_NET_SELECT_WRITE;
    if ((interest & CV_NET_SELECT_EXCEPT) != 0 && (revents & kExceptEvents) != 0)
        flags |= CV_NET_SELECT_EXCEPT;
    return flags;
}

short poll_events(uint32_t interest) {
    short events = 0;
    if ((interest & CV_NET_SELECT_READ) != 0) events |= POLLIN;
    if ((interest & CV_NET_SELECT_WRITE) != 0) events |= POLLOUT;
    if ((interest & CV_NET_SELECT_EXCEPT) != 0) events |= POLLPRI;
    return events;
}

int bit_count(uint32_t flags) {
    return __builtin_popcount(flags);
}

}  // namespace

int cv_net_allocate_selection_group(cv_net_selection_group** group) {
    if (group == nullptr) return fail(CV_NET_ERR_BADPTR);
    *group = new (std::nothrow) cv_net_selection_group();
    if (*group == nullptr) {
        err_set_error(ERR_GEN_MEMORY, "cv_net_allocate_selection_group", kModule, __LINE__);
        return 0;
    }
    return 1;
}

int cv_net_free_selection_group(cv_net_selection_group* group) {
    if (group == nullptr) return fail(CV_NET_ERR_BADPTR);
    delete group;
    return 1;
}

int cv_net_init_selection_group(cv_net_selection_group* group) {
    if (group == nullptr) return fail(CV_NET_ERR_BADPTR);
    for (auto& slot : group->slots) slot = nullptr;
    group->members = 0;
    group->ready = 0;
    group->next = 0;
    return 1;
}

int cv_net_add_to_selection_group(cv_net_selection_group* group, cv_net_handle* handle,
                                  uint32_t interest) {
    if (group == nullptr) return fail(CV_NET_ERR_BADPTR);
    if (handle == nullptr) return bad_session();
    if (group->members == group->capacity) {
        try {
            group->slots.resize(group->capacity + kGroupStep, nullptr);
            group->events.resize(group->slots.size(), 0);
        } catch (const std::bad_alloc&) {
            err_set_error(ERR_GEN_MEMORY, "cv_net_add_to_selection_group", kModule, __LINE__);
            return 0;
        }
        group->capacity += kGroupStep;
    }
    for (size_t i = 0; i < group->slots.size(); ++i) {
        if (group->slots[i] != nullptr) continue;
        group->slots[i] = handle;
        group->events[i] = 0;
        handle->interest = interest;
        ++group->members;
        return 1;
    }
    return fail(CV_NET_ERR_INCNST);
}

int cv_net_remove_from_selection_group(cv_net_selection_group* group, cv_net_handle* handle) {
    if (group == nullptr) return fail(CV_NET_ERR_BADPTR);
    for (size_t i = 0; i < group->slots.size(); ++i) {
        if (group->slots[i] != handle || handle == nullptr) continue;
        group->slots[i] = nullptr;
        group->events[i] = 0;
        --group->members;
        return 1;
    }
    return 0;
}

int cv_net_get_number_of_members(cv_net_selection_group* group) {
    if (group == nullptr) return fail(CV_NET_ERR_BADPTR);
    return group->members;
}

int cv_net_select(cv_net_selection_group* group, int milliseconds, int* ready) {
    if (group == nullptr || ready == nullptr) return fail(CV_NET_ERR_BADPTR);
    std::vector<pollfd> entries;
    std::vector<int> entry_of(group->slots.size(), -1);
    try {
        for (size_t i = 0; i < group->slots.size(); ++i) {
            cv_net_handle* member = group->slots[i];
            group->events[i] = 0;
            if (member == nullptr || member->socket < 0) continue;
            size_t e = 0;
            while (e < entries.size() && entries[e].fd != member->socket) ++e;
            if (e == entries.size()) entries.push_back({member->socket, 0, 0});
            entries[e].events |= poll_events(member->interest);
            entry_of[i] = static_cast<int>(e);
        }
    } catch (const std::bad_alloc&) {
        err_set_error(ERR_GEN_MEMORY, "cv_net_select", kModule, __LINE__);
        return 0;
    }
    int result = ::poll(entries.data(), entries.size(), milliseconds < 0 ? -1 : milliseconds);
    if (result < 0) return sys_fail(errno, CV_NET_ERR_SELECT);
    // A socket counts once per set, however many members share it.
    std::vector<uint32_t> counted(entries.size(), 0);
    int count = 0;
    for (size_t i = 0; i < group->slots.size(); ++i) {
        if (entry_of[i] < 0) continue;
        auto e = static_cast<size_t>(entry_of[i]);
        group->events[i] = select_classes(entries[e].revents, group->slots[i]->interest);
        count += bit_count(group->events[i] & ~counted[e]);
        counted[e] |= group->events[i];
    }
    group->ready = count;
    group->next = 0;
    *ready = count;
    vx_trace(kSocketTraceBit, "cv_net_select: %d ready\n", count);
    return 1;
}

int cv_net_get_next_event(cv_net_selection_group* group, cv_net_handle** handle, uint32_t* events) {
    if (group == nullptr || handle == nullptr || events == nullptr) return fail(CV_NET_ERR_BADPTR);
    *handle = nullptr;
    *events = 0;
    if (group->ready <= 0) return 1;
    for (size_t i = static_cast<size_t>(group->next); i < group->slots.size(); ++i) {
        if (group->slots[i] == nullptr || group->events[i] == 0) continue;
        *handle = group->slots[i];
        *events = group->events[i];
        --group->ready;
        group->next = static_cast<int>(i + 1);
        return 1;
    }
    return fail(CV_NET_ERR_INCNST);
}
