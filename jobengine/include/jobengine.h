/* jobengine: the core library of the job engine (libjobengine.so).
 *
 * The program `jobengine` is a small launcher that binds the system's
 * libraries and then this one, and calls vantorix_main. One process runs one
 * stage run of one job: it reads job.cf in the job directory, resumes at the
 * recorded State, writes job.cf back after every step and ends with its exit
 * code and exit_info.
 *
 * The process is single-threaded. The job context, the report and debug
 * writers and the satellite session are made on first use and live until the
 * process ends; callers never free what their getters return. Functions
 * return 1 for success and 0 for failure with the reason on the error stack
 * unless said otherwise. The job file is the configuration handle of job.cf
 * bound to the job key table. */
#ifndef JOBENGINE_H
#define JOBENGINE_H

#include <baselib.h>

#ifdef __cplusplus
extern "C" {
#endif

#define JOBENGINE_API __attribute__((visibility("default")))
#define JOBENGINE_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

/* Program entry: the process exit code (0, 1, 3, 7). */
JOBENGINE_API int vantorix_main(void);

/* Job context: what the run was started with. */
JOBENGINE_API int set_local_job_dir_and_friends(const char* working_dir, const char* user,
                                                const char* domain, const char* demanding_user,
                                                const char* demanding_domain);
JOBENGINE_API int set_local_job_dir(const char* working_dir);
JOBENGINE_API const char* get_local_job_dir(void);
JOBENGINE_API const char* get_cf_name(void);
JOBENGINE_API const char* get_job_cf_name(void);
JOBENGINE_API int set_unique_id(const char* unique_id);
JOBENGINE_API const char* get_unique_id(void);
JOBENGINE_API const char* get_controller_user(void);
JOBENGINE_API const char* get_controller_domain(void);
JOBENGINE_API const char* get_controller_demanded_user(void);
JOBENGINE_API const char* get_controller_demanded_domain(void);
JOBENGINE_API int set_root_dir(void);
JOBENGINE_API const char* get_root_dir(void);
JOBENGINE_API int set_local_machine_name(void);
JOBENGINE_API const char* get_local_machine_name(void);
JOBENGINE_API void set_job_direction(int upload);
JOBENGINE_API int get_job_direction(void);
JOBENGINE_API int set_all_files_flag(conf_handle* job);
JOBENGINE_API int get_all_files_flag(void);
JOBENGINE_API int is_active_failover_job(void);
/* The job id shown to users: the father's (VX_JOB_FATHER) for a
 * distribution child, else "Sprd_Id" when set, else the job's own. Kept
 * for the run once known; NULL when the job file cannot be read. */
JOBENGINE_API const char* get_shown_job_id(conf_handle* job);

/* Job context: job file facts read on first use and kept for the run. */
JOBENGINE_API const char* get_remote_node_name(conf_handle* job);
JOBENGINE_API const char* get_remote_user_name(conf_handle* job);
JOBENGINE_API const char* get_sprd_dir(conf_handle* job);
JOBENGINE_API int is_sprd_break_enabled(conf_handle* job);
JOBENGINE_API int is_local_unix(conf_handle* job);
JOBENGINE_API int is_remote_unix(conf_handle* job);
JOBENGINE_API int is_target_unix(conf_handle* job);
JOBENGINE_API int get_abort_delete_on_error(conf_handle* job);
JOBENGINE_API int set_abort_delete_on_error(conf_handle* job);
JOBENGINE_API int is_preserve_intermediate_files(conf_handle* job);
JOBENGINE_API int is_abort_transfer_on_error(conf_handle* job);
JOBENGINE_API int is_debug_job(conf_handle* job);
JOBENGINE_API int is_rt_skip_snapshot(conf_handle* job);
JOBENGINE_API int core_get_metabase_replication_type(conf_handle* job, int* type);
JOBENGINE_API int get_port(conf_handle* job);
JOBENGINE_API int get_data_port(conf_handle* job);
JOBENGINE_API int get_cf_version(conf_handle* job);
JOBENGINE_API int determine_running_filter_version(conf_handle* job);
JOBENGINE_API int get_filter_version(conf_handle* job);
JOBENGINE_API int determine_controller_temp_dir(conf_handle* job, char* directory, size_t size);
JOBENGINE_API int determine_satellite_temp_dir(conf_handle* job, char* directory, size_t size);
JOBENGINE_API const char* get_remote_dir_separator(conf_handle* job);

/* Job context: names of files in the job directory. */
JOBENGINE_API const char* get_local_cleanup_file_name(void);
JOBENGINE_API const char* get_real_time_list_file_name(void);
JOBENGINE_API const char* get_zlf_file_name(void);

/* Job context: transfer streams (at most 100; stream numbers 1..100). */
JOBENGINE_API void set_multi_streams_num(int count);
JOBENGINE_API int get_multi_streams_num(conf_handle* job);
JOBENGINE_API void set_use_multi_streams(int flag);
JOBENGINE_API int get_actual_streams_number(conf_handle* job);
JOBENGINE_API void set_stream_handle(int handle, int stream);
JOBENGINE_API int get_stream_handle(int stream);
JOBENGINE_API int recover_transfer_required(conf_handle* job);

/* Report (report.log) and debug (debug.rpl) writers. Report writes never
 * fail their caller: without an open report they do nothing. */
JOBENGINE_API int core_report_init(void);
JOBENGINE_API void core_report_close(void);
JOBENGINE_API int core_report_restart(void);
JOBENGINE_API int core_report_age_minutes(void);
JOBENGINE_API int is_report_reduced(void);
JOBENGINE_API void core_report_line(const char* format, ...) JOBENGINE_PRINTF(1, 2);
JOBENGINE_API void core_report_text(const char* format, ...) JOBENGINE_PRINTF(1, 2);
JOBENGINE_API void core_report_newline(void);
/* Product word + text into the report and job cf Replication MSG. */
JOBENGINE_API int exit_msg(conf_handle* job, const char* format, ...) JOBENGINE_PRINTF(2, 3);
JOBENGINE_API int set_replication_msg(conf_handle* job, const char* format, ...)
    JOBENGINE_PRINTF(2, 3);
JOBENGINE_API int core_debug_init(conf_handle* job);
JOBENGINE_API void core_debug_printf(const char* format, ...) JOBENGINE_PRINTF(1, 2);

/* The session to the satellite's connection server: one per process,
 * opened on first use, reopened after a disconnection. */
typedef struct nodelink_session nodelink_session;
JOBENGINE_API nodelink_session* get_session(conf_handle* job);
/* 1 when the text is a host name: letters, digits, "-", "_", "." and ":". */
JOBENGINE_API int is_valid_host_name(const char* name);
JOBENGINE_API int disconnect_session(void);
/* major + minor/1000; 0 when no session can be made. */
JOBENGINE_API double get_remote_version(conf_handle* job);
JOBENGINE_API const char* get_remote_version_text(conf_handle* job);
JOBENGINE_API int set_remote_version_from_string(conf_handle* job, const char* version);
JOBENGINE_API const char* get_satellite_os_name(conf_handle* job);
JOBENGINE_API const char* get_session_local_temp_dir(void);
JOBENGINE_API const char* get_session_remote_temp_dir(void);
JOBENGINE_API int should_force_override_after_completion(conf_handle* job, int engine,
                                                         int override_set, int* force);

/* Job file checks. */
JOBENGINE_API int check_cf_validity(conf_handle* job);
JOBENGINE_API int check_lists_validity(conf_handle* job);
JOBENGINE_API int check_pre_commands_validity(conf_handle* job);

/* Break points of the distribution coordinator (core_bp.cf). */
JOBENGINE_API int is_bp_set(const char* name, int* set);
JOBENGINE_API int need_to_break_after_transfer(conf_handle* job, int* needed);

/* Writing job.cf back and the ends of a run. */
JOBENGINE_API int cf_access(conf_handle* job);
JOBENGINE_API int core_end(conf_handle* job, void* scheduler_session);
JOBENGINE_API int core_exit(int code, const char* message);
JOBENGINE_API int core_bp_exit(conf_handle* job, const char* name, void* scheduler_session);
JOBENGINE_API int hold_requested(conf_handle* job);
JOBENGINE_API int read_hold_until_info(const char* hold_file);
JOBENGINE_API int get_hold_until_info(int* hold_until);
JOBENGINE_API int generate_hold_message(char* buffer, size_t size);
JOBENGINE_API int exit_set_confirm_wait(void);
JOBENGINE_API int is_confirmed(void);
JOBENGINE_API int remove_confirm_indication(void);

/* Stage 1: the run's start. */
JOBENGINE_API int core_start(conf_handle* job);
JOBENGINE_API int report_metabase_replication_info(conf_handle* job);

/* Stage 2: the satellite's facts, the hosts information file, the checks. */
JOBENGINE_API const char* get_remote_unc_prefix(conf_handle* job);
JOBENGINE_API void trim_line_end(char* text);
JOBENGINE_API const char* get_local_platform_name(void);
JOBENGINE_API int core_get_remote_info(conf_handle* job);
JOBENGINE_API int new_get_remote_info(conf_handle* job, const char* request_file,
                                      const char* result_file);
JOBENGINE_API int analyze_vx_result_file(conf_handle* job, const char* result_file,
                                         int* may_fall_back);
JOBENGINE_API int analyze_zl_result_file(conf_handle* job, const char* result_file);
JOBENGINE_API int build_get_remote_info_command(conf_handle* job, const char* remote_copy,
                                                const char* result_file, char** command);
JOBENGINE_API int set_os_name(conf_handle* job, const char* name);
JOBENGINE_API int update_hosts_info_file(conf_handle* job);
JOBENGINE_API int should_not_try_zlane_get_remote_info(conf_handle* job);
JOBENGINE_API int check_dist_platform(conf_handle* job);
JOBENGINE_API int check_paths(conf_handle* job);
JOBENGINE_API int check_failover_validity(conf_handle* job, int product_code);
JOBENGINE_API int core_convert_to_controller_format(conf_handle* job);
JOBENGINE_API int convert_remote_info(conf_handle* job);

/* The environment of pre- and post-commands (post: with the five
 * transfer counters); the array ends with an empty pair and is freed with
 * free_env_vars_list. */
JOBENGINE_API int get_environment_vars(conf_handle* job, api_env_var** variables, int* count,
                                       int post);
JOBENGINE_API void free_env_vars_list(api_env_var** variables, int count);

/* Stages 5 and 15: the pre- and post-replication commands. */
JOBENGINE_API int core_pre_commands(conf_handle* job);
JOBENGINE_API int core_post_commands(conf_handle* job);

/* Stage 4: working directories; eraser files; the satellite's clean-up. */
JOBENGINE_API int core_make_remote_working(conf_handle* job);
JOBENGINE_API int create_eraser_param_file_erase_temp(conf_handle* job, const char* directory,
                                                      const char* kind);
JOBENGINE_API int core_check_for_eraser_files_necessity(conf_handle* job);
JOBENGINE_API int core_clean_remote_end(conf_handle* job);
JOBENGINE_API int core_clean_remote_general(conf_handle* job);
/* Checks a listed remote job directory name and takes out its job id. */
JOBENGINE_API int get_job_id(conf_handle* job, char* id, size_t size, const char* line);

/* Stage 6: filter and producer parameter files, user-defined lists,
 * ignore lists and the snapshots. */
JOBENGINE_API int core_build_filter_param_files(conf_handle* job);
JOBENGINE_API int convert_filter_for_old_satellite(conf_handle* job);
JOBENGINE_API int build_param_files_for_snapshotters(conf_handle* job);
JOBENGINE_API int create_user_source_list_name(conf_handle* job, char** path);
JOBENGINE_API int make_target_udl(conf_handle* job, char** path);
JOBENGINE_API int sort_and_replace_ignore_file(const char* path, const char* working_mode);
JOBENGINE_API int delete_ignore_files(conf_handle* job);
JOBENGINE_API int core_snapshotters(conf_handle* job);
JOBENGINE_API int build_zlane_snapshotters_command(conf_handle* job, char** command);
JOBENGINE_API int build_zlane_fetch_lists_command(conf_handle* job, char** command);
JOBENGINE_API int core_init_transfer_counters(conf_handle* job);
/* A pass over the snapshots after the run's first: the last pass's
 * transfer state goes, the run's counts stay. */
JOBENGINE_API int core_restart_transfer_pass(conf_handle* job);

/* Stage 7: the comparative snapshot into the picture lists source_action.rpl
 * and target_action.rpl. On failure *stage_value says where a later run
 * resumes: 7 (this stage) or 6 (the snapshots are made again). */
JOBENGINE_API int core_compare_lists(conf_handle* job, int* stage_value);

/* Stage 8: the picture lists into the work lists (on failure *resume_stage
 * is 8, or 6 when the picture lists are unusable), and their removal (or,
 * with intermediate files kept, their renaming with a "_" suffix). */
JOBENGINE_API int core_transform_lists(conf_handle* job, int* resume_stage);
JOBENGINE_API int core_clean_picture_lists(conf_handle* job);
/* Stage 8 of a job that asks for confirmation: the planned actions as
 * source_target_action_out.xml, and the console's answer applied to the
 * picture lists. */
JOBENGINE_API int build_confirmation_xml(conf_handle* job);
JOBENGINE_API int consolidate_confirmation_xml(conf_handle* job);
/* Stages 9 and 13: the target deletions before and after the transfer. */
JOBENGINE_API int core_pre_transfer_deletion(conf_handle* job);
JOBENGINE_API int core_post_transfer_deletion(conf_handle* job);
/* How many target items the run's last deletions could not delete. */
JOBENGINE_API int core_undeleted_target_items(void);
/* How many target items the run's last permission passes could not give
 * their security. */
JOBENGINE_API int core_security_not_set_items(void);
/* After them: the target's directories and links get their source's
 * modification times. Only a configuration failure fails the run. */
JOBENGINE_API int core_keep_tree_times(conf_handle* job);

/* Continuous update: the directory scanner dirwatch beside the engine,
 * spoken to through files of the job directory only. */
JOBENGINE_API int is_real_time_enabled(conf_handle* job);
JOBENGINE_API int is_in_real_time_stage(conf_handle* job);
JOBENGINE_API int start_dir_scanner(conf_handle* job);
JOBENGINE_API int stop_dir_scanner(conf_handle* job);
JOBENGINE_API int is_scanner_alive(conf_handle* job);
/* uid_out holds API_UNIQUE_ID_LENGTH + 1 characters. */
JOBENGINE_API int get_scanner_running_and_pid(conf_handle* job, int* running, char* uid_out);
JOBENGINE_API int should_exit_scanner(conf_handle* job);
JOBENGINE_API int get_updated_lists(int* have_update, conf_handle* job);
JOBENGINE_API int handle_exit_scan(conf_handle* job, int* core_state, int* continue_scanning);
JOBENGINE_API int report_scanner_error(conf_handle* job);
JOBENGINE_API int init_before_snapshotter(conf_handle* job, int leave_stage);
/* The scanner's parameter file (scanner_cf bound to the scanner table), and
 * its variant for satellites before 2.013: the file at path with "_fold"
 * appended, named in *new_path (heap text, freed with free). */
JOBENGINE_API int build_param_files_for_scanner(conf_handle* job, conf_handle* scanner_cf);
JOBENGINE_API int prepare_cf_for_old_scanner(const char* path, char** new_path);

/* Failed-files lists of continuous update. */
JOBENGINE_API int check_tools_for_retry_nack_lists_on_cu(conf_handle* job, int report_warning,
                                                         int stage);
JOBENGINE_API int prepare_nacks_list_and_update_retry_time(conf_handle* job, int stage,
                                                           int* curr_is_sub_list_of_prev);
JOBENGINE_API int handle_retry_of_nacks_list(conf_handle* job, int stage,
                                             int curr_is_sub_list_of_prev, int* have_update);
JOBENGINE_API int delete_nack_lists(conf_handle* job, int stage);
JOBENGINE_API int init_before_retry_nacks_lists(conf_handle* job, int stage);

/* IIS metabase: the reset of its result fields (stage 0, every run) and the
 * check that the job's metabase replication can run (stage 2). */
JOBENGINE_API int core_clean_metabase_fields(conf_handle* job);
JOBENGINE_API int check_tools_for_metabase_replication(conf_handle* job);
/* The element's difference file mb_job_dif.xml in the local job directory,
 * for the transform before the import on the target. */
JOBENGINE_API int build_job_dif_xml_file(conf_handle* job);

/* Transfer sub-stages of jobs between two Windows hosts: shares and
 * alternate data streams (1 also when the job is not such a job). */
JOBENGINE_API int core_copy_shares(conf_handle* job);
JOBENGINE_API int core_handle_ads(conf_handle* job);

/* Stage 0. */
JOBENGINE_API int core_init(conf_handle* job);
JOBENGINE_API int init_transfer_statistics(conf_handle* job);
JOBENGINE_API int init_rb_statistics(conf_handle* job);
JOBENGINE_API int init_local_kill_list(void);
JOBENGINE_API int init_remote_kill_list(conf_handle* job);
JOBENGINE_API int update_remote_kill_list(const char* process_id, int image_type, int kill_mode,
                                          int remove);

/* Stage operations: the stage machine calls every stage through this table.
 * Its entries start as the engine's own functions; an operation whose part
 * of the engine is not built yet fails with its stage's message (error
 * "<name> is not available in this build"). Tests replace entries with
 * doubles. The transfer stage (jobengine/transfer/) fills its entries in
 * run/stage_ops.cpp. */
/* The permission passes: the directories pass before the files gives
 * folders their security but leaves their owner write, so that the files
 * can still go into a folder whose mode takes it away; the directories
 * pass after the files gives them their modes. */
enum {
    JOBENGINE_PASS_DIRECTORIES = 0,
    JOBENGINE_PASS_FILES = 1,
    JOBENGINE_PASS_DIRECTORIES_BEFORE_FILES = 2
};

typedef struct jobengine_stage_ops {
    /* stages 0-5 */
    int (*core_init)(conf_handle* job);
    int (*core_start)(conf_handle* job);
    int (*core_get_remote_info)(conf_handle* job);
    int (*check_dist_platform)(conf_handle* job);
    int (*check_paths)(conf_handle* job);
    int (*check_failover_validity)(conf_handle* job, int product_code);
    int (*convert_remote_info)(conf_handle* job);
    int (*core_make_remote_working)(conf_handle* job);
    int (*core_clean_remote_general)(conf_handle* job);
    int (*core_pre_commands)(conf_handle* job);
    /* snapshots, comparison, confirmation, work lists (stages 6-8) */
    int (*delete_ignore_files)(conf_handle* job);
    int (*core_build_filter_param_files)(conf_handle* job);
    int (*build_param_files_for_snapshotters)(conf_handle* job);
    int (*core_snapshotters)(conf_handle* job);
    int (*core_compare_lists)(conf_handle* job, int* retry_stage);
    int (*build_confirmation_xml)(conf_handle* job);
    int (*consolidate_confirmation_xml)(conf_handle* job);
    int (*core_transform_lists)(conf_handle* job, int* retry_stage);
    int (*core_clean_picture_lists)(conf_handle* job);
    /* deletions (stages 9, 13) */
    int (*core_pre_transfer_deletion)(conf_handle* job);
    int (*core_post_transfer_deletion)(conf_handle* job);
    int (*core_keep_tree_times)(conf_handle* job);
    /* the transfer stage (stage 12) and its qualifiers */
    int (*set_default_qualifiers)(conf_handle* job);
    int (*zlane_interface)(conf_handle* job);
    int (*check_transfer_engine)(conf_handle* job, int* engine);
    int (*core_transfer_2_target)(conf_handle* job, int mode);
    int (*core_security_modify)(conf_handle* job, int which); /* JOBENGINE_PASS_* */
    int (*core_copy_shares)(conf_handle* job);
    int (*core_handle_ads)(conf_handle* job);
    /* transfer agent commands (satellites before 2.002) */
    int (*set_zlane_command)(const char* text);
    void (*set_use_transfer_qualifiers)(int flag);
    void (*set_use_internal_qualifiers)(int flag);
    void (*set_monitor_transfer)(int flag);
    int (*set_log_file_qualifier)(const char* path);
    int (*set_context_file_qualifier)(const char* path);
    int (*execute_zlane_command)(conf_handle* job, const char* agent_cf_name);
    int (*delete_remote_file)(conf_handle* job, const char* name);
    int (*download_file)(conf_handle* job, const char* remote_path, const char* local_path,
                         int flag);
    int (*create_remote_dir)(conf_handle* job, const char* directory);
    int (*general_upload_file)(conf_handle* job, const char* name, int file_type);
    int (*set_snapshot_stage_qualifiers)(conf_handle* job);
    void (*set_use_snapshot_stage_qualifiers)(int flag);
    /* own 1: the job's Remote Dir; 0: every directory of remote_delete_list.rpl */
    int (*delete_remote_dir)(conf_handle* job, int own);
    /* deletions through the transfer agent (satellites before 2.002): the
     * entries of a delete list of the job directory deleted (move 1: moved
     * below the target move root) on the satellite or on the controller */
    int (*delete_remote_list)(conf_handle* job, const char* list_name, int move);
    int (*delete_local_list)(conf_handle* job, const char* list_name, int move);
    /* the same on the satellite through the session (2.002 and later);
     * post 0 before, 1 after the transfer (the deleted_files.log section) */
    int (*cs_delete_remote_list)(conf_handle* job, const char* list_name, int move, int post);
    /* rollback recording */
    int (*check_record_competability)(conf_handle* job);
    int (*check_record_definitions)(conf_handle* job, int* valid);
    int (*rb_is_enabled)(conf_handle* job);
    int (*rb_is_registered)(conf_handle* job, char** details);
    int (*rb_step)(conf_handle* job);
    int (*rb_terminate)(conf_handle* job, int flag);
    int (*rb_unregister)(conf_handle* job, int flag);
    /* IIS metabase */
    int (*check_tools_for_metabase_replication)(conf_handle* job);
    int (*core_metabase_snapshot)(conf_handle* job);
    int (*core_compare_metabase_snapshots)(conf_handle* job);
    int (*core_create_metabase_target)(conf_handle* job);
    int (*core_metabase_transfer)(conf_handle* job);
    int (*core_clean_metabase_fields)(conf_handle* job);
    /* continuous update and failed-files lists */
    int (*is_scanner_alive)(conf_handle* job);
    int (*start_dir_scanner)(conf_handle* job);
    int (*stop_dir_scanner)(conf_handle* job);
    int (*init_before_snapshotter)(conf_handle* job, int restart);
    int (*should_exit_scanner)(conf_handle* job);
    int (*get_updated_lists)(int* have_update, conf_handle* job);
    int (*handle_exit_scan)(conf_handle* job, int* state, int* active);
    int (*report_scanner_error)(conf_handle* job);
    int (*delete_nack_lists)(conf_handle* job, int state);
    int (*init_before_retry_nacks_lists)(conf_handle* job, int state);
    int (*check_tools_for_retry_nack_lists_on_cu)(conf_handle* job, int report_warning, int state);
    int (*prepare_nacks_list_and_update_retry_time)(conf_handle* job, int state, int* retry);
    int (*handle_retry_of_nacks_list)(conf_handle* job, int state, int retry, int* have_update);
    /* the links of a run: the satellite session and the scheduler session
     * (a scheduler session is opened for distribution jobs and at the end
     * of every run to touch the job) */
    nodelink_session* (*get_session)(conf_handle* job);
    void* (*open_scheduler_session)(char* error, size_t error_size);
    void (*touch_job_at_scheduler)(void* session, conf_handle* job);
    void (*free_scheduler_session)(void* session);
    /* the end of a run (stages 15-17) */
    int (*core_post_commands)(conf_handle* job);
    int (*core_clean_remote_end)(conf_handle* job);
    int (*core_check_for_eraser_files_necessity)(conf_handle* job);
} jobengine_stage_ops;

/* The process's table (never NULL). */
JOBENGINE_API jobengine_stage_ops* jobengine_get_stage_ops(void);
/* Forgets the process-wide state of a run (context, report, session, ends
 * of a run, the table), so that tests can run several jobs in one process. */
JOBENGINE_API void jobengine_reset_process_state(void);

#ifdef __cplusplus
}
#endif

#endif
