// Lock files of configuration files: "<file>.lock" beside the file, byte 0
// locked shared by readers and exclusive by writers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "baselib/gen_files.h"
#include "vx_config_file.h"
#include "vx_config_internal.h"

namespace vx::conf {

namespace {

// Never follows a link and never truncates: the file only carries the lock.
// Made with mode 0666 (set on the new descriptor, past the umask) since
// readers and writers of other accounts open it too.
int open_lock_file(const std::string& name, bool exclusive) {
    int access = exclusive ? O_RDWR : O_RDONLY;
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = open(name.c_str(), access | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT) return fd;
        fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fchmod(fd, 0666);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

int lock_file_failure(bool exclusive, const char* text) {
    err_add_system_error(0);
    if (exclusive) {
        err_add_error(CONF_ERR_GENERAL, "failed to create lock file", "");
    } else {
        err_add_error(ERR_SYS_ERRMSG, text);
    }
    return 0;
}

}  // namespace

int LockFile::take(const char* file_name, bool exclusive) {
    release();
    std::string name = std::string(file_name) + ".lock";
    int fd = open_lock_file(name, exclusive);
    if (fd < 0) {
        return lock_file_failure(exclusive, errno == ENOENT || errno == EACCES
                                                ? "failed to create lock file"
                                                : "failed to open lock file");
    }
    stream_ = fdopen(fd, exclusive ? "r+" : "r");
    if (stream_ == nullptr) {
        close(fd);
        return lock_file_failure(exclusive, "failed to open lock file");
    }
    if (!gf_lock_wait_file(stream_, exclusive ? 1 : 0)) {
        if (!exclusive) err_add_error(ERR_SYS_ERRMSG, "failed in gf_lock_wait_file");
        std::fclose(stream_);
        stream_ = nullptr;
        return 0;
    }
    return 1;
}

void LockFile::release() {
    if (stream_ == nullptr) return;
    gf_unlock_wait_file(stream_);
    std::fclose(stream_);
    stream_ = nullptr;
}

}  // namespace vx::conf
