// The published qmt_ functions: command lines built for the interpreter,
// one job's record by its id, the session of a program, and small wrappers.
// Job ids and report keywords that go into a command line are checked
// first, so that they cannot bring qualifiers of their own.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib.h"
#include "jobctl_control.h"
#include "jobctl_jobs.h"
#include "keytables.h"
#include "nodelink.h"
#include "plantables.h"

namespace {

constexpr int MSG_GEN_GENSUPPORT = 0x101C;
constexpr int MSG_QMT_NOJOB = 0x835F;

int failed_status() {
    if (api_thread_state* state = get_api_thread_state()) state->last_status = QMT_API_ERROR;
    return QMT_API_ERROR;
}

int params_status(const char* function, const char* item) {
    err_set_error(MSG_GEN_PARAMS, function, item);
    return failed_status();
}

// A job id as command lines take it: a whole number that fits a control
// record.
bool whole_number(const char* text) {
    if (text == nullptr || *text == '\0' || std::strlen(text) >= NODELINK_JOB_ID_SIZE) return false;
    for (const char* c = text; *c != '\0'; ++c)
        if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
    return true;
}

bool report_keyword(const char* text) {
    for (int i = 0; text != nullptr && i < REPORT_KINDS; ++i)
        if (std::strcmp(text, get_report_keyword(i)) == 0) return true;
    return false;
}

int run_line(const std::string& line, session_handle session) {
    return interpret_command(line.c_str(), session);
}

// "<verb> -silent -job=<id> <qualifiers>" for the one-job verbs.
int one_job_line(const char* function, const char* verb, const char* qualifiers, const char* job_id,
                 session_handle session) {
    if (!whole_number(job_id)) return params_status(function, "job_id");
    std::string line = std::string(verb) + " -silent -job=" + job_id + " ";
    if (qualifiers != nullptr) line += qualifiers;
    return run_line(line, session);
}

void copy_result(char* buffer) {
    api_thread_state* state = get_api_thread_state();
    if (buffer != nullptr && state != nullptr)
        std::memcpy(buffer, state->result_text, sizeof state->result_text);
}

bool unsupported_qualifiers(const char* function, const char* qualifiers) {
    if (qualifiers == nullptr || *qualifiers == '\0') return false;
    err_set_error(MSG_GEN_GENSUPPORT, function, "quals");
    return true;
}

// One job by id into a list at a level; the list's current job passes the
// type check. The caller frees the list and the definition.
bool one_job(const char* function, const char* job_id, int level, session_handle session,
             bool name_the_server, query_definition** definition, job_list** list) {
    int types = 0;
    if (!jobctl_get_application_type(&types) ||
        !jobctl_init_query_defenition(0, types, nullptr, job_id, "", "", definition) ||
        !jobctl_get_jobs_list(*definition, level, list, session))
        return false;
    int type = 0;
    int at_end = 0;
    if (!jobctl_read_next_job_info(*list, &type, &at_end)) return false;
    if (at_end) {
        if (name_the_server) {
            const char* server = nodelink_get_session_controller(session);
            err_set_error(MSG_QMT_NOJOB, server != nullptr ? server : "");
        }
        return false;
    }
    if (!check_job_type_is_valid(*list, &type, &at_end, 0)) {
        api_trace_flow("%s() - error check_job_type_is_valid\n", function);
        return false;
    }
    return true;
}

template <typename Read>
int with_one_job(const char* function, const char* qualifiers, const char* job_id, int level,
                 session_handle session, bool name_the_server, Read read) {
    api_trace_flow("->%s()\n", function);
    if (unsupported_qualifiers(function, qualifiers)) return 0;
    query_definition* definition = nullptr;
    job_list* list = nullptr;
    int ok = one_job(function, job_id, level, session, name_the_server, &definition, &list) &&
             read(list);
    jobctl_free_job_list(list);
    jobctl_free_query_definition(definition);
    api_trace_flow("<-%s()\n", function);
    return ok ? 1 : 0;
}

}  // namespace

