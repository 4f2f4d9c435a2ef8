// The sending side of the acknowledgement window and the data packets of a
// file.
#pragma once

#include <string>

namespace zl {

int ack_handler(int number);
int nack_handler();
void recv_ack();
void net_clear_ack_stack();
int read_slave_messages(int handle);
void handle_slave_messages(const unsigned char* frame);
void acc_add(const std::string& text);
std::string acc_get_current_compressed_size();
void acc_delete_first_element();
void acc_reset();
void sd_set_pause(int seconds);
void sd_set_window_size(int size);
int sd_get_window_size();
void sd_reset_last_ack();
bool sd_nack_received();
// The data packets of the current file: 0, or -1 after a negative
// acknowledgement or a missing answer.
int send_data();

}  // namespace zl
