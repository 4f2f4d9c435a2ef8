// The recording driver: starts the recorder on the target of the run (the
// satellite through its server for an upload, a local child for a
// download), registers it in the job file, follows it step by step from
// its stats and exit files, and terminates and unregisters it.
#include <keytables.h>
#include <nodelink.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "run/stage_ops.h"
#include "transfer/rollback/rollback.h"
#include "transfer/transfer.h"

namespace jobengine::transfer {

namespace {

constexpr double kImageStartVersion = 2.027;
constexpr double kActionFileVersion = 2.023;
constexpr double kScannerFileVersion = 2.013;
constexpr char kStatsFile[] = "record.pack_cf";
constexpr char kExitFile[] = "recorder_exit.info";
constexpr char kRecorderReport[] = "recorder_report.log";
constexpr int kKillMode = 1;
constexpr int kRecorderNameFunction = 10;

enum Status : int { kRunning = 0, kCompleted = 1, kFailed = 2, kTerminated = 4 };
enum StepResult : int {
    kStepFailed = 0,
    kNotStarted = 2,
    kEnded = 3,
    kStillRunning = 4,
    kDone = 5
};

constexpr int32_t kExitCodeKey = KT_EXIT_CODE;
constexpr int32_t kExitLinesKey = KT_EXIT_MULTI_LINE_MESSAGE;

bool upload() {
    return get_job_direction() == 1;
}

bool failed(const char* operation) {
    core_debug_printf("%s : failed <%s>\n", operation, error_text().c_str());
    return false;
}

bool set_state(conf_handle* job, int status, const char* message) {
    return write_int(job, jcf::kRBProcessStatus, status) &&
           write_text(job, jcf::kRBProcessMessage, message);
}

bool save_job(conf_handle* job) {
    return cf_access(job) != 0;
}

std::string remote_separator(conf_handle* job) {
    const char* separator = get_remote_dir_separator(job);
    return separator ? separator : "/";
}

bool remote_file(conf_handle* job, const char* name, std::string* path) {
    std::string dir;
    if (!read_text(job, jcf::kRemoteDir, &dir)) return false;
    *path = with_trailing_separator(dir, remote_separator(job)) + name;
    return true;
}

std::string recorder_image() {
    const char* name = keytables_get_rollback_recorder_image_name();
    return name ? name : "";
}

class Handle {
  public:
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (handle_) api_free_handle(handle_);
    }
    GAhandle* place() { return &handle_; }
    GAhandle get() const { return handle_; }

