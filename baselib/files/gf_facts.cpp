// File facts by name: existence, type tests, protection, times and the
// directory access check.
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "baselib/cvbn.h"
#include "baselib/path_names.h"
#include "gen_files_internal.h"

namespace vx::gf {

namespace {

// "C:" or "share:" (and with one separator after the colon, "C:\"): a drive
// or share form, which counts as an existing directory. A Linux name that
// merely contains a colon has a separator before it.
bool is_drive_form(const char* name, bool allow_separator) {
    // The first colon decides. "C:" and "share:" end right after it and match; "a/b:" fails
    // because a separator comes first, and ":x" fails because nothing stands before the colon.
    const char* colon = std::strchr(name, ':');
    if (colon == nullptr || colon == name) return false;
    for (const char* p = name; p < colon; ++p) {
        if (is_separator(*p)) return false;
    }
    if (colon[1] == '\0') return true;
    // With allow_separator, "C:\" matches and "C:\dir" does not. Reading colon[2] is within the
    // string because the test before it has shown that colon[1] is a separator, not the
    // terminator.
    return allow_separator && is_separator(colon[1]) && colon[2] == '\0';
}

// Shared failure path of the by-name getters. It must run directly after the failed call: errno is
// copied first, since the error calls that follow may change it, and the copy goes into the error
// record. The -1 stands where a handle would go, as these functions have none.
void report_info_failure(const char* name) {
    int code = errno;
    err_set_system_error(0);
    err_add_error(GF_ERR_GETINFO, name);
    mark_error(-1, GF_ERR_GETINFO, code);
}

bool facts_of(const char* name, struct statx& facts, unsigned mask) {
    return stat_entry(name, facts, mask);
}

}  // namespace

}  // namespace vx::gf

// Returns 1 or 0. A failed lookup also leaves a message on the error stack, so a caller for whom a
// missing file is normal should use gf_file_exist_no_error. A null name gives 0 with a trace but
// no message.
int gf_file_exist(const char* name) {
    if (name == nullptr) {
        GF_TRACE("gf_file_exist() - filespec is NULL\n");
        return 0;
    }
    GF_TRACE("gf_file_exist() - filespec is <%s>\n", name);
    if (vx::gf::is_drive_form(name, false)) return 1;
    struct statx facts;
    // Asking for the type alone is enough here, since the lookup's success is the whole answer and
    // the facts are not read.
    if (vx::gf::facts_of(name, facts, STATX_TYPE)) return 1;
    err_set_system_error(0);
    err_add_error(GF_ERR_GETINFO, name);
    return 0;
}

int gf_file_exist_no_error(const char* name) {
    if (name == nullptr) return 0;
    if (vx::gf::is_drive_form(name, false)) return 1;
    struct statx facts;
    return vx::gf::facts_of(name, facts, STATX_TYPE) ? 1 : 0;
}

namespace vx::gf {

namespace {

// Answers for a name that designates a stream, which is held as an extended attribute of the file
// named in front of it. Both the file and the attribute must be reachable for a 1.
int user_stream_exists(const char* name) {
    std::string holder;
    std::string attr;
    split_stream(name, holder, attr);
    AtPath at;
    // A null buffer of size zero makes getxattr return the length of the value without copying it.
    // The test is >= 0, not > 0, so that an empty stream still exists.
    if (at.open(holder.c_str()) && ::getxattr(at.plain().c_str(), attr.c_str(), nullptr, 0) >= 0) {
        return 1;
    }
    err_set_system_error(0);
    GF_TRACE("gf_file_exist() - stream doesn't exist <%s>\n", name);
    return 0;
}

// The first leading part of the name that cannot be examined, if any.
bool first_unreachable_part(const std::string& name, std::string& part) {
    // The search starts at index 1 so that a leading "/" does not yield an empty part. For
    // "/a/b/c" the parts tried are "/a" and "/a/b"; the full name is left out because the caller
    // has already failed on it.
    for (size_t cut = name.find('/', 1); cut != std::string::npos; cut = name.find('/', cut + 1)) {
        part = name.substr(0, cut);
        struct statx facts;
        if (!stat_name(part.c_str(), facts, true, STATX_TYPE)) return true;
    }
    return false;
}

}  // namespace

}  // namespace vx::gf

