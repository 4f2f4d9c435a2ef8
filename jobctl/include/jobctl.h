/* jobctl: the C API of Vantorix (libjobctl.so).
 *
 * Programs, scripts and the web console drive a controller through it: open
 * a session to the controller's connection server, run command lines of the
 * qmt command language ("submit", "show", "hold" ...), read jobs and their
 * fields. Two families of exports:
 *
 * - jobctl_* functions return 1 for success and 0 for failure, with the
 *   reason on the calling thread's error stack (baselib's errors.h);
 * - qmt_* functions are the published interface: they return a QMT_STATUS
 *   and the caller fetches the text of a failure with qmt_get_error_msg.
 *
 * Every piece of state is per thread (output stream, last status, results
 * of the last command, parse state, error stack), so threads may call the
 * library at once, each with its own session or sharing one. Two switches
 * are process-wide: tagged output and the "under parse" flag of the
 * printing functions. */
#ifndef JOBCTL_H
#define JOBCTL_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define JOBCTL_API __attribute__((visibility("default")))

/* ---- Status values and sizes ------------------------------------------------ */

typedef enum QMT_STATUS {
    QMT_API_SUCCESS = 0,
    QMT_API_ERROR = 1,
    QMT_API_TIME_OUT = 2,
    QMT_API_SYNTAX_ERROR = 3
} QMT_STATUS;

enum {
    JOBCTL_RESULT_TEXT_SIZE = 52,  /* job ids a command hands back, NUL included */
    JOBCTL_REPORT_FILE_SIZE = 256, /* local report file names, NUL included */
    JOBCTL_DEFAULT_PORT = 2837     /* connection server port without a configured service */
};

/* One client-library session to a connection server; the caller owns it
 * (jobctl_allocate_session ... jobctl_free_session). */
typedef struct nodelink_session* session_handle;

/* ---- Library frame: trace, error text, output stream, job kinds --------- */

/* Sets up the API's trace from the per-user registry values "ApiTraceMask"
 * and "ApiTraceFile" (HKEY_CURRENT_USER SOFTWARE\Vantorix). */
JOBCTL_API void jobctl_init(void);
JOBCTL_API void qmt_init(void);
/* The calling thread's error text, newest entry first, cut to size - 1
 * characters and always terminated; a size of 0 or below writes nothing. */
JOBCTL_API void qmt_get_error_msg(char* buffer, int size);
/* Where the calling thread's printing goes; NULL prints nothing. A stream
 * the caller sets stays the caller's: the library never closes it. */
JOBCTL_API void jobctl_set_output_stream(FILE* stream);
JOBCTL_API int jobctl_get_default_port(uint16_t* port);
/* Job kinds by the bits of a scheduler job type. */
JOBCTL_API int jobctl_is_core_job(int job_type);
JOBCTL_API int jobctl_is_distribution_job(int job_type);
JOBCTL_API int jobctl_is_core_rollback_job(int job_type);
JOBCTL_API int jobctl_is_distribution_rollback_job(int job_type);

/* Stored preferences of a job kind (replication or distribution), in a
 * buffer of the client library (nodelink_free_object_buf). */
JOBCTL_API int jobctl_get_preferences(session_handle session, char** buffer, int job_type);
/* The stored defaults in a new NUL-terminated buffer (*size bytes before the
 * NUL; size may be NULL) that the caller frees with free(). locations: the
 * five object locations of the preferences (defaults location first); a
 * defaults location of 0 means the console's own defaults. Without a session
 * the local defaults are read. */
JOBCTL_API int jobctl_load_defaults(session_handle session, char** buffer, int* size,
                                    int32_t* locations);

/* ---- Job information handles --------------------------------------------------- */

/* One job: its identity, scheduler job type and fields by API constant.
 * Made by jobctl_init_job_handle or jobctl_copy_job_info, freed by
 * jobctl_free_job_info. A handle a job list hands out belongs to the list
 * and is valid until the list's next step. */
typedef struct job_info job_info;

/* Scheduler job types (one bit each) by family. */
enum {
    JOBCTL_REPLICATION_TYPES = 0x206D,         /* 1, 4, 8, 0x20, 0x40, 0x2000 */
    JOBCTL_DISTRIBUTION_TYPES = 0x12,          /* 2, 0x10 */
    JOBCTL_DISTRIBUTION_ROLLBACK_TYPES = 0x80, /* 0x80 */
    JOBCTL_REPLICATION_ROLLBACK_TYPES = 0x700  /* 0x100, 0x200, 0x400 */
};

/* The job id buffer of jobctl_get_job_id and qmt_get_job_id. */
enum { JOBCTL_JOB_ID_BUFFER = 50 };

JOBCTL_API int jobctl_init_job_handle(int b_for_submit, int is_basic, int job_type,
                                      job_info** handle);
JOBCTL_API int jobctl_copy_job_info(job_info* source, job_info** target);
/* Frees the handle and clears the caller's pointer; NULL is no error. */
JOBCTL_API int jobctl_free_job_info(job_info** handle);
/* Copies the id into a buffer of JOBCTL_JOB_ID_BUFFER bytes; an id that
 * does not fit with its terminator is refused. */
JOBCTL_API int jobctl_get_job_id(job_info* handle, char* job_id);
JOBCTL_API int qmt_init_job_info(job_info** handle);
JOBCTL_API int qmt_copy_job_info(job_info* source, job_info** target);
JOBCTL_API int qmt_free_job_info(job_info** handle);
JOBCTL_API int qmt_get_job_id(job_info* handle, char* job_id);

/* ---- Fields by API constant ------------------------------------------------------ */

