/* plantables: the client of the scheduler's interface server and the key
 * tables of the scheduler interface's file kinds.
 *
 * A session (sa_session) is one TCP connection to the local scheduler with
 * one reused network message; it is used by one thread at a time. Every call
 * returns 1 for success and 0 for failure with the reason on the calling
 * thread's error stack (facility SCD). Buffers the library hands out are
 * released with sa_free. */
#ifndef PLANTABLES_H
#define PLANTABLES_H

#include <baselib/conf.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PLANTABLES_API __attribute__((visibility("default")))

/* Catalog messages (facility SCD). */
enum {
    PLANTABLES_ERR_PARAM = 0x8501,     /* "bad parameter value (%d)" */
    PLANTABLES_ERR_COMMES = 0x8502,    /* "failed to establish communication to ..." */
    PLANTABLES_ERR_COMMER = 0x8503,    /* "communication error occurred" */
    PLANTABLES_ERR_SUBMIT = 0x8504,    /* "failed to submit job" */
    PLANTABLES_ERR_SERVERER = 0x850C,  /* "server error is :\n -%s" */
    PLANTABLES_ERR_UNKSVRER = 0x850D,  /* "unknown server error occurred" */
    PLANTABLES_ERR_CONTROL = 0x850E,   /* "failed to process control request" */
    PLANTABLES_ERR_UNEXP = 0x850F,     /* "unexpected message received (%d)" */
    PLANTABLES_ERR_GETUSRGRP = 0x8511, /* "Failed to retrieve groups of user <%s>." */
    PLANTABLES_ERR_OPUNSP = 0x8512,    /* "Request <%s> is unsupported." */
    PLANTABLES_ERR_NSEC = 0x8604,      /* "problem getting next section" */
    PLANTABLES_ERR_STSCN = 0x8606,     /* "problem setting section %s" */
    PLANTABLES_ERR_GTFLD = 0x8607,     /* "problem getting field by section %s" */
    PLANTABLES_ERR_NOJOB = 0x860F,     /* "job id <%s> not found" */
    PLANTABLES_ERR_NOTSUP = 0x8610     /* "the request is not supported by this server" */
};

/* Request and answer codes of the scheduler interface. */
enum {
    SA_REQ_SUBMIT = 0,
    SA_ANS_SUBMIT = 5,
    SA_REQ_CONTROL = 2,
    SA_ANS_CONTROL = 6,
    SA_REQ_CONNECT = 3,
    SA_ANS_STATUS = 4,
    SA_REQ_JOB_DIR = 7,
    SA_ANS_JOB_DIR = 8,
    SA_REQ_ENUM = 9,
    SA_ANS_ENUM = 10,
    SA_REQ_DETAILS = 11,
    SA_ANS_DETAILS = 12,
    SA_REQ_JOB_EXISTS = 13,
    SA_ANS_JOB_EXISTS = 14,
    SA_REQ_PING = 15,
    SA_REQ_IS_BP_SET = 17,
    SA_ANS_IS_BP_SET = 18,
    SA_REQ_SET_BP = 19,
    SA_REQ_ADD_BP = 20,
    SA_REQ_DELETE_BP = 21,
    SA_REQ_SET_WAKEUP = 22,
    SA_REQ_LAST_BP = 23,
    SA_ANS_LAST_BP = 24,
    SA_REQ_JOB_STATE = 25,
    SA_ANS_JOB_STATE = 26,
    SA_REQ_LOCK = 27,
    SA_ANS_LOCK = 28,
    SA_REQ_ALT_DIR = 29,
    SA_ANS_ALT_DIR = 30,
    SA_REQ_CREATE_GROUP = 31,
    SA_ANS_CREATE_GROUP = 32,
    SA_REQ_SET_DIST_LIST = 40,
    SA_REQ_SANITY = 41,
    SA_ANS_SANITY = 42,
    SA_REQ_TOUCH = 43,
    SA_REQ_PERFORM = 45,
    SA_ANS_PERFORM = 46,
    JOBPLANNER_UNSUPPORTED = 1000
};

/* Element codes that the programs name. */
enum {
    SD_SUBMIT_ORIGINAL_ID = 4,
    SD_QUERY_PERFORM_DATA_ANS_SIZE = 0,
    SD_QUERY_PERFORM_DATA_ANS_VALUE = 1,
    SD_QUERY_PERFORM_DATA_ANS_LOWER = 2,
    SD_QUERY_PERFORM_DATA_ANS_UPPER = 3
};

/* Control types of a control request. */
enum {
    SA_CONTROL_ABORT = 0,
    SA_CONTROL_HOLD = 1,
    SA_CONTROL_RESUME = 2,
    SA_CONTROL_DELETE = 3,
    SA_CONTROL_SYNCHRONIZE = 4,
    SA_CONTROL_SUBMIT_DEMAND = 5
};

enum { SA_PERFORM_SLOT_SIZE = 64 };

typedef struct sa_session sa_session;
typedef struct sa_enum_context sa_enum_context;

