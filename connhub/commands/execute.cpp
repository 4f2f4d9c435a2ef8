// Running programs for a client: any command line as the connected user,
// and the system's internal images, started, checked and ended by number.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_codes.h"
#include "commands/commands.h"
#include "commands/held_paths.h"
#include "commands/run_handle.h"
#include "connect/identity.h"
#include "connection/message_io.h"
#include "connection/peer.h"
#include "connection/protocol.h"
#include "installation.h"
#include "keytables.h"
#include "platform/fd.h"
#include "worker/worker.h"

namespace connhub {

namespace {

// The longest wait between two looks at a program, which ends it early.
constexpr int kPollPauseMs = 100;
constexpr auto kKeepAlivePeriod = std::chrono::seconds(10);
// An exit message is kept whole up to this size.
constexpr size_t kLongestExitMessage = 64 * 1024;
constexpr const char* kStatusPrefix = "Exit status of executable = ";
constexpr const char* kMessagePrefix = "Exit Message of executable = ";
constexpr const char* kNoExitMessage = "No exit message from Multicast Server";
constexpr int32_t kImageCodeField = API_REQUEST_EXECUTE_IMAGE_CODE;
constexpr int32_t kPasswordUtilityCode = 7;

// The fields of an execute request.
struct ExecuteRequest {
    std::string image;
    std::string command;
    std::string parameters;
    std::string log;
    bool sync = false;
    std::string directory;
    int32_t kill_list = 0;
    int32_t timeout = 0;
    int32_t variable_count = -1;
    std::vector<std::pair<std::string, std::string>> variables;
};

// One environment variable of the list: name, value, then the end mark.
bool read_variable(cvm_message* request, std::pair<std::string, std::string>* variable) {
    for (;;) {
        int16_t code = 0;
        if (!read_code(request, &code)) return false;
        if (code == API_RECORD_END) return true;
        if (code == kEndCode) return false;
        if (code == API_REQUEST_EXECUTE_ENV_VAR_NAME) {
            if (!read_string(request, &variable->first)) return false;
        } else if (code == API_REQUEST_EXECUTE_ENV_VAR_VALUE) {
            if (!read_string(request, &variable->second)) return false;
        } else if (!skip_unknown(request, code)) {
            return false;
        }
    }
}

bool read_variables(cvm_message* request, ExecuteRequest* run) {
    if (run->variable_count <= 0) {
        err_add_error(QMTSVR_REQVAL, "environment variable number");
        return false;
    }
    run->variables.resize(static_cast<size_t>(run->variable_count));
    for (auto& variable : run->variables) {
        if (!read_variable(request, &variable)) return false;
    }
    return true;
}

Field read_execute_field(cvm_message* request, int16_t code, ExecuteRequest* run) {
    auto text = [&](std::string* field) {
        return read_string(request, field) ? Field::kRead : Field::kFailed;
    };
    auto number = [&](int32_t* field) {
        return read_int(request, field) ? Field::kRead : Field::kFailed;
    };
    switch (code) {
        case API_REQUEST_EXECUTE_IMAGE:
            return text(&run->image);
        case API_REQUEST_EXECUTE_COMMAND:
            return text(&run->command);
        case API_REQUEST_EXECUTE_PARAMS:
            return text(&run->parameters);
        case API_REQUEST_EXECUTE_REMOTE_LOG_FN:
            return text(&run->log);
        case API_REQUEST_EXECUTE_SYNC:
            return read_bool(request, &run->sync) ? Field::kRead : Field::kFailed;
        case API_REQUEST_EXECUTE_CWD:
            return text(&run->directory);
        case API_REQUEST_EXECUTE_KILL_LIST_INDICATION:
            return number(&run->kill_list);
        case API_REQUEST_EXECUTE_TIMEOUT:
            return number(&run->timeout);
        case API_REQUEST_EXECUTE_ENV_VAR_NUMBER:
            return number(&run->variable_count);
        case API_REQUEST_EXECUTE_ENV_VAR_LIST:
            return read_variables(request, run) ? Field::kRead : Field::kFailed;
        default:
            return Field::kUnknown;
    }
}

bool add_variables(GAhandle handle, const ExecuteRequest& run) {
    if (run.variables.empty()) return true;
    std::vector<api_env_var> pairs;
    for (const auto& [name, value] : run.variables) pairs.push_back({name.c_str(), value.c_str()});
    return api_add_env_var_list_to_handle(handle, pairs.data(), static_cast<int>(pairs.size()));
}

const char* text_or_null(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

// Waits for a synchronous program, telling a patient client now and then
// that the server still works for it.
bool wait_for_program(thread_data* state, GAhandle handle, int* exit_code) {
    auto last_signal = std::chrono::steady_clock::now();
    for (;;) {
        int image_state = 0;
        if (!api_get_image_state_and_exit_code(handle, &image_state, exit_code)) return false;
        if (image_state != 0) return true;
        api_wait_image_end(handle, kPollPauseMs);
        if (std::chrono::steady_clock::now() - last_signal > kKeepAlivePeriod) {
            if (!send_alive_signal(state)) dbg_str("keep-alive signal failed\n");
            last_signal = std::chrono::steady_clock::now();
        }
    }
}

// The program runs as the connected user: the thread acts as that user,
// and the runner makes the child take the user's ids. The password stays
// here; the connect proved the user already.
bool run_program(thread_data* state, const ExecuteRequest& run, const std::string& program,
                 const std::string& directory, RunHandle* handle) {
    if (run.timeout >= 1) {
        int ran =
            handle->allocate() &&
            (!run.log.empty() || api_unset_inherit_handles_ind(handle->get())) &&
            add_variables(handle->get(), run) &&
            api_sync_execute_user_image_with_timeout(
                handle->get(), program.c_str(), text_or_null(run.parameters), text_or_null(run.log),
                state->user.c_str(), nullptr, text_or_null(state->domain), directory.c_str(),
                run.timeout, run.kill_list, worker::image_start_lock());
        return ran != 0;
    }
    cs_enter_critical_section(worker::image_start_lock());
    bool started = handle->allocate() &&
                   (!run.log.empty() || api_unset_inherit_handles_ind(handle->get())) &&
                   add_variables(handle->get(), run) &&
                   api_async_execute_user_image(program.c_str(), text_or_null(run.parameters),
                                                text_or_null(run.log), state->user.c_str(), nullptr,
                                                text_or_null(state->domain), directory.c_str(),
                                                handle->get(), run.kill_list);
    cs_leave_critical_section(worker::image_start_lock());
    if (!started) {
        // The runner frees a handle whose start failed.
        *handle->out() = 0;
        return false;
    }
    if (!run.sync) {
        handle->keep_running();
        return true;
    }
    int exit_code = 0;
    if (!wait_for_program(state, handle->get(), &exit_code)) return false;
    if (exit_code != 0) {
        err_add_error(EXE_USRIMGFAIL, run.image.c_str(), exit_code);
        return false;
    }
    return true;
}

int handle_execute(thread_data* state, cvm_message* request, cvm_message* answer, bool general) {
    ExecuteRequest run;
    bool ok =
        read_fields(request, [&](int16_t code) { return read_execute_field(request, code, &run); });
    if (ok && run.timeout >= 1 && !run.sync) {
        err_add_error(QMTSVR_SRVVALCMB, "timeout", "async execution");
        ok = false;
    }
    std::string program = run.command.empty() ? run.image : run.command;
    if (ok && program.empty()) {
        err_add_error(QMTSVR_REQVAL, "image");
        ok = false;
    }
    const char* received_in = cvm_get_temp_dir(request);
    std::string directory =
        !run.directory.empty() ? run.directory : (received_in != nullptr ? received_in : "");
    RunHandle handle;
    ok = ok && run_program(state, run, program, directory, &handle);
    if (!ok) {
        err_add_error(QMTSVR_SRVEXEC);
        return 0;
    }
    if (!start_ok_answer(answer)) return 0;
    if (!run.sync) return 1;
    return put_code(answer, general ? API_ANSWER_EXECUTE_GENERAL : API_ANSWER_COMMAND_EXECUTE) &&
           attach_if_named(answer, API_ANSWER_EXECUTE_LOG, run.log);
}

// The internal image of a number, from the installation.
bool image_by_code(int32_t code, std::string* image) {
    const char* name = nullptr;
    switch (code) {
        case 1:
            name = keytables_get_mc_srv_image_name();
            break;
        case 2:
            name = keytables_get_mc_unpack_image_name();
            break;
        case 3: {
            const char* common = keytables_get_common_dir();
            if (common == nullptr) return false;
            *image = common;
            if (image->empty() || image->back() != '/') *image += "/";
            *image += "snapshotter";
            return true;
        }
        case 4:
            name = keytables_get_fanoutedge_image_name();
            break;
        case 5:
            name = keytables_get_rollback_recorder_image_name();
            break;
        case 6:
            name = keytables_get_rollback_reloader_image_name();
            break;
        case 7:
            name = keytables_get_password_util_exe_file_name();
            break;
        default:
            err_add_error(QMTSVR_UNSUPIMG, code);
            return false;
    }
    if (name == nullptr) return false;
    *image = name;
    return true;
}

// The real user of a process, from /proc.
bool process_owner(const std::string& unique_id, uid_t* owner) {
    char* end = nullptr;
    unsigned long long pid = std::strtoull(unique_id.substr(0, 16).c_str(), &end, 16);
    if (unique_id.size() < 16 || pid == 0) return false;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 4, "Uid:") == 0) {
            std::istringstream fields(line.substr(4));
            unsigned long real = 0;
            if (!(fields >> real)) return false;
            *owner = static_cast<uid_t>(real);
            return true;
        }
    }
    return false;
}

