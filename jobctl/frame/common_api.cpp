// The frame every other module leans on: the per-thread state block, the
// API's trace, the error text, the thread's output stream, the job-kind
// predicates, report names and stored-object location keywords.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "baselib.h"
#include "jobctl_internal.h"
#include "keytables.h"
#include "nodelink.h"

namespace {

pthread_once_t g_key_once = PTHREAD_ONCE_INIT;
pthread_key_t g_key;
bool g_key_made = false;

const char* const kUserKey = "SOFTWARE\\Vantorix";
constexpr int kDefaultApplicationType = 0x121;
constexpr int kTraceBit = 49;
constexpr uint32_t kFlowMask = 0x40;

bool is_standard_stream(FILE* stream) {
    return stream == stdout || stream == stderr || stream == stdin;
}

// Points the thread's debug output away from a stream about to be closed.
void release_stream(FILE* stream, bool owned) {
    if (stream == nullptr || is_standard_stream(stream)) return;
    dbg_set_debug_output(nullptr);
    if (owned) std::fclose(stream);
}

void clean_block(api_thread_state* state) {
    release_stream(state->output_stream, state->output_owned);
    state->output_stream = stdout;
    state->output_owned = false;
    release_stream(state->trace_stream, state->trace_owned);
    state->trace_stream = nullptr;
    state->trace_owned = false;
    state->result_text[0] = '\0';
    std::free(state->wanted_fields);
    state->wanted_fields = nullptr;
    std::free(state->sched_wanted_fields);
    state->sched_wanted_fields = nullptr;
    std::free(state->deployment_user);
    state->deployment_user = nullptr;
    std::free(state->deployment_domain);
    state->deployment_domain = nullptr;
    nodelink_free_jobs_list(state->jobs_list);
    state->jobs_list = nullptr;
}

void destroy_block(void* block) {
    auto* state = static_cast<api_thread_state*>(block);
    clean_block(state);
    std::free(state);
}

void make_key() {
    g_key_made = pthread_key_create(&g_key, destroy_block) == 0;
}

// The unloading thread's block goes with the library; other threads' blocks
// are left behind rather than have their destructor point into unmapped code.
__attribute__((destructor)) void unload_library() {
    if (!g_key_made) return;
    free_api_thread_state();
    pthread_key_delete(g_key);
    g_key_made = false;
}

// A per-user registry text, or "" when missing (its error is dropped).
std::string user_setting(const char* name) {
    char* value = nullptr;
    uint32_t size = 0;
    if (!new_reg_get_key_value(kUserKey, name, &value, &size, REG_ROOT_CURRENT_USER)) {
        err_clear_error_stack();
        return {};
    }
    std::string text(value, strnlen(value, size));
    new_reg_free(&value);
    return text;
}

// Opens (truncating) a trace file that only its owner may read.
FILE* open_trace_file(const char* path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    fchmod(fd, 0600);
    FILE* file = fdopen(fd, "w");
    if (file == nullptr) close(fd);
    return file;
}

FILE* open_default_trace_file() {
    const char* logs = keytables_get_logs_dir();
    if (logs == nullptr) return nullptr;
    char* name = keytables_get_private_unique_name_in_dir(logs, "jobctl_debug.log");
    if (name == nullptr) return nullptr;
    FILE* file = open_trace_file(name);
    keytables_free(&name);
    return file;
}

const char* const kReportKeywords[REPORT_KINDS] = {
    "general",        "transfer",      "pre_controller", "pre_satellite", "post_controller",
    "post_satellite", "deleted_files", "excluded_files", "recorder",      "reloader"};
const char* const kReportLogs[REPORT_KINDS] = {"report.log",
                                               "transfer.log",
                                               "pre_local_commands.log",
                                               "pre_remote_commands.log",
                                               "post_local_commands.log",
                                               "post_remote_commands.log",
                                               "deleted_files.log",
                                               "ignore_files_report.log",
                                               "recorder_report.log",
                                               "reloader_report.log"};

// Type words of one stored-object kind by location keyword; 0 where a
// keyword has none.
struct LocationWords {
    int local;
    int user;
    int common;
    bool center_forms;
};

int location_type(const LocationWords& words, const char* keyword, int* type) {
    if (keyword == nullptr || type == nullptr) return 0;
    if (std::strcmp(keyword, "local") == 0) {
        *type = words.local;
    } else if (std::strcmp(keyword, "controller_user") == 0 ||
               (words.center_forms && std::strcmp(keyword, "center_user") == 0)) {
        *type = words.user;
    } else if (std::strcmp(keyword, "controller_common") == 0 ||
               (words.center_forms && std::strcmp(keyword, "center_common") == 0)) {
        *type = words.common;
    } else {
        return 0;
    }
    return 1;
}

}  // namespace

