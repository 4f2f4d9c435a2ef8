// Named mutexes shared between processes.
//
// A key's mutex is an exclusive open-file-description lock on the file
// "CV_SEM_ID_%05d" in the shared part of the runtime directory. The lock belongs to the open
// description, so each thread's entry opens the file itself: two threads of
// one process then exclude each other just as two processes do, and the
// kernel drops the lock when its holder closes the file or dies.
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>

#include "baselib/errors.h"
#include "baselib/utilities.h"
#include "module_frame.h"
#include "platform/runtime_dir.h"
#include "trace.h"

namespace {

struct SemEntry {
    int fd = -1;
    int key = -1;
    bool in_use = false;
    int owned = 0;  // waits not yet released by this thread
    pid_t pid = 0;  // process that opened fd
};

struct SemState {
    std::array<SemEntry, CV_SEM_MAX_KEYS> entries{};

    SemState() = default;
    SemState(const SemState&) = delete;
    SemState& operator=(const SemState&) = delete;
    // A thread that ends while owning a key gives it up, as a process does.
    ~SemState() {
        for (SemEntry& entry : entries) {
            if (entry.in_use && entry.fd >= 0) close(entry.fd);
        }
    }
};

// Opens the key's file; -1 with errno set when that fails. Keys are shared
// between root's services and jobs that run as their owners, so the file
// lives in the runtime directory's shared part, open to every account, and
// is refused when another account planted it.
int open_key_file(int key) {
    char name[32];
    std::snprintf(name, sizeof name, "CV_SEM_ID_%05d", key);
    return vx::platform::open_runtime_object(name, vx::platform::Sharing::kShared,
                                             vx::platform::ObjectKind::kFile, O_RDWR, 0666);
}

int set_lock(int fd, short type, int command) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    int result;
    do {
        result = fcntl(fd, command, &lock);
    } while (result != 0 && errno == EINTR);
    return result;
}

SemEntry* find_entry(SemState* state, int key) {
    if (state == nullptr) return nullptr;
    for (SemEntry& entry : state->entries) {
        if (entry.in_use && entry.key == key) return &entry;
    }
    return nullptr;
}

// A child of fork inherits its parent's open descriptions and with them the
// parent's locks; it opens the file afresh so that it owns nothing and waits
// like any other process. False with errno set when that fails.
bool own_description(SemEntry* entry) {
    pid_t self = getpid();
    if (entry->pid == self) return true;
    close(entry->fd);
    entry->owned = 0;
    entry->fd = open_key_file(entry->key);
    if (entry->fd < 0) return false;
    entry->pid = self;
    return true;
}

}  // namespace

VX_MODULE_FRAME(sem, SemState, vx::kSlotSem)

int cv_sem_init(int key) {
    SemState* state = sem_local_vars();
    if (state == nullptr) return 0;
    if (find_entry(state, key) != nullptr) {
        vx_trace(DBG_BIT_SEMAPH, "cv_sem_init() - key already initialized\n");
        return 1;
    }
    SemEntry* free_entry = nullptr;
    for (SemEntry& entry : state->entries) {
        if (!entry.in_use) {
            free_entry = &entry;
            break;
        }
    }
    if (free_entry == nullptr) {
        err_add_error(ERR_GEN_NOMORESEM);
        return 0;
    }
    int fd = open_key_file(key);
    if (fd < 0) {
        err_set_system_error(0);
        err_add_error(ERR_GEN_ERRALLOCSEM);
        return 0;
    }
    *free_entry = SemEntry{fd, key, true, 0, getpid()};
    vx_trace(DBG_BIT_SEMAPH, "cv_sem_init() - allocated entry %d for key %d , id is %d\n",
             static_cast<int>(free_entry - state->entries.data()), key, fd);
    return 1;
}

int cv_sem_wait(int key) {
    SemEntry* entry = find_entry(sem_local_vars(), key);
    if (entry == nullptr) {
        vx_trace(DBG_BIT_SEMAPH, "cv_sem_wait() - key does not exist\n");
        return 0;
    }
    if (!own_description(entry) ||
        (entry->owned == 0 && set_lock(entry->fd, F_WRLCK, F_OFD_SETLKW) != 0)) {
        err_set_system_error(0);
        return 0;
    }
    ++entry->owned;
    return 1;
}

int cv_sem_release(int key) {
    SemEntry* entry = find_entry(sem_local_vars(), key);
    if (entry == nullptr) {
        vx_trace(DBG_BIT_SEMAPH, "cv_sem_release() - key does not exist\n");
        return 0;
    }
    if (!own_description(entry)) {
        err_set_system_error(0);
        return 0;
    }
    if (entry->owned == 0) {
        vx_trace(DBG_BIT_SEMAPH, "cv_sem_release() - key %d is not owned by this thread\n", key);
        return 0;
    }
    if (--entry->owned > 0) return 1;
    if (set_lock(entry->fd, F_UNLCK, F_OFD_SETLK) != 0) {
        err_set_system_error(0);
        return 0;
    }
    return 1;
}

int cv_sem_close(int key) {
    SemEntry* entry = find_entry(sem_local_vars(), key);
    if (entry == nullptr) {
        vx_trace(DBG_BIT_SEMAPH, "cv_sem_close() - key does not exists\n");
        return 0;
    }
    if (entry->fd >= 0) close(entry->fd);
    *entry = SemEntry{};
    vx_trace(DBG_BIT_SEMAPH,
             "cv_sem_close_semaphore() - semaphore %d closed and removed from list\n", key);
    return 1;
}