/* The big-integer getter writes decimal text of at most 16 digits: its
 * buffer holds JOBCTL_BIG_INT_TEXT_SIZE bytes. Texts, lists and arrays a
 * getter hands out belong to the handle and stay valid until the field is
 * set again or the handle is freed; setters copy. */
enum { JOBCTL_BIG_INT_TEXT_SIZE = 17 };

JOBCTL_API int jobctl_get_int_value_by_api_const(job_info* handle, int constant, int* value);
JOBCTL_API int jobctl_get_big_int_value_by_api_const(job_info* handle, int constant, char* value);
JOBCTL_API int jobctl_get_bool_value_by_api_const(job_info* handle, int constant, int* value);
JOBCTL_API int jobctl_get_string_value_by_api_const(job_info* handle, int constant, char** value);
JOBCTL_API int jobctl_get_strings_vector_by_api_const(job_info* handle, int constant,
                                                      char*** value);
JOBCTL_API int jobctl_get_int_vector_by_api_const(job_info* handle, int constant, int** values,
                                                  int* count);
JOBCTL_API int jobctl_get_bool_vector_by_api_const(job_info* handle, int constant, int** values,
                                                   int* count);
JOBCTL_API int jobctl_set_int_value_by_api_const(job_info* handle, int constant, int value);
/* value: decimal digits only, at most 16 significant ones (the count's
 * high part, every digit before the last six, must fit 32 bits). */
JOBCTL_API int jobctl_set_big_int_value_by_api_const(job_info* handle, int constant,
                                                     const char* value);
JOBCTL_API int jobctl_set_bool_value_by_api_const(job_info* handle, int constant, int value);
JOBCTL_API int jobctl_set_string_value_by_api_const(job_info* handle, int constant,
                                                    const char* value);
JOBCTL_API int jobctl_set_strings_vector_by_api_const(job_info* handle, int constant,
                                                      char** values);
JOBCTL_API int jobctl_set_int_vector_by_api_const(job_info* handle, int constant, const int* values,
                                                  int count);
JOBCTL_API int jobctl_set_bool_vector_by_api_const(job_info* handle, int constant,
                                                   const int* values, int count);
/* Which older definitions the connected server expects: *filter 1 below
 * version 2.015, *express 1 below 2.018. */
JOBCTL_API int jobctl_is_conversions(session_handle session, int* filter, int* express);

JOBCTL_API int qmt_get_int_value_by_api_const(job_info* handle, int constant, int* value);
JOBCTL_API int qmt_get_big_int_value_by_api_const(job_info* handle, int constant, char* value);
JOBCTL_API int qmt_get_bool_value_by_api_const(job_info* handle, int constant, int* value);
JOBCTL_API int qmt_get_string_value_by_api_const(job_info* handle, int constant, char** value);
JOBCTL_API int qmt_get_strings_vector_by_api_const(job_info* handle, int constant, char*** value);
JOBCTL_API int qmt_get_int_vector_by_api_const(job_info* handle, int constant, int** values,
                                               int* count);
JOBCTL_API int qmt_get_bool_vector_by_api_const(job_info* handle, int constant, int** values,
                                                int* count);
JOBCTL_API int qmt_set_int_value_by_api_const(job_info* handle, int constant, int value);
JOBCTL_API int qmt_set_big_int_value_by_api_const(job_info* handle, int constant,
                                                  const char* value);
JOBCTL_API int qmt_set_bool_value_by_api_const(job_info* handle, int constant, int value);
JOBCTL_API int qmt_set_string_value_by_api_const(job_info* handle, int constant, const char* value);
JOBCTL_API int qmt_set_strings_vector_by_api_const(job_info* handle, int constant, char** values);
JOBCTL_API int qmt_set_int_vector_by_api_const(job_info* handle, int constant, const int* values,
                                               int count);
JOBCTL_API int qmt_set_bool_vector_by_api_const(job_info* handle, int constant, const int* values,
                                                int count);

/* ---- Queries, job lists and walking them ---------------------------------------- */

/* A query definition (the client library's query descriptor with its job
 * cache) and a job list: one open answer and the handles a walk fills. A
 * definition must outlive every list fetched with it. */
typedef struct query_definition query_definition;
typedef struct job_list job_list;

/* API job states and their bits in a state mask (bit n for state n). */
enum {
    QMT_API_SUBMITTED = 0,
    QMT_API_INITIALIZING = 1,
    QMT_API_RUNNING = 2,
    QMT_API_COMPLETED_SUCCESS = 3,
    QMT_API_COMPLETED_ERROR = 4,
    QMT_API_INTERUPTTED = 5,
    QMT_API_ABORTED = 6,
    QMT_API_SCHEDULER_JOB = 7,
    QMT_API_HOLD = 8,
    QMT_API_HOLD_RECOVERING = 9,
    QMT_API_WAIT_FOR_CONFIRM = 10
};
enum { QMT_API_DEFAULT_STATE_MASK = 2015 }; /* every state but interrupted */
/* User job types of the qmt_ functions. */
enum { QMT_REPLICATION = 8, QMT_REPLICATION_ROLLBACK = 64 };
/* Query levels. */
enum { QMT_QUERY_BASIC = 0, QMT_QUERY_DETAILED = 1, QMT_QUERY_FULL = 2 };

/* Records of one job. Text fields hold at most 254 characters and a NUL;
 * longer values are cut. The layouts are published: their sizes are fixed. */
enum { JOBCTL_INFO_TEXT_SIZE = 255, JOBCTL_INFO_RESERVED_SIZE = 1296 };

