// Opening paths step by step from held descriptors.
#include "platform/path_open.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

#include "platform/fd.h"

namespace vx::platform {

namespace {

// As many links as the kernel itself follows in one name.
constexpr int kMaxLinks = 40;
constexpr int kDirectoryStep = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Puts the steps of `path` in front of those still to walk; empty and "."
// steps change nothing.
void push_front_steps(const std::string& path, std::deque<std::string>* steps) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(at, end - at);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        at = end + 1;
    }
    steps->insert(steps->begin(), parts.begin(), parts.end());
}

bool trusted_owner(uid_t uid, uid_t trusted) {
    return uid == 0 || uid == trusted;
}

// Nobody but root or the trusted account can have placed or changed the
// link: both it and the directory that holds it are theirs, and nobody
// else may write that directory unless it is sticky.
bool link_is_trusted(int directory, const struct stat& link, uid_t trusted) {
    struct stat holder {};
    if (fstat(directory, &holder) != 0) return false;
    if (!trusted_owner(link.st_uid, trusted) || !trusted_owner(holder.st_uid, trusted))
        return false;
    bool others_write = (holder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return !others_write || (holder.st_mode & S_ISVTX) != 0;
}

bool read_link(int directory, const std::string& name, std::string* target) {
    char buffer[PATH_MAX];
    ssize_t length = readlinkat(directory, name.c_str(), buffer, sizeof buffer);
    if (length < 0) return false;
    if (static_cast<size_t>(length) >= sizeof buffer) {
        errno = ENAMETOOLONG;
        return false;
    }
    target->assign(buffer, static_cast<size_t>(length));
    if (target->empty()) {
        errno = ENOENT;
        return false;
    }
    return true;
}

// Root's alone: root owns it and nobody else may write it, unless it is a
// sticky directory, whose root-owned entries nobody else can replace.
bool root_alone(const struct stat& facts) {
    if (facts.st_uid != 0) return false;
    bool others_write = (facts.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return !others_write || (S_ISDIR(facts.st_mode) && (facts.st_mode & S_ISVTX) != 0);
}

bool directory_root_alone(int directory) {
    struct stat facts {};
    if (fstat(directory, &facts) != 0) return false;
    if (root_alone(facts)) return true;
    errno = EPERM;
    return false;
}

// The walk of open_path_safely; with `root_only` every directory reached
// and every link met must be root's alone as well.
int walk(const std::string& path, int flags, uid_t trusted, mode_t mode, bool root_only) {
    if (path.empty() || path[0] != '/') {
        errno = EINVAL;
        return -1;
    }
    std::deque<std::string> steps;
    push_front_steps(path, &steps);
    UniqueFd current(open("/", kDirectoryStep));
    int links = 0;
    while (current.valid() && !steps.empty()) {
        if (root_only && !directory_root_alone(current.get())) return -1;
        std::string step = std::move(steps.front());
        steps.pop_front();
        bool last = steps.empty();
        struct stat facts {};
        bool link = fstatat(current.get(), step.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISLNK(facts.st_mode);
        if (link && !(last && (flags & O_NOFOLLOW) != 0)) {
            std::string target;
            // A link's own mode means nothing: whose it is does.
            if (root_only && facts.st_uid != 0) {
                errno = EPERM;
                return -1;
            }
            if (++links > kMaxLinks || !link_is_trusted(current.get(), facts, trusted)) {
                errno = ELOOP;
                return -1;
            }
            if (!read_link(current.get(), step, &target)) return -1;
            if (target[0] == '/') current.reset(open("/", kDirectoryStep));
            push_front_steps(target, &steps);
            continue;
        }
        // Whatever stands under the name now is opened without following
        // it: a link swapped in after the look fails here (ELOOP, ENOTDIR).
        if (last) return openat(current.get(), step.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
        current.reset(openat(current.get(), step.c_str(), kDirectoryStep));
    }
    if (!current.valid()) return -1;
    if (root_only && !directory_root_alone(current.get())) return -1;
    // The path ended in a directory reached through a link, or was "/".
    return openat(current.get(), ".", flags | O_CLOEXEC, mode);
}

}  // namespace

int open_path_safely(const std::string& path, int flags, uid_t trusted, mode_t mode) {
    return walk(path, flags, trusted, mode, false);
}

int open_parent_safely(const std::string& path, std::string* leaf, uid_t trusted) {
    size_t end = path.find_last_not_of('/');
    if (path.empty() || path[0] != '/' || end == std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    size_t slash = path.rfind('/', end);
    std::string name = path.substr(slash + 1, end - slash);
    if (name == "." || name == "..") {
        errno = EINVAL;
        return -1;
    }
    int fd =
        open_path_safely(slash == 0 ? "/" : path.substr(0, slash), O_PATH | O_DIRECTORY, trusted);
    if (fd >= 0) *leaf = name;
    return fd;
}

bool is_root_owned_path(const std::string& path) {
    std::string absolute = path;
    if (!path.empty() && path[0] != '/') {
        char here[PATH_MAX];
        if (getcwd(here, sizeof here) == nullptr) return false;
        absolute = std::string(here) + "/" + path;
    }
    UniqueFd file(walk(absolute, O_PATH, 0, 0, true));
    if (!file.valid()) return false;
    struct stat facts {};
    if (fstat(file.get(), &facts) != 0) return false;
    if (root_alone(facts) && !S_ISDIR(facts.st_mode)) return true;
    errno = S_ISDIR(facts.st_mode) ? EISDIR : EPERM;
    return false;
}

bool is_closed_program(const std::string& path) {
    if (!is_root_owned_path(path)) return false;
    struct stat facts {};
    if (stat(path.c_str(), &facts) != 0) return false;
    if (!S_ISREG(facts.st_mode) || (facts.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        errno = EACCES;
        return false;
    }
    return true;
}

int open_closed_program(const std::string& path) {
    UniqueFd file(walk(path, O_PATH, 0, 0, true));
    struct stat facts {};
    if (!file.valid() || fstat(file.get(), &facts) != 0) return -1;
    if (!root_alone(facts) || S_ISDIR(facts.st_mode)) {
        errno = S_ISDIR(facts.st_mode) ? EISDIR : EPERM;
        return -1;
    }
    if (!S_ISREG(facts.st_mode) || (facts.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        errno = EACCES;
        return -1;
    }
    return file.release();
}

bool may_take_code_from(const std::string& path) {
    return geteuid() != 0 || is_root_owned_path(path);
}

}  // namespace vx::platform
