// Services of the local host, and the exit file.
//
// Services are the platform layer's daemons; the failure texts are plain
// entries of the error stack, numbered with the system's error codes.
#include <cerrno>
#include <cstdio>
#include <string>

#include "baselib/errors.h"
#include "platform/rewrite.h"
#include "platform/runtime_dir.h"
#include "platform/service.h"
#include "runner_internal.h"
#include "trace.h"

namespace service = vx::platform::service;

namespace {

// How long a stop waits for the daemon, once after its exit event and once
// after SIGTERM.
constexpr int kStopWaitMs = 10000;

void push_text(const char* format, int number, const char* name, bool number_first) {
    char text[512];
    if (number_first) {
        std::snprintf(text, sizeof text, format, number, name);
    } else {
        std::snprintf(text, sizeof text, format, name, number);
    }
    err_add_text_error(text);
}

}  // namespace

int open_sc_session(void** session) {
    static char manager = 0;  // nothing to open: the session only says the manager is there
    if (!vx::platform::ensure_runtime_directory(nullptr)) {
        char text[128];
        std::snprintf(text, sizeof text, "error %d opening Service Database\n", errno);
        err_add_text_error(text);
        return 0;
    }
    if (session != nullptr) *session = &manager;
    return 1;
}

int start_service(const char* name) {
    if (name == nullptr || !open_sc_session(nullptr)) return 0;
    service::Status status = service::start(name);
    if (status == service::Status::kMissing) {
        push_text("error opening %s service - system error was %d\n", errno, name, false);
        return 0;
    }
    if (status != service::Status::kOk) {
        push_text("error starting %s service - system error was %d\n", errno, name, false);
        return 0;
    }
    // A daemon that ended at once did not reach the running state: no text.
    return service::is_running(name, nullptr) ? 1 : 0;
}

int stop_service(const char* name) {
    if (name == nullptr || !open_sc_session(nullptr)) return 0;
    service::Status status = service::stop(name, kStopWaitMs);
    if (status == service::Status::kMissing) return 0;
    if (status != service::Status::kOk) {
        push_text("error %d stopping service %s\n", errno, name, true);
        return 0;
    }
    return 1;
}

int restart_service(const char* name) {
    return stop_service(name) && start_service(name) ? 1 : 0;
}

int api_write_exit_file(const char* path, int status, const char* message) {
    if (path == nullptr) return 0;
    std::string text = "Exit status of executable = " + std::to_string(status) +
                       "\nExit Message of executable = " + (message != nullptr ? message : "") +
                       "\n";
    vx::platform::RewriteFacts facts;
    facts.mode = 0644;
    facts.keep_replaced = false;
    if (vx::platform::rewrite_file(path, text.data(), text.size(), facts)) return 1;
    vx_trace(DBG_BIT_API, "api_write_exit_file() - cannot write <%s>\n", path);
    return 0;
}
