// Stream monitoring and the stream results accounting.
//
// The monitor passes over the running streams, settles the ended ones from
// their result files, keeps "Multi Streaming State" in the job file and has
// the streams' counts booked after every pass. Between passes it waits on
// the pidfds of the streams still running, so the end of a stream is seen
// at once. A pass comes at least once a second, so the counts that "show"
// reads move in steps a reader can follow (the streams rewrite their result
// files twice a second); "Transfer Sleep Interval" paces the session check.
#include <keytables.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "run/stage_ops.h"
#include "transfer/transfer.h"

namespace jobengine::transfer {
namespace {

constexpr char kUnexpectedEnd[] = "Process unexpectedly terminated (transfer stream #%d).";

// The longest wait between two passes while streams run.
constexpr int kProgressPassMs = 1000;

struct MonitorState {
    bool hold = false;
    bool sync = false;
    bool first_wait = true;
    int interval_seconds = 10;
    bool session_check = false;
    std::chrono::steady_clock::time_point last_session_check;
    std::map<GAhandle, int> pidfds;  // by runner handle
};

struct Accounting {
    bool cross_known = false;
    bool cross = false;
    size_t streams = 0;
    std::vector<std::string> sources, targets;
    std::vector<bool> failed;
    bool message_frozen = false;
};

MonitorState& monitor() {
    static MonitorState s;
    return s;
}
Accounting& accounting() {
    static Accounting a;
    return a;
}

// The message of a stream that ended without its end, naming the file it
// was transferring when its result file names one.
std::string unexpected_end(int stream, const std::string& file = std::string()) {
    char text[128];
    snprintf(text, sizeof text, kUnexpectedEnd, stream);
    std::string message = text;
    if (!file.empty()) message.insert(message.size() - 1, " while transferring <" + file + ">");
    return message;
}

std::string file_in_transfer(conf_handle* result) {
    std::string file;
    if (result && !read_text(result, kResultSourceFile, &file)) file.clear();
    err_clear_error_stack();
    return file;
}

// The pidfd of a stream's process: the runner keeps the ended child
// unreaped until it is asked, so the pid still names that process.
int pidfd_of(GAhandle handle) {
    auto& fds = monitor().pidfds;
    auto found = fds.find(handle);
    if (found != fds.end()) return found->second;
    char id[API_UNIQUE_ID_LENGTH + 1] = "";
    int fd = -1;
    if (api_get_process_unique_id(handle, id)) {
        std::string pid_text(id, 16);
        pid_t pid = static_cast<pid_t>(strtoll(pid_text.c_str(), nullptr, 16));
        if (pid > 0) fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    }
    fds[handle] = fd;
    return fd;
}

void forget_pidfd(GAhandle handle) {
    auto& fds = monitor().pidfds;
    auto found = fds.find(handle);
    if (found == fds.end()) return;
    if (found->second >= 0) close(found->second);
    fds.erase(found);
}

// Waits until a watched stream ends or the interval passes.
void wait_for_streams(conf_handle* job, const std::vector<int32_t>& states, int streams) {
    auto& m = monitor();
    auto now = std::chrono::steady_clock::now();
    if (m.first_wait) {
        int32_t interval = 10;
        if (read_int(job, jcf::kTransferSleepInterval, &interval) && interval > 0)
            m.interval_seconds = interval;
        m.first_wait = false;
        m.last_session_check = now;
    } else if (now - m.last_session_check >= std::chrono::seconds(m.interval_seconds)) {
        int drop = 0;
        if (m.session_check && should_disconnect_session_to_sat(job, &drop) && drop)
            disconnect_session();
        m.session_check = true;
        m.last_session_check = now;
    }
    int wait_ms = std::min(m.interval_seconds * 1000, kProgressPassMs);
    std::vector<pollfd> watched;
    for (int n = 1; n <= streams; ++n) {
        int state = states[static_cast<size_t>(n - 1)];
        GAhandle handle = get_stream_handle(n);
        if (handle == -1 || (state != 0 && state != 1)) continue;
        int fd = pidfd_of(handle);
        if (fd >= 0) watched.push_back({fd, POLLIN, 0});
    }
    // Without a pidfd to wait on, the interval alone paces the passes.
    if (watched.empty()) {
        usleep(static_cast<useconds_t>(wait_ms) * 1000);
        return;
    }
    poll(watched.data(), watched.size(), wait_ms);
}

bool stream_ended_normally(int stream) {
    core_debug_printf("->stream_transfer_ended_normaly checking <%d>\n", stream);
    std::string path = stream_file(stream, "job.cf");
    if (!gf_file_exist_no_error(path.c_str())) {
        core_debug_printf("stream_transfer_ended_normaly : config file not found <%s>\n",
                          path.c_str());
        conf_handle* fresh = nullptr;
        if (conf_allocate_handle(&fresh) && conf_set_lock_use_on_handle(fresh, 1) &&
            conf_set_table(fresh, keytables_get_trans_cf_table(),
                           keytables_get_trans_cf_keys_number())) {
            conf_set_ml_string_field_by_const_as_string(fresh, jcf::kLastMSG,
                                                        unexpected_end(stream).c_str(), 0);
            conf_set_int_field_by_const(fresh, jcf::kExitCode, 2);
            conf_write(fresh, path.c_str());
        }
        if (fresh) conf_free_handle(&fresh);
        return false;
    }
    conf_handle* result = read_result_file(path);
    if (!result) {
        core_debug_printf("stream_transfer_ended_normaly : error reading file <%s>\n",
                          path.c_str());
        return false;
    }
    bool finished = false;
    int32_t exit_code = 0;
    bool normal = read_bool(result, kResultFinished, &finished) &&
                  read_int(result, jcf::kExitCode, &exit_code) && finished && exit_code == 0;
    if (!normal) {
        std::string message;
        read_lines_as_text(result, jcf::kLastMSG, &message);
        if (message.empty()) {
            conf_set_ml_string_field_by_const_as_string(
                result, jcf::kLastMSG, unexpected_end(stream, file_in_transfer(result)).c_str(), 0);
            conf_set_int_field_by_const(result, jcf::kExitCode, 2);
            conf_write(result, path.c_str());
        }
    }
    conf_free_handle(&result);
    core_debug_printf("<- stream_transfer_ended_normaly returning %d\n", normal ? 1 : 0);
    return normal;
}

// One stream's state from its process; false when the stream failed.
bool check_stream(int stream, int32_t* state, std::string* error) {
    GAhandle handle = get_stream_handle(stream);
    int process_state = 0, exit_code = 0;
    if (!api_get_image_state_and_exit_code(handle, &process_state, &exit_code)) {
        core_debug_printf("failed to get image state and exit code\n");
        *state = 3;
        return false;
    }
    switch (process_state) {
        case 0:
            core_debug_printf("image of streem %d stil running \n", stream);
            *state = 1;
            return true;
        case 1:
            core_debug_printf("image finished and the exit code is %d\n", exit_code);
            if (stream_ended_normally(stream)) {
                *state = 2;
                return true;
            }
            core_debug_printf(
                "monitor streams : stream <%d> - error in transfer stage. exit code "
                "= <%d>\n",
                stream, exit_code);
            *state = 3;
            return false;
        case 2:
        case 3:
        case 4: {
            std::string path = stream_file(stream, "job.cf");
            conf_handle* result =
                gf_file_exist_no_error(path.c_str()) ? read_result_file(path) : nullptr;
            *error = unexpected_end(stream, file_in_transfer(result));
            if (result) conf_free_handle(&result);
            *state = 3;
            return false;
        }
        default:
            core_debug_printf("unknown image state for stream %d", stream);
            return true;
    }
}

// A download's source name as the satellite writes it (Cross mode).
std::string in_satellite_form(conf_handle* job, const std::string& name) {
    char* converted = is_remote_unix(job) ? std_convert_nt_to_unix(name.c_str())
                                          : std_convert_unix_to_nt(name.c_str());
    std::string result = converted ? converted : name;
    free(converted);
    return result;
}

// The booked share of a stream only grows: a recovered agent that counts
// from 0 again books nothing until it passes what was booked.
void book(int32_t value, int32_t last, int32_t* entry) {
    if (value < 0) value = 0;
    if (value > *entry - last) *entry = last + value;
}

}  // namespace

std::vector<int32_t>& stream_states() {
    static std::vector<int32_t> states;
    return states;
}

void forget_stream_failures() {
    Accounting& a = accounting();
    a.failed.assign(a.failed.size(), false);
    a.message_frozen = false;
}

void reset_monitor_state() {
    for (auto& [handle, fd] : monitor().pidfds)
        if (fd >= 0) close(fd);
    monitor() = MonitorState{};
    accounting() = Accounting{};
    stream_states().clear();
}

}  // namespace jobengine::transfer

