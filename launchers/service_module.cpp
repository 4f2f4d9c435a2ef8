// The service module over platform/service: the stop control is the
// service's exit event or a termination signal; every other control signal
// is ignored, as a service ignores every control but stop.
#include "service_module.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "baselib.h"
#include "platform/event.h"
#include "platform/registry.h"
#include "platform/service.h"

namespace launchers::service {

namespace {

namespace event = vx::platform::event;
namespace platform_service = vx::platform::service;
namespace registry = vx::platform::registry;

constexpr size_t kRegistryTextMax = 255;
constexpr int kFatalStatus = 255;  // "ends the program with status -1"
// How long a stop from the command line waits for the service, once after
// its exit event and once more after SIGTERM.
constexpr int kControlStopWaitMs = 30000;

struct Module {
    Host host{};
    event::NamedEvent exit_event;
    std::mutex log_lock;
    bool log_on = false;
    FILE* log = nullptr;
    pthread_t application{};
};

Module& module() {
    static Module state;
    return state;
}

std::string program_path() {
    char path[PATH_MAX] = {};
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

// The service log: a regular file of its own (no link followed, nothing
// that blocks), written by one service at a time and emptied once it is
// ours. Others may read it.
FILE* open_service_log(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0640);
    if (fd < 0) return nullptr;
    struct stat facts {};
    FILE* stream = nullptr;
    if (fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ftruncate(fd, 0) == 0 && fcntl(fd, F_SETFL, 0) == 0) {
        stream = fdopen(fd, "w");
    }
    if (stream == nullptr) close(fd);
    return stream;
}

std::string system_text(int code) {
    char buffer[256];
    return strerror_r(code, buffer, sizeof buffer);
}

// A text value of the host's key; what failed is in the status and errno.
registry::Status registry_text(const char* name, std::string* text) {
    registry::Value value;
    registry::Status status = registry::get_value(registry::Root::kLocalMachine,
                                                  module().host.registry_key, name, &value);
    if (status != registry::Status::kOk) return status;
    std::string data = value.data;
    if (!data.empty() && data.back() == '\0') data.pop_back();
    if (data.size() > kRegistryTextMax) {
        errno = ERANGE;
        return registry::Status::kOpenFailed;
    }
    *text = data;
    return status;
}

bool registry_number(const char* name, uint32_t* number) {
    registry::Value value;
    if (registry::get_value(registry::Root::kLocalMachine, module().host.registry_key, name,
                            &value) != registry::Status::kOk ||
        value.type != registry::kTypeNumber || value.data.size() != sizeof *number) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(value.data.data());
    *number = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return true;
}

// Started by the service manager: the log is on only when the registry
// names a file, the trace flag is 1 and the file opened.
void open_log_from_registry() {
    Module& m = module();
    std::string path;
    uint32_t flag = 0;
    if (registry_text("ServiceLogFile", &path) != registry::Status::kOk ||
        !registry_number("ServiceTraceFlag", &flag) || flag != 1) {
        return;
    }
    m.log = open_service_log(path);
    m.log_on = m.log != nullptr;
    log("%s creation date: %s %s\n", program_path().c_str(), __DATE__, __TIME__);
    time_t now = time(nullptr);
    struct tm local {};
    char when[64] = "";
    if (localtime_r(&now, &local) != nullptr) asctime_r(&local, when);
    log("Current time is %s\n", when);
}

void log_failure(const std::string& description) {
    log("error was caused by %s\n", description.empty() ? "unknown reason" : description.c_str());
}

std::string compose(const char* prefix, int code) {
    return std::string(prefix) + system_text(code);
}

[[noreturn]] void end_fatally(const char* what, int code) {
    log("A fatal error was caused by %s . sys error is %d\n", what, code);
    std::exit(kFatalStatus);
}

// The stop control's signals, taken by the main thread alone: every thread
// started later inherits the mask, so the signals wait for the main thread.
// The process runner clears the mask of every program it starts.
int take_control_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2})
        sigaddset(&signals, signal_number);
    if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return -1;
    // A closed reader of standard output is no reason to end.
    signal(SIGPIPE, SIG_IGN);
    return signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
}

// True for a stop; every other control signal is read and ignored.
bool stop_signal_arrived(int signals) {
    signalfd_siginfo info{};
    bool stop = false;
    while (read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (info.ssi_signo == SIGTERM || info.ssi_signo == SIGINT) stop = true;
    }
    return stop;
}

void wait_for_stop(int signals, event::NamedEvent* stop_event) {
    for (;;) {
        pollfd items[2] = {{signals, POLLIN, 0}, {stop_event->fd(), POLLIN, 0}};
        int ready = poll(items, stop_event->is_open() ? 2 : 1, -1);
        if (ready < 0 && errno != EINTR) end_fatally("StartServiceCtrlDispatcher", errno);
        if (ready <= 0) continue;
        if ((items[0].revents & POLLIN) != 0 && stop_signal_arrived(signals)) return;
        if (stop_event->is_open() && (items[1].revents & POLLIN) != 0 &&
            stop_event->wait(0) == event::WaitResult::kSignalled) {
            return;
        }
    }
}

