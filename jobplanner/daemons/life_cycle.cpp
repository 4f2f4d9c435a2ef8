// Start, stop checks and end of the scheduler's daemons: pid files, kill
// files, refresh events, logs and the post-upgrade wait.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <iterator>
#include <thread>

#include "daemons/daemons.h"
#include "keytables.h"
#include "platform/event.h"
#include "store/store.h"

namespace jobplanner {

namespace {

constexpr DaemonFiles kDaemons[] = {
    {SCHED_DAEMON_SUBMIT, "submit.pid", "submit.kill", "VX_INTAKELAUNCHER_REFRESH_EVENT",
     "intakelauncher_"},
    {SCHED_DAEMON_ACTIVE, "active.pid", "active.kill", "VX_RUNNERLAUNCHER_REFRESH_EVENT",
     "runnerlauncher_"},
    {SCHED_DAEMON_ARCHIVE, "archive.pid", "archive.kill", "VX_HISTORYLAUNCHER_REFRESH_EVENT",
     "historylauncher_"},
    {SCHED_DAEMON_API_SERVER, "api_server.pid", "api_server.kill", nullptr, "planapilauncher_"},
    {SCHED_DAEMON_PERFORM, "perform.pid", "perform.kill", "VX_PERFORM_SERVER_REFRESH_EVENT",
     "perflauncher_"},
};

constexpr int kUpdateActionKey = 154;
constexpr int kLogLineMax = 1999;
constexpr int kPidDeleteAttempts = 100;  // 100 ms apart: 10 s at most
constexpr int kPidFileChecks = 10;       // 1 s apart
constexpr int kOldLogSeconds = 86400;

// Modification time of the pid file at its last successful comparison.
time_t last_pid_match = 0;
bool updates_finished = false;

const char* log_name_of(int daemon_id) {
    switch (daemon_id) {
        case SCHED_DAEMON_SUBMIT:
            return sched_get_submit_log_file_name();
        case SCHED_DAEMON_ACTIVE:
            return sched_get_active_log_file_name();
        case SCHED_DAEMON_ARCHIVE:
            return sched_get_archive_log_file_name();
        case SCHED_DAEMON_API_SERVER:
            return sched_get_api_server_log_file_name();
        case SCHED_DAEMON_PERFORM:
            return sched_get_perform_log_file_name();
        default:
            return nullptr;
    }
}

void write_header(FILE* out) {
    time_t now = std::time(nullptr);
    char when[64] = "";
    ctime_r(&now, when);
    std::fprintf(out, "\n\n%s\n\n", std::string(79, '-').c_str());
    std::fprintf(out, "Vantorix Services - Version %s\n", "2.2");
    std::fprintf(out, "\tprogram compiled at %s %s\n", __DATE__, __TIME__);
    std::fprintf(out, "\tprogram began to run at %s\n", when);
    std::fprintf(out, "\tprocess id is %d\n", static_cast<int>(getpid()));
    std::fprintf(out, "\n\n");
}

// The pid recorded in a pid file, from "%016X%08X%08X".
bool read_pid_file(const std::string& name, long* pid, int* items) {
    FILE* file = std::fopen(name.c_str(), "re");
    if (file == nullptr) return false;
    unsigned long long recorded = 0;
    unsigned int high = 0, low = 0;
    *items = std::fscanf(file, "%016llX%08X%08X", &recorded, &high, &low);
    std::fclose(file);
    *pid = static_cast<long>(recorded);
    return true;
}

bool modification_time(const std::string& name, time_t* when) {
    struct stat info {};
    if (stat(name.c_str(), &info) != 0) return false;
    *when = info.st_mtime;
    return true;
}

// A daemon's own part of the shutdown (the daemons' families register it).
void (*own_cleanup[5])() = {nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

const DaemonFiles* daemon_files(int daemon_id) {
    for (const DaemonFiles& files : kDaemons)
        if (files.id == daemon_id) return &files;
    return nullptr;
}

std::string config_file(const char* name) {
    const char* dir = keytables_get_config_dir();
    if (dir == nullptr || *dir == '\0') return std::string();
    return join(dir, name);
}

int sched_clean_old_logs(const char* prefix) {
    const char* logs = keytables_get_logs_dir();
    if (logs == nullptr) return 0;
    DIR* dir = opendir(logs);
    if (dir == nullptr) {
        if (errno == ENOENT) return 1;
        new_dbg_str(kTrace, "sched_clean_old_logs : search error at FS_init_search");
        return 0;
    }
    time_t now = std::time(nullptr);
    size_t prefix_length = std::strlen(prefix);
    while (dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix, prefix_length) != 0) continue;
        std::string path = join(logs, entry->d_name);
        struct stat info {};
        if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_mtime < now - kOldLogSeconds) {
            unlink(path.c_str());
        }
    }
    closedir(dir);
    return 1;
}

