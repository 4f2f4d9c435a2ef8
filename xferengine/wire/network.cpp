// The network layer over one TCP connection per thread.
#include "wire/network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib.h"
#include "core/cli_acc.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "core/settings.h"
#include "core/util.h"
#include "frame/module_frame.h"
#include "images/zlw.h"
#include "session/login.h"
#include "session/protocol.h"
#include "session/zl_ssl.h"
#include "wire/buffers.h"
#include "wire/messages.h"
#include "xferengine.h"

namespace {

using namespace zl;

constexpr int kDefaultPort = 5745;

struct NetState {
    int ack_number = 1;
    int ack_counter = 0;
    int ack_interval = 1;
    long long bytes_sent = 0;
    long long bytes_received = 0;
    bool initialised = false;
    bool data_message = false;
    long long progress_limit = 0;
    int slice_size = kWorkBufferSize;
    int keep_alive = 300;
    uint32_t peer_address = 0;
    int socket = -1;
    sockaddr_in remote{};
    sockaddr_in local{};
    bool acks_expected = false;
    int buffer_size = 0;
    int transport = 0;
    int recv_timeout = -1;
    int send_timeout = -1;
    // Bytes are known to be waiting (a frame's header was seen): the next
    // receive tries at once before it waits for the socket.
    bool bytes_waiting = false;
    // Small frames kept back to leave with what follows them in one write
    // (under TLS one record, not one record each): sent before any other
    // frame and before anything is read, so that nothing waits on them.
    std::vector<unsigned char> held;
    bool hold_next = false;
    ~NetState() {
        if (socket >= 0) ::close(socket);
    }
};

ZL_MODULE_FRAME(net, NetState)

NetState& st() {
    static thread_local NetState fallback;
    NetState* s = net_local_vars();
    return s != nullptr ? *s : fallback;
}

// The system's text of an errno on the error stack.
void system_error(int error) {
    errno = error;
    err_add_system_error(0);
}

[[noreturn]] void raise(int status, int operation) {
    check_error(kNetworkError, status, operation);
    // A network failure always ends the run.
    throw RunEnded{};
}

bool counting() {
    return dbg_check_mask(ZLNET) != 0;
}

void set_blocking(int fd, bool blocking) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return;
    fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

void set_linger(int fd, bool on, int seconds) {
    linger value{};
    value.l_onoff = on ? 1 : 0;
    value.l_linger = seconds;
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &value, sizeof value);
}

// The options both ends share: no Nagle delay (frames are whole messages,
// and the small frames after data must not wait), the configured buffers,
// out-of-band bytes kept apart from the stream.
void common_options(NetState& s) {
    int on = 1;
    setsockopt(s.socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (tcp_nodelay_disabled()) {
        int off = 0;
        setsockopt(s.socket, IPPROTO_TCP, TCP_NODELAY, &off, sizeof off);
    }
    s.buffer_size = socket_buffer_size();
    if (s.buffer_size > 0) {
        setsockopt(s.socket, SOL_SOCKET, SO_SNDBUF, &s.buffer_size, sizeof s.buffer_size);
        setsockopt(s.socket, SOL_SOCKET, SO_RCVBUF, &s.buffer_size, sizeof s.buffer_size);
    }
    int off = 0;
    setsockopt(s.socket, SOL_SOCKET, SO_OOBINLINE, &off, sizeof off);
}

// Waits for the socket to become readable, sending a keep-alive byte after
// each idle period; false with the reason on the stack.
bool wait_readable(NetState& s) {
    if (s.recv_timeout >= 0) return true;  // the socket option bounds each receive
    for (;;) {
        pollfd p{s.socket, POLLIN | POLLPRI, 0};
        int rc = ::poll(&p, 1, s.keep_alive * 1000);
        if (rc > 0) return true;
        if (rc < 0) {
            if (errno == EINTR) continue;
            system_error(errno);
            return false;
        }
        new_dbg_str(ZLNET, "network() - got timeout on keep alive\n");
        unsigned char byte = 0;
        cve_get_random_bytes(&byte, 1);
        ssize_t sent = ::send(s.socket, &byte, 1, MSG_NOSIGNAL);
        if (sent != 1) {
            if (sent < 0) system_error(errno);
            return false;
        }
    }
}

// A partner that ended without closing (its process killed with data
// unread) resets the connection: that is the partner aborting the link,
// the reason kept under the message.
bool partner_reset(int error) {
    if (error != ECONNRESET && error != EPIPE) return false;
    system_error(error);
    return true;
}

// -1 failure, -2 the peer closed, else the count.
int read_exact_plain(NetState& s, unsigned char* buffer, int count) {
    int done = 0;
    bool try_first = s.bytes_waiting;
    s.bytes_waiting = false;
    while (done < count) {
        if (try_first) {
            // A frame's body follows its header, so most often it is here
            // already: no wait for the socket first.
            try_first = false;
            ssize_t got =
                ::recv(s.socket, buffer + done, static_cast<size_t>(count - done), MSG_DONTWAIT);
            if (got > 0) {
                done += static_cast<int>(got);
                if (s.data_message) zlw_packet_progress(done);
                continue;
            }
            if (got == 0) return -2;
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                if (partner_reset(errno)) return -2;
                system_error(errno);
                return -1;
            }
        }
        if (!wait_readable(s)) return -1;
        ssize_t got = ::recv(s.socket, buffer + done, static_cast<size_t>(count - done), 0);
        if (got == 0) return -2;
        if (got < 0) {
            if (errno == EINTR) continue;
            if (partner_reset(errno)) return -2;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (s.recv_timeout >= 0) {
                    system_error(errno);
                    return -1;
                }
                continue;
            }
            system_error(errno);
            return -1;
        }
        done += static_cast<int>(got);
        new_dbg_str(ZLNET, "network() - read %d of %d\n", done, count);
        if (s.data_message) zlw_packet_progress(done);
    }
    return done;
}