using namespace jobengine;
using namespace jobengine::transfer;

// The session to the satellite is dropped while the transfer is far from
// done: more than twice the bytes still to go than went already.
extern "C" int should_disconnect_session_to_sat(conf_handle* job, int* drop) {
    uint64_t to_transfer = 0, transferred = 0;
    if (!read_big(job, jcf::kRTTotalBytesToTransfer, &to_transfer) ||
        !read_big(job, jcf::kTotalBytesTransferred, &transferred)) {
        core_debug_printf("should_disconnect_session_to_sat - failed fonfig operation %s\n",
                          error_text().c_str());
        return 0;
    }
    *drop = to_transfer / 2 > transferred || (to_transfer / 2 == transferred && to_transfer % 2);
    return 1;
}

extern "C" int is_hold_requested_by_monitor(void) {
    return monitor().hold ? 1 : 0;
}
extern "C" int is_sync_requested_by_monitor(void) {
    return monitor().sync ? 1 : 0;
}

extern "C" int monitor_transfer_streams(conf_handle* job, int streams, int* status) {
    std::vector<int32_t>& states = stream_states();
    states.resize(static_cast<size_t>(streams), 0);
    for (;;) {
        std::string error;
        for (int n = 1; n <= streams; ++n) {
            int32_t& state = states[static_cast<size_t>(n - 1)];
            if (get_stream_handle(n) == -1 || state == 2) {
                // A stream without a handle finished in an earlier run.
                core_debug_printf("streem %d finished or was not started, not checking\n", n);
                state = 2;
                continue;
            }
            // A failed stream still has the others checked in this pass:
            // one that finished meanwhile is recorded as finished, so the
            // recovery after the failure does not restart it (it would find
            // nothing left to copy and fail). The first failure's cause
            // stays.
            std::string cause;
            if (!check_stream(n, &state, &cause)) *status = 1;
            if (error.empty()) error = cause;
            // A failed write ends monitoring: the callers then kill every
            // stream rather than leave them running unwatched.
            if (!write_int_list(job, jcf::kMultiStreamingState, states) || !cf_access(job)) {
                core_debug_printf(
                    "upload_list_with_zlane : failed in config file operation. should exit...\n");
                return 0;
            }
        }
        int32_t actual = streams;
        read_int(job, jcf::kMultiStreamsActualNumber, &actual);
        update_conf_file(job, actual);
        if (*status == 1) {
            if (!error.empty()) {
                core_debug_printf("setting error %s\n", error.c_str());
                conf_set_ml_string_field_by_const_as_string(job, jcf::kLastMSG, error.c_str(), 0);
                cf_access(job);
            }
            return 1;
        }
        bool all_ended = true;
        for (int32_t state : states) all_ended = all_ended && (state == 2 || state == 3);
        if (all_ended) return 1;
        wait_for_streams(job, states, streams);
        if (hold_requested(job)) {
            monitor().hold = true;
            return 1;
        }
        bool real_time = false;
        if (read_bool(job, jcf::kRealTimeEnabled, &real_time) && real_time &&
            ops().should_exit_scanner(job)) {
            monitor().sync = true;
            return 1;
        }
    }
}

