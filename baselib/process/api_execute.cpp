// Executing commands: the helpers through which programs run commands,
// synchronously, asynchronously and with a time-out.
#include <poll.h>
#include <time.h>

#include <algorithm>

#include "runner_internal.h"
#include "trace.h"

using vx::api::Entry;
using vx::api::State;

namespace vx::api {

namespace {

constexpr int kTimeoutPollSeconds = 5;

struct Command {
    const char* command;
    const char* parameters;
    const char* log_file;
    const char* user;
    const char* password;
    const char* domain;
    const char* directory;
    int kill_list;
};

int configure(GAhandle handle, int mode, const Command& c) {
    if (!api_set_user_image_mode(handle, mode) || !api_set_user_image_name(handle, c.command)) {
        return 0;
    }
    if (c.log_file != nullptr && !api_set_log_filename(handle, c.log_file, 0)) return 0;
    if (c.parameters != nullptr && !api_set_user_image_params(handle, c.parameters)) return 0;
    if ((c.user != nullptr || c.directory != nullptr) &&
        !api_set_context(handle, c.user, c.directory)) {
        return 0;
    }
    if (c.password != nullptr && !api_set_str_param(handle, API_PAR_CLEAR_PASSWORD, c.password)) {
        return 0;
    }
    if (c.domain != nullptr && !api_set_str_param(handle, API_PAR_DOMAIN, c.domain)) return 0;
    return api_set_kill_list_ind(handle, c.directory, c.kill_list);
}

int async_execute(GAhandle handle, const Command& c) {
    if (c.command == nullptr || *c.command == '\0') {
        return err_add_error(ERR_GEN_PARAMS, "api_sync_execute_user_image", "command"), 0;
    }
    if (configure(handle, 1, c) && api_run_user_image(handle)) return 1;
    api_free_handle(handle);
    return 0;
}

long long now_seconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec;
}

// Waits until the image ends or the seconds have passed since `start`;
// true when it ended.
bool wait_until(GAhandle handle, long long start, int seconds) {
    for (;;) {
        int image_state = 0;
        int exit_code = 0;
        if (!api_get_image_state_and_exit_code(handle, &image_state, &exit_code)) return true;
        if (image_state != kRunning) return true;
        long long left = start + seconds - now_seconds();
        if (left <= 0) return false;
        Entry* entry = active_entry(local_state(), handle);
        int wait_ms = static_cast<int>(std::min<long long>(left, kTimeoutPollSeconds) * 1000);
        pollfd item{entry->process_fd, POLLIN, 0};
        poll(entry->process_fd >= 0 ? &item : nullptr, entry->process_fd >= 0 ? 1 : 0, wait_ms);
    }
}

}  // namespace

}  // namespace vx::api

int api_sync_execute_user_image(GAhandle handle, const char* command, const char* parameters,
                                const char* log_file, const char* user, const char* password,
                                const char* domain, const char* directory, int kill_list) {
    const char* function = "api_sync_execute_user_image";
    if (handle <= 0) return err_add_error(ERR_GEN_PARAMS, function, "GAhandle"), 0;
    if (command == nullptr || *command == '\0') {
        return err_add_error(ERR_GEN_PARAMS, function, "command"), 0;
    }
    vx::api::Command c{command, parameters, log_file, user, password, domain, directory, kill_list};
    return vx::api::configure(handle, 0, c) && api_run_user_image(handle) &&
                   api_check_user_image(handle)
               ? 1
               : 0;
}

int api_async_execute_user_image(const char* command, const char* parameters, const char* log_file,
                                 const char* user, const char* password, const char* domain,
                                 const char* directory, GAhandle handle, int kill_list) {
    vx::api::Command c{command, parameters, log_file, user, password, domain, directory, kill_list};
    return vx::api::async_execute(handle, c);
}

int api_run_local_image(int sync, GAhandle* handle, int kind, const char* command,
                        const char* parameters, const char* log_file, const char* user,
                        const char* password, const char* domain, const char* directory,
                        int kill_list) {
    if (command == nullptr)
        return err_add_error(ERR_GEN_PARAMS, "api_run_local_image", "image_name"), 0;
    if (handle == nullptr) return err_add_error(ERR_GEN_PARAMS, "api_run_local_image", "handle"), 0;
    if (!api_allocate_handle(handle, kind)) return 0;
    if (sync == 0) {
        int ok = api_async_execute_user_image(command, parameters, log_file, user, password, domain,
                                              directory, *handle, kill_list);
        if (!ok) *handle = -1;  // freed on the way
        return ok;
    }
    int ok = api_sync_execute_user_image(*handle, command, parameters, log_file, user, password,
                                         domain, directory, kill_list);
    api_free_handle(*handle);
    *handle = -1;
    return ok;
}

int api_sync_execute_user_image_with_timeout(GAhandle handle, const char* command,
                                             const char* parameters, const char* log_file,
                                             const char* user, const char* password,
                                             const char* domain, const char* directory, int seconds,
                                             int kill_list, cs_critical_section* lock) {
    long long start = vx::api::now_seconds();
    if (lock != nullptr) cs_enter_critical_section(lock);
    int started = api_async_execute_user_image(command, parameters, log_file, user, password,
                                               domain, directory, handle, kill_list);
    if (lock != nullptr) cs_leave_critical_section(lock);
    if (!started) return 0;
    if (!vx::api::wait_until(handle, start, seconds)) {
        api_kill_process(handle, 0);
        err_clear_error_stack();
        err_set_error(vx::api::kErrTimeout, command);
        return 0;
    }
    int image_state = 0;
    int exit_code = 0;
    if (api_get_image_state_and_exit_code(handle, &image_state, &exit_code) &&
        image_state == vx::api::kEnded && exit_code == 0) {
        return 1;
    }
    vx_trace(DBG_BIT_API, "failed in local post command\n");
    return 0;
}
