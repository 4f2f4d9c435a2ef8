/* The process runner: starting user programs and shareable images, talking
 * to images over their pipes, waiting for and killing runs, the user
 * context, environment and log files of a run, process identity, services
 * and kill lists.
 *
 * A handle (general_api.h) describes a run. User programs (kinds 10, 11)
 * run as child processes; their command-line parameters are split into
 * words by the quoting that str_wrap_for_cli and friends produce, never by
 * a shell. A shareable image is a library exporting general_shr_main,
 * ga_real_shr_main and ga_load_shr_main: a kind 0 handle without a user
 * loads it into the calling process, kinds 2 and 3 (and kind 0 with a
 * user) run it in a child through the starter program "imagestarter".
 * The child's user, directory, environment and standard output and error
 * are applied in the child alone: the caller's process is never changed
 * by a start, also when the start fails. A run for another user, or with a
 * password, logs the user on first (PAM); a password never reaches a log,
 * a command line, a child's environment or a child image. */
#ifndef BASELIB_API_RUNNER_H
#define BASELIB_API_RUNNER_H

#include <baselib/base.h>
#include <baselib/conf.h>
#include <baselib/general_api.h>
#include <baselib/lists.h>
#include <baselib/string_lists.h>

BASELIB_EXTERN_C_BEGIN

/* Results of api_check_async_image_status. */
enum { API_IMAGE_RUNNING = 0, API_IMAGE_SUCCEEDED = 1, API_IMAGE_FAILED = 2 };

/* Kill-list indicators and commands. */
enum { API_KILL_LIST_NONE = 0, API_KILL_LIST_REGULAR = 1, API_KILL_LIST_NO_RECOVER = 2 };
enum {
    KILL_LIST_COMMAND_ADD = 0,
    KILL_LIST_COMMAND_REMOVE = 1,
    KILL_LIST_COMMAND_KILL = 2,
    KILL_LIST_COMMAND_KILL_IMAGE = 3,
    KILL_LIST_COMMAND_ADD_NO_RECOVER = 4,
    KILL_LIST_COMMAND_KILL_NO_RECOVER = 5
};

/* Characters of a unique process id, without its NUL. */
enum { API_UNIQUE_ID_LENGTH = 32 };

/* One variable for api_add_env_var_list_to_handle. */
typedef struct api_env_var {
    const char* name;
    const char* value;
} api_env_var;

/* Receives callback messages of an image: event type and data (freed
 * after the routine returns). */
typedef void (*api_monitor_fn)(int event, void* data);

/* Starting. */
BASELIB_API int api_run_user_image(GAhandle handle);
BASELIB_API int api_wait_shr(GAhandle handle);
BASELIB_API int api_go(GAhandle handle);
BASELIB_API int api_go_intern(GAhandle handle);
BASELIB_API int api_system_command(const char* program, const char* parameters, int* exit_code);
/* The words of a command line of "program parameters", split as a start
 * splits them; a new list freed with ml_free. 0 (GEN-E-PARAMS) when a
 * quote is not closed. */
BASELIB_API int api_split_command_line(const char* text, ml_list* words);

/* Executing commands, the common way programs run them. */
BASELIB_API int api_sync_execute_user_image(GAhandle handle, const char* command,
                                            const char* parameters, const char* log_file,
                                            const char* user, const char* password,
                                            const char* domain, const char* directory,
                                            int kill_list);
BASELIB_API int api_async_execute_user_image(const char* command, const char* parameters,
                                             const char* log_file, const char* user,
                                             const char* password, const char* domain,
                                             const char* directory, GAhandle handle, int kill_list);
BASELIB_API int api_run_local_image(int sync, GAhandle* handle, int kind, const char* command,
                                    const char* parameters, const char* log_file, const char* user,
                                    const char* password, const char* domain, const char* directory,
                                    int kill_list);
BASELIB_API int api_sync_execute_user_image_with_timeout(GAhandle handle, const char* command,
                                                         const char* parameters,
                                                         const char* log_file, const char* user,
                                                         const char* password, const char* domain,
                                                         const char* directory, int seconds,
                                                         int kill_list, cs_critical_section* lock);

/* Waiting and status. */
BASELIB_API int api_check_user_image(GAhandle handle);
BASELIB_API int api_get_image_state_and_exit_code(GAhandle handle, int* state, int* exit_code);
BASELIB_API int api_check_async_image_status(GAhandle handle, int* status, int once);
/* Returns as soon as the image ends, or once timeout_ms have passed; the
 * state is then read with api_get_image_state_and_exit_code. 0 for an
 * unknown handle. */
