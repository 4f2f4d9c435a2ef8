/* xferengine: the wide-area transfer engine.
 *
 * One shared library run as four shareable images by the process runner
 * (function 1 the transfer command, 2 the go-ahead, 3 the daemon, 4 the
 * daemon child) through the entries general_shr_main, ga_load_shr_main and
 * ga_real_shr_main (baselib/shr_entry.h). Every module keeps its state per
 * thread, so one process can run one transfer per thread. Functions return
 * 1 for success and 0 for failure with the reason on the thread's error
 * stack unless a comment says otherwise; slave answers use 0 and -1. */
#ifndef XFERENGINE_H
#define XFERENGINE_H

#include <stdint.h>

#include "baselib/base.h"
#include "baselib/general_api.h"
#include "baselib/zltime.h"

#define ZL_API __attribute__((visibility("default")))

BASELIB_EXTERN_C_BEGIN

/* Module frame: the master index and the per-thread blocks. */
ZL_API int init_xferengine(void);
ZL_API int clean_xferengine(void);
ZL_API int init_xferengine_thread(void);
ZL_API int clean_xferengine_thread(void);

/* Images, run by the image dispatch on the run's process handle. */
ZL_API void xferengine_register_command(GAhandle handle);
ZL_API void xferengine_go_ahead(GAhandle handle);
ZL_API void zlanedshr_main(GAhandle handle);
ZL_API void nizlane_2(GAhandle handle);
/* The engine start-up that the command and the go-ahead run first. */
ZL_API int xferengine_startup(void);

/* The daemon: child creation for the accepted socket, the port look-up
 * (parameter, ZLANED_PORT, service, 5745) and the key-list import. */
ZL_API int zlanedshr_nt_create_subprocess(int user_mode);
ZL_API uint16_t zlaned_get_port_number(int port, const char* service);
ZL_API void zld_import_key_list(void);
/* The daemon's host program: without -inetd it starts the daemon image in
 * a child process, prints its start report and leaves it running; with
 * -inetd -socket=N it serves that connection (phase 1) in this process. */
ZL_API int zlaned_host_main(int argc, char** argv);

/* Batch jobs: a job's scheduler state and, once it ended, the exit code
 * from its zl_exit.dat; and hold (0), resume (1), abort (2) or delete (3)
 * of a job, or of every job of a group when job_id is NULL. */
ZL_API int xferengine_get_batch_job_info(const char* job_id, const char* user, const char* password,
                                         const char* domain, int* state, int* exit_code);
ZL_API int xferengine_batch_submit_command(int code, const char* job_id, const char* user,
                                           const char* password, const char* domain,
                                           const char* group);

/* Error handling, exit status and termination. */
ZL_API int init_error_handler(int handle);
/* Reports one outcome; a run that the policy ends does not return. */
ZL_API int check_error(int category, int status, int command);
ZL_API void err_set_longjmp(void* buffer);
ZL_API void err_set_results_handle(int handle);
ZL_API int err_set_delete_context(int flag);
ZL_API int err_get_delete_context(void);
ZL_API void err_set_no_recover(int flag);
ZL_API int err_get_no_recover(void);
ZL_API void err_set_submission_flag(int value);
ZL_API void err_set_batch_results(int a, int b, int c);
ZL_API void err_set_partner_exit(const int32_t* exit_array);
ZL_API int err_get_last_status(int category, int* status, int* command);
/* Copies (category, status, command) of the error that ends the run into
 * out; 1 when there is none, else 0 (no recovery) or 4. */
ZL_API int16_t err_get_exit_info(int32_t* out);
ZL_API int err_compute_exit_status(void);
ZL_API int err_get_full_exit_status(void);
ZL_API int err_get_short_exit_status(void);
/* The slave's handling of SET_EXIT_INFO on the message just received. */
ZL_API void err_set_partner_exit_info(int clear_flag);
ZL_API int err_send_exit_info(int clear_flag);
ZL_API int err_fetch_partner_errors(int flag);
ZL_API int error_merge_stacks(void);

/* The zlane command language and the parse result. */
ZL_API void cli_acc_set_command_table(int16_t mode);
ZL_API int cli_access_present(int id, char kind);
ZL_API int cli_get_number_value(int id, char kind, int32_t* out);
ZL_API int cli_get_string_value(int id, char kind, char** out);
/* A failed parse ends the run (category 6). */
ZL_API void cli_acc_dcl_parse(const char* line);
ZL_API void cli_acc_dcl_parse_overriden(const char* line);
ZL_API int cli_conv_string_to_localtime(const char* text, zltime* time);
ZL_API int cli_comp_relative_date_con_based(const char* text, zltime* time);
ZL_API int cli_comp_current_time_value(zltime* time);

