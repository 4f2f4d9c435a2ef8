// Jobs built field by field: a job information handle filled by API
// constant is turned into the job's own definition, checked for the
// controller's version and submitted (or replaces an existing job); the
// stored defaults are loaded into a handle or stored from one.
#include <cstring>
#include <string>

#include "baselib.h"
#include "jobctl_definition.h"
#include "jobctl_jobs.h"
#include "jobctl_submit.h"
#include "keytables.h"
#include "nodelink.h"

namespace {

constexpr int MSG_QMT_UNSUPJT = 0x8330;
constexpr int MSG_SYS_ERMSG = 0x204;
constexpr int kLocalDefaults = 1024;
constexpr int kCommonDefaults = 64;

// The handle's API view into its job definition (forward) or back (the
// job file part first, then the scheduler part).
bool convert(job_info* handle, bool to_job) {
    struct Part {
        key_table job_side;
        key_table api_side;
        conversion_table pairs;
    };
    const Part parts[] = {
        {handle->job_file_table, handle->api_job_table, handle->conv_api_job_table},
        {handle->sched_file_table, handle->api_sched_table, handle->conv_api_sched_table}};
    for (const Part& part : parts) {
        conf_handle* from = to_job ? handle->api_converted_cf : handle->job_intern_cf;
        conf_handle* to = to_job ? handle->job_intern_cf : handle->api_converted_cf;
        const key_table& target = to_job ? part.job_side : part.api_side;
        if (!conf_copy_handle_consts_table_by_conversion_table(from, to, target.rows, target.count,
                                                               part.pairs.pairs, part.pairs.count,
                                                               nullptr, 0, to_job ? 0 : 1))
            return false;
    }
    return true;
}

// A handle a job list handed out becomes a submission handle: its
// definition is rebuilt from the query answer's two texts.
bool make_ready_for_submission(job_info* handle) {
    static const char* const kFunction = "update_intern_job_config";
    if (handle->is_basic) {
        params_error(kFunction, "job is basic query");
        err_add_error(MSG_SYS_ERMSG, "Cannot submit job from a basic query job handle.\n");
        return false;
    }
    if (!init_tables(handle, 1, 0) || !init_intern_job_cf(handle)) return false;
    if (handle->original_job_cf_buffer != nullptr &&
        !conf_read_buffer_to_handle(handle->job_intern_cf, handle->original_job_cf_buffer))
        return false;
    if (handle->original_sched_cf_buffer != nullptr &&
        !conf_read_buffer_to_handle(handle->job_intern_cf, handle->original_sched_cf_buffer))
        return false;
    handle->b_for_submit = 1;
    return true;
}

// Only replication jobs are sent from a handle; the type is refused before
// the conversion, whose tables would fail it with a less telling message.
bool refuse_unserved_type(const job_info* handle) {
    if (jobctl_is_core_job(handle->job_type)) return true;
    err_set_error(MSG_QMT_UNSUPJT, handle->job_type);
    return false;
}

struct Rendered {
    char* text = nullptr;
    int length = 0;
    ~Rendered() { conf_free_buffer(&text); }
};

}  // namespace

int update_intern_job_config(session_handle session, job_info* handle) {
    if (handle == nullptr) return params_error("update_intern_job_config", "job_handle");
    if (handle->b_for_submit == 0 && !make_ready_for_submission(handle)) return 0;
    if (handle->api_converted_cf == nullptr || handle->job_intern_cf == nullptr)
        return params_error("update_intern_job_config", "job configuration");
    if (!convert(handle, true)) return 0;
    double version = 0;
    if (!nodelink_get_remote_version(session, &version)) return 0;
    int mask = get_convert_mask_by_version(session, version);
    return check_conversions(handle->job_intern_cf, version, mask) &&
                   check_integrated_cf_validity(handle->job_intern_cf, 0, version)
               ? 1
               : 0;
}