// A process may be checked or ended by its own user or an administrator,
// never by anyone else: the worker would otherwise signal for them as root.
bool answer_image_state(cvm_message* answer, int16_t code, int32_t image_state) {
    return start_ok_answer(answer) && put_code(answer, code) &&
           put_int(answer, API_ANSWER_EXECUTE_STATE, image_state);
}

}  // namespace

bool may_touch_process(const thread_data& state, const std::string& unique_id) {
    uid_t owner = 0;
    if (state.admin != 0 || env_IsAdmin()) return true;
    if (!process_owner(unique_id, &owner)) return true;  // gone: nothing to touch
    if (owner == state.uid) return true;
    err_add_error(QMTSVR_SRVGEN,
                  "the process belongs to another user and may be touched only by that user or "
                  "an administrator");
    return false;
}

bool run_as_user_and_wait(thread_data* state, const std::string& program,
                          const std::string& parameters, const std::string& log,
                          const std::string& directory,
                          const std::vector<std::pair<std::string, std::string>>& variables) {
    ExecuteRequest run;
    run.image = program;
    run.parameters = parameters;
    run.log = log;
    run.sync = true;
    run.variables = variables;
    RunHandle handle;
    return run_program(state, run, program, directory, &handle);
}

void parse_exit_text(const std::string& text, ExitFile* exit_file) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.compare(0, std::strlen(kStatusPrefix), kStatusPrefix) == 0) {
            exit_file->status = static_cast<int32_t>(
                std::strtol(line.c_str() + std::strlen(kStatusPrefix), nullptr, 10));
        } else if (line.compare(0, std::strlen(kMessagePrefix), kMessagePrefix) == 0) {
            // The message runs to the end of the file, line ends and all.
            exit_file->message = text.substr(at + std::strlen(kMessagePrefix));
            if (exit_file->message.size() > kLongestExitMessage) {
                exit_file->message.resize(kLongestExitMessage);
            }
            return;
        }
        if (end == std::string::npos) break;
        at = end + 1;
    }
}

