// The sending side of the acknowledgement window, and send_data.
#include "transfer/snd_data.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "baselib.h"
#include "core/block_crc.h"
#include "core/cli_acc.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "core/std_acc.h"
#include "core/verify.h"
#include "frame/module_frame.h"
#include "images/zlw.h"
#include "local/con_file.h"
#include "local/files.h"
#include "local/report.h"
#include "session/protocol.h"
#include "session/zl_sec.h"
#include "transfer/model.h"
#include "wire/band.h"
#include "wire/buffers.h"
#include "wire/compress.h"
#include "wire/messages.h"
#include "wire/network.h"

namespace {

using namespace zl;

struct SendState {
    unsigned char* answer_buffer = nullptr;
    bool nack_received = false;
    int pause = 0;
    int last_ack = 0;
    std::deque<unsigned long long> list;
    int window = 3;
};

ZL_MODULE_FRAME(sd, SendState)

SendState& st() {
    static thread_local SendState fallback;
    SendState* s = sd_local_vars();
    return s != nullptr ? *s : fallback;
}

bool older_peer() {
    return !m_partner_has_feature(kFeatSyncAcks);
}

void save_context_kind1() {
    pr_update_context(1);
}

// The synchronous acknowledgement in the middle of the data. Returns false
// when the file must end.
bool query_ack(int assumed) {
    SendState& s = st();
    new_dbg_str(ZLMASTER, "send_data() -going to QUERY_ACK in the middle \n");
    if (older_peer()) net_set_acks_expected(false);
    send_QUERY_ACK();
    if (!get_protocol_msg(kMsgAckAns, s.answer_buffer)) {
        check_error(kOperationError, 2, 1);
        return false;
    }
    ack_handler(msg_records().ack_number);
    if (s.nack_received) {
        nack_handler();
        return false;
    }
    if (con_get_position() != assumed) {
        new_dbg_str(ZLMASTER, "send_data() -pos is %d, assumed pos is %d\n", con_get_position(),
                    assumed);
        check_error(kNetworkError, 0, kNetAckMissing);
        return false;
    }
    if (older_peer()) net_set_acks_expected(true);
    return true;
}

// Whether the acknowledgement of the oldest packet in the list is sure to
// come without asking for it: the partner sends acknowledgements as
// messages, at least one for every window's worth of packets.
bool acks_come_unasked(const SendState& s) {
    return !older_peer() && net_get_ack_interval() >= 1 && net_get_ack_interval() <= s.window;
}

// Takes the acknowledgements that are waiting, then waits for those that
// are due until at most `allowed` packets are unacknowledged or a NACK has
// come. Returns false when the slave's messages stop.
bool wait_for_acks(SendState& s, size_t allowed) {
    unsigned char* buffer = bu_net_buf(nullptr);
    read_slave_messages(1);
    while (!s.nack_received && s.list.size() > allowed) {
        if (!get_slave_msg(kMsgAnyCode, buffer)) {
            check_error(kOperationError, 2, 1);
            return false;
        }
        handle_slave_messages(buffer);
    }
    return true;
}

// Acknowledgements read while an answer is awaited go to `sink` for the
// scope's life.
struct AckSinkScope {
    explicit AckSinkScope(AckSink sink) { msg_set_ack_sink(sink); }
    ~AckSinkScope() { msg_set_ack_sink(nullptr); }
    AckSinkScope(const AckSinkScope&) = delete;
    AckSinkScope& operator=(const AckSinkScope&) = delete;
};

// Keeps the unacknowledged packets within the window. Acknowledgements
// already waiting are taken first; while the list is still too long, the
// next one is waited for as it comes, so that the slave keeps writing the
// packets it holds while the master goes on reading and checksumming
// (asking with QUERY_ACK instead empties the slave's queue before the
// next packet leaves, and the two sides take turns). The synchronous
// question stays for partners whose acknowledgements cannot be counted on.
// Returns false when the file must end.
bool keep_window(SendState& s, int assumed) {
    if (s.list.size() <= static_cast<size_t>(s.window)) return true;
    if (acks_come_unasked(s)) return wait_for_acks(s, static_cast<size_t>(s.window));
    return query_ack(assumed);
}

}  // namespace

