// The worker process: its main thread, the listener, the cleanup scans and
// what connection threads share with them.
#pragma once

#include <ctime>
#include <string>

#include "baselib.h"

namespace connhub::worker {

// The server settings the worker reads from server.conf.
struct ServerSettings {
    FILE* hash_scan_log = nullptr;
    std::string debug_mask;
    std::string hash_scan_log_name;
    int32_t cleanup_frequency = 600;
    int32_t job_cache_size = 2000;
    time_t settings_time = 0;
};

// Refreshes the record (server.conf only when it changed) and the
// recovery flag; false when server.conf cannot be read.
bool get_server_conf_values(ServerSettings* settings);

// The worker's main thread; 1 when it stops, 0 when server.conf cannot be
// read at start.
int listener_handler();

// Whether the worker must stop: a kill file, or a pid file that is missing
// or names another process. The flag is left alone without a
// configuration directory.
void check_worker_stop(int* stop);

// The watchdog setting as the worker last read it.
bool recovery_on();
void set_recovery(bool on);

// Held around every start of a program in a user's context.
cs_critical_section* image_start_lock();

// The connection thread's routine for an accepted connection.
void serve_connection(cv_net_handle* connection);

// Makes faults of connection threads end the worker with a line in the
// service log, or leaves them to the system (recovery on).
void install_fault_handler(bool debug_mode);

// Names of the worker's files in the configuration directory.
inline constexpr const char* kPidFile = "connhub.pid";
inline constexpr const char* kKillFile = "connhub.kill";
inline constexpr const char* kCleanupThreadFile = "cleanup_thread.trd";
inline constexpr const char* kCleanupNowFile = "cleanup_now.trig";
inline constexpr const char* kWorkerExitEvent = "CONNHUB2_EXIT_EVENT";
inline constexpr const char* kServiceExitEvent = "CONNHUB_EXIT_EVENT";

}  // namespace connhub::worker
