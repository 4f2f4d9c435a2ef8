// The hand-over of an express or file-sync client's connection to the
// program that serves its session.
#pragma once

#include <string>

#include "baselib.h"
#include "connection/thread_data.h"

namespace connhub {

// Run the program on the connection's socket and wait for its end; false
// when it could not be started (the reason on the error stack).
bool create_express_process(thread_data* state, cvm_message* request);
bool create_filesync_process(thread_data* state);

// The express error file's text: its lines without the empty ones, joined
// by line ends, without a final one.
std::string read_express_errors(const std::string& file);
// Sends the error file's text to the client as element 23 and deletes the
// file; nothing when there is no file.
bool send_error_msgs_to_express_client(thread_data* state, const std::string& error_file);

}  // namespace connhub
