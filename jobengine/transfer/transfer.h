// The transfer stage of the job engine: transfer-engine command lines, the
// transfer agent runs, operations on the target (through single agent
// commands or the client session), the stream split, stream monitoring and
// accounting, stream list transfers on both engines and their recovery,
// the properties report and the stage itself.
//
// Every transfer-engine command is one "zlane" line run by one xferagent
// process. The agent takes its input in environment variables and leaves
// its results in files of the local job directory: its result file
// (trans_cf layout), its acknowledgement lists and its standard output. The
// state here is process-wide and used from the engine's one thread.
#pragma once

#include <baselib.h>

#include <cstddef>
#include <string>
#include <vector>

#include "jobengine.h"

extern "C" {

/* Command lines: one line at a time, assembled by the agent runners. */
JOBENGINE_API int set_zlane_command(const char* text);
JOBENGINE_API int create_zlane_command(void);
JOBENGINE_API int set_default_qualifiers(conf_handle* job);
JOBENGINE_API int set_transfer_stage_qualifiers(conf_handle* job);
JOBENGINE_API int set_snapshot_stage_qualifiers(conf_handle* job);
JOBENGINE_API void set_monitor_transfer(int flag);
JOBENGINE_API void set_use_transfer_qualifiers(int flag);
JOBENGINE_API void set_use_internal_qualifiers(int flag);
JOBENGINE_API void set_use_snapshot_qualifiers(int flag);
JOBENGINE_API int set_log_file_qualifier(const char* path);
JOBENGINE_API int set_context_file_qualifier(const char* path);
JOBENGINE_API int adjust_command_buffer(char** buffer, int* capacity, const char* text);
/* One line of at most 7999 characters into an 8000-character buffer. */
JOBENGINE_API int read_list_line(char* line, int* end_of_file, FILE* list);
/* The engine's cipher name of a configured one, or NULL. */
JOBENGINE_API const char* get_zlane_cipher_name(const char* name);
JOBENGINE_API int init_ssl_qualifiers(void);
/* The line being built (for tests), NULL when none. */
JOBENGINE_API const char* get_zlane_command(void);

/* Transfer agent runs. */
JOBENGINE_API int execute_zlane_command(conf_handle* job, const char* result_name);
JOBENGINE_API int execute_zlane_stream_command(conf_handle* job, GAhandle handle, int stream,
                                               const char* log_path, int streams);
JOBENGINE_API int execute_zlane_recover_command(conf_handle* job, GAhandle handle, int stream,
                                                const char* stream_cf, int streams);
JOBENGINE_API int read_back_conf_file(conf_handle* job, const char* path);
JOBENGINE_API int create_zlane_command_for_recovery(void);

/* Target operations through single agent commands (satellites before
 * 2.002); each waits for its agent and leaves "Last_MSG" for its caller. */
JOBENGINE_API int create_remote_dir(conf_handle* job, const char* path);
JOBENGINE_API int delete_remote_file(conf_handle* job, const char* path);
JOBENGINE_API int delete_remote_list(conf_handle* job, const char* list_name, int move);
JOBENGINE_API int delete_local_list(conf_handle* job, const char* list_name, int move);
JOBENGINE_API int delete_remote_dir_with_agent(conf_handle* job, int single);
JOBENGINE_API int upload_file(conf_handle* job, const char* file_name, int binary);
JOBENGINE_API int download_file(conf_handle* job, const char* remote_path, const char* local_path,
                                int binary);

/* Target operations that choose their way by the satellite's version, and
 * the client session's ways (2.002 and later). */
JOBENGINE_API int create_directory(conf_handle* job, const char* path, int remote);
JOBENGINE_API int delete_remote_dir(conf_handle* job, int single);
JOBENGINE_API int general_upload_file(conf_handle* job, const char* file_name, int binary);
JOBENGINE_API int cs_upload_file(conf_handle* job, const char* file_name, int binary);
JOBENGINE_API int cs_download_file(conf_handle* job, const char* remote_path,
                                   const char* local_path, int binary);
JOBENGINE_API int download_from_remote_list(conf_handle* job, const char* list_name,
                                            const char* recursion_base, const char* target_dir,
                                            int append_log, int engine);
JOBENGINE_API int remove_stream_lock_files(int count);
/* Deletions on the satellite through the session, reported in
 * deleted_files.log; move 1 moves the entries under "Target move root". */
JOBENGINE_API int cs_delete_remote_list(conf_handle* job, const char* list_name, int move,
                                        int post);
JOBENGINE_API int cs_delete_remote_dir(conf_handle* job, int whole);

/* The stream split and the per-stream fields. */
JOBENGINE_API int split_transfer_list(conf_handle* job, const char* list_name);
JOBENGINE_API int init_cf_fields(conf_handle* job, int streams);
JOBENGINE_API int save_last_streams_info(conf_handle* job);
JOBENGINE_API int set_accumulative_number_of_files_to_transfer(conf_handle* job, const int* counts,
                                                               int streams);
/* Stream n's list: the list itself with one stream, else
 * "<n>_source_transfer.rpl" (valid until the next call). */
JOBENGINE_API const char* get_stream_list_name(conf_handle* job, const char* list_name, int stream);

/* Stream monitoring and accounting. */
JOBENGINE_API int monitor_transfer_streams(conf_handle* job, int streams, int* status);
JOBENGINE_API int update_conf_file(conf_handle* job, int streams);
JOBENGINE_API int clean_streams_configs(conf_handle* job, int streams);
JOBENGINE_API void kill_transfer_streams(int streams);
JOBENGINE_API int should_disconnect_session_to_sat(conf_handle* job, int* drop);
JOBENGINE_API int is_hold_requested_by_monitor(void);
JOBENGINE_API int is_sync_requested_by_monitor(void);

/* List transfers on the two engines, their dispatchers and recoveries. */
JOBENGINE_API int upload_list_with_zlane(conf_handle* job, const char* list_name,
                                         const char* recursion_base, const char* target_dir,
                                         int append_log);
JOBENGINE_API int download_list_with_zlane(conf_handle* job, const char* list_name,
                                           const char* recursion_base, const char* target_dir,
                                           int append_log);
JOBENGINE_API int upload_from_list(conf_handle* job, const char* list_name,
                                   const char* recursion_base, const char* target_dir,
                                   int append_log, int engine);
JOBENGINE_API int transfer_list_with_express(conf_handle* job, const char* list_name);
JOBENGINE_API int prepare_express_cf(conf_handle* job, conf_handle* parameters);
JOBENGINE_API int recover_zlane_operation(conf_handle* job);
JOBENGINE_API int recover_express_operation(conf_handle* job, const char* list_name);

/* The stage. */
JOBENGINE_API int core_transfer_2_target(conf_handle* job, int list_type);
JOBENGINE_API int zlane_interface(conf_handle* job);
JOBENGINE_API int check_transfer_engine(conf_handle* job, int* engine);
JOBENGINE_API int need_express_transfer(conf_handle* job);
JOBENGINE_API int reset_failed_files_num(conf_handle* job, int list_type);
JOBENGINE_API int transfer_list_has_entries(const char* list_name);
JOBENGINE_API int update_source_files_failed(conf_handle* job);
JOBENGINE_API void report_transfer_properties(conf_handle* job, int engine);

/* The permission passes (JOBENGINE_PASS_*), default protections and the
 * target root. */
JOBENGINE_API int core_security_modify(conf_handle* job, int files_pass);
JOBENGINE_API int check_set_default_permissions(conf_handle* job, int* defaults_set,
                                                int files_pass);
JOBENGINE_API int set_root_security(conf_handle* job);
/* 0 when the tool's log in the job directory says "status=ERROR"; its
 * failure text is then the error stack's one entry. */
JOBENGINE_API int check_export_log_header(const char* log_name);
/* The same; *items_not_set (when given) is how many items alone the tool
 * could not read or set while it did the rest (0 when it failed whole). */
JOBENGINE_API int check_tool_log(const char* log_name, int* items_not_set);
}

