// Services: long-running daemons of the installation, known by name.
//
// A service is defined in the registry (HKEY_LOCAL_MACHINE
// "SYSTEM\CurrentControlSet\Services\<name>": "ImagePath" the program,
// "Arguments" its arguments as a multi-string, "DisplayName"). Starting
// one runs the program detached (its own session, standard handles on
// /dev/null, current directory "/", VX_SERVICE_NAME set to the name) and
// records its unique process id in the pid file "service.<name>.pid" of
// the runtime directory. Stopping signals the service's exit event, which
// the daemon waits on, and waits for its end; a daemon that does not end
// in time is sent SIGTERM and waited for once more.
//
// Installing also writes a systemd unit "vantorix-<name>.service" into the
// unit directory (VX_SYSTEMD_UNIT_DIR, default /etc/systemd/system, used
// only while systemd runs) when that directory exists and the caller is
// root. The unit carries the registry and runtime directories the
// installer used, and stopping it ends only the daemon, never the
// processes it started (as stopping a service does on other systems). A
// service that starts at boot is also enabled: linked into the unit
// directory's multi-user.target.wants.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace vx::platform::service {

struct Definition {
    std::string program;  // full path
    std::vector<std::string> arguments;
    std::string display_name;
    std::string description = {};  // the unit's Description (else the display name)
    bool start_at_boot = false;    // enables the unit
};

// Everything but kOk leaves errno set (ENOENT for kMissing).
enum class Status { kOk, kMissing, kFailed };

Status install(std::string_view name, const Definition& definition);
Status remove(std::string_view name);
Status read_definition(std::string_view name, Definition* definition);

// kFailed with EALREADY when the service runs already; kOk once the
// program runs (it may end at once: ask is_running).
Status start(std::string_view name);
// kOk when the service has ended or did not run; kFailed with ETIMEDOUT
// when it still runs after both waits.
Status stop(std::string_view name, int wait_ms);
// The daemon's pid when the pid file names a process that still runs.
bool is_running(std::string_view name, pid_t* pid);
// Hands the restart of a service to a helper outside the caller: the
// service manager's command line `helper` (servicectl, a full path) run as
// "<helper> restart <name>", or, for a unit the system's systemd runs,
// "systemctl --no-block restart" of the unit. The helper is detached like a
// daemon (a session and process group of its own, standard handles on
// /dev/null, none of the caller's descriptors), so that stopping the
// service, and the caller with it, ends nothing of the restart. kOk once
// the helper runs; kMissing when no such service is defined; kFailed with
// errno, EPERM for a helper that root may not run (platform/path_open.h).
Status request_restart(std::string_view name, const std::string& helper);
// Whether the calling process belongs to the running service: started
// under its name (VX_SERVICE_NAME), or the daemon or a process below it.
// Such a process cannot restart its own service itself.
bool is_own_service(std::string_view name);

// For a daemon that the system's service manager started (it has no pid
// file of ours): records the calling process as the service's daemon,
// unless a running one is recorded already. False with errno set.
bool record_own_pid(std::string_view name);

// The exit event of a service, and, for the daemon, the name it was
// started under (empty when it was not started as a service).
std::string exit_event_name(std::string_view name);
std::string own_service_name();

// The unit file that install writes for a service.
std::string unit_path(std::string_view name);

}  // namespace vx::platform::service
