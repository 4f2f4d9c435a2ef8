// Multicast receiving: the wanted files, kept only from trusted datagrams,
// and the exit file for the starter.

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
#include "platform/rewrite.h"
#include "trace.h"

namespace vx::mc {
namespace {

// The files this receiver wants: "Target Indexes" and, at the same
// positions, the local names of "Target Files List".
struct Wanted {
    // The two lists are matched by position alone. Nothing here checks that they have the same
    // length; start_file() does that when it looks up a name.
    std::vector<int32_t> indexes;
    std::vector<std::string> names;

    // Both settings may come back null with success: the lists then stay empty, position() finds
    // nothing and each file of the session is skipped. The names end at the first null pointer, as
    // the list carries no count.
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
        // Datagrams carry the file number unsigned, so the configured value is compared after a
        // cast: an index of -1 matches file 4294967295. If an index occurs twice, the first one
        // decides the name.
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
        // The group has to be left before release(), which gives up what the session holds, the
        // socket included.
        leave_group(s_);
        release(s_);
        // debug_file_ is set only on the path that also pushes the mask, so this pop always has
        // its push.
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
    // In seconds; wait_readable() turns it into milliseconds.
    int32_t timeout_ = 180;
    // The current file.
    int64_t current_ = -1;
    // The packet count announced for the current file. Data that names the same file with another
    // count is ignored.
    uint32_t packets_ = 0;
    // While true, the current file's data and end datagrams are ignored. start_file() clears it
    // when another file begins.
    bool skipped_ = false;
    // True from a successful gf_create_file() until close_file(), which makes closing twice
    // harmless.
    bool open_ = false;
    // The test hook's view of the first pass.
    bool first_pass_ = true;
    // 64 bits wide, so that -1 lies below packet number 0 and the first packet always counts as
    // new.
    int64_t last_packet_ = -1;
    int data_seen_ = 0;
};

bool Receiver::open_debug_file() {
    std::string directory;
    if (!get_text(config_, MC_KEY_DEBUG_FILE, &directory)) return false;
    // An empty directory means that no log is wanted, which is a success. Nothing is pushed then,
    // and the destructor has nothing to undo.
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
    // A mask that can't be read is no failure: the log then runs with the cleared mask.
    if (get_text(config_, MC_KEY_DEBUG_MASK, &mask)) dbg_set_debug_mask_string(mask.c_str());
    return true;
}

bool Receiver::set_up() {
    // The first failing step stops the chain, and the order matters: the file handle must exist
    // before its packet size, flags and protection are set, and the port must be known before
    // open_socket() binds to it.
    if (!read_common(s_, config_) || !open_debug_file() || !read_session_id(s_, config_) ||
        !read_port(s_, config_) || !wanted_.read(config_) || !allocate_file(s_) ||
        !gf_set_file_packet_size(s_.file, s_.packet_size) ||
        !gf_set_file_open_flags(s_.file, GF_OPEN_CREATE | GF_OPEN_MAKE_WRITABLE) ||
        !gf_set_file_protection(s_.file, kReceivedFileMode) || !open_socket(s_)) {
        return false;
    }
    int bytes = kReceiveBufferBytes;
    // The result is only traced. If the system refuses the larger buffer, receiving goes on with
    // the one it has.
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
    // The product is capped to fit poll's int: 180 gives 180000, while 3000000 seconds would
    // overflow and becomes INT32_MAX. Zero or a negative setting gives 0, so poll() only looks for
    // a datagram that is already waiting.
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
            // With MSG_TRUNC recv() returns the datagram's full length even when the buffer was
            // too small. Without it a cut datagram would look like a whole one and pass the size
            // check below.
            length = recv(s_.socket, s_.packet.data(), s_.packet.size(), MSG_TRUNC);
        } while (length < 0 && errno == EINTR);
        if (length <= 0) {
            // An empty datagram is no failed call, so errno says nothing about it and the system
            // text is left out.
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
        // Other sessions may use the same group and port; their datagrams are dropped before they
        // can change the current file.
        if (header.session != s_.header.session) continue;
        s_.length = static_cast<int32_t>(length);
        // Success means that the sender's end datagram came, not that each wanted file did.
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
    // One file handle serves all files in turn, so the previous file must be closed before the
    // handle gets a new name.
    close_file();
    s_.header = header;
    current_ = header.file;
    packets_ = header.packets;
    skipped_ = false;
    first_pass_ = true;
    last_packet_ = -1;
    data_seen_ = 0;
    long position = wanted_.position(header.file);
    // An unwanted file still becomes the current one. Its repeated start datagrams are then
    // recognised in handle(), and its data is dropped without another search.
    if (position < 0) {
        skipped_ = true;
        vx_trace(kBitMc, "mcastreceiver : file %u is not wanted\n", header.file);
        return true;
    }
    // With three indexes and two names, position 2 has no name to write to, and the lookup must
    // not go past the list.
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
    // With test_drop at 3, the third, sixth and ninth packets seen in the first pass are lost on
    // purpose, and a later pass has to fill the gaps.
    if (s_.test_drop <= 0 || !first_pass_) return false;
    // Numbers rise within a pass, so one that does not rise marks the next pass. From then on
    // nothing is dropped until start_file() resets the state.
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
    // Joining late is accepted only near the beginning, as the packets already missed can come
    // only from a later pass. Of 100 packets, number 16 still joins (100 / 16 = 6) and number 17
    // does not (100 / 17 = 5). Files of up to five packets are never joined this way. The test for
    // zero guards the division.
    if ((packet != 0 && header.packets / packet < 6) || header.packets <= 5) {
        close_file();
        s_.header = header;
        current_ = header.file;
        packets_ = header.packets;
        // As the file is now current, a late start datagram counts as a repeat: the skip holds
        // until another file begins.
        skipped_ = true;
        vx_trace(kBitMc, "mcastreceiver : file %u joined at packet %u of %u, skipped\n",
                 header.file, packet, header.packets);
        return true;
    }
    if (!start_file(header)) return false;
    if (skipped_) return true;
    // This packet goes straight to write_data(), so it is entered by hand in the counters that
    // start_file() has just reset.
    last_packet_ = header.packet;
    data_seen_ = 1;
    return write_data(header, length);
}

bool Receiver::write_data(const Header& header, int length) {
    if (!open_) {
        err_add_error(GF_ERR_NOTACTIVE, s_.current_file.c_str());
        return false;
    }
    // Packet numbers are unsigned 32-bit: the position stays 64-bit, so a
    // number past 2^31 is a seek like any other.
    return gf_set_file_position(s_.file, int64_t{header.packet}) &&
           gf_write_file(s_.file, s_.packet.data() + MC_HEADER_SIZE, length - MC_HEADER_SIZE);
}

}  // namespace

// The receiver's destructor runs before the caller gets the result: by then the group is left and
// the session released.
bool receive_files(Session& session, conf_handle* config) {
    Receiver receiver(session, config);
    return receiver.run();
}

// The exit file goes through a temporary name, so the starter never reads
// half of it.
void write_exit_file(conf_handle* config, bool success) {
    std::string directory;
    if (!get_text(config, MC_KEY_EXIT_FILE, &directory) || directory.empty()) {
        vx_trace(kBitMc, "mcastreceiver : no exit file\n");
        return;
    }
    // On failure the message comes from the error stack, so this must run before the errors are
    // cleared.
    std::string text =
        "Status From Multicast Server = " + std::to_string(success ? 1 : 0) +
        "\nExit Message From Multicast Server = " + (success ? kExitSuccess : err_get_error_msg()) +
        "\n";
    std::string path = directory + "/" + MC_EXIT_FILE_NAME;
    vx::platform::RewriteFacts facts;
    facts.mode = 0644;
    facts.keep_replaced = false;
    // The function returns nothing; a failed write shows only on the error stack.
    if (vx::platform::rewrite_file(path, text.data(), text.size(), facts)) return;
    err_add_system_error(1);
    err_add_error(ERR_GEN_GENERAL, "Failed to open exit file");
}

}  // namespace vx::mc
