// The daemons' common life: ids and their files, the shared loop.
#pragma once

#include <cstdio>
#include <string>

#include "jobplanner_internal.h"

namespace jobplanner {

struct DaemonFiles {
    int id;
    const char* pid_file;
    const char* kill_file;
    const char* refresh_event;  // nullptr: none
    const char* log_pattern;    // prefix of its logs
};

// nullptr for an unknown id.
const DaemonFiles* daemon_files(int daemon_id);
// "<config dir>/<name>", empty when the configuration directory is unknown.
std::string config_file(const char* name);

// Deletes the logs directory's files that begin with the prefix and are
// older than one day.
int sched_clean_old_logs(const char* prefix);
// One time-stamped line "hh:mm:ss text" to a log and the debug output.
void write_log_line(FILE* log, const char* format, ...) BASELIB_PRINTF(2, 3);
int sched_is_signaled_for_migration(int* signalled);
int check_update_status();

// cvs_check_stop that only ever raises the flag: a kill file is taken by
// the check that sees it, so a later check must not clear the stop again.
int raise_stop(int daemon_id, int* stop);
// The service writes a daemon's pid file only once the daemon has started:
// waits up to ten seconds, one check a second, for the pid file (a name in
// the configuration folder) to name this process, so that the first stop
// check does not take a pid file not yet written for a stop. Goes on after
// the last check in any case.
void wait_for_pid_file_naming_us(const char* pid_file_name);
void wait_for_own_pid_file(int daemon_id);

// The body of one scan cycle of a daemon; 0 is traced, the daemon goes on.
using DaemonCycle = int (*)(FILE* log);

// The life every daemon shares: startup, the wait for the post-upgrade
// processing, cycles separated by waits on the refresh event of at most
// `interval_ms`, each ended early by a stop, and shutdown.
int run_daemon(int daemon_id, DaemonCycle cycle, int interval_ms);
// A daemon's own part of its shutdown.
void set_daemon_cleanup(int daemon_id, void (*cleanup)());

// Deletes the kill and pid files of the service's four daemons.
int sched_clean_daemon_files();
// The interface server's log, where the store update writes its lines.
extern FILE* update_log;
// The service's daemons: the interface server, submit, archive, active.
int sched_service_main(GAhandle handle);
// The performance sampler (function 6, perform_sampler.cpp).
int perform_server_main(GAhandle handle);

}  // namespace jobplanner
