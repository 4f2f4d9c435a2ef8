/* nodelink: the client library of the connection server.
 *
 * Consoles, the C API, the job engine, the tools and the connection server
 * itself (towards satellites) reach a host's connection server through a
 * session: one TCP connection, optionally under TLS, carrying one request
 * and one answer at a time. Every function returns 1 for success and 0 for
 * failure with the reason on the calling thread's error stack (baselib's
 * errors.h), unless its comment says otherwise. Buffers, texts and lists
 * the library returns are freed with nodelink_free_buffer or the family's
 * own free function. */
#ifndef NODELINK_H
#define NODELINK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NODELINK_API __attribute__((visibility("default")))

struct cv_net_handle;
typedef struct nodelink_session nodelink_session;

/* Sizes of the session's fixed texts (terminator included). */
enum {
    NODELINK_SERVER_NAME_SIZE = 256,
    NODELINK_VERSION_TEXT_SIZE = 256,
    NODELINK_OS_VERSION_SIZE = 255,
    NODELINK_TARGET_DESCRIPTION_SIZE = 20,
    NODELINK_REMOTE_TEMP_DIR_SIZE = 256
};

/* What the server said of itself at connect. */
typedef struct nodelink_version_record {
    char server_name[NODELINK_SERVER_NAME_SIZE];
    int major;
    int minor;
    int update;
    char version_text[NODELINK_VERSION_TEXT_SIZE];
} nodelink_version_record;

/* ---- Session: settings, connect and what the server reported ---------- */

NODELINK_API int nodelink_init(void);
/* A new session of the caller's kind (the logon type); NULL on failure. */
NODELINK_API nodelink_session* nodelink_allocate_session(int application_id);
NODELINK_API int nodelink_set_session_node(nodelink_session* session, const char* node);
NODELINK_API int nodelink_set_session_port(nodelink_session* session, int port);
NODELINK_API int nodelink_set_session_connect_info(nodelink_session* session, const char* node,
                                                   int port);
NODELINK_API int nodelink_set_session_credentials(nodelink_session* session, const char* user,
                                                  const char* password, const char* domain);
NODELINK_API int nodelink_set_session_deployment_mode(nodelink_session* session, int flag,
                                                      const char* deployment_user,
                                                      const char* deployment_domain);
NODELINK_API int nodelink_set_session_temp_dir(nodelink_session* session, const char* directory);
NODELINK_API int nodelink_set_session_remote_temp_dir(nodelink_session* session,
                                                      const char* directory);
NODELINK_API int nodelink_set_session_send_timeout(nodelink_session* session, int seconds);
NODELINK_API int nodelink_set_session_recv_timeout(nodelink_session* session, int seconds);
NODELINK_API int nodelink_set_session_connect_timeout(nodelink_session* session, int seconds);
NODELINK_API int nodelink_set_session_use_ssl(nodelink_session* session, int use_ssl);
/* Fills the TLS settings from the arguments and the SSL configuration
 * file of the session's application id; `unused` is ignored. */
NODELINK_API int nodelink_set_session_ssl(nodelink_session* session, int use_ssl, int unused,
                                          const char* certificate_file,
                                          const char* private_key_file,
                                          const char* encoded_key_password, const char* ca_path,
                                          const char* ca_file, const char* cipher_list);
NODELINK_API int nodelink_set_target_description(nodelink_session* session,
                                                 const char* description);
NODELINK_API int nodelink_set_controller_srv_ssl_password(nodelink_session* session,
                                                          const char* pass_phrase);
NODELINK_API int nodelink_set_controller_client_ssl_password(nodelink_session* session,
                                                             const char* pass_phrase);
NODELINK_API int nodelink_set_satellite_srv_ssl_password(nodelink_session* session,
                                                         const char* pass_phrase);
NODELINK_API int nodelink_set_console_client_ssl_password(nodelink_session* session,
                                                          const char* pass_phrase);

