// The network layer: one TCP connection per thread, read and written whole
// frames at a time, plain or through the SSL session; failures are raised
// as category 7 with an operation code.
#pragma once

#include <cstdint>

namespace zl {

// Operations of category 7.
enum NetOperation {
    kNetNodeUnknown = 1,
    kNetServiceUnknown = 2,
    kNetRefused = 3,
    kNetNoSocket = 4,
    kNetConnect = 5,
    kNetSocketAddress = 6,
    kNetReceive = 7,
    kNetSend = 8,
    kNetAckTimeout = 9,
    kNetPartnerAborted = 10,
    kNetAckMissing = 11,
    kNetConnectTimeout = 12,
    kNetConnectRefused = 13,
    kNetHostDown = 14,
    kNetUnreachable = 15
};

void network_init();
void connect_to_remote();
void net_adopt_socket(int socket, const unsigned char* peer_address);
int net_read(unsigned char* buffer, int count);
void net_send(const unsigned char* buffer, int length);
int net_send_buf(const unsigned char* buffer, int length);
// The next frame sent, when small, is kept back to leave with the frames
// after it (at the latest before the next other frame or read).
void net_hold_next_frame();
// Sends the frames kept back now.
void net_send_held();
int get_msg(unsigned char* buffer);
int peeking();
void abort_unsent();
void close_connection();
int net_handler();

void net_set_keep_alive_timer(int seconds);
void net_set_recv_timeout(int seconds);
void net_set_send_timeout(int seconds);
void net_set_slice_size(int bytes);
void net_set_data_message(int flag);
void net_set_progress_limit(long long bytes);
void net_set_transport(int kind);
int net_get_transport();
int net_get_socket();
const unsigned char* net_get_peer_address();
void net_print_counters(const char* label);
// The port connect_to_remote uses for the current command.
int net_choose_port();

// The receiving side of the acknowledgement window.
void send_ack();
int net_last_ack_number();
void net_reset_ack_number();
void net_send_nack();
void net_set_ack_interval(int packets);
int net_get_ack_interval();
int net_get_ack_number();
// Out-of-band acknowledgements of older peers.
void net_set_acks_expected(bool flag);
bool net_acks_expected();
// One pending out-of-band byte: -1 when none is waiting.
int net_read_oob_byte();

}  // namespace zl