extern "C" void kill_transfer_streams(int streams) {
    for (int n = 1; n <= streams; ++n) {
        GAhandle handle = get_stream_handle(n);
        if (handle == -1) continue;
        forget_pidfd(handle);
        api_kill_process(handle, 1);
        set_stream_handle(-1, n);
    }
}

extern "C" int clean_streams_configs(conf_handle* job, int) {
    core_debug_printf("->clean_streams_configs\n");
    int32_t count = 1;
    if (!read_configured_streams(job, &count)) {
        core_debug_printf(
            "clean_streams_configs: failed in config file operation. should "
            "exit...\n");
        return 0;
    }
    for (int n = 1; n <= std::min(std::max(count, 1), 100); ++n) {
        std::string path = stream_file(n, "job.cf");
        if (!gf_file_exist_no_error(path.c_str())) continue;
        conf_handle* result = read_result_file(path);
        if (!result) continue;
        bool ok = conf_set_ml_string_field_by_const_as_string(result, jcf::kLastMSG, "", 0) &&
                  write_int(result, jcf::kExitCode, 0) &&
                  write_bool(result, kResultFinished, false) && conf_write(result, path.c_str());
        conf_free_handle(&result);
        if (!ok) {
            core_debug_printf("failed to update config file\n");
            return 0;
        }
    }
    return 1;
}