NODELINK_API int nodelink_connect(nodelink_session* session);
/* Stores the first key pass phrase set on the server (before any logon). */
NODELINK_API int nodelink_save_ssl_pass_data(nodelink_session* session);
NODELINK_API int nodelink_disconnect(nodelink_session* session);
/* 1 while the connection is alive, else 0. */
NODELINK_API int nodelink_session_connected(nodelink_session* session);
/* The connection settings of a session as its setters left them. The
 * texts point into the session and stay valid until the next setter call
 * or the free; a text never set is NULL. The password is the session's
 * secret: a caller copies it only into a store that enciphers it. */
typedef struct nodelink_session_settings {
    const char* node;
    int port;
    const char* user;
    const char* password;
    const char* domain;
    int use_ssl;
    int connect_timeout;
    int send_timeout;
    int recv_timeout;
} nodelink_session_settings;
NODELINK_API int nodelink_get_session_settings(nodelink_session* session,
                                               nodelink_session_settings* settings);
/* Free in this order, after nodelink_disconnect. */
NODELINK_API int nodelink_free_session(nodelink_session* session);
NODELINK_API int nodelink_free_session_handle(nodelink_session* session);

NODELINK_API const char* nodelink_get_session_controller(nodelink_session* session);
NODELINK_API struct cv_net_handle* nodelink_get_net_session(nodelink_session* session);
/* major + minor / 1000, as the server reported them at connect. */
NODELINK_API int nodelink_get_remote_version(nodelink_session* session, double* version);
NODELINK_API int nodelink_get_controller_version(nodelink_session* session,
                                                 nodelink_version_record* record);
NODELINK_API const char* nodelink_get_os_version_string(nodelink_session* session);
/* These three answer 1 or 0. */
NODELINK_API int nodelink_is_controller_unix(nodelink_session* session);
NODELINK_API int nodelink_is_controller_windows(nodelink_session* session);
NODELINK_API int nodelink_is_administrator(nodelink_session* session);

/* ---- Buffers the library returns ----------------------------------------- */

NODELINK_API void nodelink_free_buffer(void* buffer);
NODELINK_API void nodelink_free_object_buf(void* buffer);

/* ---- Remote files, directories and inquiry ------------------------------- */

NODELINK_API int nodelink_get_file(nodelink_session* session, const char* remote_file,
                                   const char* local_file, int transfer_type);
NODELINK_API int nodelink_get_satellite_file(nodelink_session* session,
                                             nodelink_session* satellite_session,
                                             const char* remote_file, const char* local_file,
                                             int transfer_type);
NODELINK_API int nodelink_get_file_in_place(nodelink_session* session, const char* remote_file,
                                            const char* local_file, int transfer_type);
NODELINK_API int nodelink_get_active_file(nodelink_session* session, const char* remote_file,
                                          const char* local_file, int transfer_type, int timeout);
NODELINK_API int nodelink_put_file(nodelink_session* session, const char* local_file,
                                   const char* remote_file, int transfer_type);
NODELINK_API int nodelink_put_buffer_as_file(nodelink_session* session, const void* buffer,
                                             int size, const char* remote_file, int transfer_type);
NODELINK_API int nodelink_put_file_in_place(nodelink_session* session, const char* local_file,
                                            const char* remote_file, int transfer_type);
NODELINK_API int nodelink_delete_file(nodelink_session* session, const char* remote_file);
NODELINK_API int nodelink_rename_file(nodelink_session* session, const char* old_name,
                                      const char* new_name);
NODELINK_API int nodelink_file_exist(nodelink_session* session, const char* remote_file,
                                     int* exists);
/* mask: 1 keep the owner's user id, 2 its group id, 4 set the protection. */
NODELINK_API int nodelink_mkdir(nodelink_session* session, const char* directory, int protection,
                                int uid, int gid, int mask);
NODELINK_API int nodelink_rmdir(nodelink_session* session, const char* directory);
NODELINK_API int nodelink_copy_dir(nodelink_session* session, const char* from_path,
                                   const char* to_path, int recursive);