namespace zl {

int ack_handler(int number) {
    SendState& s = st();
    if (number == 0) {
        new_dbg_str(ZLMASTER, "ack_handler() - NACK received \n");
        s.nack_received = true;
        save_context_kind1();
        return 1;
    }
    int diff = 0;
    if (!older_peer()) {
        diff = number - s.last_ack;
    } else if (number <= s.last_ack) {
        diff = number == s.last_ack ? 0 : number - s.last_ack + 255;
    } else {
        diff = number - s.last_ack;
    }
    if (diff < 0 || static_cast<size_t>(diff) > s.list.size()) {
        save_context_kind1();
        check_error(kNetworkError, 0, kNetAckMissing);
        return 0;
    }
    con_set_position(con_get_position() + diff);
    for (int i = 0; i < diff; ++i) {
        unsigned long long bytes = s.list.front();
        con_add_compressed_size(std::to_string(bytes).c_str());
        band_add_acc_volume(static_cast<long long>(bytes));
        s.list.pop_front();
    }
    band_calc_next_interval();
    s.last_ack = number;
    new_dbg_str(ZLMASTER, "ack_handler() - position updated to %d \n", con_get_position());
    save_context_kind1();
    return 1;
}

int nack_handler() {
    SendState& s = st();
    send_QUERY_NACK();
    if (!get_protocol_msg(kMsgNackAns,
                          s.answer_buffer != nullptr ? s.answer_buffer : bu_net_buf(nullptr))) {
        check_error(kOperationError, 2, 1);
        return 0;
    }
    const Records& r = msg_records();
    new_dbg_str(ZLMASTER, "nack_handler() - cat - %d , err - %d \n", r.nack_category, r.nack_code);
    check_error(r.nack_category, 2, r.nack_code);
    return 1;
}

void recv_ack() {
    int byte = net_read_oob_byte();
    if (byte < 0) return;
    if (net_acks_expected()) {
        new_dbg_str(ZLMASTER, "recv_ack() - handle lv->ack number %d \n", byte);
        ack_handler(byte);
    } else {
        new_dbg_str(ZLMASTER, "Unexpected lv->ack no: %d\n", byte);
    }
}

void net_clear_ack_stack() {
    int byte;
    while ((byte = net_read_oob_byte()) >= 0)
        new_dbg_str(ZLMASTER, "net_clear_ack_stack() - lv->ack %d was waiting in stack\n", byte);
}

int read_slave_messages(int handle) {
    unsigned char* buffer = bu_net_buf(nullptr);
    while (peeking()) {
        if (!get_slave_msg(kMsgAnyCode, buffer)) {
            std::printf("********** SLAVE MSG ERROR **********");
            return 0;
        }
        if (handle) handle_slave_messages(buffer);
    }
    return 1;
}

void handle_slave_messages(const unsigned char* frame) {
    if (frame[5] != kClassAck) {
        new_dbg_str(ZLMASTER,
                    "handle_slave_messages() - received a non expected message from slave\n");
        return;
    }
    if (frame[4] == kMsgAck) {
        int number = msg_records().ack_number;
        new_dbg_str(ZLMASTER, "master() - got ack number %d from slave\n", number);
        ack_handler(number);
    } else if (frame[4] == kMsgNack) {
        new_dbg_str(ZLMASTER, "master() - got nack from slave\n");
        ack_handler(0);
    }
}

void acc_add(const std::string& text) {
    st().list.push_back(std::strtoull(text.c_str(), nullptr, 10));
}

std::string acc_get_current_compressed_size() {
    SendState& s = st();
    return s.list.empty() ? std::string() : std::to_string(s.list.front());
}

void acc_delete_first_element() {
    SendState& s = st();
    if (!s.list.empty()) s.list.pop_front();
}

void acc_reset() {
    st().list.clear();
}

void sd_set_pause(int seconds) {
    st().pause = seconds;
}

void sd_set_window_size(int size) {
    new_dbg_str(ZLMASTER, "xferengine_go_ahead() - setting max window size to %d\n", size);
    st().window = size > 0 ? size : 3;
}

int sd_get_window_size() {
    return st().window;
}

void sd_reset_last_ack() {
    st().last_ack = 0;
}

bool sd_nack_received() {
    return st().nack_received;
}

int send_data() {
    SendState& s = st();
    s.answer_buffer = bu_compressed_buf(nullptr);
    s.nack_received = false;
    acc_reset();
    s.last_ack = 0;
    band_start();
    band();
    if (older_peer()) net_set_acks_expected(true);
    con_set_recover_status(kRsSendingData);
    pr_update_context(2);
    int assumed = con_get_position();
    const int start_position = assumed;
    compress_use_configured_method();
    if (compress_name_has_suffix(con_source_name().c_str()))
        compress_set_current_method(kMethodStored);
    bool encrypt = zls_get_line_encryption_required() != 0;
    int flags = verify_get() | (encrypt ? kVerifyCrc : 0);
    bool checks = (flags & kVerifyCrc) != 0;
    int table_size = model_table_size();
    int range_start = assumed;
    int range_end = assumed + table_size - 1;
    std::vector<uint32_t> table;
    bool model = model_in_use() != 0;
    if (model) send_calc_n_to_m_crc(range_start, range_end);
    unsigned char* block = bu_data_buf(nullptr);
    unsigned char* compressed = bu_compressed_buf(nullptr);
    // Enciphered blocks get a buffer of their own: the network buffer takes
    // the slave's acknowledgements while the block waits to be sent.
    static thread_local std::vector<unsigned char> cipher_buffer(kWorkBufferSize + 64);
    unsigned char* enciphered = cipher_buffer.data();
    // The answer buffer must not be the buffer the block is compressed into.
    s.answer_buffer = bu_model_crc_buf(nullptr);
    bool first_packet = true;
    bool side_command = m_get_side() == kSideCommand;
    // A block that goes stored is read straight behind its method byte,
    // sparing a copy of every block.
    if (compress_get_current_method() == kMethodStored) block = compressed + 1;
    for (;;) {
        int length = files_read_rec(block);
        if (length <= 0 || s.nack_received) break;
        if (length < kBlockSize) {
            unsigned long long expected = static_cast<unsigned long long>(assumed) * kBlockSize +
                                          static_cast<unsigned>(length);
            if (std::strtoull(con_get_file_size().c_str(), nullptr, 10) != expected)
                con_set_file_size(std::to_string(expected).c_str());
        }
        if (model && assumed == range_start) {
            if (older_peer()) net_set_acks_expected(false);
            send_QUERY_N_TO_M_CRC(range_start, range_end);
            // The acknowledgements that come ahead of the table are taken:
            // the last of them may be the last one due before the window
            // fills, and passing it over would leave both sides waiting.
            AckSinkScope taking(handle_slave_messages);
            if (!get_protocol_msg(kMsgNToMCrc, s.answer_buffer)) {
                check_error(kOperationError, 2, 1);
                return -1;
            }
            table = msg_records().n_table;
            range_end = range_start + static_cast<int>(table.size()) - 1;
            if (older_peer()) net_set_acks_expected(true);
        }
        int32_t pre_crc = 0;
        bool have_crc = false;
        if (checks) {
            pre_crc = static_cast<int32_t>(block_crc(block, static_cast<size_t>(length)));
            have_crc = true;
        }
        bool matched = false;
        int32_t block_value = pre_crc;
        if (model && length > 12 && assumed >= range_start && assumed <= range_end) {
            if (!have_crc) {
                block_value = static_cast<int32_t>(block_crc(block, static_cast<size_t>(length)));
            }
            size_t index = static_cast<size_t>(assumed - range_start);
            matched = index < table.size() && static_cast<uint32_t>(block_value) == table[index] &&
                      table[index] != 0;
        }
        int position = assumed;
        ++assumed;
        if (matched) {
            acc_add("12");
            // A run of unchanged blocks leaves in one write, not one each.
            net_hold_next_frame();
            send_write_from_model(position, block_value);
            if (side_command) zlr_print_block(assumed, length, 0);
        } else {
            int total = zl_compress(block, length, compressed);
            int payload = total - 1;
            acc_add(std::to_string(payload));
            const unsigned char* bytes = compressed;
            int sent_length = total;
            if (encrypt) {
                int out = 0;
                if (!zls_encrypt_block(compressed, total, enciphered, &out)) {
                    err_print_error_msg();
                    check_error(kFileError, 2, kFcEncrypt);
                    return -1;
                }
                bytes = enciphered;
                sent_length = out;
            }
            int32_t post_crc = 0;
            if (checks) {
                post_crc = static_cast<int32_t>(block_crc(bytes, static_cast<size_t>(sent_length)));
            }
            zlw_set_fraction(position, static_cast<long long>(position) * kBlockSize + length,
                             std::strtoll(con_get_file_size().c_str(), nullptr, 10));
            read_slave_messages(1);
            if (s.nack_received) break;
            send_DATA_BUF(bytes, sent_length, static_cast<int16_t>(flags), post_crc, pre_crc,
                          std::to_string(total).c_str(), encrypt);
            if (side_command) zlr_print_block(assumed, length, payload);
        }
        if (model && position == range_start) {
            if (older_peer()) net_set_acks_expected(false);
            int next_start = range_end + 1;
            send_calc_n_to_m_crc(next_start, next_start + table_size - 1);
            if (older_peer()) net_set_acks_expected(true);
        }
        if (first_packet && qual_present(kQualBandwidth)) {
            if (!query_ack(assumed)) return -1;
        } else if (!keep_window(s, assumed)) {
            return -1;
        }
        first_packet = false;
        if (model && assumed > range_end) {
            range_start = range_end + 1;
            range_end = range_start + table_size - 1;
        }
        if (older_peer()) recv_ack();
        if (s.pause > 0) {
            net_send_held();
            new_dbg_str(ZLMASTER, "send_data() -going to sleep for %d seconds\n", s.pause);
            std_os_sleep(s.pause * 1000);
        }
    }
    read_slave_messages(1);
    // With an acknowledgement for every packet the missing ones are on
    // their way: they are waited for rather than asked for.
    if (!s.nack_received && !s.list.empty() && acks_come_unasked(s) &&
        net_get_ack_interval() == 1 && !wait_for_acks(s, 0))
        return -1;
    if (!s.nack_received && con_get_position() < assumed) {
        if (!query_ack(assumed)) return -1;
    } else if (!s.nack_received) {
        new_dbg_str(ZLMASTER, "send_data() -all acks received. pos is %d\n", con_get_position());
    }
    (void)start_position;
    send_REST_ACK();
    net_clear_ack_stack();
    if (s.nack_received) {
        nack_handler();
        return -1;
    }
    return 0;
}

}  // namespace zl
