// Multicast of files over UDP.
//
// Each thread has one session: the sender's settings, socket, packet buffer
// and file handle, and the receiver's while mcastreceiver runs. Datagrams
// are a 20-byte big-endian header and, for data, up to a packet of bytes.
//
// The sender is in multicast_send.cpp, the receiver in multicast_receive.cpp.
#include "baselib/multicast.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "baselib/conf.h"
#include "baselib/debug.h"
#include "baselib/errors.h"
#include "baselib/gen_files.h"
#include "baselib/utilities.h"
#include "module_frame.h"
#include "multicast_session.h"
#include "trace.h"

using vx::mc::Session;

VX_MODULE_FRAME(mc, Session, vx::kSlotMulticast)

namespace vx::mc {

Session* session_or_error(const char* operation) {
    Session* session = mc_local_vars();
    if (session == nullptr) err_add_error(ERR_GEN_MEMORY, operation, "multicast", __LINE__);
    return session;
}

void close_socket(Session& session) {
    if (session.socket >= 0) close(session.socket);
    session.socket = -1;
}

// Frees what a session holds; its settings stay.
void release(Session& session) {
    close_socket(session);
    session.sockets_started = false;
    std::vector<unsigned char>().swap(session.packet);
    if (session.file != GF_NO_HANDLE) {
        gf_close_file(session.file);
        gf_free_handle(session.file);
    }
    session.file = GF_NO_HANDLE;
    session.current_file.clear();
}

// The failed socket call's text, then the pair every network failure adds.
void network_error(int code, bool system_text) {
    if (system_text) err_add_system_error(0);
    err_add_error(ERR_GEN_GENERAL, "Got network error");
    err_add_error(code);
}

bool get_int(conf_handle* config, int constant, int32_t* value) {
    return conf_get_int_field_by_const(config, constant, value) != 0;
}

bool get_text(conf_handle* config, int constant, std::string* value) {
    char* text = nullptr;
    if (!conf_get_string_field_by_const(config, constant, &text)) return false;
    *value = text != nullptr ? text : "";
    return true;
}

bool invalid(const char* what) {
    err_add_error(MC_ERR_INPUT, what);
    return false;
}

// Any text that is not an IPv4 multicast address gives the default group.
void take_group(const std::string& text, char (&group)[16]) {
    in_addr address{};
    bool usable = text.size() <= 15 && inet_pton(AF_INET, text.c_str(), &address) == 1 &&
                  IN_MULTICAST(ntohl(address.s_addr));
    std::snprintf(group, sizeof group, "%s", usable ? text.c_str() : kDefaultGroup);
    if (!usable) vx_trace(kBitMc, "multicast address <%s> replaced by %s\n", text.c_str(), group);
}

bool read_common(Session& session, conf_handle* config) {
    int32_t factor = 0;
    int32_t packet_size = 0;
    if (!get_int(config, MC_KEY_SEND_FACTOR, &factor) ||
        !get_int(config, MC_KEY_PACKET_SIZE, &packet_size)) {
        return false;
    }
    if (factor < 1) return invalid("Send Factor");
    if (packet_size < 1 || packet_size > MC_MAX_PACKET_SIZE) return invalid("Packet Size");
    session.send_factor = factor;
    session.packet_size = packet_size;
    return true;
}

bool read_port(Session& session, conf_handle* config) {
    int32_t port = 0;
    if (!get_int(config, MC_KEY_PORT, &port)) return false;
    if (port < 1 || port > 65535) return invalid("Multicast Port");
    session.port = static_cast<uint16_t>(port);
    return true;
}

bool read_session_id(Session& session, conf_handle* config) {
    int32_t id = 0;
    if (!get_int(config, MC_KEY_SESSION_ID, &id)) return false;
    session.header.session = static_cast<uint32_t>(id);
    return true;
}

bool allocate_packet(Session& session, const char* operation) {
    try {
        session.packet.assign(static_cast<size_t>(session.packet_size) + MC_HEADER_SIZE, 0);
        return true;
    } catch (const std::bad_alloc&) {
        vx_trace(kBitMemory, "%s : no memory for the packet buffer\n", operation);
        err_add_error(ERR_GEN_MEMORY, operation, "multicast", __LINE__);
        return false;
    }
}

bool allocate_file(Session& session) {
    if (session.file != GF_NO_HANDLE) return true;
    return gf_allocate_handle(&session.file) != 0;
}

void trace_option(int result, const char* what) {
    if (result != 0) vx_trace(kBitMc, "%s failed: %s\n", what, std::strerror(errno));
}

// Opens the UDP socket bound to the session's port on every local address.
bool open_socket(Session& session) {
    close_socket(session);
    session.sockets_started = true;  // nothing to start on this platform
    session.socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (session.socket < 0) {
        network_error(MC_ERR_SOCKET_CREATE);
        return false;
    }
    int on = 1;
    trace_option(setsockopt(session.socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on),
                 "SO_REUSEADDR");
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(session.port);
    trace_option(bind(session.socket, reinterpret_cast<sockaddr*>(&local), sizeof local), "bind");
    return true;
}

ip_mreq membership(const Session& session) {
    ip_mreq request{};
    inet_pton(AF_INET, session.group, &request.imr_multiaddr);
    request.imr_interface.s_addr = htonl(INADDR_ANY);
    return request;
}

void join_group(const Session& session) {
    ip_mreq request = membership(session);
    trace_option(
        setsockopt(session.socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request),
        "IP_ADD_MEMBERSHIP");
}

void leave_group(const Session& session) {
    if (session.socket < 0) return;
    ip_mreq request = membership(session);
    trace_option(
        setsockopt(session.socket, IPPROTO_IP, IP_DROP_MEMBERSHIP, &request, sizeof request),
        "IP_DROP_MEMBERSHIP");
}

}  // namespace vx::mc