  private:
    GAhandle handle_ = 0;
};

char* copy_of(const std::string& text) {
    return strdup(text.c_str());
}

// The recorder as a local child that outlives this handle: it keeps its
// kill-list entry, so a killed job takes it along.
bool start_local(char** id) {
    std::string argument = "\"" + local_file(kRecorderParams) + "\"";
    Handle handle;
    if (api_allocate_handle(handle.place(), 10) != 1 ||
        !api_unset_inherit_handles_ind(handle.get()) ||
        !api_set_int_param(handle.get(), API_PAR_KILL_ON_FREE, 0) ||
        !api_set_kill_list_ind(handle.get(), get_local_job_dir(), 1))
        return failed("rb_initiate : preparing the recorder");
    if (!api_async_execute_user_image(recorder_image().c_str(), argument.c_str(), nullptr, nullptr,
                                      nullptr, nullptr, get_local_job_dir(), handle.get(), 1))
        return failed("rb_initiate : api_async_execute_user_image");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    char unique[API_UNIQUE_ID_LENGTH + 1] = "";
    if (!api_get_process_unique_id(handle.get(), unique))
        return failed("rb_initiate : api_get_process_unique_id");
    *id = copy_of(unique);
    api_set_kill_list_ind(handle.get(), get_local_job_dir(), 0);
    return *id != nullptr;
}

bool send_files(conf_handle* job, nodelink_session* session) {
    if (!rb_export_file(job, session, kRecorderParams)) return false;
    int metabase = 0;
    if (!core_get_metabase_replication_type(job, &metabase)) return false;
    if (metabase != 1 && (!rb_send_action_file(job, session, "source_action.rpl") ||
                          !rb_send_action_file(job, session, "target_action.rpl")))
        return false;
    bool continuous = false;
    if (!read_bool(job, jcf::kRealTimeEnabled, &continuous)) return false;
    if (continuous && !version_at_least(job, kScannerFileVersion) &&
        !rb_export_file(job, session, "dirwatch.cf"))
        return false;
    return true;
}

// A satellite before 2.027 runs its recorder to the end within the start.
bool start_old_style(conf_handle* job, nodelink_session* session, const std::string& argument) {
    int which = 3;
    char image[256] = "";
    bool ran = nodelink_run_internal_function(
                   session, kRecorderNameFunction, NODELINK_PARAM_INT, &which, sizeof which,
                   NODELINK_PARAM_STRING, image, sizeof image, NODELINK_PARAM_END, nullptr, 0,
                   NODELINK_PARAM_END, nullptr, 0, NODELINK_PARAM_END, nullptr, 0,
                   NODELINK_PARAM_END, nullptr, 0, NODELINK_PARAM_END, nullptr, 0) &&
               nodelink_execute(session, image, argument.c_str(), 1, nullptr, nullptr);
    write_int(job, jcf::kRBProcessStatus, ran ? kCompleted : kFailed);
    return ran || failed("rb_initiate : old style recorder");
}

bool start_remote(conf_handle* job, char** id, int sync) {
    std::string node, params;
    if (!read_text(job, jcf::kRemoteNode, &node) || !remote_file(job, kRecorderParams, &params))
        return failed("rb_initiate : config file");
    std::string argument = "\"" + params + "\"";
    nodelink_session* session = ops().get_session(job);
    if (!session) return failed("rb_initiate : get_session");
    if (!send_files(job, session)) return failed("rb_initiate : sending the recorder's files");
    if (!version_at_least(job, kImageStartVersion)) return start_old_style(job, session, argument);
    char* unique = nullptr;
    if (!nodelink_execute_internal_image(session, kRecorderImage, argument.c_str(), sync, nullptr,
                                         nullptr, &unique) ||
        !unique)
        return failed("rb_initiate : nodelink_execute_internal_image");
    *id = copy_of(unique);
    nodelink_free_buffer(unique);
    if (!update_remote_kill_list(*id, kRecorderImage, kKillMode, 0))
        return failed("rb_initiate : update_remote_kill_list");
    return true;
}

// The duration text of the retention line: "1 days 1 hours " for 1500.
std::string retention_text(int32_t minutes) {
    std::string text;
    if (minutes / 1440 > 0) text += std::to_string(minutes / 1440) + " days ";
    if ((minutes / 60) % 24 > 0) text += std::to_string((minutes / 60) % 24) + " hours ";
    if (minutes % 60 > 0) text += std::to_string(minutes % 60) + " minutes ";
    return text;
}

bool report_retention(conf_handle* job) {
    std::string recording, unique;
    int32_t minutes = 0;
    if (!read_text(job, jcf::kRBRecordingDir, &recording) ||
        !read_text(job, jcf::kRBUniqueDir, &unique) || !read_int(job, jcf::kRBPurgeAfter, &minutes))
        return false;
    std::string separator = upload() ? remote_separator(job) : "/";
    core_report_line("Data will be retained in <%s> for %s\n",
                     (with_trailing_separator(recording, separator) + unique).c_str(),
                     retention_text(minutes).c_str());
    core_report_newline();
    return true;
}

// The recorder is not registered yet: start and register it. 0 when the
// step goes on with the id, else the step's result.
int start_and_register(conf_handle* job, char** id) {
    core_report_line("Starting Recording\n");
    core_report_newline();
    if (!rb_initiate(job, id, 0)) {
        if (version_at_least(job, kImageStartVersion) || !upload()) {
            core_report_line("Failed to run Recorder\n\t<%s>\n", error_text().c_str());
        } else {
            int status = kFailed;
            if (!rb_update(job, &status)) set_state(job, kFailed, "Recording Failure");
        }
        return kNotStarted;
    }
    if (!rb_register(job, *id)) {
        core_report_line("Failed to register Recorder\n\t<%s>\n", error_text().c_str());
        rb_terminate(job, *id);
        write_text(job, jcf::kRBProcessMessage, "Recording Failure");
        return kStepFailed;
    }
    return report_retention(job) ? -1 : kStepFailed;
}

int step(conf_handle* job, char** id) {
    if (!rb_is_registered(job, id)) {
        int started = start_and_register(job, id);
        if (started >= 0) return started;
    }
    int status = -1;
    if (!rb_check(job, *id, &status)) {
        set_state(job, status, "Recording Failure");
        return kStepFailed;
    }
    int checked = status;
    if (!rb_update(job, &status)) {
        set_state(job, checked, "Recording Failure");
        return kStepFailed;
    }
    if (status == kRunning) return kStillRunning;
    if (status == kCompleted) {
        core_report_line("Finished Recording\n");
        core_report_newline();
        return write_text(job, jcf::kRBProcessMessage, "Recording Completed") ? kDone : kStepFailed;
    }
    return write_text(job, jcf::kRBProcessMessage, "Recording Aborted") ? kEnded : kStepFailed;
}

bool check_local(const char* id, int* status) {
    if (gf_file_exist_no_error(local_file(kExitFile).c_str())) {
        *status = kCompleted;
        return true;
    }
    Handle handle;
    int exists = 0;
    if (!api_create_handle_from_unique_id(handle.place(), id, recorder_image().c_str(), &exists)) {
        if (exists) return failed("rb_check : api_create_handle_from_unique_id");
        err_clear_error_stack();
        *status = kFailed;
        return true;
    }
    int state = 0, code = 0;
    api_set_int_param(handle.get(), API_PAR_KILL_ON_FREE, 0);
    if (!api_get_image_state_and_exit_code(handle.get(), &state, &code))
        return failed("rb_check : api_get_image_state_and_exit_code");
    // 0 running; any other state is an end, told apart by the exit file.
    *status = state;
    return true;
}

bool check_remote(conf_handle* job, const char* id, int* status) {
    std::string exit_path;
    if (!remote_file(job, kExitFile, &exit_path)) return failed("rb_check : config file");
    nodelink_session* session = ops().get_session(job);
    if (!session) return failed("rb_check : get_session");
    int exit_status = 0;
    char* message = nullptr;
    bool checked =
        nodelink_check_vx_async_execute(session, id ? id : "", kRecorderImage, exit_path.c_str(),
                                        status, &exit_status, &message) != 0;
    if (message) nodelink_free_buffer(message);
    return checked || failed("rb_check : nodelink_check_vx_async_execute");
}

// The recorder's verdict from its exit file, reported.
void take_exit_file(conf_handle* job, int* status) {
    std::string path = local_file(kExitFile);
    int code = -1;
    char* message = nullptr;
    if (gf_file_exist_no_error(path.c_str()) && rb_parse_exit_file(path.c_str(), &code, &message)) {
        if (code == 1) {
            set_state(job, kCompleted, "Recording Completed");
            *status = kCompleted;
            core_report_line("%s\n", message ? message : "");
        } else {
            set_state(job, kFailed, "Recording Failed");
            *status = kFailed;
            core_report_line("Failed to record rollback data\n\t<%s>\n", message ? message : "");
        }
        free(message);
        if (!gf_delete_plain_file(path.c_str()))
            core_debug_printf("rb_update : cannot delete <%s>\n", path.c_str());
        return;
    }
    err_clear_error_stack();
    set_state(job, kFailed, "Recording Aborted");
    *status = kFailed;
    core_report_line("Recorder has terminated abnormally\n\t<%s>\n",
                     "Failed to analyze Recorder's exit status");
}

void fetch_progress(conf_handle* job) {
    nodelink_session* session = ops().get_session(job);
    if (!session) return;
    rb_fetch_file(job, session, kRecorderReport, 0);
    rb_fetch_file(job, session, kStatsFile, 0);
    rb_fetch_file(job, session, kExitFile, 1);
    err_clear_error_stack();
}

// The stats file on the satellite goes with the registration.
void drop_remote_stats(conf_handle* job, nodelink_session* session) {
    if (!session) return;
    rb_fetch_file(job, session, kStatsFile, 1);
    err_clear_error_stack();
}

void drop_local_stats() {
    std::string path = local_file(kStatsFile);
    if (gf_file_exist_no_error(path.c_str()) && !gf_delete_plain_file(path.c_str()))
        core_debug_printf("rb : cannot delete <%s>\n", path.c_str());
}

// The registered id, when the caller gives none.
std::string id_or_registered(conf_handle* job, const char* id) {
    if (id) return id;
    std::string registered;
    read_text(job, jcf::kRBProcessID, &registered);
    return registered;
}

bool terminate_local(const std::string& id) {
    Handle handle;
    int exists = 0;
    if (!api_create_handle_from_unique_id(handle.place(), id.c_str(), recorder_image().c_str(),
                                          &exists)) {
        if (exists) return failed("rb_terminate : api_create_handle_from_unique_id");
        err_clear_error_stack();
        return true;
    }
    api_set_kill_list_ind(handle.get(), get_local_job_dir(), 1);
    if (!api_kill_process(handle.get(), kKillMode))
        return failed("rb_terminate : api_kill_process");
    int state = 0, code = 0;
    api_get_image_state_and_exit_code(handle.get(), &state, &code);
    core_debug_printf("rb_terminate : recorder state %d\n", state);
    return true;
}

}  // namespace

}  // namespace jobengine::transfer