// The exit file the system's own programs leave (the change password
// utility's): a configuration file of the exit information table, whose
// code and message lines are those of the run. False when it is none.
bool parse_exit_conf(const std::string& text, ExitFile* exit_file) {
    conf_handle* handle = nullptr;
    if (!conf_allocate_handle(&handle)) return false;
    int32_t code = 0;
    char* message = nullptr;
    bool read = conf_set_table(handle, keytables_get_exit_info_table(),
                               keytables_get_exit_info_keys_number()) &&
                conf_read_buffer_to_handle(handle, text.c_str()) &&
                conf_get_int_field_by_const(handle, KT_EXIT_CODE, &code);
    if (read) {
        exit_file->status = code;
        if (conf_get_ml_string_field_by_const_as_string_with_sep(handle, KT_EXIT_MULTI_LINE_MESSAGE,
                                                                 &message, "\n") &&
            message != nullptr) {
            exit_file->message = message;
            if (exit_file->message.size() > kLongestExitMessage)
                exit_file->message.resize(kLongestExitMessage);
        }
        if (message != nullptr) cv_free(&message);
    }
    conf_free_handle(&handle);
    err_clear_error_stack();
    return read;
}

bool read_exit_file(const std::string& path, ExitFile* exit_file) {
    // The image may still be writing it.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    FILE* file = gf_noninheritfopen(path.c_str(), "r");
    if (file == nullptr) {
        err_add_system_error(0);
        err_add_error(33282, path.c_str());
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0 &&
           text.size() < kLongestExitMessage * 2) {
        text.append(buffer, count);
    }
    gf_fclose(file);
    if (text.find(kStatusPrefix) == std::string::npos && parse_exit_conf(text, exit_file))
        return true;
    parse_exit_text(text, exit_file);
    return true;
}

