// The scheduler service: clears what an earlier run left, starts or adopts
// the daemons that server.conf switches on, and stops them at its end.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "daemons/daemons.h"
#include "keytables.h"
#include "platform/event.h"
#include "platform/process.h"

namespace jobplanner {

namespace {

constexpr const char kExitEvent[] = "VX_SCHEDULER_EXIT_EVENT";
// How long daemons of an earlier run get to stop when asked, and then to
// end once killed.
constexpr auto kEarlierRunStop = std::chrono::seconds(30);
constexpr auto kEarlierRunKill = std::chrono::seconds(5);

struct ServiceDaemon {
    int daemon_id;
    int switch_key;
    const char* image;
    const char* process_name;
};

// The service's order: the interface server first, so the others find it.
constexpr ServiceDaemon kServiceDaemons[] = {
    {SCHED_DAEMON_API_SERVER, 151, "planapilauncher", "Vantorix Scheduler API Server"},
    {SCHED_DAEMON_SUBMIT, 32, "intakelauncher", "Vantorix Submit Server"},
    {SCHED_DAEMON_ARCHIVE, 102, "historylauncher", "Vantorix Archive Server"},
    {SCHED_DAEMON_ACTIVE, 52, "runnerlauncher", "Vantorix Active Server"},
};
constexpr int kDaemonCount = static_cast<int>(std::size(kServiceDaemons));

struct Running {
    pid_t pid = 0;
    std::string unique_id;
};

int write_daemon_pid_file(int index, const char* unique_id) {
    std::string name = config_file(daemon_files(kServiceDaemons[index].daemon_id)->pid_file);
    FILE* file = name.empty() ? nullptr : std::fopen(name.c_str(), "we");
    if (file == nullptr) return 0;
    std::fprintf(file, "%s\n", unique_id);
    std::fclose(file);
    return 1;
}

void delete_pid_file(const std::string& name) {
    if (name.empty() || !file_exists(name)) return;
    for (;;) {
        if (unlink(name.c_str()) == 0 || errno == ENOENT) return;
        if (errno == EACCES || errno == EPERM) {
            new_dbg_str(kTrace, "failed access denide, exiting");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Adopts the daemon a surviving pid file names, or starts a new one.
int sched_run_server(int index, GAhandle* handle, bool* adopted) {
    new_dbg_str(kTrace, "sched_run_server ()");
    *handle = -1;
    *adopted = false;
    const char* bin = keytables_get_scheduler_bin_dir();
    if (keytables_get_config_dir() == nullptr || bin == nullptr) return 0;
    if (index < 0 || index >= kDaemonCount) return 0;
    const ServiceDaemon& daemon = kServiceDaemons[index];
    std::string pid_file = config_file(daemon_files(daemon.daemon_id)->pid_file);
    if (FILE* file = std::fopen(pid_file.c_str(), "re")) {
        char line[64] = "";
        bool read = std::fgets(line, sizeof line, file) != nullptr;
        std::fclose(file);
        std::string id(line);
        while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
        new_dbg_str(kTrace, "previous daemon pid is <%s>", id.c_str());
        int exists = 0;
        if (read &&
            api_create_handle_from_unique_id(handle, id.c_str(), daemon.process_name, &exists) &&
            exists) {
            new_dbg_str(kTrace, "previous daemon is running...");
            api_set_int_param(*handle, API_PAR_KILL_ON_FREE, 0);
            *adopted = true;
            return 1;
        }
        if (*handle >= 0) api_free_handle(*handle);
        *handle = -1;
        err_clear_error_stack();
    }
    new_dbg_str(kTrace, "no daemon of type %d is running at the moment - creating one...",
                daemon.daemon_id);
    std::string image = join(bin, daemon.image);
    if (!api_allocate_handle(handle, API_KIND_USER)) return 0;
    api_set_int_param(*handle, API_PAR_KILL_ON_FREE, 0);
    api_set_user_image_name(*handle, image.c_str());
    api_set_process_name(*handle, daemon.process_name);
    if (daemon.daemon_id == SCHED_DAEMON_ACTIVE) {
        // Window stations and desktops have no counterpart here: the
        // parameter is recorded and ignored.
        api_set_str_param(*handle, API_PAR_DESKTOP, "CVA_WINSTA\\CVA_DESKTOP");
    }
    if (!api_unset_inherit_handles_ind(*handle)) {
        new_dbg_str(kTrace, "sched_run_server - failed in api_unset_inherit_handles_ind");
        return 0;
    }
    int status = api_run_user_image(*handle);
    new_dbg_str(kTrace, "after api_run_user_image, status is <%d>", status);
    return status;
}

bool read_switches(conf_handle** handle) {
    const char* conf = sched_get_conf_file_name();
    new_dbg_str(kTrace, "service_main - reading server config file");
    if (conf == nullptr) {
        new_dbg_str(kTrace, "failed to get sched conf file");
        return false;
    }
    if (!conf_allocate_handle(handle) ||
        !conf_set_table(*handle, get_ServerConfFileTable(), get_Num_ServerConfFile()) ||
        !conf_set_lock_use_on_handle(*handle, 1) || !conf_read_file_to_handle(*handle, conf)) {
        new_dbg_str(kTrace, "failed to read services conf file <%s>", conf);
        conf_free_handle(handle);
        return false;
    }
    return true;
}

std::string pid_file_id(const ServiceDaemon& daemon) {
    std::string name = config_file(daemon_files(daemon.daemon_id)->pid_file);
    FILE* file = name.empty() ? nullptr : std::fopen(name.c_str(), "re");
    if (file == nullptr) return {};
    char line[64] = "";
    bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    std::string id = read ? line : "";
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
    return id;
}

bool runs(const std::string& unique_id) {
    return vx::platform::process::match_unique_id(unique_id) ==
           vx::platform::process::Match::kRunning;
}

// Waits until none of the processes runs any more, or the time is up;
// true when none runs.
bool all_ended(const std::vector<std::string>& unique_ids, std::chrono::seconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        bool any = false;
        for (const std::string& id : unique_ids) any = any || runs(id);
        if (!any) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Daemons of an earlier run outlive a service that was killed, and hold
// what their successors need (the interface server's port among it): a
// new daemon started beside them fails, and they stop only later, once
// they see their pid file gone. They are asked to stop as at a service
// stop, and one that has not ended in time is killed, before any new
// daemon starts. A pid file names its process by pid and start time, so
// no other process is touched.
void end_daemons_of_earlier_run() {
    std::vector<std::string> alive;
    for (const ServiceDaemon& daemon : kServiceDaemons) {
        std::string id = pid_file_id(daemon);
        if (id.empty() || !runs(id)) continue;
        new_dbg_str(kTrace, "daemon <%s> of an earlier run still runs - stopping it", id.c_str());
        alive.push_back(id);
        cvs_stop_daemon(daemon.daemon_id);
    }
    if (alive.empty() || all_ended(alive, kEarlierRunStop)) return;
    for (const std::string& id : alive) {
        pid_t pid = 0;
        uint64_t started = 0;
        if (!runs(id) || !vx::platform::process::parse_unique_id(id, &pid, &started)) continue;
        new_dbg_str(kTrace, "daemon <%s> did not stop - killing it", id.c_str());
        kill(pid, SIGKILL);
    }
    if (!all_ended(alive, kEarlierRunKill))
        new_dbg_str(kTrace, "a daemon of an earlier run is still running");
}

void wait_for_end(const Running& daemon) {
    while (vx::platform::process::match_unique_id(daemon.unique_id) ==
           vx::platform::process::Match::kRunning) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

int sched_clean_daemon_files() {
    for (const ServiceDaemon& daemon : kServiceDaemons) {
        const DaemonFiles* files = daemon_files(daemon.daemon_id);
        std::string kill_file = config_file(files->kill_file);
        new_dbg_str(kTrace, "going to delete kill file <%s>", kill_file.c_str());
        if (!kill_file.empty()) unlink(kill_file.c_str());
        std::string pid_file = config_file(files->pid_file);
        new_dbg_str(kTrace, "going to delete pid file <%s>", pid_file.c_str());
        delete_pid_file(pid_file);
    }
    return 1;
}

int sched_service_main(GAhandle) {
    dbg_init_debug("SCHED_SERVICE_MAIN");
    sched_clean_old_logs("sched_service_");
    dbg_add_debug_mask("cvs_sched");
    FILE* log = nullptr;
    if (const char* name = sched_get_service_main_log_file()) {
        log = std::fopen(name, "we");
        if (log != nullptr) dbg_set_debug_output(log);
    }
    end_daemons_of_earlier_run();
    sched_clean_daemon_files();
    conf_handle* conf = nullptr;
    vx::platform::event::NamedEvent exit_event;
    if (!read_switches(&conf)) {
        if (log != nullptr) std::fclose(log);
        return 0;
    }
    if (!exit_event.open(kExitEvent)) {
        new_dbg_str(kTrace, "failed to create cv_scheduler exit event");
        conf_free_handle(&conf);
        if (log != nullptr) std::fclose(log);
        return 0;
    }
    Running running[kDaemonCount];
    for (int index = 0; index < kDaemonCount; ++index) {
        err_clear_error_stack();
        int32_t on = 1;
        if (!conf_get_int_field_by_const(conf, kServiceDaemons[index].switch_key, &on)) on = 1;
        if (on == 0) continue;
        GAhandle handle = -1;
        bool adopted = false;
        if (!sched_run_server(index, &handle, &adopted)) {
            new_dbg_str(kTrace, "failed to run daemon %d, error was <%s>", index,
                        err_get_error_msg());
            if (handle >= 0) api_free_handle(handle);
            continue;
        }
        new_dbg_str(kTrace, "daemon %d started running", index);
        int pid = 0;
        char unique_id[API_UNIQUE_ID_LENGTH + 1] = "";
        if (api_get_pid(handle, &pid) && pid > 0 && api_get_process_unique_id(handle, unique_id)) {
            new_dbg_str(kTrace, "daemon %d pid is %d", index, pid);
            running[index].pid = pid;
            running[index].unique_id = unique_id;
            if (!adopted) write_daemon_pid_file(index, unique_id);
        }
        api_free_handle(handle);
    }
    conf_free_handle(&conf);
    while (exit_event.wait(1000) != vx::platform::event::WaitResult::kSignalled) {
    }
    for (int index = 0; index < kDaemonCount; ++index) {
        if (running[index].pid == 0) continue;
        new_dbg_str(kTrace, "going to stop daemon %d", index);
        cvs_stop_daemon(kServiceDaemons[index].daemon_id);
    }
    for (const Running& daemon : running)
        if (daemon.pid != 0) wait_for_end(daemon);
    if (log != nullptr) {
        dbg_set_debug_output(nullptr);
        std::fclose(log);
    }
    return 1;
}

}  // namespace jobplanner
