// The job information handle: one job's identity and its fields held by
// the API's stable constants (and, for submission, by the job files' own);
// the choice of key tables by job family and view; field access by API
// constant.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib.h"
#include "jobctl_jobs.h"
#include "keytables.h"
#include "nodelink.h"
#include "plantables.h"

namespace {

constexpr int MSG_QMT_GETVAL = 0x8329;
constexpr int MSG_QMT_SETVAL = 0x832A;
constexpr int MSG_QMT_UNSUPJT = 0x8330;
constexpr int MSG_QMT_CON_TEXT = 0x8361;

template <typename Row, typename Count>
key_table table(const Row* (*rows)(), Count (*count)()) {
    return {rows(), static_cast<int>(count())};
}

conversion_table conversion(const cf_key_conversion* (*pairs)(), int32_t (*count)()) {
    return {pairs(), static_cast<int>(count())};
}

const job_family* families() {
    static const job_family kFamilies[] = {
        {FAMILY_REPLICATION, JOBCTL_REPLICATION_TYPES,
         table(keytables_get_job_cf_table, keytables_get_job_cf_keys_number),
         table(keytables_basic_query_job_cf_table, keytables_basic_query_keys_number),
         table(keytables_get_api_job_cf_table, keytables_get_api_job_cf_keys_number),
         table(keytables_get_api_basic_job_cf_table, keytables_get_api_basic_job_cf_keys_number),
         conversion(keytables_get_conversion_api_job_cf_table,
                    keytables_get_conversion_api_job_cf_keys_number)},
        {FAMILY_DISTRIBUTION, JOBCTL_DISTRIBUTION_TYPES,
         table(keytables_get_sprd_cf_table, keytables_get_sprd_cf_keys_number),
         table(keytables_get_sprd_cf_table, keytables_get_sprd_cf_keys_number),
         table(keytables_get_sprd_api_job_cf_table, keytables_get_sprd_api_job_cf_keys_number),
         table(keytables_get_sprd_api_job_cf_table, keytables_get_sprd_api_job_cf_keys_number),
         conversion(keytables_get_conversion_sprd_api_job_cf_table,
                    keytables_get_conversion_sprd_api_job_cf_keys_number)},
        {FAMILY_DISTRIBUTION_ROLLBACK, JOBCTL_DISTRIBUTION_ROLLBACK_TYPES,
         table(GetDstrbRolbckTable, GetDstrbRolbckNum),
         table(GetDstrbRolbckTable, GetDstrbRolbckNum),
         table(GetApiDstrbRolbckTable, GetApiDstrbRolbckNum),
         table(GetApiDstrbRolbckTable, GetApiDstrbRolbckNum),
         conversion(GetApiConvertDstrbRolbckTable, GetApiConvertDstrbRolbckNum)},
        {FAMILY_REPLICATION_ROLLBACK, JOBCTL_REPLICATION_ROLLBACK_TYPES,
         table(GetEdgeRolbckTable, GetEdgeRolbckNum), table(GetEdgeRolbckTable, GetEdgeRolbckNum),
         table(GetApiEdgeRolbckTable, GetApiEdgeRolbckNum),
         table(GetApiEdgeRolbckTable, GetApiEdgeRolbckNum),
         conversion(GetApiConvertEdgeRolbckTable, GetApiConvertEdgeRolbckNum)},
    };
    return kFamilies;
}

bool is_single_bit(int value) {
    return value > 0 && (value & (value - 1)) == 0;
}

int memory(const char* function, int line) {
    err_set_error(MSG_GEN_MEMORY, function, "jobctl_job_info", line);
    return 0;
}

conf_handle* new_bound_handle(const key_table& first, const key_table& second) {
    conf_handle* handle = nullptr;
    if (!conf_allocate_handle(&handle)) return nullptr;
    if (conf_set_table(handle, first.rows, first.count) &&
        conf_set_table(handle, second.rows, second.count))
        return handle;
    conf_free_handle(&handle);
    return nullptr;
}

void release_contents(job_info* handle) {
    conf_free_handle(&handle->api_converted_cf);
    conf_free_handle(&handle->job_intern_cf);
    conf_free_buffer(&handle->details_buffer);
    handle->details_length = 0;
    // Borrowed buffers belong to the query that handed them out.
    if (handle->owns_job_cf_buffer) {
        std::free(handle->original_job_cf_buffer);
        handle->original_job_cf_buffer = nullptr;
        handle->original_job_cf_size = 0;
        handle->owns_job_cf_buffer = 0;
    }
    if (handle->owns_sched_cf_buffer) {
        std::free(handle->original_sched_cf_buffer);
        handle->original_sched_cf_buffer = nullptr;
        handle->original_sched_cf_size = 0;
        handle->owns_sched_cf_buffer = 0;
    }
}

bool copy_buffer(const char* source, int size, char** target) {
    if (source == nullptr || size <= 0) return true;
    *target = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1));
    if (*target == nullptr) return false;
    std::memcpy(*target, source, static_cast<size_t>(size));
    (*target)[size] = '\0';
    return true;
}