NODELINK_API int nodelink_mkdir_list(nodelink_session* session, const char* list_file,
                                     int protection, int uid, int gid, int mask,
                                     const char* local_status_log);
NODELINK_API int nodelink_delete_file_list(nodelink_session* session, const char* list_file,
                                           const char* local_status_log, const char* remote_report);
NODELINK_API int nodelink_correct_file(nodelink_session* session, const char* local_file,
                                       const char* remote_file, const char* final_remote_file,
                                       uint32_t checksum, int block_size, int block_count,
                                       const uint32_t* block_offsets, uint32_t nt_time_low,
                                       uint32_t nt_time_high, uint32_t modification_time,
                                       int* checksum_matches);
NODELINK_API int nodelink_inquire(nodelink_session* session, const char* request_file,
                                  const char* local_result);
NODELINK_API int nodelink_get_remote_job_dirs(nodelink_session* session, const char* local_file);
/* The received description's local name goes to target_fn (size bytes). */
NODELINK_API int nodelink_browse_iis_metabase(nodelink_session* session, char* target_fn, int size);
NODELINK_API int nodelink_browse_satellite_iis_metabase(nodelink_session* session,
                                                        nodelink_session* satellite_session,
                                                        char* target_fn, int size);
NODELINK_API int nodelink_is_allowing_iis_metabase(nodelink_session* session, int* allowed);
NODELINK_API int nodelink_is_allowing_satellite_iis_metabase(nodelink_session* session,
                                                             nodelink_session* satellite_session,
                                                             int* allowed);

/* ---- Remote execution, processes, internal functions ---------------------- */

/* An environment variable of a remote run; a NULL value is sent empty. */
typedef struct nodelink_env_var {
    const char* name;
    const char* value;
} nodelink_env_var;

/* Kinds of internal-function parameters. */
enum {
    NODELINK_PARAM_END = 0,
    NODELINK_PARAM_INT = 1,    /* value points to an int */
    NODELINK_PARAM_BUFFER = 2, /* value holds size bytes */
    NODELINK_PARAM_STRING = 3, /* value is a text; a result text fits size bytes */
    NODELINK_PARAM_FILE = 4    /* value names a local file sent along */
};

NODELINK_API int nodelink_execute(nodelink_session* session, const char* image,
                                  const char* parameters, int synchronous, const char* remote_log,
                                  const char* local_log);
NODELINK_API int nodelink_execute_general(nodelink_session* session, const char* image,
                                          const char* parameters, const nodelink_env_var* variables,
                                          int variable_count, int synchronous,
                                          const char* remote_log, const char* local_log,
                                          int remove_remote_log, const char* command,
                                          const char* working_dir, int kill_list_indication,
                                          int timeout);
/* *unique_id (asynchronous runs) is freed with nodelink_free_buffer. */
NODELINK_API int nodelink_execute_internal_image(nodelink_session* session, int image_code,
                                                 const char* parameters, int synchronous,
                                                 const char* remote_log, const char* local_log,
                                                 char** unique_id);
NODELINK_API int nodelink_check_vx_async_execute(nodelink_session* session, const char* unique_id,
                                                 int image_code, const char* exit_file, int* state,
                                                 int* exit_status, char** exit_message);
NODELINK_API int nodelink_kill_vx_async_execute(nodelink_session* session, const char* unique_id,
                                                int image_code, int kill_mode, int* state);
/* Kills what remote_kill_list.cf of the job directory names. */
NODELINK_API int nodelink_kill_vx_async_by_list(int application_id, const char* job_dir);
NODELINK_API int nodelink_create_mc_process(nodelink_session* session, int process_kind,
                                            const char* process_file, const char* working_dir,
                                            char** unique_id);
NODELINK_API int nodelink_kill_mc_process(nodelink_session* session, const char* unique_id);
NODELINK_API int nodelink_check_mc_process(nodelink_session* session, const char* unique_id,
                                           const char* process_dir, int* state, int* exit_status,
                                           char** exit_message);
