// Remote execution: programs and internal images run on the server's host,
// synchronously with their log brought back or asynchronously and then
// checked or killed, and the kill of what a job's remote kill list names.
#include <cstring>
#include <string>

#include "keytables.h"
#include "nodelink_internal.h"

using namespace nodelink;

namespace {

// What one execution request carries.
struct Run {
    const char* image = nullptr;
    const char* parameters = nullptr;
    const nodelink_env_var* variables = nullptr;
    int variable_count = 0;
    int synchronous = 0;
    const char* remote_log = nullptr;
    const char* local_log = nullptr;
    int remove_remote_log = 1;
    const char* command = nullptr;
    const char* working_dir = nullptr;
    int kill_list_indication = -1;
    int timeout = 0;
    bool general = false;
};

bool given(const char* text) {
    return text != nullptr;
}

// Servers before 2.023 know neither the environment, nor a working
// directory, nor a command; a general run without them goes as a plain one.
bool check_version(nodelink_session* session, Run* run) {
    if (version_at_least(session, 2023)) return true;
    if (run->variable_count > 0)
        return refuse_action("including environment variable at remote execution");
    if (given(run->working_dir))
        return refuse_action(
            "setting the current working directory on the remote for the execution");
    if (given(run->command)) return refuse_action("setting a command for the execution");
    if (run->general) NL_TRACE("execute_intern : older server, sent as a plain execution\n");
    run->general = false;
    return true;
}

bool add_environment(cvm_message* m, const Run& run) {
    if (run.variable_count <= 0) return true;
    for (int i = 0; i < run.variable_count; ++i) {
        if (run.variables[i].name == nullptr || *run.variables[i].name == '\0') {
            err_set_error(ERR_MISPARAM, "env_var_name");
            return false;
        }
    }
    bool ok = cvm_set_int(m, API_REQUEST_EXECUTE_ENV_VAR_NUMBER,
                          static_cast<uint32_t>(run.variable_count)) &&
              cvm_insert_code(m, API_REQUEST_EXECUTE_ENV_VAR_LIST);
    for (int i = 0; ok && i < run.variable_count; ++i) {
        const char* value = run.variables[i].value != nullptr ? run.variables[i].value : "";
        ok = cvm_set_string(m, API_REQUEST_EXECUTE_ENV_VAR, run.variables[i].name) &&
             cvm_set_string(m, API_REQUEST_EXECUTE_ENV_VAR_VALUE, value) &&
             cvm_insert_code(m, API_END_OF_STRUCT);
    }
    return ok;
}

bool build_run(cvm_message* m, const Run& run) {
    bool ok = cvm_set_string(m, API_REQUEST_EXECUTE_IMAGE, run.image);
    if (ok && given(run.parameters))
        ok = cvm_set_string(m, API_REQUEST_EXECUTE_PARAMS, run.parameters);
    ok = ok && cvm_set_bool(m, API_REQUEST_EXECUTE_SYNC, run.synchronous);
    if (ok && given(run.remote_log))
        ok = cvm_set_string(m, API_REQUEST_EXECUTE_REMOTE_LOG_FN, run.remote_log);
    if (!run.general) return ok;
    if (ok && given(run.command)) ok = cvm_set_string(m, API_REQUEST_EXECUTE_COMMAND, run.command);
    if (ok && given(run.working_dir))
        ok = cvm_set_string(m, API_REQUEST_EXECUTE_CWD, run.working_dir);
    if (ok && run.kill_list_indication != -1)
        ok = cvm_set_int(m, API_REQUEST_EXECUTE_KILL_LIST_INDICATION,
                         static_cast<uint32_t>(run.kill_list_indication));
    if (ok && run.timeout != 0)
        ok = cvm_set_int(m, API_REQUEST_EXECUTE_TIMEOUT, static_cast<uint32_t>(run.timeout));
    return ok && add_environment(m, run);
}

// The log of a synchronous run: it replaces the local log, and the remote
// one is deleted when asked.
bool take_log(nodelink_session* session, cvm_message* m, const char* remote_log,
              const char* local_log, bool remove_remote) {
    std::string received;
    if (!read_att(m, API_ANSWER_EXECUTE_LOG, &received)) return false;
    if (given(local_log)) {
        if (!replace_local_file(received, local_log)) return false;
    } else {
        gf_delete_plain_file(received.c_str());
    }
    return !remove_remote || nodelink_delete_file(session, remote_log);
}

int execute_intern(nodelink_session* session, Run run, const char* function) {
    if (session == nullptr) return param_error(function, "session");
    bool ok = false;
    if (run.image == nullptr) {
        param_error(function, "image_name");
    } else if (check_version(session, &run)) {
        Message message;
        int request = run.general ? API_REQUEST_EXECUTE_GENERAL : API_REQUEST_EXECUTE;
        int answer = run.general ? API_ANSWER_EXECUTE_GENERAL : API_ANSWER_COMMAND_EXECUTE;
        ok = prepare_query(message, API_REQUEST_COMMANDS, request) &&
             build_run(message.get(), run) && exchange(session, message.get());
        if (ok && run.synchronous) {
            ok = expect_code(message.get(), answer) &&
                 (!given(run.remote_log) || take_log(session, message.get(), run.remote_log,
                                                     run.local_log, run.remove_remote_log != 0));
        }
    }
    if (!ok) err_add_error(ERR_EXECUTE);
    return ok ? 1 : 0;
}

bool add_optional_string(cvm_message* m, int code, const char* text) {
    return !given(text) || cvm_set_string(m, static_cast<int16_t>(code), text);
}

// The exit facts of a finished process (state 1); none for any other.
bool read_exit(cvm_message* m, int state, int status_code, int message_code, int* exit_status,
               char** exit_message, const char* function) {
    if (exit_status != nullptr) *exit_status = 0;
    if (exit_message != nullptr) *exit_message = nullptr;
    if (state != 1) return true;
    int32_t status = 0;
    std::string text;
    bool present = false;
    if (!read_int(m, status_code, &status) || !read_string(m, message_code, &text, &present))
        return false;
    if (exit_status != nullptr) *exit_status = status;
    if (exit_message != nullptr && present) return dup_out(text, exit_message, function);
    return true;
}

// The remote kill list of a job directory.
class KillList {
  public:
    ~KillList() { conf_free_handle(&handle_); }

