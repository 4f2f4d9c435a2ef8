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

#ifdef __cplusplus
}
#endif

#endif