NODELINK_API int nodelink_create_vxdf_process(nodelink_session* session, const char* process_file,
                                              const char* name, char** unique_id);
NODELINK_API int nodelink_check_vxdf_process(nodelink_session* session, const char* unique_id,
                                             const char* process_dir, int* exit_status,
                                             char** exit_message);
/* Gives the directories and links of a list file (made with
 * vx::tree_times::write_list) their modification times below remote_root,
 * without following links; kept and failed receive the counts. 0 when the
 * node could not run it (a node of an older version does not know it). */
NODELINK_API int nodelink_keep_tree_times(nodelink_session* session, const char* remote_root,
                                          const char* list_file, int* kept, int* failed);
/* The other way: the node lists the times of remote_root (and, with
 * recurse non-zero, of the directories and links below it; with 3, its
 * links to directories entered as directories) into remote_list, which
 * is fetched to local_list and removed. */
NODELINK_API int nodelink_list_tree_times(nodelink_session* session, const char* remote_root,
                                          int recurse, const char* remote_list,
                                          const char* local_list);
/* Up to seven (type, value, size) triples, ending at the first type 0;
 * results come back through the values. */
NODELINK_API int nodelink_run_internal_function(nodelink_session* session, int function_number,
                                                int type1, void* value1, int size1, int type2,
                                                void* value2, int size2, int type3, void* value3,
                                                int size3, int type4, void* value4, int size4,
                                                int type5, void* value5, int size5, int type6,
                                                void* value6, int size6, int type7, void* value7,
                                                int size7);

/* ---- Security, permissions, registry ---------------------------------------- */

NODELINK_API int nodelink_set_security(nodelink_session* session, const char* remote_file,
                                       const void* security, int size);
/* *security is freed with cv_free (baselib). */
NODELINK_API int nodelink_get_security(nodelink_session* session, const char* remote_file,
                                       const char* information, void** security, int* size);
NODELINK_API int nodelink_get_unix_security(nodelink_session* session, const char* remote_file,
                                            int translate_uid, int translate_gid, int mode_bit_mask,
                                            int links_to_files, int links_to_dirs,
                                            const char* ext_attr_names, void** security, int* size);
NODELINK_API int nodelink_set_permisions_from_list(nodelink_session* session, const char* list_file,
                                                   const char* remote_list_name,
                                                   const char* source_root, const char* target_root,
                                                   int mode);
/* The value goes to value (size bytes); a longer one fails the call. */
NODELINK_API int nodelink_get_reg_key_value(nodelink_session* session, const char* key, char* value,
                                            int size, int user_mode);
NODELINK_API int nodelink_set_reg_key_value(nodelink_session* session, const char* key_name,
                                            const char* data_name, const char* value);
NODELINK_API int nodelink_do_nothing_for_debug(nodelink_session* session, const void* buffer,
                                               int size);

/* ---- Jobs: submission, control, previews and confirmation ----------------- */

enum {
    NODELINK_JOB_ID_SIZE = 52,     /* job and control ids, terminator included */
    NODELINK_SPRD_ID_SIZE = 50,    /* ids of aborted edge jobs */
    NODELINK_FILE_NAME_SIZE = 1024 /* local file names handed to the caller */
};

/* One entry of a control table. Ids and names that do not fit their
 * buffers fail the call; nothing is cut. */
typedef struct control_req {
    char job_id[NODELINK_JOB_ID_SIZE]; /* the control id in a returned table */
    int operation;                     /* the scheduler's control operation */
    char* parameters;                  /* or NULL */
    int result;
    int error_code;
    char* error_message; /* set by the library, freed with the table */
    char* group;         /* or NULL */
} control_req;

/* job_id buffers hold NODELINK_JOB_ID_SIZE bytes. */
NODELINK_API int nodelink_submit(nodelink_session* session, const void* job_buffer, int size,
                                 char* job_id, const char* user_list_file);
