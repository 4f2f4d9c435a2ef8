// The cache's copies of job files that left the private directory.
#include "server/job_file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "jobplanner_internal.h"
#include "platform/job_files_watch.h"

namespace jobplanner {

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
    return vx::platform::job_files_went(fd_);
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
