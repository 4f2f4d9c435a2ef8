// Whole-file copies. The copy is written under a temporary name beside the
// target and renamed over it only when complete (the one safe rewrite), so
// the target's name never shows a half-written file; mode, times and user.*
// extended attributes (streams and NT attributes) go with the data. The
// copy keeps the source's owner and group where the caller may give them,
// as "cp -p" does, and its setuid and setgid bits only then: a copy owned by
// whoever copies never becomes a privileged program of theirs.
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gen_files_internal.h"
#include "platform/rewrite.h"

namespace vx::gf {

namespace {

int open_source_at(int dir, const char* leaf, int extra_flags) {
    int fd = ::openat(dir, leaf, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | extra_flags);
    if (fd < 0) return -1;
    struct stat facts;
    if (::fstat(fd, &facts) != 0) {
        vx::platform::UniqueFd closing(fd);
        return -1;
    }
    if (!S_ISREG(facts.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(facts.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    return fd;
}

int open_source(const char* source) {
    AtPath at;
    if (!at.open(source)) return -1;
    return open_source_at(at.dir(), at.leaf(), 0);
}

// The target's directory, opened, and its last element.
int open_parent(const char* target, std::string& leaf) {
    // A name of this host: "/" alone separates its elements.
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

}  // namespace

namespace {

bool copy_opened(int from, int dir, const std::string& leaf) {
    struct stat facts {};
    if (::fstat(from, &facts) != 0) return false;
    vx::platform::RewriteFacts wanted;
    wanted.mode = static_cast<int>(facts.st_mode & 07777);
    wanted.uid = facts.st_uid;
    wanted.gid = facts.st_gid;
    wanted.keep_replaced = false;
    vx::platform::FileRewrite copy;
    if (!copy.open_at(dir, leaf, wanted)) return false;
    struct timespec times[2] = {facts.st_atim, facts.st_mtim};
    bool done = copy_data(from, copy.fd()) && copy_user_attributes(from, copy.fd()) &&
                ::futimens(copy.fd(), times) == 0;
    return done && copy.commit();
}

}  // namespace

int copy_file_atomic(const char* source, const char* target) {
    vx::platform::UniqueFd from(open_source(source));
    if (!from.valid()) return 0;
    std::string leaf;
    vx::platform::UniqueFd dir(open_parent(target, leaf));
    if (!dir.valid()) return 0;
    return copy_opened(from.get(), dir.get(), leaf) ? 1 : 0;
}

bool copy_file_between(int from_dir, const char* from_leaf, int to_dir,
                       const std::string& to_leaf) {
    vx::platform::UniqueFd from(open_source_at(from_dir, from_leaf, O_NOFOLLOW));
    return from.valid() && copy_opened(from.get(), to_dir, to_leaf);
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