NODELINK_API int nodelink_resubmit(nodelink_session* session, char* job_id, const void* job_buffer,
                                   int size, const char* user_list_file);
NODELINK_API int nodelink_update(nodelink_session* session, char* job_id, const void* job_buffer,
                                 int size, const char* user_list_file);
NODELINK_API int nodelink_rollback_submit(nodelink_session* session, const void* job_buffer,
                                          int size, char* job_id, const char* user_list_file);
/* Distribution submits send every file of the directory, which is removed
 * after a successful submission. */
NODELINK_API int nodelink_sprd_submit(nodelink_session* session, const char* submit_dir,
                                      char* job_id, const char* udl_file);
NODELINK_API int nodelink_sprd_resubmit(nodelink_session* session, const char* submit_dir,
                                        const char* job_id, char* new_job_id, const char* udl_file);
NODELINK_API int nodelink_submit_sprd_rollback(nodelink_session* session, const char* submit_dir,
                                               char* job_id, const char* udl_file);
NODELINK_API int nodelink_control(nodelink_session* session, control_req** table, int count);
/* *result: a new table of the affected jobs (NULL for none), freed with
 * nodelink_free_control_request_table. */
NODELINK_API int nodelink_sprd_control(nodelink_session* session, control_req** table, int count,
                                       int scope, int* affected, control_req*** result);
NODELINK_API int nodelink_free_control_request_table(control_req** table, int count);
/* *ids: count slots of NODELINK_SPRD_ID_SIZE bytes (nodelink_free_buffer). */
NODELINK_API int nodelink_sprd_abort(nodelink_session* session, const char* distribution_id,
                                     int* count, char** ids);
/* *buffer: the job file, length + 1 bytes, terminated (nodelink_free_buffer). */
NODELINK_API int nodelink_get_job(nodelink_session* session, int level, const char* job_id,
                                  char** buffer, int* length);
/* *files: the edge details received, *file_count of them (null-terminated);
 * fewer than the distribution's edges when some are not gathered yet. */
NODELINK_API int nodelink_get_sprd_job(nodelink_session* session, int level, const char* job_id,
                                       char** job_buffer, int* job_length, char** node_sections,
                                       int* node_length, char*** files, int* file_count);
NODELINK_API int nodelink_free_sprd_job(char* job_buffer, char* node_sections, char** files,
                                        int file_count);
/* file_name and the other name buffers hold NODELINK_FILE_NAME_SIZE bytes. */
NODELINK_API int nodelink_get_job_report(nodelink_session* session, const char* job_id,
                                         const char* report_kind, char* file_name);
NODELINK_API int nodelink_get_job_dirname(nodelink_session* session, const char* job_id,
                                          char* dir_name);
NODELINK_API int nodelink_scheduler_connected(nodelink_session* session, int* connected);
NODELINK_API int nodelink_get_preview_lists(nodelink_session* session, const char* job_id,
                                            char* source_actions, char* target_actions, int xml);
NODELINK_API int nodelink_confirm_operation(nodelink_session* session, const char* job_id,
                                            const char* source_actions, const char* target_actions,
                                            int confirm, int xml);
NODELINK_API int nodelink_get_preview_mc_list(nodelink_session* session, const char* job_id,
                                              char* preview_file, int xml);
NODELINK_API int nodelink_confirm_mc_preview_operation(nodelink_session* session,
                                                       const char* job_id, const char* preview_file,
                                                       int confirm, int xml);

/* ---- Job queries and the job cache ---------------------------------------- */

typedef struct query_definition query_definition;
typedef struct query_context query_context;

NODELINK_API query_definition* nodelink_init_qd(void);
NODELINK_API int nodelink_add_section_to_qd(query_definition* qd, const char* section);
/* The key id is looked up in the scheduler's query fields, then in the job
 * file's keys. */