#define JOBCTL_BASIC_INFO_FIELDS                \
    char job_id[JOBCTL_INFO_TEXT_SIZE];         \
    int32_t state;                              \
    int32_t stage;                              \
    int32_t direction;                          \
    int32_t logic;                              \
    int32_t files_to_transfer;                  \
    int32_t files_copied;                       \
    char name[JOBCTL_INFO_TEXT_SIZE];           \
    char description[JOBCTL_INFO_TEXT_SIZE];    \
    char satellite[JOBCTL_INFO_TEXT_SIZE];      \
    char source_dir[JOBCTL_INFO_TEXT_SIZE];     \
    char target_dir[JOBCTL_INFO_TEXT_SIZE];     \
    char completion_msg[JOBCTL_INFO_TEXT_SIZE]; \
    int32_t submit_time;                        \
    int32_t scheduled_time;                     \
    int32_t existing_reports;                   \
    int32_t transfer_reports_num;

#define JOBCTL_DETAILED_INFO_FIELDS                     \
    int32_t attempts;                                   \
    int32_t actual_streams_number;                      \
    int32_t files_failed_to_copy;                       \
    int32_t files_deleted;                              \
    char total_bytes_transfered[JOBCTL_INFO_TEXT_SIZE]; \
    char controller_user[JOBCTL_INFO_TEXT_SIZE];        \
    char controller_domain[JOBCTL_INFO_TEXT_SIZE];      \
    char file_specs[JOBCTL_INFO_TEXT_SIZE];

typedef struct job_basic_info {
    JOBCTL_BASIC_INFO_FIELDS
} job_basic_info;

typedef struct job_basic_info_v1 {
    JOBCTL_BASIC_INFO_FIELDS
    int32_t run_type; /* 0 run once, 1 scheduled, 2 continuous update */
    int32_t status_color;
    char reserved[JOBCTL_INFO_RESERVED_SIZE];
} job_basic_info_v1;

typedef struct job_detailed_info {
    JOBCTL_BASIC_INFO_FIELDS
    JOBCTL_DETAILED_INFO_FIELDS
} job_detailed_info;

typedef struct job_detailed_info_v1 {
    job_basic_info_v1* basic_info; /* the caller's; the reader fills it */
    JOBCTL_DETAILED_INFO_FIELDS
    int32_t schedule_option;
    char reserved[JOBCTL_INFO_RESERVED_SIZE];
} job_detailed_info_v1;

/* The full record: the detailed record, then the job's options. Its nine
 * text lists (NULL-terminated arrays of texts, NULL when absent) become the
 * caller's and are freed with qmt_free_job_full_info. */
typedef struct job_full_info {
    JOBCTL_BASIC_INFO_FIELDS
    JOBCTL_DETAILED_INFO_FIELDS
    char transfer_user_name[JOBCTL_INFO_TEXT_SIZE];
    char transfer_domain[JOBCTL_INFO_TEXT_SIZE];
    int32_t recursive;
    int32_t create_target;
    int32_t all_files;
    int32_t confirm;
    char** exclude;
    char** recursive_exclude;
    int32_t minimal_purge_age;
    int32_t snapshot_depth_limit;
    int32_t snapshot_abort_on_missing_file;
    int32_t controller_is_unix;
    int32_t satellite_is_unix;
    int32_t list_source;
    char list_name[JOBCTL_INFO_TEXT_SIZE];
    char job_source_list[JOBCTL_INFO_TEXT_SIZE];
    int32_t use_udl_on_target;
    int32_t cross_platform_case_sensitive;
    int32_t snapshot_abort_on_error;
    int32_t abort_delete_on_error;
    int32_t replicate_on_empty_source;
    int32_t handling_duplicate_file_names;
    int32_t transfer_multi_streams_number;
    int32_t use_express_transfer;
    int32_t unicast_engine;
    int32_t acl_detect;
    int32_t copy_shares;
    int32_t handling_of_unix_links_to_files;
    int32_t handling_of_unix_links_to_directories;
    int32_t follow_unix_links_to_directories;
    int32_t preserve_unix_link_security;
    int32_t preserve_unix_file_permission_change;
    int32_t preserve_unix_file_ownership_change;
    int32_t ignore_unix_hidden_file;
    int32_t transfer_uid;
    int32_t transfer_gid;
    int32_t transfer_suid;
    int32_t transfer_sgid;
    int32_t replicate_extended_attributes;
    char** extended_attributes_names;
    int32_t preserve_unix_file_permission_change_to_temp_file;
    int32_t preserve_unix_file_ownership_change_to_temp_file;
    char rename_hook[JOBCTL_INFO_TEXT_SIZE];
    char rename_hook_parameter[JOBCTL_INFO_TEXT_SIZE];
    int32_t debug;
    int32_t snapshot_debug;
    int32_t cst_debug;
    char internal_debug_mask[JOBCTL_INFO_TEXT_SIZE];
    int32_t transfer_report_style;
    int32_t preserve_intermediate_files;
    char local_pre_command[JOBCTL_INFO_TEXT_SIZE];
    char local_pre_command_param[JOBCTL_INFO_TEXT_SIZE];
    char remote_pre_command[JOBCTL_INFO_TEXT_SIZE];
    char remote_pre_command_param[JOBCTL_INFO_TEXT_SIZE];
    char local_post_command[JOBCTL_INFO_TEXT_SIZE];
    char local_post_command_param[JOBCTL_INFO_TEXT_SIZE];
    char remote_post_command[JOBCTL_INFO_TEXT_SIZE];
    char remote_post_command_param[JOBCTL_INFO_TEXT_SIZE];
    int32_t replication_time_tolerance;
    int32_t tolerance_pre_commands;
    int32_t transfer_time_tolerance;
    int32_t override_after_completion;
    int32_t controller_snapshot_reduce_memory;
    int32_t satellite_snapshot_reduce_memory;
    char trace[JOBCTL_INFO_TEXT_SIZE];
    char remote_trace[JOBCTL_INFO_TEXT_SIZE];
    char compression[JOBCTL_INFO_TEXT_SIZE];
    char do_not_compress[JOBCTL_INFO_TEXT_SIZE];
    int32_t bandwidth_style;
    char bandwidth[JOBCTL_INFO_TEXT_SIZE];
    char bandwidth_extension[JOBCTL_INFO_TEXT_SIZE];
    int32_t verification_compare;
    int32_t differential_transfer;
    int32_t differential_min_size;
    char more_qualifiers_transfer[JOBCTL_INFO_TEXT_SIZE];
    char more_qualifiers_replication[JOBCTL_INFO_TEXT_SIZE];
    char controller_temp_dir[JOBCTL_INFO_TEXT_SIZE];
    char satellite_temp_dir[JOBCTL_INFO_TEXT_SIZE];
    int32_t abort_transfer_on_error;
    char success_exit_command[JOBCTL_INFO_TEXT_SIZE];
    char success_exit_command_params[JOBCTL_INFO_TEXT_SIZE];
    char error_exit_command[JOBCTL_INFO_TEXT_SIZE];
    char error_exit_command_params[JOBCTL_INFO_TEXT_SIZE];
    char abort_exit_command[JOBCTL_INFO_TEXT_SIZE];
    char abort_exit_command_params[JOBCTL_INFO_TEXT_SIZE];
    char** success_email_recipients;
    char** success_user_include_files;
    int32_t success_report_kind;
    char** error_email_recipients;
    char** error_user_include_files;
    int32_t error_report_kind;
    char** abort_email_recipients;
    char** abort_user_include_files;
    int32_t abort_report_kind;
    int32_t run_option;
    int32_t hold_until;
    int32_t every_minutes;
    int32_t daily_hour;
    int32_t daily_minute;
    char weekly[JOBCTL_INFO_TEXT_SIZE];
    int32_t terminate_after;
    char filename[JOBCTL_INFO_TEXT_SIZE];
    char satellite_filename[JOBCTL_INFO_TEXT_SIZE];
    int32_t number_of_retries;
    int32_t base_interval;
    int32_t retry_factor;
    int32_t max_interval;
    int32_t purge_success;
    int32_t purge_error;
    int32_t purge_abort;
    int32_t satellite_check_interval;
} job_full_info;

