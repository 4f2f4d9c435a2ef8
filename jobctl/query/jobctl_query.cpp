// Query definitions, job lists and walking them: what a program asks the
// controller for, the open answer, and the step that turns one job of it
// into the list's job information handle.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib.h"
#include "jobctl_jobs.h"
#include "keytables.h"
#include "nodelink.h"
#include "plantables.h"

namespace {

constexpr int MSG_QMT_UNSUPJT = 0x8330;
constexpr int MSG_QMT_JOBINFO = 0x8331;
constexpr int MSG_QMT_NOJOB = 0x835F;

// Query fields of the scheduler's record.
enum {
    QF_STATE = 10103,
    QF_JOB_NAME = 10201,
    QF_JOB_UNIQUE_ID = 10203,
    QF_FATHER_UNIQUE_ID = 10204,
    QF_JOB_GROUP = 10206,
    QF_RUN_TYPE = 10411,
    QF_APPLICATION_TYPE = 10708,
    QF_SATELLITE = 11801
};

constexpr int kServedTypes = 0x202D;
constexpr int kEveryTypeWanted = 0x6DE;

bool empty(const char* text) {
    return text == nullptr || *text == '\0';
}

// "(x|value)": the connection server takes what follows the last "|".
bool add_item(query_definition* definition, int field, const std::string& value) {
    std::string item = "(x|" + value + ")";
    return nodelink_add_item_to_qd(definition, field, item.c_str()) != 0;
}

void free_configs(job_list* list) {
    conf_free_handle(&list->sprd_cf);
    conf_free_handle(&list->sprd_rollback_cf);
    conf_free_handle(&list->job_cf);
    conf_free_handle(&list->edge_rollback_cf);
    conf_free_handle(&list->sched_cf);
}

bool init_configs(job_list* list) {
    bool ok =
        conf_allocate_handle(&list->sprd_cf) && conf_allocate_handle(&list->sprd_rollback_cf) &&
        conf_allocate_handle(&list->job_cf) && conf_allocate_handle(&list->edge_rollback_cf) &&
        conf_allocate_handle(&list->sched_cf) &&
        conf_set_table(list->sched_cf, get_query_fields_table(), get_Num_QueryFields()) &&
        conf_set_table(list->sprd_cf, keytables_get_sprd_cf_table(),
                       keytables_get_sprd_cf_keys_number()) &&
        conf_set_table(list->job_cf, keytables_get_job_cf_table(),
                       keytables_get_job_cf_keys_number()) &&
        conf_set_table(list->edge_rollback_cf, GetEdgeRolbckTable(), GetEdgeRolbckNum()) &&
        conf_set_table(list->sprd_rollback_cf, GetDstrbRolbckTable(), GetDstrbRolbckNum());
    if (!ok) free_configs(list);
    return ok;
}

// Step 8 to 13 of a walk step: the job's fields into the handle by API
// constant, rebinding its tables only when the job type changed.
int convert_job(job_list* list, job_info* handle, bool type_changed, const char* job_text) {
    if (type_changed || handle->api_converted_cf == nullptr) {
        conf_free_handle(&handle->api_converted_cf);
        if (!conf_allocate_handle(&handle->api_converted_cf)) return 0;
    }
    const job_family* family = family_of(handle->job_type);
    if (family == nullptr) {
        err_set_error(MSG_QMT_UNSUPJT, handle->job_type);
        err_add_error(MSG_QMT_JOBINFO, handle->job_id);
        return 0;
    }
    conf_handle* source = family_handle(list, family->id);
    if (!conf_read_buffer_to_handle(source, job_text)) return 0;
    bool basic = list->query_level == QMT_QUERY_BASIC;
    key_table api_job =
        family->id == FAMILY_REPLICATION && basic ? family->basic_api_job : family->api_job;
    key_table api_sched = api_sched_table(false, basic);
    if (type_changed &&
        (!conf_set_table(handle->api_converted_cf, api_job.rows, api_job.count) ||
         !conf_set_table(handle->api_converted_cf, api_sched.rows, api_sched.count)))
        return 0;
    conversion_table sched_pairs = api_sched_conversion();
    if (!conf_copy_handle_consts_table_by_conversion_table(
            source, handle->api_converted_cf, api_job.rows, api_job.count, family->conversion.pairs,
            family->conversion.count, nullptr, 0, 1) ||
        !conf_copy_handle_consts_table_by_conversion_table(
            list->sched_cf, handle->api_converted_cf, api_sched.rows, api_sched.count,
            sched_pairs.pairs, sched_pairs.count, nullptr, 0, 1))
        return 0;
    handle->api_job_table = api_job;
    handle->api_sched_table = api_sched;
    return 1;
}

int step_and_check(job_list* list, int* at_end, int* job_type) {
    if (!read_next_job(list, job_type, at_end)) return 0;
    if (*at_end) return 1;
    return check_job_type_is_valid(list, job_type, at_end, 1);
}

}  // namespace

