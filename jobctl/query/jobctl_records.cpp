// The plain records of a job (basic, detailed, full), read from the job
// list's handles after a step of the walk. Every value starts empty or 0, so
// a field that cannot be read never shows leftover memory.
#include <strings.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "baselib.h"
#include "jobctl_jobs.h"

// The records are a published layout (x86_64): programs and the web console
// are built against these sizes.
static_assert(sizeof(job_basic_info) == 1828);
static_assert(sizeof(job_basic_info_v1) == 3132);
static_assert(sizeof(job_detailed_info) == 2864);
static_assert(sizeof(job_detailed_info_v1) == 2344);
static_assert(sizeof(job_full_info) == 11912);

namespace {

// Job file keys.
enum {
    JF_IS_UPLOAD = 51,
    JF_SOURCE_DIR = 52,
    JF_FILE_SPECS = 53,
    JF_REMOTE_NODE = 54,
    JF_TARGET_DIR = 55,
    JF_LOGIC = 60,
    JF_STREAMS_ACTUAL = 366,
    JF_FILES_PER_STREAM = 367,
    JF_COPIED_PER_STREAM = 368,
    JF_FAILED_PER_STREAM = 369,
    JF_REPLICATION_MSG = 401,
    JF_STAGE = 402,
    JF_NAME = 502,
    JF_DESCRIPTION = 503,
    JF_FILES_DELETED = 556,
    JF_TOTAL_BYTES = 704,
    JF_EXISTING_REPORTS = 801,
    JF_TRANSFER_REPORTS = 802
};

// Scheduler record fields.
enum {
    SF_STATE = 10103,
    SF_JOB_ID = 10203,
    SF_RUN_OPTION = 10401,
    SF_RUN_TYPE = 10411,
    SF_STATUS_COLOR = 10412,
    SF_SUBMIT_TIME = 10501,
    SF_NEXT_SCHEDULE = 10503,
    SF_RETRIES_DONE = 10504,
    SF_USER = 10801,
    SF_DOMAIN = 10802
};

constexpr const char* kUnknownVersion = "unknown version code";

bool read_text(conf_handle* cf, int constant, char* field) {
    char* value = nullptr;
    if (!conf_get_string_field_by_const(cf, constant, &value)) return false;
    std::snprintf(field, JOBCTL_INFO_TEXT_SIZE, "%s", value != nullptr ? value : "");
    return true;
}

bool read_int(conf_handle* cf, int constant, int32_t* field) {
    return conf_get_int_field_by_const(cf, constant, field) != 0;
}

bool read_bool(conf_handle* cf, int constant, int32_t* field) {
    return conf_get_bool_field_by_const(cf, constant, field) != 0;
}

// The sum of the positive entries of a per-stream list.
bool read_stream_sum(conf_handle* cf, int constant, int32_t* sum) {
    int32_t* values = nullptr;
    int32_t count = 0;
    if (!conf_get_ml_int_field_by_const(cf, constant, &values, &count)) return false;
    *sum = 0;
    for (int32_t i = 0; i < count; ++i)
        if (values[i] > 0) *sum += values[i];
    return true;
}

// The entries of a list, counted when its first entry is not empty.
bool read_list_length(conf_handle* cf, int constant, int32_t* count) {
    char** list = nullptr;
    if (!conf_get_ml_string_field_by_const(cf, constant, &list)) return false;
    *count = 0;
    if (list == nullptr || list[0] == nullptr || list[0][0] == '\0') return true;
    while (list[*count] != nullptr) ++*count;
    return true;
}

// A caller-owned copy of a list, NULL when it is absent or begins empty.
bool read_list_copy(conf_handle* cf, int constant, char*** field) {
    char** list = nullptr;
    if (!conf_get_ml_string_field_by_const(cf, constant, &list)) return false;
    if (list == nullptr || list[0] == nullptr || list[0][0] == '\0') return true;
    size_t count = 0;
    while (list[count] != nullptr) ++count;
    auto** copy = static_cast<char**>(std::calloc(count + 1, sizeof(char*)));
    if (copy == nullptr) return false;
    for (size_t i = 0; i < count; ++i) {
        copy[i] = strdup(list[i]);
        if (copy[i] == nullptr) {
            free_string_array(copy);
            return false;
        }
    }
    *field = copy;
    return true;
}

bool text_is(conf_handle* cf, int constant, const char* wanted, int32_t* field) {
    char* value = nullptr;
    if (!conf_get_string_field_by_const(cf, constant, &value)) return false;
    *field = value != nullptr && strcasecmp(value, wanted) == 0 ? 1 : 0;
    return true;
}

// The basic fields; `r` is any record that begins with them.
template <typename Record>
bool read_basic_fields(job_list* list, Record* r) {
    conf_handle* job = list->job_cf;
    conf_handle* sched = list->sched_cf;
    return read_text(sched, SF_JOB_ID, r->job_id) && read_int(sched, SF_STATE, &r->state) &&
           read_bool(job, JF_IS_UPLOAD, &r->direction) && read_int(job, JF_LOGIC, &r->logic) &&
           read_int(job, JF_STAGE, &r->stage) && read_text(job, JF_NAME, r->name) &&
           read_text(job, JF_SOURCE_DIR, r->source_dir) &&
           read_text(job, JF_TARGET_DIR, r->target_dir) &&
           read_text(job, JF_REMOTE_NODE, r->satellite) &&
           read_text(job, JF_DESCRIPTION, r->description) &&
           read_text(job, JF_REPLICATION_MSG, r->completion_msg) &&
           read_stream_sum(job, JF_COPIED_PER_STREAM, &r->files_copied) &&
           read_stream_sum(job, JF_FILES_PER_STREAM, &r->files_to_transfer) &&
           read_int(sched, SF_SUBMIT_TIME, &r->submit_time) &&
           read_int(sched, SF_NEXT_SCHEDULE, &r->scheduled_time) &&
           read_int(job, JF_EXISTING_REPORTS, &r->existing_reports) &&
           read_list_length(job, JF_TRANSFER_REPORTS, &r->transfer_reports_num);
}

// The detailed part; the per-stream sums go into the basic fields too.
template <typename Record>
bool read_detailed_part(job_list* list, Record* r, int32_t* files_to_transfer,
                        int32_t* files_copied) {
    conf_handle* job = list->job_cf;
    conf_handle* sched = list->sched_cf;
    if (!read_text(job, JF_FILE_SPECS, r->file_specs) ||
        !read_int(sched, SF_RETRIES_DONE, &r->attempts) ||
        !read_stream_sum(job, JF_FILES_PER_STREAM, files_to_transfer) ||
        !read_stream_sum(job, JF_COPIED_PER_STREAM, files_copied) ||
        !read_stream_sum(job, JF_FAILED_PER_STREAM, &r->files_failed_to_copy) ||
        !read_int(job, JF_STREAMS_ACTUAL, &r->actual_streams_number))
        return false;
    std::strcpy(r->total_bytes_transfered, "0");
    if (*files_to_transfer >= 1) {
        cvbn* bytes = nullptr;
        if (!conf_get_big_int_field_by_const(job, JF_TOTAL_BYTES, &bytes)) return false;
        char text[CVBN_TEXT_SIZE] = {};
        cvbn_toasc(bytes, text);
        cvbn_free_handle(bytes);
        std::snprintf(r->total_bytes_transfered, JOBCTL_INFO_TEXT_SIZE, "%s", text);
    }
    return read_int(job, JF_FILES_DELETED, &r->files_deleted) &&
           read_text(sched, SF_USER, r->controller_user) &&
           read_text(sched, SF_DOMAIN, r->controller_domain);
}

bool read_run_type(job_list* list, job_basic_info_v1* r) {
    int32_t run_option = 0;
    int32_t run_type = 0;
    if (!read_int(list->sched_cf, SF_RUN_OPTION, &run_option) ||
        !read_int(list->sched_cf, SF_RUN_TYPE, &run_type) ||
        !read_int(list->sched_cf, SF_STATUS_COLOR, &r->status_color))
        return false;
    r->run_type = run_type == 1 ? 2 : run_option == 0 ? 0 : 1;
    return true;
}

// ---- The full record's own fields, in their order -----------------------------------

enum class Kind { Text, Int, Bool, List, UnixFlag, CompareFlag, Weekly };
enum class Source { Job, Sched };

struct FullField {
    size_t offset;
    Kind kind;
    Source source;
    int constant;
};

#define FIELD(member, kind, source, constant) \
    { offsetof(job_full_info, member), Kind::kind, Source::source, constant }

const FullField kFullFields[] = {
    FIELD(transfer_user_name, Text, Job, 602),
    FIELD(transfer_domain, Text, Job, 604),
    FIELD(recursive, Bool, Job, 56),
    FIELD(create_target, Bool, Job, 57),
    FIELD(all_files, Bool, Job, 58),
    FIELD(confirm, Bool, Job, 59),
    FIELD(exclude, List, Job, 62),
    FIELD(recursive_exclude, List, Job, 63),
    FIELD(minimal_purge_age, Int, Job, 68),
    FIELD(snapshot_depth_limit, Int, Job, 70),
    FIELD(snapshot_abort_on_missing_file, Bool, Job, 73),
    FIELD(controller_is_unix, UnixFlag, Job, 76),
    FIELD(satellite_is_unix, UnixFlag, Job, 406),
    FIELD(list_source, Int, Job, 79),
    FIELD(list_name, Text, Job, 80),
    FIELD(job_source_list, Text, Job, 81),
    FIELD(use_udl_on_target, Bool, Job, 113),
    FIELD(cross_platform_case_sensitive, Bool, Job, 89),
    FIELD(snapshot_abort_on_error, Bool, Job, 102),
    FIELD(abort_delete_on_error, Bool, Job, 103),
    FIELD(replicate_on_empty_source, Bool, Job, 104),
    FIELD(handling_duplicate_file_names, Int, Job, 105),
    FIELD(transfer_multi_streams_number, Int, Job, 106),
    FIELD(use_express_transfer, Bool, Job, 107),
    FIELD(unicast_engine, Int, Job, 108),
    FIELD(acl_detect, Bool, Job, 66),
    FIELD(copy_shares, Int, Job, 69),
    FIELD(handling_of_unix_links_to_files, Int, Job, 82),
    FIELD(handling_of_unix_links_to_directories, Int, Job, 83),
    FIELD(follow_unix_links_to_directories, Bool, Job, 84),
    FIELD(preserve_unix_link_security, Bool, Job, 85),
    FIELD(preserve_unix_file_permission_change, Bool, Job, 86),
    FIELD(preserve_unix_file_ownership_change, Bool, Job, 87),
    FIELD(ignore_unix_hidden_file, Bool, Job, 88),
    FIELD(transfer_uid, Bool, Job, 97),
    FIELD(transfer_gid, Bool, Job, 98),
    FIELD(transfer_suid, Bool, Job, 99),
    FIELD(transfer_sgid, Bool, Job, 100),
    FIELD(replicate_extended_attributes, Bool, Job, 114),
    FIELD(extended_attributes_names, List, Job, 115),
    FIELD(preserve_unix_file_permission_change_to_temp_file, Bool, Job, 121),
    FIELD(preserve_unix_file_ownership_change_to_temp_file, Bool, Job, 122),
    FIELD(rename_hook, Text, Job, 119),
    FIELD(rename_hook_parameter, Text, Job, 120),
    FIELD(debug, Bool, Job, 141),
    FIELD(snapshot_debug, Bool, Job, 142),
    FIELD(cst_debug, Bool, Job, 143),
    FIELD(internal_debug_mask, Text, Job, 145),
    FIELD(transfer_report_style, Int, Job, 151),
    FIELD(preserve_intermediate_files, Bool, Job, 152),
    FIELD(local_pre_command, Text, Job, 201),
    FIELD(local_pre_command_param, Text, Job, 202),
    FIELD(remote_pre_command, Text, Job, 203),
    FIELD(remote_pre_command_param, Text, Job, 204),
    FIELD(local_post_command, Text, Job, 251),
    FIELD(local_post_command_param, Text, Job, 252),
    FIELD(remote_post_command, Text, Job, 253),
    FIELD(remote_post_command_param, Text, Job, 254),
    FIELD(replication_time_tolerance, Int, Job, 301),
    FIELD(tolerance_pre_commands, Int, Job, 302),
    FIELD(transfer_time_tolerance, Int, Job, 601),
    FIELD(override_after_completion, Bool, Job, 608),
    FIELD(controller_snapshot_reduce_memory, Bool, Job, 123),
    FIELD(satellite_snapshot_reduce_memory, Bool, Job, 124),
    FIELD(trace, Text, Job, 605),
    FIELD(remote_trace, Text, Job, 606),
    FIELD(compression, Text, Job, 609),
    FIELD(do_not_compress, Text, Job, 610),
    FIELD(bandwidth_style, Int, Job, 611),
    FIELD(bandwidth, Text, Job, 612),
    FIELD(bandwidth_extension, Text, Job, 613),
    FIELD(verification_compare, CompareFlag, Job, 607),
    FIELD(differential_transfer, Bool, Job, 614),
    FIELD(differential_min_size, Int, Job, 615),
    FIELD(more_qualifiers_transfer, Text, Job, 616),
    FIELD(more_qualifiers_replication, Text, Job, 617),
    FIELD(controller_temp_dir, Text, Job, 618),
    FIELD(satellite_temp_dir, Text, Job, 619),
    FIELD(abort_transfer_on_error, Bool, Job, 620),
    FIELD(success_exit_command, Text, Job, 851),
    FIELD(success_exit_command_params, Text, Job, 852),
    FIELD(error_exit_command, Text, Job, 853),
    FIELD(error_exit_command_params, Text, Job, 854),
    FIELD(abort_exit_command, Text, Job, 855),
    FIELD(abort_exit_command_params, Text, Job, 856),
    FIELD(success_email_recipients, List, Job, 901),
    FIELD(success_user_include_files, List, Job, 903),
    FIELD(success_report_kind, Int, Job, 803),
    FIELD(error_email_recipients, List, Job, 904),
    FIELD(error_user_include_files, List, Job, 906),
    FIELD(error_report_kind, Int, Job, 804),
    FIELD(abort_email_recipients, List, Job, 907),
    FIELD(abort_user_include_files, List, Job, 909),
    FIELD(abort_report_kind, Int, Job, 805),
    FIELD(run_option, Int, Sched, 10401),
    FIELD(hold_until, Int, Sched, 10402),
    FIELD(every_minutes, Int, Sched, 10403),
    FIELD(daily_hour, Int, Sched, 10404),
    FIELD(daily_minute, Int, Sched, 10405),
    FIELD(weekly, Weekly, Sched, 10406),
    FIELD(terminate_after, Int, Sched, 10408),
    FIELD(filename, Text, Sched, 10409),
    FIELD(satellite_filename, Text, Sched, 10410),
    FIELD(number_of_retries, Int, Sched, 10601),
    FIELD(base_interval, Int, Sched, 10602),
    FIELD(retry_factor, Int, Sched, 10603),
    FIELD(max_interval, Int, Sched, 10604),
    FIELD(purge_success, Int, Sched, 11404),
    FIELD(purge_error, Int, Sched, 11402),
    FIELD(purge_abort, Int, Sched, 11401),
    FIELD(satellite_check_interval, Int, Sched, 10605),
};

#undef FIELD

bool read_full_field(job_list* list, job_full_info* record, const FullField& field) {
    conf_handle* cf = field.source == Source::Job ? list->job_cf : list->sched_cf;
    char* at = reinterpret_cast<char*>(record) + field.offset;
    auto* number = reinterpret_cast<int32_t*>(at);
    switch (field.kind) {
        case Kind::Text:
            return read_text(cf, field.constant, at);
        case Kind::Int:
            return read_int(cf, field.constant, number);
        case Kind::Bool:
            return read_bool(cf, field.constant, number);
        case Kind::List:
            return read_list_copy(cf, field.constant, reinterpret_cast<char***>(at));
        case Kind::UnixFlag:
            return text_is(cf, field.constant, "UNIX", number);
        case Kind::CompareFlag:
            // The merge of job qualifiers writes "COMPARE" and the printers
            // look for it in any case: compare without regard to case.
            return text_is(cf, field.constant, "compare", number);
        case Kind::Weekly: {
            char* value = nullptr;
            if (!conf_get_string_field_by_const(cf, field.constant, &value)) return false;
            const char* words = parse_weekly(value != nullptr ? value : "");
            std::snprintf(at, JOBCTL_INFO_TEXT_SIZE, "%s", words != nullptr ? words : "");
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" {

int jobctl_read_basic_info(job_list* list, job_basic_info* record) {
    std::memset(record, 0, sizeof *record);
    return read_basic_fields(list, record) ? 1 : 0;
}

int jobctl_read_basic_info_i(job_list* list, int version, void* record) {
    if (version == 0) return jobctl_read_basic_info(list, static_cast<job_basic_info*>(record));
    if (version != 1) {
        err_add_text_error(kUnknownVersion);
        return 0;
    }
    auto* r = static_cast<job_basic_info_v1*>(record);
    std::memset(r, 0, sizeof *r);
    return read_run_type(list, r) && read_basic_fields(list, r) ? 1 : 0;
}

int jobctl_read_detailed_info(job_list* list, job_detailed_info* record) {
    std::memset(record, 0, sizeof *record);
    return read_basic_fields(list, record) &&
                   read_detailed_part(list, record, &record->files_to_transfer,
                                      &record->files_copied)
               ? 1
               : 0;
}

int jobctl_read_detailed_info_i(job_list* list, int version, job_detailed_info_v1* record) {
    if (version != 1) {
        err_add_text_error(kUnknownVersion);
        return 0;
    }
    job_basic_info_v1* basic = record->basic_info;
    std::memset(reinterpret_cast<char*>(record) + sizeof record->basic_info, 0,
                sizeof *record - sizeof record->basic_info);
    if (basic == nullptr || !jobctl_read_basic_info_i(list, 1, basic) ||
        !read_int(list->sched_cf, SF_RUN_OPTION, &record->schedule_option))
        return 0;
    return read_detailed_part(list, record, &basic->files_to_transfer, &basic->files_copied) ? 1
                                                                                             : 0;
}

int jobctl_read_full_info(job_list* list, job_full_info* record) {
    std::memset(record, 0, sizeof *record);
    if (!read_basic_fields(list, record) ||
        !read_detailed_part(list, record, &record->files_to_transfer, &record->files_copied))
        return 0;
    for (const FullField& field : kFullFields)
        if (!read_full_field(list, record, field)) return 0;
    return 1;
}

void qmt_free_job_full_info(job_full_info* record) {
    if (record == nullptr) return;
    char*** lists[] = {&record->exclude,
                       &record->recursive_exclude,
                       &record->extended_attributes_names,
                       &record->success_email_recipients,
                       &record->success_user_include_files,
                       &record->error_email_recipients,
                       &record->error_user_include_files,
                       &record->abort_email_recipients,
                       &record->abort_user_include_files};
    for (char*** list : lists) {
        free_string_array(*list);
        *list = nullptr;
    }
}

}  // extern "C"
