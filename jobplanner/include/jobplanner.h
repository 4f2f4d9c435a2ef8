/* jobplanner: the scheduler of a controller. A shareable image whose
 * functions (0 service, 1 submit daemon, 2 active daemon, 3 archive daemon,
 * 4 scheduler interface server, 6 performance sampler) run in their
 * launchers; they meet through the job store under the scheduler root, pid
 * and kill files, named refresh events and server.conf.
 *
 * Functions return 1 for success and 0 for failure with the reason on the
 * calling thread's error stack, unless said otherwise. */
#ifndef JOBPLANNER_H
#define JOBPLANNER_H

#include <baselib/conf.h>
#include <baselib/general_api.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

#define JOBPLANNER_API __attribute__((visibility("default")))

/* Daemon ids. */
enum {
    SCHED_DAEMON_SUBMIT = 100,
    SCHED_DAEMON_ACTIVE = 200,
    SCHED_DAEMON_ARCHIVE = 300,
    SCHED_DAEMON_API_SERVER = 400,
    SCHED_DAEMON_PERFORM = 500
};

/* Job states ("State" of the scheduler job file). */
enum {
    SCHED_STATE_SUBMITTED = 1,
    SCHED_STATE_SUBMITTED_HOLD = 2,
    SCHED_STATE_SCHEDULED = 50,
    SCHED_STATE_READY = 100,
    SCHED_STATE_RUNNING = 150,
    SCHED_STATE_IMAGE_EXITED = 200,
    SCHED_STATE_REQUEST_HOLD = 250,
    SCHED_STATE_HOLDING = 300,
    SCHED_STATE_HOLDING_RECOVERY = 301,
    SCHED_STATE_HOLDING_PRIORITY = 350,
    SCHED_STATE_BREAKPOINT = 400,
    SCHED_STATE_WAIT_WAKEUP = 410,
    SCHED_STATE_COMPLETED = 450,
    SCHED_STATE_EXIT_CMD_ISSUED = 500,
    SCHED_STATE_ABORTED = 1000,
    SCHED_STATE_ERROR = 1001,
    SCHED_STATE_WARNING = 1002,
    SCHED_STATE_SUCCESS = 1003
};

/* Constants of the scheduler job file that the programs name. */
enum {
    SCHED_LOCATION = 10101,
    SCHED_STATE = 10103,
    SCHED_STAGE = 10104,
    SCHED_FINAL_COMPLETION_CODE = 10107,
    SCHED_PRE_HOLD_STATE = 10108,
    SCHED_HOLD_MODE = 10109,
    SCHED_JOB_NAME = 10201,
    SCHED_JOB_PRIORITY = 10202,
    SCHED_JOB_ID = 10203,
    SCHED_FATHER_ID = 10204,
    SCHED_CHILD_ID = 10205,
    SCHED_JOB_GROUP = 10206,
    SCHED_PROCESS_ID = 10301,
    SCHED_EXIT_MSG = 10302,
    SCHED_RUN_OPTION = 10401,
    SCHED_HOLD_UNTIL = 10402,
    SCHED_SUBMIT_TIME = 10501,
    SCHED_START_TIME = 10502,
    SCHED_NEXT_SCHEDULE = 10503,
    SCHED_CURRENT_RETRIES = 10504,
    SCHED_CURRENT_INTERVAL = 10505,
    SCHED_END_TIME = 10507,
    SCHED_NUMBER_OF_RETRIES = 10601,
    SCHED_BASE_INTERVAL = 10602,
    SCHED_RETRY_FACTOR = 10603,
    SCHED_MAX_INTERVAL = 10604,
    SCHED_APPLICATION_NAME = 10701,
    SCHED_APPLICATION_PARAMS = 10702,
    SCHED_APPLICATION_EXIT_CODE = 10705,
    SCHED_APPLICATION_EXIT_MSG = 10706,
    SCHED_APPLICATION_LOCK_FILES = 10707,
    SCHED_APPLICATION_TYPE = 10708,
    SCHED_USER_NAME = 10801,
    SCHED_USER_DOMAIN = 10802,
    SCHED_USER_PASSWORD = 10803,
    SCHED_APPROVED_USERS = 10805,
    SCHED_APPROVED_GROUPS = 10806,
    SCHED_PS_INFO = 10901
};

/* The scheduler job file's key table (147 rows). */
JOBPLANNER_API const cf_key_def* get_sched_file_table(int count);
JOBPLANNER_API int get_Num_SchedFile(void);

/* Names of the job store, computed once per process (not freed by the
 * caller); NULL when a base directory is unknown. */
