// The active daemon's cycle: every active job file, each job's states, the
// restart recovery, and the kill lists.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <thread>
#include <vector>

#include "active/active.h"
#include "archive/archive.h"
#include "control/breakpoints.h"
#include "daemons/channel.h"
#include "daemons/daemons.h"
#include "keytables.h"
#include "nodelink.h"
#include "platform/event.h"
#include "store/store.h"

namespace jobplanner {

namespace {

constexpr char kRemoteKillList[] = "remote_kill_list.cf";
constexpr int kRemoteKillApplicationId = 512;

constexpr int kCacheRows = 2500;
constexpr int32_t kInternalContextKey = 10902;
constexpr int32_t kTerminateAfterKey = 10408;
constexpr int32_t kExecWindowKey = 10210;
constexpr int32_t kExecWindowPreStateKey = 10211;
constexpr const char kRefreshEvent[] = "VX_RUNNERLAUNCHER_REFRESH_EVENT";

// The refresh event's descriptor, for the handler of SIGCHLD below.
volatile sig_atomic_t g_refresh_fd = -1;

// A stage image (or an exit command) the daemon started has ended: the
// wait between cycles ends at once, so the next stage or the completion
// follows the image's end instead of the next second's step. A byte in
// the event's FIFO is what setting the event leaves; one more than the
// event holds only starts one more cycle.
void wake_on_child_end(int) {
    int saved = errno;
    int fd = g_refresh_fd;
    if (fd >= 0) (void)!write(fd, "s", 1);
    errno = saved;
}

void wake_when_a_child_ends(const vx::platform::event::NamedEvent& refresh) {
    if (!refresh.is_open()) return;
    g_refresh_fd = refresh.fd();
    struct sigaction action {};
    action.sa_handler = wake_on_child_end;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGCHLD, &action, nullptr);
}

void stop_waking_on_child_end() {
    signal(SIGCHLD, SIG_DFL);
    g_refresh_fd = -1;
}

bool write_job(const char* job_file) {
    return cconf_write_handle(job_file) != 0;
}

bool ends_with(const std::string& text, const char* suffix) {
    size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// "Next Schedule" has come: it is cleared and the answer is yes.
bool time_to_wakeup(conf_handle* handle) {
    int32_t next = 0;
    if (!conf_get_int_field_by_const(handle, SCHED_NEXT_SCHEDULE, &next)) return false;
    if (next == 0 || next > std::time(nullptr)) return false;
    conf_set_int_field_by_const(handle, SCHED_NEXT_SCHEDULE, 0);
    return true;
}

// The run-time limit: a job past it is ended as aborted.
bool past_run_time(conf_handle* handle, int32_t state) {
    int32_t minutes = 0, start = 0, submit = 0, option = 0, retries = 0;
    if (!conf_get_int_field_by_const(handle, kTerminateAfterKey, &minutes) || minutes <= 0)
        return false;
    if (state < 3 || state > 449) return false;
    if (!conf_get_int_field_by_const(handle, SCHED_START_TIME, &start)) return false;
    if (start == 0) {
        conf_get_int_field_by_const(handle, SCHED_RUN_OPTION, &option);
        conf_get_int_field_by_const(handle, SCHED_CURRENT_RETRIES, &retries);
        if (option == 1 && retries == 0) return false;
        conf_get_int_field_by_const(handle, SCHED_SUBMIT_TIME, &submit);
        start = submit;
    }
    return static_cast<long>(start) + static_cast<long>(minutes) * 60 < std::time(nullptr);
}

const char* message_prefix(int32_t type) {
    if (type == 1 || type == 32) return "QMT-I-";
    if (type == 8192) return "HXB-I-";
    return "J5-I-";
}

// A job that runs once goes straight to the active part, where nothing else
// would look at its execution window: before it starts it is held while the
// window is shut, as the submit daemon holds a recurring job, and goes back
// to its earlier state once the window opens. A running job is left to end;
// a retry waits for the window like a first run.
// A window that does not read counts as inside, as it does there.
bool apply_execution_window(const char* job_file, conf_handle* handle, int32_t* state) {
    int32_t saved = 0;
    conf_get_int_field_by_const(handle, kExecWindowPreStateKey, &saved);
    bool waiting = *state == SCHED_STATE_SUBMITTED || *state == SCHED_STATE_READY;
    bool held = *state == SCHED_STATE_HOLDING && saved != 0;
    if (!waiting && !held) return true;
    char* value = nullptr;
    std::string window =
        conf_get_string_field_by_const(handle, kExecWindowKey, &value) && value != nullptr ? value
                                                                                           : "";
    bool outside = !window.empty() && tframe(window.c_str()) == 0;
    if (!window.empty())
        new_dbg_str(kTrace, "job is %s its execution timeframe [%s] prev_state [%d]\n",
                    outside ? "OUTSIDE" : "inside", window.c_str(), saved);
    bool hold = waiting && outside;
    bool release = held && !outside;
    if (!hold && !release) return true;
    int32_t type = 0;
    conf_get_int_field_by_const(handle, SCHED_APPLICATION_TYPE, &type);
    std::string message =
        hold ? std::string(message_prefix(type)) + "Out of execution timeframe" : std::string();
    conf_set_int_field_by_const(handle, kExecWindowPreStateKey, hold ? *state : 0);
    *state = hold ? SCHED_STATE_HOLDING : saved;
    conf_set_int_field_by_const(handle, SCHED_STATE, *state);
    conf_set_int_field_by_const(handle, SCHED_HOLD_MODE, hold ? 1 : 0);
    conf_set_ml_string_field_by_const_as_string(handle, SCHED_APPLICATION_EXIT_MSG, message.c_str(),
                                                nullptr);
    if (hold) remove_job_from_priority_array(handle);
    return write_job(job_file);
}

int check_holding_job(const char* job_file, conf_handle* handle, const char* id, int32_t* state) {
    int32_t context = 0;
    if (!conf_get_int_field_by_const(handle, kInternalContextKey, &context)) return 0;
    if (context != 0) {
        int image_state = 1, exit_code = 0;
        bool known = context > 0 && api_get_image_state_and_exit_code(handle_of(context),
                                                                      &image_state, &exit_code);
        if (known && image_state == 0) {
            int32_t requested = 0;
            conf_get_int_field_by_const(handle, 10506, &requested);
            if (std::time(nullptr) - requested < 61) return 1;
            api_kill_process(handle_of(context), 0);
            activate_kill_list_without_handle(id, 2);
            unlink(join(job_dir_of(Location::kActive, id), "cv_sched_hold").c_str());
            return 1;
        }
        activate_kill_list_without_handle(id, 2);
        active_state().running_images--;
        if (context > 0) api_free_handle(handle_of(context));
        conf_set_int_field_by_const(handle, kInternalContextKey, 0);
    }
    *state = SCHED_STATE_HOLDING;
    conf_set_int_field_by_const(handle, SCHED_STATE, *state);
    return write_job(job_file) ? 1 : 0;
}

int finish_final(const char* job_file, conf_handle* handle, const char* id, bool* moved) {
    remove_job_from_priority_array(handle);
    // A finished distribution ends the jobs of its group too.
    int32_t type = 0;
    conf_get_int_field_by_const(handle, SCHED_APPLICATION_TYPE, &type);
    if (type == 2 || type == 16 || type == 128) daemon_channel().send(37, id);
    // An edge that ends after its distribution may complete it.
    char* father = nullptr;
    std::string distribution;
    if (type == 4 && conf_get_string_field_by_const(handle, SCHED_FATHER_ID, &father) &&
        father != nullptr)
        distribution = father;
    err_clear_error_stack();
    if (move_to_archive("ACTIVE_DIR", job_file, id)) {
        *moved = true;
        if (!distribution.empty() && !ask_distribution_review(distribution))
            new_dbg_str(kTrace, "cannot ask for a review of distribution %s: %s",
                        distribution.c_str(), err_get_error_msg());
    }
    return 1;
}

void write_active_status(int running) {
    const char* name = keytables_get_active_status_conf_file_name();
    if (name == nullptr) return;
    conf_handle* handle = nullptr;
    bool ok = conf_allocate_handle(&handle) &&
              conf_set_table(handle, GetActiveStatusTable(), GetActiveStatusNum()) &&
              conf_set_int_field_by_const(handle, 1, running) && conf_write(handle, name);
    conf_free_handle(&handle);
    if (ok) {
        chmod(name, 0744);
    } else {
        new_dbg_str(kTrace, "failed in writing running jobs to active_staus.cf");
    }
}

}  // namespace

ActiveState& active_state() {
    static ActiveState state;
    return state;
}

int active_read_conf_fields() {
    const char* name = sched_get_conf_file_name();
    conf_handle* handle = nullptr;
    int32_t scan = 0, cache = 0, running = 0, stop_all = 0;
    char* mask = nullptr;
    char* file = nullptr;
    bool ok = name != nullptr && conf_allocate_handle(&handle) &&
              conf_set_table(handle, get_ServerConfFileTable(), get_Num_ServerConfFile()) &&
              conf_set_lock_use_on_handle(handle, 1) && conf_read_file_to_handle(handle, name) &&
              conf_get_int_field_by_const(handle, 51, &scan) &&
              conf_get_int_field_by_const(handle, 57, &cache) &&
              conf_get_int_field_by_const(handle, 53, &running) &&
              conf_get_string_field_by_const(handle, 54, &mask) &&
              conf_get_string_field_by_const(handle, 55, &file) &&
              conf_get_bool_field_by_const(handle, 56, &stop_all);
    if (ok) {
        ActiveConfig& config = active_state().config;
        config.scan_frequency = scan == 0 ? 10 : scan;
        config.cache_frequency = cache == 0 ? config.scan_frequency : cache;
        config.max_running = running;
        config.stop_all = stop_all != 0;
        std::string new_mask = mask != nullptr ? mask : "";
        if (new_mask != config.debug_mask) {
            config.debug_mask = new_mask;
            dbg_set_debug_mask_string(new_mask.c_str());
            std::string new_file = file != nullptr ? file : "";
            if (!new_file.empty() && new_file != config.debug_file) {
                // The setting names a file of the logs folder, never a place.
                FILE* opened =
                    dbg_open_trace_file(keytables_get_logs_dir(), new_file.c_str(), nullptr, 0);
                if (opened == nullptr) {
                    new_dbg_str(kTrace, "debug file <%s> not opened: %s", new_file.c_str(),
                                err_get_error_msg());
                    err_clear_error_stack();
                } else {
                    if (config.debug_output != nullptr) std::fclose(config.debug_output);
                    config.debug_output = opened;
                    config.debug_file = new_file;
                    dbg_set_debug_output(opened);
                }
            }
        }
    }
    conf_free_handle(&handle);
    return ok ? 1 : 0;
}

int activate_kill_list_without_handle(const char* id, int mode) {
    const char* active = sched_get_active_dir();
    const char* archive = sched_get_archive_dir();
    if (active == nullptr || archive == nullptr) return 0;
    if (!is_plain_job_id(id)) return 1;
    std::string dir = join(active, id);
    if (!file_exists(dir)) dir = join(archive, id);
    if (!file_exists(dir)) return 1;
    // The list is the job's own file and names processes by their ids: it
    // is read, and its processes are killed, as the job's owner, who can
    // reach no process of another account.
    ActingAs acting(directory_owner(dir), ActingAs::kSignals);
    if (!acting.ok()) return 0;
    api_handle_kill_list_without_handle(0, nullptr, dir.c_str(), KILL_LIST_COMMAND_KILL);
    if (mode == 2)
        api_handle_kill_list_without_handle(0, nullptr, dir.c_str(),
                                            KILL_LIST_COMMAND_KILL_NO_RECOVER);
    // The job's executions on remote hosts, through sessions whose sockets
    // are the owner's: a remote server never takes them for root's.
    if (file_exists(join(dir, kRemoteKillList)))
        nodelink_kill_vx_async_by_list(kRemoteKillApplicationId, dir.c_str());
    err_clear_error_stack();
    return 1;
}

int handle_job(const char* job_file, conf_handle* handle, bool* moved) {
    *moved = false;
    char* value = nullptr;
    if (!conf_get_string_field_by_const(handle, SCHED_LOCATION, &value)) return 0;
    if (value == nullptr || std::strcmp(value, "ACTIVE_DIR") != 0) {
        new_dbg_str(kTrace, "job claims not to be in active dir. ignoring...");
        return 1;
    }
    if (!conf_get_string_field_by_const(handle, SCHED_JOB_ID, &value)) return 0;
    if (value == nullptr || *value == '\0' || !is_plain_job_id(value)) return 1;
    std::string id = value;
    int32_t state = 0;
    // A pending command comes first; one that cannot be applied keeps the
    // job from being handled until it can.
    if (!handle_job_commands(job_file, handle, id.c_str(), &state) ||
        !handle_bp_commands(job_file, handle, id.c_str()))
        return 0;
    if (!conf_get_int_field_by_const(handle, SCHED_STATE, &state)) return 0;
    if (past_run_time(handle, state)) {
        if (!abort_active_job(job_file, handle, id.c_str(), &state, "Termination time arrived"))
            return 0;
        conf_set_ml_string_field_by_const_as_string(handle, SCHED_APPLICATION_EXIT_MSG,
                                                    "Termination time reached", nullptr);
        return write_job(job_file) ? 1 : 0;
    }
    if (!apply_execution_window(job_file, handle, &state)) return 0;
    // Each pass through the states takes a job one step; a bounded number
    // of steps per cycle keeps a job that bounces from holding the daemon.
    for (int step = 0; step < 16; ++step) {
        switch (state) {
            case SCHED_STATE_SUBMITTED:
            case SCHED_STATE_SUBMITTED_HOLD:
                state = state == SCHED_STATE_SUBMITTED ? SCHED_STATE_READY : SCHED_STATE_HOLDING;
                conf_set_int_field_by_const(handle, SCHED_STATE, state);
                if (state == SCHED_STATE_READY)
                    conf_set_int_field_by_const(handle, SCHED_START_TIME,
                                                static_cast<int32_t>(std::time(nullptr)));
                if (!write_job(job_file)) return 0;
                continue;
            case SCHED_STATE_READY:
                if (!priority_allows_run(job_file, handle)) return 1;
                if (!run_job(job_file, handle, id.c_str(), &state)) {
                    state = SCHED_STATE_IMAGE_EXITED;
                    conf_set_int_field_by_const(handle, SCHED_STATE, state);
                    write_job(job_file);
                    return 0;
                }
                if (state == SCHED_STATE_RUNNING || state == SCHED_STATE_READY)
                    return write_job(job_file) ? 1 : 0;
                continue;
            case SCHED_STATE_RUNNING: {
                int32_t priority = 0, type = 0;
                conf_get_int_field_by_const(handle, SCHED_JOB_PRIORITY, &priority);
                conf_get_int_field_by_const(handle, SCHED_APPLICATION_TYPE, &type);
                if (priority == -1 && current_max_priority() == 21) {
                    if (type == 16 || type == 32 || type == 64) return 1;
                    return holdp_job(job_file, handle, id.c_str());
                }
                if (!handle_running_job(job_file, handle, id.c_str(), &state)) return 0;
                if (state == SCHED_STATE_RUNNING) {
                    active_state().running_jobs_seen++;
                    return 1;
                }
                if (state == SCHED_STATE_READY || state == SCHED_STATE_BREAKPOINT ||
                    state == SCHED_STATE_WAIT_WAKEUP || state == SCHED_STATE_COMPLETED ||
                    state == SCHED_STATE_IMAGE_EXITED)
                    continue;
                return 1;
            }
            case SCHED_STATE_IMAGE_EXITED:
                if (!handle_recovery(job_file, handle, &state)) return 0;
                if (state == SCHED_STATE_COMPLETED || state == SCHED_STATE_READY) continue;
                return 1;
            case SCHED_STATE_REQUEST_HOLD:
                return check_holding_job(job_file, handle, id.c_str(), &state);
            case SCHED_STATE_HOLDING: {
                int32_t pre_state = 0;
                conf_get_int_field_by_const(handle, kExecWindowPreStateKey, &pre_state);
                if (pre_state != 0) return 1;
                if (!time_to_wakeup(handle)) {
                    remove_job_from_priority_array(handle);
                    return 1;
                }
                state = SCHED_STATE_READY;
                conf_set_int_field_by_const(handle, SCHED_STATE, state);
                if (!write_job(job_file)) return 0;
                unlink(join(job_dir_of(Location::kActive, id.c_str()), "cv_sched_hold").c_str());
                continue;
            }
            case SCHED_STATE_HOLDING_RECOVERY:
                if (!time_to_wakeup(handle)) return 1;
                state = SCHED_STATE_READY;
                conf_set_int_field_by_const(handle, SCHED_STATE, state);
                if (!write_job(job_file)) return 0;
                continue;
            case SCHED_STATE_HOLDING_PRIORITY:
                priority_release_check(job_file, handle, &state);
                return 1;
            case SCHED_STATE_BREAKPOINT:
            case SCHED_STATE_WAIT_WAKEUP: {
                int32_t next = state;
                int ok = state == SCHED_STATE_BREAKPOINT ? check_bp_job(handle, id.c_str(), &next)
                                                         : check_wakeup_job(handle, &next);
                if (!ok || next == state) {
                    write_job(job_file);
                    return ok;
                }
                if (state == SCHED_STATE_WAIT_WAKEUP) {
                    conf_set_ml_string_field_by_const_as_string(handle, SCHED_APPLICATION_EXIT_MSG,
                                                                "", nullptr);
                    conf_set_int_field_by_const(handle, SCHED_APPLICATION_EXIT_CODE, -1);
                }
                state = next;
                conf_set_int_field_by_const(handle, SCHED_STATE, state);
                if (!write_job(job_file)) return 0;
                continue;
            }
            case SCHED_STATE_COMPLETED: {
                int ran = handle_exit_command(job_file, handle, id.c_str(), &state);
                handle_event_report(handle, id.c_str(), ran == 0);
                if (!ran) return 0;
                if (state == SCHED_STATE_EXIT_CMD_ISSUED) return 1;
                continue;
            }
            case SCHED_STATE_EXIT_CMD_ISSUED:
                if (!check_exit_command(job_file, handle, id.c_str(), &state)) return 0;
                if (state == SCHED_STATE_EXIT_CMD_ISSUED) return 1;
                continue;
            case SCHED_STATE_ABORTED:
            case SCHED_STATE_ERROR:
            case SCHED_STATE_WARNING:
            case SCHED_STATE_SUCCESS:
            default:
                return finish_final(job_file, handle, id.c_str(), moved);
        }
    }
    return 1;
}

namespace {

bool job_id_is_empty(conf_handle* handle) {
    char* id = nullptr;
    return conf_get_string_field_by_const(handle, SCHED_JOB_ID, &id) &&
           (id == nullptr || *id == '\0');
}

}  // namespace

int active_handle_job_file(const char* job_file) {
    conf_handle* handle = nullptr;
    bool read =
        cconf_allocate_handle(&handle, job_file, get_sched_file_table(0), get_Num_SchedFile());
    if (read && job_id_is_empty(handle)) {
        cconf_free_handle(job_file);
        read = false;
    }
    if (!read) {
        std::string error = err_get_error_msg();
        // A damaged record is written anew as failed, and so goes to the
        // archive, where its owner can delete it.
        if (!take_in_damaged_job_file(job_file, Location::kActive, active_state().log) ||
            !cconf_allocate_handle(&handle, job_file, get_sched_file_table(0),
                                   get_Num_SchedFile())) {
            new_dbg_str(kTrace, "failed to read job file <%s>\n error - <%s>. ignoring...",
                        job_file, error.c_str());
            return 1;
        }
    }
    conf_set_lock_use_on_handle(handle, 1);
    bool moved = false;
    if (!handle_job(job_file, handle, &moved))
        write_log_line(active_state().log, "job file <%s>: %s", job_file, err_get_error_msg());
    if (moved) {
        cconf_remove_handle(job_file);
    } else {
        cconf_free_handle(job_file);
    }
    return 1;
}

int active_scan(int* wait, int* stop) {
    ActiveState& active = active_state();
    err_clear_error_stack();
    if (!active_read_conf_fields()) new_dbg_str(kTrace, "cannot read the configuration");
    *wait = active.config.scan_frequency;
    if (active.config.stop_all) {
        enforce_max_priority(21);
    } else {
        recalc_max_priority(true);
    }
    active.running_jobs_seen = 0;
    for (const std::string& path : scan_job_files(".active")) {
        err_clear_error_stack();
        raise_stop(SCHED_DAEMON_ACTIVE, stop);
        if (*stop) break;
        active_handle_job_file(path.c_str());
    }
    write_active_status(active.running_jobs_seen);
    return 1;
}

int init_active() {
    const char* dir = sched_get_private_dir();
    if (dir == nullptr) return 0;
    DIR* stream = opendir(dir);
    if (stream == nullptr) return 1;
    std::vector<std::string> names;
    while (dirent* entry = readdir(stream)) {
        std::string name = entry->d_name;
        if (ends_with(name, ".active")) names.push_back(join(dir, name));
    }
    closedir(stream);
    int maximum = active_state().config.stop_all ? 21 : 0;
    if (maximum == 21) enforce_max_priority(21);
    for (const std::string& path : names) {
        conf_handle* handle = nullptr;
        if (!cconf_allocate_handle(&handle, path.c_str(), get_sched_file_table(0),
                                   get_Num_SchedFile())) {
            new_dbg_str(kTrace, "cannot read <%s>: %s", path.c_str(), err_get_error_msg());
            continue;
        }
        add_job_to_priority_array(handle);
        int32_t priority = 0;
        conf_get_int_field_by_const(handle, SCHED_JOB_PRIORITY, &priority);
        maximum = std::max(maximum, std::min<int32_t>(priority, 20));
        int32_t context = 0;
        conf_get_int_field_by_const(handle, kInternalContextKey, &context);
        if (context != 0) {
            // An image ran when the daemon stopped: find it again by its
            // unique id (pid and start time), else handle its end.
            char* ps_info = nullptr;
            char* id = nullptr;
            int32_t state = 0;
            conf_get_string_field_by_const(handle, SCHED_PS_INFO, &ps_info);
            conf_get_string_field_by_const(handle, SCHED_JOB_ID, &id);
            conf_get_int_field_by_const(handle, SCHED_STATE, &state);
            std::string job_id = id != nullptr ? id : "";
            GAhandle runner = -1;
            int exists = 0;
            if (ps_info != nullptr && *ps_info != '\0' &&
                api_create_handle_from_unique_id(&runner, ps_info, "stage image", &exists) &&
                exists) {
                conf_set_int_field_by_const(handle, kInternalContextKey, context_of(runner));
                active_state().running_images++;
            } else {
                if (runner >= 0) api_free_handle(runner);
                conf_set_int_field_by_const(handle, kInternalContextKey, 0);
                if (state == SCHED_STATE_RUNNING && is_plain_job_id(job_id.c_str()))
                    handle_image_exit_info(path.c_str(), handle, job_id.c_str(), 0, &state, true);
            }
            err_clear_error_stack();
            cconf_write_handle(path.c_str());
        }
        cconf_free_handle(path.c_str());
    }
    enforce_max_priority(maximum);
    return 1;
}

int runnerlauncher_main(GAhandle) {
    dbg_init_debug("CV_RUNNERLAUNCHER");
    ActiveState& active = active_state();
    if (!cvs_startup(SCHED_DAEMON_ACTIVE, &active.log)) {
        new_dbg_str(kTrace, "startup procedure failed. aborting...");
        return 0;
    }
    char* service = nullptr;
    uint32_t count = 0;
    if (new_reg_get_key_value("SOFTWARE\\Vantorix", "ZlServiceName", &service, &count,
                              REG_ROOT_LOCAL_MACHINE) &&
        service != nullptr) {
        setenv("ZLANE_SERVICE", service, 1);
    }
    new_reg_free(&service);
    err_clear_error_stack();
    cconf_init(kCacheRows);
    vx::platform::event::NamedEvent refresh;
    refresh.open(kRefreshEvent);
    wake_when_a_child_ends(refresh);
    set_scan_handler(SCHED_DAEMON_ACTIVE, active_handle_job_file);
    set_daemon_channel_code(38);
    wait_for_own_pid_file(SCHED_DAEMON_ACTIVE);
    int stop = 0;
    while (!check_update_status()) {
        raise_stop(SCHED_DAEMON_ACTIVE, &stop);
        if (stop) break;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    bool initialised = false;
    time_t last_clean = 0;
    while (!stop) {
        if (!initialised) {
            initialised = active_read_conf_fields() && init_active();
            if (!initialised) {
                raise_stop(SCHED_DAEMON_ACTIVE, &stop);
                std::this_thread::sleep_for(std::chrono::seconds(1));
                continue;
            }
        }
        int wait = active.config.scan_frequency;
        active_scan(&wait, &stop);
        reap_key_agents();
        if (stop) break;
        auto start = std::chrono::steady_clock::now();
        while (!stop && std::chrono::steady_clock::now() - start < std::chrono::seconds(wait)) {
            if (refresh.wait(1000) == vx::platform::event::WaitResult::kSignalled) break;
            scan_thread_private_dir(&stop, SCHED_DAEMON_ACTIVE);
            raise_stop(SCHED_DAEMON_ACTIVE, &stop);
        }
        cvs_start_cache_garbage_collector_by_time_dependency(active.config.cache_frequency,
                                                             &last_clean);
        raise_stop(SCHED_DAEMON_ACTIVE, &stop);
    }
    stop_waking_on_child_end();
    daemon_channel().close();
    cvs_shutdown(SCHED_DAEMON_ACTIVE, active.log);
    active.log = nullptr;
    return 1;
}

}  // namespace jobplanner
