// The connect family's handlers and the connect answer.
#pragma once

#include <string>

#include "baselib.h"
#include "connection/thread_data.h"
#include "installation.h"

namespace connhub {

// What a connect request carries besides the connection's own fields.
struct ConnectFields {
    install::RuleRequest rule;
    bool password_sent = false;
    bool minor_sent = false;
    std::string temp_dir;
};

// Reads a connect request's elements into the state and the fields.
bool read_connect_request(thread_data* state, cvm_message* request, ConnectFields* fields);
// Reads a hello's elements (storing the pass phrases it may carry).
bool read_hello(thread_data* state, cvm_message* request);

int handle_connect_request(thread_data* state, cvm_message* request, cvm_message* answer,
                           int* send_flag);
int handle_hello_request(thread_data* state, cvm_message* request, cvm_message* answer);
int handle_ssl_error_request(thread_data* state, cvm_message* request, cvm_message* answer);
int handle_ssl_additional_check(thread_data* state, cvm_message* answer);

// 0 requires TLS, 2 refuses it, anything else allows both; false with the
// reason on the stack.
bool ssl_policy_allows(int32_t policy, bool use_ssl);
// Whether the connection's transport (TLS or plain) suits the policy of
// the installation and of the connection's kind of client (console, core,
// express, file-sync), whatever the hello said; false with the reason on
// the stack.
bool session_transport_allowed(const thread_data& state);

// 0 when the client's certificate names whom the SSL configuration expects
// (or nothing is expected), else the message code of the fault.
int peer_name_fault(const thread_data& state);

// The connect answer: 1 and 290 to 296, and 298 with the OS-version flag.
int set_ok_in_buf(cvm_message* answer, bool j5_texts, bool minor_version_sent, bool os_version);
// Appends 297, the administrator flag.
int set_user_prev_in_buf(cvm_message* answer, int admin);

}  // namespace connhub
