/*
 * Turns one request into its answer: the family code read from the request picks a handler, and a
 * failure on the way becomes an error answer made from the error stack. Until the thread's state
 * says connected, connect is the one family that gets through. The keep-alive is sent apart from
 * this path, straight to the connection.
 */
#include "connection/envelope.h"

#include "connection/handlers.h"
#include "connection/message_io.h"
#include "connection/protocol.h"

namespace connhub {

std::string role_of(int32_t appl_id) {
    if (appl_id == kApplConsole || appl_id == kApplCli) return "Controller";
    if (appl_id == kApplJ5Console || appl_id == kApplJ5Cli) return "Center";
    return "Vantorix Server";
}

namespace {

// Clients that understand the keep-alive code.
constexpr double kKeepAliveVersion = 2.025;

int dispatch(thread_data* state, int16_t family, cvm_message* request, cvm_message* answer,
             int* send_flag, std::string* temp_dir) {
    if (family != kFamilyConnect && !state->connected) {
        // Nothing but a connect is served before a user is logged on.
        err_add_error(QMTSVR_SRVGEN, "no connect request on this connection");
        return 0;
    }
    switch (family) {
        case kFamilySubmit:
            return deencaps_submit(state, request, answer);
        case kFamilyQuery:
            return deencaps_query(state, request, answer, temp_dir);
        case kFamilyControl:
            return deencaps_control(state, request, answer);
        case kFamilyConnect:
            // Connect alone is handed send_flag, so for the other families it keeps the 1 set in
            // thread_new_msg.
            return deencaps_connect(state, request, answer, send_flag);
        case kFamilySet:
            return deencaps_set(state, request, answer);
        case kFamilyCommands:
            return deencaps_commands(state, request, answer, temp_dir);
        case kFamilyMulticast:
            return deencaps_multicast(state, request, answer);
        default:
            err_add_error(QMTSVR_MSGKND, static_cast<int>(family));
            return 0;
    }
}

}  // namespace

// Must run before the error stack is cleared, as the text comes from there.
int set_error_in_buf(cvm_message* answer) {
    if (answer == nullptr || !cvm_init_handle(answer)) return 0;
    const char* text = err_get_error_msg();
    return cvm_set_string(answer, API_FAILURE, text != nullptr ? text : "");
}

int thread_new_msg(thread_data* state, cvm_message* request, cvm_message* answer, int* send_flag,
                   std::string* temp_dir) {
    *send_flag = 1;
    int16_t family = 0;
    // An unreadable code skips dispatch, and && reduces a handler's nonzero result to 1.
    int handled = read_code(request, &family) &&
                  dispatch(state, family, request, answer, send_flag, temp_dir);
    if (!handled) set_error_in_buf(answer);
    // Cleared after success too, so that no error is left over for the next request's answer.
    err_clear_error_stack();
    return handled;
}

bool send_keep_alive(thread_data* state) {
    // True means no failure, not that something was sent: version 2.02 returns here, 2.025 goes
    // on.
    if (state->requester_version < kKeepAliveVersion) return true;
    cvm_message* message = nullptr;
    bool sent = cvm_allocate_handle(&message) && cvm_insert_code(message, API_KEEP_ALIVE) &&
                cvm_send(message, state->tcp, 1);
    if (message != nullptr) cvm_free_handle(&message);
    return sent;
}

}  // namespace connhub
