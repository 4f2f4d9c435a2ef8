// Safe rewrites of files: temporary, flush, rename, flush of the directory.
#include "platform/rewrite.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "platform/flush.h"
#include "platform/parent_write.h"

namespace vx::platform {

namespace {

constexpr long kRenamePauseMs = 50;
constexpr int kFreshAttempts = 100;
constexpr size_t kRandomSuffix = 9;  // "." and eight hex digits

void pause_ms(long ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A lock on the whole temporary marks it as in use by a writer.
bool lock_whole(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool busy(int error) {
    return error == EBUSY || error == ETXTBSY;
}

// ".<leaf>.<random>", the leaf cut so the name stays within NAME_MAX.
// A temporary removed, from a read-only folder of the caller's too.
int remove_in(int dir_fd, const char* leaf) {
    return with_parent_write(dir_fd, [&] { return unlinkat(dir_fd, leaf, 0); });
}
int remove_named(const std::string& path) {
    return with_parent_write_of(path, [&] { return unlink(path.c_str()); });
}

std::string random_temp_name(const std::string& leaf) {
    static thread_local std::mt19937 generator(std::random_device{}());
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(generator()));
    size_t room = NAME_MAX - 1 - kRandomSuffix;
    return "." + leaf.substr(0, room) + suffix;
}

}  // namespace

mode_t current_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 022;
}

FileRewrite::~FileRewrite() {
    if (pending_ && !keep_on_failure_) abandon();
}

// A rewrite object may serve one target after another.
void FileRewrite::restart() {
    abandon();
    owner_applied_ = true;
    keep_on_failure_ = false;
}

bool FileRewrite::open_directory_of(const std::string& path, std::string* leaf) {
    restart();
    size_t slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
    *leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    if (leaf->empty()) {
        errno = EISDIR;
        return false;
    }
    directory_.reset(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return directory_.valid();
}

bool FileRewrite::open(const std::string& path, const RewriteFacts& facts) {
    std::string leaf;
    if (!open_directory_of(path, &leaf)) return false;
    return create_fresh(leaf) && start(leaf, facts);
}

bool FileRewrite::open_at(int dir_fd, const std::string& leaf, const RewriteFacts& facts) {
    restart();
    if (leaf.empty() || leaf.find('/') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    // Opened afresh for reading, as a directory held by path alone (O_PATH)
    // cannot be flushed.
    directory_.reset(openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory_.valid()) return false;
    return create_fresh(leaf) && start(leaf, facts);
}

bool FileRewrite::open_named(const std::string& path, const std::string& temp_leaf, int busy_ms,
                             const RewriteFacts& facts) {
    std::string leaf;
    if (!open_directory_of(path, &leaf)) return false;
    leaf_ = leaf;
    temp_leaf_ = temp_leaf;
    return create_named(busy_ms) && start(leaf, facts);
}

bool FileRewrite::open_named_at(int dir_fd, const std::string& leaf, const std::string& temp_leaf,
                                int busy_ms, const RewriteFacts& facts) {
    restart();
    if (leaf.empty() || leaf.find('/') != std::string::npos || temp_leaf.empty() ||
        temp_leaf.find('/') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    directory_.reset(openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory_.valid()) return false;
    leaf_ = leaf;
    temp_leaf_ = temp_leaf;
    return create_named(busy_ms) && start(leaf, facts);
}

bool FileRewrite::create_fresh(const std::string& leaf) {
    for (int attempt = 0; attempt < kFreshAttempts; ++attempt) {
        std::string name = random_temp_name(leaf);
        int fd = with_parent_write(directory_.get(), [&] {
            return openat(directory_.get(), name.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        });
        if (fd >= 0) {
            file_.reset(fd);
            temp_leaf_ = name;
            pending_ = true;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// A leftover temporary may be removed when this account made it, or when it
// carries the owner and group the target has (a writer acting for the
// target's owner gave it those); anything else was planted by someone else.
bool FileRewrite::leftover_is_ours(int fd) const {
    struct stat temp {};
    if (fstat(fd, &temp) != 0 || !S_ISREG(temp.st_mode)) return false;
    if (temp.st_uid == geteuid()) return true;
    struct stat target {};
    return fstatat(directory_.get(), leaf_.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0 &&
           temp.st_uid == target.st_uid && temp.st_gid == target.st_gid;
}

bool FileRewrite::create_named(int busy_ms) {
    int budget = busy_ms;
    const char* name = temp_leaf_.c_str();
    for (;;) {
        UniqueFd fd(with_parent_write(directory_.get(), [&] {
            return openat(directory_.get(), name,
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        }));
        bool fresh = fd.valid();
        if (!fresh) {
            if (errno != EEXIST) return false;
            fd.reset(openat(directory_.get(), name, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
            if (!fd.valid()) {
                if (errno == ENOENT) continue;  // renamed away meanwhile
                errno = EEXIST;
                return false;
            }
            if (!leftover_is_ours(fd.get())) {
                errno = EEXIST;
                return false;
            }
        }
        if (lock_whole(fd.get())) {
            struct stat by_fd {
            }, by_name{};
            bool still_named =
                fstat(fd.get(), &by_fd) == 0 &&
                fstatat(directory_.get(), name, &by_name, AT_SYMLINK_NOFOLLOW) == 0 &&
                by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
            if (still_named && fresh) {
                file_ = std::move(fd);
                pending_ = true;
                return true;
            }
            // A leftover nobody writes any more (or one renamed away by the
            // writer before us): made afresh, never reused.
            if (still_named && remove_in(directory_.get(), name) != 0) return false;
            continue;
        }
        int error = errno;
        if ((error != EAGAIN && error != EACCES) || budget < 30) {
            errno = error;
            return false;
        }
        int wait = budget / 30;
        pause_ms(wait);
        budget -= wait;
    }
}

bool FileRewrite::start(const std::string& leaf, const RewriteFacts& facts) {
    leaf_ = leaf;
    if (apply_facts(facts)) return true;
    ErrnoKeeper keep;
    abandon();
    return false;
}

// Owner and group first: a change of owner clears setuid and setgid bits,
// which the mode then sets where they belong.
bool FileRewrite::apply_facts(const RewriteFacts& facts) {
    struct stat replaced {};
    bool existed = facts.keep_replaced &&
                   fstatat(directory_.get(), leaf_.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 &&
                   S_ISREG(replaced.st_mode);
    uid_t uid = facts.uid != kKeepUid ? facts.uid : existed ? replaced.st_uid : kKeepUid;
    gid_t gid = facts.gid != kKeepGid ? facts.gid : existed ? replaced.st_gid : kKeepGid;
    mode_t mode = facts.mode >= 0 ? static_cast<mode_t>(facts.mode) & 07777
                  : existed       ? replaced.st_mode & 07777
                                  : 0666 & ~current_umask();
    struct stat now {};
    if (fstat(file_.get(), &now) != 0) return false;
    bool change_uid = uid != kKeepUid && uid != now.st_uid;
    bool change_gid = gid != kKeepGid && gid != now.st_gid;
    if ((change_uid || change_gid) &&
        fchown(file_.get(), change_uid ? uid : kKeepUid, change_gid ? gid : kKeepGid) != 0) {
        if (errno != EPERM) return false;
        // Another account's file replaced by one of the caller's own: the
        // caller may not give it away, so it keeps no privilege bits.
        owner_applied_ = false;
        mode &= ~(S_ISUID | S_ISGID);
    }
    // Setuid and setgid wait for the last byte: a write by anyone but root
    // would clear them again.
    final_mode_ = mode;
    return fchmod(file_.get(), mode & ~(S_ISUID | S_ISGID)) == 0;
}

bool FileRewrite::write(const void* data, size_t size) {
    if (!file_.valid()) {
        errno = EBADF;
        return false;
    }
    return write_all(file_.get(), data, size);
}

bool FileRewrite::commit(long busy_rename_ms) {
    if (!pending_) {
        errno = EBADF;
        return false;
    }
    bool privileged = (final_mode_ & (S_ISUID | S_ISGID)) != 0;
    bool done = (!privileged || fchmod(file_.get(), final_mode_) == 0) && fsync(file_.get()) == 0;
    long waited = 0;
    while (done && with_parent_write(directory_.get(), [&] {
                       return renameat(directory_.get(), temp_leaf_.c_str(), directory_.get(),
                                       leaf_.c_str());
                   }) != 0) {
        if (!busy(errno) || waited >= busy_rename_ms) {
            done = false;
            break;
        }
        pause_ms(kRenamePauseMs);
        waited += kRenamePauseMs;
    }
    if (!done) {
        ErrnoKeeper keep;
        if (!keep_on_failure_) abandon();
        return false;
    }
    pending_ = false;
    // The rename stands either way; only a failed write-back of the
    // directory is worth a failure (some file systems cannot flush one).
    return fsync(directory_.get()) == 0 || errno != EIO;
}

void FileRewrite::abandon() {
    if (pending_) {
        ErrnoKeeper keep;
        remove_in(directory_.get(), temp_leaf_.c_str());
    }
    pending_ = false;
    file_.reset();
}

bool FileRewrite::detach(const timespec* modified, std::string* temp_leaf, std::string* leaf) {
    if (!pending_) {
        errno = EBADF;
        return false;
    }
    bool privileged = (final_mode_ & (S_ISUID | S_ISGID)) != 0;
    bool done = !privileged || fchmod(file_.get(), final_mode_) == 0;
    if (done && modified != nullptr) {
        const timespec times[2] = {*modified, *modified};
        done = futimens(file_.get(), times) == 0;
    }
    if (!done) {
        ErrnoKeeper keep;
        abandon();
        return false;
    }
    *temp_leaf = temp_leaf_;
    *leaf = leaf_;
    pending_ = false;
    file_.reset();
    directory_.reset();
    return true;
}

RewriteBatch::~RewriteBatch() {
    remove_staged();
}

// The open directory of `path`, kept for the next files of the batch (a
// batch spread over many directories keeps only the latest few open).
int RewriteBatch::directory_of(const std::string& path, std::string* leaf, std::string* directory) {
    constexpr size_t kOpenDirectories = 64;
    size_t slash = path.rfind('/');
    *directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    *leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    if (leaf->empty()) {
        errno = EISDIR;
        return -1;
    }
    auto found = directories_.find(*directory);
    if (found != directories_.end()) return found->second.get();
    if (directories_.size() >= kOpenDirectories) directories_.clear();
    UniqueFd opened(::open(directory->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.valid()) return -1;
    int fd = opened.get();
    directories_.emplace(*directory, std::move(opened));
    return fd;
}

namespace {

// ".<leaf>.vxbatch"; a leaf too long for that keeps its start and a hash
// of the whole, so two long names never share a temporary.
std::string batch_temp_leaf(const std::string& leaf) {
    constexpr char kMark[] = ".vxbatch";
    constexpr size_t kKept = 200;
    if (1 + leaf.size() + sizeof kMark - 1 <= NAME_MAX) return "." + leaf + kMark;
    char hash[24];
    std::snprintf(hash, sizeof hash, ".%016zx", std::hash<std::string>{}(leaf));
    return "." + leaf.substr(0, kKept) + hash + kMark;
}

}  // namespace

namespace {

// Descriptors the batches of the process keep open on their temporaries: a
// quarter of the process's limit at most, so that a batch never starves
// the rest of the process; a file beyond it is opened again by name when
// its batch flushes.
std::atomic<long> g_kept{0};

long kept_limit() {
    rlimit files{};
    long soft = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                    ? static_cast<long>(files.rlim_cur)
                    : 1024;
    return std::max(16L, soft / 4);
}

UniqueFd keep_descriptor(int fd) {
    if (g_kept.fetch_add(1) >= kept_limit()) {
        g_kept.fetch_sub(1);
        return UniqueFd();
    }
    UniqueFd kept(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!kept.valid()) g_kept.fetch_sub(1);
    return kept;
}

void drop_descriptor(UniqueFd& fd) {
    if (!fd.valid()) return;
    fd.reset();
    g_kept.fetch_sub(1);
}

// A temporary opened again by name to flush it: for reading, or for
// writing when its mode allows only that.
UniqueFd reopen(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid() && errno == EACCES)
        fd = UniqueFd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    return fd;
}

}  // namespace

bool RewriteBatch::add(const std::string& path, const void* data, size_t size,
                       const RewriteFacts& facts, const timespec* modified) {
    std::string leaf, directory, temp_leaf, final_leaf;
    int dir_fd = directory_of(path, &leaf, &directory);
    if (dir_fd < 0) return false;
    FileRewrite file;
    struct stat written {};
    if (!file.open_named_at(dir_fd, leaf, batch_temp_leaf(leaf), 0, facts) ||
        !file.write(data, size) || fstat(file.fd(), &written) != 0)
        return false;
    if (devices_.count(written.st_dev) == 0) {
        UniqueFd device(fcntl(dir_fd, F_DUPFD_CLOEXEC, 0));
        if (!device.valid()) return false;
        devices_.emplace(written.st_dev, std::move(device));
    }
    UniqueFd kept = keep_descriptor(file.fd());
    if (!file.detach(modified, &temp_leaf, &final_leaf)) {
        ErrnoKeeper keep;
        drop_descriptor(kept);
        return false;
    }
    staged_.push_back(
        {directory + "/" + temp_leaf, path, directory, written.st_dev, std::move(kept)});
    return true;
}

void RewriteBatch::start_writeback() {
    std::vector<int> descriptors;
    for (const Staged& file : staged_)
        if (file.data.valid()) descriptors.push_back(file.data.get());
    platform::start_writeback(descriptors);
}

// Each staged file's own descriptor is flushed (one opened again by name
// when the batch kept none); only a file that cannot be opened again makes
// the batch write back its whole file system, so that what is reported
// done is on disk all the same.
void RewriteBatch::flush_staged() {
    std::vector<int> descriptors;
    std::vector<size_t> owners;
    std::vector<UniqueFd> reopened;
    std::map<dev_t, int> whole;  // file system flushed whole: its result
    for (size_t i = 0; i < staged_.size(); ++i) {
        Staged& file = staged_[i];
        if (file.renamed || file.error != 0) continue;
        int fd = file.data.get();
        if (fd < 0) {
            UniqueFd opened = reopen(file.temporary);
            fd = opened.get();
            if (opened.valid()) reopened.push_back(std::move(opened));
        }
        if (fd >= 0) {
            descriptors.push_back(fd);
            owners.push_back(i);
            continue;
        }
        auto done = whole.find(file.device);
        if (done == whole.end()) {
            auto device = devices_.find(file.device);
            int result = EBADF;
            if (device != devices_.end()) {
                observe_flush(device->second.get(), true);
                result = syncfs(device->second.get()) == 0 ? 0 : errno;
            }
            done = whole.emplace(file.device, result).first;
        }
        file.error = done->second;
    }
    std::vector<int> results = flush_files(descriptors);
    for (size_t i = 0; i < owners.size(); ++i) staged_[owners[i]].error = results[i];
}

std::vector<int> RewriteBatch::rename_flushed() {
    std::vector<int> results;
    results.reserve(staged_.size());
    for (Staged& file : staged_) {
        drop_descriptor(file.data);
        if (file.error == 0 && !file.renamed) {
            if (with_parent_write_of(file.target, [&] {
                    return rename(file.temporary.c_str(), file.target.c_str());
                }) == 0)
                file.renamed = true;
            else
                file.error = errno;
        }
        if (!file.renamed) remove_named(file.temporary);
        results.push_back(file.error);
    }
    return results;
}

std::vector<int> RewriteBatch::flush_renamed() {
    std::map<std::string, int> directories;  // each renamed in: its result
    std::vector<UniqueFd> opened;
    std::vector<int> descriptors;
    std::vector<std::string> names;
    for (const Staged& file : staged_) {
        if (!file.renamed || directories.count(file.directory) != 0) continue;
        UniqueFd directory(::open(file.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        directories[file.directory] = directory.valid() ? 0 : errno;
        if (!directory.valid()) continue;
        descriptors.push_back(directory.get());
        names.push_back(file.directory);
        opened.push_back(std::move(directory));
    }
    std::vector<int> flushed = flush_directories(descriptors);
    for (size_t i = 0; i < names.size(); ++i) directories[names[i]] = flushed[i];
    std::vector<int> results;
    results.reserve(staged_.size());
    for (const Staged& file : staged_)
        results.push_back(file.renamed ? directories[file.directory] : file.error);
    staged_.clear();
    return results;
}

// The data of every file is on disk before any rename, so no crash can
// leave a target renamed over with contents not yet written; the renames
// are on disk before the results say done.
std::vector<int> RewriteBatch::commit() {
    start_writeback();
    flush_staged();
    rename_flushed();
    return flush_renamed();
}

void RewriteBatch::remove_staged() {
    for (Staged& file : staged_) {
        drop_descriptor(file.data);
        if (!file.renamed) remove_named(file.temporary);
    }
    staged_.clear();
}

bool rewrite_file(const std::string& path, const void* data, size_t size,
                  const RewriteFacts& facts) {
    FileRewrite rewrite;
    return rewrite.open(path, facts) && rewrite.write(data, size) && rewrite.commit();
}

}  // namespace vx::platform
