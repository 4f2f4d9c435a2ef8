// What the multicast sources share: the datagram header, the thread's
// session and the socket and settings helpers of both directions.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/conf.h"
#include "baselib/gen_files.h"
#include "baselib/multicast.h"
#include "byte_order.h"

namespace vx::mc {

using vx::bytes::get16;
using vx::bytes::get32;
using vx::bytes::put16;
using vx::bytes::put32;

constexpr int kBitMc = 24;      // VX_MC
constexpr int kBitMemory = 23;  // memory failures
inline constexpr char kDefaultGroup[] = "234.5.6.7";
constexpr int kControlRepeats = 5;
constexpr int kStartPauseMs = 50;
constexpr int kReceiveBufferBytes = 4 << 20;
constexpr mode_t kReceivedFileMode = 0644;
inline constexpr char kExitSuccess[] = "Multicast completed successfuly";

struct Header {
    uint32_t session = 0;
    uint16_t type = 0;
    uint16_t reserved = 0;
    uint32_t file = 0;
    uint32_t packet = 0;
    uint32_t packets = 0;
};

inline void encode(const Header& header, unsigned char* out) {
    put32(out, header.session);
    put16(out + 4, header.type);
    put16(out + 6, header.reserved);
    put32(out + 8, header.file);
    put32(out + 12, header.packet);
    put32(out + 16, header.packets);
}

inline Header decode(const unsigned char* in) {
    return Header{get32(in),     get16(in + 4),  get16(in + 6),
                  get32(in + 8), get32(in + 12), get32(in + 16)};
}

struct Session {
    std::string current_file;
    std::vector<unsigned char> packet;  // header + one packet of data
    int32_t length = MC_HEADER_SIZE;
    Header header;
    char group[16] = "234.5.6.7";
    uint16_t port = 8910;
    gf_handle file = GF_NO_HANDLE;
    int socket = -1;
    int32_t send_factor = 1;
    int32_t packet_size = 64512;
    bool sockets_started = false;
    int test_drop = 0;

    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    // The file table and the error stack are gone by now (they are torn
    // down first): only the socket is left to close.
    ~Session() {
        if (socket >= 0) close(socket);
    }
};

Session* session_or_error(const char* operation);

void close_socket(Session& session);

// Frees what a session holds; its settings stay.
void release(Session& session);

// The failed socket call's text, then the pair every network failure adds.
void network_error(int code, bool system_text = true);

bool get_int(conf_handle* config, int constant, int32_t* value);

bool get_text(conf_handle* config, int constant, std::string* value);

bool invalid(const char* what);

// Any text that is not an IPv4 multicast address gives the default group.
void take_group(const std::string& text, char (&group)[16]);

bool read_common(Session& session, conf_handle* config);

bool read_port(Session& session, conf_handle* config);

bool read_session_id(Session& session, conf_handle* config);

bool allocate_packet(Session& session, const char* operation);

bool allocate_file(Session& session);

void trace_option(int result, const char* what);

// Opens the UDP socket bound to the session's port on every local address.
bool open_socket(Session& session);

ip_mreq membership(const Session& session);

void join_group(const Session& session);

void leave_group(const Session& session);

// Sending (multicast_send.cpp).
void control_datagram(Session& session, uint16_t type, uint32_t file, uint32_t packets);

bool send_repeated(Session& session, int times, int pause_ms);

bool send_file(Session& session, conf_handle* config);

// Receiving (multicast_receive.cpp): runs a receiver on the session until
// the sender's session ends or the wait times out; the exit file tells the
// starter how it went.
bool receive_files(Session& session, conf_handle* config);
void write_exit_file(conf_handle* config, bool success);

}  // namespace vx::mc