    bool read(const std::string& path) {
        path_ = path;
        return conf_allocate_handle(&handle_) && conf_set_lock_use_on_handle(handle_, 1) &&
               conf_set_table(handle_, get_RemoteKillList(), get_Num_RemoteKillList()) &&
               conf_read_file_to_handle(handle_, path.c_str());
    }

    std::string text(int32_t key) const {
        char* value = nullptr;
        conf_get_string_field_by_const(handle_, key, &value);
        return value != nullptr ? value : "";
    }

    int number(int32_t key, bool as_bool) const {
        int32_t value = 0;
        if (as_bool)
            conf_get_bool_field_by_const(handle_, key, &value);
        else
            conf_get_int_field_by_const(handle_, key, &value);
        return value;
    }

    // The three parallel lists, owned by the handle until they are set.
    bool lists(char*** ids, int32_t** types, int32_t* type_count, int32_t** modes,
               int32_t* mode_count) const {
        return conf_get_ml_string_field_by_const(handle_, kIds, ids) &&
               conf_get_ml_int_field_by_const(handle_, kTypes, types, type_count) &&
               conf_get_ml_int_field_by_const(handle_, kModes, modes, mode_count);
    }

    bool empty_and_write() {
        char* none[] = {nullptr};
        return conf_set_ml_string_field_by_const(handle_, kIds, none, nullptr) &&
               conf_set_ml_int_field_by_const(handle_, kTypes, nullptr, 0, nullptr) &&
               conf_set_ml_int_field_by_const(handle_, kModes, nullptr, 0, nullptr) &&
               conf_write(handle_, path_.c_str());
    }