// The copy of the two configuration handles; false with the message.
bool copy_configurations(const job_info* source, job_info* copy) {
    if (source->api_converted_cf != nullptr) {
        if (!conf_allocate_handle(&copy->api_converted_cf) ||
            !conf_copy_handle_by_table(source->api_converted_cf, copy->api_converted_cf,
                                       source->api_job_table.rows, source->api_job_table.count) ||
            !conf_copy_handle_by_table(source->api_converted_cf, copy->api_converted_cf,
                                       source->api_sched_table.rows,
                                       source->api_sched_table.count)) {
            err_add_error(MSG_QMT_CON_TEXT, "Failed to copy job information.");
            return false;
        }
    }
    if (source->job_intern_cf != nullptr) {
        if (!conf_allocate_handle(&copy->job_intern_cf) ||
            !conf_copy_handle_by_table(source->job_intern_cf, copy->job_intern_cf,
                                       source->job_file_table.rows, source->job_file_table.count)) {
            err_add_error(MSG_QMT_CON_TEXT, "Failed to copy job internal information.");
            return false;
        }
        if (!conf_copy_handle_by_table(source->job_intern_cf, copy->job_intern_cf,
                                       source->sched_file_table.rows,
                                       source->sched_file_table.count)) {
            err_add_error(MSG_QMT_CON_TEXT, "Failed to copy job information.");
            return false;
        }
    }
    return true;
}

// The checks every getter and setter begins with.
bool field_access_allowed(const char* function, job_info* handle, const void* value, int constant,
                          int failure_code) {
    if (handle == nullptr) {
        params_error(function, "info handle");
        err_add_error(failure_code, constant);
        return false;
    }
    if (value == nullptr) {
        params_error(function, "user variable: value");
        err_add_error(failure_code, constant);
        return false;
    }
    return true;
}

int getter_result(int ok, int constant) {
    if (!ok) err_add_error(MSG_QMT_GETVAL, constant);
    return ok ? 1 : 0;
}

int setter_result(int ok, int constant) {
    if (!ok) err_add_error(MSG_QMT_SETVAL, constant);
    return ok ? 1 : 0;
}

bool all_digits(const char* text) {
    for (const char* c = text; *c != '\0'; ++c)
        if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
    return true;
}

}  // namespace

const job_family* family_of(int job_type) {
    if (!is_single_bit(job_type)) return nullptr;
    for (int i = 0; i < 4; ++i)
        if ((families()[i].types & job_type) != 0) return &families()[i];
    return nullptr;
}

key_table query_fields_table(bool basic) {
    return basic ? table(get_basic_query_table, get_Num_BasicQuery)
                 : table(get_query_fields_table, get_Num_QueryFields);
}

