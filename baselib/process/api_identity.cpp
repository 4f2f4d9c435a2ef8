// Process identity: unique process ids, handles for processes named by
// one, and killing processes by program name.
#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/process.h"
#include "runner_internal.h"
#include "trace.h"

namespace process = vx::platform::process;
using vx::api::Entry;
using vx::api::State;

namespace {

int open_pidfd(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

bool is_own_child(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// A bare name is the program's file name; a name with a directory part is
// its whole path. Either compares exactly.
bool program_matches(const std::string& program, const char* name) {
    if (std::strchr(name, '/') != nullptr) return program == name;
    size_t slash = program.rfind('/');
    return program.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, name) ==
           0;
}

bool matches_any(const std::string& program, const char* const* names) {
    for (const char* const* name = names; *name != nullptr; ++name) {
        if (**name != '\0' && program_matches(program, *name)) return true;
    }
    return false;
}

// Signals through a pidfd taken while the process still runs the named
// program, so a pid given to another process meanwhile is never hit.
bool kill_if_still(pid_t pid, const char* const* names) {
    int fd = open_pidfd(pid);
    if (fd < 0) return errno == ESRCH;
    bool ok = true;
    if (matches_any(vx::api::program_of(pid), names)) {
        ok = syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0) == 0 || errno == ESRCH;
    }
    int code = errno;
    close(fd);
    errno = code;
    return ok;
}

}  // namespace

std::string vx::api::program_of(pid_t pid) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%d/exe", static_cast<int>(pid));
    char path[PATH_MAX];
    ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0) return "";
    std::string program(path, static_cast<size_t>(length));
    const std::string deleted = " (deleted)";  // replaced while it runs: still that program
    if (program.size() > deleted.size() &&
        program.compare(program.size() - deleted.size(), deleted.size(), deleted) == 0) {
        program.resize(program.size() - deleted.size());
    }
    return program;
}

int api_get_process_unique_id(GAhandle handle, char* id) {
    State* state = vx::api::local_state();
    Entry* entry = vx::api::active_entry(state, handle);
    if (entry == nullptr) return 0;
    if (id == nullptr)
        return vx::api::fail_with(state, entry, ERR_GEN_PARAMS, "api_get_process_unique_id", "id");
    std::string text;
    if (entry->process_id <= 0) errno = ESRCH;
    if (entry->process_id <= 0 || !process::unique_id_of(entry->process_id, &text)) {
        int code = errno;
        err_add_system_error(0);
        vx::api::record_error(state, entry, ERR_SYS_ERRMSG, code);
        return 0;
    }
    std::memcpy(id, text.c_str(), text.size() + 1);
    return 1;
}

int api_create_handle_from_unique_id(GAhandle* handle, const char* id, const char* name,
                                     int* exists) {
    int ignored = 0;
    if (exists == nullptr) exists = &ignored;
    *exists = 1;
    if (handle == nullptr || id == nullptr) return 0;
    pid_t pid = 0;
    uint64_t recorded = 0;
    int fd = process::parse_unique_id(id, &pid, &recorded) ? open_pidfd(pid) : -1;
    if (fd < 0) {
        *exists = 0;
        return 0;
    }
    uint64_t now = 0;
    if (!process::start_time(pid, &now) || now != recorded) {
        vx_trace(DBG_BIT_API,
                 "api_create_handle_from_unique_id() - pid %d is another process now\n",
                 static_cast<int>(pid));
        close(fd);
        return 0;
    }
    if (!api_allocate_handle(handle, API_KIND_USER)) {
        close(fd);
        return 0;
    }
    State* state = vx::api::local_state();
    Entry& entry = *state->table[*handle];
    entry.process_fd = fd;
    entry.process_id = pid;
    entry.own_child = is_own_child(pid);
    entry.image_mode = 1;
    entry.image_state = vx::api::kRunning;
    vx::api::set_int(state, entry, API_PAR_PID, pid);
    return 1;
}

int is_process_alive_NT(const char* id) {
    return id != nullptr && process::match_unique_id(id) == process::Match::kRunning ? 1 : 0;
}

int kill_os_processes(const char* const* names) {
    if (names == nullptr) return 0;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        err_add_system_error(0);
        return 0;
    }
    int result = 1;
    while (const dirent* item = readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(item->d_name, &end, 10);
        if (end == item->d_name || *end != '\0' || pid <= 0) continue;
        std::string program = vx::api::program_of(static_cast<pid_t>(pid));
        if (program.empty() || !matches_any(program, names)) continue;
        vx_trace(DBG_BIT_API, "kill_os_processes() - killing %ld <%s>\n", pid, program.c_str());
        if (!kill_if_still(static_cast<pid_t>(pid), names)) {
            err_add_system_error(0);
            result = 0;
        }
    }
    closedir(proc);
    return result;
}
