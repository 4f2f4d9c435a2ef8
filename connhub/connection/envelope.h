// One request on a connection: dispatch by family and the failed answer.
#pragma once

#include <string>

#include "baselib.h"
#include "connection/thread_data.h"

namespace connhub {

// Dispatches one request. Sets *send_flag to 1 before dispatching (only the
// connect handler clears it). Returns 1 on success, 0 after building the
// failed answer; temp_dir receives a directory to delete after the answer.
int thread_new_msg(thread_data* state, cvm_message* request, cvm_message* answer, int* send_flag,
                   std::string* temp_dir);

// Resets the answer to one code-0 element holding the error stack's text.
int set_error_in_buf(cvm_message* answer);

// Tells a client of version 2.025 or later that a long request is still
// being worked on. False when sending failed.
bool send_keep_alive(thread_data* state);

}  // namespace connhub
