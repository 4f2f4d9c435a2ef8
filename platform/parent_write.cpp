// Owner write on a read-only folder for the time of a change in it.
#include "platform/parent_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vx::platform {

namespace {

uid_t acting_uid() {
    // An id that is never valid changes nothing and gives the current one.
    return static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)));
}

// A folder opened up by this process: how many changes hold it open, the
// mode it had before the first, a descriptor to put that mode back by, and
// the record of the grant (empty when none could be written).
struct Opened {
    int holders = 0;
    mode_t before = 0;
    int fd = -1;
    std::string record;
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

// The grants of the account's processes are written down in its home
// (".vantorix/open_grants") for as long as they last: a process killed
// while it held a folder open cannot put its mode back, and a later process
// of the account does (close_left_grants). A record names the folder, its
// device and inode, the mode it had, and the process that holds it with
// that process's start time, so that a live holder's grant is never taken
// from it and a pid used again is not mistaken for the holder.
std::string home_of(uid_t uid) {
    // The process's own account (not a thread acting for another): its
    // HOME as its environment gives it.
    if (uid == ::getuid()) {
        const char* home = std::getenv("HOME");
        if (home != nullptr && *home == '/') return home;
    }
    std::vector<char> text(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, text.data(), text.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || *found->pw_dir != '/')
        return "";
    return found->pw_dir;
}

// The account's directory of records, made when `make` asks; "" when
// there is none (no home, or one the account may not write).
std::string grants_dir(uid_t uid, bool make) {
    std::string home = home_of(uid);
    if (home.empty()) return "";
    std::string top = home + "/.vantorix", dir = top + "/open_grants";
    struct stat facts {};
    if (::lstat(dir.c_str(), &facts) == 0)
        return S_ISDIR(facts.st_mode) && facts.st_uid == uid ? dir : "";
    if (!make) return "";
    if (::mkdir(top.c_str(), 0700) != 0 && errno != EEXIST) return "";
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return "";
    return dir;
}

// The start time of a process (clock ticks after boot), "" when it is gone.
std::string start_time_of(pid_t pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) return "";
    char text[1024];
    size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[length] = '\0';
    // The name in parentheses may hold anything: the fields follow the last ')'.
    const char* at = std::strrchr(text, ')');
    if (at == nullptr) return "";
    // State is the third field, the start time the twenty-second.
    int field = 2;
    for (const char* c = at + 1; *c != '\0'; ++c) {
        if (*c != ' ') continue;
        if (++field == 22) {
            const char* end = std::strchr(c + 1, ' ');
            return end == nullptr ? std::string(c + 1) : std::string(c + 1, end);
        }
    }
    return "";
}

const std::string& own_start_time() {
    static const std::string start = start_time_of(::getpid());
    return start;
}

// Writes the record of a grant about to be made; its path, or "" when it
// could not be kept (the grant goes on without one).
std::string write_record(int fd, const struct stat& facts, mode_t before) {
    std::string dir = grants_dir(acting_uid(), true);
    if (dir.empty() || own_start_time().empty()) return "";
    char target[4096];
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    ssize_t length = ::readlink(self.c_str(), target, sizeof target - 1);
    if (length <= 0 || target[0] != '/') return "";
    std::string folder(target, static_cast<size_t>(length));
    if (folder.find('\n') != std::string::npos) return "";
    std::string path = dir + "/" + std::to_string(facts.st_dev) + "." +
                       std::to_string(facts.st_ino) + "." + std::to_string(::getpid());
    char head[128];
    std::snprintf(head, sizeof head, "%o %llu %llu %d %s\n", static_cast<unsigned>(before),
                  static_cast<unsigned long long>(facts.st_dev),
                  static_cast<unsigned long long>(facts.st_ino), static_cast<int>(::getpid()),
                  own_start_time().c_str());
    std::string text = head + folder + "\n";
    int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) return "";
    bool written = ::write(out, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (::close(out) != 0 || !written) {
        ::unlink(path.c_str());
        return "";
    }
    return path;
}

// The mode of a folder a gone holder left open put back, when it is still
// the folder of the record, the acting account's, and has just the write
// the grant added.
void close_recorded(const std::string& record) {
    FILE* file = std::fopen(record.c_str(), "re");
    if (file == nullptr) return;
    char head[256], folder[4096];
    bool read = std::fgets(head, sizeof head, file) != nullptr &&
                std::fgets(folder, sizeof folder, file) != nullptr;
    std::fclose(file);
    unsigned before = 0;
    unsigned long long device = 0, inode = 0;
    int pid = 0;
    char start[64] = "";
    if (!read ||
        std::sscanf(head, "%o %llu %llu %d %63s", &before, &device, &inode, &pid, start) != 5) {
        ::unlink(record.c_str());
        return;
    }
    if (pid > 0 && start_time_of(pid) == start) return;  // still held
    folder[std::strcspn(folder, "\n")] = '\0';
    int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        fd = ::open(folder, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        struct stat facts {};
        mode_t old = static_cast<mode_t>(before) & 07777;
        if ((old & S_IWUSR) == 0 && ::fstat(fd, &facts) == 0 && S_ISDIR(facts.st_mode) &&
            facts.st_dev == device && facts.st_ino == inode && facts.st_uid == acting_uid() &&
            (facts.st_mode & 07777) == (old | S_IWUSR))
            change_mode(fd, old);
        ::close(fd);
    }
    ::unlink(record.c_str());
}

// The accounts whose left grants this process has closed.
std::set<uid_t>& tidied_accounts() {
    static std::set<uid_t> accounts;
    return accounts;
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

void close_left_grants() {
    ErrnoKept kept;
    std::string dir = grants_dir(acting_uid(), false);
    if (dir.empty()) return;
    DIR* listing = ::opendir(dir.c_str());
    if (listing == nullptr) return;
    std::vector<std::string> records;
    while (struct dirent* entry = ::readdir(listing))
        if (entry->d_name[0] != '.') records.push_back(dir + "/" + entry->d_name);
    ::closedir(listing);
    for (const std::string& record : records) close_recorded(record);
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
    // The first grant of the account in this process first closes what
    // its gone processes left open.
    if (tidied_accounts().insert(facts.st_uid).second) close_left_grants();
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
        // Written down before the mode changes: a kill after the change
        // leaves the record for a later process.
        std::string record = write_record(held, facts, before);
        if (change_mode(held, before | S_IWUSR) != 0) {
            ErrnoKept kept;
            if (!record.empty()) ::unlink(record.c_str());
            ::close(held);
            return;
        }
        found = folders.emplace(key, Opened{0, before, held, record}).first;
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
    if (!last.record.empty()) ::unlink(last.record.c_str());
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
