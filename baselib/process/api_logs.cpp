// Log files of a run: the child's standard output and error, or the
// calling process's own while an image runs in it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "baselib/dir.h"
#include "runner_internal.h"
#include "trace.h"

using vx::api::Entry;
using vx::api::State;

namespace vx::api {

namespace {

// A relative log name is taken in the run's working directory, where the
// child starts.
std::string log_path(const char* name, const char* directory) {
    if (name[0] == '/' || directory == nullptr || *directory == '\0') return name;
    std::string path = directory;
    if (path.back() != '/') path += '/';
    return path + name;
}

int open_one(State* state, Entry& entry, int name_id, int append_id, const char* directory,
             int error_code, int* fd) {
    const char* name = text_param(entry, name_id);
    if (name == nullptr) return 1;
    const char* user = text_param(entry, API_PAR_USER);
    std::string path = log_path(name, directory);
    int32_t versions = 0;
    if (int_param(entry, API_PAR_LOG_VERSIONS, &versions) && versions == 1) {
        // A new version of the name, made exclusively: no other run shares it.
        const char* version = gf_create_new_version(name, directory, 0644);
        if (version == nullptr) return fail_with(state, &entry, error_code, name, user);
        path = version;
    }
    int32_t append = 0;
    int_param(entry, append_id, &append);
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append != 0 ? O_APPEND : O_TRUNC);
    int opened = open(path.c_str(), flags, 0666);
    if (opened < 0) return fail_system(state, &entry, error_code, name, user);
    if (*fd >= 0) close(*fd);
    *fd = opened;
    return 1;
}

void close_fd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// Makes `target` (1 or 2) a copy of `log`, keeping the old one in *saved.
int stand_in(State* state, Entry& entry, int log, int target, int* saved) {
    *saved = fcntl(target, F_DUPFD_CLOEXEC, 3);
    if (*saved < 0 || dup2(log, target) < 0) {
        close_fd(saved);
        return fail_system(state, &entry, kErrDup);
    }
    return 1;
}

}  // namespace

int open_log_files(State* state, Entry& entry, const char* directory) {
    if (text_param(entry, API_PAR_USER) == nullptr) return fail_with(state, &entry, kErrInternal);
    if (!open_one(state, entry, API_PAR_LOG, API_PAR_LOG_APPEND, directory, kErrLogFile,
                  &entry.log_out)) {
        return 0;
    }
    if (entry.log_out >= 0) {
        // The output log serves as error log too, unless one of its own follows.
        close_fd(&entry.log_err);
        entry.log_err = fcntl(entry.log_out, F_DUPFD_CLOEXEC, 3);
        if (entry.log_err < 0) return fail_system(state, &entry, kErrDup);
    }
    if (!open_one(state, entry, API_PAR_ERRLOG, API_PAR_ERRLOG_APPEND, directory, kErrErrLogFile,
                  &entry.log_err)) {
        close_log_files(entry);
        return 0;
    }
    return 1;
}

void close_log_files(Entry& entry) {
    close_fd(&entry.log_out);
    close_fd(&entry.log_err);
}

}  // namespace vx::api

int api_redirect_dll_output(GAhandle handle) {
    using namespace vx::api;
    State* state = local_state();
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr) return 0;
    const char* directory = text_param(*entry, API_PAR_DIRECTORY);
    if (text_param(*entry, API_PAR_USER) == nullptr || directory == nullptr) {
        return fail_with(state, entry, kErrInternal);
    }
    if (!open_log_files(state, *entry, directory)) return 0;
    // What the caller wrote before belongs to the caller's own output.
    std::fflush(stdout);
    std::fflush(stderr);
    if (entry->log_out >= 0 && !stand_in(state, *entry, entry->log_out, 1, &entry->saved_out)) {
        close_log_files(*entry);
        return 0;
    }
    if (entry->log_err >= 0 && !stand_in(state, *entry, entry->log_err, 2, &entry->saved_err)) {
        api_restore_dll_output(handle);
        return 0;
    }
    return 1;
}

int api_restore_dll_output(GAhandle handle) {
    using namespace vx::api;
    Entry* entry = active_entry(local_state(), handle);
    if (entry == nullptr) return 0;
    std::fflush(stdout);
    std::fflush(stderr);
    if (entry->saved_out >= 0) dup2(entry->saved_out, 1);
    if (entry->saved_err >= 0) dup2(entry->saved_err, 2);
    close_fd(&entry->saved_out);
    close_fd(&entry->saved_err);
    close_log_files(*entry);
    return 1;
}