JOBCTL_API int jobctl_init_query_defenition(int state_mask, int application_types,
                                            const char* job_group, const char* unique_id,
                                            const char* job_name, const char* satellite,
                                            query_definition** definition);
JOBCTL_API int jobctl_init_query_defenition_ex(int state_mask, int application_types,
                                               const char* job_group, const char* unique_id,
                                               const char* job_name, const char* satellite,
                                               int query_by_father_id,
                                               query_definition** definition);
JOBCTL_API int jobctl_free_query_definition(query_definition* definition);
/* *list NULL: a new list; a list: refreshed with a new answer. */
JOBCTL_API int jobctl_get_jobs_list(query_definition* definition, int query_level, job_list** list,
                                    session_handle session);
JOBCTL_API int jobctl_update_jobs_list(job_list** list);
JOBCTL_API int jobctl_restart_query_context(job_list* list);
JOBCTL_API int jobctl_get_number_of_jobs(job_list* list, int* count);
JOBCTL_API int jobctl_get_query_type(const char* text, int* level);
/* Unchanged jobs of a refreshed answer are then not converted again. */
JOBCTL_API int jobctl_set_cached_query_context(job_list* list, int flag);
/* The calling thread's mask of scheduler job types (0x121 until set). */
JOBCTL_API int jobctl_set_application_type(int application_types);
JOBCTL_API int jobctl_get_application_type(int* application_types);
JOBCTL_API int jobctl_free_job_list(job_list* list);

/* One step of a walk; *at_end is set once the walk passed the last job. */
JOBCTL_API int jobctl_read_next_job_info(job_list* list, int* job_type, int* at_end);
JOBCTL_API int jobctl_get_next_job_info(job_list* list, job_info** handle, char** job_id,
                                        int* job_type, int* changed, int* at_end);
JOBCTL_API int jobctl_get_current_job_info(job_list* list, job_info** handle);
JOBCTL_API int jobctl_read_basic_info(job_list* list, job_basic_info* record);
/* version 0: a job_basic_info, version 1: a job_basic_info_v1. */
JOBCTL_API int jobctl_read_basic_info_i(job_list* list, int version, void* record);
JOBCTL_API int jobctl_read_detailed_info(job_list* list, job_detailed_info* record);
/* version 1 only. */
JOBCTL_API int jobctl_read_detailed_info_i(job_list* list, int version,
                                           job_detailed_info_v1* record);
JOBCTL_API int jobctl_read_full_info(job_list* list, job_full_info* record);

JOBCTL_API int qmt_init_query_definition(int state_mask, const char* unique_id,
                                         const char* job_name, const char* satellite,
                                         query_definition** definition);
JOBCTL_API int qmt_init_jobs_list_query_definition(int state_mask, int user_job_types,
                                                   const char* unique_id, const char* job_name,
                                                   const char* satellite, const char* job_group,
                                                   query_definition** definition);
JOBCTL_API int qmt_get_jobs_list(query_definition* definition, int query_level, job_list** list,
                                 session_handle session);
JOBCTL_API int qmt_update_jobs_list(job_list** list);
JOBCTL_API int qmt_get_number_of_jobs(job_list* list, int* count);
JOBCTL_API int qmt_free_job_list(job_list* list);
JOBCTL_API int qmt_free_query_definition(query_definition* definition);
JOBCTL_API int qmt_convert_user_job_type_to_cvs_job_type(int user_job_types);
JOBCTL_API int qmt_convert_cvs_job_type_to_user_job_type(int job_type);
JOBCTL_API int qmt_get_next_job_info(job_list* list, job_info** handle, char** job_id,
                                     int* user_job_type, int* at_end);