using namespace jobengine;
using namespace jobengine::transfer;

extern "C" int rb_is_enabled(conf_handle* job) {
    bool on = false;
    return read_bool(job, jcf::kRBEnabled, &on) && on ? 1 : 0;
}

extern "C" int rb_is_registered(conf_handle* job, char** id) {
    std::string registered;
    if (id) *id = nullptr;
    if (!read_text(job, jcf::kRBProcessID, &registered) || registered.empty()) return 0;
    if (id) *id = copy_of(registered);
    return 1;
}

extern "C" int rb_step(conf_handle* job) {
    char* id = nullptr;
    int result = step(job, &id);
    free(id);
    return result;
}

extern "C" int rb_initiate(conf_handle* job, char** id, int sync) {
    *id = nullptr;
    if (!rb_param_file(job)) return failed("rb_initiate : rb_param_file");
    return (upload() ? start_remote(job, id, sync) : start_local(id)) ? 1 : 0;
}

extern "C" int rb_register(conf_handle* job, const char* id) {
    cvbn zero{};
    bool registered =
        write_text(job, jcf::kRBProcessID, id ? id : "") &&
        set_state(job, kRunning, "Analyzing...") &&
        write_int(job, jcf::kRBProcessStartTime, static_cast<int32_t>(time(nullptr))) &&
        write_int(job, jcf::kRBProcessEndTime, 0) && write_int(job, jcf::kRBProcessFileIndex, -1) &&
        write_int(job, jcf::kRBProcessFileTotal, 0) &&
        conf_set_big_int_field_by_const(job, jcf::kRBProcessBytesWritten, &zero) &&
        conf_set_big_int_field_by_const(job, jcf::kRBProcessBytesTotal, &zero) &&
        create_eraser_param_file(job) && save_job(job);
    return registered ? 1 : failed("rb_register");
}

