// Lock files of configuration files: "<file>.lock" beside the file, byte 0
// locked shared by readers and exclusive by writers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "baselib/gen_files.h"
#include "platform/rewrite.h"
#include "vx_config_file.h"
#include "vx_config_internal.h"

namespace vx::conf {

namespace {

// The lock file carries the guarded file's owner, group and read and write
// bits: whoever may write the file may open it read-write for the
// exclusive lock, whoever may read it may open it for the shared lock, and
// nobody else may hold it. Before the file exists it is what a new file
// gets (0666 less the umask).
struct LockFacts {
    bool known = false;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
};

LockFacts guarded_facts(const std::string& file_name) {
    LockFacts facts;
    struct stat guarded {};
    if (stat(file_name.c_str(), &guarded) == 0) {
        facts = {true, guarded.st_uid, guarded.st_gid, guarded.st_mode & 0666};
    } else {
        facts.mode = 0666 & ~vx::platform::current_umask();
    }
    return facts;
}

// Gives the lock file the facts it should have, where the caller may: its
// owner or root. One made by an earlier version (0666) is tightened so.
void fit_lock_file(int fd, const LockFacts& facts) {
    struct stat now {};
    if (fstat(fd, &now) != 0 || (now.st_uid != geteuid() && geteuid() != 0)) return;
    if (facts.known && (now.st_uid != facts.uid || now.st_gid != facts.gid) &&
        fchown(fd, facts.uid, facts.gid) != 0) {
        return;
    }
    if ((now.st_mode & 07777) != facts.mode) fchmod(fd, facts.mode);
}

// Never follows a link and never truncates: the file only carries the lock.
// A new one is created exclusively, owner-only, and given its facts before
// anyone else can open it.
int open_lock_file(const std::string& file_name, const std::string& name, bool exclusive) {
    int access = exclusive ? O_RDWR : O_RDONLY;
    LockFacts facts = guarded_facts(file_name);
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = open(name.c_str(), access | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            fit_lock_file(fd, facts);
            return fd;
        }
        if (errno != ENOENT) return -1;
        fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fit_lock_file(fd, facts);
            if (exclusive) return fd;
            close(fd);  // reopened read-only, as a reader holds it
            continue;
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
    int fd = open_lock_file(file_name, name, exclusive);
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