NODELINK_API int nodelink_add_item_to_qd(query_definition* qd, int key_id, const char* value);
NODELINK_API int nodelink_remove_item_from_qd(query_definition* qd, int key_id);
NODELINK_API int nodelink_free_qd(query_definition* qd);
/* Sends the query and merges the answer into the definition's cache;
 * NULL on failure. */
NODELINK_API query_context* nodelink_init_query(nodelink_session* session, int level,
                                                query_definition* qd, int* server_time,
                                                int* minutes_from_gmt, int* daylight_saving);
/* The next cached job; 0 with "no more jobs" after the last. The buffers
 * belong to the cache; job_id holds NODELINK_JOB_ID_SIZE bytes. */
NODELINK_API int nodelink_query_next_job(query_context* context, char** job_info,
                                         int* job_info_length, char** sched_info,
                                         int* sched_info_length, int* changed, char* job_id);
NODELINK_API int nodelink_restart_query(query_context* context);
/* The number of jobs the answer that opened the context carried. */
NODELINK_API int nodelink_get_query_job_count(query_context* context, int* count);
NODELINK_API int nodelink_close_query(query_context* context);
/* *ids: a NULL-terminated array of job ids (nodelink_free_jobs_list). */
NODELINK_API int nodelink_get_jobs_list(nodelink_session* session, int level, query_definition* qd,
                                        char*** ids);
NODELINK_API int nodelink_free_jobs_list(char** ids);

/* ---- Host information -------------------------------------------------------- */

/* The drive arrays callers pass hold NODELINK_MAX_DRIVES entries: one per
 * drive letter; further drives are left out. */
enum { NODELINK_MAX_DRIVES = 26, NODELINK_TREE_SIZE_TEXT = 64 };

typedef struct nodelink_drive {
    int kind; /* the operating system's drive type */
    char* name;
    char* fs_type;     /* or NULL */
    char* volume_name; /* or NULL */
} nodelink_drive;

typedef struct nodelink_tree_entry {
    int level; /* from 1 below the root */
    int kind;  /* 0 directory, 1 file, 2 linked directory, 3 linked file */
    char* name;
    char size[NODELINK_TREE_SIZE_TEXT];
    int modification_time;
    int has_children;
} nodelink_tree_entry;

NODELINK_API int nodelink_get_controller_drives_ex(nodelink_session* session, int mask,
                                                   nodelink_drive* drives, int* count);
NODELINK_API int nodelink_get_controller_drives(nodelink_session* session, nodelink_drive* drives,
                                                int* count);
NODELINK_API int nodelink_get_satellite_drives_ex(nodelink_session* session,
                                                  nodelink_session* satellite_session, int mask,
                                                  nodelink_drive* drives, int* count);
NODELINK_API int nodelink_get_satellite_drives(nodelink_session* session,
                                               nodelink_session* satellite_session,
                                               nodelink_drive* drives, int* count);
NODELINK_API int nodelink_free_drives_array(nodelink_drive* drives, int count);
/* *entries: a new array of *count entries (NULL for none). */
NODELINK_API int nodelink_get_controller_tree(nodelink_session* session, const char* root,
                                              int levels, int file_kind, int follow_links,
                                              int more_attributes, nodelink_tree_entry** entries,
                                              int* count);
NODELINK_API int nodelink_get_satellite_tree(nodelink_session* session,
                                             nodelink_session* satellite_session, const char* root,
                                             int levels, int file_kind, int follow_links,
                                             int more_attributes, nodelink_tree_entry** entries,
                                             int* count);
NODELINK_API int nodelink_free_controller_tree(nodelink_tree_entry** entries, int count);
/* *names: the names of the host's hosts file in file order, a new
 * NULL-terminated array of *count heap strings; freed with the matching
 * free call. */
NODELINK_API int nodelink_get_host_list(nodelink_session* session, char*** names, int* count);
NODELINK_API int nodelink_free_host_list(char** names, int count);
NODELINK_API int nodelink_get_licensed_satellite_list(nodelink_session* session, char*** names,
                                                      int* count);