void* application_thread(void* application) {
    reinterpret_cast<void (*)()>(application)();
    return nullptr;
}

void start_application(void (*application)()) {
    Module& m = module();
    int code = pthread_create(&m.application, nullptr, application_thread,
                              reinterpret_cast<void*>(application));
    if (code == 0) return;
    log("failed to create thread - system error was %d\n", code);
    log_system_error(code);
    log("application initialization failed\n");
    log_failure("service application initialization failed");
    std::exit(kFatalStatus);
}

// The stop: the host's work sees its event and ends; no time limit.
void stop_service() {
    Module& m = module();
    log("stopping service...\n");
    m.exit_event.signal();
    pthread_join(m.application, nullptr);
    close_log();
}

}  // namespace

bool initialise(int argc, char** argv, const Host& host) {
    Module& m = module();
    if (!m.exit_event.open(host.exit_event)) return false;
    m.host = host;
    if (argc <= 1) {
        open_log_from_registry();
    } else {
        m.log = stdout;
        m.log_on = true;
    }
    return true;
}

int run_dispatcher(void (*application)()) {
    // Started as a service, the service's exit event is a stop control too;
    // run in the foreground, only the signals are.
    std::string own_name = platform_service::own_service_name();
    event::NamedEvent stop_event;
    if (!own_name.empty()) {
        if (!stop_event.open(platform_service::exit_event_name(own_name))) {
            int code = errno;
            log_failure(compose("Error starting service ctrl dispatcher:", code));
            end_fatally("StartServiceCtrlDispatcher", code);
        }
        // systemd starts it without a pid file of ours: a stop finds it so.
        platform_service::record_own_pid(own_name);
    }
    log("in svc_start...\n");
    int signals = take_control_signals();
    if (signals < 0) {
        int code = errno;
        log_failure(compose("Register service ctrl handler failed:", code));
        end_fatally("RegisterServiceCtrlHandler", code);
    }
    start_application(application);
    log("application started ok.\n");
    log("svc_status set to RUNNING\n");
    wait_for_stop(signals, &stop_event);
    stop_service();
    close(signals);
    return 0;
}

void install() {
    const Host& host = module().host;
    std::string command;
    registry::Status status = registry_text("ServiceImageName", &command);
    if (status != registry::Status::kOk) {
        int code = errno;
        if (status == registry::Status::kKeyMissing) {
            log("error %d opening registry key <%s>\n", code, host.registry_key);
        } else {
            log("error %d getting registry entry <%s>\n", code, "ServiceImageName");
        }
        log_system_error(code);
        return;
    }
    log("application spec is <%s>\n", command.c_str());
    ml_list words = nullptr;
    platform_service::Definition definition;
    if (api_split_command_line(command.c_str(), &words) && ml_list_count(words) > 0) {
        definition.program = words[0];
        for (int i = 1; words[i] != nullptr; ++i) definition.arguments.emplace_back(words[i]);
    }
    ml_free(words);
    err_clear_error_stack();
    definition.display_name = host.service_name;
    definition.description = host.description;
    definition.start_at_boot = true;
    errno = EINVAL;
    if (definition.program.empty() ||
        platform_service::install(host.service_name, definition) != platform_service::Status::kOk) {
        int code = errno;
        log("error %d creating service <%s>\n", code, host.service_name);
        log_system_error(code);
        return;
    }
    log("service <%s> created succesfully\n", host.service_name);
}

void uninstall() {
    const char* name = module().host.service_name;
    platform_service::Status status = platform_service::remove(name);
    if (status == platform_service::Status::kOk) return;
    int code = errno;
    log(status == platform_service::Status::kMissing ? "error %d opening service <%s>\n"
                                                     : "error %d deleting service <%s>\n",
        code, name);
    log_system_error(code);
}

bool control(bool stop) {
    const char* name = module().host.service_name;
    if (!stop) return platform_service::start(name) == platform_service::Status::kOk;
    // Another account than the service's (root) finds no pid file of root's
    // in its runtime directory: its stop reaches nothing.
    return platform_service::stop(name, kControlStopWaitMs) == platform_service::Status::kOk;
}

void log(const char* format, ...) {
    Module& m = module();
    std::lock_guard<std::mutex> hold(m.log_lock);
    if (!m.log_on || m.log == nullptr) return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(m.log, format, arguments);
    va_end(arguments);
    std::fflush(m.log);
}

void close_log() {
    Module& m = module();
    std::lock_guard<std::mutex> hold(m.log_lock);
    if (m.log != nullptr && m.log != stdout) std::fclose(m.log);
    m.log = nullptr;
    m.log_on = false;
}

bool log_is_on() {
    return module().log_on;
}

FILE* log_stream() {
    return module().log;
}

void log_system_error(int code) {
    log("System Error Message is :\n\t%s\n", system_text(code).c_str());
}

}  // namespace launchers::service
