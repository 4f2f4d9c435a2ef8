// Lock-wait files: a lock file beside a shared file whose byte 0 is locked
// while the shared file is read (shared) or rewritten (exclusive). The
// caller opens and closes the lock file; these wait for the lock while
// another holder conflicts, retrying after random pauses below 100 ms, for
// at most the setting LockWaitMs: a holder that never lets go (any account
// that may open the lock file can take it) then costs a failure, not a
// process that hangs.
#include <fcntl.h>
#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

#include "env_internal.h"
#include "gen_files_internal.h"

namespace vx::gf {

namespace {

// Each thread draws its own pauses, so that waiters do not retry in step.
long random_pause() {
    thread_local std::minstd_rand generator(static_cast<unsigned>(std::time(nullptr)) ^
                                            static_cast<unsigned>(pthread_self()));
    return static_cast<long>(generator() % 100);
}

constexpr long kDefaultLockWaitMs = 30000;

// The registry setting LockWaitMs under the product key.
long lock_wait_limit_ms() {
    return vx::env::product_number("LockWaitMs", kDefaultLockWaitMs);
}

int descriptor_of(FILE* stream, bool report) {
    int fd = fileno(stream);
    if (fd < 0 && report) err_set_error(ERR_GEN_GENERAL, "failed in _get_osfhandle");
    return fd;
}

}  // namespace

}  // namespace vx::gf

int gf_lock_wait_file(FILE* stream, int mode) {
    if (stream == nullptr || (mode != 0 && mode != 1)) {
        err_set_error(GF_ERR_BADPAR, "gf_lock_wait_file", stream == nullptr ? 2 : 3);
        return 0;
    }
    GF_TRACE("gf_lock_wait_file() - %s lock\n", mode == 1 ? "exclusive" : "shared");
    short type = mode == 1 ? F_WRLCK : F_RDLCK;
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(vx::gf::lock_wait_limit_ms());
    for (;;) {
        int fd = vx::gf::descriptor_of(stream, mode == 0);
        if (fd < 0) return 0;
        if (vx::gf::lock_byte_zero(fd, type)) return 1;
        int conflict = errno;
        if (!vx::gf::is_lock_conflict(conflict) || std::chrono::steady_clock::now() >= deadline) {
            // A holder that outlasts the wait fails the call with the text
            // of the conflict itself.
            errno = conflict;
            GF_TRACE("gf_lock_wait_file() - gave up: %s\n", std::strerror(conflict));
            err_add_system_error(0);
            return 0;
        }
        vx::gf::sleep_milliseconds(vx::gf::random_pause());
    }
}

int gf_unlock_wait_file(FILE* stream) {
    if (stream == nullptr) {
        err_set_error(GF_ERR_BADPAR, "gf_unlock_wait_file", 2);
        return 0;
    }
    int fd = vx::gf::descriptor_of(stream, true);
    if (fd < 0) return 0;
    if (!vx::gf::lock_byte_zero(fd, F_UNLCK)) {
        err_add_system_error(0);
        return 0;
    }
    return 1;
}