key_table api_sched_table(bool for_submit, bool basic) {
    if (for_submit)
        return table(keytables_get_api_sched_submit_table,
                     keytables_get_api_sched_submit_keys_number);
    if (basic)
        return table(keytables_get_api_sched_basic_query_table,
                     keytables_get_api_sched_basic_query_keys_number);
    return table(keytables_get_api_sched_cf_table, keytables_get_api_sched_cf_keys_number);
}

key_table sched_file_table() {
    return table(get_plantables_file_table, get_Num_PlantablesFile);
}

conversion_table api_sched_conversion() {
    return conversion(keytables_get_conversion_api_sched_cf_table,
                      keytables_get_conversion_api_sched_cf_keys_number);
}

int init_tables(job_info* handle, int b_for_submit, int is_basic) {
    if (handle == nullptr) return params_error("jobctl_init_job_handle", "job_handle");
    handle->sched_file_table = sched_file_table();
    handle->query_table = query_fields_table(is_basic != 0);
    handle->api_sched_table = api_sched_table(b_for_submit != 0, is_basic != 0);
    handle->conv_api_sched_table = api_sched_conversion();
    const job_family* family = family_of(handle->job_type);
    if (family == nullptr) {
        err_set_error(MSG_QMT_UNSUPJT, handle->job_type);
        return 0;
    }
    bool basic = family->id == FAMILY_REPLICATION && b_for_submit == 0 && is_basic != 0;
    handle->job_file_table = basic ? family->basic_job_file : family->job_file;
    handle->api_job_table = basic ? family->basic_api_job : family->api_job;
    handle->conv_api_job_table = family->conversion;
    return 1;
}

int init_intern_job_cf(job_info* handle) {
    if (handle == nullptr) return params_error("init_intern_job_cf", "job_info");
    conf_free_handle(&handle->job_intern_cf);
    handle->job_intern_cf = new_bound_handle(handle->job_file_table, handle->sched_file_table);
    return handle->job_intern_cf != nullptr ? 1 : 0;
}

