// One connection from its acceptance to its end: set-up, the optional
// switch to TLS, then one request and one answer at a time.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "baselib.h"
#include "connection/admission.h"
#include "connection/envelope.h"
#include "connection/peer.h"
#include "connection/ssl_setup.h"
#include "connection/temp_dirs.h"
#include "connection/thread_data.h"
#include "connhub.h"
#include "installation.h"

namespace connhub {

namespace {

// The rows of ensure_ssl_key_phrases_exist: which stored pass phrases a
// first start of the installation sets up.
struct KeyPhraseRow {
    const char* first_time;
    const char* old_value;
    const char* new_value;
    bool server_default;
    bool current_user;
    bool mark_done;
};

constexpr KeyPhraseRow kKeyPhraseRows[] = {
    {"FirstTimeController", "controller_server_password", "Saturation", true, true, false},
    {"FirstTimeController", "controller_client_password", "Color", false, true, true},
    {"FirstTimeSatellite", "satellite_server_password", "Hue", true, true, true},
    {"FirstTimeConsole", "console_client_password", "Brightness", false, false, true},
};

bool ensure_ssl_key_phrases_exist() {
    for (const KeyPhraseRow& row : kKeyPhraseRows) {
        if (!install::update_ssl_pass_key(row.first_time, row.old_value, row.new_value,
                                          row.server_default, row.current_user, row.mark_done)) {
            dbg_str("failed to update the %s default key phrase of <%s>\n",
                    row.server_default ? "server" : "client", row.new_value);
            return false;
        }
    }
    return true;
}

// Nothing to refresh on this platform: new processes are always allowed
// to start, the runner checks the setting itself.
void update_allow_new_procs() {
    dbg_str("update_allow_new_procs\n");
}

// server.conf's modification time, moved one second back when it is not
// earlier than now, so that a change within this second is still seen.
time_t note_settings_time(const std::string& file) {
    time_t modified = 0;
    if (file.empty() || !gf_get_plain_file_modify_time(file.c_str(), &modified)) {
        err_clear_error_stack();
        return 0;
    }
    if (modified >= time(nullptr)) {
        modified = time(nullptr) - 1;
        gf_set_plain_file_modify_time(file.c_str(), modified);
        err_clear_error_stack();
    }
    return modified;
}

bool settings_changed(const std::string& file, time_t* noted) {
    time_t modified = 0;
    if (file.empty() || !gf_get_plain_file_modify_time(file.c_str(), &modified)) {
        err_clear_error_stack();
        return false;
    }
    if (modified <= *noted) return false;
    *noted = modified;
    return true;
}

// Returns once the client sent something, or the connection ended (the
// logon watchdog shuts a stranger's down).
void wait_for_bytes(cv_net_handle* tcp) {
    int socket = -1;
    if (!cv_net_get_socket(tcp, &socket) || socket < 0) return;
    pollfd watched{socket, POLLIN, 0};
    while (poll(&watched, 1, -1) < 0 && errno == EINTR) {
    }
}

// Serves requests until the client goes or a handler hands the connection
// on. Returns 1 only in the second case.
int serve(thread_data* state, cvm_message* request, cvm_message* answer) {
    std::string settings_file = install::config_file();
    time_t settings_time = note_settings_time(settings_file);
    update_allow_new_procs();
    if (!ensure_ssl_key_phrases_exist()) return 0;
    for (;;) {
        if (state->ssl.use_ssl != 0 && state->ssl_handle == nullptr) {
            // A stranger's TLS set-up takes two round trips: its first bytes
            // are a step of their own.
            if (!state->connected) {
                wait_for_bytes(state->tcp);
                note_progress(state);
            }
            if (!switch_to_ssl(state)) return 0;
            note_progress(state);
        }
        // The limits follow the logon: a stranger's message is small and
        // carries no attachment, refused before any of it is buffered or
        // written.
        if (!apply_receive_limits(request, state->connected)) return 0;
        if (!cvm_recv(request, state->tcp)) {
            dbg_str("cvm_recv failed. going to free handle and exit thread. %s\n",
                    err_get_error_msg());
            return 0;
        }
        // A step of the logon, whose handling is the server's time.
        note_progress(state);
        if (settings_changed(settings_file, &settings_time)) update_allow_new_procs();
        cvm_init_handle(answer);
        std::string temp_dir;
        int send_flag = 1;
        int served = thread_new_msg(state, request, answer, &send_flag, &temp_dir);
        follow_logon(state);
        if (send_flag == 0) return 1;
        if (!cvm_send(answer, state->tcp, 1)) {
            dbg_str("cvm_send failed: %s\n", err_get_error_msg());
            return 0;
        }
        // A step of the logon: the client's turn for the next starts now. A
        // refused request (any but a connect's before a logon) is none.
        if (served != 0) note_progress(state);
        if (!temp_dir.empty()) remove_handler_temp_dir(temp_dir);
        for (const std::string& file : state->files_after_answer) unlink(file.c_str());
        state->files_after_answer.clear();
        err_clear_error_stack();
    }
}

int serve_admitted(cv_net_handle* tcp, int socket, AdmissionTicket* ticket) {
    cvm_message* request = nullptr;
    cvm_message* answer = nullptr;
    thread_data* state = nullptr;
    int result = 0;
    // Attachments of a stranger are refused (apply_receive_limits); the
    // directories stay as a second guard: nothing a request carries before
    // a logon is written outside the temporary directory.
    std::string temp = install::temp_dir();
    if (!temp.empty() && cvm_allocate_handle(&request) && cvm_set_temp_dir(request, temp.c_str()) &&
        cvm_set_base_dir(request, temp.c_str()) && cvm_allocate_handle(&answer) &&
        (state = thread_init1()) != nullptr) {
        state->tcp = tcp;
        state->admission = ticket;
        if (socket >= 0) {
            // Answers go out in pieces (header, body, attachments): none may
            // wait for the client's acknowledgement of the previous one.
            int on = 1;
            setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            state->peer = examine_peer(socket);
        }
        result = serve(state, request, answer);
    } else {
        dbg_str("server_entry: connection set-up failed: %s\n", err_get_error_msg());
    }
    if (request != nullptr) cvm_free_handle(&request);
    if (answer != nullptr) cvm_free_handle(&answer);
    if (state != nullptr) {
        state->admission = nullptr;
        // The TLS session goes before the socket under it.
        cv_net_set_hook_state(tcp, 0);
        thread_free(state);
    }
    return result;
}

}  // namespace

}  // namespace connhub

extern "C" int server_entry(cv_net_handle* tcp) {
    using namespace connhub;
    int socket = -1;
    if (!cv_net_get_socket(tcp, &socket)) socket = -1;
    int result = 0;
    {
        // Ends before the socket is closed (see AdmissionTicket).
        AdmissionTicket ticket(socket);
        if (ticket.admitted()) {
            result = serve_admitted(tcp, socket, &ticket);
        } else {
            dbg_str("server_entry: connection refused, too many connections\n");
        }
    }
    cv_net_free_handle(tcp);
    err_clear_error_stack();
    return result;
}
