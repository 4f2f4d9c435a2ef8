// The family handlers. Each takes the connection's state, the request (read
// from after its top-level code) and the answer, and returns 1 when it built
// the answer, 0 with the reason on the error stack.
#pragma once

#include <string>

#include "baselib.h"
#include "connection/thread_data.h"

namespace connhub {

int deencaps_submit(thread_data* state, cvm_message* request, cvm_message* answer);
// temp_dir: a directory the connection thread deletes once the answer went.
int deencaps_query(thread_data* state, cvm_message* request, cvm_message* answer,
                   std::string* temp_dir);
int deencaps_control(thread_data* state, cvm_message* request, cvm_message* answer);
// send_flag: cleared when the handler sent its answer itself and handed
// the connection to another process.
int deencaps_connect(thread_data* state, cvm_message* request, cvm_message* answer, int* send_flag);
int deencaps_set(thread_data* state, cvm_message* request, cvm_message* answer);
// The server's role as refusals name it: "Controller", "Center" or
// "Vantorix Server", by the client's kind.
std::string role_of(int32_t appl_id);

// The multicast family (commands/multicast.cpp): distributions only.
int deencaps_multicast(thread_data* state, cvm_message* request, cvm_message* answer);
int deencaps_commands(thread_data* state, cvm_message* request, cvm_message* answer,
                      std::string* temp_dir);

}  // namespace connhub