extern "C" int rb_unregister(conf_handle* job, const char* id) {
    if (upload()) {
        std::string registered = id_or_registered(job, id);
        if (!registered.empty() &&
            !update_remote_kill_list(registered.c_str(), kRecorderImage, kKillMode, 1))
            failed("rb_unregister : update_remote_kill_list");
        drop_remote_stats(job, ops().get_session(job));
    }
    drop_local_stats();
    return write_text(job, jcf::kRBProcessID, "") && save_job(job) ? 1 : 0;
}

extern "C" int rb_terminate(conf_handle* job, const char* id) {
    std::string registered = id_or_registered(job, id);
    if (!upload()) {
        if (!registered.empty() && !terminate_local(registered)) return 0;
    } else {
        nodelink_session* session = ops().get_session(job);
        int state = 0;
        if (!session || !nodelink_kill_vx_async_execute(session, registered.c_str(), kRecorderImage,
                                                        kKillMode, &state))
            return failed("rb_terminate : nodelink_kill_vx_async_execute");
        drop_remote_stats(job, session);
    }
    set_state(job, kTerminated, "Recording Aborted");
    write_int(job, jcf::kRBProcessEndTime, static_cast<int32_t>(time(nullptr)));
    drop_local_stats();
    save_job(job);
    return 1;
}

extern "C" int rb_check(conf_handle* job, const char* id, int* status) {
    int32_t recorded = -1;
    if (!read_int(job, jcf::kRBProcessStatus, &recorded)) return failed("rb_check");
    *status = recorded;
    if (upload() && !version_at_least(job, kImageStartVersion)) {
        *status = kCompleted;
        return 1;
    }
    if (*status != kRunning) return 1;
    return (upload() ? check_remote(job, id, status) : check_local(id ? id : "", status)) ? 1 : 0;
}