int handle_execute_plain(thread_data* state, cvm_message* request, cvm_message* answer) {
    return handle_execute(state, request, answer, false);
}

int handle_execute_general(thread_data* state, cvm_message* request, cvm_message* answer) {
    return handle_execute(state, request, answer, true);
}

namespace {

// The change password utility rewrites files of root's (the scheduler's
// jobs, the password database), so it runs as the service, once the
// asking account was found to be the host's administrator. Nothing of the
// account's choosing is then opened by root: the parameters file is read
// here with the account's rights and reaches the utility on its standard
// input, the report file is opened here with the account's rights and
// handed over open, and the utility writes its exit file and looks for the
// termination request with the account's rights too. The values checked
// here reach the utility in its environment, never on a command line: no
// parser between here and there reads them again, so the utility acts on
// exactly what was checked.
constexpr const char* kReportFdVariable = "VX_PASSWORD_UTIL_REPORT_FD";
constexpr const char* kAccountVariable = "VX_PASSWORD_UTIL_ACCOUNT";
constexpr const char* kExitFileVariable = "VX_PASSWORD_UTIL_EXIT_FILE";
constexpr const char* kUserExitFileVariable = "VX_PASSWORD_UTIL_USER_EXIT_FILE";
constexpr const char* kDebugMaskVariable = "VX_PASSWORD_UTIL_DEBUG_MASK";
constexpr const char* kUtilityCommandLine = "change -params_file=-";

struct UtilityRequest {
    std::string params_file;
    std::string report_file;
    std::string exit_file;
    std::string user_exit_file;
    std::string debug_mask;
};

bool refuse_request(const std::string& why) {
    err_add_error(QMTSVR_SRVGEN, ("the change password utility is not started: " + why).c_str());
    return false;
}

// A value is taken whole or not at all: a quote or a control character
// could make some later reader see more words than were checked here.
bool holds_quote_or_control(const std::string& value) {
    return std::any_of(value.begin(), value.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return c == '"' || byte < 0x20 || byte == 0x7f;
    });
}

// One qualifier's value. A value quoted for the utility's own parser, as
// the console wraps its paths, is taken without the quotes.
bool take_value(const std::string& name, const std::string& given, bool path, std::string* value) {
    *value = given;
    if (value->size() >= 2 && value->front() == '"' && value->back() == '"')
        *value = value->substr(1, value->size() - 2);
    if (holds_quote_or_control(*value))
        return refuse_request("the " + name + " holds a quote or a control character");
    if (path && (value->empty() || (*value)[0] != '/'))
        return refuse_request("the " + name + " must be an absolute path");
    return true;
}