extern "C" int update_conf_file(conf_handle* job, int streams) {
    core_debug_printf("->update_conf_file\n");
    Accounting& a = accounting();
    if (!a.cross_known) {
        std::string mode;
        a.cross = read_text(job, jcf::kWorkingMode, &mode) && mode == "Cross";
        a.cross_known = true;
    }
    bool real_time = false;
    read_bool(job, jcf::kRealTimeEnabled, &real_time);
    if (real_time) {
        int32_t configured = streams;
        read_configured_streams(job, &configured);
        streams = configured;
    }
    size_t count = static_cast<size_t>(std::max(streams, 1));
    if (count != a.streams) {
        a.streams = count;
        a.sources.assign(count, "N.A.");
        a.targets.assign(count, "N.A.");
        a.failed.assign(count, false);
    }
    std::vector<int32_t> copied, failed, last_copied, last_failed;
    read_int_list(job, jcf::kNumberOfCopiedFilesPerStream, &copied);
    read_int_list(job, jcf::kNumberOfFailedFilesPerStream, &failed);
    if (real_time) {
        read_int_list(job, jcf::kRTLastNumberOfCopiedFilesPerStream, &last_copied);
        read_int_list(job, jcf::kRTLastNumberOfFailedFilesPerStream, &last_failed);
    }
    for (auto* list : {&copied, &failed, &last_copied, &last_failed}) list->resize(count, 0);
    uint64_t bytes = 0;
    for (size_t k = 0; k < count; ++k) {
        int stream = static_cast<int>(k) + 1;
        std::string path = stream_file(stream, "job.cf");
        if (!gf_file_exist_no_error(path.c_str())) continue;
        conf_handle* result = read_result_file(path);
        if (!result) {
            core_debug_printf("update_conf_file : error reading file <%s>\n", path.c_str());
            continue;
        }
        bool copied_message = false;
        if (!a.failed[k]) {
            std::string source, target, message;
            read_text(result, kResultSourceFile, &source);
            read_text(result, kResultTargetFile, &target);
            if (!source.empty() && a.cross && get_job_direction() == 0 &&
                !need_express_transfer(job))
                source = in_satellite_form(job, source);
            a.sources[k] = source.empty() ? "N.A." : source;
            a.targets[k] = target.empty() ? "N.A." : target;
            read_lines_as_text(result, jcf::kLastMSG, &message);
            if (!message.empty()) {
                if (!a.message_frozen) {
                    conf_set_ml_string_field_by_const_as_string(job, jcf::kLastMSG, message.c_str(),
                                                                0);
                    copied_message = true;
                }
                if (message.find("ZLANE-E-READCON, error reading context file") !=
                    std::string::npos)
                    unlink((local_file(get_job_direction() == 1 ? "upload.fcf" : "download.fcf") +
                            "_" + std::to_string(stream))
                               .c_str());
            }
        }
        int32_t exit_code = 0, files_copied = 0, files_failed = 0;
        read_int(result, jcf::kExitCode, &exit_code);
        if (exit_code != 0 && exit_code % 2 == 0) {
            core_debug_printf("update_conf_file : got error exit code <%d> on stream <%d>\n",
                              exit_code, stream);
            a.failed[k] = true;
            if (a.sources[k].find("FAILED") == std::string::npos) a.sources[k] += " - FAILED";
            if (copied_message) a.message_frozen = true;
        }
        read_int(result, jcf::kFilesCopied, &files_copied);
        read_int(result, jcf::kFilesFailed, &files_failed);
        book(files_copied, last_copied[k], &copied[k]);
        book(files_failed, last_failed[k], &failed[k]);
        uint64_t stream_bytes = 0;
        if (read_big(result, jcf::kTotalBytesTransferred, &stream_bytes)) bytes += stream_bytes;
        conf_free_handle(&result);
    }
    int32_t copied_sum = 0, failed_sum = 0;
    for (size_t k = 0; k < count; ++k) {
        copied_sum += copied[k];
        failed_sum += failed[k];
    }
    uint64_t last_bytes = 0, stored_bytes = 0;
    read_big(job, jcf::kRTLastTotalBytesTransferred, &last_bytes);
    read_big(job, jcf::kTotalBytesTransferred, &stored_bytes);
    core_debug_printf("total copied: %d\n", copied_sum);
    bool ok = write_lines(job, jcf::kSourceFiles, a.sources) &&
              write_lines(job, jcf::kTargetFiles, a.targets) &&
              write_int(job, jcf::kTotalTransferedFailedFiles, failed_sum) &&
              write_int_list(job, jcf::kNumberOfCopiedFilesPerStream, copied) &&
              write_int_list(job, jcf::kNumberOfFailedFilesPerStream, failed) &&
              write_int(job, jcf::kTotalTransferedFiles, copied_sum) &&
              write_int(job, jcf::kRegularTransferedFiles, copied_sum) &&
              write_int(job, jcf::kRTCurrCopyied, copied_sum) &&
              (bytes + last_bytes <= stored_bytes ||
               write_big(job, jcf::kTotalBytesTransferred, bytes + last_bytes)) &&
              write_int(job, jcf::kMulticastTransferedFiles, 0) &&
              write_int(job, jcf::kMulticastTransferedFailedFiles, 0) && cf_access(job);
    core_debug_printf(ok ? "<-update_conf_file : exit with success\n"
                         : "update_conf_file : failed in config file operation\n");
    return ok ? 1 : 0;
}