// -1 failure, -2 the partner reset the link, else the count.
int write_exact_plain(NetState& s, const unsigned char* buffer, int length) {
    int done = 0;
    while (done < length) {
        ssize_t sent =
            ::send(s.socket, buffer + done, static_cast<size_t>(length - done), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
                if (errno != EINTR && s.send_timeout >= 0) {
                    system_error(errno);
                    return -1;
                }
                pollfd p{s.socket, POLLOUT, 0};
                ::poll(&p, 1, 1000);
                continue;
            }
            if (partner_reset(errno)) return -2;
            system_error(errno);
            return -1;
        }
        done += static_cast<int>(sent);
    }
    new_dbg_str(ZLNET, "network() - sent %d of %d bytes\n", done, length);
    return done;
}

int operation_of(int error) {
    switch (error) {
        case ETIMEDOUT:
            return kNetConnectTimeout;
        case ECONNREFUSED:
            return kNetConnectRefused;
        case EHOSTDOWN:
            return kNetHostDown;
        case EHOSTUNREACH:
        case ENETUNREACH:
            return kNetUnreachable;
        default:
            return kNetConnect;
    }
}

void connect_with_timeout(NetState& s, int seconds) {
    set_blocking(s.socket, false);
    int rc = ::connect(s.socket, reinterpret_cast<sockaddr*>(&s.remote), sizeof s.remote);
    if (rc < 0 && errno != EINPROGRESS && errno != EWOULDBLOCK) {
        int error = errno;
        system_error(error);
        raise(error, operation_of(error));
    }
    if (rc < 0) {
        pollfd p{s.socket, POLLOUT, 0};
        int ready = ::poll(&p, 1, seconds * 1000);
        if (ready == 0) {
            err_set_error(kZlConnTo, seconds);
            raise(0, kNetConnect);
        }
        int pending = 0;
        socklen_t length = sizeof pending;
        getsockopt(s.socket, SOL_SOCKET, SO_ERROR, &pending, &length);
        if (ready < 0 || pending != 0) {
            int error = ready < 0 ? errno : pending;
            system_error(error);
            raise(error, kNetConnect);
        }
    }
    set_blocking(s.socket, true);
}