NODELINK_API int nodelink_free_licensed_satellite_list(char** names, int count);
NODELINK_API int nodelink_get_satellite_version(nodelink_session* session,
                                                nodelink_session* satellite_session,
                                                double* version);
NODELINK_API int nodelink_get_satellite_info(nodelink_session* session,
                                             nodelink_session* satellite_session, char** buffer,
                                             int* length);
NODELINK_API int nodelink_get_controller_time(nodelink_session* session, int* time,
                                              int* minutes_from_gmt, int* daylight_saving);
NODELINK_API int nodelink_set_manage_info(nodelink_session* session, int version,
                                          const void* buffer, int length);
NODELINK_API int nodelink_get_manage_info(nodelink_session* session, int* version, char** buffer,
                                          int* length);
/* *values: count doubles (nodelink_free_buffer); -1.0 from the first value
 * that cannot be read. */
NODELINK_API int nodelink_query_perform_data(nodelink_session* session, const char* counter_path,
                                             int* lower, int* upper, double** values, int* count);
/* The lists are string lists of baselib (ml_free). */
NODELINK_API int nodelink_get_perform_logs(nodelink_session* session, char*** logs,
                                           char*** descriptions, char*** scales);
NODELINK_API int nodelink_get_perform_cnts_insts(nodelink_session* session, const char* object,
                                                 char*** counters, char*** instances);
NODELINK_API int nodelink_get_perform_objs(nodelink_session* session, char*** objects);

/* ---- Stored objects and containers ------------------------------------------- */

/* Object types, one bit each. */
enum {
    VX_TEMPLATE_USER_SPECIFIC = 0x1,
    VX_PREFERENCES_USER_SPECIFIC = 0x2,
    VX_DEFAULTS_USER_SPECIFIC = 0x4,
    VX_CONTAINER_USER_SPECIFIC = 0x8,
    VX_TEMPLATE_COMMON = 0x10,
    VX_PREFERENCES_COMMON = 0x20,
    VX_DEFAULTS_COMMON = 0x40,
    VX_CONTAINER_COMMON = 0x80,
    VX_TEMPLATE_LOCAL = 0x100,
    VX_PREFERENCES_LOCAL = 0x200,
    VX_DEFAULTS_LOCAL = 0x400,
    VX_CONTAINER_LOCAL = 0x800,
    VX_ROLLBACK_DEFAULTS_LOCAL = 0x10000,
    VX_ROLLBACK_DEFAULTS_COMMON = 0x20000,
    VX_ROLLBACK_DEFAULTS_USER_SPECIFIC = 0x40000,
    VX_CORE_DEFAULTS_LOCAL = 0x80000,
    VX_J5_TEMPLATE_USER_SPECIFIC = 0x100000,
    VX_J5_PREFERENCES_USER_SPECIFIC = 0x200000,
    VX_J5_DEFAULTS_USER_SPECIFIC = 0x400000,
    VX_J5_CONTAINER_USER_SPECIFIC = 0x800000,
    VX_J5_TEMPLATE_COMMON = 0x1000000,
    VX_J5_PREFERENCES_COMMON = 0x2000000,
    VX_J5_DEFAULTS_COMMON = 0x4000000,
    VX_J5_CONTAINER_COMMON = 0x8000000,
    VX_J5_TEMPLATE_LOCAL = 0x10000000,
    VX_J5_PREFERENCES_LOCAL = 0x20000000,
    VX_J5_DEFAULTS_LOCAL = 0x40000000,
    VX_J5_CONTAINER_LOCAL = (int)0x80000000u
};

/* Actions of nodelink_update_container. */
enum { VX_UPDATE = 0, VX_RENAME = 1, VX_COPY = 2 };

enum { NODELINK_CONTAINER_DIR_SIZE = 255 };

typedef struct nodelink_object_request {
    uint32_t object_type;
    const char* object_name; /* one path component, or NULL */
} nodelink_object_request;

/* Records of the enumerations, each one block freed with
 * nodelink_free_buffer (the object's name belongs to the enumeration). */
