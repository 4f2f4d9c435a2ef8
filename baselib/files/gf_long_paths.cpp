// Names of any length, long and short forms, and the long-path stat.
//
// Linux takes names up to PATH_MAX in one call; longer ones are reached by
// opening their directories a piece at a time and naming the rest relative
// to the last one. Long and short forms are the name itself here.
#include <limits.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "gen_files_internal.h"
#include "platform/path_open.h"

namespace vx::gf {

namespace {

constexpr unsigned kDirOpen = O_PATH | O_DIRECTORY | O_CLOEXEC;

void close_keeping_errno(int fd) {
    if (fd < 0) return;
    int saved = errno;
    ::close(fd);
    errno = saved;
}

}  // namespace

AtPath::~AtPath() {
    if (dir_ >= 0) ::close(dir_);
}

bool AtPath::open(const char* path) {
    size_t length = std::strlen(path);
    if (length > GF_LONG_PATH_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    leaf_ = path;
    if (length < PATH_MAX) return true;

    const char* rest = path;
    int fd = AT_FDCWD;
    if (*rest == '/') {
        fd = ::open("/", kDirOpen);
        if (fd < 0) return false;
        while (*rest == '/') ++rest;
    }
    char piece[PATH_MAX];
    while (std::strlen(rest) >= PATH_MAX) {
        const void* found = memrchr(rest, '/', PATH_MAX - 1);
        const char* cut = static_cast<const char*>(found);
        if (cut == nullptr || cut == rest) {
            close_keeping_errno(fd);
            errno = ENAMETOOLONG;  // one element longer than the system takes
            return false;
        }
        std::memcpy(piece, rest, static_cast<size_t>(cut - rest));
        piece[cut - rest] = '\0';
        int next = ::openat(fd, piece, kDirOpen);
        if (fd >= 0) close_keeping_errno(fd);
        if (next < 0) return false;
        fd = next;
        rest = cut + 1;
        while (*rest == '/') ++rest;
    }
    dir_ = fd;
    leaf_ = *rest != '\0' ? rest : ".";
    return true;
}

bool acting_as_root() {
    // An id that is never valid changes nothing and gives the current one.
    return static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) == 0;
}

bool HeldName::open(const char* path) {
    work_ = vx::names::tidy_root(path, vx::names::Form::kUnix);
    if (!acting_as_root()) return plain_.open(work_.c_str());
    if (work_.size() > GF_LONG_PATH_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    if (!work_.empty() && work_[0] != '/') {
        char here[PATH_MAX];
        if (::getcwd(here, sizeof here) == nullptr) return false;
        work_ = std::string(here) + "/" + work_;
    }
    held_.reset(vx::platform::open_parent_safely(work_, &leaf_));
    return held_.valid();
}

std::string AtPath::plain() const {
    if (dir_ == AT_FDCWD) return leaf_;
    return "/proc/self/fd/" + std::to_string(dir_) + "/" + leaf_;
}

bool stat_name(const char* path, struct statx& facts, bool follow, unsigned mask) {
    AtPath at;
    if (!at.open(path)) return false;
    int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
    return ::statx(at.dir(), at.leaf(), flags, mask, &facts) == 0;
}

bool stat_entry(const char* path, struct statx& facts, unsigned mask) {
    AtPath at;
    if (!at.open(path)) return false;
    if (::statx(at.dir(), at.leaf(), 0, mask, &facts) == 0) return true;
    if (errno != ENOENT) return false;
    // A dangling link is still an entry of its directory.
    struct statx own;
    if (::statx(at.dir(), at.leaf(), AT_SYMLINK_NOFOLLOW, mask, &own) != 0 ||
        !S_ISLNK(own.stx_mode)) {
        errno = ENOENT;
        return false;
    }
    facts = own;
    return true;
}

namespace {

constexpr int64_t kEpochDistance = 11644473600;  // seconds from 1601 to 1970
constexpr uint64_t kTicks = 10000000;            // 100 ns ticks per second

int32_t clamp_seconds(int64_t seconds) {
    if (seconds > INT32_MAX) return INT32_MAX;
    if (seconds < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(seconds);
}

bool has_birth_time(const struct statx& facts) {
    return (facts.stx_mask & STATX_BTIME) != 0 &&
           (facts.stx_btime.tv_sec != 0 || facts.stx_btime.tv_nsec != 0);
}

}  // namespace

uint64_t to_filetime(int64_t seconds, uint32_t nanoseconds) {
    if (seconds < -kEpochDistance) return 0;
    return static_cast<uint64_t>(seconds + kEpochDistance) * kTicks + nanoseconds / 100;
}

struct timespec from_filetime(uint64_t filetime) {
    struct timespec value;
    value.tv_sec = static_cast<time_t>(static_cast<int64_t>(filetime / kTicks) - kEpochDistance);
    value.tv_nsec = static_cast<long>(filetime % kTicks) * 100;
    return value;
}

uint64_t creation_filetime(const struct statx& facts) {
    return has_birth_time(facts) ? to_filetime(facts.stx_btime) : to_filetime(facts.stx_mtime);
}

gf_stamp make_stamp(uint64_t filetime) {
    gf_stamp stamp;
    stamp.kind = GF_STAMP_NT;
    stamp.low = static_cast<uint32_t>(filetime & 0xFFFFFFFFu);
    stamp.high = static_cast<uint32_t>(filetime >> 32);
    return stamp;
}

void fill_stat_record(const struct statx& facts, gf_stat& record) {
    record = gf_stat();
    record.mode = S_ISDIR(facts.stx_mode) ? GF_MODE_DIR : GF_MODE_FILE;
    record.mtime = clamp_seconds(facts.stx_mtime.tv_sec);
    record.ctime = has_birth_time(facts) ? clamp_seconds(facts.stx_btime.tv_sec) : record.mtime;
    record.atime =
        facts.stx_atime.tv_sec != 0 ? clamp_seconds(facts.stx_atime.tv_sec) : record.ctime;
}

}  // namespace vx::gf

int gf_path_to_wpath(const char* path, char* out) {
    if (path == nullptr || out == nullptr) {
        errno = EINVAL;
        err_add_system_error(0);
        return 0;
    }
    size_t length = std::strlen(path);
    if (length > GF_LONG_PATH_MAX) {
        errno = ENAMETOOLONG;
        err_add_system_error(0);
        return 0;
    }
    std::memcpy(out, path, length + 1);
    return 1;
}

int gf_wpath_to_path(const char* wpath, char* out) {
    if (wpath == nullptr || out == nullptr) {
        errno = EINVAL;
        err_add_system_error(0);
        return 0;
    }
    // A name in the Windows long-path form loses its prefix.
    if (std::strncmp(wpath, "\\\\?\\", 4) == 0) wpath += 4;
    std::memmove(out, wpath, std::strlen(wpath) + 1);
    return 1;
}

int gf_get_short_path(const char* name, char* out, int size) {
    if (size != GF_SHORT_PATH_SIZE) {
        err_set_error(GF_ERR_BADPAR, "gf_get_short_path", 3);
        return 0;
    }
    if (name == nullptr || out == nullptr) {
        err_set_error(GF_ERR_BADPAR, "gf_get_short_path", name == nullptr ? 1 : 2);
        return 0;
    }
    size_t length = std::strlen(name);
    if (length >= GF_SHORT_PATH_SIZE) {
        err_set_error(GF_ERR_VLONGNAME, name);
        return 0;
    }
    std::memcpy(out, name, length + 1);
    return 1;
}

namespace {

// Which leading part of a name the caller may not pass, for the trace.
void trace_denied_prefixes(const char* name) {
    if (!vx_trace_enabled(DBG_BIT_GF)) return;
    std::string text = name;
    for (size_t cut = text.find('/', 1); cut != std::string::npos; cut = text.find('/', cut + 1)) {
        std::string prefix = text.substr(0, cut);
        struct statx facts;
        bool ok = vx::gf::stat_name(prefix.c_str(), facts, true, STATX_TYPE);
        GF_TRACE("long_stat() - part <%s> %s\n", prefix.c_str(), ok ? "reachable" : "denied");
        if (!ok) break;
    }
}

}  // namespace

int long_stat(const char* name, gf_stat* record, int report) {
    if (name == nullptr || record == nullptr) {
        errno = EINVAL;
        if (report) err_set_system_error(0);
        return -1;
    }
    *record = gf_stat();
    struct statx facts;
    unsigned mask = STATX_TYPE | STATX_ATIME | STATX_MTIME | STATX_BTIME;
    if (!vx::gf::stat_entry(name, facts, mask)) {
        if (report) {
            int code = errno;
            err_set_system_error(0);
            if (code == EACCES) trace_denied_prefixes(name);
        }
        return -1;
    }
    vx::gf::fill_stat_record(facts, *record);
    return 0;
}

int long_stat_wrap(const char* name, gf_stat* record) {
    return long_stat(name, record, 1);
}

int long_access(const char* name, int mode) {
    if (name == nullptr) {
        errno = EINVAL;
        return -1;
    }
    vx::gf::AtPath at;
    if (!at.open(name)) return -1;
    return ::faccessat(at.dir(), at.leaf(), mode, AT_EACCESS) == 0 ? 0 : -1;
}