void write_log_line(FILE* log, const char* format, ...) {
    if (log == nullptr) return;
    time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char line[kLogLineMax + 1];
    int used = std::snprintf(line, sizeof line, "%02d:%02d:%02d ", local.tm_hour, local.tm_min,
                             local.tm_sec);
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + used, sizeof line - static_cast<size_t>(used), format, args);
    va_end(args);
    std::fprintf(log, "%s\n", line);
    std::fflush(log);
    new_dbg_str(kTrace, "%s", line);
}

int sched_is_signaled_for_migration(int* signalled) {
    *signalled = 0;
    char* value = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value("SOFTWARE\\Vantorix", "QMT2J-5", &value, &count,
                               REG_ROOT_LOCAL_MACHINE)) {
        new_dbg_str(kTrace,
                    "sched_is_signaled_for_migration: QMT to J-5 migration key doesn't exist --> "
                    "go on");
        err_clear_error_stack();
        return 1;
    }
    if (value != nullptr && std::isdigit(static_cast<unsigned char>(value[0])))
        *signalled = std::atol(value) == 0 ? 1 : 0;
    new_reg_free(&value);
    return 1;
}

int check_update_status() {
    if (updates_finished) return 1;
    const char* conf = sched_get_conf_file_name();
    conf_handle* handle = nullptr;
    int32_t action = 0;
    bool read = conf != nullptr && conf_allocate_handle(&handle) &&
                conf_set_table(handle, get_ServerConfFileTable(), get_Num_ServerConfFile()) &&
                conf_set_lock_use_on_handle(handle, 1) && conf_read_file_to_handle(handle, conf);
    if (!read) {
        new_dbg_str(kTrace, "check_update_status failed to read services conf file <%s>",
                    conf != nullptr ? conf : "");
        conf_free_handle(&handle);
        return 0;
    }
    if (!conf_get_int_field_by_const(handle, kUpdateActionKey, &action)) {
        new_dbg_str(kTrace,
                    "check_update_status failed to read PLANTABLES_UPDATE_ACTION conf file <%s>",
                    conf);
        conf_free_handle(&handle);
        return 0;
    }
    conf_free_handle(&handle);
    int migration = 0;
    sched_is_signaled_for_migration(&migration);
    new_dbg_str(kTrace, "update_action = %d", action);
    if (action == 2 && !migration) {
        updates_finished = true;
        return 1;
    }
    err_add_error(kErrPostUpgrade);
    return 0;
}

void set_daemon_cleanup(int daemon_id, void (*cleanup)()) {
    int index = daemon_id / 100 - 1;
    if (index >= 0 && index < 5) own_cleanup[index] = cleanup;
}

int raise_stop(int daemon_id, int* stop) {
    int now = 0;
    int ok = cvs_check_stop(daemon_id, &now);
    if (now) *stop = 1;
    return ok;
}

