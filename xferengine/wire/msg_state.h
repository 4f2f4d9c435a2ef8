// The message module's per-thread state, shared by its three sources.
#pragma once

#include <vector>

#include "wire/messages.h"

namespace zl {

struct MsgState {
    Records records;
    int last_code = -1;
    int last_class = 0;
    int last_length = 0;
    int connect_copy_length = 0;
    std::vector<unsigned char> connect_copy;  // the last CONNECT frame read
    int main_counter = 0;
    int ack_counter = 0;
    int file_key_index = 0;
    bool mac_on = false;
};

MsgState& msg_state();
int send_ack_channel_message();

}  // namespace zl