BASELIB_API int api_wait_image_end(GAhandle handle, int timeout_ms);
BASELIB_API int api_scan_for_ended_child(void);
BASELIB_API int api_init_search(int group);
BASELIB_API int api_get_next_ended_child(GAhandle* handle);
BASELIB_API int api_init_active_search(int group);
BASELIB_API int api_get_next_active_child(GAhandle* handle);
BASELIB_API int api_set_handle_processed(GAhandle handle);
BASELIB_API int api_get_child_exit_status(GAhandle handle, int* exit_code);
BASELIB_API int api_change_handle_to_shr(GAhandle from, GAhandle to);
/* Nothing to do on this platform: each returns 0. */
BASELIB_API int api_nt_get_logged_on_user(void);
BASELIB_API int api_ping_handle(void);
BASELIB_API int api_scan_one(void);

/* Killing. Kill mode 1 frees a handle whose image has ended already. */
BASELIB_API int api_kill_process(GAhandle handle, int mode);
BASELIB_API int api_kill_process_with_protect(GAhandle handle, int mode, int flag);

/* Channels and callbacks. */
BASELIB_API int api_write_to_channel(GAhandle handle);
BASELIB_API int api_listen_on_channel(GAhandle handle);
BASELIB_API int api_send_callback_info(GAhandle handle, int event, const void* data, int size);
BASELIB_API int api_set_user_monitor_routine(GAhandle handle, api_monitor_fn routine);

/* The image's side. */
BASELIB_API int api_shr_handshake(GAhandle handle, int input, int output, int* function);
BASELIB_API int api_real_shr_handshake(GAhandle handle, GAhandle father, int major, int minor,
                                       int unused1, int unused2, int* function);
BASELIB_API int api_set_pipes(GAhandle handle, int input, int output);
BASELIB_API int api_close_pipes(GAhandle handle);
BASELIB_API int api_shr_go(GAhandle handle);
BASELIB_API int api_shr_wait_for_end(GAhandle handle);
/* The calling thread's error stack packed as a typed message, in the
 * thread's buffer until the next call. */
BASELIB_API int shr_copy_error_stack(void** buffer, int* length);

/* User context and environment of a run. */
BASELIB_API int api_set_context(GAhandle handle, const char* user, const char* directory);
BASELIB_API int api_set_do_not_change_context(int flag);
BASELIB_API int api_change_nt_child_context(const char* user, const char* password,
                                            const char* log_file, int new_version, int change);
BASELIB_API int api_add_env_var_to_handle(GAhandle handle, const char* name, const char* value);
BASELIB_API int api_add_env_var_list_to_handle(GAhandle handle, const api_env_var* pairs,
                                               int count);
/* Sets the handle's variables in the calling process (for images run in
 * it); starts never need it. */
BASELIB_API int api_set_env_vars(GAhandle handle);

/* Standard output and error of an image run in the calling process. */
BASELIB_API int api_redirect_dll_output(GAhandle handle);
BASELIB_API int api_restore_dll_output(GAhandle handle);

/* Process identity: "%016X%08X%08X", the pid and the start time as an NT
 * file time, so a reused pid never passes for the process it once named.
 * The id's buffer holds API_UNIQUE_ID_LENGTH + 1 characters. */
BASELIB_API int api_get_process_unique_id(GAhandle handle, char* id);
BASELIB_API int api_create_handle_from_unique_id(GAhandle* handle, const char* id, const char* name,
                                                 int* exists);
BASELIB_API int is_process_alive_NT(const char* id);
/* Kills (SIGKILL) every process whose program is one of the names: a bare
 * name matches the program's file name, a name with a directory its whole
 * path. The list ends with NULL. */
BASELIB_API int kill_os_processes(const char* const* names);
/* Resumes an image started suspended (creation flag API_CREATE_SUSPENDED). */
enum { API_CREATE_SUSPENDED = 0x4 };
BASELIB_API int api_resume(GAhandle handle);

/* Services of the local host (daemons with a registry definition). The
 * failure texts are plain entries of the error stack. */
BASELIB_API int open_sc_session(void** session);
BASELIB_API int start_service(const char* name);
BASELIB_API int stop_service(const char* name);
BASELIB_API int restart_service(const char* name);

/* The exit file: "Exit status of executable = <status>" and "Exit Message
 * of executable = <message>". */
BASELIB_API int api_write_exit_file(const char* path, int status, const char* message);

/* Kill lists: "kill_list.rpl" in a job directory, a configuration file of
 * one multi-line field; each line is the kind ("Regular___+" or
 * "NoRecover_+"), the unique process id and the image name. A listed
 * process that has ended, or whose pid belongs to another process now, is
 * dropped from the list when the list is killed. */
enum { VX_KILL_LIST_UNIQUE_PIDS_AND_NAMES = 2 };
BASELIB_API const cf_key_def* vx_get_kill_list_cf_table(void);
BASELIB_API int vx_get_kill_list_cf_keys_number(void);
BASELIB_API int api_set_kill_list_ind(GAhandle handle, const char* job_directory, int indicator);
BASELIB_API int api_handle_kill_list(GAhandle handle, int command);
BASELIB_API int api_handle_kill_list_without_handle(int pid, const char* image_name,
                                                    const char* job_directory, int command);

BASELIB_EXTERN_C_END

#endif