void wait_for_pid_file_naming_us(const char* pid_file_name) {
    std::string pid_file = config_file(pid_file_name);
    for (int check = 0; check < kPidFileChecks; ++check) {
        if (file_exists(pid_file) && is_pid_in_pid_file(pid_file.c_str())) return;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    new_dbg_str(kTrace, "pid file <%s> does not name this daemon yet", pid_file.c_str());
}

void wait_for_own_pid_file(int daemon_id) {
    if (const DaemonFiles* files = daemon_files(daemon_id); files != nullptr)
        wait_for_pid_file_naming_us(files->pid_file);
}

int run_daemon(int daemon_id, DaemonCycle cycle, int interval_ms) {
    FILE* log = nullptr;
    if (!cvs_startup(daemon_id, &log)) return 0;
    const DaemonFiles* files = daemon_files(daemon_id);
    vx::platform::event::NamedEvent refresh;
    if (files->refresh_event != nullptr && !refresh.open(files->refresh_event))
        write_log_line(log, "cannot open the refresh event %s", files->refresh_event);
    wait_for_own_pid_file(daemon_id);
    int stop = 0;
    // Nothing is touched until the store has been brought up to date.
    while (!check_update_status()) {
        raise_stop(daemon_id, &stop);
        if (stop) break;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    time_t last_clean = 0;
    while (!stop) {
        raise_stop(daemon_id, &stop);
        if (stop) break;
        if (cycle != nullptr && !cycle(log))
            write_log_line(log, "cycle failed: %s", err_get_error_msg());
        cvs_start_cache_garbage_collector_by_time_dependency(600, &last_clean);
        raise_stop(daemon_id, &stop);
        if (stop) break;
        if (refresh.is_open()) {
            refresh.wait(interval_ms);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms));
        }
    }
    cvs_shutdown(daemon_id, log);
    return 1;
}

}  // namespace jobplanner

using namespace jobplanner;

