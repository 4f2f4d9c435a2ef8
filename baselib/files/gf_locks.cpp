// Byte-0 locks on open files: the advisory locks by which processes that
// share a file agree on who may use it.
//
// They are open-file-description locks: they belong to the open file, so
// two opens of one file conflict even within a process or a thread, and
// closing another descriptor of the same file does not drop them.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "gen_files_internal.h"

namespace vx::gf {

bool lock_byte_zero(int fd, short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    int status;
    do {
        status = ::fcntl(fd, F_OFD_SETLK, &lock);
    } while (status != 0 && errno == EINTR);
    return status == 0;
}

bool is_lock_conflict(int code) {
    return code == EAGAIN || code == EACCES;
}

void sleep_milliseconds(long milliseconds) {
    struct timespec pause;
    pause.tv_sec = milliseconds / 1000;
    pause.tv_nsec = (milliseconds % 1000) * 1000000L;
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

namespace {

// Tries the lock, then retries after steps of wait/divisor milliseconds
// while the wait lasts; the steps shrink as the wait runs down.
int lock_with_wait(const char* name, int fd, int mode, int wait, int report, int divisor) {
    short type = mode == 1 ? F_WRLCK : F_RDLCK;
    int code = 0;
    for (;;) {
        if (lock_byte_zero(fd, type)) return 1;
        code = errno;
        if (!is_lock_conflict(code) || wait < divisor) break;
        int step = wait / divisor;
        sleep_milliseconds(step);
        wait -= step;
    }
    if (report) {
        errno = code;
        err_add_system_error(0);
        err_add_error(GF_ERR_LOCK, name != nullptr ? name : "*NULL*");
    }
    return 0;
}

bool bad_lock_arguments(const char* function, bool no_file, int mode) {
    if (no_file) {
        err_add_error(GF_ERR_BADPAR, function, 2);
        return true;
    }
    if (mode != 0 && mode != 1) {
        err_add_error(GF_ERR_BADPAR, "gf_lock_plain_file", 3);
        return true;
    }
    return false;
}

}  // namespace

}  // namespace vx::gf

int gf_lock_plain_file(const char* name, FILE* stream, int mode, int wait, int report) {
    if (vx::gf::bad_lock_arguments("gf_lock_plain_file", stream == nullptr, mode)) return 0;
    return vx::gf::lock_with_wait(name, fileno(stream), mode, wait, report, 25);
}

int gf_nt_lock_plain_file(const char* name, int fd, int mode, int wait, int report) {
    if (vx::gf::bad_lock_arguments("gf_nt_lock_plain_file", fd < 0, mode)) return 0;
    return vx::gf::lock_with_wait(name, fd, mode, wait, report, 30);
}

int gf_unlock_plain_file(FILE* stream) {
    if (stream == nullptr) {
        err_add_error(GF_ERR_BADPAR, "gf_lock_plain_file", 2);
        return 0;
    }
    vx::gf::lock_byte_zero(fileno(stream), F_UNLCK);
    return 1;
}

int gf_nt_unlock_plain_file(int fd) {
    if (fd < 0) {
        err_add_error(GF_ERR_BADPAR, "gf_lock_plain_file", 2);
        return 0;
    }
    vx::gf::lock_byte_zero(fd, F_UNLCK);
    return 1;
}