JOBCTL_API int qmt_get_job_type(job_info* handle, int* user_job_type);
JOBCTL_API int qmt_get_current_job_info(job_list* list, job_info** handle);
JOBCTL_API int qmt_get_next_job_basic_info(job_list* list, job_basic_info* record, int* at_end);
JOBCTL_API int qmt_get_next_job_basic_info_i(job_list* list, int version, void* record,
                                             int* at_end);
JOBCTL_API int qmt_get_next_job_detailed_info(job_list* list, job_detailed_info* record,
                                              int* at_end);
JOBCTL_API int qmt_get_next_job_detailed_info_i(job_list* list, int version,
                                                job_detailed_info_v1* record, int* at_end);
JOBCTL_API int qmt_get_next_job_full_info(job_list* list, job_full_info* record, int* at_end);
/* Frees the record's nine text lists and sets them to NULL. */
JOBCTL_API void qmt_free_job_full_info(job_full_info* record);

/* ---- Previews, confirmations and reports ----------------------------------------- */

/* A job's preview (the controller's XML document of the actions it is
 * about to take) into a file, or into a buffer in two calls: with a NULL
 * buffer *size is set to the preview's size in bytes; then, with a buffer of
 * that size plus one byte and *size set to that size, at most *size bytes
 * are read, *size is set to the number read and a NUL follows them. Each
 * call fetches the preview anew. The confirmation is sent from a file or a
 * buffer of `length` bytes (written with CR LF line ends); confirm 0
 * rejects. The multicast forms serve a distribution's multicast job; their
 * buffer is not terminated. */
JOBCTL_API int jobctl_get_job_preview_file(session_handle session, const char* job_id,
                                           const char* file);
JOBCTL_API int jobctl_get_job_preview_buffer(session_handle session, const char* job_id,
                                             char* buffer, int* size);
JOBCTL_API int jobctl_confirm_job_preview_file(session_handle session, const char* job_id,
                                               const char* file, int confirm);
JOBCTL_API int jobctl_confirm_job_preview_buffer(session_handle session, const char* job_id,
                                                 const char* buffer, int length, int confirm);
JOBCTL_API int jobctl_get_mc_job_preview_file(session_handle session, const char* job_id,
                                              const char* file);
JOBCTL_API int jobctl_get_mc_job_preview_buffer(session_handle session, const char* job_id,
                                                char* buffer, int* size);
JOBCTL_API int jobctl_confirm_mc_job_file(session_handle session, const char* job_id,
                                          const char* file, int confirm);
JOBCTL_API int jobctl_confirm_mc_job_buffer(session_handle session, const char* job_id,
                                            const char* buffer, int length, int confirm);
JOBCTL_API int qmt_get_job_preview_file(session_handle session, const char* job_id,
                                        const char* file);
JOBCTL_API int qmt_get_job_preview_buffer(session_handle session, const char* job_id, char* buffer,
                                          int* size);
JOBCTL_API int qmt_confirm_job_preview_file(session_handle session, const char* job_id,
                                            const char* file, int confirm);
JOBCTL_API int qmt_confirm_job_preview_buffer(session_handle session, const char* job_id,
                                              const char* buffer, int length, int confirm);
/* One report file of a job ("report.log", "transfer.log" ...) fetched into
 * a local file (0600) whose name goes to local_file
 * (JOBCTL_REPORT_FILE_SIZE bytes) and to the thread's last report. */
JOBCTL_API int jobctl_get_job_report(session_handle session, const char* job_id, const char* report,
                                     char* local_file);

/* ---- qmt functions: command lines, one job, sessions ------------------------ */

/* The command-line functions build "<verb> -silent ..." and run it through
 * the interpreter; they return its QMT_STATUS. A job id must be a whole
 * number of fewer than 52 digits and a report keyword one of the ten of
 * "show -report", else QMT_API_ERROR with GEN-E-PARAMS before any line is
 * built. qmt_purge appends its qualifiers to "-noconfirm" without a blank:
 * begin them with one. job_id buffers hold JOBCTL_RESULT_TEXT_SIZE bytes,
 * file_name buffers JOBCTL_REPORT_FILE_SIZE. A failed line leaves its
 * message for qmt_get_error_msg, printed or not ("-silent", or a thread
 * without an output stream); the thread's next command line clears it. */
JOBCTL_API int qmt_submit(const char* qualifiers, char* job_id, session_handle session);
JOBCTL_API int qmt_update(const char* qualifiers, const char* job_id, session_handle session);
JOBCTL_API int qmt_resubmit(const char* qualifiers, const char* job_id, char* new_job_id,
                            session_handle session);
JOBCTL_API int qmt_purge(const char* qualifiers, session_handle session);
JOBCTL_API int qmt_hold_job(const char* qualifiers, const char* job_id, session_handle session);
JOBCTL_API int qmt_resume_job(const char* qualifiers, const char* job_id, session_handle session);
JOBCTL_API int qmt_abort_job(const char* qualifiers, const char* job_id, session_handle session);
JOBCTL_API int qmt_confirm_job(const char* qualifiers, const char* job_id, session_handle session);
JOBCTL_API int qmt_delete_job(const char* qualifiers, const char* job_id, session_handle session);
/* The job ids of "show -list"; the list becomes the caller's (qmt_free_jobs)
 * and is NULL when the command failed. */
