// The cache's copies of job files that left the private directory.
#include "server/job_file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "jobplanner_internal.h"

namespace jobplanner {

namespace {

bool ends_with(const char* text, const char* suffix) {
    size_t length = std::strlen(text);
    size_t tail = std::strlen(suffix);
    return length >= tail && std::strcmp(text + length - tail, suffix) == 0;
}

// The files the cache may hold: lock and temporary files are no job's.
bool is_job_file(const char* name) {
    return ends_with(name, ".submit") || ends_with(name, ".active") || ends_with(name, ".archive");
}

}  // namespace

JobFileWatch::JobFileWatch(const std::string& private_dir) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) error_ = errno;
    if (fd_ >= 0 &&
        inotify_add_watch(fd_, private_dir.c_str(), IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR) < 0) {
        error_ = errno;
        close(fd_);
        fd_ = -1;
    }
}

JobFileWatch::~JobFileWatch() {
    if (fd_ >= 0) close(fd_);
}

bool JobFileWatch::job_files_went() {
    bool went = false;
    alignas(inotify_event) char events[16384];
    for (;;) {
        ssize_t got = read(fd_, events, sizeof events);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return went;
        for (char* at = events; at < events + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // Events lost to a full queue may have named job files too.
            if ((event->mask & IN_Q_OVERFLOW) != 0 || (event->len > 0 && is_job_file(event->name)))
                went = true;
            at += sizeof(inotify_event) + event->len;
        }
    }
}

bool JobFileWatch::forget_gone_job_files() {
    if (fd_ < 0 || !job_files_went()) return false;
    // The scan drops only entries nobody holds whose files are gone.
    char** removed = nullptr;
    if (!cconf_scan_and_clean(&removed)) err_clear_error_stack();
    ml_free(removed);
    return true;
}

}  // namespace jobplanner