extern "C" {

int cvs_startup(int daemon_id, FILE** log) {
    new_dbg_str(kTrace, "cvs_startup() - daemon id is %d", daemon_id);
    *log = nullptr;
    cli_init();
    bool initialised = sched_init() != 0;
    std::string init_error;
    if (!initialised) {
        init_error = err_get_error_msg();
        new_dbg_str(kTrace, "cvs_startup() - failed in sched_init with error <%s>...",
                    init_error.c_str());
    }
    if (keytables_get_config_dir() == nullptr) {
        new_dbg_str(kTrace,
                    "cvs_startup() - failed to get conf dir - cannot check if another daemon is "
                    "running. aborting...");
        return 0;
    }
    const DaemonFiles* files = daemon_files(daemon_id);
    if (files == nullptr) {
        new_dbg_str(kTrace, "unknown daemon id");
        return 0;
    }
    sched_clean_old_logs(files->log_pattern);
    const char* log_name = log_name_of(daemon_id);
    if (log_name == nullptr) {
        new_dbg_str(kTrace, "cvs_startup() - failed to get daemon log file name. exiting...");
        return 0;
    }
    FILE* opened = std::fopen(log_name, "ae");
    FILE* out = opened != nullptr ? opened : stderr;
    if (opened != nullptr) {
        new_dbg_str(kTrace,
                    "cvs_startup() - opened daemon log file <%s>. all output should now go "
                    "there...",
                    log_name);
        dbg_set_debug_output(opened);
    } else {
        new_dbg_str(kTrace, "cvs_startup() - failed to open daemon log file <%s>!", log_name);
    }
    write_header(out);
    if (!initialised) {
        std::fprintf(out, "Failed to initialize the scheduler aborting ...\n %s\n",
                     init_error.c_str());
        std::fflush(out);
        if (opened != nullptr) {
            dbg_set_debug_output(nullptr);
            std::fclose(opened);
        }
        return 0;
    }
    std::fflush(out);
    *log = opened;
    return 1;
}

int cvs_shutdown(int daemon_id, FILE* log) {
    new_dbg_str(kTrace, "shutting down daemon %d", daemon_id);
    const DaemonFiles* files = daemon_files(daemon_id);
    std::string pid_file = files != nullptr ? config_file(files->pid_file) : std::string();
    long pid = 0;
    int items = 0;
    if (!pid_file.empty() && read_pid_file(pid_file, &pid, &items)) {
        new_dbg_str(kTrace, "previous pid file exists - checking if daemon is still up");
        new_dbg_str(kTrace, "pid from file is <%d>, current pid is <%d>", static_cast<int>(pid),
                    static_cast<int>(getpid()));
        if (items >= 1 && pid == getpid()) {
            // Bounded: a pid file that cannot go must not hold the daemon.
            for (int attempt = 0; attempt < kPidDeleteAttempts && file_exists(pid_file);
                 ++attempt) {
                if (unlink(pid_file.c_str()) == 0 || errno == ENOENT) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    }
    int index = daemon_id / 100 - 1;
    if (index >= 0 && index < 5 && own_cleanup[index] != nullptr) own_cleanup[index]();
    close_id_bitmap();
    sched_names_clean();
    if (log != nullptr) {
        dbg_set_debug_output(nullptr);
        std::fclose(log);
    }
    err_shutdown();
    return 1;
}

int cvs_check_stop(int daemon_id, int* stop) {
    const DaemonFiles* files = daemon_files(daemon_id);
    if (files == nullptr) {
        new_dbg_str(kTrace, "unknown daemon id");
        return 0;
    }
    std::string kill_file = config_file(files->kill_file);
    std::string pid_file = config_file(files->pid_file);
    if (kill_file.empty()) return 0;
    if (file_exists(kill_file)) {
        new_dbg_str(kTrace, "kill file <%s> exist ! stopping daemon", kill_file.c_str());
        unlink(kill_file.c_str());
        *stop = 1;
        return 1;
    }
    *stop = file_exists(pid_file) && is_pid_in_pid_file(pid_file.c_str()) ? 0 : 1;
    return 1;
}

int cvs_stop_daemon(int daemon_id) {
    new_dbg_str(kTrace, "ordered to stop daemon %d", daemon_id);
    const DaemonFiles* files = daemon_files(daemon_id);
    if (files == nullptr) return 0;
    std::string kill_file = config_file(files->kill_file);
    if (kill_file.empty()) return 0;
    new_dbg_str(kTrace, "going to create file <%s>", kill_file.c_str());
    FILE* created = std::fopen(kill_file.c_str(), "we");
    if (created == nullptr) {
        system_error();
        new_dbg_str(kTrace, "failed to create kill file");
    } else {
        std::fclose(created);
    }
    if (files->refresh_event != nullptr) vx::platform::event::signal_event(files->refresh_event);
    return 1;
}

int is_pid_in_pid_file(const char* pid_file) {
    time_t modified = 0;
    if (pid_file == nullptr || !modification_time(pid_file, &modified)) return 0;
    time_t now = std::time(nullptr);
    // The service writes the pid file right after the start: a fresh file
    // is taken as this daemon's, and so is one rewritten soon after a match.
    if (now - modified < 2) return 1;
    if (last_pid_match != 0 && modified > last_pid_match && modified - last_pid_match < 15)
        return 1;
    new_dbg_str(kTrace, "is_pid_in_pid_file - checking if daemon is still up");
    long pid = 0;
    int items = 0;
    if (!read_pid_file(pid_file, &pid, &items)) return 0;
    if (items < 2) {
        new_dbg_str(kTrace, "is_pid_in_pid_file - read only <%d> items form pid file", items);
        return 0;
    }
    new_dbg_str(kTrace, "compare, pid from file is <%d>, current pid is <%d>",
                static_cast<int>(pid), static_cast<int>(getpid()));
    if (pid != getpid()) return 0;
    last_pid_match = modified;
    return 1;
}

int cvs_start_cache_garbage_collector_by_time_dependency(int period, time_t* last_clean) {
    time_t now = std::time(nullptr);
    if (*last_clean == 0) {
        *last_clean = now;
        return 1;
    }
    if (now - *last_clean > period) {
        char** removed = nullptr;
        cconf_scan_and_clean(&removed);
        ml_free(removed);
        *last_clean = now;
    }
    return 1;
}

}  // extern "C"
