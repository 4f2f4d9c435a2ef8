// Holding the scheduler's jobs while their files are rewritten, through
// the two settings of server.conf, and putting the settings back.
#include <unistd.h>

#include <chrono>
#include <thread>

#include "keytables.h"
#include "rotator.h"

namespace rotator {

namespace {

struct Setting {
    int32_t constant;
    const char* section;
    const char* name;
};
constexpr Setting kAllowNew = {17, "Vantorix Server", "Allow new process creation"};
constexpr Setting kStopAll = {56, "Scheduler Active Server", "Stop All Jobs"};
constexpr int32_t kRunningJobs = 1;

bool read_setting(conf_handle* handle, const Setting& setting, int32_t* value) {
    if (conf_get_bool_field_by_const(handle, setting.constant, value)) return true;
    return conf_get_bool_field(handle, setting.section, setting.name, value) != 0;
}

bool write_setting(conf_handle* handle, const Setting& setting, int32_t value) {
    if (conf_set_bool_field_by_const(handle, setting.constant, value)) return true;
    return conf_set_bool_field(handle, setting.section, setting.name, value) != 0;
}

bool read_server_conf(Handle* handle, std::string* path) {
    const char* name = keytables_get_config_file_name();
    if (name == nullptr) return false;
    *path = name;
    return handle->bind(get_ServerConfFileTable(), get_Num_ServerConfFile()) &&
           conf_read_file_to_handle(handle->get(), name);
}

// Puts the two settings back as the hold found them.
bool restore_settings(Run& run) {
    Handle server;
    std::string path;
    if (!read_server_conf(&server, &path)) return false;
    if (!write_setting(server.get(), kAllowNew, run.hold.allow_new_processes) ||
        !write_setting(server.get(), kStopAll, run.hold.stop_all_jobs)) {
        err_clear_error_stack();
        run.hold.written = false;
        return true;
    }
    if (!conf_write(server.get(), path.c_str())) return false;
    run.hold.written = false;
    return true;
}

enum class Waited { kStopped, kNoStatus, kTimedOut };

// Waits until the scheduler reports no running job, looking at the
// termination-request file each second, up to the hold's bound.
Waited wait_for_running_jobs(Run& run) {
    const char* status_file = keytables_get_active_status_conf_file_name();
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(run.hold_timeout_seconds);
    while (true) {
        Handle status;
        int32_t running = 0;
        if (status_file == nullptr || !status.bind(GetActiveStatusTable(), GetActiveStatusNum()) ||
            !conf_read_file_to_handle(status.get(), status_file) ||
            !conf_get_int_field_by_const(status.get(), kRunningJobs, &running)) {
            err_clear_error_stack();
            return Waited::kNoStatus;
        }
        if (running < 1) return Waited::kStopped;
        if (std::chrono::steady_clock::now() >= deadline) return Waited::kTimedOut;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        run.check_termination();
    }
}

}  // namespace

bool stop_all_running_jobs(Run& run) {
    run.report.timed("Hold all running jobs...\n\n");
    run.hold = HoldState{};
    Handle server;
    std::string path;
    if (!read_server_conf(&server, &path)) return false;
    if (!read_setting(server.get(), kAllowNew, &run.hold.allow_new_processes) ||
        !read_setting(server.get(), kStopAll, &run.hold.stop_all_jobs) ||
        !write_setting(server.get(), kAllowNew, 0) || !write_setting(server.get(), kStopAll, 1)) {
        err_clear_error_stack();
        new_dbg_str(kDebugMask, "%s: Old version, return SUCCESS...\n", "stop_all_running_jobs");
        return true;
    }
    if (!conf_write(server.get(), path.c_str())) return false;
    run.hold.written = true;
    switch (wait_for_running_jobs(run)) {
        case Waited::kStopped:
            return true;
        case Waited::kNoStatus:
            new_dbg_str(kDebugMask, "%s: Old version, return SUCCESS...\n",
                        "stop_all_running_jobs");
            return true;
        case Waited::kTimedOut:
            break;
    }
    restore_settings(run);
    err_add_error(CREDTOOLS_ERR_GEN, ("the running jobs did not stop within " +
                                      std::to_string(run.hold_timeout_seconds) + " seconds")
                                         .c_str());
    return false;
}

bool resume_all_running_jobs(Run& run) {
    run.report.blank();
    run.report.timed("Resume all running jobs...\n\n");
    return restore_settings(run);
}

bool restore_after_termination(Run& run) {
    return !run.hold.written || restore_settings(run);
}

}  // namespace rotator