conf_handle* family_handle(job_list* list, job_family_id family) {
    switch (family) {
        case FAMILY_REPLICATION:
            return list->job_cf;
        case FAMILY_DISTRIBUTION:
            return list->sprd_cf;
        case FAMILY_DISTRIBUTION_ROLLBACK:
            return list->sprd_rollback_cf;
        case FAMILY_REPLICATION_ROLLBACK:
            return list->edge_rollback_cf;
    }
    return nullptr;
}

int read_next_job(job_list* list, int* job_type, int* at_end) {
    if (list == nullptr) return params_error("jobctl_read_next_job_info", "query_context");
    if (at_end != nullptr) *at_end = 0;
    job_info* handle = list->current;
    char* job_text = nullptr;
    char* sched_text = nullptr;
    int job_size = 0;
    int sched_size = 0;
    int changed = 0;
    char id[JOBCTL_RESULT_TEXT_SIZE] = {};
    if (!nodelink_query_next_job(list->context, &job_text, &job_size, &sched_text, &sched_size,
                                 &changed, id)) {
        if (at_end != nullptr) *at_end = 1;
        return 1;
    }
    handle->changed = changed;
    if (!changed && list->use_cached_query_context) {
        // The program keeps its own data of unchanged jobs.
        std::memcpy(handle->job_id, id, sizeof handle->job_id);
        if (job_type != nullptr) *job_type = handle->job_type;
        return 1;
    }
    return take_job_texts(list, id, job_text, job_size, sched_text, sched_size, job_type);
}

int take_job_texts(job_list* list, const char* id, char* job_text, int job_size, char* sched_text,
                   int sched_size, int* job_type) {
    job_info* handle = list->current;
    if (sched_text == nullptr) return 0;
    handle->original_job_cf_buffer = job_text;
    handle->original_job_cf_size = job_size;
    handle->original_sched_cf_buffer = sched_text;
    handle->original_sched_cf_size = sched_size;
    handle->owns_job_cf_buffer = 0;
    handle->owns_sched_cf_buffer = 0;

    int32_t type = 0;
    int32_t run_type = 0;
    if (!conf_read_buffer_to_handle(list->sched_cf, sched_text) ||
        !conf_get_int_field_by_const(list->sched_cf, QF_APPLICATION_TYPE, &type) ||
        !conf_get_int_field_by_const(list->sched_cf, QF_RUN_TYPE, &run_type))
        return 0;
    bool type_changed = type != handle->job_type;
    handle->job_type = type;
    handle->job_run_type = run_type;
    handle->is_basic = list->query_level == QMT_QUERY_BASIC ? 1 : 0;
    handle->b_for_submit = 0;
    std::snprintf(handle->job_id, sizeof handle->job_id, "%s", id);
    if (job_type != nullptr) *job_type = type;
    if (job_text == nullptr) return 0;
    return convert_job(list, handle, type_changed, job_text);
}

job_list* new_offline_list(int query_level) {
    auto* list = static_cast<job_list*>(std::calloc(1, sizeof(job_list)));
    if (list == nullptr) return nullptr;
    list->query_level = query_level;
    if (!jobctl_init_job_handle(0, 0, -1, &list->current) || !init_configs(list)) {
        jobctl_free_job_list(list);
        return nullptr;
    }
    return list;
}

int check_job_type_is_valid(job_list* list, int* job_type, int* at_end, int skip) {
    int wanted = 0;
    if (!jobctl_get_application_type(&wanted)) return 0;
    if ((wanted & kEveryTypeWanted) != 0 || (*job_type & kServedTypes) != 0) return 1;
    if (!skip) {
        err_set_error(MSG_QMT_UNSUPJT, *job_type);
        return 0;
    }
    while (!*at_end) {
        if (!read_next_job(list, job_type, at_end)) return 0;
        if (!*at_end && (*job_type & kServedTypes) != 0) return 1;
    }
    err_set_error(MSG_QMT_NOJOB, "controller");
    err_add_error(MSG_QMT_UNSUPJT, *job_type);
    return 0;
}

