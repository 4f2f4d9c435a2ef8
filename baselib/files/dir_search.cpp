// Directory searches of a handle: the entries of one directory whose names
// match the last element of the handle's file name, read with readdir and
// described by their own facts (a symbolic link as a link, never as what it
// leads to).
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "baselib/dir.h"
#include "baselib/env.h"
#include "baselib/str_utils.h"
#include "dir_internal.h"

namespace vx::gf {

namespace {

// Runs a handle's search over one directory, or passes it on to the list-file search, depending on
// the handle's search type. A start splits the file name into directory and pattern, opens the
// directory and reads ahead to the first match; each step gives out that match or reads on, takes
// the entry's facts and builds the result name. The open stream, the current name and last_status
// live in the Entry, and last_status tells a step whether the match read by the start is still to
// be given out. A step therefore needs a successful start before it.
constexpr unsigned kFactsMask =
    STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_BTIME;
// The attribute bits the attribute setters keep beside the file.
constexpr const char kAttrsName[] = "user.vx.attrs";
// Limits what a stored value can contribute; the directory and read-only bits come from the file
// mode instead.
constexpr uint32_t kStoredBits = GF_ATTR_HIDDEN | GF_ATTR_SYSTEM | GF_ATTR_ARCHIVE;

bool is_dot_name(const std::string& name) {
    return name == "." || name == "..";
}

// Windows callers write "*.*" for "every name", dot or none.
bool matches(const std::string& pattern, const char* name) {
    // The literal comparison comes first so that a name without a dot, such as README, also
    // matches "*.*".
    return pattern == "*.*" || match_wildcard(pattern.c_str(), name, 1) == 1;
}

std::string spec_of(const Entry& entry) {
    return text_or_empty(entry.search_dir) + entry.search_pattern;
}

// The directory a name without one is searched in, ending with "/".
std::string current_directory() {
    char cwd[ENV_CWD_SIZE] = {};
    std::string dir;
    // The environment's directory goes first, then the process's own, then "."; dir is thus never
    // empty when back() is called below.
    if (env_get_cwd(cwd) > 0 && cwd[0] != '\0') {
        dir = cwd;
    } else if (char* now = ::getcwd(nullptr, 0); now != nullptr) {
        dir = now;
        std::free(now);
    } else {
        dir = ".";
    }
    if (dir.back() != '/') dir += '/';
    return dir;
}

DIR* open_directory(const char* path) {
    AtPath at;
    if (!at.open(path)) return nullptr;
    // O_DIRECTORY makes a plain file fail with ENOTDIR, which start_directory_search reports as
    // nothing found.
    int fd = ::openat(at.dir(), at.leaf(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        // fdopendir takes over fd only when it succeeds, so it is closed here; errno is kept
        // across the close because the caller chooses its error by it.
        int code = errno;
        ::close(fd);
        errno = code;
    }
    return dir;
}

// Reads on to the next matching name; false at the end (errno 0) or on a
// failure (errno set).
bool next_match(Entry& entry, bool skip_dots) {
    for (;;) {
        // readdir returns null both at the end and on failure, and leaves errno alone at the end,
        // so it must be zero before each call.
        errno = 0;
        struct dirent* found = ::readdir(entry.search);
        if (found == nullptr) return false;
        if (skip_dots &&
            (std::strcmp(found->d_name, ".") == 0 || std::strcmp(found->d_name, "..") == 0)) {
            continue;
        }
        if (!matches(entry.search_pattern, found->d_name)) continue;
        try {
            // Copied because the next readdir may overwrite the record.
            entry.find.name = found->d_name;
        } catch (const std::bad_alloc&) {
            // Makes short memory look like a read failure; with errno still 0 the callers would
            // take it for the end of the directory.
            errno = ENOMEM;
            return false;
        }
        return true;
    }
}

uint32_t stored_bits(const Entry& entry, const std::string& full) {
    std::string proc;
    const char* path = full.c_str();
    // The kernel refuses paths of PATH_MAX bytes or more, so a long one is reached through the
    // open directory's descriptor, which keeps the path short.
    if (full.size() >= PATH_MAX) {
        proc = "/proc/self/fd/" + std::to_string(::dirfd(entry.search)) + "/" + entry.find.name;
        path = proc.c_str();
    }
    // Zero filled, with one byte held back from the read, so strtoul finds a terminator. A value
    // longer than 15 bytes fails the read and counts as no stored bits.
    char value[16] = {};
    ssize_t length = ::lgetxattr(path, kAttrsName, value, sizeof value - 1);
    if (length <= 0) return 0;
    return static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) & kStoredBits;
}

uint32_t entry_attributes(const Entry& entry, const std::string& full, const struct statx& facts) {
    uint32_t bits = 0;
    mode_t mode = facts.stx_mode;
    // Read-only means that nobody has a write bit: mode 0444 sets it, 0644 does not. Links are
    // left out, as their own mode says nothing about writing.
    if (!S_ISLNK(mode) && (mode & 0222) == 0) bits |= GF_ATTR_READONLY;
    if (S_ISDIR(mode)) bits |= GF_ATTR_DIRECTORY;
    // Linux allows user attributes only on regular files and directories, so other types are not
    // asked.
    if (S_ISREG(mode) || S_ISDIR(mode)) bits |= stored_bits(entry, full);
    // GF_ATTR_NORMAL stands alone: it is given only when no other bit is set.
    return bits != 0 ? bits : uint32_t{GF_ATTR_NORMAL};
}

// Facts of the entry itself into the search record; false when the entry
// went away since it was read.
bool take_facts(Entry& entry, const std::string& full) {
    struct statx facts;
    FindRecord& find = entry.find;
    // Looked up relative to the open directory, so neither the length of the full path nor a
    // rename of the directory matters.
    if (::statx(::dirfd(entry.search), find.name.c_str(), AT_SYMLINK_NOFOLLOW, kFactsMask,
                &facts) != 0) {
        if (errno == ENOENT) return false;
        // Listed but not examinable (a directory without search permission).
        find.attributes = GF_ATTR_NORMAL;
        // Zeroed so that the previous entry's times and size do not stay in the record.
        find.creation = find.access = find.write = find.size = 0;
        return true;
    }
    find.attributes = entry_attributes(entry, full, facts);
    find.creation = creation_filetime(facts);
    find.access = to_filetime(facts.stx_atime);
    find.write = to_filetime(facts.stx_mtime);
    find.size = facts.stx_size;
    return true;
}

int search_failure(gf_handle handle, const Entry& entry) {
    // Saved first because building the spec may change errno; it is put back before the error
    // calls and also handed to mark_error.
    int code = errno;
    std::string spec = spec_of(entry);
    errno = code;
    err_set_system_error(0);
    err_add_error(GF_ERR_SEARCH, spec.c_str());
    mark_error(handle, GF_ERR_SEARCH, code, spec.c_str());
    return 0;
}

int nothing_found(gf_handle handle, Entry& entry, int code) {
    std::string spec = spec_of(entry);
    err_add_error(GF_ERR_NOFILEFND, spec.c_str());
    mark_error(handle, GF_ERR_NOFILEFND, code, spec.c_str());
    // With this status and no open stream, later steps return 0 quietly instead of reporting a
    // search that was never started.
    entry.last_status = GF_ERR_NMFILES;
    GF_TRACE("gf_nt_init_search() - error - no files found or path not found\n");
    return 0;
}

void split_pattern(Entry& entry) {
    const std::string& pattern = *entry.file_name;
    size_t cut = pattern.rfind('/');
    if (cut == std::string::npos) {
        entry.search_dir = current_directory();
        entry.search_pattern = pattern;
    } else {
        entry.search_dir = pattern.substr(0, cut + 1);
        entry.search_pattern = pattern.substr(cut + 1);
    }
}

bool is_plain_ascii(const std::string& name) {
    for (char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Puts search directory and name into the result name and, for the check
// form, refuses a name outside ASCII.
int give_entry(gf_handle handle, Entry& entry, const std::string& full, bool check_unicode) {
    try {
        entry.res_name = full;
    } catch (const std::bad_alloc&) {
        report_memory(handle, "gf_next_file", __LINE__);
        return 0;
    }
    // Set before the ASCII check, so a refused name still counts as given out: its result name is
    // in place and the next step moves on to the following entry.
    entry.last_status = GF_ERR_SSEARCH;
    if (!check_unicode || is_plain_ascii(entry.find.name)) return 1;
    GF_TRACE("file %s is unicode\n", entry.find.name.c_str());
    err_set_error(GF_ERR_NOUNICOD, entry.find.name.c_str());
    return 0;
}

}  // namespace

void close_directory_search(Entry& entry) {
    if (entry.search != nullptr) ::closedir(entry.search);
    // Makes a second close do nothing and lets step_directory_name see that no stream is open.
    entry.search = nullptr;
}

int start_directory_search(gf_handle handle, Entry& entry) {
    if (!entry.file_name) {
        err_add_error(GF_ERR_NFNAM);
        mark_error(handle, GF_ERR_NFNAM, -1);
        return 0;
    }
    close_directory_search(entry);
    // Dropped along with the old stream, so an error text after a failed split does not name the
    // previous search's directory.
    entry.search_dir.reset();
    try {
        split_pattern(entry);
    } catch (const std::bad_alloc&) {
        err_add_error(ERR_GEN_MEMORY, "gf_init_search", "gen_files", __LINE__);
        err_add_error(GF_ERR_SEARCH, entry.file_name->c_str());
        mark_error(handle, GF_ERR_SEARCH, -1);
        return 0;
    }
    entry.search = open_directory(entry.search_dir->c_str());
    if (entry.search == nullptr) {
        // A missing directory is treated like a pattern without matches; other open errors are
        // real search failures.
        if (errno == ENOENT || errno == ENOTDIR) return nothing_found(handle, entry, errno);
        return search_failure(handle, entry);
    }
    // As the platform's own search did, the start holds the first match,
    // "." and ".." included.
    if (!next_match(entry, false)) {
        // Closing may change errno, which here separates the end of the directory (0) from a read
        // error and is needed again by search_failure.
        int code = errno;
        close_directory_search(entry);
        errno = code;
        if (code == 0) return nothing_found(handle, entry, ENOENT);
        return search_failure(handle, entry);
    }
    entry.last_status = GF_ERR_SEARCHI;
    return 1;
}

int step_directory_name(gf_handle handle, Entry& entry) {
    // Information held for the previous entry no longer fits once the search moves.
    entry.info_valid = false;
    if (entry.search == nullptr) {
        // A search that found nothing has already been reported, so stepping it adds no further
        // error.
        if (entry.last_status == GF_ERR_NMFILES) return 0;
        errno = EBADF;  // never started, or closed
        return search_failure(handle, entry);
    }
    // The start has already read this name, so it is given out without reading; otherwise the
    // first match would be lost. If the start stopped on "." or "..", reading goes on below. An
    // empty directory searched with "*.*" thus starts well and ends at the first step.
    if (entry.last_status == GF_ERR_SEARCHI && !is_dot_name(entry.find.name)) {
        entry.last_status = GF_ERR_SSEARCH;
        return 1;
    }
    if (next_match(entry, true)) {
        entry.last_status = GF_ERR_SSEARCH;
        return 1;
    }
    // next_match leaves errno at 0 only for the end of the directory.
    if (errno != 0) return search_failure(handle, entry);
    entry.last_status = GF_ERR_NMFILES;
    return 0;
}

int step_directory_search(gf_handle handle, Entry& entry, bool check_unicode) {
    std::string full;
    for (;;) {
        if (!step_directory_name(handle, entry)) return 0;
        try {
            full = *entry.search_dir + entry.find.name;
        } catch (const std::bad_alloc&) {
            report_memory(handle, "gf_next_file", __LINE__);
            return 0;
        }
        // An entry deleted between reading its name and taking its facts is passed over, and the
        // loop goes on to the next one.
        if (take_facts(entry, full)) break;
    }
    return give_entry(handle, entry, full, check_unicode);
}

}  // namespace vx::gf

using vx::gf::Entry;

namespace {

int start_search(gf_handle handle) {
    Entry* entry = vx::gf::checked_entry(handle);
    if (entry == nullptr) return 0;
    GF_TRACE("gf_init_search() - handle is %d , search type is %d\n", handle, entry->search_type);
    entry->info_valid = false;
    switch (entry->search_type) {
        case GF_SEARCH_DIRECTORY:
            return vx::gf::start_directory_search(handle, *entry);
        case GF_SEARCH_LIST_FILE:
            return gf_init_file_search(handle);
        // An unknown search type gives 0 without putting an error on the stack.
        default:
            return 0;
    }
}

int step_search(gf_handle handle, bool check_unicode) {
    Entry* entry = vx::gf::checked_entry(handle);
    if (entry == nullptr) return 0;
    switch (entry->search_type) {
        case GF_SEARCH_DIRECTORY:
            return vx::gf::step_directory_search(handle, *entry, check_unicode);
        case GF_SEARCH_LIST_FILE:
            return gf_file_search_next_file(handle);
        default:
            return 0;
    }
}

// The has-children answer of a directory already checked.
int look_for_children(const char* directory, int* result) {
    std::string pattern = directory;
    if (pattern.back() != '/') pattern += '/';
    pattern += '*';
    gf_handle handle = GF_NO_HANDLE;
    if (!gf_allocate_handle(&handle)) return 0;
    if (!gf_set_file_name(handle, pattern.c_str())) {
        gf_free_handle(handle);
        return 0;
    }
    // The step, not the start, gives the answer: the start may stop on "." or "..", while the step
    // skips both. A start that ends with GF_ERR_NMFILES still counts as answered, with *result
    // left at 0; any other failed start returns 0.
    if (gf_init_search(handle)) {
        *result = gf_next_file(handle);
        GF_TRACE(*result ? "gf_is_dir_has_children - there are children\n"
                         : "gf_is_dir_has_children - NO children\n");
    } else if (gf_get_last_status(handle) != GF_ERR_NMFILES) {
        gf_free_handle(handle);
        return 0;
    }
    gf_free_handle(handle);
    return 1;
}

}  // namespace

int gf_init_search(gf_handle handle) {
    return start_search(handle);
}

int gf_next_file(gf_handle handle) {
    return step_search(handle, false);
}

int gf_next_file_check_unicode(gf_handle handle) {
    return step_search(handle, true);
}

int gf_close_search(gf_handle handle) {
    Entry* entry = vx::gf::checked_entry(handle);
    if (entry == nullptr) return 0;
    vx::gf::close_directory_search(*entry);
    return 1;
}

// The return value tells whether the question could be answered; the answer itself is in *result.
int gf_is_dir_has_children(const char* directory, int skip_checks, int* result) {
    GF_TRACE("in gf_is_dir_has_children() - checking %s\n", directory ? directory : "NULL");
    // Set before any check, so the caller reads 0 after every failure that follows.
    if (result != nullptr) *result = 0;
    if (directory == nullptr || *directory == '\0') {
        err_add_error(ERR_GEN_PARAMS, "gf_is_dir_has_children", "search_path");
        return 0;
    }
    if (result == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "gf_is_dir_has_children", "result");
        return 0;
    }
    // With skip_checks set, a missing directory is not refused here; the search finds nothing and
    // the answer is "no children".
    if (!skip_checks) {
        if (!gf_file_exist_no_error(directory)) {
            err_add_error(GF_ERR_NOFILEFND, directory);
            return 0;
        }
        if (gf_is_dir(directory) != 1) {
            err_add_error(GF_ERR_EXSTDIR, directory);
            return 0;
        }
    }
    try {
        return look_for_children(directory, result);
    } catch (const std::bad_alloc&) {
        err_add_error(ERR_GEN_MEMORY, "gf_is_dir_has_children", "gen_files", __LINE__);
        return 0;
    }
}
