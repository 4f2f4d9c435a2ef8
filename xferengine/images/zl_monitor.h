// Transfer monitoring through the outside library mon_api: the operation
// stream of the command side and the server stream of the daemon side.
#pragma once

namespace zl {

// Application types.
enum { kMonJob = 1, kMonDaemon = 16, kMonOperation = 32 };

int load_and_map_api_mon_dll(int application);
int zl_monitor_release_handle(int application);
int zl_mon_get_monitor_flag();
void zl_mon_set_monitor_flag(int flag);
int zl_mon_get_daemon_monitoring_flag();
void zl_mon_set_daemon_monitoring_flag(int flag);
int zl_mon_get_operation_uid();
int zl_mon_get_second_indication();
int zl_mon_get_new_uid();
int zl_mon_get_user_master_uid(const char* user, int* created);
int zl_mon_add_uid_to_command(int uid);

// The operation stream.
int zl_mon_operation_start(int recover_status);
int zl_mon_operation_end(int short_status, const char* message, int full_status, int outcome);
int zl_mon_send_log_file_name_message(const char* name);
int zl_mon_transfer_end(int copied, int identical, int failed);
int zl_mon_command(int local, const char* command, const char* log_file, int is_command, int failed,
                   int completed);
int zl_mon_file_start(const char* source, const char* target, const char* size);
int zl_mon_file_end(const char* source);
int zl_mon_packet_sent(int number, int percent, int uncompressed, int compressed, double ratio);
int zl_mon_report_scheduler_job_sub(const char* job);
int zl_mon_client_msg(const char* text);

// The server stream.
void load_login_msg_st(const char* unique_id, const char* remote_system, const char* remote_user,
                       const char* remote_address, const char* remote_node, const char* local_user,
                       const char* details);
void load_short_msg_st(const char* unique_id, const char* details);
void load_trans_msg_st(const char* unique_id, const char* file_name, const char* details);
int daemon_fs_mon_server(int event, const char* caller);
int zl_mon_server_msg(const char* text, int failed);

// Releases the thread's handles and texts (the end of a run).
void zl_mon_end_run();

}  // namespace zl
