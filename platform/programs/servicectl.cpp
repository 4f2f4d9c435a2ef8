// servicectl: the command line of the service manager, for hosts (and
// scripts) without systemd: starts an installed service detached, stops it
// through its exit event, or tells whether it runs.
//
//   servicectl start <name>
//   servicectl stop <name> [seconds]     (each wait, default 30)
//   servicectl restart <name> [seconds]  (a stop, then a start)
//   servicectl status <name>
//
// A restart pauses a moment before the stop: the service itself may have
// asked for it (through this command, started detached), and its answer
// to whoever asked it goes out first.
//
// Exit status: 0 done (status: running), 1 failed, 2 usage, 3 (status) not
// running, 4 not installed.
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/service.h"

namespace service = vx::platform::service;

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kNotRunning = 3;
constexpr int kNotInstalled = 4;
constexpr int kDefaultWaitSeconds = 30;
constexpr int kStartSettleMs = 200;
constexpr int kRestartPauseMs = 1000;

int not_installed(const std::string& name) {
    std::fprintf(stderr, "service <%s> is not installed\n", name.c_str());
    return kNotInstalled;
}

int start(const std::string& name) {
    service::Status status = service::start(name);
    if (status == service::Status::kMissing) return not_installed(name);
    if (status != service::Status::kOk) {
        std::fprintf(stderr, "error %d starting service <%s>: %s\n", errno, name.c_str(),
                     std::strerror(errno));
        return kFailed;
    }
    // A daemon that cannot run (a library it cannot bind) ends at once.
    usleep(kStartSettleMs * 1000);
    if (!service::is_running(name, nullptr)) {
        std::fprintf(stderr, "service <%s> ended at once\n", name.c_str());
        return kFailed;
    }
    return 0;
}

int stop(const std::string& name, int wait_seconds) {
    service::Status status = service::stop(name, wait_seconds * 1000);
    if (status == service::Status::kMissing) return not_installed(name);
    if (status != service::Status::kOk) {
        std::fprintf(stderr, "error %d stopping service <%s>: %s\n", errno, name.c_str(),
                     std::strerror(errno));
        return kFailed;
    }
    return 0;
}

int restart(const std::string& name, int wait_seconds) {
    usleep(kRestartPauseMs * 1000);
    int stopped = stop(name, wait_seconds);
    return stopped != 0 ? stopped : start(name);
}

int show_status(const std::string& name) {
    service::Definition definition;
    if (service::read_definition(name, &definition) != service::Status::kOk) {
        return not_installed(name);
    }
    pid_t pid = 0;
    if (!service::is_running(name, &pid)) {
        std::printf("stopped\n");
        return kNotRunning;
    }
    std::printf("running %d\n", static_cast<int>(pid));
    return 0;
}

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s start|stop|restart|status <service name> [stop wait in seconds]\n",
                 program);
    return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) return usage(argv[0]);
    std::string verb = argv[1];
    std::string name = argv[2];
    if (verb == "stop" || verb == "restart") {
        int wait = kDefaultWaitSeconds;
        if (argc == 4) {
            char* end = nullptr;
            long seconds = std::strtol(argv[3], &end, 10);
            if (end == argv[3] || *end != '\0' || seconds < 0 || seconds > 3600) {
                return usage(argv[0]);
            }
            wait = static_cast<int>(seconds);
        }
        return verb == "stop" ? stop(name, wait) : restart(name, wait);
    }
    if (argc != 3) return usage(argv[0]);
    if (verb == "start") return start(name);
    if (verb == "status") return show_status(name);
    return usage(argv[0]);
}