/* Session description: the partner, the parties, the role. */
ZL_API int m_get_mode(void);
ZL_API void m_set_mode(int mode);
ZL_API int m_get_side(void);
ZL_API void m_set_side(int side);
ZL_API void m_set_my_protocol(int value);
ZL_API int m_get_my_protocol(void);
ZL_API void m_set_partner_protocol(int value);
ZL_API int m_get_partner_protocol(void);
ZL_API void m_set_partner_major(int16_t value);
ZL_API void m_set_partner_minor(int16_t value);
ZL_API int16_t m_get_partner_major(void);
ZL_API int16_t m_get_partner_minor(void);
ZL_API void m_set_partner_system_type(int16_t value);
ZL_API int16_t m_get_partner_system_type(void);
ZL_API void m_set_partner_os_type(int16_t value);
ZL_API int16_t m_get_partner_os_type(void);
ZL_API void m_set_partner_os_version(int16_t major, int16_t minor);
ZL_API int16_t m_get_my_os_major(void);
ZL_API int16_t m_get_my_os_minor(void);
/* Addresses: 4 bytes in network order; NULL stores 0.0.0.0. */
ZL_API void m_set_peer_address(const unsigned char* address);
ZL_API const unsigned char* m_get_peer_address(void);
ZL_API void m_set_local_address(const unsigned char* address);
ZL_API const unsigned char* m_get_local_address(void);
ZL_API void m_set_session_flags(uint32_t flags);
ZL_API uint32_t m_get_session_flags(void);
ZL_API void m_or_session_flags(uint32_t bits);
ZL_API void m_set_job_unique_id(int id);
ZL_API int m_get_job_unique_id(void);
ZL_API void m_set_done_salt(int salt);
ZL_API int m_get_done_salt(void);
ZL_API void m_set_run_mode(int mode);
ZL_API int m_get_run_mode(void);
ZL_API void m_set_remote_trace_allowed(int flag);
ZL_API int m_get_remote_trace_allowed(void);
ZL_API void m_set_ignore_input_open_errors(int flag);
ZL_API int m_get_ignore_input_open_errors(void);
ZL_API void m_set_recursion_allowed(int flag);
ZL_API int m_get_recursion_allowed(void);
ZL_API void m_set_user_mode(int flag);
ZL_API int m_get_user_mode(void);
ZL_API void m_set_partner_timezone(int32_t zone);
ZL_API int32_t m_get_partner_timezone(void);
ZL_API const char* m_get_user(void);
ZL_API void m_set_user(const char* user);
/* An empty password is stored as none. */
ZL_API void m_set_received_password(const char* password);
ZL_API const char* m_get_received_password(void);
ZL_API int m_partner_has_feature(int index);
ZL_API int m_print_features(void);
ZL_API int m_transfer_direction(void);
ZL_API int m_operation_kind(void);
ZL_API void m_set_my_unique_id(void);
ZL_API void m_force_my_unique_id(const char* id);
ZL_API const char* m_get_my_unique_id(void);
ZL_API void m_set_partner_unique_id(const char* id);
ZL_API const char* m_get_partner_unique_id(void);
ZL_API int m_set_hidden_command(const char* command);
ZL_API const char* m_get_hidden_command(void);

/* Standard form: results are new heap texts the caller frees (cv_free), or
 * NULL with the library's error on the stack. */
ZL_API int std_acc_init(int local_system);
ZL_API char* std_acc_command_to_standard(void);
ZL_API char* std_acc_command_to_standard_overridden(void);
ZL_API char* std_acc_standard_to_command(const char* text, int mode);
ZL_API char* std_acc_filespec_to_standard(const char* spec);
ZL_API char* std_acc_standard_to_filespec(const char* text, int mode);
ZL_API char* std_acc_convert_to_standard(const char* text);
ZL_API char* std_acc_convert_from_standard(const char* text, int mode);
ZL_API void std_acc_clean(int with_library);

/* Progress output: the records the engine hands to the caller's user
 * monitor routine (parameter 37 of the go-ahead: the routine's address as
 * 8 bytes, meaningful only in the caller's own process). The routine is
 * called as routine(kind, record) on the transferring thread; the records
 * are valid only during the call. Texts are pointers to zero-terminated
 * texts, or NULL. Setting *answer to 1 aborts the run (WINABORT). */
enum {
    ZLW_QUESTION = 1,  /* window only */
    ZLW_OVERWRITE = 2, /* window only */
    ZLW_STATUS = 3,
    ZLW_PROGRESS = 4,
    ZLW_RUN_END = 5,
    ZLW_REPORT_LINE = 6 /* window only */
};
/* Statuses of a ZLW_STATUS record. */
enum {
    ZLW_STATUS_START = 0,
    ZLW_STATUS_RECOVER = 1,
    ZLW_STATUS_FILE_START = 2,
    ZLW_STATUS_VERIFY = 3,
    ZLW_STATUS_COMMAND = 4,
    ZLW_STATUS_FILE_END = 8
};

typedef struct zlw_date {
    int64_t seconds; /* since 1970 */
    int32_t offset;  /* seconds east of UTC */
    int32_t unused;
} zlw_date;

