// Multicast sending: repeated passes over a file, control datagrams and
// progress written for whoever watches the sender.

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
#include "baselib/multicast.h"
#include "baselib/utilities.h"
#include "multicast_session.h"
#include "trace.h"

namespace vx::mc {

bool send_datagram(Session& session) {
    // The header is encoded again for each send, so callers change fields of session.header and
    // never the bytes in the buffer.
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
        // A short send sets no errno, so one is supplied for the system text that network_error()
        // adds.
        if (sent >= 0) errno = EMSGSIZE;
        network_error(MC_ERR_SEND);
        return false;
    }
}

// Only prepares the datagram; send_repeated() sends it. The buffer must already be allocated with
// room for the header, as the size subtraction below is unsigned.
void control_datagram(Session& session, uint16_t type, uint32_t file, uint32_t packets) {
    session.header.type = type;
    session.header.file = file;
    session.header.packet = 0;
    session.header.packets = packets;
    session.length = MC_HEADER_SIZE;
    std::memset(session.packet.data() + MC_HEADER_SIZE, 0, session.packet.size() - MC_HEADER_SIZE);
}

// Stops at the first failed send. The pause also follows the last repeat, which keeps the spacing
// to whatever is sent next.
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
    // Only the first pass can start in the middle. With a stored value of 40 it begins at packet
    // 40; the reset to 0 at the end makes the next pass, which reads the setting again, cover the
    // whole file.
    int32_t first = 0;
    if (!get_int(config, MC_KEY_LAST_SENT_PACKET, &first)) return false;
    if (first < 0) first = 0;
    if (!gf_set_file_position(session.file, first)) return false;
    // The file number and packet count are still those that control_datagram() set for the start
    // datagram; only type and packet number change here.
    session.header.type = MC_DATA;
    for (uint32_t packet = static_cast<uint32_t>(first);; ++packet) {
        int count = 0;
        if (!gf_read_file(session.file, session.packet.data() + MC_HEADER_SIZE, session.packet_size,
                          &count)) {
            return false;
        }
        if (count == 0) break;
        session.header.packet = packet;
        // The last packet is usually shorter, and the receiver derives its data size from the
        // datagram's length alone.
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
    // With a packet size of 64512, a file of 100000 bytes gives 1 + 1 = 2 packets. An exact
    // multiple such as 129024 announces 3 though only 2 carry data, and an empty file announces 1.
    // The count is therefore an upper bound, and receivers can't wait for the last number.
    long long count = std::strtoll(size_text, nullptr, 10) / session.packet_size + 1;
    if (count > UINT32_MAX) return invalid("Source File");  // packet numbers are 32-bit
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
    // The start datagram is prepared but not yet sent: the pause separates it from whatever went
    // out before.
    std_os_sleep(kStartPauseMs);
    if (!send_repeated(session, kControlRepeats, interval)) return false;
    // Nothing is acknowledged, so repeating the file is the only cure for lost packets. The
    // receiver writes by packet number, so a repeated packet lands in the same place. A factor of
    // zero or less sends only the control datagrams.
    for (int pass = 0; pass < session.send_factor; ++pass) {
        if (!send_pass(session, config, interval)) return false;
    }
    // The passes have changed type, packet number and length, so the control datagram must be
    // built anew.
    control_datagram(session, MC_FILE_END, static_cast<uint32_t>(number), packets);
    if (!send_repeated(session, kControlRepeats, interval)) return false;
    return gf_close_file(session.file) != 0;
}

}  // namespace vx::mc