extern "C" int rb_update(conf_handle* job, int* status) {
    if (upload()) {
        if (!ops().get_session(job)) return failed("rb_update : get_session");
        fetch_progress(job);
    }
    if (*status == kRunning) {
        std::string stats = local_file(kStatsFile);
        int state = -1;
        if (gf_file_exist_no_error(stats.c_str()) &&
            rb_parse_stats_file(stats.c_str(), &state, job))
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
    } else {
        write_int(job, jcf::kRBProcessEndTime, static_cast<int32_t>(time(nullptr)));
        take_exit_file(job, status);
    }
    return save_job(job) ? 1 : failed("rb_update : writing the job file");
}

extern "C" int rb_parse_stats_file(const char* path, int* state, conf_handle* job) {
    *state = -1;
    conf_handle* stats = nullptr;
    int32_t status = 0;
    bool copied =
        conf_allocate_handle(&stats) &&
        conf_set_table(stats, vx_get_pack_cf_table(), vx_get_pack_cf_keys_number()) &&
        conf_read_file_to_handle(stats, path) && read_int(stats, PACK_PROCESS_STATUS, &status) &&
        conf_copy_int_field_by_const(stats, PACK_PROCESS_STATUS, job, jcf::kRBProcessStatus) &&
        conf_copy_string_field_by_const(stats, PACK_PROCESS_MESSAGE, job, jcf::kRBProcessMessage) &&
        conf_copy_int_field_by_const(stats, PACK_FILES_INDEX, job, jcf::kRBProcessFileIndex) &&
        conf_copy_int_field_by_const(stats, PACK_FILES_TOTAL, job, jcf::kRBProcessFileTotal) &&
        conf_copy_big_int_field_by_const(stats, PACK_BYTES_PACKED, job,
                                         jcf::kRBProcessBytesWritten) &&
        conf_copy_big_int_field_by_const(stats, PACK_BYTES_TOTAL, job, jcf::kRBProcessBytesTotal);
    if (stats) conf_free_handle(&stats);
    if (copied) *state = status;
    return copied ? 1 : 0;
}

extern "C" int rb_parse_exit_file(const char* path, int* code, char** message) {
    *code = -1;
    *message = nullptr;
    conf_handle* file = nullptr;
    std::string text;
    int32_t value = -1;
    bool read = conf_allocate_handle(&file) &&
                conf_set_table(file, keytables_get_exit_info_table(),
                               keytables_get_exit_info_keys_number()) &&
                conf_read_file_to_handle(file, path) && read_int(file, kExitCodeKey, &value) &&
                read_lines_as_text(file, kExitLinesKey, &text);
    if (file) conf_free_handle(&file);
    if (!read) return 0;
    *code = value;
    *message = copy_of(text);
    return 1;
}

extern "C" int rb_send_action_file(conf_handle* job, nodelink_session* session, const char* name) {
    if (version_at_least(job, kActionFileVersion)) return rb_export_file(job, session, name);
    char* buffer = nullptr;
    int length = 0;
    std::string remote;
    if (!remote_file(job, name, &remote) ||
        !convert_replace_to_transfer(local_file(name).c_str(), &buffer, &length))
        return failed("rb_send_action_file");
    int sent = nodelink_put_buffer_as_file(session, buffer, length, remote.c_str(), 0);
    free(buffer);
    return sent ? 1 : failed("rb_send_action_file : nodelink_put_buffer_as_file");
}

extern "C" int rb_export_file(conf_handle* job, nodelink_session* session, const char* name) {
    std::string remote;
    if (!remote_file(job, name, &remote)) return failed("rb_export_file");
    return nodelink_put_file_in_place(session, local_file(name).c_str(), remote.c_str(), 0)
               ? 1
               : failed("rb_export_file : nodelink_put_file_in_place");
}

extern "C" int rb_fetch_file(conf_handle* job, nodelink_session* session, const char* name,
                             int delete_after) {
    std::string remote, local = local_file(name);
    if (!remote_file(job, name, &remote)) return 0;
    bool fetched = nodelink_get_file_in_place(session, remote.c_str(), local.c_str(), 0) != 0;
    if (!fetched) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        fetched = nodelink_get_file_in_place(session, remote.c_str(), local.c_str(), 0) != 0;
    }
    if (!fetched) return 0;
    return !delete_after || nodelink_delete_file(session, remote.c_str()) ? 1 : 0;
}
