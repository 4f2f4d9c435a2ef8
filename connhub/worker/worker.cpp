// The worker's main thread: waits for the stop order, re-reads server.conf
// and the watchdog setting, and starts the cleanup scans.
#include "worker/worker.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "connhub.h"
#include "installation.h"
#include "keytables.h"
#include "platform/event.h"
#include "platform/process.h"
#include "query/job_cache.h"
#include "settings.h"
#include "support/conf_file.h"

namespace connhub::worker {

namespace {

// Runs the worker's main loop: listener_handler() prepares the job caches, the fault handler and
// the listener thread, then wakes about every 20 seconds to look for a stop order, re-read the
// settings and start a cleanup scan when one is due. Scans run on detached threads that share the
// loop's ServerSettings. Loop and scans signal each other through files in the configuration
// directory: one marks a scan as running, another asks for a scan at once. Kill and pid files
// there tell the worker to stop.
std::atomic<bool> g_recovery{true};
// Reached only through image_start_lock(), which initialises it once. The listener calls that
// before it accepts connections.
cs_critical_section g_image_start_lock;
std::once_flag g_lock_made;

// The hash-scan log is started again once it reaches 10,000,000 bytes.
constexpr size_t kLongestScanLogSizeText = 7;

// Empty when there is no configuration directory; file_exists() takes an empty path as a missing
// file.
std::string config_path(const char* name) {
    std::string directory = install::config_dir();
    return directory.empty() ? std::string() : directory + "/" + name;
}

bool file_exists(const std::string& path) {
    return !path.empty() && access(path.c_str(), F_OK) == 0;
}

// kUnchanged keeps the value in force, which is on until something sets it.
void refresh_recovery() {
    switch (settings::server_recovery()) {
        case settings::Recovery::kOn:
            set_recovery(true);
            break;
        case settings::Recovery::kOff:
            set_recovery(false);
            break;
        case settings::Recovery::kUnchanged:
            break;
    }
}

// ctime_r ends its text with a newline, so the formats that print this text last add none.
std::string ctime_text(time_t when) {
    char text[64] = {};
    ctime_r(&when, text);
    return text;
}

// The list ends with a null pointer; a null list prints just the two heading lines.
void trace_removed(char** removed) {
    dbg_str("Full Deletion List:\n");
    for (char** at = removed; at != nullptr && *at != nullptr; ++at) dbg_str("%s\n", *at);
    dbg_str("End of Full Deletion List\n");
}

void clean_deleted_jobs_on_hash_table(ServerSettings* settings) {
    bool traced = settings->hash_scan_log != nullptr && !settings->debug_mask.empty();
    if (traced) {
        dbg_set_debug_mask_string(settings->debug_mask.c_str());
        dbg_set_debug_output(settings->hash_scan_log);
        dbg_str("\n\n----------------START SCAN at %s", ctime_text(time(nullptr)).c_str());
    }
    char** removed = nullptr;
    // A failed scan does not end the thread: the steps below still have to remove the marker file.
    if (!cconf_scan_and_clean(&removed)) err_clear_error_stack();
    delete_sched_hash_entries_by_jobs_list();
    trace_removed(removed);
    ml_free(removed);
    if (traced)
        dbg_str("\n-------------------END OF SCAN at %s", ctime_text(time(nullptr)).c_str());
    // While this file exists, scan_due() holds back timed scans once this worker has started one,
    // so it goes only after the scan's work is done.
    if (unlink(config_path(kCleanupThreadFile).c_str()) != 0)
        dbg_str("cannot delete %s\n", kCleanupThreadFile);
    std::string trigger = config_path(kCleanupNowFile);
    if (file_exists(trigger)) unlink(trigger.c_str());
    dbg_set_debug_output(nullptr);
    gf_clean();
    err_clear_error_stack();
}

void write_cleanup_thread_file() {
    std::string path = config_path(kCleanupThreadFile);
    // The marker is not required: if it cannot be written, the error is dropped and the scan
    // starts all the same.
    FILE* file = path.empty() ? nullptr : gf_noninheritfopen(path.c_str(), "w");
    if (file == nullptr) {
        err_clear_error_stack();
        return;
    }
    std::fprintf(file, "%d at %s", static_cast<int>(getpid()), ctime_text(time(nullptr)).c_str());
    gf_fclose(file);
}

// Starts the scan log, or starts it again when it grew too big.
void prepare_scan_log(ServerSettings* settings) {
    if (settings->debug_mask.empty()) return;
    if (settings->hash_scan_log != nullptr) {
        char size[GF_SIZE_TEXT_SIZE] = {};
        // The size is judged by its number of digits: 9999999 has 7 and the log is kept, 10000000
        // has 8 and the log starts again. If the size cannot be read, the log is kept too.
        if (!gf_get_plain_file_size(settings->hash_scan_log_name.c_str(), size) ||
            std::strlen(size) <= kLongestScanLogSizeText) {
            err_clear_error_stack();
            return;
        }
        gf_fclose(settings->hash_scan_log);
        // If this open fails the pointer is null, so the coming scan is not traced and the next
        // call begins a log under a newly made name.
        settings->hash_scan_log = gf_noninheritfopen(settings->hash_scan_log_name.c_str(), "w");
        if (settings->hash_scan_log != nullptr) {
            std::fprintf(settings->hash_scan_log,
                         "previous log file was overwritten, because it was too big: [%s]\n", size);
            std::fflush(settings->hash_scan_log);
        }
        return;
    }
    std::string logs = install::logs_dir();
    if (logs.empty()) return;
    settings->hash_scan_log_name =
        install::private_unique_name_in_dir(logs, "connhub_hash_scan.log");
    if (settings->hash_scan_log_name.empty()) return;
    settings->hash_scan_log = gf_noninheritfopen(settings->hash_scan_log_name.c_str(), "w");
    if (settings->hash_scan_log != nullptr) {
        std::fprintf(settings->hash_scan_log, "---LOG FILE FOR HASH SCANNER-----\n\n");
        std::fflush(settings->hash_scan_log);
    }
}

bool scan_due(const ServerSettings& settings, time_t last_scan, bool started_one) {
    // A request file overrides both the interval and the marker of a running scan.
    if (file_exists(config_path(kCleanupNowFile))) return true;
    // The interval counts from the start of the last scan and must be exceeded: with a frequency
    // of 3600 and a start at 1000, 4600 is too early and 4601 is due. A marker left by an earlier
    // worker does not count until this worker has started a scan of its own.
    return time(nullptr) - last_scan > settings.cleanup_frequency &&
           (!started_one || !file_exists(config_path(kCleanupThreadFile)));
}

void start_cleanup_thread(ServerSettings* settings) {
    // Written before the thread starts; the other way round, a quick scan could try to remove the
    // marker before it existed, and the late marker would then hold back timed scans.
    write_cleanup_thread_file();
    try {
        std::thread(clean_deleted_jobs_on_hash_table, settings).detach();
    } catch (const std::system_error& failure) {
        dbg_str("failed to start the cleanup thread: %s\n", failure.what());
    }
}

// Watches the scheduler's private directory, when it is there (the
// scheduler makes it): asked again every round until it is.
void watch_departures(JobDepartureWatch* departures) {
    const char* private_dir = keytables_get_private_dir();
    if (private_dir == nullptr || !departures->start(private_dir))
        dbg_str("the job files are not watched: %s\n",
                private_dir == nullptr ? "no private directory" : std::strerror(errno));
    err_clear_error_stack();
}

void start_debug_output(const ServerSettings& settings) {
    if (settings.debug_mask.empty()) return;
    dbg_set_debug_mask_string(settings.debug_mask.c_str());
    std::string logs = install::logs_dir();
    std::string name = logs.empty()
                           ? std::string()
                           : install::private_unique_name_in_dir(logs, "connhub_listener.log");
    if (!name.empty() && dbg_set_debug_output_filename(name.c_str())) {
        dbg_str("LISTENER LOG\n=====================\n");
    }
    err_clear_error_stack();
}

}  // namespace

bool recovery_on() {
    return g_recovery.load();
}

void set_recovery(bool on) {
    g_recovery.store(on);
}

cs_critical_section* image_start_lock() {
    std::call_once(g_lock_made, [] { cs_initialize_critical_section(&g_image_start_lock); });
    return &g_image_start_lock;
}

bool get_server_conf_values(ServerSettings* settings) {
    std::string file = install::config_file();
    if (file.empty()) return false;
    time_t modified = 0;
    // When the modification time cannot be had, the file is read on every call; otherwise only a
    // time later than the recorded one causes a read.
    bool known = gf_get_plain_file_modify_time(file.c_str(), &modified) != 0;
    err_clear_error_stack();
    if (!known || modified > settings->settings_time) {
        if (known) settings->settings_time = modified;
        support::ConfFile conf;
        std::string mask;
        if (!conf.read(file, install::server_conf_table(), install::server_conf_rows()) ||
            !conf.get_int(install::kJobsHashSize, &settings->job_cache_size) ||
            !conf.get_int(install::kCleanupFrequency, &settings->cleanup_frequency) ||
            !conf.get_string(install::kDebugMask, &mask)) {
            return false;
        }
        // Keeps at most the first 999 characters of the mask.
        settings->debug_mask = mask.substr(0, 999);
    }
    // Done on every successful call, even when the file was not read again, because the recovery
    // setting is fetched separately.
    refresh_recovery();
    err_clear_error_stack();
    return true;
}

// Sets *stop to 1 for a kill file, a missing pid file, or a pid file that does not name this
// process. Without a configuration directory *stop is left as it was, so the caller sets it to 0
// first.
void check_worker_stop(int* stop) {
    std::string directory = install::config_dir();
    if (directory.empty()) {
        err_clear_error_stack();
        return;
    }
    std::string kill_file = directory + "/" + kKillFile;
    if (file_exists(kill_file)) {
        // The order is used up here, so that it does not stop the next worker as well.
        unlink(kill_file.c_str());
        *stop = 1;
        return;
    }
    std::string pid_file = directory + "/" + kPidFile;
    FILE* file = gf_noninheritfopen(pid_file.c_str(), "r");
    if (file == nullptr) {
        // Only a pid file that is gone stops the worker: one it cannot
        // open now (descriptors or memory short) is read again next time.
        struct stat facts {};
        if (lstat(pid_file.c_str(), &facts) != 0 && errno == ENOENT) *stop = 1;
        err_clear_error_stack();
        return;
    }
    *stop = 1;
    // Stopping is the default from here on: an empty file, a line that does not parse or another
    // process's pid leaves it set, and only this worker's own pid clears it. Worker 4712 stops
    // when the file names 4711.
    char* line = nullptr;
    if (str_read_next_line(file, &line) && line != nullptr) {
        pid_t pid = 0;
        uint64_t started = 0;
        if (vx::platform::process::parse_unique_id(str_trim(line), &pid, &started) &&
            pid == getpid()) {
            *stop = 0;
        }
    }
    cv_free(&line);
    gf_fclose(file);
    err_clear_error_stack();
}

int listener_handler() {
    // Static because detached cleanup threads are given its address and may still run when this
    // function returns.
    static ServerSettings settings;
    settings = ServerSettings();
    if (!get_server_conf_values(&settings)) return 0;
    start_debug_output(settings);
    vx::platform::event::NamedEvent exit_event;
    // Without the event the loop still works: it sleeps between rounds and learns of a stop from
    // the files alone.
    if (!exit_event.open(kWorkerExitEvent)) dbg_str("failed to open %s\n", kWorkerExitEvent);
    cconf_init(settings.job_cache_size);
    cconf_set_lock_critical_section(1);
    cconf_use_only_table(1);
    create_sched_hash_table(settings.job_cache_size / 2);
    // The jobs a purge takes leave the cache at once, not at the timed scan.
    JobDepartureWatch departures;
    watch_departures(&departures);
    // Installed before the listener thread starts, so faults while serving connections are covered
    // from the first one.
    install_fault_handler(!recovery_on());
    try {
        std::thread([] { listener(nullptr); }).detach();
    } catch (const std::system_error& failure) {
        dbg_str("failed to start the listener: %s\n", failure.what());
    }
    // Counting from now puts the first timed scan one full interval after the start, unless the
    // request file asks sooner.
    time_t last_scan = time(nullptr);
    bool started_one = false;
    for (;;) {
        if (exit_event.is_open()) {
            // The event ends the wait early; a stop given through the files is noticed at the end
            // of a round, up to about 20 seconds later.
            if (exit_event.wait(20000) == vx::platform::event::WaitResult::kSignalled) break;
        } else {
            sleep(20);
        }
        int stop = 0;
        check_worker_stop(&stop);
        if (stop != 0) break;
        if (!departures.watching()) watch_departures(&departures);
        // Taken before the settings are read, since that call may change it. When the call fails
        // it returns before touching recovery, so skipping the rest of the round misses no change.
        bool recovery = recovery_on();
        if (!get_server_conf_values(&settings)) continue;
        if (recovery != recovery_on()) install_fault_handler(!recovery_on());
        if (!scan_due(settings, last_scan, started_one)) continue;
        // The log has to be ready before the thread starts, because the scan decides whether to
        // trace by looking at it.
        prepare_scan_log(&settings);
        last_scan = time(nullptr);
        started_one = true;
        start_cleanup_thread(&settings);
    }
    return 1;
}

}  // namespace connhub::worker