// The messages of a session the remote side refused (operation 3).
void add_login_messages(int status, const char* node) {
    if (status == 9) {
        err_add_error(kZlVerDif);
        return;
    }
    switch (status) {
        case 1:
            err_add_error(kZlNoShell);
            break;
        case 2:
            err_add_error(kZlLoginInc);
            break;
        case 3:
            err_add_error(kZlRchDir, node);
            break;
        case 5:
            err_add_error(kZlSuid, node);
            break;
        case 6:
        case 7:
            err_add_error(kZlNoUser);
            break;
        case 8:
            err_add_error(kZlSgid, node);
            break;
        case 11:
        case 12:
            err_add_error(kZlFtpUsers);
            break;
        case 14:
            err_add_error(kZlNoVShell);
            break;
        case 15:
            err_add_error(kZlChroot, node);
            break;
        case 16:
            err_add_error(kZlInitGroups, node);
            break;
        case 18:
            err_add_error(kZlSecNotSup);
            break;
        case 19:
            err_add_error(kZlSecConErr);
            break;
        case 20:
            err_add_error(kZlSslRej);
            break;
        case 21:
            err_add_error(kZlRMacMism, 0);
            break;
        case 22:
            err_add_error(kZlNRemPsw);
            break;
        default:
            break;
    }
    err_add_error(kZlNetLogin, node);
}

}  // namespace