namespace jobengine::transfer {

constexpr int kEngineZlane = 1;
constexpr int kEngineExpress = 2;
// Satellites from this version on answer the client session's requests.
constexpr double kSessionVersion = 2.002;
// Versions are major + minor / 1000 in a double: compared with slack.
constexpr double kVersionSlack = 1e-6;

constexpr char kWorkList[] = "unicast_list.rpl";
constexpr char kStreamList[] = "source_transfer.rpl";
constexpr char kSkeletonList[] = "sorted_source_skeleton_transfer.rpl";

// Forgets the process-wide state of the transfer stage (command state,
// monitor flags, accounting, engine choice, properties block), so that
// tests can run several jobs in one process.
void reset_transfer_for_tests();
void reset_command_state();
void reset_monitor_state();
void reset_deletion_state();
void reset_stage_state();
void reset_properties_report();

// Before a transfer that started is taken up again: its stream lists are
// as the split wrote them, or written again from the transfer list; false
// (the damaged list named, see worklists/list_seal.h) when neither.
bool stream_lists_readable(conf_handle* job);

// The recovery of the transfer engine's streams of `list` (the stream
// list or the skeleton list); 1 when it completed (or was stopped by a
// hold or a synchronization request).
int recover_zlane_streams(conf_handle* job, const std::string& list);
// Stream n of a transfer of `list` started again from its list, as the
// first transfer started it, its context gone.
bool start_zlane_stream_afresh(conf_handle* job, const std::string& list, int stream, int streams);
// The run goes back to its snapshots: the interrupted transfer's
// acknowledgements, contexts and stream states go, and the transfer stage
// starts from its first step.
bool forget_interrupted_transfer(conf_handle* job);
// A new attempt of the streams: none counts as failed from an earlier one.
void forget_stream_failures();

// Fields of the agents' result files (trans_cf) that the job file lacks.
enum : int32_t { kResultSourceFile = 655, kResultTargetFile = 656, kResultFinished = 707 };

// The satellite's version against a threshold; the session's way.
bool version_at_least(conf_handle* job, double version);
bool session_way(conf_handle* job);

// Whether the engines pass over a listed file that is gone from the source
// instead of failing it: the job says so ("Abort Missing Files on Transfer"
// FALSE), or it is a continuous-update job, whose source changes while it
// runs and whose next pass sees what went away.
bool skips_missing_files(conf_handle* job);

// The fixed protections of a permission pass (see defaults.cpp). A security
// import carries the source's modes, so a pass that imports sets them after
// it (kAfterImport, which includes directories made with their protection)
// and tells beforehand whether it will (kCheck: nothing set or reported).
// kBeforeImport is check_set_default_permissions.
enum class DefaultsUse { kCheck, kBeforeImport, kAfterImport };
int default_permissions(conf_handle* job, bool files, DefaultsUse use, int* defaults_set);

// The line as the debug file shows it: values of "-password=" and
// "-key_phrase=" left out.
std::string hide_secrets(const std::string& line);
// Escaped for a place between double quotes, and quoted and escaped: the
// engine's parser reads the value back unchanged.
std::string escaped(const std::string& value);
std::string quoted(const std::string& value);
// The satellite's specification of a path ("\\", the node, "\" and the
// path) quoted and escaped; false when the node is not a host name.
bool remote_spec(conf_handle* job, const std::string& path, std::string* spec);
std::string with_trailing_separator(std::string path, const std::string& separator);
// False (with the reason on the error stack) for a satellite directory that
// must never be removed: empty, a root, or one holding a ".." element.
bool removable_remote_dir(const std::string& path);
// "<dir>/<n>_<name>", the per-stream file names.
std::string stream_file(int stream, const std::string& name);
std::string local_file(const std::string& name);
bool add_cleanup(const std::string& path);
// A result file of the trans_cf layout read under its lock; null on failure.
conf_handle* read_result_file(const std::string& path);
void drop_command_buffer();
void append_default_qualifiers(const std::string& text);
bool monitor_switch();
// Runs the handle's image in the job directory under the job's kill list;
// waited for (wait) or left to run.
bool run_image(GAhandle handle, const char* image, bool wait, const char* prefix,
               const std::string* command = nullptr);

// "upload.fcf" or "download.fcf" in the job directory: the context files'
// base name by direction.
std::string context_base(bool upload);
// The transfer log of stream n of a list transfer.
std::string stream_transfer_log(const std::string& list, int stream, int streams);
// The states the monitor keeps, one per stream.
std::vector<int32_t>& stream_states();

// A failure's report line that also stays the error stack's one entry, so
// that the stage's final message carries the cause (trailing blanks cut).
void report_reason(const char* format, ...) JOBENGINE_PRINTF(1, 2);
// The text alone as the error stack's one entry; an empty text keeps the
// stack as it is.
void keep_reason(const std::string& text);

// How a list transfer names itself when it settles its streams.
struct SettleTexts {
    const char* operation;
    const char* monitor_failed;  // with the error text
    const char* hold = "";
    bool consult_sync = false;  // a synchronization request stops it too
};
// The monitor's verdict on started streams, every stream killed after:
// 1 completed or stopped by a hold (or a synchronization request), 0
// failed. restarted_only: streams without a handle stay finished.
int settle_streams(conf_handle* job, int streams, const SettleTexts& texts, bool restarted_only);

}  // namespace jobengine::transfer
