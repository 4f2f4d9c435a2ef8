// The job information handle, job families and job lists, shared by the
// modules that walk, read, print and submit jobs.
#pragma once

#include "baselib/conf.h"
#include "jobctl.h"
#include "jobctl_internal.h"

struct query_definition;
struct query_context;

// A key table or a conversion table with its row count.
struct key_table {
    const cf_key_def* rows = nullptr;
    int count = 0;
};
struct conversion_table {
    const cf_key_conversion* pairs = nullptr;
    int count = 0;
};

struct job_info {
    int32_t job_type;
    int32_t job_run_type;
    char job_id[JOBCTL_RESULT_TEXT_SIZE];
    int changed;
    int b_for_submit;
    int is_basic;
    char* original_job_cf_buffer;
    int original_job_cf_size;
    char* original_sched_cf_buffer;
    int original_sched_cf_size;
    int owns_job_cf_buffer;
    int owns_sched_cf_buffer;
    conf_handle* api_converted_cf;
    conf_handle* job_intern_cf;
    key_table sched_file_table;
    key_table query_table;
    key_table job_file_table;
    key_table api_sched_table;
    key_table api_job_table;
    conversion_table conv_api_sched_table;
    conversion_table conv_api_job_table;
    char* details_buffer;
    int details_length;
    int keep_record;
};

// The tables of one job family; the basic views are those of the
// replication family (the others have none).
enum job_family_id {
    FAMILY_REPLICATION,
    FAMILY_DISTRIBUTION,
    FAMILY_DISTRIBUTION_ROLLBACK,
    FAMILY_REPLICATION_ROLLBACK
};
struct job_family {
    job_family_id id;
    int types;
    key_table job_file;
    key_table basic_job_file;
    key_table api_job;
    key_table basic_api_job;
    conversion_table conversion;
};

// The family of a scheduler job type, or NULL for one the API does not know.
const job_family* family_of(int job_type);
// The scheduler tables of a view.
key_table query_fields_table(bool basic);
key_table api_sched_table(bool for_submit, bool basic);
key_table sched_file_table();
conversion_table api_sched_conversion();

int init_tables(job_info* handle, int b_for_submit, int is_basic);
int init_intern_job_cf(job_info* handle);

// An open answer of a job query and the handles a walk fills.
struct job_list {
    query_context* context;  // the open answer
    int query_level;
    int number_of_jobs;
    int server_time;
    int server_minutes_from_gmt;
    int server_is_dst;
    conf_handle* sched_cf;
    conf_handle* job_cf;
    conf_handle* edge_rollback_cf;
    conf_handle* sprd_cf;
    conf_handle* sprd_rollback_cf;
    job_info* current;  // the handle each step fills
    int keep_record;
    int use_cached_query_context;
    char* xml_buffer;
    uint32_t xml_buffer_size;
    // What a refresh sends again.
    query_definition* definition;
    session_handle session;
};

// The list's handle that receives the job files of a family.
conf_handle* family_handle(job_list* list, job_family_id family);
// One step of a walk (jobctl_read_next_job_info).
int read_next_job(job_list* list, int* job_type, int* at_end);
// The step's work on one job's texts as the answer gave them (the texts
// stay the caller's while the list's handle refers to them).
int take_job_texts(job_list* list, const char* id, char* job_text, int job_size, char* sched_text,
                   int sched_size, int* job_type);
// A list without an answer behind it, its handles ready for take_job_texts
// (fuzz targets and benchmarks); freed with jobctl_free_job_list.
job_list* new_offline_list(int query_level);
// The served-type check of the qmt_ record functions.
int check_job_type_is_valid(job_list* list, int* job_type, int* at_end, int skip);
// The list's XML document into the caller's stream or the list's buffer.
int write_jobs_list_to_XML(job_list* list, int to_stream, FILE* stream, char** text, int* length);
