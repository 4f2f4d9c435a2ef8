// Numbered internal functions, file correction block by block, and the
// debug command.
#include <baselib/tree_times.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "commands/command_codes.h"
#include "commands/commands.h"
#include "commands/file_crc.h"
#include "connect/identity.h"
#include "connection/message_io.h"
#include "connection/peer.h"
#include "connection/protocol.h"
#include "connection/temp_dirs.h"
#include "installation.h"
#include "keytables.h"
#include "platform/service.h"
#include "worker/worker.h"

namespace connhub {

namespace {

constexpr int kParameterSlots = 7;
constexpr const char* kUpgradeHint =
    "This problem occurs when upgrading the Controller before the Satellite. Please upgrade your "
    "Satellite";

// One parameter of an internal function, by the kind its code gave.
struct Parameter {
    int16_t kind = 0;
    int32_t number = 0;
    std::string text;  // string, binary or the received file's name
};

struct FunctionCall {
    int32_t function = 0;
    Parameter p[kParameterSlots];

    const std::string& text(int i) const { return p[i].text; }
    const char* text_or_null(int i) const {
        return p[i].text.empty() ? nullptr : p[i].text.c_str();
    }
    int32_t number(int i) const { return p[i].number; }
};

bool read_parameter(cvm_message* request, int16_t code, Parameter* parameter) {
    parameter->kind = code;
    switch (code) {
        case CS_INT_PARAM:
            return read_int(request, &parameter->number);
        case CS_VOID_PARAM:
            return read_bytes(request, &parameter->text);
        case CS_STRING_PARAM:
            return read_string(request, &parameter->text);
        case CS_ATT_PARAM:
            return read_attachment(request, &parameter->text, nullptr);
        default:
            return skip_unknown(request, code);
    }
}

// Every parameter is read before anything runs: a request with more than
// the slots is refused whole.
bool read_call(cvm_message* request, FunctionCall* call) {
    if (!read_int_field(request, API_REQUEST_FUNCTION_NUMBER, &call->function)) return false;
    int slot = 0;
    for (;;) {
        int16_t code = 0;
        if (!read_code(request, &code)) return false;
        if (code == kEndCode) return true;
        if (slot == kParameterSlots) {
            err_add_error(QMTSVR_MSGKND, static_cast<int>(code));
            return false;
        }
        if (!read_parameter(request, code, &call->p[slot++])) return false;
    }
}

bool answer_text(cvm_message* answer, const char* text) {
    return text == nullptr || put_string(answer, API_ANSWER_STRING_VALUE, text);
}

// Function 13: a path that cannot be examined is no directory when
// nothing is there; anything else there fails the request.
bool is_directory_answer(const std::string& path, cvm_message* answer) {
    int result = gf_is_dir(path.c_str());
    if (result == -1) {
        struct stat facts {};
        if (lstat(path.c_str(), &facts) == 0 || errno != ENOENT) return false;
        err_clear_error_stack();
        result = 0;
    }
    return put_bool(answer, API_ANSWER_IS_DIR, result == 1);
}

bool file_facts_answer(const std::string& path, cvm_message* answer) {
    bool exists = !path.empty() && gf_file_exist_no_error(path.c_str()) == 1;
    err_clear_error_stack();
    char size[GF_SIZE_TEXT_SIZE] = "0";
    time_t modified = 0;
    if (exists && (!gf_get_plain_file_size(path.c_str(), size) ||
                   !gf_get_plain_file_modify_time(path.c_str(), &modified))) {
        return false;
    }
    return put_string(answer, API_ANSWER_FILE_SIZE, size) &&
           put_int(answer, API_ANSWER_FILE_TIME, modified) &&
           put_bool(answer, API_ANSWER_FILE_EXISTS, exists);
}

bool can_read(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// The service manager's command line: beside this program, else in the
// installation's common folder.
std::string service_manager_program() {
    char self[PATH_MAX] = {};
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::vector<std::string> candidates;
    if (length > 0) {
        std::string own(self, static_cast<size_t>(length));
        candidates.push_back(own.substr(0, own.rfind('/')) + "/servicectl");
    }
    const char* common = keytables_get_common_dir();
    if (common != nullptr && *common != '\0')
        candidates.push_back(std::string(common) + "/servicectl");
    err_clear_error_stack();
    for (const std::string& candidate : candidates)
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    return {};
}

// The connection server cannot restart the service it belongs to from
// inside: stopping the service ends this process. The restart goes to a
// helper of the service manager that outlives it, and the answer says
// that the restart was taken.
bool hand_over_restart(const std::string& name) {
    std::string helper = service_manager_program();
    if (helper.empty()) {
        err_add_error(QMTSVR_SRVGEN, "the service manager's servicectl was not found");
        return false;
    }
    if (!install::may_run_as_root(helper, geteuid() == 0)) return false;
    if (vx::platform::service::request_restart(name, helper) !=
        vx::platform::service::Status::kOk) {
        err_add_system_error(0);
        err_add_error(QMTSVR_SRVGEN, ("the restart of <" + name +
                                      "> could not be handed to the "
                                      "service manager")
                                         .c_str());
        return false;
    }
    dbg_str("internal function 17: the restart of <%s> went to <%s>\n", name.c_str(),
            helper.c_str());
    return true;
}

// Only administrators restart services, and only services the
// installation defines; the restart is the service's own act.
bool restart_defined_service(const thread_data& state, const std::string& name, bool* done) {
    if (!is_host_administrator(state)) {
        err_add_error(QMTSVR_SRVGEN, "only an administrator may restart a service");
        return false;
    }
    vx::platform::service::Definition definition;
    if (name.empty() || vx::platform::service::read_definition(name, &definition) !=
                            vx::platform::service::Status::kOk) {
        err_add_error(QMTSVR_SRVGEN, ("no service <" + name + "> is defined on this host").c_str());
        return false;
    }
    identity::AsService service;
    if (vx::platform::service::is_own_service(name)) {
        if (!hand_over_restart(name)) return false;
        *done = true;
        return true;
    }
    *done = restart_service(name.c_str()) != 0;
    err_clear_error_stack();
    return true;
}

const char* request_directory(cvm_message* request) {
    const char* directory = cvm_get_temp_dir(request);
    return directory != nullptr ? directory : "";
}

bool run_with_time_limit(thread_data* state, cvm_message* request, const FunctionCall& call,
                         cvm_message* answer) {
    dbg_str("internal function 6: <%s>\n", call.text(3).c_str());
    std::string directory = call.text(4).empty() ? request_directory(request) : call.text(4);
    GAhandle handle = 0;
    bool ran =
        api_allocate_handle(&handle, API_KIND_USER) &&
        api_sync_execute_user_image_with_timeout(
            handle, call.text(0).c_str(), call.text_or_null(1), call.text_or_null(2),
            state->user.c_str(), nullptr, state->domain.empty() ? nullptr : state->domain.c_str(),
            directory.c_str(), call.number(5), 0, worker::image_start_lock());
    if (handle > 0) api_free_handle(handle);
    return ran && attach_if_named(answer, API_ANSWER_EXECUTE_LOG, call.text(2));
}

bool make_directories_from_list(thread_data* state, cvm_message* request,
                                const FunctionCall& call) {
    bool made =
        gf_make_path_from_list(call.text(0).c_str(), call.text(1).c_str(), call.text(2).c_str(),
                               call.text(3).c_str(), call.text(4).c_str(), call.text(5).c_str(),
                               state->user.c_str(), "", state->domain.c_str(),
                               request_directory(request)) != 0;
    unlink(call.text(0).c_str());
    if (!call.text(5).empty()) unlink(call.text(5).c_str());
    return made;
}

// Function 27: the directories' and links' times of a list the partner
// sent, set below the root without following links. The answer counts the
// entries kept and those that could not be (refused names among them).
bool keep_tree_times(const FunctionCall& call, cvm_message* answer) {
    // Only a file received with this request is read and removed.
    if (call.p[1].kind != CS_ATT_PARAM) {
        err_add_text_error("keep_tree_times : the list of times must come with the request");
        return false;
    }
    std::vector<vx::tree_times::Entry> entries;
    bool read = vx::tree_times::read_list(call.text(1), &entries);
    if (!call.text(1).empty()) unlink(call.text(1).c_str());
    if (!read) {
        err_add_text_error("keep_tree_times : the list of times is unreadable or malformed");
        return false;
    }
    vx::tree_times::Outcome outcome = vx::tree_times::apply(call.text(0), std::move(entries));
    return put_int(answer, API_ANSWER_FN_EXTRA_INT1, outcome.kept) &&
           put_int(answer, API_ANSWER_FN_EXTRA_INT2, outcome.failed + outcome.refused);
}

// Function 28: the times of the root (which must be a directory) and, when
// asked, of the directories and links below it, written as a list to the
// file named, for the partner to fetch. Any walk number but 0 recurses; 3
// also enters the links to directories.
bool list_tree_times(const FunctionCall& call) {
    std::vector<vx::tree_times::Entry> entries;
    int32_t walk = call.number(1);
    if (!vx::tree_times::collect(call.text(0), walk != 0, &entries, walk == 3)) {
        err_set_system_error(0);
        err_add_text_error(("list_tree_times : cannot read <" + call.text(0) + ">").c_str());
        return false;
    }
    if (call.text(2).empty() || !vx::tree_times::write_list(call.text(2), entries)) {
        err_set_system_error(0);
        err_add_text_error(("list_tree_times : cannot write <" + call.text(2) + ">").c_str());
        return false;
    }
    return true;
}

bool keytables_name(cvm_message* answer, const char* name) {
    return name != nullptr && answer_text(answer, name);
}

bool run_function(thread_data* state, cvm_message* request, const FunctionCall& call,
                  cvm_message* answer) {
    switch (call.function) {
        case 0:
            return gf_set_plain_file_protection(call.text(0).c_str(), call.number(1));
        case 2:
            return gf_nt_set_plain_file_modification_time(call.text(0).c_str(),
                                                          static_cast<uint32_t>(call.number(1)),
                                                          static_cast<uint32_t>(call.number(2)));
        case 3:
            return check_user_attachment_dir(call.text(0)) &&
                   cvm_set_temp_dir(request, call.text(0).c_str());
        case 4:
            return gf_set_plain_file_modify_time(call.text(0).c_str(), call.number(1));
        case 5:
            return make_directories_from_list(state, request, call);
        case 6:
            return run_with_time_limit(state, request, call, answer);
        case 7: {
            char* made =
                keytables_create_unique_dir_by_dir(call.text(0).c_str(), call.text(1).c_str());
            bool ok = made == nullptr || answer_text(answer, made);
            keytables_free(&made);
            return ok;
        }
        case 8:
            return answer_text(answer, keytables_get_em_master_dir());
        case 9:
            return delete_list_with_filter(call.text(0).c_str(), call.text(1).c_str(),
                                           call.text(2).c_str(), call.text(3).c_str(),
                                           call.number(4), call.text(5).c_str(),
                                           state->user.c_str(), nullptr, state->domain.c_str()) &&
                   attach_if_named(answer, API_ANSWER_REPORT_FILE, call.text(5));
        case 10:
            return keytables_name(answer, keytables_get_rollback_recorder_image_name());
        case 11:
            return keytables_name(answer, keytables_get_rollback_reloader_image_name());
        case 13:
            return is_directory_answer(call.text(0), answer);
        case 15:
            return file_facts_answer(call.text(0), answer);
        case 16:
            return put_bool(answer, API_ANSWER_CAN_READ, can_read(call.text(0)));
        case 17: {
            bool restarted = false;
            return restart_defined_service(*state, call.text(0), &restarted) &&
                   put_bool(answer, API_ANSWER_SERVICE_RESTARTED, restarted);
        }
        case 18:
            return keytables_name(answer, keytables_get_cscript_image_name());
        case 19:
            return keytables_name(answer, keytables_get_metabase_snapshot_image_name());
        case 20:
            return keytables_name(answer, keytables_get_metabase_import_image_name());
        case 21:
            return keytables_name(answer, keytables_get_metabase_tools_image_name());
        // The metabase scripts: on a host without IIS they end with the key
        // tables' own messages.
        case 22:
            return keytables_iis_metabase_create(call.text(0).c_str(), call.text(1).c_str());
        case 23:
            return keytables_iis_metabase_import(call.text(0).c_str());
        case 24:
            return keytables_iis_metabase_delete(call.text(0).c_str());
        case 25:
            return keytables_iis_metabase_check_tools(call.text_or_null(0), call.number(1),
                                                      call.number(2));
        case 26: {
            uint32_t mask = 0;
            return keytables_get_installed_components(&mask) &&
                   put_int(answer, API_ANSWER_INSTALLED_COMPONENTS, mask);
        }
        case 27:
            return keep_tree_times(call, answer);
        case 28:
            return list_tree_times(call);
        default:
            err_add_text_error("handle_run_internal_function : unknown function");
            err_add_text_error(kUpgradeHint);
            return false;
    }
}

}  // namespace

bool decode_internal_function(cvm_message* request, int32_t* function) {
    FunctionCall call;
    if (!read_call(request, &call)) return false;
    *function = call.function;
    return true;
}

int handle_run_internal_function(thread_data* state, cvm_message* request, cvm_message* answer) {
    FunctionCall call;
    if (!read_call(request, &call)) return 0;
    // The answer's head goes first: the functions append their results.
    if (!start_ok_answer(answer) || !put_code(answer, API_ANSWER_INTERNAL_FUNCTION)) return 0;
    if (!run_function(state, request, call, answer)) {
        cvm_init_handle(answer);
        return 0;
    }
    return 1;
}

int handle_correct_file(thread_data*, cvm_message* request, cvm_message* answer) {
    std::string name;
    int32_t packet_size = 0;
    int32_t source_crc = 0;
    if (!read_string_field(request, API_CORRECT_FILE_NAME, &name) ||
        !read_int_field(request, API_CORRECT_PACKET_SIZE, &packet_size) ||
        !read_int_field(request, API_CORRECT_SOURCE_CRC, &source_crc)) {
        return 0;
    }
    // A missing file is made as an ordinary data file, never executable.
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        err_add_system_error(0);
        err_add_error(FIL_OPEN, name.c_str());
        return 0;
    }
    bool written = true;
    for (;;) {
        int16_t code = 0;
        if (!read_code(request, &code)) {
            written = false;
            break;
        }
        if (code == kEndCode) break;
        uint32_t offset = 0;
        std::string data;
        if (code != API_CORRECT_OFFSET || !read_uint(request, &offset) ||
            !expect_code(request, API_CORRECT_DATA) || !read_bytes(request, &data)) {
            written = false;
            break;
        }
        if (pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset)) !=
            static_cast<ssize_t>(data.size())) {
            err_add_system_error(0);
            err_add_error(FIL_WRITE, name.c_str());
            written = false;
            break;
        }
    }
    if (close(fd) != 0 && written) {
        err_add_system_error(0);
        err_add_error(FIL_WRITE, name.c_str());
        written = false;
    }
    if (!written) return 0;
    // The comparison covers the whole file as it now stands.
    uint32_t crc = 0;
    if (!whole_file_crc(name, &crc)) {
        err_add_system_error(0);
        err_add_error(FIL_OPEN, name.c_str());
        return 0;
    }
    return start_ok_answer(answer) &&
           put_bool(answer, API_ANSWER_CORRECT_FILE, crc == static_cast<uint32_t>(source_crc));
}

int handle_do_nothing_debug(thread_data*, cvm_message* request, cvm_message* answer) {
    err_clear_error_stack();
    bool read = read_fields(request, [&](int16_t code) {
        if (code != API_DEBUG_EXTRA_DATA) return Field::kUnknown;
        std::string extra;
        if (read_bytes(request, &extra)) return Field::kRead;
        err_add_error(516, "Error in retrieving extra data.");
        return Field::kFailed;
    });
    if (!read) {
        err_add_error(516, "Error in do nothing.");
        return 0;
    }
    return start_ok_answer(answer);
}

}  // namespace connhub