    static constexpr int32_t kMachine = 1;
    static constexpr int32_t kDomain = 2;
    static constexpr int32_t kUser = 3;
    static constexpr int32_t kPassword = 4;
    static constexpr int32_t kUseAlternatePort = 6;
    static constexpr int32_t kPort = 7;
    static constexpr int32_t kIds = 101;
    static constexpr int32_t kTypes = 102;
    static constexpr int32_t kModes = 103;

  private:
    conf_handle* handle_ = nullptr;
    std::string path_;
};

nodelink_session* connect_for_kill(int application_id, const KillList& list) {
    nodelink_session* session = nodelink_allocate_session(application_id);
    if (session == nullptr) return nullptr;
    int port = list.number(KillList::kUseAlternatePort, true) ? list.number(KillList::kPort, false)
                                                              : kDefaultPort;
    std::string machine = list.text(KillList::kMachine);
    std::string user = list.text(KillList::kUser);
    std::string password = list.text(KillList::kPassword);
    std::string domain = list.text(KillList::kDomain);
    bool ok =
        nodelink_set_session_connect_info(session, machine.c_str(), port) &&
        nodelink_set_session_credentials(session, user.c_str(), password.c_str(), domain.c_str()) &&
        nodelink_connect(session);
    explicit_bzero(password.data(), password.size());
    if (ok) return session;
    nodelink_free_session(session);
    nodelink_free_session_handle(session);
    return nullptr;
}

}  // namespace

int nodelink_execute(nodelink_session* session, const char* image, const char* parameters,
                     int synchronous, const char* remote_log, const char* local_log) {
    Run run;
    run.image = image;
    run.parameters = parameters;
    run.synchronous = synchronous;
    run.remote_log = remote_log;
    run.local_log = local_log;
    return execute_intern(session, run, "nodelink_execute");
}

int nodelink_execute_general(nodelink_session* session, const char* image, const char* parameters,
                             const nodelink_env_var* variables, int variable_count, int synchronous,
                             const char* remote_log, const char* local_log, int remove_remote_log,
                             const char* command, const char* working_dir, int kill_list_indication,
                             int timeout) {
    if (variable_count > 0 && variables == nullptr)
        return param_error("nodelink_execute_general", "env_vars");
    Run run;
    run.image = image;
    run.parameters = parameters;
    run.variables = variables;
    run.variable_count = variable_count;
    run.synchronous = synchronous;
    run.remote_log = remote_log;
    run.local_log = local_log;
    run.remove_remote_log = remove_remote_log;
    run.command = command;
    run.working_dir = working_dir;
    run.kill_list_indication = kill_list_indication;
    run.timeout = timeout;
    run.general = true;
    return execute_intern(session, run, "nodelink_execute_general");
}

int nodelink_execute_internal_image(nodelink_session* session, int image_code,
                                    const char* parameters, int synchronous, const char* remote_log,
                                    const char* local_log, char** unique_id) {
    const char* function = "nodelink_execute_internal_image";
    if (session == nullptr) return param_error(function, "session");
    if (!synchronous && unique_id == nullptr) return param_error(function, "handle");
    Message message;
    cvm_message* m = nullptr;
    bool ok = prepare_query(message, API_REQUEST_COMMANDS, API_REQUEST_EXECUTE_INTERNAL_IMAGE) &&
              (m = message.get(),
               cvm_set_int(m, API_REQUEST_EXECUTE_IMAGE_CODE, static_cast<uint32_t>(image_code))) &&
              add_optional_string(m, API_REQUEST_EXECUTE_PARAMS, parameters) &&
              cvm_set_bool(m, API_REQUEST_EXECUTE_SYNC, synchronous) &&
              add_optional_string(m, API_REQUEST_EXECUTE_REMOTE_LOG_FN, remote_log) &&
              exchange(session, m);
    if (!ok) return 0;
    if (synchronous) {
        return expect_code(m, API_ANSWER_INTERNAL_IMAGE) &&
                       (!given(remote_log) || take_log(session, m, remote_log, local_log, true))
                   ? 1
                   : 0;
    }
    std::string id;
    return read_string(m, API_ANSWER_UNIQUE_ID, &id) && dup_out(id, unique_id, function) ? 1 : 0;
}