typedef struct zlw_question_record {
    const char* name;
    const char* other;
    int32_t kind;
    int32_t* answer;
} zlw_question_record;

typedef struct zlw_overwrite_record {
    const char* first;
    const char* second;
    zlw_date first_time;
    char first_flag;
    int32_t first_size;
    int32_t first_size_high;
    zlw_date second_time;
    char second_flag;
    int32_t second_size;
    int32_t second_size_high;
    int32_t* answer;
    const char* first_size_text;
    const char* second_size_text;
} zlw_overwrite_record;

typedef struct zlw_status_record {
    int32_t status;
    const void* details; /* one of the detail records below, or NULL */
    int32_t* answer;
} zlw_status_record;

typedef struct zlw_recover_details {
    const char* source;
    const char* target;
    const char* temporary;
} zlw_recover_details;

typedef struct zlw_file_start_details {
    const char* source;
    const char* target;
    const char* temporary;
    const char* model;
    int32_t indication; /* 1 the loop starts the file, 0 rebuilt from the context */
    char flag;
    int32_t size;
    int32_t size_high;
    int32_t unused;
    const char* size_text;
} zlw_file_start_details;

typedef struct zlw_command_details {
    const char* command;
    const char* log_file;
    const char* parameter;
    const char* queue;
} zlw_command_details;

typedef struct zlw_file_end_details {
    const char* source;
    const char* target;
    int32_t success; /* 1 success, 0 failure */
    const char* error;
} zlw_file_end_details;

typedef struct zlw_progress_record {
    int32_t phase;   /* 2 a file is transferred, 6 the end of the run */
    int32_t percent; /* of the current file */
    char flag;
    int32_t bytes_done; /* of the current file, low 32 bits */
    int32_t bytes_done_high;
    float fraction;
    int32_t rate; /* bytes per second */
    int32_t files_done;
    int32_t files_left;
    int32_t unused1;
    int32_t total_bytes; /* of the run, low 32 bits */
    int32_t total_bytes_high;
    int32_t* answer;
    const char* cipher;
    const char* mac;         /* "MD5" when message authentication is on */
    const char* compression; /* "POWER", "NORMAL", "AP" or NULL */
    int32_t unused2;
    const char* bytes_done_text;
    const char* total_bytes_text;
} zlw_progress_record;

typedef struct zlw_run_end_record {
    int32_t exit_status; /* the full exit status */
    const char* error_text;
    char flag;
    int32_t total_bytes;
    int32_t total_bytes_high;
    const char* total_bytes_text;
    const char* pid_text;
} zlw_run_end_record;

typedef struct zlw_report_line_record {
    const char* line;
    int32_t* answer;
} zlw_report_line_record;

typedef void (*zlw_user_routine)(int kind, void* record);

/* Runs one transfer command as the host programs do: image 1 on the
 * command line (the text after the command word), then, unless that
 * completed the command, image 2 on the context it prepared, both in the
 * calling thread. routine (or NULL) receives the progress records. The
 * result is the short exit status (1 success); *full_status gets the full
 * one and message (size bytes) the run's last message. */
ZL_API int xferengine_run_command(const char* line, zlw_user_routine routine, int* full_status,
                                  char* message, int size);
/* Image 2 alone: the go-ahead on a context file (or, without one, on the
 * context image of image_size bytes); results as xferengine_run_command. */
ZL_API int xferengine_run_go_ahead(const char* context, const void* image, int image_size,
                                   zlw_user_routine routine, int* full_status, char* message,
                                   int size);
/* The batch job's program (zl_wrapper): run by the scheduler in the job
 * directory (VX_JOB_WORKING_DIR, else the working directory) with the
 * arguments "<report flag> <trace mask>". It runs the go-ahead on the
 * directory's context file "job.cf" (flag 1: the report goes to
 * "zl_report.log" there; a mask other than NONE switches the trace on),
 * writes the short exit status to "zl_exit.dat" and the stage's answer to
 * "exit_info" (Exit Code 3 on success, 7 otherwise, with the last message).
 * The result is the process exit code: 0 on success, else the short
 * status. */
ZL_API int xferengine_wrapper_main(int argc, char** argv);
/* The full name of the engine library (for images run in a child). */
ZL_API const char* xferengine_library_path(void);

/* Work buffers (65024 bytes each, per thread); the label goes to the
 * debug output. */
ZL_API void* bu_get_data_buf_addr(const char* label);
ZL_API void* bu_get_net_buf_addr(const char* label);
ZL_API void* bu_get_compressed_buf_addr(const char* label);
ZL_API void* bu_get_message_buf_addr(const char* label);
ZL_API void* bu_get_model_crc_buf_addr(const char* label);
ZL_API void bu_free_all(void);
ZL_API void bu_forget_all(void);

BASELIB_EXTERN_C_END

#endif