typedef struct nodelink_stored_object {
    uint32_t object_type;
    const char* object_name;
} nodelink_stored_object;

typedef struct nodelink_stored_container {
    uint32_t object_type;
    char* name;
    char* description;
    int jobs_count;
} nodelink_stored_container;

typedef struct stored_object_search_context stored_object_search_context;

NODELINK_API int nodelink_store_object_ex(nodelink_session* session,
                                          const nodelink_object_request* request,
                                          const char* buffer, int size, int application_flags);
NODELINK_API int nodelink_store_object(nodelink_session* session,
                                       const nodelink_object_request* request, const char* buffer,
                                       int size);
/* *buffer: a new buffer of *size bytes (nodelink_free_object_buf). */
NODELINK_API int nodelink_retrieve_object_ex(nodelink_session* session,
                                             const nodelink_object_request* request, char** buffer,
                                             int* size, int application_flags);
NODELINK_API int nodelink_retrieve_object(nodelink_session* session,
                                          const nodelink_object_request* request, char** buffer,
                                          int* size);
/* Settings a console keeps of its own beside its stored objects (the
 * organizer's host defaults): a configuration text, one value `name` of the
 * account's own registry root, where its preferences and job defaults are
 * kept too. Only a text the configuration reader takes is kept. Retrieving
 * gives 0, with the error stack as it was, when the account has kept none;
 * *buffer is then NULL, else a new buffer (nodelink_free_object_buf). */
NODELINK_API int nodelink_store_account_settings(const char* name, const char* buffer, int size);
NODELINK_API int nodelink_retrieve_account_settings(const char* name, char** buffer, int* size);
NODELINK_API int nodelink_delete_object_ex(nodelink_session* session,
                                           const nodelink_object_request* request,
                                           int application_flags);
NODELINK_API int nodelink_delete_object(nodelink_session* session,
                                        const nodelink_object_request* request);
NODELINK_API stored_object_search_context* nodelink_init_stored_object_enum_ex(
    nodelink_session* session, uint32_t type_mask, int application_flags);
NODELINK_API stored_object_search_context* nodelink_init_stored_object_enum(
    nodelink_session* session, uint32_t type_mask);
/* NULL after the last. */
NODELINK_API nodelink_stored_object* nodelink_get_next_stored_object(
    stored_object_search_context* context);
NODELINK_API int nodelink_restart_stored_object_enum(stored_object_search_context* context);
NODELINK_API int nodelink_close_stored_object_enum(stored_object_search_context* context);
NODELINK_API int nodelink_is_container(nodelink_session* session,
                                       const nodelink_object_request* request, int* exists);
/* local_dir holds NODELINK_CONTAINER_DIR_SIZE bytes. */
NODELINK_API int nodelink_retrieve_container(nodelink_session* session,
                                             const nodelink_object_request* request,
                                             char* local_dir);
NODELINK_API int nodelink_store_container(nodelink_session* session,
                                          const nodelink_object_request* request,
                                          const char* source_dir);
NODELINK_API int nodelink_store_copy_container(nodelink_session* session,
                                               const nodelink_object_request* request,
                                               const char* source_dir, int local);
NODELINK_API int nodelink_delete_container(nodelink_session* session,
                                           const nodelink_object_request* request);
NODELINK_API int nodelink_update_container(nodelink_session* session, int action,
                                           const nodelink_object_request* request,
                                           const nodelink_object_request* target,
                                           const char* temp_dir);
NODELINK_API stored_object_search_context* nodelink_init_stored_container_enum(
    nodelink_session* session, uint32_t type_mask);
NODELINK_API nodelink_stored_container* nodelink_get_next_stored_container(
    stored_object_search_context* context);
NODELINK_API int nodelink_restart_stored_container_enum(stored_object_search_context* context);
NODELINK_API int nodelink_close_stored_container_enum(stored_object_search_context* context);

#ifdef __cplusplus
}
#endif

#endif