// The request as the console words it: "change" and the four files (and
// the debug mask), each file by its absolute path and each named once.
// Passwords on the command line, a debug file (which root would write) and
// any other qualifier are refused.
bool read_utility_request(const std::string& parameters, UtilityRequest* request) {
    ml_list words = nullptr;
    if (!api_split_command_line(parameters.c_str(), &words)) return false;
    std::vector<std::string> list;
    for (int i = 0; words != nullptr && words[i] != nullptr; ++i) list.emplace_back(words[i]);
    ml_free(words);
    if (list.empty() || strcasecmp(list[0].c_str(), "change") != 0)
        return refuse_request("its command must be \"change\" with a parameters file");
    struct {
        const char* name;
        std::string* value;
        bool path;
        bool seen;
    } known[] = {{"params_file", &request->params_file, true, false},
                 {"report_file", &request->report_file, true, false},
                 {"exit_file", &request->exit_file, true, false},
                 {"user_exit_file", &request->user_exit_file, true, false},
                 {"debug_mask", &request->debug_mask, false, false}};
    for (size_t i = 1; i < list.size(); ++i) {
        const std::string& word = list[i];
        size_t equal = word.find('=');
        std::string name = word.substr(0, equal);
        if (name.empty() || name[0] != '-' || equal == std::string::npos)
            // The word itself is not repeated: it may be a secret.
            return refuse_request("a word of the request is no qualifier with a value");
        name.erase(0, 1);
        auto qualifier = std::find_if(std::begin(known), std::end(known), [&](const auto& row) {
            return strcasecmp(name.c_str(), row.name) == 0;
        });
        if (qualifier == std::end(known))
            return refuse_request("the qualifier <" + name +
                                  "> is not taken here; the request goes in the parameters file");
        if (qualifier->seen) return refuse_request("the " + name + " is named more than once");
        qualifier->seen = true;
        if (!take_value(name, word.substr(equal + 1), qualifier->path, qualifier->value))
            return false;
    }
    if (request->params_file.empty()) return refuse_request("no parameters file is named");
    if (request->report_file.empty()) return refuse_request("no report file is named");
    return true;
}

bool file_failure(const std::string& what, const std::string& path) {
    err_add_system_error(0);
    err_add_error(QMTSVR_SRVGEN, ("cannot open the " + what + " <" + path + ">").c_str());
    return false;
}

// Opens a name's last step from its directory, never through a link, with
// the rights the thread acts with.
int open_leaf(const std::string& path, int flags, mode_t mode) {
    std::string leaf;
    vx::platform::UniqueFd parent(held::open_parent(path, &leaf));
    if (!parent.valid()) return -1;
    return openat(parent.get(), leaf.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
}

// The parameters file, read whole as the asking account.
bool read_parameters(const std::string& path, std::string* text) {
    vx::platform::UniqueFd file(open_leaf(path, O_RDONLY, 0));
    struct stat facts {};
    if (!file.valid() || fstat(file.get(), &facts) != 0)
        return file_failure("parameters file", path);
    if (!S_ISREG(facts.st_mode) || facts.st_size > API_STANDARD_INPUT_MAX) {
        return refuse_request("the parameters file <" + path + "> is no plain file of at most " +
                              std::to_string(API_STANDARD_INPUT_MAX) + " bytes");
    }
    text->assign(static_cast<size_t>(facts.st_size), '\0');
    ssize_t got = vx::platform::read_full(file.get(), text->data(), text->size());
    if (got != static_cast<ssize_t>(text->size())) return file_failure("parameters file", path);
    return true;
}

// The report file, made or emptied as the asking account, and only when
// it is a plain file of that account's own with no other name: the
// account's rights were checked on each step of the path by the kernel,
// and the descriptor it answered is the one the utility writes.
int open_report(const thread_data& state, const std::string& path) {
    vx::platform::UniqueFd file(open_leaf(path, O_WRONLY | O_CREAT, 0600));
    struct stat facts {};
    if (!file.valid() || fstat(file.get(), &facts) != 0) {
        file_failure("report file", path);
        return -1;
    }
    if (!S_ISREG(facts.st_mode) || facts.st_uid != state.uid || facts.st_nlink != 1) {
        refuse_request("the report file <" + path +
                       "> must be a plain file of the asking account's own");
        return -1;
    }
    if (ftruncate(file.get(), 0) != 0) {
        file_failure("report file", path);
        return -1;
    }
    return file.release();
}

// A checked value in the utility's environment; none when not given.
bool hand_over(GAhandle handle, const char* variable, const std::string& value) {
    return value.empty() || api_add_env_var_to_handle(handle, variable, value.c_str()) != 0;
}

// Starts the utility as the service; an asynchronous start keeps it
// running in `handle`.
bool start_password_utility(thread_data* state, const std::string& image,
                            const std::string& parameters, bool sync, RunHandle* handle) {
    UtilityRequest request;
    std::string input;
    if (!read_utility_request(parameters, &request) ||
        !read_parameters(request.params_file, &input))
        return false;
    vx::platform::UniqueFd report(open_report(*state, request.report_file));
    if (!report.valid()) {
        explicit_bzero(input.data(), input.size());
        return false;
    }
    std::string report_fd = std::to_string(report.get());
    std::string account = std::to_string(state->uid);
    bool ready =
        handle->allocate() &&
        api_set_user_image_input(handle->get(), input.data(), static_cast<int>(input.size())) &&
        api_set_int_param(handle->get(), API_PAR_INHERIT_FD, report.get()) &&
        api_add_env_var_to_handle(handle->get(), kReportFdVariable, report_fd.c_str()) &&
        api_add_env_var_to_handle(handle->get(), kAccountVariable, account.c_str()) &&
        hand_over(handle->get(), kExitFileVariable, request.exit_file) &&
        hand_over(handle->get(), kUserExitFileVariable, request.user_exit_file) &&
        hand_over(handle->get(), kDebugMaskVariable, request.debug_mask) &&
        api_unset_inherit_handles_ind(handle->get());
    explicit_bzero(input.data(), input.size());
    if (!ready) return false;
    identity::AsService service;
    if (sync) {
        return api_sync_execute_user_image(handle->get(), image.c_str(), kUtilityCommandLine,
                                           nullptr, nullptr, nullptr, nullptr, "/", 0) != 0;
    }
    cs_enter_critical_section(worker::image_start_lock());
    int started = api_async_execute_user_image(image.c_str(), kUtilityCommandLine, nullptr, nullptr,
                                               nullptr, nullptr, "/", handle->get(), 0);
    cs_leave_critical_section(worker::image_start_lock());
    if (!started) *handle->out() = 0;  // the runner frees a handle whose start failed
    return started != 0;
}

}  // namespace

