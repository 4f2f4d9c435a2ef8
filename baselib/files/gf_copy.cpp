// Whole-file copies. The copy is written under a temporary name beside the
// target and renamed over it only when complete, so the target's name never
// shows a half-written file; mode, times and user.* extended attributes
// (streams and NT attributes) go with the data.
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gen_files_internal.h"

namespace vx::gf {

namespace {

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            int saved = errno;
            ::close(fd_);
            errno = saved;
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

int open_source(const char* source) {
    AtPath at;
    if (!at.open(source)) return -1;
    int fd = ::openat(at.dir(), at.leaf(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat facts;
    if (::fstat(fd, &facts) != 0) {
        Fd closing(fd);
        return -1;
    }
    if (!S_ISREG(facts.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(facts.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    return fd;
}

// The target's directory, opened, and its last element.
int open_parent(const char* target, std::string& leaf) {
    std::string_view text = target;
    size_t cut = text.rfind('/');
    leaf = cut == std::string_view::npos ? std::string(text) : std::string(text.substr(cut + 1));
    if (leaf.empty()) {
        errno = EISDIR;
        return -1;
    }
    std::string parent = cut == std::string_view::npos ? "." : system_dir_part(target);
    AtPath at;
    if (!at.open(parent.c_str())) return -1;
    return ::openat(at.dir(), at.leaf(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int create_temp_beside(int dir, std::string& temp_name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t random = 0;
        if (::getrandom(&random, sizeof random, 0) != sizeof random) return -1;
        char name[40];
        std::snprintf(name, sizeof name, ".vxcopy-%016llx.tmp",
                      static_cast<unsigned long long>(random));
        int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            temp_name = name;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

bool copy_by_reading(int from, int to) {
    std::vector<char> buffer(1 << 20);
    for (;;) {
        ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(to, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            done += put;
        }
    }
}

// In-kernel copy where the file systems allow it, plain reads elsewhere.
bool copy_data(int from, int to) {
    for (;;) {
        ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, size_t{1} << 30, 0);
        if (copied > 0) continue;
        if (copied == 0) return true;
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
            return copy_by_reading(from, to);
        }
        return false;
    }
}

bool copy_user_attributes(int from, int to) {
    ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    std::string names(static_cast<size_t>(size), '\0');
    size = ::flistxattr(from, names.data(), names.size());
    if (size < 0) return false;
    std::string value;
    for (size_t at = 0; at < static_cast<size_t>(size); at += std::strlen(&names[at]) + 1) {
        const char* name = &names[at];
        if (std::strncmp(name, "user.", 5) != 0) continue;
        ssize_t length = ::fgetxattr(from, name, nullptr, 0);
        if (length < 0) return false;
        value.resize(static_cast<size_t>(length));
        length = ::fgetxattr(from, name, value.data(), value.size());
        if (length < 0 ||
            ::fsetxattr(to, name, value.data(), static_cast<size_t>(length), 0) != 0) {
            return false;
        }
    }
    return true;
}

bool copy_metadata(int from, int to) {
    struct stat facts;
    if (::fstat(from, &facts) != 0) return false;
    if (!copy_user_attributes(from, to)) return false;
    if (::fchmod(to, facts.st_mode & 07777) != 0) return false;
    struct timespec times[2] = {facts.st_atim, facts.st_mtim};
    return ::futimens(to, times) == 0;
}

}  // namespace

int copy_file_atomic(const char* source, const char* target) {
    Fd from(open_source(source));
    if (from.get() < 0) return 0;
    std::string leaf;
    Fd dir(open_parent(target, leaf));
    if (dir.get() < 0) return 0;
    std::string temp_name;
    int to = create_temp_beside(dir.get(), temp_name);
    if (to < 0) return 0;
    bool done = copy_data(from.get(), to) && copy_metadata(from.get(), to);
    int code = errno;
    if (::close(to) != 0 && done) {
        done = false;
        code = errno;
    }
    if (done && ::renameat(dir.get(), temp_name.c_str(), dir.get(), leaf.c_str()) == 0) return 1;
    if (done) code = errno;
    ::unlinkat(dir.get(), temp_name.c_str(), 0);
    errno = code;
    return 0;
}

}  // namespace vx::gf

int gf_copy_plain_file_with_preserve(const char* source, const char* target) {
    if (source == nullptr || target == nullptr) {
        err_add_error(GF_ERR_COPY, "NULL", "NULL");
        vx::gf::mark_error(-1, GF_ERR_COPY, -1);
        return 0;
    }
    GF_TRACE("gf_nt_copy_file() - going to copy file  <%s> to <%s>\n", source, target);
    if (vx::gf::copy_file_atomic(source, target)) return 1;
    int code = errno;
    err_add_system_error(0);
    err_add_error(GF_ERR_COPY, source, target);
    vx::gf::mark_error(-1, GF_ERR_COPY, code, source, target);
    return 0;
}

int gf_copy_plain_file(const char* source, const char* target) {
    return gf_copy_plain_file_with_preserve(source, target);
}
