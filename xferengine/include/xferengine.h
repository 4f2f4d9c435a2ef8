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
