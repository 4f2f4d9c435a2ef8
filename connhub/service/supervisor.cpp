#include "service/supervisor.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "baselib.h"
#include "connection/protocol.h"
#include "connhub.h"
#include "installation.h"
#include "platform/event.h"
#include "service/service_log.h"
#include "settings.h"
#include "support/conf_file.h"
#include "worker/worker.h"

namespace connhub::service {

namespace {

constexpr int kCycleMs = 5000;
// A worker that ran this long before it ended is trusted again: its
// successor starts at once.
constexpr time_t kStableRun = 30;
// A worker that keeps dying soon after its start (one bad request can do
// that) is restarted after a pause that doubles each time, up to a cap, so
// the service stays up without spinning.
constexpr time_t kFirstBackOff = 2;
constexpr time_t kMaxBackOff = 60;
constexpr const char* kWindowStation = "CVA_WINSTA";
constexpr const char* kDesktop = "CVA_DESKTOP";

// What the supervisor knows of its worker.
struct Supervision {
    GAhandle worker = 0;
    int pid = 0;
    std::string unique_id;
    time_t started_at = 0;  // on the clock of seconds_now()
    int quick_deaths = 0;   // workers in a row that ended before kStableRun
    time_t restart_at = 0;  // no new worker before this time
    bool recovery = true;
};

// Seconds since boot: how long a worker lived and how long a pause lasts
// are neither stretched nor cut when the wall clock is set.
time_t seconds_now() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return now.tv_sec + 1;  // never 0, which marks "not started"
}

std::string config_file_path(const char* name) {
    std::string directory = install::config_dir();
    return directory.empty() ? std::string() : directory + "/" + name;
}

void log_exit_line() {
    write_service_log("Service is exiting...\n\n%s\n", std::string(79, '-').c_str());
}

[[noreturn]] void end_service() {
    std::exit(0);
}

// Windows stations and desktops do not exist here; the worker's handle
// still records where it was meant to run.
bool sched_create_new_winstation_and_desktop(const char*, const char*) {
    return true;
}

std::string pid_file_id() {
    std::string path = config_file_path(worker::kPidFile);
    FILE* file = path.empty() ? nullptr : gf_noninheritfopen(path.c_str(), "r");
    if (file == nullptr) {
        err_clear_error_stack();
        return {};
    }
    char* line = nullptr;
    std::string id;
    if (str_read_next_line(file, &line) && line != nullptr) id = str_trim(line);
    cv_free(&line);
    gf_fclose(file);
    err_clear_error_stack();
    return id;
}

bool adopt_surviving_worker(Supervision* me) {
    std::string id = pid_file_id();
    if (id.empty()) return false;
    GAhandle handle = 0;
    int exists = 0;
    if (!api_create_handle_from_unique_id(&handle, id.c_str(), nullptr, &exists)) {
        if (handle > 0) api_free_handle(handle);
        err_clear_error_stack();
        return false;
    }
    api_set_int_param(handle, API_PAR_KILL_ON_FREE, 0);
    me->worker = handle;
    return true;
}

bool run_connhub(Supervision* me) {
    if (install::config_dir().empty() || install::scheduler_bin_dir().empty()) return false;
    if (adopt_surviving_worker(me)) return true;
    GAhandle handle = 0;
    std::string desktop = std::string(kWindowStation) + "\\" + kDesktop;
    std::string program = install::worker_program();
    bool started = api_allocate_handle(&handle, API_KIND_USER) &&
                   api_set_int_param(handle, API_PAR_KILL_ON_FREE, 0) && !program.empty() &&
                   install::may_run_as_root(program, geteuid() == 0) &&
                   api_set_user_image_name(handle, program.c_str()) &&
                   sched_create_new_winstation_and_desktop(kWindowStation, kDesktop) &&
                   api_set_str_param(handle, API_PAR_DESKTOP, desktop.c_str()) &&
                   api_unset_inherit_handles_ind(handle) && api_run_user_image(handle);
    if (!started) {
        if (handle > 0) api_free_handle(handle);
        return false;
    }
    me->worker = handle;
    return true;
}

void forget_worker(Supervision* me) {
    if (me->worker > 0) api_free_handle(me->worker);
    me->worker = 0;
    me->pid = 0;
    me->unique_id.clear();
}

void note_started_worker(Supervision* me) {
    me->started_at = seconds_now();
    write_service_log("Vantorix Server has started running\n");
    int32_t pid = 0;
    if (api_get_int_param(me->worker, API_PAR_PID, &pid) && pid > 0) {
        me->pid = pid;
        write_service_log("Vantorix Server process ID is: %d\n", pid);
    } else {
        me->pid = 0;
        write_service_log("Service failed to retrieve process ID\n%s\n", err_get_error_msg());
    }
    char id[API_UNIQUE_ID_LENGTH + 1] = {};
    if (!api_get_process_unique_id(me->worker, id)) {
        write_service_log("Service failed to retrieve process unique ID\n%s\n",
                          err_get_error_msg());
        err_clear_error_stack();
        return;
    }
    me->unique_id = id;
    std::string path = config_file_path(worker::kPidFile);
    if (path.empty()) {
        log_exit_line();
        end_service();
    }
    std::string temporary = path + ".temp";
    FILE* file = gf_noninheritfopen(temporary.c_str(), "w");
    if (file != nullptr) {
        std::fprintf(file, "%s\n", id);
        gf_fclose(file);
        gf_rename_plain_file(temporary.c_str(), path.c_str());
    }
    err_clear_error_stack();
}

void read_recovery(Supervision* me) {
    switch (settings::server_recovery()) {
        case settings::Recovery::kOn:
            if (!me->recovery) write_service_log("Service is using the \"Watch Dog\" mechanism\n");
            me->recovery = true;
            break;
        case settings::Recovery::kOff:
            if (me->recovery) {
                write_service_log(
                    "Service is NOT using the \"Watch Dog\" mechanism(on DEBUG mode)\n");
            }
            me->recovery = false;
            break;
        case settings::Recovery::kUnchanged:
            break;
    }
    err_clear_error_stack();
}

enum class Next { kCycle, kStart, kLeave };

// The pause before the next worker after `quick_deaths` short-lived ones in
// a row: none after the first, then kFirstBackOff doubling up to kMaxBackOff.
time_t back_off(int quick_deaths) {
    time_t pause = 0;
    for (int death = 1; death < quick_deaths && pause < kMaxBackOff; ++death)
        pause = pause == 0 ? kFirstBackOff : pause * 2;
    return pause < kMaxBackOff ? pause : kMaxBackOff;
}

// The worker has ended: decide whether and when a new one starts.
Next after_termination(Supervision* me, time_t now) {
    time_t lived = me->started_at != 0 ? now - me->started_at : 0;
    me->quick_deaths = lived < kStableRun ? me->quick_deaths + 1 : 0;
    forget_worker(me);
    delete_kill_and_pid_files();
    write_service_log("Service main process was terminated\n");
    if (!me->recovery) {
        write_service_log("Service is not generating a recovery, it is under debug mode...\n");
        return Next::kLeave;
    }
    time_t pause = back_off(me->quick_deaths);
    me->restart_at = now + pause;
    if (pause > 0) {
        write_service_log("Service main process ended %d times in a row within %d seconds\n",
                          me->quick_deaths, static_cast<int>(kStableRun));
        write_service_log("Service is generating a recovery in %d seconds...\n",
                          static_cast<int>(pause));
    } else {
        write_service_log("Service is generating a recovery...\n");
    }
    return Next::kStart;
}

// How long the main loop waits for the exit event: a cycle, or less when a
// delayed restart falls due sooner.
int wait_ms(const Supervision& me, time_t now) {
    if (me.worker > 0 || me.restart_at <= now) return kCycleMs;
    time_t left = me.restart_at - now;
    return left * 1000 < kCycleMs ? static_cast<int>(left * 1000) : kCycleMs;
}

void start_worker(Supervision* me) {
    if (!run_connhub(me)) {
        write_service_log("Service failed to create its working process.\n%s\n",
                          err_get_error_msg());
        write_service_log("Service is trying to recover...\n");
        forget_worker(me);
        err_clear_error_stack();
        return;
    }
    note_started_worker(me);
}

bool read_start_settings() {
    std::string file = install::config_file();
    if (file.empty()) {
        write_service_log("failed to get services configuration file\n");
        return false;
    }
    support::ConfFile conf;
    if (!conf.read(file, install::server_conf_table(), install::server_conf_rows())) {
        write_service_log("failed in configuration module\n%s\n", err_get_error_msg());
        return false;
    }
    return true;
}

bool start_debug_output() {
    std::string file = install::config_file();
    support::ConfFile conf;
    std::string mask;
    if (!conf.read(file, install::server_conf_table(), install::server_conf_rows()) ||
        !conf.get_string(install::kDebugMask, &mask)) {
        write_service_log("failed to read configuration <%s>\n%s \n", file.c_str(),
                          err_get_error_msg());
        return false;
    }
    if (!mask.empty()) {
        dbg_set_debug_mask_string(mask.c_str());
        std::string logs = install::logs_dir();
        std::string name = logs.empty()
                               ? std::string()
                               : install::private_unique_name_in_dir(logs, "connhub_dispatch.log");
        if (!name.empty()) dbg_set_debug_output_filename(name.c_str());
    }
    return true;
}

void stop_worker(Supervision* me) {
    if (!vx::platform::event::signal_event(worker::kWorkerExitEvent)) {
        dbg_str("failed to signal %s\n", worker::kWorkerExitEvent);
    }
    stop_connhub();
    api_kill_process(me->worker, 1);
    if (me->pid > 0) {
        while (kill(me->pid, 0) == 0 && is_process_alive_NT(me->unique_id.c_str())) usleep(50000);
    }
    forget_worker(me);
    delete_kill_and_pid_files();
}

}  // namespace