extern "C" {

int qmt_submit(const char* qualifiers, char* job_id, session_handle session) {
    if (qualifiers == nullptr) return params_status("qmt_submit", "qualifiers");
    int status = run_line(std::string("submit -silent ") + qualifiers, session);
    if (status == QMT_API_SUCCESS) copy_result(job_id);
    return status;
}

int qmt_update(const char* qualifiers, const char* job_id, session_handle session) {
    return one_job_line("qmt_update", "update", qualifiers, job_id, session);
}

int qmt_resubmit(const char* qualifiers, const char* job_id, char* new_job_id,
                 session_handle session) {
    int status = one_job_line("qmt_resubmit", "resubmit", qualifiers, job_id, session);
    if (status == QMT_API_SUCCESS) copy_result(new_job_id);
    return status;
}

int qmt_purge(const char* qualifiers, session_handle session) {
    std::string line = "purge -silent -noconfirm";
    if (qualifiers != nullptr) line += qualifiers;
    return run_line(line, session);
}

int qmt_hold_job(const char* qualifiers, const char* job_id, session_handle session) {
    return one_job_line("qmt_hold_job", "hold", qualifiers, job_id, session);
}

int qmt_resume_job(const char* qualifiers, const char* job_id, session_handle session) {
    return one_job_line("qmt_resume_job", "resume", qualifiers, job_id, session);
}

int qmt_abort_job(const char* qualifiers, const char* job_id, session_handle session) {
    return one_job_line("qmt_abort_job", "abort", qualifiers, job_id, session);
}

int qmt_confirm_job(const char* qualifiers, const char* job_id, session_handle session) {
    return one_job_line("qmt_confirm_job", "confirm", qualifiers, job_id, session);
}

int qmt_delete_job(const char* qualifiers, const char* job_id, session_handle session) {
    return one_job_line("qmt_delete_job", "delete", qualifiers, job_id, session);
}

int qmt_get_jobs(const char* qualifiers, char*** jobs, session_handle session) {
    std::string line = "show -silent -list ";
    if (qualifiers != nullptr) line += qualifiers;
    int status = run_line(line, session);
    api_thread_state* state = get_api_thread_state();
    char** listed = state != nullptr ? state->jobs_list : nullptr;
    if (state != nullptr) state->jobs_list = nullptr;
    // A failed command (no job listed, say) hands out no list.
    if (status != QMT_API_SUCCESS) {
        nodelink_free_jobs_list(listed);
        listed = nullptr;
    }
    // The list is the caller's now (qmt_free_jobs).
    if (jobs != nullptr)
        *jobs = listed;
    else
        nodelink_free_jobs_list(listed);
    return status;
}

void qmt_free_jobs(char** jobs) {
    nodelink_free_jobs_list(jobs);
}

int qmt_get_job_report(const char* qualifiers, const char* job_id, const char* report,
                       char* file_name, session_handle session) {
    static const char* const kFunction = "qmt_get_job_report";
    if (job_id == nullptr) return params_status(kFunction, "user param: job_id");
    if (!whole_number(job_id)) return params_status(kFunction, "job_id");
    if (!report_keyword(report)) return params_status(kFunction, "report");
    std::string line =
        std::string("show -silent -query=basic -job=") + job_id + " -report=" + report + " ";
    if (qualifiers != nullptr) line += qualifiers;
    int status = run_line(line, session);
    api_thread_state* state = get_api_thread_state();
    if (status == QMT_API_SUCCESS && file_name != nullptr && state != nullptr)
        std::memcpy(file_name, state->report_file, sizeof state->report_file);
    return status;
}

int qmt_get_controller_os_type(const char* qualifiers, int* unix_controller,
                               session_handle session) {
    std::string line = "info -silent -controller_os_type ";
    if (qualifiers != nullptr) line += qualifiers;
    int status = run_line(line, session);
    api_thread_state* state = get_api_thread_state();
    if (status == QMT_API_SUCCESS && unix_controller != nullptr && state != nullptr)
        *unix_controller = state->controller_is_unix;
    return status;
}

int qmt_get_report_to_user_stream(const char* qualifiers, const char* job_id, const char* report,
                                  FILE* stream, session_handle session) {
    static const char* const kFunction = "qmt_get_report_to_user_stream";
    if (job_id == nullptr) return params_status(kFunction, "job_id");
    if (report == nullptr || *report == '\0') return params_status(kFunction, "report_type");
    if (session == nullptr) return params_status(kFunction, "session");
    if (stream == nullptr) return params_status(kFunction, "user_report_stream");
    char file_name[JOBCTL_REPORT_FILE_SIZE] = {};
    if (qmt_get_job_report(qualifiers, job_id, report, file_name, session) != QMT_API_SUCCESS)
        return QMT_API_ERROR;
    if (file_name[0] == '\0') return params_status(kFunction, "report_file");
    // The received report is ours alone: once copied (or not) it goes.
    FILE* file = std::fopen(file_name, "re");
    if (file == nullptr) {
        err_set_system_error(1);
        err_add_error(MSG_GEN_ERROPEN, file_name);
        std::remove(file_name);
        return QMT_API_ERROR;
    }
    char chunk[8192];
    size_t count = 0;
    bool copied = true;
    while (copied && (count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        copied = std::fwrite(chunk, 1, count, stream) == count;
    copied = copied && !std::ferror(file);
    std::fclose(file);
    std::remove(file_name);
    if (copied) return QMT_API_SUCCESS;
    err_set_system_error(1);
    err_add_error(MSG_GEN_GENERAL, "the report could not be copied into the stream");
    return QMT_API_ERROR;
}

int qmt_get_job_basic_info(const char* qualifiers, job_basic_info* record, const char* job_id,
                           session_handle session) {
    return api_status(
        with_one_job("qmt_get_job_basic_info", qualifiers, job_id, QMT_QUERY_BASIC, session, false,
                     [&](job_list* list) { return jobctl_read_basic_info(list, record) != 0; }),
        "qmt_get_job_basic_info");
}

int qmt_get_job_detailed_info(const char* qualifiers, job_detailed_info* record, const char* job_id,
                              session_handle session) {
    return api_status(
        with_one_job("qmt_get_job_detailed_info", qualifiers, job_id, QMT_QUERY_DETAILED, session,
                     false,
                     [&](job_list* list) { return jobctl_read_detailed_info(list, record) != 0; }),
        "qmt_get_job_detailed_info");
}

int qmt_get_job_full_info(const char* qualifiers, job_full_info* record, const char* job_id,
                          session_handle session) {
    return api_status(
        with_one_job("qmt_get_job_full_info", qualifiers, job_id, QMT_QUERY_FULL, session, false,
                     [&](job_list* list) { return jobctl_read_full_info(list, record) != 0; }),
        "qmt_get_job_full_info");
}

int jobctl_get_job_basic_info_i(const char* qualifiers, int version, void* record,
                                const char* job_id, session_handle session) {
    return with_one_job(
        "jobctl_get_job_basic_info_i", qualifiers, job_id, QMT_QUERY_BASIC, session, true,
        [&](job_list* list) { return jobctl_read_basic_info_i(list, version, record) != 0; });
}

int jobctl_get_job_detailed_info_i(const char* qualifiers, int version,
                                   job_detailed_info_v1* record, const char* job_id,
                                   session_handle session) {
    return with_one_job(
        "jobctl_get_job_detailed_info_i", qualifiers, job_id, QMT_QUERY_DETAILED, session, true,
        [&](job_list* list) { return jobctl_read_detailed_info_i(list, version, record) != 0; });
}

int qmt_get_job_basic_info_i(const char* qualifiers, int version, void* record, const char* job_id,
                             session_handle session) {
    if (!jobctl_set_application_type(12)) return QMT_API_ERROR;
    return api_status(jobctl_get_job_basic_info_i(qualifiers, version, record, job_id, session),
                      "qmt_get_job_basic_info_i");
}

int qmt_get_job_detailed_info_i(const char* qualifiers, int version, job_detailed_info_v1* record,
                                const char* job_id, session_handle session) {
    if (!jobctl_set_application_type(12)) return QMT_API_ERROR;
    return api_status(jobctl_get_job_detailed_info_i(qualifiers, version, record, job_id, session),
                      "qmt_get_job_detailed_info_i");
}

int jobctl_get_one_job_info(job_info** handle, const char* job_id, session_handle session) {
    if (handle == nullptr) {
        err_set_error(MSG_GEN_PARAMS, "jobctl_get_one_job_info", "job_info");
        return 0;
    }
    return with_one_job(
        "jobctl_get_one_job_info", nullptr, job_id, QMT_QUERY_FULL, session, false,
        [&](job_list* list) { return jobctl_copy_job_info(list->current, handle) != 0; });
}

int qmt_get_one_job_info(job_info** handle, const char* job_id, session_handle session) {
    return api_status(jobctl_get_one_job_info(handle, job_id, session), "qmt_get_one_job_info");
}

int qmt_get_job_defaults(const char* qualifiers, job_full_info* record, session_handle session) {
    if (session == nullptr || (qualifiers != nullptr && *qualifiers != '\0')) return QMT_API_ERROR;
    char* text = nullptr;
    int size = 0;
    int32_t locations[LOCATION_COUNT] = {};
    if (!load_defaults(session, &text, &size, locations, 1)) return QMT_API_ERROR;
    job_list list{};
    list.keep_record = 1;
    bool ok = conf_allocate_handle(&list.job_cf) &&
              conf_set_table(list.job_cf, keytables_get_job_cf_table(),
                             keytables_get_job_cf_keys_number()) &&
              conf_allocate_handle(&list.sched_cf) &&
              conf_set_table(list.sched_cf, get_query_fields_table(), get_Num_QueryFields()) &&
              conf_read_buffer_to_handle(list.job_cf, text) &&
              conf_read_buffer_to_handle(list.sched_cf, text) &&
              jobctl_read_full_info(&list, record);
    nodelink_free_object_buf(text);
    jobctl_free_job_list(&list);
    return ok ? QMT_API_SUCCESS : QMT_API_ERROR;
}

int qmt_scramble_password(const char* password, char* buffer, int* size) {
    return api_status(scramble_intern(password, buffer, size), "qmt_scramble_password");
}

int qmt_get_controller_time(session_handle session, int* time, int* minutes_from_gmt,
                            int* daylight_saving) {
    return api_status(jobctl_get_controller_time(session, time, minutes_from_gmt, daylight_saving),
                      "qmt_get_controller_time");
}

int qmt_connect(const char* server, const char* user, const char* password,
                const char* scrambled_password, const char* domain, session_handle* session) {
    api_trace_flow("->qmt_connect()\n");
    api_thread_state* state = get_api_thread_state();
    if (state == nullptr) return QMT_API_ERROR;
    auto given = [](const char* text) { return text != nullptr && *text != '\0' ? text : nullptr; };
    state->last_status = QMT_API_ERROR;
    if (!cv_net_init()) return QMT_API_ERROR;
    if (state->port == 0 && !keytables_get_connhub_port_number(&state->port)) return QMT_API_ERROR;
    if (open_controller_session(session, 4, server, user, given(password),
                                given(scrambled_password), given(domain), state->use_ssl,
                                state->port, state->use_deployment_mode, state->deployment_user,
                                state->deployment_domain))
        state->last_status = QMT_API_SUCCESS;
    api_trace_flow("<-qmt_connect() - api status == %d\n", state->last_status);
    return state->last_status;
}

void qmt_disconnect(session_handle session) {
    api_trace_flow("->qmt_disconnect()\n");
    if (session != nullptr) {
        nodelink_disconnect(session);
        nodelink_free_session(session);
        nodelink_free_session_handle(session);
    }
    api_trace_flow("<-qmt_disconnect()\n");
}

void qmt_set_use_ssl(int use_ssl) {
    if (api_thread_state* state = get_api_thread_state()) state->use_ssl = use_ssl;
}

void qmt_set_port(uint16_t port) {
    if (api_thread_state* state = get_api_thread_state()) state->port = port;
}

int qmt_set_deployment_mode(int mode, const char* user, const char* domain) {
    api_trace_flow("->qmt_set_deployment_mode()\n");
    api_trace_flow("use_deployment_mode = <%d>, deployment_user = <%s>, deployment_domain = <%s>\n",
                   mode, user != nullptr ? user : "*NULL*", domain != nullptr ? domain : "*NULL*");
    api_thread_state* state = get_api_thread_state();
    if (state == nullptr) return QMT_API_ERROR;
    state->use_deployment_mode = mode;
    std::free(state->deployment_user);
    std::free(state->deployment_domain);
    state->deployment_user = nullptr;
    state->deployment_domain = nullptr;
    state->last_status = QMT_API_SUCCESS;
    if (mode != 0) {
        if (user == nullptr || *user == '\0') {
            err_set_error(MSG_QMT_NDPLYUP, "Controller");
            api_trace_flow("deployment_user must be specified.\n");
            state->last_status = QMT_API_ERROR;
            return QMT_API_ERROR;
        }
        state->deployment_user = strdup(user);
        if (domain != nullptr && *domain != '\0') state->deployment_domain = strdup(domain);
        if (state->deployment_user == nullptr ||
            (domain != nullptr && *domain != '\0' && state->deployment_domain == nullptr)) {
            err_set_error(MSG_GEN_MEMORY, "qmt_set_deployment_mode", "jobctl_qmt", __LINE__);
            state->last_status = QMT_API_ERROR;
            return QMT_API_ERROR;
        }
    }
    api_trace_flow("<-qmt_set_deployment_mode()\n");
    return state->last_status;
}

}  // extern "C"