extern "C" {

int jobctl_init_job_handle(int b_for_submit, int is_basic, int job_type, job_info** out) {
    static const char* const kFunction = "jobctl_init_job_handle";
    if (out == nullptr) return params_error(kFunction, "job_handle");
    auto* handle = static_cast<job_info*>(std::calloc(1, sizeof(job_info)));
    if (handle == nullptr) return memory(kFunction, __LINE__);
    handle->job_type = job_type;
    handle->b_for_submit = b_for_submit;
    handle->is_basic = is_basic;
    if (b_for_submit != 0 && job_type != -1) {
        bool ok = init_tables(handle, b_for_submit, is_basic) &&
                  (handle->api_converted_cf = new_bound_handle(
                       handle->api_job_table, handle->api_sched_table)) != nullptr &&
                  init_intern_job_cf(handle);
        if (!ok) {
            jobctl_free_job_info(&handle);
            return 0;
        }
    }
    *out = handle;
    return 1;
}

int jobctl_copy_job_info(job_info* source, job_info** target) {
    static const char* const kFunction = "jobctl_copy_job_info";
    if (source == nullptr) return params_error(kFunction, "user parameter: source job information");
    if (target == nullptr)
        return params_error(kFunction, "user parameter: target handle for job information");
    auto* copy = static_cast<job_info*>(std::calloc(1, sizeof(job_info)));
    if (copy == nullptr) {
        memory(kFunction, __LINE__);
        err_add_error(MSG_QMT_CON_TEXT, "Failed to allocate memory by user.");
        return 0;
    }
    copy->job_type = source->job_type;
    copy->job_run_type = source->job_run_type;
    std::memcpy(copy->job_id, source->job_id, sizeof copy->job_id);
    copy->b_for_submit = source->b_for_submit;
    copy->is_basic = source->is_basic;
    copy->sched_file_table = source->sched_file_table;
    copy->query_table = source->query_table;
    copy->job_file_table = source->job_file_table;
    copy->api_sched_table = source->api_sched_table;
    copy->api_job_table = source->api_job_table;
    copy->conv_api_sched_table = source->conv_api_sched_table;
    copy->conv_api_job_table = source->conv_api_job_table;
    copy->keep_record = source->keep_record;
    bool ok = copy_buffer(source->original_job_cf_buffer, source->original_job_cf_size,
                          &copy->original_job_cf_buffer) &&
              copy_buffer(source->original_sched_cf_buffer, source->original_sched_cf_size,
                          &copy->original_sched_cf_buffer) &&
              copy_buffer(source->details_buffer, source->details_length, &copy->details_buffer);
    if (ok) {
        copy->owns_job_cf_buffer = copy->original_job_cf_buffer != nullptr;
        copy->original_job_cf_size = copy->owns_job_cf_buffer ? source->original_job_cf_size : 0;
        copy->owns_sched_cf_buffer = copy->original_sched_cf_buffer != nullptr;
        copy->original_sched_cf_size =
            copy->owns_sched_cf_buffer ? source->original_sched_cf_size : 0;
        copy->details_length = copy->details_buffer != nullptr ? source->details_length : 0;
    } else {
        memory(kFunction, __LINE__);
        err_add_error(MSG_QMT_CON_TEXT, "Failed to allocate memory by user.");
    }
    if (!ok || !copy_configurations(source, copy)) {
        copy->keep_record = 0;
        jobctl_free_job_info(&copy);
        return 0;
    }
    *target = copy;
    return 1;
}

int jobctl_free_job_info(job_info** handle) {
    if (handle == nullptr || *handle == nullptr) return 1;
    release_contents(*handle);
    if (!(*handle)->keep_record) {
        std::free(*handle);
        *handle = nullptr;
    }
    return 1;
}

int jobctl_get_job_id(job_info* handle, char* job_id) {
    static const char* const kFunction = "jobctl_get_job_id";
    if (handle == nullptr) return params_error(kFunction, "info");
    if (job_id == nullptr) return params_error(kFunction, "job_id");
    size_t length = strnlen(handle->job_id, sizeof handle->job_id);
    if (length == 0) {
        err_set_error(MSG_QMT_CON_TEXT, "Internal Error. There is no job id specified.");
        return 0;
    }
    if (length >= JOBCTL_JOB_ID_BUFFER) return params_error(kFunction, "job_id");
    std::memcpy(job_id, handle->job_id, length + 1);
    return 1;
}

int qmt_init_job_info(job_info** handle) {
    return api_status(jobctl_init_job_handle(1, 1, 1, handle), "qmt_init_job_info");
}

int qmt_copy_job_info(job_info* source, job_info** target) {
    return api_status(jobctl_copy_job_info(source, target), "qmt_copy_job_info");
}

int qmt_free_job_info(job_info** handle) {
    return api_status(jobctl_free_job_info(handle), "qmt_free_job_info");
}

int qmt_get_job_id(job_info* handle, char* job_id) {
    return api_status(jobctl_get_job_id(handle, job_id), "qmt_get_job_id");
}

// ---- Getters ----------------------------------------------------------------------

int jobctl_get_int_value_by_api_const(job_info* handle, int constant, int* value) {
    if (!field_access_allowed("jobctl_get_int_value_by_api_const", handle, value, constant,
                              MSG_QMT_GETVAL))
        return 0;
    int32_t read = 0;
    int ok = conf_get_int_field_by_const(handle->api_converted_cf, constant, &read);
    if (ok) *value = read;
    return getter_result(ok, constant);
}

int jobctl_get_big_int_value_by_api_const(job_info* handle, int constant, char* value) {
    if (!field_access_allowed("jobctl_get_big_int_value_by_api_const", handle, value, constant,
                              MSG_QMT_GETVAL))
        return 0;
    cvbn* count = nullptr;
    int ok = conf_get_big_int_field_by_const(handle->api_converted_cf, constant, &count);
    if (ok) cvbn_toasc(count, value);
    if (count != nullptr) cvbn_free_handle(count);
    return getter_result(ok, constant);
}

int jobctl_get_bool_value_by_api_const(job_info* handle, int constant, int* value) {
    if (!field_access_allowed("jobctl_get_bool_value_by_api_const", handle, value, constant,
                              MSG_QMT_GETVAL))
        return 0;
    int32_t read = 0;
    int ok = conf_get_bool_field_by_const(handle->api_converted_cf, constant, &read);
    if (ok) *value = read;
    return getter_result(ok, constant);
}

int jobctl_get_string_value_by_api_const(job_info* handle, int constant, char** value) {
    if (!field_access_allowed("jobctl_get_string_value_by_api_const", handle, value, constant,
                              MSG_QMT_GETVAL))
        return 0;
    return getter_result(conf_get_string_field_by_const(handle->api_converted_cf, constant, value),
                         constant);
}

int jobctl_get_strings_vector_by_api_const(job_info* handle, int constant, char*** value) {
    if (!field_access_allowed("jobctl_get_ml_string_value_by_api_const", handle, value, constant,
                              MSG_QMT_GETVAL))
        return 0;
    return getter_result(
        conf_get_ml_string_field_by_const(handle->api_converted_cf, constant, value), constant);
}

int jobctl_get_int_vector_by_api_const(job_info* handle, int constant, int** values, int* count) {
    if (!field_access_allowed("jobctl_get_ml_int_value_by_api_const", handle, values, constant,
                              MSG_QMT_GETVAL))
        return 0;
    int32_t length = 0;
    int ok = conf_get_ml_int_field_by_const(handle->api_converted_cf, constant, values, &length);
    if (ok && count != nullptr) *count = length;
    return getter_result(ok, constant);
}

int jobctl_get_bool_vector_by_api_const(job_info* handle, int constant, int** values, int* count) {
    if (!field_access_allowed("jobctl_get_ml_bool_value_by_api_const", handle, values, constant,
                              MSG_QMT_GETVAL))
        return 0;
    int32_t length = 0;
    int ok = conf_get_ml_bool_field_by_const(handle->api_converted_cf, constant, values, &length);
    if (ok && count != nullptr) *count = length;
    return getter_result(ok, constant);
}

// ---- Setters ----------------------------------------------------------------------

int jobctl_set_int_value_by_api_const(job_info* handle, int constant, int value) {
    if (!field_access_allowed("jobctl_set_int_value_by_api_const", handle, &value, constant,
                              MSG_QMT_GETVAL))
        return 0;
    return setter_result(conf_set_int_field_by_const(handle->api_converted_cf, constant, value),
                         constant);
}

int jobctl_set_big_int_value_by_api_const(job_info* handle, int constant, const char* value) {
    static const char* const kFunction = "jobctl_set_big_int_value_by_api_const";
    if (!field_access_allowed(kFunction, handle, value, constant, MSG_QMT_GETVAL)) return 0;
    // The count's high part (every digit before the last six) is 32 bits:
    // a longer text would wrap, so it is refused like a text that is no
    // number.
    cvbn* count = cvbn_allocate_handle();
    if (count == nullptr) {
        err_add_error(MSG_QMT_GETVAL, constant);
        return 0;
    }
    if (!all_digits(value) || (*value != '\0' && !cvbn_fromasc(count, value))) {
        cvbn_free_handle(count);
        params_error(kFunction, "user variable: value");
        err_add_error(MSG_QMT_CON_TEXT, "\"value\" should be a number");
        err_add_error(MSG_QMT_GETVAL, constant);
        return 0;
    }
    int ok = conf_set_big_int_field_by_const(handle->api_converted_cf, constant, count);
    cvbn_free_handle(count);
    return getter_result(ok, constant);
}

int jobctl_set_bool_value_by_api_const(job_info* handle, int constant, int value) {
    if (!field_access_allowed("jobctl_set_bool_value_by_api_const", handle, &value, constant,
                              MSG_QMT_GETVAL))
        return 0;
    return setter_result(conf_set_bool_field_by_const(handle->api_converted_cf, constant, value),
                         constant);
}

int jobctl_set_string_value_by_api_const(job_info* handle, int constant, const char* value) {
    if (!field_access_allowed("jobctl_set_string_value_by_api_const", handle, &constant, constant,
                              MSG_QMT_GETVAL))
        return 0;
    return setter_result(conf_set_string_field_by_const(handle->api_converted_cf, constant, value),
                         constant);
}

int jobctl_set_strings_vector_by_api_const(job_info* handle, int constant, char** values) {
    if (!field_access_allowed("jobctl_set_strings_vector_by_api_const", handle, &constant, constant,
                              MSG_QMT_GETVAL))
        return 0;
    return setter_result(
        conf_set_ml_string_field_by_const(handle->api_converted_cf, constant, values, nullptr),
        constant);
}

int jobctl_set_int_vector_by_api_const(job_info* handle, int constant, const int* values,
                                       int count) {
    if (!field_access_allowed("jobctl_set_int_vector_by_api_const", handle, &constant, constant,
                              MSG_QMT_GETVAL))
        return 0;
    return setter_result(
        conf_set_ml_int_field_by_const(handle->api_converted_cf, constant, values, count, nullptr),
        constant);
}

int jobctl_set_bool_vector_by_api_const(job_info* handle, int constant, const int* values,
                                        int count) {
    if (!field_access_allowed("jobctl_set_bool_vector_by_api_const", handle, &constant, constant,
                              MSG_QMT_GETVAL))
        return 0;
    return setter_result(
        conf_set_ml_bool_field_by_const(handle->api_converted_cf, constant, values, count, nullptr),
        constant);
}

int jobctl_is_conversions(session_handle session, int* filter, int* express) {
    double version = 0;
    if (!nodelink_get_remote_version(session, &version)) return 0;
    if (filter != nullptr) *filter = version < 2.015 ? 1 : 0;
    if (express != nullptr) *express = version < 2.018 ? 1 : 0;
    return 1;
}

// ---- Status wrappers ------------------------------------------------------------------

#define JOBCTL_WRAP(name, params, args)                      \
    int qmt_##name params {                                  \
        return api_status(jobctl_##name args, "qmt_" #name); \
    }

JOBCTL_WRAP(get_int_value_by_api_const, (job_info * h, int c, int* v), (h, c, v))
JOBCTL_WRAP(get_big_int_value_by_api_const, (job_info * h, int c, char* v), (h, c, v))
JOBCTL_WRAP(get_bool_value_by_api_const, (job_info * h, int c, int* v), (h, c, v))
JOBCTL_WRAP(get_string_value_by_api_const, (job_info * h, int c, char** v), (h, c, v))
JOBCTL_WRAP(get_strings_vector_by_api_const, (job_info * h, int c, char*** v), (h, c, v))
JOBCTL_WRAP(get_int_vector_by_api_const, (job_info * h, int c, int** v, int* n), (h, c, v, n))
JOBCTL_WRAP(get_bool_vector_by_api_const, (job_info * h, int c, int** v, int* n), (h, c, v, n))
JOBCTL_WRAP(set_int_value_by_api_const, (job_info * h, int c, int v), (h, c, v))
JOBCTL_WRAP(set_big_int_value_by_api_const, (job_info * h, int c, const char* v), (h, c, v))
JOBCTL_WRAP(set_bool_value_by_api_const, (job_info * h, int c, int v), (h, c, v))
JOBCTL_WRAP(set_string_value_by_api_const, (job_info * h, int c, const char* v), (h, c, v))
JOBCTL_WRAP(set_strings_vector_by_api_const, (job_info * h, int c, char** v), (h, c, v))
JOBCTL_WRAP(set_int_vector_by_api_const, (job_info * h, int c, const int* v, int n), (h, c, v, n))
JOBCTL_WRAP(set_bool_vector_by_api_const, (job_info * h, int c, const int* v, int n), (h, c, v, n))

#undef JOBCTL_WRAP

}  // extern "C"