using namespace vx::mc;

int vx_mc_client_init(conf_handle* config) {
    Session* session = session_or_error("vx_mc_client_init");
    if (session == nullptr) return 0;
    if (config == nullptr) return invalid("configuration file");
    std::string address;
    int32_t ttl = 0;
    if (!get_text(config, MC_KEY_ADDRESS, &address) || !read_port(*session, config) ||
        !get_int(config, MC_KEY_TTL, &ttl) || !read_common(*session, config) ||
        !read_session_id(*session, config)) {
        return 0;
    }
    take_group(address, session->group);
    if (ttl < 1 || ttl > 255) ttl = 2;
    release(*session);
    if (!allocate_file(*session) || !open_socket(*session)) {
        release(*session);
        return 0;
    }
    join_group(*session);
    trace_option(setsockopt(session->socket, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl),
                 "IP_MULTICAST_TTL");
    if (!allocate_packet(*session, "vx_mc_client_init")) {
        release(*session);
        return 0;
    }
    return 1;
}

int vx_mc_send_file(conf_handle* config) {
    Session* session = session_or_error("vx_mc_send_file");
    if (session == nullptr) return 0;
    if (config == nullptr) return invalid("configuration file");
    if (session->socket < 0 || session->packet.empty() || session->file == GF_NO_HANDLE) {
        err_add_error(MC_ERR_SOCKET_START);
        return 0;
    }
    if (send_file(*session, config)) return 1;
    release(*session);
    return 0;
}

int vx_mc_end_of_data(void) {
    Session* session = session_or_error("vx_mc_end_of_data");
    if (session == nullptr) return 0;
    if (session->socket < 0 || session->packet.empty()) {
        err_add_error(MC_ERR_SEND);
        return 0;
    }
    control_datagram(*session, MC_SESSION_END, 0, 0);
    return send_repeated(*session, kControlRepeats * session->send_factor, 0) ? 1 : 0;
}

int vx_mc_client_close(void) {
    Session* session = mc_local_vars();
    if (session == nullptr) return 1;
    if (session->socket >= 0) shutdown(session->socket, SHUT_WR);
    release(*session);
    return 1;
}

int mcastreceiver(conf_handle* config) {
    Session* session = session_or_error("mcastreceiver");
    if (session == nullptr) return 0;
    if (config == nullptr) return invalid("configuration file");
    bool success = receive_files(*session, config);
    write_exit_file(config, success);
    return success ? 1 : 0;
}

void vx_mc_set_test_drop(int every) {
    Session* session = mc_local_vars();
    if (session != nullptr) session->test_drop = every;
}