JOBCTL_API int qmt_get_jobs(const char* qualifiers, char*** jobs, session_handle session);
JOBCTL_API void qmt_free_jobs(char** jobs);
/* The report is received into a file whose name is given back: the file is
 * the caller's to remove. */
JOBCTL_API int qmt_get_job_report(const char* qualifiers, const char* job_id, const char* report,
                                  char* file_name, session_handle session);
JOBCTL_API int qmt_get_controller_os_type(const char* qualifiers, int* unix_controller,
                                          session_handle session);
/* Copies one report of a job into the caller's stream (left open); the
 * received file is removed. */
JOBCTL_API int qmt_get_report_to_user_stream(const char* qualifiers, const char* job_id,
                                             const char* report, FILE* stream,
                                             session_handle session);
/* One job's record by id; qualifiers must be NULL or empty. The versioned
 * forms (version 0 or 1) name the server when no job matches. */
JOBCTL_API int qmt_get_job_basic_info(const char* qualifiers, job_basic_info* record,
                                      const char* job_id, session_handle session);
JOBCTL_API int qmt_get_job_detailed_info(const char* qualifiers, job_detailed_info* record,
                                         const char* job_id, session_handle session);
JOBCTL_API int qmt_get_job_full_info(const char* qualifiers, job_full_info* record,
                                     const char* job_id, session_handle session);
JOBCTL_API int jobctl_get_job_basic_info_i(const char* qualifiers, int version, void* record,
                                           const char* job_id, session_handle session);
JOBCTL_API int jobctl_get_job_detailed_info_i(const char* qualifiers, int version,
                                              job_detailed_info_v1* record, const char* job_id,
                                              session_handle session);
JOBCTL_API int qmt_get_job_basic_info_i(const char* qualifiers, int version, void* record,
                                        const char* job_id, session_handle session);
JOBCTL_API int qmt_get_job_detailed_info_i(const char* qualifiers, int version,
                                           job_detailed_info_v1* record, const char* job_id,
                                           session_handle session);
/* One job's information handle (the caller's; jobctl_free_job_info). */
JOBCTL_API int jobctl_get_one_job_info(job_info** handle, const char* job_id,
                                       session_handle session);
JOBCTL_API int qmt_get_one_job_info(job_info** handle, const char* job_id, session_handle session);
/* The stored job defaults as a full record; qualifiers must be NULL or empty. */
JOBCTL_API int qmt_get_job_defaults(const char* qualifiers, job_full_info* record,
                                    session_handle session);
/* The "scramble" form of a password (an obfuscation, not a cipher). A NULL
 * buffer stores the size needed (text and NUL) in *size; a smaller *size
 * fails and stores it too. */
JOBCTL_API int qmt_scramble_password(const char* password, char* buffer, int* size);
JOBCTL_API int qmt_get_controller_time(session_handle session, int* time, int* minutes_from_gmt,
                                       int* daylight_saving);
/* Opens a session to a controller with the calling thread's settings
 * (qmt_set_use_ssl, qmt_set_port, qmt_set_deployment_mode); empty password,
 * scrambled password or domain count as none. */
JOBCTL_API int qmt_connect(const char* server, const char* user, const char* password,
                           const char* scrambled_password, const char* domain,
                           session_handle* session);
/* Disconnects and frees the session of qmt_connect. */
JOBCTL_API void qmt_disconnect(session_handle session);
JOBCTL_API void qmt_set_use_ssl(int use_ssl);
/* 0 takes the connection server's default port at the next qmt_connect. */
JOBCTL_API void qmt_set_port(uint16_t port);
JOBCTL_API int qmt_set_deployment_mode(int mode, const char* user, const char* domain);

/* ---- Stored templates, one job's control request, browsing ------------------ */

/* A stored template: its object type (one bit for kind and place: 256 the
 * program's host, 16 the controller for every user, 1 the controller for
 * the user alone; 64 and 1024 the common and local defaults) and name.
 * Made by jobctl_init_stored_object or a listing, freed with
 * jobctl_free_stored_object. */
typedef struct stored_object {
    int32_t object_type;
    char* name;
} stored_object;
/* The client library's records (nodelink.h holds their layouts): a listing
 * of stored objects, one entry of a browsed tree (depth from 1, kind 0
 * directory, 1 file, 2 linked directory, 3 linked file, full path), one
 * drive, and the session record naming a satellite. */
typedef struct stored_object_search_context stored_object_search_context;
typedef struct nodelink_tree_entry browsed_item;
typedef struct nodelink_drive drive_entry;
typedef struct nodelink_session satellite_credentials;
/* Drive arrays hold JOBCTL_MAX_DRIVES entries; further drives are left out. */
enum { JOBCTL_MAX_DRIVES = 26 };

JOBCTL_API int jobctl_init_stored_object_enum(session_handle session, int remote, int common,
                                              stored_object_search_context** context);
/* The next object (the caller's), or NULL once the listing is used up. */
JOBCTL_API stored_object* jobctl_get_next_stored_object(stored_object_search_context* context);
JOBCTL_API int jobctl_free_stored_object_enum(stored_object_search_context** context);
/* The name is cut at each of \ / : " * ? < > | and its pieces joined with
 * "_"; no name gives "new object". The first argument is not read. */
JOBCTL_API int jobctl_init_stored_object(void* unused, int remote, int common, const char* name,
                                         stored_object** object);
JOBCTL_API int jobctl_free_stored_object(stored_object** object);
JOBCTL_API int jobctl_remove_stored_object(session_handle session, stored_object* object);
/* Stores the handle's fields as the object's data; no handle fails with
 * nothing pushed. */
JOBCTL_API int jobctl_set_stored_object_data(session_handle session, stored_object* object,
                                             job_info* info);
