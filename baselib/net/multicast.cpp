// Multicast of files over UDP.
//
// Each thread has one session: the sender's settings, socket, packet buffer
// and file handle, and the receiver's while mcastreceiver runs. Datagrams
// are a 20-byte big-endian header and, for data, up to a packet of bytes.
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
#include "trace.h"

namespace {

constexpr int kBitMc = 24;      // VX_MC
constexpr int kBitMemory = 23;  // memory failures
constexpr char kDefaultGroup[] = "234.5.6.7";
constexpr int kControlRepeats = 5;
constexpr int kStartPauseMs = 50;
constexpr int kReceiveBufferBytes = 4 << 20;
constexpr mode_t kReceivedFileMode = 0644;
constexpr char kExitSuccess[] = "Multicast completed successfuly";

struct Header {
    uint32_t session = 0;
    uint16_t type = 0;
    uint16_t reserved = 0;
    uint32_t file = 0;
    uint32_t packet = 0;
    uint32_t packets = 0;
};

void put16(unsigned char* at, uint16_t value) {
    at[0] = static_cast<unsigned char>(value >> 8);
    at[1] = static_cast<unsigned char>(value);
}

void put32(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

uint16_t get16(const unsigned char* at) {
    return static_cast<uint16_t>((at[0] << 8) | at[1]);
}

uint32_t get32(const unsigned char* at) {
    return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

void encode(const Header& header, unsigned char* out) {
    put32(out, header.session);
    put16(out + 4, header.type);
    put16(out + 6, header.reserved);
    put32(out + 8, header.file);
    put32(out + 12, header.packet);
    put32(out + 16, header.packets);
}

Header decode(const unsigned char* in) {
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

}  // namespace

VX_MODULE_FRAME(mc, Session, vx::kSlotMulticast)

namespace {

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
void network_error(int code, bool system_text = true) {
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

// ---- sending ----

bool send_datagram(Session& session) {
    encode(session.header, session.packet.data());
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(session.port);
    inet_pton(AF_INET, session.group, &target.sin_addr);
    for (;;) {
        ssize_t sent =
            sendto(session.socket, session.packet.data(), static_cast<size_t>(session.length), 0,
                   reinterpret_cast<sockaddr*>(&target), sizeof target);
        if (sent == session.length) return true;
        if (sent < 0 && errno == EINTR) continue;
        if (sent >= 0) errno = EMSGSIZE;
        network_error(MC_ERR_SEND);
        return false;
    }
}

void control_datagram(Session& session, uint16_t type, uint32_t file, uint32_t packets) {
    session.header.type = type;
    session.header.file = file;
    session.header.packet = 0;
    session.header.packets = packets;
    session.length = MC_HEADER_SIZE;
    std::memset(session.packet.data() + MC_HEADER_SIZE, 0, session.packet.size() - MC_HEADER_SIZE);
}

bool send_repeated(Session& session, int times, int pause_ms) {
    for (int i = 0; i < times; ++i) {
        if (!send_datagram(session)) return false;
        if (pause_ms > 0) std_os_sleep(pause_ms);
    }
    return true;
}

// Progress for whoever watches the sender: the configuration is written to
// "CF Name". A failure there does not stop the transfer.
void write_progress(conf_handle* config) {
    std::string name;
    if (!get_text(config, MC_KEY_CF_NAME, &name) || name.empty()) return;
    if (!conf_write(config, name.c_str())) {
        vx_trace(kBitMc, "vx_mc_send_file : failed to write <%s>: %s\n", name.c_str(),
                 err_get_error_msg());
    }
}

bool send_pass(Session& session, conf_handle* config, int interval) {
    int32_t first = 0;
    if (!get_int(config, MC_KEY_LAST_SENT_PACKET, &first)) return false;
    if (first < 0) first = 0;
    if (!gf_set_file_position(session.file, first)) return false;
    session.header.type = MC_DATA;
    for (uint32_t packet = static_cast<uint32_t>(first);; ++packet) {
        int count = 0;
        if (!gf_read_file(session.file, session.packet.data() + MC_HEADER_SIZE, session.packet_size,
                          &count)) {
            return false;
        }
        if (count == 0) break;
        session.header.packet = packet;
        session.length = MC_HEADER_SIZE + count;
        if (!send_datagram(session)) return false;
        if (interval > 0) std_os_sleep(interval);
        if ((packet + 1) % 8 == 0) write_progress(config);
    }
    conf_set_int_field_by_const(config, MC_KEY_LAST_SENT_PACKET, 0);
    write_progress(config);
    return true;
}

bool open_source(Session& session, conf_handle* config, uint32_t* packets) {
    std::string source;
    if (!get_text(config, MC_KEY_SOURCE_FILE, &source)) return false;
    if (!gf_file_exist_no_error(source.c_str()) || gf_is_dir(source.c_str())) {
        err_add_error(MC_ERR_FNEXIST, source.c_str());
        return false;
    }
    char size_text[GF_SIZE_TEXT_SIZE] = {};
    if (!gf_get_plain_file_size(source.c_str(), size_text)) return false;
    long long count = std::strtoll(size_text, nullptr, 10) / session.packet_size + 1;
    if (count > INT32_MAX) return invalid("Source File");
    *packets = static_cast<uint32_t>(count);
    session.current_file = source;
    return gf_set_file_name(session.file, source.c_str()) &&
           gf_set_file_open_flags(session.file, GF_OPEN_READ) &&
           gf_set_file_packet_size(session.file, session.packet_size) && gf_open_file(session.file);
}

bool send_file(Session& session, conf_handle* config) {
    int32_t interval = 0;
    int32_t number = 0;
    uint32_t packets = 0;
    if (!get_int(config, MC_KEY_SEND_INTERVAL, &interval) ||
        !get_int(config, MC_KEY_FILE_SEQUENCE_NUMBER, &number) ||
        !open_source(session, config, &packets)) {
        return false;
    }
    vx_trace(kBitMc, "vx_mc_send_file : file %d <%s>, %u packets\n", number,
             session.current_file.c_str(), packets);
    control_datagram(session, MC_FILE_START, static_cast<uint32_t>(number), packets);
    std_os_sleep(kStartPauseMs);
    if (!send_repeated(session, kControlRepeats, interval)) return false;
    for (int pass = 0; pass < session.send_factor; ++pass) {
        if (!send_pass(session, config, interval)) return false;
    }
    control_datagram(session, MC_FILE_END, static_cast<uint32_t>(number), packets);
    if (!send_repeated(session, kControlRepeats, interval)) return false;
    return gf_close_file(session.file) != 0;
}

// ---- receiving ----

// The files this receiver wants: "Target Indexes" and, at the same
// positions, the local names of "Target Files List".
struct Wanted {
    std::vector<int32_t> indexes;
    std::vector<std::string> names;

    bool read(conf_handle* config) {
        int32_t* array = nullptr;
        int32_t count = 0;
        char** list = nullptr;
        if (!conf_get_ml_int_field_by_const(config, MC_KEY_TARGET_INDEXES, &array, &count) ||
            !conf_get_ml_string_field_by_const(config, MC_KEY_TARGET_FILES_LIST, &list)) {
            return false;
        }
        try {
            if (array != nullptr) indexes.assign(array, array + count);
            for (char** name = list; name != nullptr && *name != nullptr; ++name) {
                names.emplace_back(*name);
            }
        } catch (const std::bad_alloc&) {
            err_add_error(MC_ERR_MALLOC);
            return false;
        }
        return true;
    }

    // The position of a wanted file's number, or -1.
    long position(uint32_t number) const {
        for (size_t i = 0; i < indexes.size(); ++i) {
            if (static_cast<uint32_t>(indexes[i]) == number) return static_cast<long>(i);
        }
        return -1;
    }
};

class Receiver {
  public:
    Receiver(Session& session, conf_handle* config) : s_(session), config_(config) {}
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() {
        leave_group(s_);
        release(s_);
        if (debug_file_ != nullptr) {
            dbg_close_debug_output();
            dbg_pop_debug_mask();
        }
    }

    bool run() {
        bool success = set_up() && listen();
        vx_trace(kBitMc, "mcastreceiver : session ended %s\n",
                 success ? "successfully" : "in failure");
        return success;
    }

  private:
    bool set_up();
    bool open_debug_file();
    bool listen();
    bool wait_readable();
    bool handle(const Header& header, int length);
    bool start_file(const Header& header);
    bool data(const Header& header, int length);
    bool write_data(const Header& header, int length);
    bool dropped_for_test(const Header& header);
    void close_file();

    Session& s_;
    conf_handle* config_;
    FILE* debug_file_ = nullptr;
    Wanted wanted_;
    int32_t timeout_ = 180;
    // The current file.
    int64_t current_ = -1;
    uint32_t packets_ = 0;
    bool skipped_ = false;
    bool open_ = false;
    // The test hook's view of the first pass.
    bool first_pass_ = true;
    int64_t last_packet_ = -1;
    int data_seen_ = 0;
};

bool Receiver::open_debug_file() {
    std::string directory;
    if (!get_text(config_, MC_KEY_DEBUG_FILE, &directory)) return false;
    if (directory.empty()) return true;
    std::string path = directory + "/" + MC_DEBUG_FILE_NAME;
    debug_file_ = gf_fopen(path.c_str(), "a");
    if (debug_file_ == nullptr) {
        err_add_system_error(1);
        err_add_error(ERR_GEN_GENERAL, "Failed to open debug file");
        return false;
    }
    dbg_init_debug("VX_MC");
    dbg_set_debug_output(debug_file_);
    // The session's mask lasts as long as its log; the thread gets its own back.
    dbg_push_debug_mask();
    dbg_clear_debug_mask();
    std::string mask;
    if (get_text(config_, MC_KEY_DEBUG_MASK, &mask)) dbg_set_debug_mask_string(mask.c_str());
    return true;
}

bool Receiver::set_up() {
    if (!read_common(s_, config_) || !open_debug_file() || !read_session_id(s_, config_) ||
        !read_port(s_, config_) || !wanted_.read(config_) || !allocate_file(s_) ||
        !gf_set_file_packet_size(s_.file, s_.packet_size) ||
        !gf_set_file_open_flags(s_.file, GF_OPEN_CREATE | GF_OPEN_MAKE_WRITABLE) ||
        !gf_set_file_protection(s_.file, kReceivedFileMode) || !open_socket(s_)) {
        return false;
    }
    int bytes = kReceiveBufferBytes;
    trace_option(setsockopt(s_.socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes), "SO_RCVBUF");
    std::string address;
    if (!get_text(config_, MC_KEY_ADDRESS, &address)) return false;
    take_group(address, s_.group);
    join_group(s_);
    if (!get_int(config_, MC_KEY_SERVER_TIMEOUT, &timeout_)) return false;
    return allocate_packet(s_, "mcastreceiver");
}

bool Receiver::wait_readable() {
    pollfd entry{s_.socket, POLLIN, 0};
    int wait_ms = timeout_ > 0 ? (timeout_ > INT32_MAX / 1000 ? INT32_MAX : timeout_ * 1000) : 0;
    for (;;) {
        int ready = poll(&entry, 1, wait_ms);
        if (ready > 0) return true;
        if (ready == 0) {
            err_add_error(MC_ERR_RECV_TIMEOUT);
            return false;
        }
        if (errno != EINTR) {
            network_error(MC_ERR_RECV);
            return false;
        }
    }
}

bool Receiver::listen() {
    for (;;) {
        std::memset(s_.packet.data(), 0, s_.packet.size());
        if (!wait_readable()) return false;
        ssize_t length;
        do {
            length = recv(s_.socket, s_.packet.data(), s_.packet.size(), MSG_TRUNC);
        } while (length < 0 && errno == EINTR);
        if (length <= 0) {
            network_error(MC_ERR_RECV, length < 0);
            return false;
        }
        if (length < MC_HEADER_SIZE) {
            network_error(MC_ERR_BUFFER, false);
            return false;
        }
        if (static_cast<size_t>(length) > s_.packet.size()) {
            vx_trace(kBitMc, "mcastreceiver : datagram of %zd bytes ignored\n", length);
            continue;
        }
        Header header = decode(s_.packet.data());
        if (header.session != s_.header.session) continue;
        s_.length = static_cast<int32_t>(length);
        if (header.type == MC_SESSION_END) break;
        if (!handle(header, static_cast<int>(length))) return false;
    }
    s_.header.type = MC_SESSION_END;
    return true;
}

bool Receiver::handle(const Header& header, int length) {
    switch (header.type) {
        case MC_FILE_START:
            if (header.file == current_) return true;  // a repeat
            return start_file(header);
        case MC_DATA:
            return data(header, length);
        case MC_FILE_END:
            // Only the current file's end closes it: a late repeat of an
            // earlier file's end must not cut the file now being received.
            if (header.file == current_ && !skipped_) close_file();
            return true;
        default:
            vx_trace(kBitMc, "mcastreceiver : datagram of unknown type %u ignored\n", header.type);
            return true;
    }
}

void Receiver::close_file() {
    if (open_) gf_close_file(s_.file);
    open_ = false;
}

// Makes the header's file the current one and decides whether it is wanted.
bool Receiver::start_file(const Header& header) {
    close_file();
    s_.header = header;
    current_ = header.file;
    packets_ = header.packets;
    skipped_ = false;
    first_pass_ = true;
    last_packet_ = -1;
    data_seen_ = 0;
    long position = wanted_.position(header.file);
    if (position < 0) {
        skipped_ = true;
        vx_trace(kBitMc, "mcastreceiver : file %u is not wanted\n", header.file);
        return true;
    }
    if (static_cast<size_t>(position) >= wanted_.names.size()) return invalid("Target Files List");
    s_.current_file = wanted_.names[static_cast<size_t>(position)];
    vx_trace(kBitMc, "mcastreceiver : receiving file %u into <%s>\n", header.file,
             s_.current_file.c_str());
    if (!gf_set_file_name(s_.file, s_.current_file.c_str()) || !gf_create_file(s_.file)) {
        return false;
    }
    open_ = true;
    return true;
}

bool Receiver::dropped_for_test(const Header& header) {
    if (s_.test_drop <= 0 || !first_pass_) return false;
    if (static_cast<int64_t>(header.packet) <= last_packet_) {
        first_pass_ = false;  // the sender began its next pass
        return false;
    }
    last_packet_ = header.packet;
    return ++data_seen_ % s_.test_drop == 0;
}

bool Receiver::data(const Header& header, int length) {
    // Only packets inside the announced count, carrying data, are taken.
    if (header.packet >= header.packets || length <= MC_HEADER_SIZE) return true;
    if (header.file == current_) {
        if (skipped_ || header.packets != packets_) return true;
        if (dropped_for_test(header)) return true;
        return write_data(header, length);
    }
    // The start of this file was missed.
    uint32_t packet = header.packet;
    if ((packet != 0 && header.packets / packet < 6) || header.packets <= 5) {
        close_file();
        s_.header = header;
        current_ = header.file;
        packets_ = header.packets;
        skipped_ = true;
        vx_trace(kBitMc, "mcastreceiver : file %u joined at packet %u of %u, skipped\n",
                 header.file, packet, header.packets);
        return true;
    }
    if (!start_file(header)) return false;
    if (skipped_) return true;
    last_packet_ = header.packet;
    data_seen_ = 1;
    return write_data(header, length);
}

bool Receiver::write_data(const Header& header, int length) {
    if (!open_) {
        err_add_error(GF_ERR_NOTACTIVE, s_.current_file.c_str());
        return false;
    }
    return gf_set_file_position(s_.file, static_cast<int>(header.packet)) &&
           gf_write_file(s_.file, s_.packet.data() + MC_HEADER_SIZE, length - MC_HEADER_SIZE);
}

// The exit file goes through a temporary name, so the starter never reads
// half of it.
void write_exit_file(conf_handle* config, bool success) {
    std::string directory;
    if (!get_text(config, MC_KEY_EXIT_FILE, &directory) || directory.empty()) {
        vx_trace(kBitMc, "mcastreceiver : no exit file\n");
        return;
    }
    std::string text =
        "Status From Multicast Server = " + std::to_string(success ? 1 : 0) +
        "\nExit Message From Multicast Server = " + (success ? kExitSuccess : err_get_error_msg()) +
        "\n";
    std::string path = directory + "/" + MC_EXIT_FILE_NAME;
    std::string temp = path + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    bool written = fd >= 0 && fchmod(fd, 0644) == 0 &&
                   write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                   fsync(fd) == 0;
    int saved = errno;
    if (fd >= 0) close(fd);
    if (written && rename(temp.c_str(), path.c_str()) == 0) return;
    if (written) saved = errno;
    if (fd >= 0) unlink(temp.c_str());
    errno = saved;
    err_add_system_error(1);
    err_add_error(ERR_GEN_GENERAL, "Failed to open exit file");
}

}  // namespace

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
    bool success;
    {
        Receiver receiver(*session, config);
        success = receiver.run();
    }
    write_exit_file(config, success);
    return success ? 1 : 0;
}

void vx_mc_set_test_drop(int every) {
    Session* session = mc_local_vars();
    if (session != nullptr) session->test_drop = every;
}