int nodelink_check_vx_async_execute(nodelink_session* session, const char* unique_id,
                                    int image_code, const char* exit_file, int* state,
                                    int* exit_status, char** exit_message) {
    const char* function = "nodelink_check_vx_async_execute";
    if (session == nullptr) return param_error(function, "session");
    if (unique_id == nullptr) return param_error(function, "unique_id");
    if (state == nullptr) return param_error(function, "state");
    Message message;
    cvm_message* m = nullptr;
    int32_t current = 0;
    bool ok = prepare_query(message, API_REQUEST_COMMANDS, API_REQUEST_CHECK_EXECUTE) &&
              (m = message.get(), cvm_set_string(m, API_REQUEST_UNIQUE_ID, unique_id)) &&
              cvm_set_string(m, API_REQUEST_EXIT_FILE, exit_file) &&
              cvm_set_int(m, API_REQUEST_EXECUTE_IMAGE_CODE, static_cast<uint32_t>(image_code)) &&
              exchange(session, m) && expect_code(m, API_ANSWER_COMMAND_CHECK_EXECUTE) &&
              read_int(m, API_ANSWER_EXECUTE_STATE, &current);
    if (!ok) return 0;
    *state = current;
    return read_exit(m, current, API_ANSWER_EXECUTE_EXIT_STATUS, API_ANSWER_EXECUTE_EXIT_MSG,
                     exit_status, exit_message, function)
               ? 1
               : 0;
}

int nodelink_kill_vx_async_execute(nodelink_session* session, const char* unique_id, int image_code,
                                   int kill_mode, int* state) {
    const char* function = "nodelink_kill_vx_async_execute";
    if (session == nullptr) return param_error(function, "session");
    if (unique_id == nullptr) return param_error(function, "unique_id");
    Message message;
    cvm_message* m = nullptr;
    int32_t current = 0;
    bool ok = prepare_query(message, API_REQUEST_COMMANDS, API_REQUEST_KILL_EXECUTE) &&
              (m = message.get(), cvm_set_string(m, API_REQUEST_UNIQUE_ID, unique_id)) &&
              cvm_set_int(m, API_REQUEST_EXECUTE_IMAGE_CODE, static_cast<uint32_t>(image_code)) &&
              cvm_set_int(m, API_REQUEST_KILL_EXECUTE_MODE, static_cast<uint32_t>(kill_mode)) &&
              exchange(session, m) && expect_code(m, API_ANSWER_KILL_EXECUTE) &&
              read_int(m, API_ANSWER_EXECUTE_STATE, &current);
    if (!ok) return 0;
    if (state != nullptr) *state = current;
    return 1;
}

int nodelink_kill_vx_async_by_list(int application_id, const char* job_dir) {
    if (job_dir == nullptr) return param_error("nodelink_kill_vx_async_by_list", "job_dir");
    KillList list;
    if (!list.read(std::string(job_dir) + "/remote_kill_list.cf")) return 0;
    char** ids = nullptr;
    int32_t* types = nullptr;
    int32_t* modes = nullptr;
    int32_t type_count = 0;
    int32_t mode_count = 0;
    if (!list.lists(&ids, &types, &type_count, &modes, &mode_count)) return 0;
    if (ids == nullptr || ids[0] == nullptr) return 1;

    nodelink_session* session = connect_for_kill(application_id, list);
    if (session == nullptr) return 0;
    int result = 1;
    for (int i = 0; ids[i] != nullptr && ids[i][0] != '\0'; ++i) {
        int type = i < type_count ? types[i] : 0;
        int mode = i < mode_count ? modes[i] : 0;
        int state = 0;
        if (!nodelink_kill_vx_async_execute(session, ids[i], type, mode, &state)) {
            NL_TRACE("nodelink_kill_vx_async_by_list : failed to kill %s\n<%s>\n", ids[i],
                     err_get_error_msg());
            result = 0;
        }
    }
    if (!list.empty_and_write()) result = 0;
    nodelink_disconnect(session);
    nodelink_free_session(session);
    nodelink_free_session_handle(session);
    return result;
}
