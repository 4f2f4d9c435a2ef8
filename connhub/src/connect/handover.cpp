// Express and file-sync clients say nothing more to this server after
// their connect: the connection's socket goes to the program that serves
// their session, the express host program (server mode) or the file-sync
// program, started as the connected user. The socket is kept open across
// the start for that child only (or, with "DuplicateSocket", also
// described in a file named after the child's process id in the
// attachment directory). The thread waits for the program; an express
// session that failed has its error file sent to the client as element 23
// before the connection ends.
#include "connect/handover.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "connection/protocol.h"
#include "keytables.h"
#include "worker/worker.h"

namespace connhub {

namespace {

constexpr int16_t kExpressError = 23;
constexpr int kExpressFailed = 1;
constexpr uint32_t kStartSuspended = 4;
constexpr auto kPollPause = std::chrono::milliseconds(100);
constexpr auto kReadTime = std::chrono::milliseconds(1000);

std::string text_of(const char* value) {
    return value != nullptr ? value : "";
}

// A process-runner handle freed on every path.
class Program {
  public:
    ~Program() {
        if (handle_ > 0) api_free_handle(handle_);
    }
    bool allocate(const std::string& image) {
        return api_allocate_handle(&handle_, API_KIND_USER) &&
               api_set_user_image_name(handle_, image.c_str());
    }
    bool variable(const char* name, const std::string& value) {
        return api_add_env_var_to_handle(handle_, name, value.c_str()) != 0;
    }
    GAhandle get() const { return handle_; }
    // The runner frees a handle whose start failed.
    void forget() { handle_ = 0; }

  private:
    GAhandle handle_ = 0;
};

// Starts the program with the socket kept for it alone; waits for its end.
bool run_with_socket(thread_data* state, Program* program, int socket, const std::string& user,
                     bool duplicate, const std::string& attachments, int* exit_code) {
    if (!api_set_int_param(program->get(), API_PAR_INHERIT_FD, socket) ||
        !api_set_user_image_mode(program->get(), 1) ||
        !api_set_context(program->get(), user.empty() ? nullptr : user.c_str(), nullptr) ||
        (duplicate && !api_set_creation_flags(program->get(), kStartSuspended))) {
        return false;
    }
    cs_enter_critical_section(worker::image_start_lock());
    bool started = api_run_user_image(program->get()) != 0;
    cs_leave_critical_section(worker::image_start_lock());
    if (!started) {
        program->forget();
        return false;
    }
    if (duplicate) {
        int pid = 0;
        if (!api_get_pid(program->get(), &pid) ||
            !cv_net_save_socket_for_process(state->tcp, pid,
                                            (attachments + "/" + std::to_string(pid)).c_str()) ||
            !api_resume(program->get())) {
            return false;
        }
    }
    for (;;) {
        int image_state = 0;
        if (!api_get_image_state_and_exit_code(program->get(), &image_state, exit_code)) {
            return false;
        }
        if (image_state != 0) return true;
        std::this_thread::sleep_for(kPollPause);
    }
}

}  // namespace

std::string read_express_errors(const std::string& file) {
    std::ifstream in(file);
    std::string text;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line == "\r") continue;
        text += line + "\n";
    }
    if (!text.empty()) text.pop_back();
    return text;
}

bool send_error_msgs_to_express_client(thread_data* state, const std::string& error_file) {
    if (error_file.empty() || access(error_file.c_str(), F_OK) != 0) return true;
    std::string text = read_express_errors(error_file);
    unlink(error_file.c_str());
    cvm_message* message = nullptr;
    bool sent = cvm_allocate_handle(&message) &&
                cvm_set_string(message, kExpressError, text.c_str()) &&
                cvm_send(message, state->tcp, 1);
    if (message != nullptr) cvm_free_handle(&message);
    if (!sent) {
        dbg_str("express errors not sent: %s\n", err_get_error_msg());
        return false;
    }
    std::this_thread::sleep_for(kReadTime);  // the client reads it before the socket closes
    return true;
}

bool create_express_process(thread_data* state, cvm_message* request) {
    std::string image = text_of(keytables_get_express_image_name());
    int socket = -1;
    if (image.empty() || !cv_net_get_socket(state->tcp, &socket) || socket < 0) return false;
    Program program;
    if (!program.allocate(image) ||
        !program.variable("VX_SESSION_DESCRIPTOR", std::to_string(socket)) ||
        !program.variable("VXE_MODE", "VXE_SERVER")) {
        return false;
    }
    const char* logs = keytables_get_logs_dir();
    if (logs == nullptr) return false;
    std::string error_file;
    char* unique = keytables_get_unique_name_in_dir(logs, "express_init_dbg.log");
    if (unique != nullptr) {
        error_file = unique;
        keytables_free(&unique);
        if (!program.variable("VX_EXPRESS_DBG_FN", error_file)) {
            dbg_str("express error file not given: %s\n", err_get_error_msg());
            err_clear_error_stack();
            unlink(error_file.c_str());
            error_file.clear();
        }
    }
    err_clear_error_stack();
    std::string attachments = text_of(cvm_get_temp_dir(request));
    if (!attachments.empty() && !program.variable("VX_EXPRESS_SESSION_DIR", attachments)) {
        err_clear_error_stack();
    }
    int exit_code = 0;
    bool duplicate = new_reg_should_work_advance_socket() == 1;
    if (!run_with_socket(state, &program, socket, state->user, duplicate, attachments,
                         &exit_code)) {
        return false;
    }
    if (exit_code == kExpressFailed) return send_error_msgs_to_express_client(state, error_file);
    return true;
}

bool create_filesync_process(thread_data* state) {
    std::string image = text_of(keytables_get_filesync_image_name());
    int socket = -1;
    if (image.empty() || !cv_net_get_socket(state->tcp, &socket) || socket < 0) return false;
    Program program;
    int exit_code = 0;
    return program.allocate(image) &&
           program.variable("VX_SESSION_DESCRIPTOR", std::to_string(socket)) &&
           api_set_user_image_params(program.get(), "1") &&
           run_with_socket(state, &program, socket, state->user, false, "", &exit_code);
}

}  // namespace connhub