api_thread_state* get_api_thread_state() {
    pthread_once(&g_key_once, make_key);
    if (!g_key_made) return nullptr;
    auto* state = static_cast<api_thread_state*>(pthread_getspecific(g_key));
    if (state != nullptr) return state;
    state = static_cast<api_thread_state*>(std::calloc(1, sizeof *state));
    if (state == nullptr) return nullptr;
    state->output_stream = stdout;
    state->application_type = kDefaultApplicationType;
    if (pthread_setspecific(g_key, state) != 0) {
        destroy_block(state);
        return nullptr;
    }
    return state;
}

FILE* get_output_stream() {
    api_thread_state* state = get_api_thread_state();
    return state != nullptr ? state->output_stream : nullptr;
}

int free_api_thread_state() {
    pthread_once(&g_key_once, make_key);
    if (!g_key_made) return 1;
    auto* state = static_cast<api_thread_state*>(pthread_getspecific(g_key));
    if (state != nullptr) destroy_block(state);
    pthread_setspecific(g_key, nullptr);
    return 1;
}

void set_thread_output(api_thread_state* state, FILE* stream, bool owned) {
    if (state->output_stream != stream) release_stream(state->output_stream, state->output_owned);
    state->output_stream = stream;
    state->output_owned = owned;
}

void close_command_streams(api_thread_state* state) {
    if (state == nullptr) return;
    set_thread_output(state, stdout, false);
    release_stream(state->trace_stream, state->trace_owned);
    state->trace_stream = stdout;
    state->trace_owned = false;
}

void api_trace(const char* format, ...) {
    char* line = nullptr;
    va_list args;
    va_start(args, format);
    int length = vasprintf(&line, format, args);
    va_end(args);
    if (length < 0) return;
    large_dbg_str(dbg_mkone(kTraceBit), "%s", line);
    std::free(line);
}

void api_trace_flow(const char* format, ...) {
    if (!dbg_check_mask(kFlowMask)) return;
    char* line = nullptr;
    va_list args;
    va_start(args, format);
    int length = vasprintf(&line, format, args);
    va_end(args);
    if (length < 0) return;
    new_dbg_str(kFlowMask, "%s", line);
    std::free(line);
}

int api_status(int ok, const char* function) {
    if (ok == 0) {
        api_trace_flow("RETURN_AS_API_STATUS-%s() - ERROR - return QMT_API_ERROR\n", function);
        return QMT_API_ERROR;
    }
    api_trace_flow("RETURN_AS_API_STATUS-%s() - SUCCESS - return QMT_API_SUCCESS\n", function);
    return QMT_API_SUCCESS;
}

const char* get_report_keyword(int index) {
    return index >= 0 && index < REPORT_KINDS ? kReportKeywords[index] : nullptr;
}

const char* get_report_log_name(int index) {
    return index >= 0 && index < REPORT_KINDS ? kReportLogs[index] : nullptr;
}

const char* get_report_log_by_keyword(const char* keyword) {
    for (int i = 0; keyword != nullptr && i < REPORT_KINDS; ++i)
        if (std::strcmp(keyword, kReportKeywords[i]) == 0) return kReportLogs[i];
    return kReportLogs[5];  // "post_remote_commands.log"
}

int get_template_location_type(const char* keyword, int* type) {
    return location_type({256, 1, 16, true}, keyword, type);
}

int get_defaults_location_type(const char* keyword, int* type) {
    return location_type({1024, 4, 64, true}, keyword, type);
}

int get_container_location_type(const char* keyword, int* type) {
    return location_type({2048, 8, 128, false}, keyword, type);
}

int get_preferences(session_handle session, char** buffer, int* size) {
    int length = 0;
    if (buffer != nullptr) *buffer = nullptr;
    if (session == nullptr || buffer == nullptr) return 0;
    api_thread_state* state = get_api_thread_state();
    bool distribution = state != nullptr && (state->application_type & 0x2) != 0;
    int on_controller = 0;
    if (distribution)
        keytables_get_j5_preferences_location(&on_controller);
    else
        keytables_get_preferences_location(&on_controller);
    err_clear_error_stack();  // a missing location value means "local"
    uint32_t type = on_controller != 0 ? (distribution ? 0x2000000u : 32u)
                                       : (distribution ? 0x20000000u : 512u);
    api_trace("Preferences type %d\n", static_cast<int>(type));
    nodelink_object_request request = {type, nullptr};
    return nodelink_retrieve_object(session, &request, buffer, size != nullptr ? size : &length);
}