extern "C" {

int jobctl_init_query_defenition(int state_mask, int application_types, const char* job_group,
                                 const char* unique_id, const char* job_name, const char* satellite,
                                 query_definition** out) {
    if (application_types == 0 || out == nullptr) return 0;
    query_definition* definition = nodelink_init_qd();
    if (definition == nullptr) return 0;
    bool ok = nodelink_add_section_to_qd(definition, "general") &&
              add_item(definition, QF_STATE,
                       std::to_string(state_mask == 0 ? QMT_API_DEFAULT_STATE_MASK : state_mask)) &&
              add_item(definition, QF_APPLICATION_TYPE, std::to_string(application_types)) &&
              (empty(job_group) || add_item(definition, QF_JOB_GROUP, job_group)) &&
              (empty(unique_id) || add_item(definition, QF_JOB_UNIQUE_ID, unique_id)) &&
              (empty(job_name) || add_item(definition, QF_JOB_NAME, job_name)) &&
              (empty(satellite) || add_item(definition, QF_SATELLITE, satellite));
    if (!ok) {
        nodelink_free_qd(definition);
        return 0;
    }
    *out = definition;
    return 1;
}

int jobctl_init_query_defenition_ex(int state_mask, int application_types, const char* job_group,
                                    const char* unique_id, const char* job_name,
                                    const char* satellite, int query_by_father_id,
                                    query_definition** out) {
    if (!jobctl_init_query_defenition(state_mask, application_types, job_group, unique_id, job_name,
                                      satellite, out))
        return 0;
    if (query_by_father_id == 0) return 1;
    return add_item(*out, QF_FATHER_UNIQUE_ID, "1") ? 1 : 0;
}

int jobctl_free_query_definition(query_definition* definition) {
    if (definition == nullptr) return 1;
    return nodelink_free_qd(definition);
}

int jobctl_get_jobs_list(query_definition* definition, int query_level, job_list** reference,
                         session_handle session) {
    if (reference == nullptr) return params_error("jobctl_get_jobs_list", "query_context");
    bool first_time = *reference == nullptr;
    job_list* list = *reference;
    if (first_time) {
        list = static_cast<job_list*>(std::calloc(1, sizeof(job_list)));
        if (list == nullptr) {
            err_set_error(MSG_GEN_MEMORY, "jobctl_get_jobs_list", "common_api", __LINE__);
            return 0;
        }
    } else if (list->context != nullptr) {
        nodelink_close_query(list->context);
        list->context = nullptr;
    }
    list->context = nodelink_init_query(session, query_level, definition, &list->server_time,
                                        &list->server_minutes_from_gmt, &list->server_is_dst);
    if (list->context == nullptr) {
        jobctl_free_job_list(list);
        *reference = nullptr;
        return 0;
    }
    list->definition = definition;
    list->session = session;
    list->query_level = query_level;
    nodelink_get_query_job_count(list->context, &list->number_of_jobs);
    if (first_time && (!jobctl_init_job_handle(0, 0, -1, &list->current) || !init_configs(list))) {
        jobctl_free_job_list(list);
        return 0;
    }
    *reference = list;
    return 1;
}

int jobctl_update_jobs_list(job_list** reference) {
    if (reference == nullptr || *reference == nullptr)
        return params_error("jobctl_update_jobs_list", "query_context");
    job_list* list = *reference;
    if (list->context == nullptr) {
        jobctl_free_job_list(list);
        *reference = nullptr;
        return 0;
    }
    return jobctl_get_jobs_list(list->definition, list->query_level, reference, list->session);
}

int jobctl_restart_query_context(job_list* list) {
    if (list == nullptr) return params_error("jobctl_restart_query_context", "query_context");
    return nodelink_restart_query(list->context);
}

int jobctl_get_number_of_jobs(job_list* list, int* count) {
    if (list == nullptr) return params_error("jobctl_get_number_of_jobs", "query_context");
    if (count != nullptr) *count = list->number_of_jobs;
    return 1;
}

int jobctl_get_query_type(const char* text, int* level) {
    if (text == nullptr) return params_error("jobctl_get_query_type", "in_type_str");
    if (level == nullptr) return params_error("jobctl_get_query_type", "out_type");
    const struct {
        const char* name;
        int level;
    } kLevels[] = {
        {"detailed", QMT_QUERY_DETAILED}, {"basic", QMT_QUERY_BASIC}, {"full", QMT_QUERY_FULL}};
    for (const auto& entry : kLevels) {
        if (std::strcmp(text, entry.name) != 0) continue;
        *level = entry.level;
        return 1;
    }
    return 0;
}

int jobctl_set_cached_query_context(job_list* list, int flag) {
    if (list == nullptr) return params_error("jobctl_set_cached_query_context", "query_context");
    list->use_cached_query_context = flag;
    return 1;
}

int jobctl_set_application_type(int application_types) {
    api_thread_state* state = get_api_thread_state();
    if (state == nullptr) return params_error("jobctl_set_application_type", "local variable");
    state->application_type = application_types;
    return 1;
}

int jobctl_get_application_type(int* application_types) {
    api_thread_state* state = get_api_thread_state();
    if (state == nullptr) return params_error("jobctl_get_application_type", "local variable");
    if (application_types != nullptr) *application_types = state->application_type;
    return 1;
}

int jobctl_free_job_list(job_list* list) {
    if (list == nullptr) return 1;
    jobctl_free_job_info(&list->current);
    free_configs(list);
    if (list->context != nullptr) nodelink_close_query(list->context);
    list->context = nullptr;
    std::free(list->xml_buffer);
    list->xml_buffer = nullptr;
    list->xml_buffer_size = 0;
    if (!list->keep_record) std::free(list);
    return 1;
}

int jobctl_read_next_job_info(job_list* list, int* job_type, int* at_end) {
    return read_next_job(list, job_type, at_end);
}

int jobctl_get_next_job_info(job_list* list, job_info** handle, char** job_id, int* job_type,
                             int* changed, int* at_end) {
    static const char* const kFunction = "jobctl_get_next_job_info";
    if (list == nullptr) return params_error(kFunction, "query_context");
    if (handle == nullptr) return params_error(kFunction, "user parameter:job_info ");
    if (job_id == nullptr) return params_error(kFunction, "user parameter:job_id ");
    if (job_type == nullptr) return params_error(kFunction, "user parameter:job_type ");
    int end = 0;
    if (!read_next_job(list, job_type, &end)) return 0;
    if (at_end != nullptr) *at_end = end;
    if (end) return 1;
    *handle = list->current;
    *job_id = list->current->job_id;
    *job_type = list->current->job_type;
    if (changed != nullptr) *changed = list->current->changed;
    return 1;
}

int jobctl_get_current_job_info(job_list* list, job_info** handle) {
    if (list == nullptr) return params_error("jobctl_get_current_job_info", "query_context");
    if (handle != nullptr) *handle = list->current;
    return 1;
}

// ---- qmt_ forms ------------------------------------------------------------------------

int qmt_convert_user_job_type_to_cvs_job_type(int user_job_types) {
    int types = 0;
    if (user_job_types & QMT_REPLICATION) types |= 0x21;
    if (user_job_types & QMT_REPLICATION_ROLLBACK) types |= 0x100;
    return types;
}

int qmt_convert_cvs_job_type_to_user_job_type(int job_type) {
    int user = 0;
    if (job_type != 0 && (job_type & ~0x21) == 0) user |= QMT_REPLICATION;
    if (job_type != 0 && (job_type & ~0x100) == 0) user |= QMT_REPLICATION_ROLLBACK;
    return user;
}

int qmt_init_query_definition(int state_mask, const char* unique_id, const char* job_name,
                              const char* satellite, query_definition** definition) {
    err_clear_error_stack();
    return api_status(jobctl_init_query_defenition(state_mask, 0x101, nullptr, unique_id, job_name,
                                                   satellite, definition),
                      "qmt_init_query_definition");
}

int qmt_init_jobs_list_query_definition(int state_mask, int user_job_types, const char* unique_id,
                                        const char* job_name, const char* satellite,
                                        const char* job_group, query_definition** definition) {
    err_clear_error_stack();
    int types =
        user_job_types == 0 ? 0x121 : qmt_convert_user_job_type_to_cvs_job_type(user_job_types);
    return api_status(jobctl_init_query_defenition(state_mask, types, job_group, unique_id,
                                                   job_name, satellite, definition),
                      "qmt_init_jobs_list_query_definition");
}

int qmt_get_jobs_list(query_definition* definition, int query_level, job_list** list,
                      session_handle session) {
    if (list != nullptr) *list = nullptr;
    return api_status(jobctl_get_jobs_list(definition, query_level, list, session),
                      "qmt_get_jobs_list");
}

int qmt_update_jobs_list(job_list** list) {
    return api_status(jobctl_update_jobs_list(list), "qmt_update_jobs_list");
}

int qmt_get_number_of_jobs(job_list* list, int* count) {
    return api_status(jobctl_get_number_of_jobs(list, count), "qmt_get_number_of_jobs");
}

int qmt_free_job_list(job_list* list) {
    return api_status(jobctl_free_job_list(list), "qmt_free_job_list");
}

int qmt_free_query_definition(query_definition* definition) {
    return api_status(jobctl_free_query_definition(definition), "qmt_free_query_definition");
}

int qmt_get_job_type(job_info* handle, int* user_job_type) {
    if (handle == nullptr)
        return api_status(params_error("qmt_get_job_type", "info"), "qmt_get_job_type");
    int user = qmt_convert_cvs_job_type_to_user_job_type(handle->job_type);
    if (user_job_type != nullptr) *user_job_type = user;
    int wanted = 0;
    jobctl_get_application_type(&wanted);
    if (user == 0 && (wanted & 0x121) != 0) {
        err_set_error(MSG_QMT_UNSUPJT, handle->job_type);
        err_add_error(MSG_QMT_JOBINFO, handle->job_id);
        return QMT_API_ERROR;
    }
    return QMT_API_SUCCESS;
}

int qmt_get_next_job_info(job_list* list, job_info** handle, char** job_id, int* user_job_type,
                          int* at_end) {
    static const char* const kFunction = "qmt_get_next_job_info";
    if (list == nullptr) return api_status(params_error(kFunction, "query_context"), kFunction);
    if (handle == nullptr)
        return api_status(params_error(kFunction, "user parameter:job_info "), kFunction);
    if (job_id == nullptr)
        return api_status(params_error(kFunction, "user parameter:job_id "), kFunction);
    int type = 0;
    int end = 0;
    if (!read_next_job(list, &type, &end)) return QMT_API_ERROR;
    if (at_end != nullptr) *at_end = end;
    if (end) return QMT_API_SUCCESS;
    *handle = list->current;
    *job_id = list->current->job_id;
    return qmt_get_job_type(list->current, user_job_type);
}

int qmt_get_current_job_info(job_list* list, job_info** handle) {
    return api_status(jobctl_get_current_job_info(list, handle), "qmt_get_current_job_info");
}

int qmt_get_next_job_basic_info(job_list* list, job_basic_info* record, int* at_end) {
    if (record != nullptr) std::memset(record, 0, sizeof *record);
    int type = 0;
    int end = 0;
    int ok = step_and_check(list, &end, &type);
    if (at_end != nullptr) *at_end = end;
    if (ok && !end) ok = jobctl_read_basic_info(list, record);
    return api_status(ok, "qmt_get_next_job_basic_info");
}

int qmt_get_next_job_basic_info_i(job_list* list, int version, void* record, int* at_end) {
    int type = 0;
    int end = 0;
    int ok = step_and_check(list, &end, &type);
    if (at_end != nullptr) *at_end = end;
    if (ok && !end) ok = jobctl_read_basic_info_i(list, version, record);
    return api_status(ok, "qmt_get_next_job_basic_info_i");
}

int qmt_get_next_job_detailed_info(job_list* list, job_detailed_info* record, int* at_end) {
    if (record != nullptr) std::memset(record, 0, sizeof *record);
    int type = 0;
    int end = 0;
    int ok = step_and_check(list, &end, &type);
    if (at_end != nullptr) *at_end = end;
    if (ok && !end) ok = jobctl_read_detailed_info(list, record);
    return api_status(ok, "qmt_get_next_job_detailed_info");
}

int qmt_get_next_job_detailed_info_i(job_list* list, int version, job_detailed_info_v1* record,
                                     int* at_end) {
    int type = 0;
    int end = 0;
    int ok = step_and_check(list, &end, &type);
    if (at_end != nullptr) *at_end = end;
    if (ok && !end) ok = jobctl_read_detailed_info_i(list, version, record);
    return api_status(ok, "qmt_get_next_job_detailed_info_i");
}

int qmt_get_next_job_full_info(job_list* list, job_full_info* record, int* at_end) {
    if (record != nullptr) std::memset(record, 0, sizeof *record);
    int type = 0;
    int end = 0;
    int ok = step_and_check(list, &end, &type);
    if (at_end != nullptr) *at_end = end;
    if (ok && !end) ok = jobctl_read_full_info(list, record);
    return api_status(ok, "qmt_get_next_job_full_info");
}

}  // extern "C"
