// The end of a run: checking for it, the exit record, killing, and the
// poll-style interface over a thread's handles.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/process.h"
#include "runner_internal.h"
#include "trace.h"

using vx::api::Entry;
using vx::api::State;

namespace vx::api {

namespace {

constexpr int kTerminateWaitMs = 2000;

enum class End { kRunning, kNormal, kSignalled, kUnknown, kFailed };

// Our own child: waitpid tells how it ended.
End wait_own_child(const Entry& entry, bool wait, int* status) {
    for (;;) {
        pid_t got = waitpid(entry.process_id, status, wait ? 0 : WNOHANG);
        if (got == 0) return End::kRunning;
        if (got == entry.process_id) return WIFEXITED(*status) ? End::kNormal : End::kSignalled;
        if (errno == EINTR) continue;
        return errno == ECHILD ? End::kUnknown : End::kFailed;  // reaped elsewhere: abandoned
    }
}

// Another process (named by a unique id): its end shows on the pidfd, its
// exit status cannot be read.
End wait_other(const Entry& entry, bool wait) {
    if (entry.process_fd < 0) {
        return platform::process::is_running(entry.process_id) ? End::kRunning : End::kUnknown;
    }
    pollfd item{entry.process_fd, POLLIN, 0};
    int ready;
    while ((ready = poll(&item, 1, wait ? -1 : 0)) < 0 && errno == EINTR) {
    }
    if (ready < 0) return End::kFailed;
    return ready == 0 ? End::kRunning : End::kUnknown;
}

void close_process(Entry& entry) {
    if (entry.process_fd >= 0) close(entry.process_fd);
    entry.process_fd = -1;
    entry.process_id = 0;
    entry.own_child = false;
}

void make_exit_record(State* state, GAhandle handle, Entry& entry, End end, int status) {
    if (entry.kill_list != API_KILL_LIST_NONE && !remove_from_kill_list(state, handle, &entry)) {
        vx_trace(DBG_BIT_API, "check_end() - kill list not updated for handle %d\n", handle);
    }
    close_process(entry);
    int32_t kill_mode = -1;
    if (end == End::kNormal) {
        entry.exit_code = WEXITSTATUS(status);
        entry.image_state = kEnded;
    } else if (end == End::kSignalled && WTERMSIG(status) == SIGKILL &&
               int_param(entry, API_PAR_KILL_MODE, &kill_mode) && kill_mode != -1) {
        entry.exit_code = -2;  // killed through the runner
        entry.image_state = kKilled;
    } else {
        entry.exit_code = -1;
        entry.image_state = kEndedAbnormally;
    }
    set_int(state, entry, API_PAR_EXIT_CODE, entry.exit_code);
}

bool signal_kill(const Entry& entry) {
    if (entry.process_fd >= 0) {
        return syscall(SYS_pidfd_send_signal, entry.process_fd, SIGKILL, nullptr, 0) == 0 ||
               errno == ESRCH;
    }
    return kill(entry.process_id, SIGKILL) == 0 || errno == ESRCH;
}

bool ended_within(const Entry& entry, int wait_ms) {
    if (entry.process_fd < 0) return !platform::process::is_running(entry.process_id);
    pollfd item{entry.process_fd, POLLIN, 0};
    return poll(&item, 1, wait_ms) > 0;
}

// A failed kill: wait a little, then try once more.
int kill_again(State* state, Entry& entry) {
    const char* name = entry.image_name.c_str();
    fail_system(state, &entry, kErrTerminate, name, static_cast<int>(entry.process_id));
    if (ended_within(entry, kTerminateWaitMs)) return 1;
    err_clear_error_stack();
    fail_system(state, &entry, kErrWait);
    if (!platform::process::is_running(entry.process_id)) return 1;
    if (signal_kill(entry)) return 1;
    return fail_system(state, &entry, kErrTerminate, name, static_cast<int>(entry.process_id));
}

}  // namespace

int check_end(State* state, GAhandle handle, Entry& entry, bool wait) {
    if (entry.process_id <= 0) return 1;
    int status = 0;
    End end = entry.own_child ? wait_own_child(entry, wait, &status) : wait_other(entry, wait);
    if (end == End::kRunning) return 1;
    if (end == End::kFailed) return fail_system(state, &entry, kErrWait);
    make_exit_record(state, handle, entry, end, status);
    return 1;
}

int kill_image(State* state, GAhandle handle, Entry* entry, int mode) {
    if (entry->image_state != kRunning || entry->process_id <= 0) {
        if (mode == 1) return api_free_handle(handle);
        return 0;
    }
    if (!set_int(state, *entry, API_PAR_KILL_MODE, mode)) return 0;
    vx_trace(DBG_BIT_API, "kill_image() - killing pid %d of handle %d\n",
             static_cast<int>(entry->process_id), handle);
    if (signal_kill(*entry)) return 1;
    return kill_again(state, *entry);
}

void leave_running(Entry& entry) {
    if (entry.own_child && entry.process_id > 0) {
        pid_t pid = entry.process_id;
        if (waitpid(pid, nullptr, WNOHANG) == 0) {
            // Reaped by a thread of its own when it ends, so it never lingers as a zombie.
            std::thread([pid] {
                while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        }
    }
    close_process(entry);
}

}  // namespace vx::api

int api_kill_process(GAhandle handle, int mode) {
    return api_kill_process_with_protect(handle, mode, 0);
}

int api_kill_process_with_protect(GAhandle handle, int mode, int) {
    State* state = vx::api::local_state();
    Entry* entry = vx::api::active_entry(state, handle);
    if (entry == nullptr) return 0;
    return vx::api::kill_image(state, handle, entry, mode);
}

int api_resume(GAhandle handle) {
    State* state = vx::api::local_state();
    Entry* entry = vx::api::active_entry(state, handle);
    if (entry == nullptr) return 0;
    int rc = entry->process_fd >= 0
                 ? static_cast<int>(
                       syscall(SYS_pidfd_send_signal, entry->process_fd, SIGCONT, nullptr, 0))
                 : (entry->process_id > 0 ? kill(entry->process_id, SIGCONT) : (errno = ESRCH, -1));
    if (rc != 0) {
        int code = errno;
        err_add_system_error(0);
        vx::api::record_error(state, entry, ERR_SYS_ERRMSG, code);
        return 0;
    }
    return 1;
}
