// The commands of active jobs: HOLD (politely, through the hold signal
// file), RESUME and ABORT (after the application's lock files are held).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "active/active.h"
#include "control/control.h"
#include "store/store.h"
#include "submit/submit.h"

namespace jobplanner {

namespace {

constexpr int32_t kInternalContextKey = 10902;
constexpr int32_t kHoldRequestTimeKey = 10506;
constexpr int32_t kNextScheduleStringKey = 10509;
constexpr int32_t kExecWindowPreStateKey = 10211;
constexpr const char kHoldFile[] = "cv_sched_hold";
constexpr const char kCommandFile[] = "cv_sched_commands";

bool write_job(const char* job_file) {
    return cconf_write_handle(job_file) != 0;
}

std::string job_dir(const char* id) {
    return job_dir_of(Location::kActive, id);
}

// The hold signal file the job engine reads between its steps.
void write_hold_file(const char* id, int32_t until, const std::string& text) {
    char line[512];
    std::snprintf(line, sizeof line, "HOLD_COMMAND %d %s\n", until, text.c_str());
    // Its mode is set before the rename: a chmod by name could be led
    // elsewhere by a link put in its place.
    write_job_dir_file(join(job_dir(id), kHoldFile), line, 0777);
}

// A shared lock on each application lock file, so that a kill never comes
// in the middle of an update of one of them. Names that are not a single
// path element are skipped: no lock file is made outside the directory.
std::vector<FILE*> lock_application_files(conf_handle* handle, const char* id) {
    std::vector<FILE*> locks;
    char** names = nullptr;
    if (!conf_get_ml_string_field_by_const(handle, SCHED_APPLICATION_LOCK_FILES, &names))
        return locks;
    std::string dir = job_dir(id);
    int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir_fd < 0) return locks;
    for (char** name = names; name != nullptr && *name != nullptr; ++name) {
        std::string leaf = std::string(*name) + ".lock";
        if (std::strchr(*name, '/') != nullptr || std::strcmp(*name, "..") == 0 ||
            std::strcmp(*name, ".") == 0 || **name == '\0') {
            new_dbg_str(kTrace, "lock file name <%s> is not a name in the job directory", *name);
            continue;
        }
        int fd = openat(dir_fd, leaf.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        FILE* stream = fd >= 0 ? fdopen(fd, "r+") : nullptr;
        if (stream == nullptr) {
            if (fd >= 0) close(fd);
            system_error();
            continue;
        }
        if (!gf_lock_wait_file(stream, 0)) {
            std::fclose(stream);
            continue;
        }
        locks.push_back(stream);
    }
    close(dir_fd);
    return locks;
}

}  // namespace

int hold_active_job(int32_t until, const char* job_file, conf_handle* handle, const char* id,
                    int32_t* state, const std::string& text) {
    int32_t current = 0;
    if (!conf_get_int_field_by_const(handle, SCHED_STATE, &current)) return 0;
    int32_t next = SCHED_STATE_HOLDING;
    if (current == SCHED_STATE_RUNNING) {
        // A hold that would end before the daemon looks again is no hold.
        if (until > 0 && until <= std::time(nullptr) + active_state().config.scan_frequency + 2)
            return 1;
        int32_t context = 0;
        if (!conf_get_int_field_by_const(handle, kInternalContextKey, &context)) return 0;
        write_hold_file(id, until, text);
        next = SCHED_STATE_REQUEST_HOLD;
        conf_set_int_field_by_const(handle, kHoldRequestTimeKey,
                                    static_cast<int32_t>(std::time(nullptr)));
    }
    *state = next;
    conf_set_int_field_by_const(handle, SCHED_STATE, next);
    conf_set_int_field_by_const(handle, SCHED_NEXT_SCHEDULE, until);
    conf_set_string_field_by_const(handle, kNextScheduleStringKey, text.c_str());
    return write_job(job_file) ? 1 : 0;
}

int resume_active_job(const char* job_file, conf_handle* handle, const char* id, int32_t* state) {
    int32_t current = 0;
    if (!conf_get_int_field_by_const(handle, SCHED_STATE, &current)) return 0;
    int32_t next = 0;
    if (current == SCHED_STATE_SUBMITTED_HOLD) {
        next = SCHED_STATE_SUBMITTED;
    } else if (current == SCHED_STATE_HOLDING) {
        next = SCHED_STATE_READY;
    } else {
        new_dbg_str(kTrace, "job is not holding, why did call me ?");
        return 1;
    }
    unlink(join(job_dir(id), kHoldFile).c_str());
    conf_set_ml_string_field_by_const_as_string(handle, SCHED_APPLICATION_EXIT_MSG, "", nullptr);
    conf_set_int_field_by_const(handle, SCHED_APPLICATION_EXIT_CODE, -1);
    *state = next;
    conf_set_int_field_by_const(handle, SCHED_STATE, next);
    return write_job(job_file) ? 1 : 0;
}

int abort_active_job(const char* job_file, conf_handle* handle, const char* id, int32_t* state,
                     const std::string& text) {
    int32_t current = 0, type = 0;
    if (!conf_get_int_field_by_const(handle, SCHED_STATE, &current) ||
        !conf_get_int_field_by_const(handle, SCHED_APPLICATION_TYPE, &type))
        return 0;
    int32_t context = 0;
    if (current == SCHED_STATE_RUNNING &&
        !conf_get_int_field_by_const(handle, kInternalContextKey, &context))
        return 0;
    if (current == SCHED_STATE_RUNNING && context != 0) {
        int32_t stage = 0;
        conf_get_int_field_by_const(handle, SCHED_STAGE, &stage);
        std::vector<FILE*> locks;
        if (stage == 2) locks = lock_application_files(handle, id);
        GAhandle runner = handle_of(context);
        if (context > 0) api_kill_process(runner, 0);
        activate_kill_list_without_handle(id, 2);
        for (FILE* lock : locks) {
            gf_unlock_wait_file(lock);
            std::fclose(lock);
        }
        auto start = std::chrono::steady_clock::now();
        for (;;) {
            int image_state = 1, exit_code = 0;
            if (context <= 0 ||
                !api_get_image_state_and_exit_code(runner, &image_state, &exit_code) ||
                image_state != 0)
                break;
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) {
                new_dbg_str(kTrace, "image not responding to kill...");
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        active_state().running_images--;
        if (context > 0) api_free_handle(runner);
        conf_set_int_field_by_const(handle, kInternalContextKey, 0);
    } else if (current != SCHED_STATE_RUNNING) {
        activate_kill_list_without_handle(id, 2);
    }
    if (current == SCHED_STATE_EXIT_CMD_ISSUED) return write_job(job_file) ? 1 : 0;
    conf_set_int_field_by_const(handle, SCHED_FINAL_COMPLETION_CODE, SCHED_STATE_ABORTED);
    *state = SCHED_STATE_COMPLETED;
    conf_set_int_field_by_const(handle, SCHED_STATE, *state);
    conf_set_ml_string_field_by_const_as_string(handle, SCHED_APPLICATION_EXIT_MSG, text.c_str(),
                                                nullptr);
    return write_job(job_file) ? 1 : 0;
}

int handle_job_commands(const char* job_file, conf_handle* handle, const char* id, int32_t* state) {
    std::string dir = job_dir(id);
    std::string type, parameters;
    bool by_root = false;
    if (!file_exists(join(dir, kCommandFile))) return 1;
    int32_t pre_state = 0;
    if (!read_command_file(dir, &type, &parameters, &by_root) ||
        !conf_get_int_field_by_const(handle, kExecWindowPreStateKey, &pre_state))
        return 0;
    int result = 1;
    if (type == "ABORT") {
        result = abort_active_job(job_file, handle, id, state,
                                  parameters.empty() ? "Job Aborted" : parameters);
    } else if ((type == "RESUME" || type == "HOLD") && pre_state != 0) {
        new_dbg_str(kTrace, "job %s is out of execution timeframe", id);
    } else if (type == "RESUME") {
        result = resume_active_job(job_file, handle, id, state);
    } else if (type == "HOLD") {
        // "<number> <time text>": the text decides when both are there.
        conf_handle* scratch = nullptr;
        int32_t until = 0;
        char* text = nullptr;
        result = conf_allocate_handle(&scratch) &&
                 conf_set_table(scratch, get_sched_file_table(0), get_Num_SchedFile()) &&
                 set_hold_until_from_param(scratch, parameters.c_str()) &&
                 conf_get_int_field_by_const(scratch, SCHED_HOLD_UNTIL, &until) &&
                 conf_get_string_field_by_const(scratch, 10415, &text);
        std::string until_text = text != nullptr ? text : "";
        conf_free_handle(&scratch);
        if (result) result = hold_active_job(until, job_file, handle, id, state, until_text);
    }
    if (result) unlink(join(dir, kCommandFile).c_str());
    return result;
}

}  // namespace jobplanner
