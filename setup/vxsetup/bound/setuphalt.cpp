// setuphalt: around an upgrade or removal, the jobs are held (no new
// process, the scheduler stops every job), waited for, and then every
// process of the system is stopped; afterwards the two settings are put
// back. Also the removal of the automation server's libraries.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bound.h"
#include "keytables.h"

namespace vxsetup {

namespace {

struct Setting {
    int32_t constant;
    const char* section;
    const char* name;
};
constexpr Setting kAllowNew = {17, "Vantorix Server", "Allow new process creation"};
constexpr Setting kStopAll = {56, "Scheduler Active Server", "Stop All Jobs"};
constexpr int32_t kRunningJobs = 1;

bool read_server_conf(const ConfHandle& server, std::string* path) {
    const char* name = keytables_get_config_file_name();
    if (name == nullptr) return false;
    *path = name;
    return server.add_table(get_ServerConfFileTable(), get_Num_ServerConfFile()) &&
           conf_read_file_to_handle(server.get(), name);
}

// Whether the file names the setting itself: the table would give its
// default for a file older than the setting.
bool file_has_setting(const std::string& path, const Setting& setting) {
    ConfHandle plain;
    int32_t value = 0;
    bool found = plain.ok() && conf_read_file_to_handle(plain.get(), path.c_str()) &&
                 conf_get_bool_field(plain.get(), setting.section, setting.name, &value);
    err_clear_error_stack();
    return found;
}

// Both settings by constant, else both by section and name (an older
// configuration file).
bool set_hold(const ConfHandle& server, bool hold) {
    conf_handle* h = server.get();
    if (conf_set_bool_field_by_const(h, kAllowNew.constant, hold ? 0 : 1) &&
        conf_set_bool_field_by_const(h, kStopAll.constant, hold ? 1 : 0))
        return true;
    err_clear_error_stack();
    return conf_set_bool_field(h, kAllowNew.section, kAllowNew.name, hold ? 0 : 1) &&
           conf_set_bool_field(h, kStopAll.section, kStopAll.name, hold ? 1 : 0);
}

bool read_running_jobs(int32_t* running) {
    const char* name = keytables_get_active_status_conf_file_name();
    ConfHandle status;
    if (name == nullptr || !status.add_table(GetActiveStatusTable(), GetActiveStatusNum()) ||
        !conf_read_file_to_handle(status.get(), name) ||
        !conf_get_int_field_by_const(status.get(), kRunningJobs, running)) {
        err_clear_error_stack();
        return false;
    }
    return true;
}

// False when the halt fails (the action's 1602).
bool halt_jobs(Session& session) {
    err_init();
    ConfHandle server;
    std::string path;
    if (!server.ok() || !read_server_conf(server, &path)) {
        session.info("failed to read the server configuration: " + error_text());
        return false;
    }
    if (!file_has_setting(path, kAllowNew)) return true;  // an older configuration
    if (!set_hold(server, true)) {
        err_clear_error_stack();
        return true;
    }
    if (!conf_write(server.get(), path.c_str())) {
        session.info("failed to write " + path + ": " + error_text());
        return false;
    }
    int32_t running = 0;
    if (read_running_jobs(&running)) {
        if (session.action_data({std::to_string(running)}) == kAnswerCancel) return false;
        // The scheduler lowers the number as its jobs stop; there is no
        // bound: the jobs' own ends are awaited, or the user cancels.
        while (running > 0) {
            std_os_sleep(1000);
            if (!read_running_jobs(&running)) return false;
            if (session.action_data({std::to_string(running)}) == kAnswerCancel) return false;
        }
    }
    kill_vantorix_processes();
    err_clear_error_stack();
    return true;
}

int delete_libraries(Session& session, const char* property,
                     std::initializer_list<const char*> files) {
    std::string dir = session.get(property);
    if (dir.empty() || dir[0] != '/') {
        session.info(std::string("no directory in ") + property);
        return kFailed;
    }
    if (dir.back() != '/') dir += '/';
    int result = kSuccess;
    // Files in use are unlinked all the same: nobody needs to close them.
    for (const char* file : files) {
        std::string path = dir + file;
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            session.info("failed to delete " + path + ": " + std::strerror(errno));
            result = kFailed;
        }
    }
    return result;
}

}  // namespace

int StopProcesses(Session& session) {
    if (!session.deferred()) {
        session.progress({3, 100000});
        return kSuccess;
    }
    session.action_start("HoldVantorixJobs", "Holding running jobs...",
                         "there are [1] running jobs");
    session.progress({1, 1, 0});
    if (!halt_jobs(session)) return kFailed;
    session.action_start("MyCustomAction", "stopped all vantorix processes\n",
                         "Incrementing tick [1] of [2]");
    return kSuccess;
}

int ContinueProcesses(Session& session) {
    err_init();
    ConfHandle server;
    std::string path;
    if (!server.ok() || !read_server_conf(server, &path) || !set_hold(server, false) ||
        !conf_write(server.get(), path.c_str())) {
        session.info("failed to release the jobs: " + error_text());
        return kFailed;
    }
    return kSuccess;
}

int j5_delete_com(Session& session) {
    return delete_libraries(session, "VXJ5_DIR",
                            {"J5/Api/Lib/libcomgatej5.so", "Qmt/Api/Lib/libcomgate.so"});
}

int qmt_delete_com(Session& session) {
    return delete_libraries(session, "VX_DIR", {"Qmt/Api/Lib/libcomgate.so"});
}

}  // namespace vxsetup