JOBPLANNER_API int sched_names_init(void);
JOBPLANNER_API void sched_names_clean(void);
JOBPLANNER_API const char* sched_get_root_dir(void);
JOBPLANNER_API const char* sched_get_archive_dir(void);
JOBPLANNER_API const char* sched_get_stats_dir(void);
JOBPLANNER_API const char* sched_get_active_dir(void);
JOBPLANNER_API const char* sched_get_private_dir(void);
JOBPLANNER_API const char* sched_get_filter_dir(void);
JOBPLANNER_API const char* sched_get_submit_dir(void);
JOBPLANNER_API const char* sched_get_tmp_dir(void);
JOBPLANNER_API const char* sched_get_bin_dir(void);
JOBPLANNER_API const char* sched_get_conf_file_name(void);
JOBPLANNER_API const char* sched_get_bitmap_file_name(void);
JOBPLANNER_API const char* sched_get_submit_log_file_name(void);
JOBPLANNER_API const char* sched_get_active_log_file_name(void);
JOBPLANNER_API const char* sched_get_archive_log_file_name(void);
JOBPLANNER_API const char* sched_get_perform_log_file_name(void);
JOBPLANNER_API const char* sched_get_api_server_log_file_name(void);
JOBPLANNER_API const char* sched_get_service_main_log_file(void);

/* The signal-file scan of a daemon's private directory. */
JOBPLANNER_API int scan_thread_private_dir(int* stop, int daemon_id);

/* Daemon life cycle. */
JOBPLANNER_API int cvs_startup(int daemon_id, FILE** log);
JOBPLANNER_API int cvs_shutdown(int daemon_id, FILE* log);
JOBPLANNER_API int cvs_check_stop(int daemon_id, int* stop);
JOBPLANNER_API int cvs_stop_daemon(int daemon_id);
JOBPLANNER_API int is_pid_in_pid_file(const char* pid_file);
JOBPLANNER_API int cvs_start_cache_garbage_collector_by_time_dependency(int period,
                                                                        time_t* last_clean);

/* The key tables of the command files of control requests. */
JOBPLANNER_API const cf_key_def* get_CommandFileTable(void);
JOBPLANNER_API int get_Num_CommandFile(void);

/* List utilities: a process list (process id to process-runner handle)
 * and a list of texts kept in ascending key order. */
typedef struct sched_process_node {
    int pid;
    void* handle;
    struct sched_process_node* previous;
    struct sched_process_node* next;
} sched_process_node;
typedef struct sched_sorted_node {
    char* text;
    int key;
    struct sched_sorted_node* previous;
    struct sched_sorted_node* next;
} sched_sorted_node;
JOBPLANNER_API int list_init(sched_process_node** head);
JOBPLANNER_API int list_insert(sched_process_node** head, int pid, void* handle);
/* The handle of the first node of the pid, or -5 when there is none. */
JOBPLANNER_API intptr_t list_search(const sched_process_node* first, int pid);
JOBPLANNER_API int list_update_item(sched_process_node** head, int pid, void* handle);
JOBPLANNER_API int list_delete(sched_process_node** head, int pid);
/* Frees the nodes and the head cell, which comes from the heap. */
JOBPLANNER_API int list_free(sched_process_node** head);
JOBPLANNER_API int sorted_list_init(sched_sorted_node** head);
JOBPLANNER_API int sorted_list_insert(sched_sorted_node** head, const char* text, int key);
JOBPLANNER_API int sorted_list_item_exist(const sched_sorted_node* first, const char* text);
JOBPLANNER_API int sorted_list_get_item(const sched_sorted_node* node, char** text, int* key);
JOBPLANNER_API int sorted_list_delete(sched_sorted_node** head, const char* text);
JOBPLANNER_API int sorted_list_is_empty(const sched_sorted_node* first);
JOBPLANNER_API int sorted_list_free(sched_sorted_node** head);

/* The satellite trigger of a waiting job: 1 when the check went as planned
 * (*fire_time the moment the trigger was seen, else 0), 0 on a failure
 * (its text in "Application Exit Msg"). check 0 looks at the local marks
 * only; *changed is set to 1 when the job file's keys changed. */
JOBPLANNER_API int cns_sat_trigger(conf_handle* handle, const char* job_id, int32_t* fire_time,
                                   int check, int* changed);

/* The image's function table: 0 service, 1 submit, 2 active, 3 archive,
 * 4 interface server, 6 performance sampler. */
JOBPLANNER_API int general_shr_dispatch(GAhandle handle, int function);

/* Brings the job store up to date once, before the interface server
 * listens; 0 when the server must stop. */
JOBPLANNER_API int sched_check_updates(void);

#ifdef __cplusplus
}
#endif

#endif