int handle_execute_internal_image(thread_data* state, cvm_message* request, cvm_message* answer) {
    int32_t code = 0;
    std::string parameters;
    std::string log;
    bool sync = false;
    bool read = read_fields(request, [&](int16_t field) {
        switch (field) {
            case API_REQUEST_EXECUTE_IMAGE_CODE:
                return read_int(request, &code) ? Field::kRead : Field::kFailed;
            case API_REQUEST_EXECUTE_PARAMS:
                return read_string(request, &parameters) ? Field::kRead : Field::kFailed;
            case API_REQUEST_EXECUTE_REMOTE_LOG_FN:
                return read_string(request, &log) ? Field::kRead : Field::kFailed;
            case API_REQUEST_EXECUTE_SYNC:
                return read_bool(request, &sync) ? Field::kRead : Field::kFailed;
            default:
                return Field::kUnknown;
        }
    });
    std::string image;
    const bool utility = code == kPasswordUtilityCode;
    // The password utility rewrites the installation's kept credentials:
    // only an administrator of the host runs it.
    if (read && utility && !is_host_administrator(*state)) {
        err_add_error(QMTSVR_SRVGEN,
                      "only an administrator may run the change password utility on this host");
        return 0;
    }
    if (!read || !image_by_code(code, &image) ||
        !install::may_run_as_root(image, utility || state->uid == 0))
        return 0;
    if (utility) {
        if (!log.empty()) {
            refuse_request("its report goes to the report file, not to a log");
            return 0;
        }
        RunHandle handle;
        if (!start_password_utility(state, image, parameters, sync, &handle)) return 0;
        if (sync) return start_ok_answer(answer) && put_code(answer, API_ANSWER_INTERNAL_IMAGE);
        char id[API_UNIQUE_ID_LENGTH + 1] = {};
        if (!api_get_process_unique_id(handle.get(), id)) return 0;
        handle.keep_running();
        return start_ok_answer(answer) && put_string(answer, API_ANSWER_UNIQUE_ID, id);
    }
    const char* received_in = cvm_get_temp_dir(request);
    std::string directory = received_in != nullptr ? received_in : "";
    RunHandle handle;
    if (!handle.allocate()) return 0;
    if (sync) {
        if (!api_sync_execute_user_image(handle.get(), image.c_str(), text_or_null(parameters),
                                         text_or_null(log), state->user.c_str(), nullptr,
                                         text_or_null(state->domain), directory.c_str(), 0)) {
            return 0;
        }
        return start_ok_answer(answer) && put_code(answer, API_ANSWER_INTERNAL_IMAGE) &&
               attach_if_named(answer, API_ANSWER_EXECUTE_LOG, log);
    }
    cs_enter_critical_section(worker::image_start_lock());
    int started = api_async_execute_user_image(
        image.c_str(), text_or_null(parameters), text_or_null(log), state->user.c_str(), nullptr,
        text_or_null(state->domain), directory.c_str(), handle.get(), 0);
    cs_leave_critical_section(worker::image_start_lock());
    if (!started) {
        *handle.out() = 0;
        return 0;
    }
    char id[API_UNIQUE_ID_LENGTH + 1] = {};
    if (!api_get_process_unique_id(handle.get(), id)) return 0;
    handle.keep_running();
    return start_ok_answer(answer) && put_string(answer, API_ANSWER_UNIQUE_ID, id);
}