void delete_kill_and_pid_files() {
    std::string kill_file = config_file_path(worker::kKillFile);
    if (!kill_file.empty()) unlink(kill_file.c_str());
    std::string pid_file = config_file_path(worker::kPidFile);
    while (!pid_file.empty() && access(pid_file.c_str(), F_OK) == 0) {
        if (unlink(pid_file.c_str()) == 0) break;
        if (errno == EACCES || errno == EPERM) break;
        usleep(100000);
    }
}

int hubservice_main() {
    err_init();
    dbg_init_debug("HUBSERVICE");
    forget_service_log();
    std::string report = config_file_path(kReportNameFile);
    if (!report.empty()) unlink(report.c_str());
    if (!read_start_settings()) end_service();
    vx::platform::event::NamedEvent exit_event;
    if (!exit_event.open(worker::kServiceExitEvent)) {
        write_service_log("hubservice_main - failed to create exit event\n");
        end_service();
    }
    // A worker that outlived the previous run keeps its pid file, so that it
    // is adopted rather than joined by a second one.
    std::string surviving = pid_file_id();
    if (surviving.empty() || !is_process_alive_NT(surviving.c_str())) {
        delete_kill_and_pid_files();
    } else {
        unlink(config_file_path(worker::kKillFile).c_str());
    }
    err_clear_error_stack();
    if (!start_debug_output()) end_service();
    write_service_log("Service is creating its main working process\n");
    Supervision me;
    for (;;) {
        if (exit_event.wait(wait_ms(me, seconds_now())) ==
            vx::platform::event::WaitResult::kSignalled) {
            write_service_log("Service was stopped by user\n");
            break;
        }
        time_t now = seconds_now();
        read_recovery(&me);
        if (me.worker > 0) {
            if (!me.unique_id.empty() && is_process_alive_NT(me.unique_id.c_str())) continue;
            if (me.unique_id.empty() && me.pid > 0 && kill(me.pid, 0) == 0) continue;
            if (after_termination(&me, now) == Next::kLeave) break;
        }
        if (now < me.restart_at) continue;
        start_worker(&me);
    }
    if (me.worker <= 0) {
        log_exit_line();
        return 1;
    }
    stop_worker(&me);
    log_exit_line();
    return 1;
}

}  // namespace connhub::service
