// Job ids from the id bitmap, each reserved by creating its ".tmp_submit"
// file exclusively, so two processes never hand out one id.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "store/store.h"

namespace jobplanner {

namespace {

// The named mutex that serialises the bitmap between the processes.
constexpr int kBitmapLockKey = 1;
constexpr int kReserveAttempts = 1000;
constexpr const char kReservationSuffix[] = ".tmp_submit";

struct ThreadIds {
    bool opened = false;
    uid_bitmap* bitmap = nullptr;
    ~ThreadIds() {
        if (bitmap != nullptr) uid_close_bitmap(bitmap);
    }
};

thread_local ThreadIds thread_ids;

// Creates "<dir>/<number><suffix>" exclusively; the job file is written
// into it later, so it belongs to root alone.
bool reserve(const std::string& dir, long number, std::string* name) {
    *name = join(dir, std::to_string(number) + kReservationSuffix);
    int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
}

int sched_tempnam(long first, std::string* id, long* number, std::string* temp_name) {
    const char* dir = sched_get_private_dir();
    if (dir == nullptr || !open_id_bitmap()) {
        err_add_error(kErrFileName, "temp unique submit file");
        return 0;
    }
    for (int attempt = 0; attempt < kReserveAttempts; ++attempt) {
        long candidate = attempt == 0 && first > 0 ? first : uid_get_new_id(thread_ids.bitmap);
        if (candidate < 0) break;
        if (reserve(dir, candidate, temp_name)) {
            *number = candidate;
            *id = std::to_string(candidate);
            return 1;
        }
    }
    err_add_error(kErrFileName, "temp unique submit file");
    return 0;
}

}  // namespace

int open_id_bitmap() {
    if (thread_ids.opened) return 1;
    const char* name = sched_get_bitmap_file_name();
    if (name == nullptr) {
        err_add_error(kErrGetDir, "config dir");
        return 0;
    }
    uid_init();
    thread_ids.bitmap = uid_open_bitmap(name, UID_MODE_READ_WRITE, kBitmapLockKey);
    thread_ids.opened = thread_ids.bitmap != nullptr;
    return thread_ids.opened ? 1 : 0;
}

void close_id_bitmap() {
    if (thread_ids.bitmap != nullptr) uid_close_bitmap(thread_ids.bitmap);
    thread_ids.bitmap = nullptr;
    thread_ids.opened = false;
}

int get_new_job_id(std::string* id, long* number, std::string* temp_name) {
    return sched_tempnam(-1, id, number, temp_name);
}

int get_unique_job_id(std::string* id, long* number, std::string* temp_name) {
    return sched_tempnam(*number, id, number, temp_name);
}

int release_job_id(long number) {
    if (!open_id_bitmap()) return 0;
    return uid_clear_id(thread_ids.bitmap, number);
}

}  // namespace jobplanner
