// Names longer than the kernel takes in one call: a path of 4,095 bytes
// has security files beside its parts whose names pass PATH_MAX, and such
// a file may exist all the same. They are reached one stretch at a time,
// each below the limit, following links as open() does.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "xb_internal.h"

namespace xb {

namespace {

void close_keeping_errno(int fd) {
    int code = errno;
    ::close(fd);
    errno = code;
}

// The folder that holds the last stretch of `path` (below PATH_MAX), and
// where that stretch begins; AT_FDCWD for a name short enough as it is.
int open_stretches(const std::string& path, size_t* rest) {
    int at = AT_FDCWD;
    size_t start = 0;
    while (path.size() - start >= PATH_MAX) {
        size_t cut = path.rfind('/', start + PATH_MAX - 2);
        if (cut == std::string::npos || cut < start) {
            if (at != AT_FDCWD) ::close(at);
            errno = ENAMETOOLONG;
            return -1;
        }
        std::string stretch = path.substr(start, cut - start + 1);
        int next = ::openat(at, stretch.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (at != AT_FDCWD) close_keeping_errno(at);
        if (next < 0) return -1;
        at = next;
        start = cut + 1;
        // Doubled separators would make the next stretch absolute.
        while (start < path.size() && path[start] == '/') ++start;
    }
    *rest = start;
    return at;
}

}  // namespace

int open_long_name(const std::string& path, int flags) {
    size_t rest = 0;
    int at = open_stretches(path, &rest);
    if (at == -1) return -1;
    int fd = ::openat(at, path.c_str() + rest, flags | O_CLOEXEC);
    if (at != AT_FDCWD) close_keeping_errno(at);
    return fd;
}

int lstat_long_name(const std::string& path, struct stat* facts) {
    size_t rest = 0;
    int at = open_stretches(path, &rest);
    if (at == -1) return -1;
    int result = ::fstatat(at, path.c_str() + rest, facts, AT_SYMLINK_NOFOLLOW);
    if (at != AT_FDCWD) close_keeping_errno(at);
    return result;
}

int stat_long_name(const std::string& path, struct stat* facts) {
    size_t rest = 0;
    int at = open_stretches(path, &rest);
    if (at == -1) return -1;
    int result = ::fstatat(at, path.c_str() + rest, facts, 0);
    if (at != AT_FDCWD) close_keeping_errno(at);
    return result;
}

}  // namespace xb