/* Reads the object's data into a new submission handle (the caller's). */
JOBCTL_API int jobctl_get_stored_object_data(session_handle session, stored_object* object,
                                             job_info** info);
/* One control request for one job (0 abort with the reason, 1 hold for
 * delay, 2 resume, 3 delete, 4 reinitialize, 5 submit on demand after
 * delay); 1 when the scheduler reports success, else 0 with its text. */
JOBCTL_API int jobctl_common_job_command(session_handle session, const char* job_id,
                                         int control_type, int delay, const char* reason);
/* The tree below root: a new array of *files_number entries in walk order
 * (jobctl_free_browsed_tree). levels, file_kind (0 directories only),
 * follow_links and extra_attributes go to the server unchanged; *reserved
 * is set to 0. */
JOBCTL_API int jobctl_browse_controller_tree(session_handle session, const char* root, int levels,
                                             int file_kind, int follow_links, int extra_attributes,
                                             browsed_item** files_array, int* files_number,
                                             int* reserved);
JOBCTL_API int jobctl_browse_satellite_tree(session_handle session,
                                            satellite_credentials* satellite, const char* root,
                                            int levels, int file_kind, int follow_links,
                                            int extra_attributes, browsed_item** files_array,
                                            int* files_number, int* reserved);
JOBCTL_API int jobctl_free_browsed_tree(browsed_item** files_array, int files_number);
/* drives: an array of JOBCTL_MAX_DRIVES entries; its texts are freed with
 * jobctl_free_browsed_drives, the array stays the caller's. */
JOBCTL_API int jobctl_browse_controller_drives(session_handle session, int drive_types,
                                               drive_entry* drives, int* count);
JOBCTL_API int jobctl_browse_satellite_drives(session_handle session,
                                              satellite_credentials* satellite, int drive_types,
                                              drive_entry* drives, int* count);
JOBCTL_API int jobctl_free_browsed_drives(drive_entry* drives, int count);
/* The calling thread's debugging allocator, reporting into a new file of
 * the logs directory. */
JOBCTL_API void jobctl_debug_malloc_start(void);
JOBCTL_API void jobctl_debug_malloc_end(void);

/* ---- Jobs built field by field: defaults and submission of a handle -------- */

/* remote: the controller's common defaults (with a session), else the local
 * ones. job_id buffers hold JOBCTL_RESULT_TEXT_SIZE bytes. A handle a job
 * list handed out (not the basic view) turns into a submission handle. */
JOBCTL_API int jobctl_load_job_handle_defaults(session_handle session, job_info* handle,
                                               int remote);
JOBCTL_API int jobctl_store_job_handle_defaults(session_handle session, job_info* handle,
                                                int remote);
JOBCTL_API int jobctl_submit_job(session_handle session, job_info* handle, char* job_id);
JOBCTL_API int jobctl_update_job(session_handle session, job_info* handle, const char* job_id);
JOBCTL_API int qmt_get_job_info_defaults(session_handle session, job_info* handle, int remote);
JOBCTL_API int qmt_set_job_info_defaults(session_handle session, job_info* handle, int remote);
JOBCTL_API int qmt_submit_job_info(session_handle session, job_info* handle, char* job_id);

/* ---- A job or a job list as one text (configuration text or XML) ---------- */

/* The text handed out belongs to the handle (or the list) and lives until
 * its next writing or its freeing. wanted: API constants (below 1000 the
 * scheduler's record, from 1000 the job's file), count entries at most, a 0
 * ends them early; NULL or a count below 1 writes every field. The XML
 * length leaves out the text's final line break. */
JOBCTL_API int jobctl_write_job_details(job_info* job, char** text, int* length, const int* wanted,
                                        int count);
JOBCTL_API int jobctl_get_job_info_to_XML_buffer(job_info* job, char** text, int* length,
                                                 const int* wanted, int count);
JOBCTL_API int jobctl_write_job_info_to_XML_user_stream(job_info* job, FILE* stream,
                                                        const int* wanted, int count);
/* The whole list (started over first) as one document: a "Jobs_List_Root"
 * element holding one "JOB" element per job; an empty list writes nothing
 * and leaves *text and *length alone. The buffer's text is not terminated. */
JOBCTL_API int jobctl_write_jobs_list_to_XML_user_stream(job_list* list, FILE* stream);
JOBCTL_API int jobctl_get_jobs_list_to_XML_buffer(job_list* list, char** text, int* length);
JOBCTL_API int qmt_get_job_info_to_XML_buffer(job_info* job, char** text, int* length,
                                              const int* wanted, int count);
JOBCTL_API int qmt_write_job_info_to_XML_user_stream(job_info* job, FILE* stream, const int* wanted,
                                                     int count);
JOBCTL_API int qmt_write_jobs_list_to_XML_user_stream(job_list* list, FILE* stream);
JOBCTL_API int qmt_get_jobs_list_to_XML_buffer(job_list* list, char** text, int* length);

/* ---- Management information and performance data ------------------------ */

/* A node's management information as a handle read and changed by API
 * constant (the management fields' constants); administrators only. The
 * caller frees it with jobctl_free_manage_info. Setting also keeps
 * "Administrator View All Jobs" in the node's registry and holds or resumes
 * the eraser as "Internal Process Hold" says. */
typedef job_info* manage_handle;
JOBCTL_API int jobctl_get_manage_info(session_handle session, manage_handle* handle);
JOBCTL_API int jobctl_set_manage_info(session_handle session, manage_handle handle);
JOBCTL_API int jobctl_free_manage_info(manage_handle* handle);
/* The node sends a test e-mail; recipients are separated by ";". The
 * second argument is not read. */
