// Owner write on a read-only folder for the time of a change in it.
#include "platform/parent_write.h"

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace vx::platform {

namespace {

uid_t acting_uid() {
    // An id that is never valid changes nothing and gives the current one.
    return static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)));
}

// A folder opened up by this process: how many changes hold it open, the
// mode it had before the first, and a descriptor to put that mode back by.
struct Opened {
    int holders = 0;
    mode_t before = 0;
    int fd = -1;
};

std::mutex& opened_lock() {
    static std::mutex lock;
    return lock;
}

std::map<std::pair<dev_t, ino_t>, Opened>& opened_folders() {
    static std::map<std::pair<dev_t, ino_t>, Opened> folders;
    return folders;
}

// fchmod, also for a descriptor opened with O_PATH (which fchmod refuses).
int change_mode(int fd, mode_t mode) {
    if (::fchmod(fd, mode) == 0) return 0;
    if (errno != EBADF) return -1;
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::chmod(self.c_str(), mode);
}

class ErrnoKept {
  public:
    ErrnoKept() : code_(errno) {}
    ~ErrnoKept() { errno = code_; }
    ErrnoKept(const ErrnoKept&) = delete;
    ErrnoKept& operator=(const ErrnoKept&) = delete;

  private:
    int code_;
};

// The directory that holds the last step of `path`, opened; -1 with errno.
int open_parent(const std::string& path) {
    std::string work = path;
    while (work.size() > 1 && work.back() == '/') work.pop_back();
    size_t slash = work.rfind('/');
    std::string parent = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : work.substr(0, slash);
    int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

class HeldFd {
  public:
    explicit HeldFd(int fd) : fd_(fd) {}
    ~HeldFd() {
        if (fd_ >= 0) {
            ErrnoKept kept;
            ::close(fd_);
        }
    }
    HeldFd(const HeldFd&) = delete;
    HeldFd& operator=(const HeldFd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

bool same_directory(int first, int second) {
    struct stat one {};
    struct stat two {};
    return ::fstat(first, &one) == 0 && ::fstat(second, &two) == 0 && one.st_dev == two.st_dev &&
           one.st_ino == two.st_ino;
}

}  // namespace

bool owns_directory(int dir_fd) {
    struct stat facts {};
    return ::fstat(dir_fd, &facts) == 0 && S_ISDIR(facts.st_mode) && facts.st_uid == acting_uid();
}

ParentWrite::ParentWrite(int dir_fd) {
    struct stat facts {};
    if (::fstat(dir_fd, &facts) != 0) return;
    if (!S_ISDIR(facts.st_mode)) {
        errno = ENOTDIR;
        return;
    }
    if (facts.st_uid != acting_uid()) {
        errno = EACCES;
        return;
    }
    std::lock_guard<std::mutex> lock(opened_lock());
    auto key = std::make_pair(facts.st_dev, facts.st_ino);
    auto& folders = opened_folders();
    auto found = folders.find(key);
    if (found == folders.end()) {
        // Write its owner already has: the folder is not what refused.
        if ((facts.st_mode & S_IWUSR) != 0) {
            errno = EACCES;
            return;
        }
        int held = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
        if (held < 0) return;
        mode_t before = facts.st_mode & 07777;
        if (change_mode(held, before | S_IWUSR) != 0) {
            ErrnoKept kept;
            ::close(held);
            return;
        }
        found = folders.emplace(key, Opened{0, before, held}).first;
    }
    ++found->second.holders;
    device_ = facts.st_dev;
    inode_ = facts.st_ino;
    fd_ = found->second.fd;
    granted_ = true;
}

ParentWrite::~ParentWrite() {
    if (!granted_) return;
    ErrnoKept kept;
    std::lock_guard<std::mutex> lock(opened_lock());
    auto& folders = opened_folders();
    auto found = folders.find(std::make_pair(device_, inode_));
    if (found == folders.end() || --found->second.holders > 0) return;
    Opened last = found->second;
    folders.erase(found);
    // Put back only over the mode given here: a mode somebody set meanwhile
    // (or a folder removed by the change) stays as it is.
    struct stat facts {};
    if (::fstat(last.fd, &facts) == 0 && facts.st_nlink > 0 &&
        (facts.st_mode & 07777) == (last.before | S_IWUSR)) {
        change_mode(last.fd, last.before);
    }
    ::close(last.fd);
}

namespace {

// After a change refused with EACCES (its result `failed`): once more
// while the directories the acting account owns have owner write (-1 for
// none).
int retry_opened(int first_dir_fd, int second_dir_fd, const std::function<int()>& change,
                 int failed) {
    if (first_dir_fd >= 0 && second_dir_fd >= 0 && same_directory(first_dir_fd, second_dir_fd))
        second_dir_fd = -1;
    std::optional<ParentWrite> first;
    std::optional<ParentWrite> second;
    if (first_dir_fd >= 0) first.emplace(first_dir_fd);
    if (second_dir_fd >= 0) second.emplace(second_dir_fd);
    if (!(first && first->granted()) && !(second && second->granted())) {
        errno = EACCES;
        return failed;
    }
    return change();
}

bool refused(int result) {
    return result < 0 && errno == EACCES;
}

}  // namespace

int with_parent_write(int dir_fd, const std::function<int()>& change) {
    int result = change();
    return refused(result) ? retry_opened(dir_fd, -1, change, result) : result;
}

int with_parents_write(int first_dir_fd, int second_dir_fd, const std::function<int()>& change) {
    int result = change();
    return refused(result) ? retry_opened(first_dir_fd, second_dir_fd, change, result) : result;
}

int with_parent_write_of(const std::string& path, const std::function<int()>& change) {
    int result = change();
    if (!refused(result)) return result;
    HeldFd parent(open_parent(path));
    return retry_opened(parent.get(), -1, change, result);
}

int with_parents_write_of(const std::string& from, const std::string& to,
                          const std::function<int()>& change) {
    int result = change();
    if (!refused(result)) return result;
    HeldFd first(open_parent(from));
    HeldFd second(open_parent(to));
    return retry_opened(first.get(), second.get(), change, result);
}

}  // namespace vx::platform