namespace {

// The change password utility runs as the service for the administrator
// who started it, who checks and stops it as any administrator of the
// host may; every other program only its own user or root.
bool may_follow(const thread_data& state, int32_t code, const std::string& unique_id) {
    if (code == kPasswordUtilityCode && is_host_administrator(state)) return true;
    return may_touch_process(state, unique_id);
}

}  // namespace

int handle_check_internal_execute(thread_data* state, cvm_message* request, cvm_message* answer) {
    std::string unique_id;
    std::string exit_name;
    int32_t code = 0;
    if (!read_string_field(request, API_REQUEST_JOB_ID, &unique_id) ||
        !read_string_field(request, API_REQUEST_EXIT_FILE, &exit_name) ||
        !read_int_field(request, kImageCodeField, &code)) {
        return 0;
    }
    int32_t image_state = 1;
    ExitFile exit_file;
    bool has_exit_file = !exit_name.empty() && access(exit_name.c_str(), F_OK) == 0;
    if (has_exit_file) {
        if (!read_exit_file(exit_name, &exit_file)) return 0;
    } else {
        std::string image;
        if (!image_by_code(code, &image) || !may_follow(*state, code, unique_id)) return 0;
        RunHandle handle;
        int exists = 0;
        if (api_create_handle_from_unique_id(handle.out(), unique_id.c_str(), image.c_str(),
                                             &exists)) {
            handle.keep_running();
            int exit_code = 0;
            api_get_image_state_and_exit_code(handle.get(), &image_state, &exit_code);
            exit_file.status = exit_code;
            exit_file.message = kNoExitMessage;
        } else if (exists != 0) {
            return 0;
        } else {
            err_clear_error_stack();
            if (!exit_name.empty() && access(exit_name.c_str(), F_OK) == 0) {
                if (!read_exit_file(exit_name, &exit_file)) return 0;
            } else {
                image_state = 2;
            }
        }
    }
    return answer_image_state(answer, API_ANSWER_COMMAND_CHECK_EXECUTE, image_state) &&
           put_int(answer, API_ANSWER_EXECUTE_EXIT_STATUS, exit_file.status) &&
           put_string(answer, API_ANSWER_EXECUTE_EXIT_MSG, exit_file.message);
}

int handle_kill_internal_execute(thread_data* state, cvm_message* request, cvm_message* answer) {
    std::string unique_id;
    int32_t code = 0;
    int32_t mode = 0;
    if (!read_string_field(request, API_REQUEST_JOB_ID, &unique_id) ||
        !read_int_field(request, kImageCodeField, &code)) {
        return 0;
    }
    if (!read_int_field(request, API_REQUEST_KILL_EXECUTE_MODE, &mode)) {
        mode = 0;
        err_clear_error_stack();
    }
    std::string image;
    if (!image_by_code(code, &image) || !may_follow(*state, code, unique_id)) return 0;
    int32_t image_state = 2;
    RunHandle handle;
    int exists = 0;
    if (api_create_handle_from_unique_id(handle.out(), unique_id.c_str(), image.c_str(), &exists)) {
        if (!api_kill_process_with_protect(handle.get(), mode, 1)) return 0;
        int exit_code = 0;
        if (!api_get_image_state_and_exit_code(handle.get(), &image_state, &exit_code)) {
            dbg_str("handle_kill_internal_execute: no state of <%s>\n", unique_id.c_str());
            err_clear_error_stack();
        }
    } else if (exists != 0) {
        return 0;
    } else {
        err_clear_error_stack();
        image_state = 1;
    }
    return answer_image_state(answer, API_ANSWER_KILL_EXECUTE, image_state);
}

}  // namespace connhub
