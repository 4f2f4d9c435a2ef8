// Frames, the MAC trailer, and sending messages (with the data-message
// slicer of the bandwidth limit).
#include "wire/messages.h"

#include <arpa/inet.h>
#include <openssl/crypto.h>

#include <cstring>

#include "baselib.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "core/std_acc.h"
#include "frame/module_frame.h"
#include "session/zl_sec.h"
#include "wire/band.h"
#include "wire/buffers.h"
#include "wire/msg_state.h"
#include "wire/network.h"

namespace {

using namespace zl;

ZL_MODULE_FRAME(zl_msg, MsgState)

void real_slice_send(const unsigned char* data, int length) {
    net_send_buf(data, length);
}

void real_slice_sleep(int milliseconds) {
    std_os_sleep(milliseconds);
}

SliceSend g_slice_send = real_slice_send;
SliceSleep g_slice_sleep = real_slice_sleep;

void* user_buffer() {
    return bu_message_buf("gm_get_user_buffer()\n");
}

int user_header(void* buffer, unsigned char code, signed char cls, int length) {
    write_header(static_cast<unsigned char*>(buffer), code, static_cast<unsigned char>(cls),
                 static_cast<uint32_t>(length));
    return 1;
}

int user_close(void* buffer, int length) {
    write_header(static_cast<unsigned char*>(buffer), static_cast<unsigned char*>(buffer)[4],
                 static_cast<unsigned char*>(buffer)[5], static_cast<uint32_t>(length));
    return 1;
}

// Appends the MAC trailer under one of the two counters.
void pad_mac(int* counter) {
    int length = gm_get_message_len();
    auto* buffer = static_cast<unsigned char*>(gm_get_message_buf());
    if (buffer == nullptr || length < kHeaderSize) return;
    int body = length - kHeaderSize;
    gm_add_int_to_message(253, body);
    int sequence = (*counter)++;
    unsigned char mac[kMacSize];
    zls_calc_mac(buffer + kHeaderSize, body, sequence, mac);
    new_dbg_str(ZLMSG, "zl_msg_pad_mac() - adding MAC to message\n");
    gm_add_void_to_message(254, mac, kMacSize);
}

// Closes the message being built; a message that could not be built ends
// the run rather than leaving the partner waiting for it.
int close_built_message() {
    gm_close_message();
    int length = gm_end_message();
    if (length < kHeaderSize) {
        err_add_error(kZlUnexp, "messages", __LINE__);
        check_error(kEventControl, 0, 0);
        return 0;
    }
    return length;
}

bool check_trailer(const unsigned char* body, int body_length, int* counter) {
    int32_t n = 0;
    const void* mac = nullptr;
    int mac_size = 0;
    if (!gm_get_int_param(253, &n) || !gm_get_void_param_sized(254, &mac, &mac_size) ||
        mac_size != kMacSize)
        return false;
    // The trailer closes the body: N covers every byte before it.
    constexpr int kTrailer = 4 + 4 + 4 + kMacSize;
    if (body_length < kTrailer || n != body_length - kTrailer || body[n] != 253) return false;
    int sequence = (*counter)++;
    unsigned char expected[kMacSize];
    zls_calc_mac(body, n, sequence, expected);
    return CRYPTO_memcmp(expected, mac, kMacSize) == 0;
}

}  // namespace

