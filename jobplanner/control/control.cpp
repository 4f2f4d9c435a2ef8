// control_intern: each job of a control request is checked, given its
// command file and, where the command wants it at once, a signal file.
#include "control/control.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "store/store.h"

namespace jobplanner {

namespace {

constexpr int kHashRows = 2000;
constexpr int kErrGeneral = 0x1002;
constexpr int kErrInState = 0x101E;  // "cannot %s job, while in state %s."
constexpr int kErrBecause = 0x101F;  // "cannot %s job, %s."
constexpr int kErrAllocScdHandle = 0x8601;
constexpr int kErrReadBuffer = 0x8602;
constexpr int kErrSectionSearch = 0x8603;
constexpr int kErrSetScdTable = 0x8605;
constexpr int kErrSetSection = 0x8606;
constexpr int kErrGetField = 0x8607;
constexpr int kErrUnknownValue = 0x8609;
constexpr int kErrSetField = 0x860A;
constexpr int kErrWriteHandle = 0x860B;
constexpr int kErrWriteBuffer = 0x860D;
[[maybe_unused]] constexpr int kErrCannotAbort = 0x8613;
constexpr int kErrCannotHold = 0x8614;
constexpr int kErrCannotResume = 0x8615;
constexpr int kErrCannotDelete = 0x8618;
constexpr int kErrInvalidTime = 0x861B;
constexpr int32_t kHoldModeKey = SCHED_HOLD_MODE;
constexpr int32_t kRunTypeKey = 10411;
constexpr int32_t kExecWindowPreStateKey = 10211;
constexpr const char kCommandFile[] = "cv_sched_commands";

const cf_key_def kCommandTable[] = {
    {10, "Command", CF_TYPE_SECTION, nullptr, 0, 1, nullptr},
    {11, "Command Type", CF_TYPE_STRING, nullptr, 0, 1, nullptr},
    {12, "Parameters", CF_TYPE_STRING, nullptr, 0, 1, nullptr},
};

const char* const kCommandNames[] = {"ABORT", "HOLD", "RESUME", "DELETE", "SYNC", "SUBMIT_DEMAND"};

struct JobFacts {
    std::string location;
    int32_t state = 0;
    int32_t hold_mode = 0;
    int32_t run_type = 0;
    int32_t window_pre_state = 0;
    bool archived() const { return location == "ARCHIVE_DIR"; }
};

// One answer section.
int add_answer(conf_handle* answer, int* number, const std::string& id, bool result,
               const std::string& text, const std::string& group, int code) {
    std::string section = std::to_string((*number)++);
    if (!conf_set_section(answer, section.c_str(), get_ControlAnswerFileTable(),
                          get_Num_ControlAnswerFile())) {
        err_add_error(kErrSetScdTable, "control answer");
        return 0;
    }
    bool ok = conf_set_string_field_by_section(answer, section.c_str(), 21, id.c_str()) &&
              conf_set_int_field_by_section(answer, section.c_str(), 22, result ? 1 : 0) &&
              (text.empty() || conf_set_ml_string_field_by_section_as_string(
                                   answer, 26, text.c_str(), nullptr, section.c_str())) &&
              (group.empty() ||
               conf_set_string_field_by_section(answer, section.c_str(), 24, group.c_str())) &&
              conf_set_int_field_by_section(answer, section.c_str(), 25, code);
    if (!ok) {
        err_add_error(kErrSetField, "answer_job_id");
        return 0;
    }
    err_clear_error_stack();
    return 1;
}

int refuse(conf_handle* answer, int* number, const std::string& id, const std::string& group,
           int code) {
    return add_answer(answer, number, id, false, err_get_error_msg(), group, code);
}

bool read_facts(const std::string& id, JobFacts* facts) {
    char* file = get_private_file_name(id.c_str());
    if (file == nullptr) return false;
    std::string path = file;
    cv_free(&file);
    conf_handle* handle = nullptr;
    if (!cconf_allocate_handle(&handle, path.c_str(), get_sched_file_table(0),
                               get_Num_SchedFile())) {
        err_clear_error_stack();
        file = get_private_file_name(id.c_str());
        if (file == nullptr) return false;
        path = file;
        cv_free(&file);
        if (!cconf_allocate_handle(&handle, path.c_str(), get_sched_file_table(0),
                                   get_Num_SchedFile()))
            return false;
    }
    char* location = nullptr;
    bool ok = conf_get_string_field_by_const(handle, SCHED_LOCATION, &location) &&
              conf_get_int_field_by_const(handle, SCHED_STATE, &facts->state) &&
              conf_get_int_field_by_const(handle, kHoldModeKey, &facts->hold_mode) &&
              conf_get_int_field_by_const(handle, kRunTypeKey, &facts->run_type) &&
              conf_get_int_field_by_const(handle, kExecWindowPreStateKey, &facts->window_pre_state);
    if (ok) facts->location = location != nullptr ? location : "";
    cconf_free_handle(path.c_str());
    return ok && !facts->location.empty();
}

// The refusals of the table of control types; 0 when the type may go on.
int refusal_code(int32_t type, const JobFacts& facts) {
    const char* verbs[] = {"abort", "hold", "resume", "delete", "reinitialize", "submit_demand"};
    int code = type == 2 ? kErrCannotResume : kErrCannotHold;
    bool outside_window = facts.state == SCHED_STATE_HOLDING && facts.window_pre_state != 0;
    const char* hold_name = facts.hold_mode == 3 ? "Hold [Administrative]" : "Hold [Priority]";
    switch (type) {
        case SA_CONTROL_ABORT:
            return 0;
        case SA_CONTROL_HOLD:
        case SA_CONTROL_RESUME:
            if (facts.archived())
                return err_add_error(kErrBecause, verbs[type], "job is archived"), code;
            if (outside_window)
                return err_add_error(kErrBecause, verbs[type], "out of execution timeframe"), code;
            if (facts.state == SCHED_STATE_HOLDING_PRIORITY)
                return err_add_error(kErrInState, verbs[type], hold_name), code;
            if (type == SA_CONTROL_RESUME && facts.state == SCHED_STATE_WAIT_WAKEUP)
                return err_add_error(kErrInState, verbs[type], "Holding For Wakeup"), code;
            return 0;
        case SA_CONTROL_DELETE:
            if (!facts.archived()) return err_add_error(kErrCannotDelete), kErrCannotDelete;
            return 0;
        case SA_CONTROL_SYNCHRONIZE:
            if (facts.archived())
                return err_add_error(kErrGeneral, "cannot reinitialize an archived job."), code;
            if (outside_window)
                return err_add_error(kErrBecause, verbs[type], "out of execution timeframe"), code;
            if (facts.state == SCHED_STATE_HOLDING_PRIORITY)
                return err_add_error(kErrInState, verbs[type], hold_name), code;
            if (!(facts.state == SCHED_STATE_SCHEDULED && facts.run_type == 1))
                return err_add_error(kErrGeneral,
                                     "cannot reinitialize a non-continuous update job."),
                       code;
            return 0;
        case SA_CONTROL_SUBMIT_DEMAND:
            if (facts.archived() || outside_window)
                return err_add_error(
                           kErrBecause, verbs[type],
                           facts.archived() ? "job is archived" : "out of execution timeframe"),
                       code;
            if (facts.state != SCHED_STATE_SCHEDULED)
                return err_add_error(kErrBecause, verbs[type], "while not in scheduled state"),
                       code;
            return 0;
        default:
            err_add_error(kErrUnknownValue, "control_type");
            return kErrUnknownValue;
    }
}

std::string cipher_text(const std::string& password) {
    if (password.empty()) return std::string();
    char* out = nullptr;
    if (!conf_encrypt_string(password.c_str(), nullptr, &out) || out == nullptr)
        return std::string();
    std::string text = out;
    conf_free_buffer(&out);
    return text;
}

// The parameters of a run on demand: the requester's own identity.
bool demand_parameters(const Session& session, const std::string& parameters, std::string* out) {
    long when = 0;
    if (!parameters.empty() && std::sscanf(parameters.c_str(), "%ld", &when) == 1) {
        time_t now = std::time(nullptr);
        if (when / 60 < now / 60) {
            char then_text[64] = "", now_text[64] = "";
            time_t then = static_cast<time_t>(when);
            ctime_r(&then, then_text);
            ctime_r(&now, now_text);
            then_text[std::strcspn(then_text, "\n")] = '\0';
            now_text[std::strcspn(now_text, "\n")] = '\0';
            err_add_error(kErrInvalidTime, then_text, now_text);
            return false;
        }
    }
    const UserRecord& user = session.user;
    *out = "user=" + user.name + "(#$)password=" + cipher_text(user.password) +
           "(#$)domain=" + user.domain + "(#$)demand_at=" + parameters + "(#$)";
    return true;
}

void write_signal(const std::string& location, const std::string& id, const char* command) {
    std::string signal;
    if (!build_signal_file_name(location.c_str(), id.c_str(), &signal)) return;
    int fd = open(signal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string line = std::string("command ") + command + "\n";
    if (write(fd, line.data(), line.size()) < 0)
        new_dbg_str(kTrace, "cannot write <%s>", signal.c_str());
    close(fd);
}

int control_job(const Session& session, const std::string& id, conf_handle* answer, int* number,
                int32_t type, const std::string& parameters, const std::string& group) {
    err_clear_error_stack();
    // An id that names no job is told as such, whoever asks.
    char* file = is_plain_job_id(id.c_str()) ? get_private_file_name(id.c_str()) : nullptr;
    if (file == nullptr) {
        err_add_error(kErrNoJob, id.c_str());
        return refuse(answer, number, id, group, kErrNoJob);
    }
    cv_free(&file);
    if (!operation_allowed_to_user(session, type == SA_CONTROL_SUBMIT_DEMAND ? "SUBMIT_DEMAND" : "",
                                   id.c_str()))
        return refuse(answer, number, id, group, 0);
    JobFacts facts;
    if (!read_facts(id, &facts)) return refuse(answer, number, id, group, 0);
    if (int code = refusal_code(type, facts); code != 0)
        return refuse(answer, number, id, group, code);
    std::string command_file;
    if (!build_command_file_name(facts.location.c_str(), id.c_str(), &command_file))
        return refuse(answer, number, id, group, 0);
    std::string dir = command_file.substr(0, command_file.rfind('/'));
    if (type == SA_CONTROL_ABORT) {
        std::string pending, pending_parameters;
        bool by_root = false;
        if (read_command_file(dir, &pending, &pending_parameters, &by_root) && pending == "ABORT")
            return add_answer(answer, number, id, true, "", group, 0);
    }
    std::string text = parameters;
    if (type == SA_CONTROL_SUBMIT_DEMAND && !demand_parameters(session, parameters, &text))
        return refuse(answer, number, id, group, kErrInvalidTime);
    conf_handle* command = nullptr;
    char* rendered = nullptr;
    int length = 0;
    bool built =
        conf_allocate_handle(&command) &&
        conf_set_table(command, kCommandTable, static_cast<int>(std::size(kCommandTable))) &&
        conf_set_string_field_by_const(command, 11, kCommandNames[type]) &&
        conf_set_string_field_by_const(command, 12, text.c_str()) &&
        conf_write_buffer(command, &rendered, &length);
    conf_free_handle(&command);
    explicit_bzero(text.data(), text.size());
    bool written = built && write_job_dir_file(command_file,
                                               std::string(rendered, static_cast<size_t>(length)));
    if (rendered != nullptr) explicit_bzero(rendered, static_cast<size_t>(length));
    conf_free_buffer(&rendered);
    if (!written) {
        err_add_error(kErrWriteHandle, command_file.c_str());
        return refuse(answer, number, id, group, 0);
    }
    if (type != SA_CONTROL_ABORT && type != SA_CONTROL_HOLD)
        write_signal(facts.location, id, kCommandNames[type]);
    return add_answer(answer, number, id, true, "", group, 0);
}

int32_t job_int(const std::string& id, int32_t key) {
    char* file = get_private_file_name(id.c_str());
    if (file == nullptr) return -1;
    std::string path = file;
    cv_free(&file);
    conf_handle* handle = nullptr;
    int32_t value = -1;
    if (cconf_allocate_handle(&handle, path.c_str(), get_sched_file_table(0),
                              get_Num_SchedFile())) {
        if (!conf_get_int_field_by_const(handle, key, &value)) value = -1;
        cconf_free_handle(path.c_str());
    }
    err_clear_error_stack();
    return value;
}

}  // namespace

const cf_key_def* command_file_table() {
    return kCommandTable;
}
int command_file_rows() {
    return static_cast<int>(std::size(kCommandTable));
}

bool write_job_dir_file(const std::string& path, const std::string& content, mode_t mode) {
    std::string temporary = path + ".new";
    unlink(temporary.c_str());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return system_error();
    bool ok = fchmod(fd, mode) == 0 &&
              write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
              fsync(fd) == 0;
    close(fd);
    if (ok && rename(temporary.c_str(), path.c_str()) == 0) return true;
    system_error();
    unlink(temporary.c_str());
    return false;
}

bool write_command_file(const std::string& location, const std::string& id, const char* command,
                        const std::string& parameters) {
    std::string file;
    if (!is_plain_job_id(id.c_str()) ||
        !build_command_file_name(location.c_str(), id.c_str(), &file))
        return false;
    conf_handle* handle = nullptr;
    char* rendered = nullptr;
    int length = 0;
    bool ok = conf_allocate_handle(&handle) &&
              conf_set_table(handle, kCommandTable, static_cast<int>(std::size(kCommandTable))) &&
              conf_set_string_field_by_const(handle, 11, command) &&
              conf_set_string_field_by_const(handle, 12, parameters.c_str()) &&
              conf_write_buffer(handle, &rendered, &length) &&
              write_job_dir_file(file, std::string(rendered, static_cast<size_t>(length)));
    conf_free_buffer(&rendered);
    conf_free_handle(&handle);
    return ok;
}

bool read_command_file(const std::string& dir, std::string* type, std::string* parameters,
                       bool* owned_by_root) {
    int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir_fd < 0) return false;
    int fd = openat(dir_fd, kCommandFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    close(dir_fd);
    if (fd < 0) return false;
    struct stat facts {};
    std::string content;
    if (fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode)) {
        char chunk[4096];
        ssize_t got = 0;
        while ((got = read(fd, chunk, sizeof chunk)) > 0)
            content.append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    *owned_by_root = facts.st_uid == 0;
    conf_handle* handle = nullptr;
    char* value = nullptr;
    bool ok = !content.empty() && conf_allocate_handle(&handle) &&
              conf_set_table(handle, kCommandTable, static_cast<int>(std::size(kCommandTable))) &&
              conf_read_buffer_to_handle(handle, content.c_str()) &&
              conf_get_string_field_by_const(handle, 11, &value);
    if (ok) {
        *type = value != nullptr ? value : "";
        value = nullptr;
        conf_get_string_field_by_const(handle, 12, &value);
        *parameters = value != nullptr ? value : "";
    }
    conf_free_handle(&handle);
    explicit_bzero(content.data(), content.size());
    return ok;
}

int control_intern(const std::string& request, std::string* answer, const Session& session,
                   const JobGroupList& groups) {
    conf_handle* in = nullptr;
    conf_handle* out = nullptr;
    conf_search_context* search = nullptr;
    auto release = [&] {
        if (search != nullptr) conf_free_search_context(search);
        conf_free_handle(&in);
        conf_free_handle(&out);
    };
    if (!conf_allocate_handle(&in) || !conf_use_hash_table(in, 1, kHashRows)) {
        err_add_error(kErrAllocScdHandle, "req_handle");
        release();
        return 0;
    }
    if (!conf_read_buffer_to_handle(in, request.c_str())) {
        err_add_error(kErrReadBuffer, "req_handle");
        release();
        return 0;
    }
    if (!conf_init_section_search_context(in, &search)) {
        err_add_error(kErrSectionSearch, "req_handle");
        release();
        return 0;
    }
    if (!conf_allocate_handle(&out) || !conf_use_hash_table(out, 1, kHashRows)) {
        err_add_error(kErrAllocScdHandle, "answer_handle");
        release();
        return 0;
    }
    int number = 0;
    const char* section = nullptr;
    while (conf_get_next_section(search, &section) && section != nullptr) {
        if (!conf_set_section(in, section, get_ControlRequestFileTable(),
                              get_Num_ControlRequestFile())) {
            err_add_error(kErrSetSection, "request");
            break;
        }
        char* id = nullptr;
        int32_t type = 0;
        char* parameters = nullptr;
        char* group = nullptr;
        if (!conf_get_string_field_by_section(in, section, 11, &id) ||
            !conf_get_int_field_by_section(in, section, 12, &type) ||
            !conf_get_string_field_by_section(in, section, 13, &parameters) ||
            !conf_get_string_field_by_section(in, section, 14, &group)) {
            err_add_error(kErrGetField, "job_id");
            break;
        }
        std::string job_id = id != nullptr ? id : "";
        std::string params = parameters != nullptr ? parameters : "";
        std::string group_name = group != nullptr ? group : "";
        if (!group_name.empty()) {
            int32_t run_type = job_int(job_id, kRunTypeKey);
            int32_t run_option = job_int(job_id, SCHED_RUN_OPTION);
            int32_t app_type = job_int(job_id, SCHED_APPLICATION_TYPE);
            bool reaches_group =
                (type == SA_CONTROL_DELETE && run_type == 1) ||
                ((run_option == 0 || run_option == 1) && (app_type == 2 || app_type == 128));
            if (reaches_group) {
                if (const JobGroup* members = find_group(groups, group_name.c_str()))
                    for (const std::string& member : members->members)
                        control_job(session, member, out, &number, type, params, group_name);
            }
        }
        if (!job_id.empty()) control_job(session, job_id, out, &number, type, params, "");
    }
    char* buffer = nullptr;
    int length = 0;
    int ok = conf_write_buffer(out, &buffer, &length);
    if (ok) {
        answer->assign(buffer, static_cast<size_t>(length));
    } else {
        err_add_error(kErrWriteBuffer, "ans_control");
    }
    conf_free_buffer(&buffer);
    release();
    return ok;
}

int sas_handle_control(ServerState* server, Session* session) {
    std::string request;
    cvm_message* message = session->message;
    for (;;) {
        int16_t code = 0;
        if (!cvm_get_code(message, &code) || code == CVM_END_CODE) break;
        int ok = 1;
        if (code == 1) {
            void* data = nullptr;
            uint32_t length = 0;
            ok = cvm_get_void(message, &data, &length);
            if (ok && data != nullptr) request.assign(static_cast<char*>(data), length);
            cv_free(&data);
        } else {
            ok = cvm_skip_element(message);
        }
        if (!ok) return 0;
    }
    err_clear_error_stack();
    std::string answer;
    if (!control_intern(request, &answer, *session, server->groups))
        return sas_send_failure(session, SA_REQ_CONTROL);
    cvm_init_handle(message);
    cvm_insert_code(message, SA_ANS_CONTROL);
    cvm_set_bool(message, 1, 1);
    cvm_set_void(message, 2, answer.data(), static_cast<uint32_t>(answer.size()));
    return sas_send(session);
}

int sas_handle_abort_group(ServerState* server, Session* session) {
    std::string group;
    cvm_message* message = session->message;
    for (;;) {
        int16_t code = 0;
        if (!cvm_get_code(message, &code) || code == CVM_END_CODE) break;
        char* text = nullptr;
        int ok = code == 0 ? cvm_get_string(message, &text) : cvm_skip_element(message);
        if (code == 0 && ok && text != nullptr) group = text;
        cv_free(&text);
        if (!ok) return 0;
    }
    const JobGroup* members = find_group(server->groups, group.c_str());
    if (members == nullptr || members->members.empty()) return 1;
    conf_handle* request = nullptr;
    char* text = nullptr;
    int length = 0;
    bool built = conf_allocate_handle(&request) && conf_use_hash_table(request, 1, kHashRows);
    int number = 0;
    for (const std::string& member : members->members) {
        std::string section = std::to_string(number++);
        built = built &&
                conf_set_section(request, section.c_str(), get_ControlRequestFileTable(),
                                 get_Num_ControlRequestFile()) &&
                conf_set_string_field_by_section(request, section.c_str(), 11, member.c_str()) &&
                conf_set_int_field_by_section(request, section.c_str(), 12, SA_CONTROL_ABORT);
    }
    built = built && conf_write_buffer(request, &text, &length);
    conf_free_handle(&request);
    if (!built) {
        conf_free_buffer(&text);
        return 1;
    }
    // The active daemon's channel has no user: a channel of a root-owned
    // socket may abort every member, as the daemons themselves would.
    Session acting = *session;
    acting.connection = nullptr;
    acting.message = nullptr;
    acting.held_lock = nullptr;
    if (session->channel && session->root_peer) acting.privileged = 1;
    std::string answer;
    control_intern(std::string(text, static_cast<size_t>(length)), &answer, acting, server->groups);
    conf_free_buffer(&text);
    err_clear_error_stack();
    return 1;
}

}  // namespace jobplanner

extern "C" {

const cf_key_def* get_CommandFileTable(void) {
    return jobplanner::command_file_table();
}
int get_Num_CommandFile(void) {
    return jobplanner::command_file_rows();
}

}  // extern "C"