JOBCTL_API int jobctl_test_email_manage_info(session_handle session, void* unused,
                                             const char* smtp_host, const char* sender,
                                             const char* recipients, const char* user,
                                             const char* password);
/* The lists are the foundation's string lists (ml_free); the samples an
 * array of *count doubles (jobctl_free_perform_data), -1.0 for a sample the
 * answer announced and did not carry. The bounds are replaced by the ones
 * the node used. */
JOBCTL_API int jobctl_get_perform_logs(session_handle session, char*** logs, char*** descriptions,
                                       char*** scales);
JOBCTL_API int jobctl_get_perform_objs(session_handle session, char*** objects);
JOBCTL_API int jobctl_get_perform_cnts_insts(session_handle session, const char* object,
                                             char*** counters, char*** instances);
JOBCTL_API int jobctl_query_perform_data(session_handle session, const char* query, int* lower,
                                         int* upper, double** samples, int* count);
JOBCTL_API int jobctl_free_perform_data(double* samples);

/* ---- Printing a job ------------------------------------------------------------------ */

typedef struct conf_handle conf_handle;
/* Prints a job from its configuration and the scheduler's record of it at
 * level 0 basic, 1 detailed, 2 full (any other: basic); times are shifted by
 * the controller's offset from GMT (781: not shifted). */
JOBCTL_API void jobctl_print_job(conf_handle* job, conf_handle* sched, int level,
                                 int minutes_from_gmt);
/* A rollback job (the edge rollback file and its scheduler record) at the
 * basic level, or the detailed one holding it; job_type 0x100 or 0x400. */
JOBCTL_API void jobctl_print_rollback_basic(conf_handle* rollback, conf_handle* sched,
                                            int job_type);
JOBCTL_API void jobctl_print_rollback_detailed(conf_handle* rollback, conf_handle* sched,
                                               int minutes_from_gmt, int job_type);

/* ---- Command interpreter ------------------------------------------------------ */

/* Runs one command line and returns its QMT_STATUS. On success the
 * command's text result (a new job id) is copied into result, which holds
 * JOBCTL_RESULT_TEXT_SIZE bytes (NULL: not wanted). Printing goes to
 * standard output and is set back there after the command. A NULL session
 * lets the command open and close a session of its own. */
JOBCTL_API int jobctl_do_command(const char* command, session_handle session, char* result);
/* The same, printing on the thread's current output stream. */
JOBCTL_API int jobctl_do_command_ex(const char* command, session_handle session);
/* The same, printing nothing unless the command names an "-output" file,
 * which then stays the thread's output stream. */
JOBCTL_API int qmt_do_command(const char* command, session_handle session);
/* Runs an "__sprd_pre_download" command; on success the name of the
 * pre-download definition it wrote ("__pd_<node>[_<count>]", without ".cf")
 * goes to result, which holds JOBCTL_PRE_DOWNLOAD_TEXT_SIZE bytes. */
enum { JOBCTL_PRE_DOWNLOAD_TEXT_SIZE = 256 };
JOBCTL_API int jobctl_pre_download(const char* command, char* result, session_handle session);

/* ---- Printing: plain lines for people, tagged elements for programs ----- */

JOBCTL_API void jobctl_print_tag(const char* name, int open);
JOBCTL_API int jobctl_print_val_no_tag(const char* value);
JOBCTL_API void jobctl_print_formated_string(const char* name, const char* value);
JOBCTL_API void jobctl_print_formated_int(const char* name, int32_t value);
JOBCTL_API void jobctl_print_formated(const char* name, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
/* Process-wide: nonzero selects the tagged form. Returns the value. */
JOBCTL_API int jobctl_print_set_tagged_output(int value);
JOBCTL_API int jobctl_set_under_parse(int value);

/* ---- Sessions ------------------------------------------------------------------ */

/* Calling order: allocate, set credentials, connect, use, disconnect, free. */
JOBCTL_API int jobctl_allocate_session(session_handle* session, int application_id);
/* A scrambled password (the "scramble" command's form) wins over a plain
 * one; port 0 takes the connection server's default port; a connect
 * time-out of 0 or below sets none. Does not connect. */
JOBCTL_API int jobctl_set_credentials(session_handle session, const char* server, const char* user,
                                      const char* password, const char* scrambled_password,
                                      const char* domain, int use_ssl, uint16_t port,
                                      int connect_timeout);
JOBCTL_API int jobctl_connect(session_handle session);
JOBCTL_API int jobctl_disconnect(session_handle session);
/* Frees the session (after jobctl_disconnect) and clears the handle. */
JOBCTL_API int jobctl_free_session(session_handle* session);
JOBCTL_API int jobctl_is_connected(session_handle session, int* connected);
JOBCTL_API int jobctl_is_administrator(session_handle session, int* administrator);
/* Asks the connection server whether its scheduler is connected. */
JOBCTL_API int jobctl_is_scheduler_connected(session_handle session, int* connected);
/* The controller's clock; minutes from GMT and the daylight-saving flag
 * are filled only by servers new enough to report them. */
JOBCTL_API int jobctl_get_controller_time(session_handle session, int* time, int* minutes_from_gmt,
                                          int* daylight_saving);

/* The HXB console's hosts catalog: the caller's bytes, a NUL-terminated
 * text whose terminator counts in the size. Loading answers 1 (done; with
 * a NULL buffer *size is set to the size needed), 0 (failure, or a buffer
 * too small: *size is set to the size needed and nothing is pushed), 2
 * (the catalog file cannot be opened) or 4 (the catalog directory cannot be
 * made, or memory ran out). */
JOBCTL_API int jobctl_load_catalog(char* buffer, int* size);
JOBCTL_API int jobctl_store_catalog(const char* buffer, int size);

#ifdef __cplusplus
}
#endif

#endif