/* One job of an enumeration; the texts live in the enumeration. */
typedef struct sa_job_entry {
    const char* job_id;
    const char* job_dir;
    const char* job_location;
    int32_t job_state;
    int32_t number_of_retries;
    int32_t job_modification_time;
    int32_t job_type;
} sa_job_entry;

/* Break points, wake-up terms and the last reported break point. */
typedef struct sa_bp_entry {
    const char* name;
    int32_t flag;
} sa_bp_entry;

typedef struct sa_wakeup_term {
    const char* job_id;
    int32_t number_of_names;
    const char* const* names;
} sa_wakeup_term;

typedef struct sa_last_bp {
    char* name; /* released with sa_free */
    int32_t value;
} sa_last_bp;

/* Sessions: opening, the caller's identity, closing, last error. */
PLANTABLES_API int sa_allocate_handle(sa_session** session, const char* host, const char* user,
                                      const char* password, const char* domain,
                                      int32_t virtual_user_flag, int32_t token_type,
                                      const char* token, int32_t privileged_value,
                                      int32_t admin_flag, int32_t deployment_mode,
                                      const char* deployment_user, const char* deployment_domain,
                                      const char* deployment_groups, char** error_text);
PLANTABLES_API int sa_free_handle(sa_session** session);
PLANTABLES_API int sa_scheduler_up(sa_session* session);
PLANTABLES_API const char* sa_get_last_error(sa_session* session);
PLANTABLES_API int sa_free(void* buffer_address);

/* The group list the scheduler expects of a user: ",<computer>\<group>,"
 * per group of the account (new text, sa_free). */
PLANTABLES_API int sa_build_group_list(const char* user, char** list);

/* Trusted tokens of scheduler sessions. The secret is SA_TOKEN_SECRET_LENGTH
 * characters in "<config dir>/scheduler_token.key", made at random on first
 * use, owned by root (or the installation's user) and readable by it
 * alone. The token is the MD5 digest of the user, password and domain
 * bytes, the privileged value and the token type (4 little-endian bytes
 * each) and the secret, written as 32 lower-case hexadecimal digits; the
 * buffer holds at least SA_TRUSTED_TOKEN_SIZE bytes. A token matches only
 * when it is all 32 digits of the expected one (compared in constant
 * time); 0 with an error on the stack when the secret cannot be read. */
enum { SA_TOKEN_SECRET_LENGTH = 47, SA_TRUSTED_TOKEN_SIZE = 33 };
PLANTABLES_API int sa_get_token_secret(char* secret);
PLANTABLES_API int sa_make_trusted_token(const char* user, const char* password, const char* domain,
                                         int32_t privileged_value, int32_t token_type, char* token,
                                         uint32_t token_size);
PLANTABLES_API int sa_trusted_token_matches(const char* user, const char* password,
                                            const char* domain, int32_t privileged_value,
                                            int32_t token_type, const char* token);

/* Jobs: submit, control and single-job requests. Text buffers come with
 * their size; a text that does not fit fails with PARAM naming the buffer. */
PLANTABLES_API int sa_submit(sa_session* session, const char* job_file, int32_t length,
                             const char* job_dir, char* job_id, uint32_t job_id_size,
                             int32_t submit_mode);
PLANTABLES_API int sa_control(sa_session* session, const char* request, int32_t length,
                              char** answer);
PLANTABLES_API int sa_hold_job(sa_session* session, const char* job_id, int32_t hold_value,
                               char** answer);
PLANTABLES_API int sa_resume_job(sa_session* session, const char* job_id, char** answer);
PLANTABLES_API int sa_abort_job(sa_session* session, const char* job_id, const char* parameters,
                                char** answer);
PLANTABLES_API int sa_delete_job(sa_session* session, const char* job_id, char** answer);
PLANTABLES_API int sa_get_job_state(sa_session* session, const char* job_id, int32_t* state);
PLANTABLES_API int sa_job_exists(sa_session* session, const char* job_id, int32_t* exists);
PLANTABLES_API int sa_get_job_dir(sa_session* session, const char* job_id, char* directory,
                                  uint32_t directory_size);
PLANTABLES_API int sa_get_job_alternate_dir(sa_session* session, const char* job_id,
                                            char* directory, uint32_t directory_size);
PLANTABLES_API int sa_set_lock_on_job(sa_session* session, const char* job_id, char* directory,
                                      uint32_t directory_size, int32_t lock);
PLANTABLES_API int sa_touch_job(sa_session* session, const char* job_id, int32_t mod_time);
PLANTABLES_API int sa_sanity_check(sa_session* session, int32_t app_type_mask, int32_t value_type,
                                   int32_t field_const, const void* value, int32_t value_length,
                                   const char* file_kind, char* job_id, uint32_t job_id_size,
                                   int32_t* result);
PLANTABLES_API int sa_set_distribution_list(sa_session* session, const char* job_id,
                                            const char* const* job_ids, int32_t count);
PLANTABLES_API int sa_create_group(sa_session* session, const char* first, const char* second,
                                   char* group_id, uint32_t group_id_size);

/* Break points and wake-up lists. */
PLANTABLES_API int sa_is_bp_set(sa_session* session, const char* job_id, const char* name,
                                int32_t* answer);