// Like gf_file_exist, but it also understands stream names, and when access is denied it names the
// leading folder that blocked the lookup instead of the whole name.
int gf_user_file_exist(const char* name) {
    if (name == nullptr) return 0;
    if (vx::gf::is_drive_form(name, false)) return 1;
    if (vx::gf::designates_stream(name)) return vx::gf::user_stream_exists(name);
    struct statx facts;
    if (vx::gf::facts_of(name, facts, STATX_TYPE)) return 1;
    // Kept at once, because the trace and the walk over the leading parts can both overwrite
    // errno.
    int first_error = errno;
    GF_TRACE("gf_nt_get_file_info() - GetFileAttributesEx failed\n");
    std::string part;
    // The walk is made for EACCES alone. If all leading parts can be examined, the code falls
    // through and reports the full name with the first error.
    if (first_error == EACCES && vx::gf::first_unreachable_part(name, part)) {
        errno = EACCES;
        err_set_system_error(0);
        err_add_error(GF_ERR_GETINFO, part.c_str());
        return 0;
    }
    // Puts back the error of the original lookup, which the walk may have replaced, before the
    // system error is recorded.
    errno = first_error;
    err_set_system_error(0);
    err_add_error(GF_ERR_GETINFO, name);
    return 0;
}

// Three answers: 1 for a directory, 0 for something else, -1 for a null name or a failed lookup.
// Compare with 1, since -1 would also pass a plain truth test.
int gf_is_dir(const char* name) {
    if (name == nullptr) return -1;
    if (vx::gf::is_drive_form(name, true)) return 1;
    // A name of this host: only a closing "/" goes. A backslash is a byte
    // of a Linux name (a folder "x\" is no folder "x").
    std::string work = vx::names::tidy_root(name, vx::names::Form::kUnix);
    struct statx facts;
    if (!vx::gf::facts_of(work.c_str(), facts, STATX_TYPE)) {
        int code = errno;
        err_set_system_error(0);
        // The message carries the name as the caller gave it, not the tidied copy used for the
        // lookup.
        err_add_error(GF_ERR_GETINFO, name);
        GF_TRACE("gf_is_dir() - stat on %s failed ,errno was %d\n", name, code);
        return -1;
    }
    return S_ISDIR(facts.stx_mode) ? 1 : 0;
}

// Has the same three answers as gf_is_dir, so -1 must be told apart from 1 here too. Drive forms
// get no special treatment and go through the lookup.
int gf_is_regular(const char* name) {
    if (name == nullptr) return -1;
    struct statx facts;
    if (!vx::gf::stat_name(name, facts, true, STATX_TYPE)) {
        vx::gf::report_info_failure(name);
        return -1;
    }
    return S_ISREG(facts.stx_mode) ? 1 : 0;
}

int gf_get_plain_file_size(const char* name, char* out) {
    if (name == nullptr || out == nullptr) return 0;
    struct statx facts;
    if (!vx::gf::facts_of(name, facts, STATX_SIZE)) {
        vx::gf::report_info_failure(name);
        return 0;
    }
    // The converter takes the low and the high 32 bits separately: 5368709120 bytes are passed as
    // 1073741824 and 1. No buffer length is passed along, so the caller must provide room for the
    // whole text.
    cvbn_int64_to_str(static_cast<uint32_t>(facts.stx_size & 0xFFFFFFFFu),
                      static_cast<uint32_t>(facts.stx_size >> 32), out);
    return 1;
}

int gf_get_plain_file_protection(const char* name, int* mode) {
    if (name == nullptr || mode == nullptr) return 0;
    gf_stat record;
    if (long_stat(name, &record, 0) != 0) {
        vx::gf::report_info_failure(name);
        return 0;
    }
    *mode = record.mode;
    return 1;
}