namespace zl {

void network_init() {
    NetState& s = st();
    if (s.initialised) {
        new_dbg_str(ZLNET, "network_init() - already initialized\n");
    }
    s.initialised = true;
    s.ack_number = 1;
    s.ack_counter = 0;
    s.ack_interval = 1;
    s.bytes_sent = 0;
    s.bytes_received = 0;
    s.data_message = false;
    s.progress_limit = 0;
    s.slice_size = kWorkBufferSize;
    s.keep_alive = 300;
    s.acks_expected = false;
    s.buffer_size = 0;
    s.transport = 0;
}

int net_choose_port() {
    int32_t port = 0;
    if (qual_number(kQualPort, &port)) return port;
    char text[64] = {};
    if (env_get_env_file("ZLANE_PORT", text, sizeof text) && text[0] != '\0')
        return std::atoi(text);
    std::string service;
    const char* given = qual_text(kQualService);
    const char* variable = std::getenv("ZLANE_SERVICE");
    if (given != nullptr) {
        service = given;
    } else if (variable != nullptr && *variable != '\0') {
        service = variable;
    } else if (fs_user_mode()) {
        const char* user = env_get_current_username();
        service = std::string("zlane$") + (user != nullptr ? user : "");
    } else {
        service = "zlane$server";
    }
    uint16_t found = 0;
    ErrorStackSaver keep;
    if (cv_net_resolve_service(service.c_str(), CV_NET_TCP, &found)) {
        return found == 65535 ? kDefaultPort : found;
    }
    keep.restore();
    char line[600];
    std::snprintf(line, sizeof line, "ZLANE-W-NOSERV , service %s is unknown.\n", service.c_str());
    log_msg(line, -2);
    std::snprintf(line, sizeof line, "ZLANE-I-DEFPORT , using Zephlane default port %d\n",
                  kDefaultPort);
    log_msg(line, -2);
    return kDefaultPort;
}

void connect_to_remote() {
    NetState& s = st();
    check_error(kEventControl, 1, kEventNetwork);
    if (s.socket >= 0) ::close(s.socket);
    s.socket = -1;
    std::memset(&s.remote, 0, sizeof s.remote);
    std::memset(&s.local, 0, sizeof s.local);
    const char* node = zllg_get_remote_node();
    uint32_t address = 0;
    if (node == nullptr || !cv_net_resolve_hostname(node, &address)) raise(0, kNetNodeUnknown);
    s.remote.sin_family = AF_INET;
    s.remote.sin_addr.s_addr = address;
    int port = net_choose_port();
    new_dbg_str(ZLNET, "connect_to_remote() - going to use port %d\n", port);
    s.remote.sin_port = htons(static_cast<uint16_t>(port));
    s.socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s.socket < 0) {
        system_error(errno);
        raise(0, kNetNoSocket);
    }
    if (const char* nic = qual_text(kQualNic); nic != nullptr) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (inet_pton(AF_INET, nic, &local.sin_addr) != 1) {
            err_add_text_error(
                (std::string("ZLANE-E-ZLBIND, error binding zlane socket to nic ") + nic).c_str());
            raise(0, kNetConnect);
        }
        if (::bind(s.socket, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0) {
            system_error(errno);
            err_add_text_error(
                (std::string("ZLANE-E-ZLBIND, error binding zlane socket to nic ") + nic).c_str());
            raise(0, kNetConnect);
        }
    }
    int32_t timeout = 0;
    if (qual_number(kQualConnectTimeout, &timeout) && timeout > 0) {
        connect_with_timeout(s, timeout);
    } else if (::connect(s.socket, reinterpret_cast<sockaddr*>(&s.remote), sizeof s.remote) < 0) {
        int error = errno;
        system_error(error);
        raise(error, operation_of(error));
    }
    socklen_t length = sizeof s.local;
    if (getsockname(s.socket, reinterpret_cast<sockaddr*>(&s.local), &length) < 0) {
        system_error(errno);
        raise(0, kNetSocketAddress);
    }
    common_options(s);
    if (s.recv_timeout >= 0) {
        timeval tv{s.recv_timeout, 0};
        int rc = setsockopt(s.socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        new_dbg_str(ZLNET, "setting socket option SO_RCVTIMEO returned %d\n", rc);
    }
    if (s.send_timeout >= 0) {
        timeval tv{s.send_timeout, 0};
        int rc = setsockopt(s.socket, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        new_dbg_str(ZLNET, "setting socket option SO_SNDTIMEO returned %d\n", rc);
    }
    m_set_local_address(reinterpret_cast<const unsigned char*>(&s.local.sin_addr.s_addr));
}

void net_adopt_socket(int socket, const unsigned char* peer_address) {
    NetState& s = st();
    network_init();
    // The connection ends with the run: the network event's handler.
    check_error(kEventControl, 1, kEventNetwork);
    s.socket = socket;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0) s.remote = peer;
    if (peer_address != nullptr) {
        std::memcpy(&s.peer_address, peer_address, 4);
    } else {
        s.peer_address = s.remote.sin_addr.s_addr;
    }
    const auto* b = reinterpret_cast<const unsigned char*>(&s.peer_address);
    new_dbg_str(ZLNET, "incoming address is %3d . %3d . %3d . %3d\n", b[0], b[1], b[2], b[3]);
    set_blocking(socket, true);
    // A close waits a little for data still on its way, never for hours.
    set_linger(socket, true, 10);
    common_options(s);
}

namespace {

constexpr size_t kHeldMost = 8192;  // bytes of small frames kept back at most

int write_now(NetState& s, const unsigned char* buffer, int length) {
    int sent =
        s.transport == 1 ? zl_ssl_send(buffer, length) : write_exact_plain(s, buffer, length);
    if (sent == -2) raise(errno, kNetPartnerAborted);
    if (sent < 0) raise(2, kNetSend);
    if (counting()) s.bytes_sent += sent;
    return sent;
}

void send_held(NetState& s) {
    if (s.held.empty()) return;
    // Taken out first: a failed write leaves nothing kept back.
    std::vector<unsigned char> bytes;
    bytes.swap(s.held);
    write_now(s, bytes.data(), static_cast<int>(bytes.size()));
    bytes.clear();
    s.held.swap(bytes);
}

}  // namespace

int net_read(unsigned char* buffer, int count) {
    NetState& s = st();
    send_held(s);
    int got = s.transport == 1 ? zl_ssl_recv(buffer, count) : read_exact_plain(s, buffer, count);
    if (got == -1) raise(2, kNetReceive);
    if (got == -2 || got < count) raise(errno, kNetPartnerAborted);
    if (counting()) s.bytes_received += got;
    new_dbg_str(ZLNET, "network() - successfully read %d bytes\n", got);
    return got;
}

void net_hold_next_frame() {
    st().hold_next = true;
}

int net_send_buf(const unsigned char* buffer, int length) {
    NetState& s = st();
    bool hold = s.hold_next && length > 0 && static_cast<size_t>(length) <= kHeldMost;
    s.hold_next = false;
    if (hold) {
        if (s.held.size() + static_cast<size_t>(length) > kHeldMost) send_held(s);
        s.held.insert(s.held.end(), buffer, buffer + length);
        return length;
    }
    send_held(s);
    return write_now(s, buffer, length);
}

void net_send_held() {
    send_held(st());
}

void net_send(const unsigned char* buffer, int length) {
    NetState& s = st();
    if (!s.data_message) {
        net_send_buf(buffer, length);
        return;
    }
    int done = 0;
    while (done < length) {
        int piece = length - done < s.slice_size ? length - done : s.slice_size;
        net_send_buf(buffer + done, piece);
        done += piece;
        if (s.data_message) {
            long long shown =
                done < s.progress_limit || s.progress_limit == 0 ? done : s.progress_limit;
            zlw_packet_progress(shown);
        }
        new_dbg_str(ZLNET, "network() - sent %d bytes , %d left\n", done, length - done);
    }
}

int get_msg(unsigned char* buffer) {
    NetState& s = st();
    s.data_message = false;
    net_read(buffer, kHeaderSize);
    while (!header_valid(buffer)) {
        new_dbg_str(ZLNET, "get_msg() - check crc header failed. sliding the window. <%d> !\n",
                    buffer[0]);
        std::memmove(buffer, buffer + 1, kHeaderSize - 1);
        net_read(buffer + kHeaderSize - 1, 1);
    }
    if (buffer[4] == kMsgDataBuf || buffer[4] == kMsgFileTransfer) s.data_message = true;
    uint32_t length = 0;
    std::memcpy(&length, buffer, 4);
    length = ntohl(length);
    if (length < static_cast<uint32_t>(kHeaderSize) ||
        length > static_cast<uint32_t>(kWorkBufferSize)) {
        s.data_message = false;
        err_add_text_error("frame length out of range");
        raise(2, kNetReceive);
    }
    std::memcpy(buffer, &length, 4);
    if (length > static_cast<uint32_t>(kHeaderSize)) {
        s.bytes_waiting = true;
        net_read(buffer + kHeaderSize, static_cast<int>(length) - kHeaderSize);
    }
    s.data_message = false;
    return static_cast<int>(length);
}

int peeking() {
    NetState& s = st();
    if (s.socket < 0) return 0;
    if (s.transport == 1) {
        // Under SSL the bytes cannot be looked at before they are
        // deciphered; the stream carries whole records of whole frames and
        // no stray bytes, so waiting bytes mean a frame is arriving. The
        // session reads ahead: bytes it holds are never seen by a poll.
        if (zl_ssl_has_pending()) return 1;
        pollfd ready{s.socket, POLLIN, 0};
        return ::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) ? 1 : 0;
    }
    unsigned char header[kHeaderSize];
    for (;;) {
        ssize_t got = ::recv(s.socket, header, kHeaderSize, MSG_PEEK | MSG_DONTWAIT);
        if (got < kHeaderSize) return 0;
        if (header_valid(header)) {
            s.bytes_waiting = true;
            return 1;
        }
        new_dbg_str(ZLNET, "peeking() - check crc header failed. sliding the window. <%d> !\n",
                    header[0]);
        unsigned char drop;
        if (::recv(s.socket, &drop, 1, MSG_DONTWAIT) != 1) return 0;
    }
}

