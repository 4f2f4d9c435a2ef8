// The multicast and distribution-framework processes of a distribution,
// started, checked and killed on the server's host.
#include <string>

#include "nodelink_internal.h"

using namespace nodelink;

namespace {

bool read_exit(cvm_message* m, int* exit_status, char** exit_message, const char* function) {
    int32_t status = 0;
    std::string text;
    bool present = false;
    if (!read_int(m, API_ANSWER_PROCESS_EXIT_STATUS, &status) ||
        !read_string(m, API_ANSWER_PROCESS_EXIT_MSG, &text, &present))
        return false;
    if (exit_status != nullptr) *exit_status = status;
    if (exit_message != nullptr && present) return dup_out(text, exit_message, function);
    return true;
}

void clear_exit(int* exit_status, char** exit_message) {
    if (exit_status != nullptr) *exit_status = 0;
    if (exit_message != nullptr) *exit_message = nullptr;
}

}  // namespace

int nodelink_create_mc_process(nodelink_session* session, int process_kind,
                               const char* process_file, const char* working_dir,
                               char** unique_id) {
    const char* function = "nodelink_create_mc_process";
    if (session == nullptr) return param_error(function, "session");
    if (process_file == nullptr) return param_error(function, "process_file");
    if (unique_id == nullptr) return param_error(function, "unique_id");
    Message message;
    cvm_message* m = nullptr;
    std::string id;
    bool ok = prepare_query(message, API_REQUEST_MULTICAST, API_REQUEST_CREATE_MC_PROCESS) &&
              (m = message.get(), cvm_set_string(m, API_REQUEST_WORK_DIR, working_dir)) &&
              cvm_set_att(m, API_REQUEST_PROCESS_FILE, process_file, 0) &&
              cvm_set_int(m, API_REQUEST_PROCESS_KIND, static_cast<uint32_t>(process_kind)) &&
              exchange(session, m) && expect_code(m, API_ANSWER_MULTICAST) &&
              read_string(m, API_ANSWER_MC_PROCESS_ID, &id) && dup_out(id, unique_id, function);
    return ok ? 1 : 0;
}

int nodelink_kill_mc_process(nodelink_session* session, const char* unique_id) {
    if (session == nullptr) return param_error("nodelink_kill_mc_process", "session");
    if (unique_id == nullptr) return param_error("nodelink_kill_mc_process", "unique_id");
    Message message;
    bool ok = prepare_query(message, API_REQUEST_MULTICAST, API_REQUEST_KILL_MC_PROCESS) &&
              cvm_set_string(message.get(), API_REQUEST_PROCESS_ID, unique_id) &&
              exchange(session, message.get()) && expect_code(message.get(), API_ANSWER_MULTICAST);
    return ok ? 1 : 0;
}

int nodelink_check_mc_process(nodelink_session* session, const char* unique_id,
                              const char* process_dir, int* state, int* exit_status,
                              char** exit_message) {
    const char* function = "nodelink_check_mc_process";
    if (session == nullptr) return param_error(function, "session");
    if (unique_id == nullptr) return param_error(function, "unique_id");
    if (state == nullptr) return param_error(function, "state");
    clear_exit(exit_status, exit_message);
    Message message;
    cvm_message* m = nullptr;
    int32_t running = 0;
    bool ok = prepare_query(message, API_REQUEST_MULTICAST, API_REQUEST_CHECK_MC_PROCESS) &&
              (m = message.get(), cvm_set_string(m, API_REQUEST_PROCESS_ID, unique_id)) &&
              cvm_set_string(m, API_REQUEST_PROCESS_DIR, process_dir) && exchange(session, m) &&
              expect_code(m, API_ANSWER_MULTICAST) &&
              read_int(m, API_ANSWER_PROCESS_RUNNING, &running);
    if (!ok) return 0;
    *state = running;
    return running != 1 || read_exit(m, exit_status, exit_message, function) ? 1 : 0;
}

int nodelink_create_vxdf_process(nodelink_session* session, const char* process_file,
                                 const char* name, char** unique_id) {
    const char* function = "nodelink_create_vxdf_process";
    if (session == nullptr) return param_error(function, "session");
    if (process_file == nullptr) return param_error(function, "process_file");
    if (unique_id == nullptr) return param_error(function, "unique_id");
    Message message;
    cvm_message* m = nullptr;
    std::string id;
    bool ok = prepare_query(message, API_REQUEST_MULTICAST, API_REQUEST_CREATE_VXDF_PROCESS) &&
              (m = message.get(), cvm_set_att(m, API_REQUEST_PROCESS_FILE, process_file, 0)) &&
              cvm_set_string(m, API_REQUEST_PUT_FILE_NAME, name) && exchange(session, m) &&
              expect_code(m, API_ANSWER_MULTICAST) &&
              read_string(m, API_ANSWER_VXDF_PROCESS_ID, &id) && dup_out(id, unique_id, function);
    return ok ? 1 : 0;
}

int nodelink_check_vxdf_process(nodelink_session* session, const char* unique_id,
                                const char* process_dir, int* exit_status, char** exit_message) {
    const char* function = "nodelink_check_vxdf_process";
    if (session == nullptr) return param_error(function, "session");
    if (unique_id == nullptr) return param_error(function, "unique_id");
    clear_exit(exit_status, exit_message);
    Message message;
    cvm_message* m = nullptr;
    bool ok = prepare_query(message, API_REQUEST_MULTICAST, API_REQUEST_CHECK_VXDF_PROCESS) &&
              (m = message.get(), cvm_set_string(m, API_REQUEST_PROCESS_ID, unique_id)) &&
              cvm_set_string(m, API_REQUEST_PROCESS_DIR, process_dir) && exchange(session, m) &&
              expect_code(m, API_ANSWER_MULTICAST) &&
              read_exit(m, exit_status, exit_message, function);
    return ok ? 1 : 0;
}
