// The service module: what lets a host program run as a service of this
// host. A service is a daemon (platform/service): started with no argument
// (by systemd, or detached by the service manager) it runs the host's
// application thread and waits for the stop control, which is the
// service's exit event or SIGTERM/SIGINT. The stop sets the host's own
// named event, which the host's work watches, and waits for the
// application thread to end.
//
// One set of state per process; every function but log() belongs to the
// program's main thread.
#pragma once

#include <cstdio>

#include "baselib/base.h"

namespace launchers::service {

struct Host {
    const char* service_name;  // also the display name
    const char* registry_key;  // under HKEY_LOCAL_MACHINE
    const char* exit_event;    // the host's own named event
    const char* description;   // the unit's description
};

// Creates the exit event and sets up the log: with no argument (argc 1)
// from the registry values ServiceLogFile and ServiceTraceFlag, with
// arguments on standard output. False when the event cannot be made.
bool initialise(int argc, char** argv, const Host& host);

// Runs the service: starts the application thread, waits for the stop
// control and stops. Returns 0 once the service has stopped; failures
// toward the service manager end the program with status 255.
int run_dispatcher(void (*application)());

void install();
void uninstall();
// Stops the installed service (stop) or starts it detached; false on any
// failure, with nothing logged.
bool control(bool stop);

void log(const char* format, ...) BASELIB_PRINTF(1, 2);
void close_log();
bool log_is_on();
FILE* log_stream();

// The system's text for errno value code, as the log shows it.
void log_system_error(int code);

}  // namespace launchers::service