void abort_unsent() {
    NetState& s = st();
    s.held.clear();
    s.hold_next = false;
    if (s.socket < 0) return;
    ::shutdown(s.socket, SHUT_RDWR);
    set_linger(s.socket, true, 0);
}

void close_connection() {
    NetState& s = st();
    if (s.socket < 0) return;
    linger value{};
    socklen_t length = sizeof value;
    getsockopt(s.socket, SOL_SOCKET, SO_LINGER, &value, &length);
    new_dbg_str(ZLNET, "close_connection() - linger %d %d\n", value.l_onoff, value.l_linger);
    // Frames still kept back go first, as best it can: the run is ending.
    if (!s.held.empty()) {
        if (s.transport == 1) {
            zl_ssl_send(s.held.data(), static_cast<int>(s.held.size()));
        } else {
            write_exact_plain(s, s.held.data(), static_cast<int>(s.held.size()));
        }
        s.held.clear();
    }
    s.hold_next = false;
    if (s.transport == 1) zl_ssl_close();
    ::close(s.socket);
    s.socket = -1;
    s.transport = 0;
}

int net_handler() {
    int status = 0;
    int operation = -1;
    err_get_last_status(kNetworkError, &status, &operation);
    const char* node = zllg_get_remote_node();
    if (node == nullptr) node = "";
    if (operation == 0) {
        if (m_get_mode() == kModeMaster && st().socket >= 0) {
            int32_t exit_info[3];
            int16_t summary = err_get_exit_info(exit_info);
            send_TERMINATE(summary, static_cast<int16_t>(err_get_no_recover()),
                           static_cast<int16_t>(err_get_delete_context()), exit_info);
        }
        close_connection();
        return 0;
    }
    switch (operation) {
        case kNetNodeUnknown:
            err_add_error(kZlNodeUnk, node);
            break;
        case kNetServiceUnknown:
            err_add_error(kZlServUnk);
            break;
        case kNetRefused:
            add_login_messages(status, node);
            break;
        case kNetNoSocket:
            err_add_error(kZlNoSocket);
            break;
        case kNetConnect:
            err_add_error(kZlConnect, node);
            break;
        case kNetSocketAddress:
            err_add_error(kZlSoAddr);
            break;
        case kNetReceive:
            err_add_error(kZlRecv);
            break;
        case kNetSend:
            err_add_error(kZlSend);
            break;
        case kNetAckTimeout:
            err_add_error(kZlRecvAck);
            break;
        case kNetPartnerAborted:
            err_add_error(kZlRecvAbrt);
            break;
        case kNetAckMissing:
            err_add_error(kZlAckMis);
            break;
        case kNetConnectTimeout:
            err_add_error(kZlConnectTo, node);
            break;
        case kNetConnectRefused:
            err_add_error(kZlConnectRef, node);
            break;
        case kNetHostDown:
            err_add_error(kZlConnectDwn, node);
            break;
        case kNetUnreachable:
            err_add_error(kZlUnreach, node);
            break;
        default:
            break;
    }
    abort_unsent();
    close_connection();
    return 0;
}