int perform_submit_by_job_type(session_handle session, job_info* handle, char* job_id, int submit) {
    static const char* const kFunction = "perform_submit_by_job_type";
    if (handle == nullptr) return params_error(kFunction, "job info");
    if (handle->job_intern_cf == nullptr) return params_error(kFunction, "job internal info");
    if (!jobctl_is_core_job(handle->job_type)) {
        err_set_error(MSG_QMT_UNSUPJT, handle->job_type);
        return 0;
    }
    std::string list;
    if (!user_list_file(handle->job_intern_cf, &list)) return 0;
    if (!conf_set_int_field_by_const(handle->job_intern_cf, sched_key("Application Type").constant,
                                     handle->job_type) ||
        !conf_set_int_field_by_const(handle->job_intern_cf,
                                     job_key("Core Appication Type", "ID").constant,
                                     handle->job_type))
        return 0;
    Rendered rendered;
    if (!conf_write_buffer(handle->job_intern_cf, &rendered.text, &rendered.length)) return 0;
    const char* list_file = list.empty() ? nullptr : list.c_str();
    return submit ? nodelink_submit(session, rendered.text, rendered.length, job_id, list_file)
                  : nodelink_update(session, job_id, rendered.text, rendered.length, list_file);
}

extern "C" {

int jobctl_load_job_handle_defaults(session_handle session, job_info* handle, int remote) {
    static const char* const kFunction = "jobctl_load_job_handle_defaults";
    if (handle == nullptr) return params_error(kFunction, "job_handle");
    if (handle->api_converted_cf == nullptr) return params_error(kFunction, "job configuration");
    if (handle->job_intern_cf == nullptr)
        return params_error(kFunction, "job internal configuration");
    if (handle->job_type == -1) {
        params_error(kFunction, "job type");
        err_add_error(MSG_QMT_UNSUPJT, handle->job_type);
        return 0;
    }
    if (session != nullptr) {
        // The preferences must be readable, though the remote flag alone
        // says where the defaults come from.
        char* preferences = nullptr;
        int32_t locations[LOCATION_COUNT] = {};
        if (!get_preferences(session, &preferences, nullptr)) return 0;
        int ok = keytables_get_object_locations(locations, preferences);
        nodelink_free_object_buf(preferences);
        if (!ok) return 0;
    }
    int type = session != nullptr && remote ? kCommonDefaults : kLocalDefaults;
    nodelink_object_request request = {static_cast<uint32_t>(type), nullptr};
    char* text = nullptr;
    int size = 0;
    if (!nodelink_retrieve_object(session, &request, &text, &size)) return 0;
    int read = conf_read_buffer_to_handle(handle->job_intern_cf, text);
    nodelink_free_object_buf(text);
    return read && convert(handle, false) ? 1 : 0;
}

int jobctl_store_job_handle_defaults(session_handle session, job_info* handle, int remote) {
    stored_object* object = nullptr;
    if (!jobctl_init_stored_object(nullptr, 0, 0, "defaults", &object)) return 0;
    object->object_type = remote ? kCommonDefaults : kLocalDefaults;
    int ok = jobctl_set_stored_object_data(session, object, handle);
    jobctl_free_stored_object(&object);
    return ok;
}

int jobctl_submit_job(session_handle session, job_info* handle, char* job_id) {
    if (handle == nullptr) return params_error("jobctl_init_job_handle", "job_handle");
    if (!refuse_unserved_type(handle)) return 0;
    return update_intern_job_config(session, handle) &&
                   perform_submit_by_job_type(session, handle, job_id, 1)
               ? 1
               : 0;
}

int jobctl_update_job(session_handle session, job_info* handle, const char* job_id) {
    if (handle == nullptr) return params_error("jobctl_init_job_handle", "job_handle");
    if (job_id == nullptr || std::strlen(job_id) >= NODELINK_JOB_ID_SIZE)
        return params_error("jobctl_update_job", "job_id");
    if (!refuse_unserved_type(handle)) return 0;
    char id[NODELINK_JOB_ID_SIZE] = {};
    std::memcpy(id, job_id, std::strlen(job_id));
    return update_intern_job_config(session, handle) &&
                   perform_submit_by_job_type(session, handle, id, 0)
               ? 1
               : 0;
}

int qmt_get_job_info_defaults(session_handle session, job_info* handle, int remote) {
    return api_status(jobctl_load_job_handle_defaults(session, handle, remote),
                      "qmt_get_job_info_defaults");
}

int qmt_set_job_info_defaults(session_handle session, job_info* handle, int remote) {
    return api_status(jobctl_store_job_handle_defaults(session, handle, remote),
                      "qmt_set_job_info_defaults");
}

int qmt_submit_job_info(session_handle session, job_info* handle, char* job_id) {
    return api_status(jobctl_submit_job(session, handle, job_id), "qmt_submit_job_info");
}

}  // extern "C"
