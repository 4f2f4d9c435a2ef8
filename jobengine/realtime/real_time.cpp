// Continuous update: the directory scanner dirwatch beside the engine. The
// engine starts it in the first pass, asks it in stage 14 for the changes it
// gathered, watches that it lives, and lets it end by itself. The two talk
// only through files in the job directory.
#include <fcntl.h>
#include <keytables.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "jobengine.h"
#include "realtime/realtime.h"
#include "run/cf_fields.h"
#include "run/debug_log.h"
#include "run/job_context.h"
#include "run/job_keys.h"

namespace jobengine {

namespace {

constexpr const char* kParamFile = "dirwatch.cf";
constexpr const char* kRequestFile = "scanner_out.info";
constexpr const char* kExitFile = "scanner_exit.info";
constexpr const char* kSweepFile = "scanner_force_sweep.info";
constexpr const char* kContinueFile = "cv_sched_continue.out";
constexpr const char* kCoordinatorFile = "sprd_rt_core.cf";
constexpr int kRequestSteps = 60;
constexpr int kLivenessEvery = 10;
// Within a step the request is looked at this often: the scanner answers
// within a fraction of a second, and every moment waited here is added to
// the time a change takes to reach the target.
constexpr int kAnswerCheckMs = 50;
constexpr int32_t kRunning = 2;  // keys of the coordinator's file
constexpr int32_t kProcessUid = 3;

struct RealTimeState {
    GAhandle scanner = -1;  // the scanner's process handle, when this process holds one
    std::optional<bool> enabled;
    bool first_request = true;
};

RealTimeState& state() {
    static RealTimeState instance;
    return instance;
}

int g_wait_step_ms = 1000;

int fail(const std::string& text) {
    err_set_error(ERR_GEN_GENERAL, text.c_str());
    core_debug_printf("%s\n", text.c_str());
    return 0;
}

bool exists(const char* name) {
    return gf_file_exist_no_error(in_job_dir(name).c_str()) != 0;
}

// A request to the scanner: an empty file, readable and writable by the
// job's user and group only (the scanner runs as the same user, and
// deleting it needs only the directory).
bool create_signal_file(const char* name) {
    std::string path = in_job_dir(name);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0660);
    if (fd < 0 || fchmod(fd, 0660) != 0) {
        err_add_system_error(0);
        err_add_text_error(("cannot create <" + path + ">").c_str());
        if (fd >= 0) close(fd);
        core_debug_printf("failed to create <%s>\n", path.c_str());
        return false;
    }
    close(fd);
    return true;
}

bool sprd_break(conf_handle* job) {
    bool value = false;
    return read_bool(job, jcf::kSprdBreak, &value) && value;
}

std::string real_path(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The process an id names runs the scanner program: its pid and start time
// match (the foundation checks them when attaching) and so does its program,
// so a job file's id can never make the engine hold or stop another process.
bool runs_scanner(const std::string& uid) {
    if (uid.size() != API_UNIQUE_ID_LENGTH) return false;
    long long pid = std::strtoll(uid.substr(0, 16).c_str(), nullptr, 16);
    if (pid <= 0 || pid > INT_MAX) return false;
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    char program[PATH_MAX];
    ssize_t length = readlink(link.c_str(), program, sizeof program - 1);
    if (length <= 0) return false;
    std::string image = real_path(scanner_image());
    return !image.empty() && image == std::string(program, static_cast<size_t>(length));
}

// A handle on the recorded scanner that leaves it running when freed.
bool attach(const std::string& uid, GAhandle* handle) {
    int exists = 0;
    if (!runs_scanner(uid))
        return fail("the recorded process <" + uid + "> is not the Event Driven Agent");
    if (!api_create_handle_from_unique_id(handle, uid.c_str(), scanner_image().c_str(), &exists))
        return fail("the Event Driven Agent <" + uid + "> no longer runs");
    api_set_int_param(*handle, API_PAR_KILL_ON_FREE, 0);
    return true;
}

void release(GAhandle* handle) {
    if (*handle <= 0) return;
    api_set_int_param(*handle, API_PAR_KILL_ON_FREE, 0);
    api_free_handle(*handle);
    *handle = -1;
}

void report_query_failure() {
    core_report_line("Error during continuous update.... :\n\t<%s>\n", error_text().c_str());
}

// Whether the scanner of the handle has ended; false when it cannot be told
// (the handle is then let go and the report says why).
bool query_ended(GAhandle* handle, bool* ended) {
    int image_state = 0, exit_code = 0;
    if (!api_get_image_state_and_exit_code(*handle, &image_state, &exit_code)) {
        release(handle);
        report_query_failure();
        return false;
    }
    *ended = image_state != 0;
    return true;
}

bool copy_coordinator_scanner(conf_handle* job) {
    const char* dir = get_sprd_dir(job);
    if (!dir) return false;
    conf_handle* file = nullptr;
    if (!conf_allocate_handle(&file)) return false;
    int32_t running = 0;
    char* uid = nullptr;
    bool ok = conf_set_table(file, keytables_get_sprd_core_rt_cf_table(),
                             keytables_get_sprd_core_rt_cf_keys_number()) &&
              conf_read_file_to_handle(file, join_path(dir, kCoordinatorFile).c_str()) &&
              conf_get_bool_field_by_const(file, kRunning, &running) &&
              conf_get_string_field_by_const(file, kProcessUid, &uid) &&
              write_bool(job, jcf::kRealTimeRunning, running != 0) &&
              write_text(job, jcf::kRTProcessUid, uid ? uid : "");
    conf_free_handle(&file);
    return ok;
}

bool write_scanner_file(conf_handle* job) {
    conf_handle* scanner = nullptr;
    if (!conf_allocate_handle(&scanner)) return false;
    bool ok = conf_set_table(scanner, GetScannerTable(), GetScannerNum()) &&
              build_param_files_for_scanner(job, scanner) &&
              conf_write(scanner, in_job_dir(kParamFile).c_str());
    conf_free_handle(&scanner);
    if (!ok)
        core_debug_printf("start_dir_scanner : no parameter file <%s>\n", error_text().c_str());
    return ok;
}

bool launch_scanner(conf_handle* job) {
    std::string image = scanner_image();
    std::string dir = get_local_job_dir();
    // Scanners of earlier runs of this job end first.
    if (!api_handle_kill_list_without_handle(0, image.c_str(), dir.c_str(),
                                             KILL_LIST_COMMAND_KILL_IMAGE))
        core_debug_printf("start_dir_scanner : earlier scanners not all ended <%s>\n",
                          error_text().c_str());
    std::string parameters =
        "\"" + std::string(str_re_escape(in_job_dir(kParamFile).c_str())) + "\"";
    GAhandle& handle = state().scanner;
    if (!api_allocate_handle(&handle, API_KIND_USER)) return false;
    api_unset_inherit_handles_ind(handle);
    if (!api_async_execute_user_image(image.c_str(), parameters.c_str(), nullptr, nullptr, nullptr,
                                      nullptr, dir.c_str(), handle, API_KILL_LIST_NO_RECOVER)) {
        handle = -1;
        return false;
    }
    core_report_line("Event Driven Agent activated to detect events on the source data\n");
    core_report_newline();
    char uid[API_UNIQUE_ID_LENGTH + 1] = {};
    return write_bool(job, jcf::kRealTimeRunning, true) && api_get_process_unique_id(handle, uid) &&
           write_text(job, jcf::kRTProcessUid, uid);
}

// A list whose size can be read and is not zero.
bool has_content(const char* name) {
    if (!exists(name)) return false;
    char size[64] = {};
    if (!gf_get_plain_file_size(in_job_dir(name).c_str(), size)) {
        err_clear_error_stack();
        return false;
    }
    return std::strcmp(size, "0") != 0;
}

bool any_list_has_content() {
    return has_content("source_action.rpl") || has_content("target_action.rpl") ||
           has_content("real_time_list.rpl");
}

// One step of the wait for an answer: ends early once the scanner took the
// request.
void wait_one_step() {
    for (int waited = 0; waited < g_wait_step_ms && exists(kRequestFile);) {
        int slice = std::min(kAnswerCheckMs, g_wait_step_ms - waited);
        std_os_sleep(slice);
        waited += slice;
    }
}

// Waits for the scanner to take the request; false when it gave up (the
// scanner was told to exit) or the scanner's state could not be told.
bool wait_for_answer(conf_handle* job) {
    GAhandle& handle = state().scanner;
    int count = 0;
    while (exists(kRequestFile) && !should_exit_scanner(job)) {
        if (++count > kRequestSteps) {
            err_clear_error_stack();
            core_debug_printf(
                "get_updated_lists : no answer from the scanner, forcing a full "
                "synchronization\n");
            stop_dir_scanner(job);
            return fail("the Event Driven Agent did not answer");
        }
        wait_one_step();
        if (count % kLivenessEvery != 0) continue;
        bool ended = false;
        if (!query_ended(&handle, &ended)) return false;
        if (ended) count = kRequestSteps;
    }
    return true;
}

// A scanner answering with picture lists names apart, as a snapshot's
// ignore list does, the pipes, sockets and devices among the changed names,
// which no engine carries and the picture lists cannot hold. They go to
// the exclusion report under the heading a snapshot's exclusions of that
// kind have, and the list is consumed.
void report_passed_over(conf_handle* job) {
    std::string path = in_job_dir(kPassedOverListName);
    FILE* file = gf_noninheritfopen(path.c_str(), "r");
    if (!file) {
        err_clear_error_stack();
        return;
    }
    std::vector<std::string> lines;
    bool read = nacks::read_lines(file, &lines);
    fclose(file);
    if (!read) {
        core_debug_printf("cannot read <%s>: %s\n", kPassedOverListName, error_text().c_str());
        err_clear_error_stack();
        return;
    }
    std::string names;
    int count = 0;
    for (const std::string& line : lines) {
        if (line.size() < 5 || line[0] != 's' || line[1] != ' ' || line[3] != ' ') continue;
        names += line.substr(4) + "\n";
        ++count;
    }
    if (count > 0) {
        std::string source;
        read_text(job, jcf::kSourceDir, &source);
        std::string text = format_text("Source dir: <%s>\n", source.c_str()) + "\n" +
                           kPassedOverHeading + "\n\n" + names +
                           format_text("\n %d Files/Directories were excluded\n", count);
        std::string report = in_job_dir("ignore_files_report.log");
        FILE* out = gf_noninheritfopen(report.c_str(), "w");
        bool written = out && fputs(text.c_str(), out) >= 0;
        if (out && fclose(out) != 0) written = false;
        if (!written) {
            core_debug_printf("cannot write <%s>\n", report.c_str());
            err_clear_error_stack();
            return;
        }
    }
    ::unlink(path.c_str());
}

}  // namespace

std::unordered_set<std::string> load_written_names(char separator) {
    std::unordered_set<std::string> names;
    FILE* file = gf_noninheritfopen(in_job_dir(kWrittenListName).c_str(), "r");
    if (!file) {
        err_clear_error_stack();
        return names;
    }
    std::vector<std::string> lines;
    if (!nacks::read_lines(file, &lines)) {
        core_debug_printf("cannot read <%s>: %s\n", kWrittenListName, error_text().c_str());
        err_clear_error_stack();
    }
    fclose(file);
    for (std::string& name : lines) {
        if (separator != '/') std::replace(name.begin(), name.end(), '/', separator);
        names.insert(std::move(name));
    }
    return names;
}

std::string scanner_image() {
    const char* common = keytables_get_common_dir();
    return join_path(common ? common : "", "dirwatch");
}

void reset_real_time_for_tests() {
    state() = RealTimeState{};
    g_wait_step_ms = 1000;
}

void set_scanner_wait_step_for_tests(int milliseconds) {
    g_wait_step_ms = milliseconds;
}

int scanner_wait_step_ms() {
    return g_wait_step_ms;
}

}  // namespace jobengine