int load_defaults(session_handle session, char** buffer, int* size, int32_t* locations,
                  int use_preferences) {
    int length = 0;
    uint32_t type = 1024;
    if (session != nullptr) {
        if (use_preferences) {
            char* preferences = nullptr;
            if (!get_preferences(session, &preferences, nullptr)) return 0;
            int ok = keytables_get_object_locations(locations, preferences);
            nodelink_free_object_buf(preferences);
            if (!ok) return 0;
        }
        type = locations[LOCATION_DEFAULTS] != 0 ? 64u : 1024u;
    }
    nodelink_object_request request = {type, nullptr};
    return nodelink_retrieve_object(session, &request, buffer, size != nullptr ? size : &length);
}

void free_string_array(char** array) {
    if (array == nullptr) return;
    for (char** entry = array; *entry != nullptr; ++entry) std::free(*entry);
    std::free(array);
}

extern "C" {

void jobctl_init(void) {
    api_thread_state* state = get_api_thread_state();
    if (state == nullptr) return;
    std::string mask = user_setting("ApiTraceMask");
    if (mask.empty()) return;
    dbg_init_debug("VX_API");
    dbg_set_debug_mask_string(mask.c_str());

    std::string path = user_setting("ApiTraceFile");
    FILE* file = path.empty() ? open_default_trace_file() : open_trace_file(path.c_str());
    err_clear_error_stack();
    release_stream(state->trace_stream, state->trace_owned);
    state->trace_stream = file;
    state->trace_owned = file != nullptr;
    dbg_set_debug_output(file);
    new_dbg_str(kFlowMask, "qmt_init() - DEBUG STARTS HERE\n--------------------------\n");
}

void qmt_init(void) {
    jobctl_init();
}

void qmt_get_error_msg(char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return;
    const char* text = err_get_error_msg();
    if (text == nullptr) text = "";
    size_t length = strnlen(text, static_cast<size_t>(size) - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

void jobctl_set_output_stream(FILE* stream) {
    api_thread_state* state = get_api_thread_state();
    if (state != nullptr) set_thread_output(state, stream, false);
}

int jobctl_get_default_port(uint16_t* port) {
    return keytables_get_connhub_port_number(port);
}

int jobctl_get_preferences(session_handle session, char** buffer, int job_type) {
    if (buffer != nullptr) *buffer = nullptr;
    if (session == nullptr || buffer == nullptr) return 0;
    int on_controller = 0;
    if (jobctl_is_distribution_job(job_type))
        keytables_get_j5_preferences_location(&on_controller);
    else if (jobctl_is_core_job(job_type))
        keytables_get_preferences_location(&on_controller);
    else
        return 0;
    err_clear_error_stack();
    nodelink_object_request request = {on_controller != 0 ? 32u : 512u, nullptr};
    int size = 0;
    return nodelink_retrieve_object(session, &request, buffer, &size);
}

int jobctl_load_defaults(session_handle session, char** buffer, int* size, int32_t* locations) {
    if (buffer == nullptr || (session != nullptr && locations == nullptr)) {
        err_set_error(MSG_GEN_PARAMS, "jobctl_load_defaults",
                      buffer == nullptr ? "buffer" : "locations");
        return 0;
    }
    *buffer = nullptr;
    uint32_t type = session != nullptr && locations[LOCATION_DEFAULTS] != 0 ? 64u : 1024u;
    nodelink_object_request request = {type, nullptr};
    char* object = nullptr;
    int length = 0;
    if (!nodelink_retrieve_object(session, &request, &object, &length)) return 0;
    *buffer = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (*buffer == nullptr) {
        nodelink_free_object_buf(object);
        err_set_error(MSG_GEN_MEMORY, "jobctl_load_defaults", "common_api", __LINE__);
        return 0;
    }
    std::memcpy(*buffer, object, static_cast<size_t>(length));
    (*buffer)[length] = '\0';
    if (size != nullptr) *size = length;
    nodelink_free_object_buf(object);
    return 1;
}

int jobctl_is_core_job(int job_type) {
    return (job_type & 0x206D) != 0 ? 1 : 0;
}

int jobctl_is_distribution_job(int job_type) {
    return (job_type & 0x12) != 0 ? 1 : 0;
}

int jobctl_is_core_rollback_job(int job_type) {
    return (job_type & 0x700) != 0 ? 1 : 0;
}

int jobctl_is_distribution_rollback_job(int job_type) {
    return (job_type & 0x80) != 0 ? 1 : 0;
}

}  // extern "C"