namespace zl {

MsgState& msg_state() {
    static thread_local MsgState fallback;
    MsgState* s = zl_msg_local_vars();
    return s != nullptr ? *s : fallback;
}

uint16_t header_check(const unsigned char* header) {
    int32_t folded = crc16(header, 6);
    return static_cast<uint16_t>(folded & 0xFFFF);
}

bool header_valid(const unsigned char* header) {
    uint16_t stored = static_cast<uint16_t>((header[6] << 8) | header[7]);
    return stored == header_check(header);
}

void write_header(unsigned char* buffer, int code, int cls, uint32_t length) {
    uint32_t net_length = htonl(length);
    std::memcpy(buffer, &net_length, 4);
    buffer[4] = static_cast<unsigned char>(code);
    buffer[5] = static_cast<unsigned char>(cls);
    uint16_t check = header_check(buffer);
    buffer[6] = static_cast<unsigned char>(check >> 8);
    buffer[7] = static_cast<unsigned char>(check & 0xFF);
}

void zl_msg_init_layer() {
    gm_init_sized(user_buffer, user_header, user_close, kHeaderSize, kWorkBufferSize);
}

int send_current_message() {
    MsgState& s = msg_state();
    if (s.mac_on) pad_mac(&s.main_counter);
    int length = close_built_message();
    if (length == 0) return 0;
    net_send(static_cast<unsigned char*>(gm_get_message_buf()), length);
    return 1;
}

int send_ack_channel_message() {
    MsgState& s = msg_state();
    if (s.mac_on) pad_mac(&s.ack_counter);
    int length = close_built_message();
    if (length == 0) return 0;
    net_send(static_cast<unsigned char*>(gm_get_message_buf()), length);
    return 1;
}

int send_current_message_with_band() {
    MsgState& s = msg_state();
    if (s.mac_on) pad_mac(&s.main_counter);
    int length = close_built_message();
    if (length == 0) return 0;
    const auto* data = static_cast<const unsigned char*>(gm_get_message_buf());
    int pause = band_get_next_interval();
    new_dbg_str(ZLMSG, "send_current_message_with_band() - sleep - %d\n", pause);
    band_clear_interval_if_ratio();
    if (pause <= 0) {
        net_send(data, length);
        return 1;
    }
    band_ignore_ratio_acks();
    int packet = pause < length ? length / pause : 1;
    int packet_sleep = pause < length ? 1 : pause / length;
    new_dbg_str(ZLMSG, "send_current_message_with_band() send packet_len - %d packet_sleep - %d \n",
                packet, packet_sleep);
    int sent = 0;
    int slept = 0;
    int remaining = length;
    if (packet < length) {
        do {
            if (slept >= pause - packet_sleep) break;
            g_slice_send(data + sent, packet);
            if (packet_sleep > 0) g_slice_sleep(packet_sleep * 1000);
            sent += packet;
            remaining -= packet;
            slept += packet_sleep;
        } while (packet < remaining);
    }
    if (sent < length) {
        new_dbg_str(ZLMSG, "send_current_message_with_band() - send last packet_len - %d \n",
                    length - sent);
        g_slice_send(data + sent, length - sent);
    }
    if (slept < pause) {
        new_dbg_str(ZLMSG, "send_current_message_with_band() last packet_sleep - %d \n",
                    pause - slept);
        if (pause - slept > 0) g_slice_sleep((pause - slept) * 1000);
    }
    band_consider_ratio_acks();
    band_clear_interval();
    return 1;
}

void zl_msg_set_slicer(SliceSend send, SliceSleep sleep) {
    g_slice_send = send != nullptr ? send : real_slice_send;
    g_slice_sleep = sleep != nullptr ? sleep : real_slice_sleep;
}

void zl_msg_set_mac(int flag) {
    msg_state().mac_on = flag != 0;
}

bool zl_msg_mac_on() {
    return msg_state().mac_on;
}

void zl_msg_reset_mac_counters() {
    MsgState& s = msg_state();
    s.main_counter = 0;
    s.ack_counter = 0;
}

void zl_msg_reset() {
    MsgState& s = msg_state();
    s.main_counter = 0;
    s.ack_counter = 0;
    s.file_key_index = 0;
    s.mac_on = false;
}

int zl_msg_next_file_key_index() {
    return msg_state().file_key_index++;
}

int zl_msg_connect_copy_len() {
    return msg_state().connect_copy_length;
}

int zl_msg_main_counter() {
    return msg_state().main_counter;
}

int zl_msg_ack_counter() {
    return msg_state().ack_counter;
}

int zl_msg_check_mac(const unsigned char* body, int body_length) {
    return check_trailer(body, body_length, &msg_state().main_counter) ? 1 : 0;
}

int zl_msg_check_ack_mac(const unsigned char* body, int body_length) {
    return check_trailer(body, body_length, &msg_state().ack_counter) ? 1 : 0;
}

Records& msg_records() {
    return msg_state().records;
}

int msg_last_code() {
    return msg_state().last_code;
}

int msg_last_class() {
    return msg_state().last_class;
}

int msg_last_length() {
    return msg_state().last_length;
}

void add_large_number(int code, uint32_t low, uint32_t high) {
    gm_init_struct(code, 0);
    gm_add_char_to_message(0, GF_STAMP_NT);
    gm_add_long_to_message(1, static_cast<int32_t>(low));
    gm_add_long_to_message(2, static_cast<int32_t>(high));
    gm_close_struct();
}

void add_time(int code, const zltime* value) {
    gm_init_struct(code, 0);
    gm_add_long_to_message(0, value != nullptr ? value->seconds : 0);
    gm_add_int_to_message(1, value != nullptr ? value->offset : 0);
    gm_close_struct();
}

std::optional<std::string> to_standard_name(const char* local) {
    if (local == nullptr) return std::nullopt;
    char* standard = std_acc_filespec_to_standard(local);
    if (standard == nullptr) return std::nullopt;
    std::string out(standard);
    cv_free(&standard);
    return out;
}

std::optional<std::string> to_local_name(const char* standard, int flag) {
    if (standard == nullptr) return std::nullopt;
    char* local = std_acc_standard_to_filespec(standard, flag);
    if (local == nullptr) return std::nullopt;
    std::string out(local);
    cv_free(&local);
    return out;
}

}  // namespace zl
