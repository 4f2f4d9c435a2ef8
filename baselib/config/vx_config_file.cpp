// Whole-file reads and safe rewrites of configuration files.
#include "vx_config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "baselib/utilities.h"
#include "env_internal.h"
#include "trace.h"
#include "vx_config_internal.h"

namespace vx::conf {

namespace {

constexpr long kDefaultRenameWaitMs = 5000;
constexpr long kRenamePauseMs = 50;
constexpr int kOpenBudgetMs = 2000;

void pause_ms(long ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int system_failure(int code, const char* argument) {
    err_add_system_error(0);
    if (argument != nullptr) {
        err_add_error(code, argument);
    } else {
        err_add_error(code);
    }
    return 0;
}

// An exclusive lock on the whole temporary stands for the exclusive open:
// no two writers fill one temporary at once.
int try_lock(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &lock);
}

bool still_named(int fd, const std::string& name) {
    struct stat by_fd {
    }, by_name{};
    if (fstat(fd, &by_fd) != 0 || stat(name.c_str(), &by_name) != 0) return false;
    return by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

int open_existing_or_new(const std::string& name) {
    int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) fd = open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    return fd;
}

// Opens and locks the temporary. While another writer holds it, waits a
// thirtieth of the remaining budget of 2000 ms each time (66, 64, 62 ... ms).
int open_temp(const std::string& temp) {
    int budget = kOpenBudgetMs;
    for (;;) {
        int fd = open_existing_or_new(temp);
        if (fd < 0) return system_failure(CONF_ERR_FILE_OPEN, temp.c_str()), -1;
        if (try_lock(fd) == 0) {
            if (still_named(fd, temp)) return fd;
            close(fd);  // renamed away by the writer before us: open the new one
            continue;
        }
        int error = errno;
        close(fd);
        if ((error != EAGAIN && error != EACCES) || budget < 30) {
            errno = error;
            return system_failure(CONF_ERR_FILE_OPEN, temp.c_str()), -1;
        }
        int wait = budget / 30;
        pause_ms(wait);
        budget -= wait;
    }
}

int write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t done = write(fd, data, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return 0;
        data += done;
        size -= static_cast<size_t>(done);
    }
    return 1;
}

// The new file takes the old one's owner, group and mode; a file holding
// enciphered fields is readable by its owner only.
int set_ownership(int fd, const std::string& name, bool owner_only) {
    struct stat old {};
    bool existed = stat(name.c_str(), &old) == 0;
    if (existed) {
        struct stat now {};
        if (fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
            fchown(fd, old.st_uid, old.st_gid) != 0) {
            vx_trace(DBG_BIT_CONFIG, "replace_file - cannot keep the owner of <%s>\n",
                     name.c_str());
        }
    }
    mode_t mode = existed ? (old.st_mode & 07777) : 0;
    if (owner_only) mode = 0600;
    if ((existed || owner_only) && fchmod(fd, mode) != 0) return 0;
    return 1;
}

bool busy(int error) {
    return error == EBUSY || error == ETXTBSY;
}

int rename_over(const std::string& temp, const std::string& name) {
    long waited = 0;
    long limit = rename_wait_ms();
    while (rename(temp.c_str(), name.c_str()) != 0) {
        if (!busy(errno) || waited >= limit) return system_failure(CONF_ERR_FILE_WRITE, nullptr);
        pause_ms(kRenamePauseMs);
        waited += kRenamePauseMs;
    }
    return 1;
}

void sync_directory(const std::string& name) {
    size_t slash = name.rfind('/');
    std::string directory = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : name.substr(0, slash);
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    if (fsync(fd) != 0) vx_trace(DBG_BIT_CONFIG, "fsync of <%s> failed\n", directory.c_str());
    close(fd);
}

int fill_temp(int fd, const std::string& name, const char* data, size_t size, bool owner_only) {
    if (ftruncate(fd, 0) != 0 || !write_all(fd, data, size) ||
        !set_ownership(fd, name, owner_only) || fsync(fd) != 0) {
        return system_failure(CONF_ERR_FILE_WRITE, nullptr);
    }
    return 1;
}

}  // namespace

// The registry setting ConfRenameWaitMs under the product key bounds the
// wait for a busy target.
long rename_wait_ms() {
    std::string text = vx::env::product_setting("ConfRenameWaitMs", "");
    if (text.empty()) return kDefaultRenameWaitMs;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    return (*end == '\0' && value >= 0) ? value : kDefaultRenameWaitMs;
}

int read_whole_file(const char* file_name, std::string* content) {
    int fd = open(file_name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return system_failure(kGenErrOpen, file_name), -1;
    char chunk[8800];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            system_failure(CONF_ERR_FILE_READ, file_name);
            close(fd);
            return 0;
        }
        if (got == 0) break;
        content->append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    return 1;
}

int replace_file(const std::string& file_name, const char* data, size_t size, bool owner_only) {
    std::string temp = file_name + ".temp";
    int fd = open_temp(temp);
    if (fd < 0) return 0;
    // The lock on the temporary is held until after the rename, so the next
    // writer finds the name free or a fresh temporary.
    int ok = fill_temp(fd, file_name, data, size, owner_only) && rename_over(temp, file_name);
    if (ok) sync_directory(file_name);
    close(fd);
    return ok;
}

int delete_lock_file(const std::string& file_name) {
    std::string lock = file_name + ".lock";
    if (unlink(lock.c_str()) == 0 || errno == ENOENT) return 1;
    return system_failure(CONF_ERR_FILE_WRITE, nullptr);
}

}  // namespace vx::conf