int gf_set_plain_file_protection(const char* name, int mode) {
    if (name == nullptr) return 0;
    vx::gf::AtPath at;
    // The mask keeps the permission, set-id and sticky bits and drops file type bits, so a mode
    // taken from a stat record can be passed in: 0100644 is applied as 0644. With flags 0 a
    // symbolic link is followed and its target changed.
    if (!at.open(name) ||
        ::fchmodat(at.dir(), at.leaf(), static_cast<mode_t>(mode) & 07777, 0) != 0) {
        int code = errno;
        err_set_system_error(0);
        err_add_error(GF_ERR_SETPROT, name);
        vx::gf::mark_error(-1, GF_ERR_SETPROT, code);
        GF_TRACE("gf_set_plain_file_protection() - chmod failed\n");
        return 0;
    }
    return 1;
}

int gf_get_plain_file_modify_time(const char* name, time_t* seconds) {
    if (name == nullptr || seconds == nullptr) return 0;
    struct statx facts;
    if (!vx::gf::facts_of(name, facts, STATX_MTIME)) {
        vx::gf::report_info_failure(name);
        GF_TRACE("gf_get_plain_file_modify_time() - stat failed\n");
        return 0;
    }
    *seconds = static_cast<time_t>(facts.stx_mtime.tv_sec);
    return 1;
}

int gf_set_plain_file_modify_time(const char* name, time_t seconds) {
    if (name == nullptr) return 0;
    struct statx facts;
    // A lookup comes first, so that a name that cannot be examined is reported as GF_ERR_GETINFO
    // and a refused change as GF_ERR_SETTIME.
    if (!vx::gf::facts_of(name, facts, STATX_TYPE)) {
        vx::gf::report_info_failure(name);
        GF_TRACE("gf_set_plain_file_modify_time() - stat failed\n");
        return 0;
    }
    struct timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time as it is; the tv_sec beside it is then ignored.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = seconds;
    times[1].tv_nsec = 0;
    vx::gf::AtPath at;
    if (!at.open(name) || ::utimensat(at.dir(), at.leaf(), times, 0) != 0) {
        int code = errno;
        err_add_system_error(0);
        err_add_error(GF_ERR_SETTIME, name);
        vx::gf::mark_error(-1, GF_ERR_SETTIME, code);
        GF_TRACE("gf_set_plain_file_modify_time() - utime failed\n");
        return 0;
    }
    GF_TRACE("gf_set_plain_file_modify_time() - SetFileTime success\n");
    return 1;
}

int gf_get_plain_file_creation_time(const char* name, time_t* seconds) {
    if (name == nullptr || seconds == nullptr) return 0;
    gf_stat record;
    if (long_stat(name, &record, 0) != 0) {
        vx::gf::report_info_failure(name);
        return 0;
    }
    *seconds = record.ctime;
    return 1;
}

// Tests the folder, not the file: a directory is checked itself, any other name through the
// directory part of its full path, so the file need not exist. On success *out_flags is not
// written.
int gf_check_access(const char* name, int flags, int* out_flags) {
    if (name == nullptr || out_flags == nullptr) return 0;
    std::string full;
    try {
        full.resize(GF_LONG_PATH_MAX + 1);
    } catch (const std::bad_alloc&) {
        vx::gf::report_memory(-1, "gf_check_access", __LINE__);
        return 0;
    }
    if (!gf_expand_full_path(name, full.data(), static_cast<int>(full.size()))) {
        *out_flags = 1;
        return 0;
    }
    // The string was sized for the longest path. Cutting it at the terminator keeps the unused
    // tail out of the copies made below.
    full.resize(std::strlen(full.c_str()));
    struct statx facts;
    // A failed lookup is no error here; it counts as "not a directory" and leads to the parent
    // folder.
    bool directory = vx::gf::facts_of(full.c_str(), facts, STATX_TYPE) && S_ISDIR(facts.stx_mode);
    std::string dir = directory ? full : vx::gf::system_dir_part(full.c_str());
    if (dir.empty()) {
        *out_flags = 1;
        return 0;
    }
    int mode = (flags & GF_ACCESS_WRITE) ? W_OK : R_OK;
    if (long_access(dir.c_str(), mode) != 0) {
        *out_flags = flags;
        return 0;
    }
    return 1;
}
