// Operations by name: delete, rename, temporary files, truncation and NT
// attribute bits.
//
// Linux needs no write permission on a file to delete or rename it, so the
// names are never made writable first (which would also follow links).
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib/owner_write.h"
#include "gen_files_internal.h"
#include "platform/parent_write.h"

namespace vx::gf {

namespace {

constexpr const char kAttrsName[] = "user.vx.attrs";
constexpr uint32_t kXattrBits = GF_ATTR_HIDDEN | GF_ATTR_SYSTEM | GF_ATTR_ARCHIVE;

// Changes the permission bits of a name that is not a symbolic link, through
// a descriptor that did not follow one.
bool change_mode(const char* path, mode_t (*change)(mode_t)) {
    AtPath at;
    if (!at.open(path)) return false;
    int fd = ::openat(at.dir(), at.leaf(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat facts;
    bool done = ::fstat(fd, &facts) == 0;
    if (done && !S_ISLNK(facts.st_mode)) {
        mode_t wanted = change(facts.st_mode & 07777);
        std::string self = "/proc/self/fd/" + std::to_string(fd);
        done = wanted == (facts.st_mode & 07777) || ::chmod(self.c_str(), wanted) == 0;
    }
    int code = errno;
    ::close(fd);
    errno = code;
    return done;
}

mode_t add_owner_write(mode_t mode) {
    return mode | S_IWUSR;
}
mode_t drop_all_write(mode_t mode) {
    return mode & ~mode_t{0222};
}
// Clearing read-only gives a file that nobody may write to its owner.
mode_t end_read_only(mode_t mode) {
    return (mode & 0222) != 0 ? mode : mode | S_IWUSR;
}

// Sets the attribute bits, or removes them when there are none and the
// item holds them. The kernel does either only with write permission, the
// owner's too: an owner gets it back for the change on a file or directory
// (`vx::change_with_owner_write`), so the mode comes after this.
bool write_attribute_bits(const char* path, uint32_t bits) {
    AtPath at;
    if (!at.open(path)) return false;
    int fd = ::openat(at.dir(), at.leaf(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat facts {};
    // A link is named as before, and followed.
    std::string name = fd >= 0 && ::fstat(fd, &facts) == 0 && !S_ISLNK(facts.st_mode)
                           ? "/proc/self/fd/" + std::to_string(fd)
                           : at.plain();
    std::string value = std::to_string(bits);
    auto change = [&] {
        return bits == 0 ? ::removexattr(name.c_str(), kAttrsName)
                         : ::setxattr(name.c_str(), kAttrsName, value.data(), value.size(), 0);
    };
    bool done = false;
    if (bits == 0 && ::getxattr(name.c_str(), kAttrsName, nullptr, 0) < 0 &&
        (errno == ENODATA || errno == ENOTSUP))
        done = true;  // nothing to remove
    else
        done = vx::change_with_owner_write(name.c_str(), change) ||
               (bits == 0 && (errno == ENODATA || errno == ENOTSUP));
    int code = errno;
    if (fd >= 0) ::close(fd);
    errno = code;
    return done;
}

}  // namespace

bool make_owner_writable(const char* path) {
    return change_mode(path, add_owner_write);
}

uint32_t nt_attributes(const char* path, const struct statx& facts) {
    uint32_t bits = 0;
    if ((facts.stx_mode & 0222) == 0) bits |= GF_ATTR_READONLY;
    if (S_ISDIR(facts.stx_mode)) bits |= GF_ATTR_DIRECTORY;
    AtPath at;
    char value[16] = {};
    if (at.open(path)) {
        ssize_t length = ::getxattr(at.plain().c_str(), kAttrsName, value, sizeof value - 1);
        if (length > 0)
            bits |= static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) & kXattrBits;
    }
    return bits != 0 ? bits : uint32_t{GF_ATTR_NORMAL};
}

}  // namespace vx::gf

int gf_delete_plain_file(const char* name) {
    if (name == nullptr) {
        err_add_error(GF_ERR_DELETE, "NULL");
        vx::gf::mark_error(-1, GF_ERR_DELETE, -1);
        return 0;
    }
    GF_TRACE("gf_nt_delete_file() - going to delete file  %s\n", name);
    vx::gf::AtPath at;
    if (at.open(name) && ::unlinkat(at.dir(), at.leaf(), 0) == 0) return 1;
    int code = errno;
    err_add_system_error(0);
    err_add_error(GF_ERR_DELETE, name);
    vx::gf::mark_error(-1, GF_ERR_DELETE, code, name);
    return 0;
}

namespace vx::gf {

namespace {

bool is_regular_file(const char* name) {
    struct statx facts;
    return stat_name(name, facts, false, STATX_TYPE) && S_ISREG(facts.stx_mode);
}

// rename(2), or across file systems a copy and a delete (plain files only,
// as the system moves them).
bool move_name(const char* old_name, const char* new_name) {
    AtPath from;
    AtPath to;
    if (!from.open(old_name) || !to.open(new_name)) return false;
    // In the account's own read-only folders, as the owner may.
    if (vx::platform::with_parents_write_of(old_name, new_name, [&] {
            return ::renameat(from.dir(), from.leaf(), to.dir(), to.leaf());
        }) == 0)
        return true;
    if (errno != EXDEV || !is_regular_file(old_name)) return false;
    if (!copy_file_atomic(old_name, new_name)) return false;
    return ::unlinkat(from.dir(), from.leaf(), 0) == 0;
}

}  // namespace

}  // namespace vx::gf

int gf_rename_plain_file(const char* old_name, const char* new_name) {
    if (old_name == nullptr || new_name == nullptr) {
        err_add_error(GF_ERR_RENAME, old_name ? old_name : "NULL", new_name ? new_name : "NULL");
        vx::gf::mark_error(-1, GF_ERR_RENAME, -1);
        return 0;
    }
    GF_TRACE("gf_nt_rename_file() - renaming <%s> to <%s>\n", old_name, new_name);
    errno = 0;
    bool moved = vx::gf::designates_stream(old_name) ? gf_rename_stream(old_name, new_name) == 1
                                                     : vx::gf::move_name(old_name, new_name);
    if (moved) return 1;
    int code = errno != 0 ? errno : EIO;
    errno = code;
    err_add_system_error(0);
    err_add_error(GF_ERR_RENAME, old_name, new_name);
    vx::gf::mark_error(-1, GF_ERR_RENAME, code, old_name, new_name);
    return 0;
}

int gf_rename_plain_file_ex(const char* old_name, const char* new_name, int flags) {
    if ((flags & GF_RENAME_MAKE_PATH) && new_name != nullptr) {
        std::string dir = vx::gf::system_dir_part(new_name);
        if (!dir.empty()) gf_make_path(dir.c_str(), 0777);
    }
    return gf_rename_plain_file(old_name, new_name);
}

namespace vx::gf {

namespace {

std::string temp_directory() {
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || dir[0] == '\0' || std::strlen(dir) > 260) dir = "/tmp";
    return dir;
}

// "<first three of prefix><hex>.tmp" in the directory.
std::string temp_name(const std::string& dir, const char* prefix, uint32_t number) {
    char tail[32];
    std::snprintf(tail, sizeof tail, "%.3s%X.tmp", prefix, number);
    std::string name = dir;
    if (name.empty() || name.back() != '/') name += '/';
    return name + tail;
}

}  // namespace

}  // namespace vx::gf

int gf_create_temp(const char* directory, const char* prefix, char* out, int size) {
    if (out == nullptr || size <= 0) {
        err_add_error(GF_ERR_BADPAR, "gf_nt_create_temp", out == nullptr ? 3 : 4);
        return 0;
    }
    std::string dir = directory != nullptr ? directory : vx::gf::temp_directory();
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint32_t number = 0;
        if (::getrandom(&number, sizeof number, 0) != sizeof number) break;
        std::string name = vx::gf::temp_name(dir, prefix != nullptr ? prefix : "", number);
        // Checked before creating, so that no nameless file is left behind.
        if (name.size() + 1 > static_cast<size_t>(size)) {
            err_add_error(GF_ERR_BADPAR, "gf_nt_create_temp", 4);
            return 0;
        }
        vx::gf::AtPath at;
        if (!at.open(name.c_str())) break;
        int fd = ::openat(at.dir(), at.leaf(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            std::memcpy(out, name.c_str(), name.size() + 1);
            return 1;
        }
        if (errno != EEXIST) break;
    }
    int code = errno;
    err_add_system_error(0);
    err_add_error(GF_ERR_CREATE, dir.c_str());
    vx::gf::mark_error(-1, GF_ERR_CREATE, code);
    return 0;
}

int gf_truncate_plain_file(FILE* stream, const char* length) {
    if (stream == nullptr) {
        err_add_error(GF_ERR_BADPAR, "gf_truncate_plain_file", 1);
        return 0;
    }
    int64_t value = 0;
    if (!vx::gf::parse_length(length, value) || std::fflush(stream) != 0 ||
        ::ftruncate(fileno(stream), value) != 0 || ::fseeko(stream, value, SEEK_SET) != 0) {
        err_add_system_error(0);
        return 0;
    }
    return 1;
}

int gf_nt_set_file_attributes(const char* name, uint32_t attributes) {
    if (name == nullptr) return 0;
    uint32_t bits = attributes & 0xA7;
    GF_TRACE("gf_nt_set_file_attributes() - target attributes are %u\n", bits);
    // The attribute first: a mode that takes write away would make the
    // kernel refuse it.
    bool done = vx::gf::write_attribute_bits(name, bits & vx::gf::kXattrBits) &&
                vx::gf::change_mode(name, (bits & GF_ATTR_READONLY) ? vx::gf::drop_all_write
                                                                    : vx::gf::end_read_only);
    if (done) return 1;
    int code = errno;
    err_add_system_error(0);
    err_add_error(GF_ERR_SETFILAT, name);
    vx::gf::mark_error(-1, GF_ERR_SETFILAT, code, name);
    return 0;
}