PLANTABLES_API int sa_set_job_bp(sa_session* session, const char* job_id,
                                 const sa_bp_entry* entries, int32_t count, int32_t* answer);
PLANTABLES_API int sa_add_job_bp(sa_session* session, const char* job_id,
                                 const sa_bp_entry* entries, int32_t count, int32_t* answer);
PLANTABLES_API int sa_delete_job_bp(sa_session* session, const char* job_id,
                                    const char* const* names, int32_t count, int32_t* answer);
PLANTABLES_API int sa_clear_job_bp(sa_session* session, const char* job_id, int32_t* answer);
PLANTABLES_API int sa_set_wakeup_list(sa_session* session, const char* job_id,
                                      const sa_wakeup_term* terms, int32_t count,
                                      int32_t wake_on_all, int32_t timeout);
PLANTABLES_API int sa_get_job_last_reported_bp(sa_session* session, const char* job_id,
                                               sa_last_bp* record);

/* Enumeration, job details and performance data. */
PLANTABLES_API int sa_init_enum_jobs(sa_session* session, int32_t state_mask, const char* job_id,
                                     const char* job_name, int32_t app_type_mask, const char* group,
                                     int32_t by_father, sa_enum_context** context);
PLANTABLES_API int sa_get_next_job(sa_enum_context* context, sa_job_entry* entry);
PLANTABLES_API int sa_free_enum_context(sa_enum_context* context);
PLANTABLES_API int sa_get_sched_details(sa_session* session, const char* job_id,
                                        const char* location, int32_t level, int32_t* mod_time,
                                        char** details, int32_t* length);
PLANTABLES_API int sa_query_perform_data(sa_session* session, const char* name, int32_t* lower,
                                         int32_t* upper, char** values, int32_t* count);

/* Key tables of the interface's file kinds. */
PLANTABLES_API const cf_key_def* get_ControlRequestFileTable(void);
PLANTABLES_API int get_Num_ControlRequestFile(void);
PLANTABLES_API const cf_key_def* get_ControlAnswerFileTable(void);
PLANTABLES_API int get_Num_ControlAnswerFile(void);
PLANTABLES_API const cf_key_def* get_QueryTypeTable(void);
PLANTABLES_API int get_Num_QueryType(void);
PLANTABLES_API const cf_key_def* get_query_fields_table(void);
PLANTABLES_API int get_Num_QueryFields(void);
PLANTABLES_API const cf_key_def* get_basic_query_table(void);
PLANTABLES_API int get_Num_BasicQuery(void);
PLANTABLES_API const cf_key_def* get_detailed_query_table(void);
PLANTABLES_API int get_Num_DetailedQuery(void);
PLANTABLES_API const cf_key_def* get_rt_file_table(void);
PLANTABLES_API int get_Num_RTFile(void);
PLANTABLES_API const cf_key_def* get_plantables_file_table(void);
PLANTABLES_API int get_Num_PlantablesFile(void);
PLANTABLES_API const char* get_custom_section_name(void);
PLANTABLES_API int32_t get_field_const_by_name(const char* name);

/* A submitted job's exit commands (success, error, abort; each a command
 * and its parameters) into the scheduler API job file: "__MAIL__" becomes
 * the e-mail sender with the job's completion mail file (built in job_dir
 * for user), "__FILE_LIST__" the simple file-list program on
 * "transfer.log", "__FULL_FILE_LIST__" the full one with the job's file-list
 * parameters; anything else is written as given. The first ending that
 * fails ends the call; the endings before it stay set. */
PLANTABLES_API int sa_update_exit_commands_fields(conf_handle* handle, int job_kind,
                                                  const char* job_dir, const char* user,
                                                  const char* success_command,
                                                  const char* success_parameters,
                                                  const char* error_command,
                                                  const char* error_parameters,
                                                  const char* abort_command,
                                                  const char* abort_parameters);

/* Constants of the job fields that programs name. */
enum {
    PLANTABLES_JOB_PRIORITY = 10202,
    PLANTABLES_ARCHIVED_MAX_NUM = 10208,
    PLANTABLES_EXEC_WINDOW = 10210,
    PLANTABLES_RUN_OPTION = 10401,
    PLANTABLES_HOLD_UNTIL = 10402,
    PLANTABLES_EVERY_MINUTES = 10403,
    PLANTABLES_DAILY_HOUR = 10404,
    PLANTABLES_DAILY_MINUTE = 10405,
    PLANTABLES_WEEKLY = 10406,
    PLANTABLES_TERMINATE_AFTER = 10408,
    PLANTABLES_FILENAME = 10409,
    PLANTABLES_SAT_FILENAME = 10410,
    PLANTABLES_RUN_TYPE = 10411,
    PLANTABLES_SYNC_MAX_DELAY = 10414,
    PLANTABLES_DAILY_MULTI = 10417,
    PLANTABLES_SAT_CHECK_INTERVAL = 10605,
    PLANTABLES_DEMAND_UNDER_DEMANDED_USER_CONTEXT = 12004
};

#ifdef __cplusplus
}
#endif

#endif