using namespace jobengine;

extern "C" {

int is_real_time_enabled(conf_handle* job) {
    auto& enabled = state().enabled;
    if (!enabled) {
        bool value = false;
        if (!read_bool(job, jcf::kRealTimeEnabled, &value)) return 0;
        enabled = value;
    }
    return *enabled ? 1 : 0;
}

int is_in_real_time_stage(conf_handle* job) {
    bool value = false;
    return read_bool(job, jcf::kInRealTimeStage, &value) && value ? 1 : 0;
}

int get_scanner_running_and_pid(conf_handle* job, int* running, char* uid_out) {
    if (!running || !uid_out) {
        err_set_error(ERR_GEN_PARAMS, "get_scanner_running_and_pid",
                      running ? "uid_out" : "running");
        return 0;
    }
    bool flag = false;
    std::string uid;
    if (!read_bool(job, jcf::kRealTimeRunning, &flag) || !read_text(job, jcf::kRTProcessUid, &uid))
        return 0;
    *running = flag ? 1 : 0;
    // Anything but the 32 digits of an id names no process.
    if (uid.size() > API_UNIQUE_ID_LENGTH) uid.clear();
    std::memcpy(uid_out, uid.c_str(), uid.size() + 1);
    return 1;
}

int is_scanner_alive(conf_handle* job) {
    int running = 0;
    char uid[API_UNIQUE_ID_LENGTH + 1] = {};
    if (!get_scanner_running_and_pid(job, &running, uid) || !running) return 0;
    GAhandle handle = -1;
    if (!attach(uid, &handle)) {
        err_clear_error_stack();
        return 0;
    }
    bool ended = false;
    if (!query_ended(&handle, &ended)) return 0;
    release(&handle);
    return ended ? 0 : 1;
}

int start_dir_scanner(conf_handle* job) {
    if (!write_scanner_file(job)) return 0;
    if (sprd_break(job)) {
        if (!copy_coordinator_scanner(job)) {
            core_debug_printf("start_dir_scanner : no scanner of the coordinator <%s>\n",
                              error_text().c_str());
            return 0;
        }
        return is_scanner_alive(job);
    }
    std::string leftover = in_job_dir(kExitFile);
    if (gf_file_exist_no_error(leftover.c_str()) && !gf_delete_plain_file(leftover.c_str()))
        return 0;
    if (!launch_scanner(job)) {
        core_debug_printf("start_dir_scanner : failed <%s>\n", error_text().c_str());
        return 0;
    }
    return 1;
}

int stop_dir_scanner(conf_handle* job) {
    if (!sprd_break(job) && !create_signal_file(kExitFile)) return 0;
    release(&state().scanner);
    return 1;
}

int should_exit_scanner(conf_handle*) {
    return exists(kContinueFile) || exists(kSweepFile) ? 1 : 0;
}

int handle_exit_scan(conf_handle* job, int* core_state, int* continue_scanning) {
    if (!core_state || !continue_scanning) {
        err_set_error(ERR_GEN_PARAMS, "handle_exit_scan",
                      core_state ? "continue_scaninng" : "core_state");
        return 0;
    }
    if (!should_exit_scanner(job)) return 1;
    stop_dir_scanner(job);
    if (!write_bool(job, jcf::kInRealTimeStage, false)) return 0;
    core_report_line("Event Driven Agent forcing periodic full synchronization\n");
    *core_state = 15;
    *continue_scanning = 0;
    return 1;
}

int get_updated_lists(int* have_update, conf_handle* job) {
    if (!have_update) {
        err_set_error(ERR_GEN_PARAMS, "get_updated_lists", "have_update");
        return 0;
    }
    RealTimeState& s = state();
    // Lists an interrupted cycle left are that cycle's changes.
    if (s.first_request) {
        if (any_list_has_content()) {
            report_passed_over(job);
            *have_update = 1;
            return 1;
        }
        s.first_request = false;
    }
    *have_update = 0;
    if (s.scanner <= 0) {
        int running = 0;
        char uid[API_UNIQUE_ID_LENGTH + 1] = {};
        if (!get_scanner_running_and_pid(job, &running, uid)) return 0;
        if (!running) return fail("the Event Driven Agent is not running");
        if (!attach(uid, &s.scanner)) return 0;
    }
    bool ended = false;
    if (!query_ended(&s.scanner, &ended)) return 0;
    if (ended) return fail("the Event Driven Agent has exited");
    if (!create_signal_file(kRequestFile) || !wait_for_answer(job)) return 0;
    report_passed_over(job);
    *have_update = any_list_has_content() ? 1 : 0;
    return 1;
}

int report_scanner_error(conf_handle* job) {
    const char* dir = is_sprd_break_enabled(job) ? get_sprd_dir(job) : get_local_job_dir();
    char* text = nullptr;
    if (!dir || !get_scanner_error(dir, &text)) {
        core_report_text("Failed to analyze scanner error\n\t%s\n", error_text().c_str());
        err_clear_error_stack();
        return 1;
    }
    core_report_text("%s\n", text ? text : "");
    cv_free(&text);
    return 1;
}

int init_before_snapshotter(conf_handle* job, int leave_stage) {
    int32_t streams = 0;
    uint64_t transferred = 0;
    if (!write_int_list(job, jcf::kMultiStreamingState, {0}) ||
        !read_configured_streams(job, &streams))
        return 0;
    std::vector<int32_t> failed(static_cast<size_t>(std::max(streams, 0)), 0);
    return write_int_list(job, jcf::kNumberOfFailedFilesPerStream, failed) &&
                   write_int(job, jcf::kTotalTransferedFailedFiles, 0) &&
                   read_big(job, jcf::kTotalBytesTransferred, &transferred) &&
                   write_big(job, jcf::kRTTotalBytesToTransfer, transferred) &&
                   write_bool(job, jcf::kTransferStarted, false) &&
                   (!leave_stage || write_bool(job, jcf::kInRealTimeStage, false))
               ? 1
               : 0;
}

}  // extern "C"
