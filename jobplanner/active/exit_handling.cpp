// The end of a stage or exit command: exit_info, recovery, the final
// completion code, exit commands and the event report.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "active/active.h"
#include "control/breakpoints.h"

namespace jobplanner {

namespace {

constexpr const char kExitInfo[] = "exit_info";
constexpr int32_t kInternalContextKey = 10902;
constexpr int32_t kExitCommandExitCode = 11310;
constexpr int32_t kEventReportMask = 11311;
constexpr int32_t kWakeupRegisteredAt = 11706;

const cf_key_def kExitInfoTable[] = {
    {1, "Exit Info", CF_TYPE_SECTION, nullptr, 0, 0, nullptr},
    {2, "Exit Code", CF_TYPE_INT, nullptr, 0, 0, nullptr},
    {3, "Exit Message", CF_TYPE_STRING, nullptr, 0, 0, nullptr},
    {4, "Exit Parameter", CF_TYPE_STRING, "0", 0, 0, nullptr},
    {5, "Multi Line Exit Message", CF_TYPE_ML_STRING, nullptr, 0, 1, nullptr},
};

struct FinalCode {
    int32_t code;
    int32_t command;
    int32_t parameters;
    const char* status;
};

constexpr FinalCode kFinalCodes[] = {
    {SCHED_STATE_ABORTED, 11301, 11302, "ABORT"},
    {SCHED_STATE_ERROR, 11303, 11304, "ERROR"},
    {SCHED_STATE_WARNING, 11305, 11306, "WARNING"},
    {SCHED_STATE_SUCCESS, 11307, 11308, "SUCCESS"},
};

bool write_job(const char* job_file) {
    return cconf_write_handle(job_file) != 0;
}

int set_state(const char* job_file, conf_handle* handle, int32_t* state, int32_t value) {
    *state = value;
    conf_set_int_field_by_const(handle, SCHED_STATE, value);
    return write_job(job_file) ? 1 : 0;
}

// Whether a stage run again after a failure now succeeded. Its key still
// holds the failed attempt's code, except the application's, which the
// recovery set back to "did not run". A job that retries for ever never
// counts its retries; the recovery's wait (its current interval) says it
// has been through one.
bool retry_succeeded(conf_handle* handle, int32_t key, int32_t code) {
    int32_t before = -1, retries = 0, interval = 0;
    if (code != 3 || !conf_get_int_field_by_const(handle, key, &before)) return false;
    if (before == 1 || before == 2) return true;
    if (key != SCHED_APPLICATION_EXIT_CODE || before != -1) return false;
    bool counted =
        conf_get_int_field_by_const(handle, SCHED_CURRENT_RETRIES, &retries) && retries > 0;
    bool waited =
        conf_get_int_field_by_const(handle, SCHED_CURRENT_INTERVAL, &interval) && interval > 0;
    return counted || waited;
}

}  // namespace

int handle_image_exit_info(const char* job_file, conf_handle* handle, const char* id,
                           int exit_status, int32_t* state, bool stage_image) {
    std::string dir = job_dir_of(Location::kActive, id);
    std::string content;
    int32_t code = 0;
    std::string breakpoint;
    int32_t breakpoint_time = 0;
    bool gave_message = false;
    if (take_job_file(dir, kExitInfo, job_owner(handle), &content)) {
        conf_handle* info = nullptr;
        char* message = nullptr;
        char* parameter = nullptr;
        bool read =
            conf_allocate_handle(&info) &&
            conf_set_table(info, kExitInfoTable, static_cast<int>(std::size(kExitInfoTable))) &&
            conf_read_buffer_to_handle(info, content.c_str()) &&
            conf_get_int_field_by_const(info, 2, &code);
        if (!read) {
            conf_free_handle(&info);
            return 0;
        }
        conf_get_string_field_by_const(info, 3, &message);
        if (code == 5) {
            breakpoint = message != nullptr ? message : "";
            conf_get_string_field_by_const(info, 4, &parameter);
            breakpoint_time = parameter != nullptr ? static_cast<int32_t>(std::atol(parameter)) : 0;
        } else if (message != nullptr && *message != '\0') {
            gave_message = true;
            conf_set_ml_string_field_by_const_as_string(handle, SCHED_APPLICATION_EXIT_MSG, message,
                                                        nullptr);
        }
        conf_free_handle(&info);
    } else if (errno == ENOENT || errno == EPERM || errno == ELOOP || errno == EFBIG) {
        // No exit information: a failure, except for an exit command that
        // ended with status 0.
        code = exit_status != 0 ? 1 : (stage_image ? 1 : 3);
    } else {
        system_error();
        return 0;
    }
    int32_t stage = 0;
    conf_get_int_field_by_const(handle, SCHED_STAGE, &stage);
    if (int32_t key = stage_exit_code_key(stage); key != 0 && stage_image) {
        // The failure text kept for the wait before the retry no longer says
        // how the job ends once the retry succeeded without a message.
        if (!gave_message && retry_succeeded(handle, key, code))
            conf_set_ml_string_field_by_const_as_string(handle, SCHED_APPLICATION_EXIT_MSG, "",
                                                        nullptr);
        conf_set_int_field_by_const(handle, key, code);
    }
    if (!stage_image) conf_set_int_field_by_const(handle, kExitCommandExitCode, code);
    if (stage_image) {
        int32_t next = SCHED_STATE_HOLDING;
        switch (code) {
            case 0:
                activate_kill_list_without_handle(id, 2);
                conf_set_int_field_by_const(handle, SCHED_FINAL_COMPLETION_CODE,
                                            SCHED_STATE_ABORTED);
                next = SCHED_STATE_COMPLETED;
                break;
            case 1:
            case 2:
                activate_kill_list_without_handle(id, 1);
                next = SCHED_STATE_IMAGE_EXITED;
                break;
            case 3:
                activate_kill_list_without_handle(id, 2);
                conf_set_int_field_by_const(handle, SCHED_STAGE, stage + 1);
                next = SCHED_STATE_READY;
                break;
            case 4:
                activate_kill_list_without_handle(id, 1);
                next = SCHED_STATE_HOLDING;
                break;
            case 5:
                acs_report_bp(handle, breakpoint, breakpoint_time);
                next = SCHED_STATE_BREAKPOINT;
                break;
            case 6:
                conf_set_int_field_by_const(handle, kWakeupRegisteredAt,
                                            static_cast<int32_t>(std::time(nullptr)));
                next = SCHED_STATE_WAIT_WAKEUP;
                break;
            case 7:
                activate_kill_list_without_handle(id, 2);
                conf_set_int_field_by_const(handle, SCHED_FINAL_COMPLETION_CODE, SCHED_STATE_ERROR);
                next = SCHED_STATE_COMPLETED;
                break;
            default:
                new_dbg_str(kTrace, "unknown completion status %d", code);
                activate_kill_list_without_handle(id, 2);
                next = SCHED_STATE_HOLDING;
        }
        *state = next;
        conf_set_int_field_by_const(handle, SCHED_STATE, next);
    }
    return write_job(job_file) ? 1 : 0;
}

int handle_recovery(const char* job_file, conf_handle* handle, int32_t* state) {
    int32_t current = 0, allowed = 0, interval = 0, factor = 0, base = 0, max = 0;
    if (!conf_get_int_field_by_const(handle, SCHED_CURRENT_RETRIES, &current) ||
        !conf_get_int_field_by_const(handle, SCHED_NUMBER_OF_RETRIES, &allowed) ||
        !conf_get_int_field_by_const(handle, SCHED_CURRENT_INTERVAL, &interval) ||
        !conf_get_int_field_by_const(handle, SCHED_RETRY_FACTOR, &factor) ||
        !conf_get_int_field_by_const(handle, SCHED_BASE_INTERVAL, &base) ||
        !conf_get_int_field_by_const(handle, SCHED_MAX_INTERVAL, &max))
        return 0;
    if (current == allowed) return set_state(job_file, handle, state, SCHED_STATE_COMPLETED);
    if (allowed >= 0) conf_set_int_field_by_const(handle, SCHED_CURRENT_RETRIES, current + 1);
    int32_t next = base;
    if (interval != 0 && factor != 0) {
        // The single-precision 0.01 and an extended product, so the waits
        // come out as 10, 12, 15, 19, 24, 31, ...
        long double step = static_cast<long double>(0.01f);
        next = static_cast<int32_t>(std::trunc((factor + 100) * step * interval));
    }
    if (next > max) next = max;
    conf_set_int_field_by_const(handle, SCHED_CURRENT_INTERVAL, next);
    // The failed attempt's message stays while the job waits and runs again:
    // it is what the job list and the details window show as the reason for
    // the retries. The next attempt's own message replaces it.
    conf_set_int_field_by_const(handle, SCHED_APPLICATION_EXIT_CODE, -1);
    if (next == 0) return set_state(job_file, handle, state, SCHED_STATE_READY);
    conf_set_int_field_by_const(handle, SCHED_NEXT_SCHEDULE,
                                static_cast<int32_t>(std::time(nullptr)) + next);
    return set_state(job_file, handle, state, SCHED_STATE_HOLDING_RECOVERY);
}

int calc_job_final_exit_status(const char* job_file, conf_handle* handle) {
    int32_t final_code = 0;
    if (!conf_get_int_field_by_const(handle, SCHED_FINAL_COMPLETION_CODE, &final_code)) return 0;
    if (final_code != 0) return 1;
    int32_t lowest = 8;
    for (int32_t stage = 0; stage <= 2; ++stage) {
        int32_t code = 0;
        if (!conf_get_int_field_by_const(handle, stage_exit_code_key(stage), &code)) return 0;
        if (code != -1 && code < lowest) lowest = code;
    }
    switch (lowest) {
        case 0:
            final_code = SCHED_STATE_ABORTED;
            break;
        case 1:
            final_code = SCHED_STATE_ERROR;
            break;
        case 2:
            final_code = SCHED_STATE_WARNING;
            break;
        case 3:
        case 8:
            final_code = SCHED_STATE_SUCCESS;
            break;
        default:
            final_code = lowest;
    }
    conf_set_int_field_by_const(handle, SCHED_FINAL_COMPLETION_CODE, final_code);
    return write_job(job_file) ? 1 : 0;
}

int handle_exit_command(const char* job_file, conf_handle* handle, const char* id, int32_t* state) {
    if (!calc_job_final_exit_status(job_file, handle)) return 0;
    int32_t started = 0, final_code = 0;
    conf_get_int_field_by_const(handle, kExitCommandExitCode, &started);
    if (started == 1) return set_state(job_file, handle, state, SCHED_STATE_EXIT_CMD_ISSUED);
    conf_get_int_field_by_const(handle, SCHED_FINAL_COMPLETION_CODE, &final_code);
    const FinalCode* row = nullptr;
    for (const FinalCode& candidate : kFinalCodes)
        if (candidate.code == final_code) row = &candidate;
    char* command = nullptr;
    char* parameters = nullptr;
    if (row != nullptr) {
        conf_get_string_field_by_const(handle, row->command, &command);
        conf_get_string_field_by_const(handle, row->parameters, &parameters);
    }
    std::string image = command != nullptr ? command : "";
    std::string arguments = parameters != nullptr ? parameters : "";
    if (image.find_first_not_of(" \t") == std::string::npos)
        return set_state(job_file, handle, state, final_code);
    conf_set_int_field_by_const(handle, SCHED_STATE, SCHED_STATE_EXIT_CMD_ISSUED);
    if (run_image(image.c_str(), arguments.c_str(), job_file, handle, id, true, row->status)) {
        conf_set_int_field_by_const(handle, kExitCommandExitCode, 1);
        return set_state(job_file, handle, state, SCHED_STATE_EXIT_CMD_ISSUED);
    }
    std::string message = std::string("failed to run exit command : ") + err_get_error_msg();
    conf_set_ml_string_field_by_const_as_string(handle, SCHED_APPLICATION_EXIT_MSG, message.c_str(),
                                                nullptr);
    set_state(job_file, handle, state, final_code);
    return 0;
}

int check_exit_command(const char* job_file, conf_handle* handle, const char* id, int32_t* state) {
    int32_t context = 0, final_code = 0;
    if (!conf_get_int_field_by_const(handle, kInternalContextKey, &context) ||
        !conf_get_int_field_by_const(handle, SCHED_FINAL_COMPLETION_CODE, &final_code))
        return 0;
    if (context == 0) return set_state(job_file, handle, state, final_code);
    int image_state = 0, exit_code = 0;
    if (!api_get_image_state_and_exit_code(handle_of(context), &image_state, &exit_code)) return 0;
    if (image_state == 0) return 1;
    active_state().running_images--;
    int32_t ignored = 0;
    handle_image_exit_info(job_file, handle, id, exit_code, &ignored, false);
    api_free_handle(handle_of(context));
    conf_set_int_field_by_const(handle, kInternalContextKey, 0);
    return set_state(job_file, handle, state, final_code);
}

int handle_event_report(conf_handle* handle, const char* id, bool exit_command_failed) {
    int32_t mask = 0, type = 0, final_code = 0;
    char* name = nullptr;
    char* message = nullptr;
    if (!conf_get_int_field_by_const(handle, kEventReportMask, &mask) ||
        !conf_get_int_field_by_const(handle, SCHED_APPLICATION_TYPE, &type) ||
        !conf_get_string_field_by_const(handle, SCHED_JOB_NAME, &name) ||
        !conf_get_ml_string_field_by_const_as_string(handle, SCHED_APPLICATION_EXIT_MSG,
                                                     &message) ||
        !conf_get_int_field_by_const(handle, SCHED_FINAL_COMPLETION_CODE, &final_code)) {
        cv_free(&message);
        return 0;
    }
    int event = 0;
    if (final_code == SCHED_STATE_ABORTED && (mask & 2) != 0) event = 1000;
    if (final_code == SCHED_STATE_ERROR && (mask & 4) != 0) event = 1001;
    if (final_code == SCHED_STATE_SUCCESS && (mask & 1) != 0)
        event = exit_command_failed ? 1002 : 1003;
    if (final_code == SCHED_STATE_WARNING) event = 1002;
    if (event != 0) err_event_report(type, name, id, message != nullptr ? message : "", event);
    cv_free(&message);
    return 1;
}

}  // namespace jobplanner