void net_set_keep_alive_timer(int seconds) {
    new_dbg_str(ZLNET, "setting keep alive timer to %d\n", seconds);
    st().keep_alive = seconds > 0 ? seconds : 300;
}

void net_set_recv_timeout(int seconds) {
    new_dbg_str(ZLNET, "setting recv timeout to %d\n", seconds);
    st().recv_timeout = seconds;
}

void net_set_send_timeout(int seconds) {
    new_dbg_str(ZLNET, "setting send timeout to %d\n", seconds);
    st().send_timeout = seconds;
}

void net_set_slice_size(int bytes) {
    if (bytes > 0) st().slice_size = bytes;
}

void net_set_data_message(int flag) {
    st().data_message = flag != 0;
}

void net_set_progress_limit(long long bytes) {
    st().progress_limit = bytes;
}

void net_set_transport(int kind) {
    st().transport = kind;
}

int net_get_transport() {
    return st().transport;
}

int net_get_socket() {
    return st().socket;
}

const unsigned char* net_get_peer_address() {
    return reinterpret_cast<const unsigned char*>(&st().peer_address);
}

void net_print_counters(const char* label) {
    NetState& s = st();
    new_dbg_str(ZLNET, "%s lv->acc_send - %lld , lv->acc_recv - %lld \n",
                label != nullptr ? label : "", s.bytes_sent, s.bytes_received);
}

// ---- The receiving side of the window ------------------------------------------

void send_ack() {
    NetState& s = st();
    ++s.ack_counter;
    if (m_partner_has_feature(kFeatSyncAcks)) {
        if (s.ack_counter % s.ack_interval == 0) {
            send_ACK(s.ack_number);
            s.ack_counter = 0;
        }
        ++s.ack_number;
        return;
    }
    if (s.ack_counter % s.ack_interval == 0) s.ack_counter = 0;
    ++s.ack_number;
    if (s.ack_number > 255) s.ack_number = 1;
}

int net_last_ack_number() {
    NetState& s = st();
    if (s.ack_number == 0) return 0;
    if (m_partner_has_feature(kFeatSyncAcks)) return s.ack_number - 1;
    return s.ack_number == 1 ? 255 : s.ack_number - 1;
}

void net_reset_ack_number() {
    st().ack_number = 1;
}

void net_send_nack() {
    if (m_partner_has_feature(kFeatSyncAcks)) send_NACK();
    st().ack_number = 0;
}

void net_set_ack_interval(int packets) {
    if (packets > 0) st().ack_interval = packets;
}

int net_get_ack_interval() {
    return st().ack_interval;
}

int net_get_ack_number() {
    return st().ack_number;
}

void net_set_acks_expected(bool flag) {
    st().acks_expected = flag;
}

bool net_acks_expected() {
    return st().acks_expected;
}

int net_read_oob_byte() {
    NetState& s = st();
    if (s.socket < 0 || s.transport == 1) return -1;
    unsigned char byte = 0;
    ssize_t got = ::recv(s.socket, &byte, 1, MSG_OOB | MSG_DONTWAIT);
    if (got != 1) {
        new_dbg_str(ZLNET, "network() NO data in socket \n");
        return -1;
    }
    return byte;
}

}  // namespace zl
