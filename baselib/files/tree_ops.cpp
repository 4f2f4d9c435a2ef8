// Directory trees: removal, delete lists with reports, copies and skeletons.
//
// Trees are taken apart through directory descriptors: every directory is
// opened relative to its parent with O_NOFOLLOW and every entry removed with
// unlinkat relative to its directory, so a symbolic link inside a tree is
// removed as a link and never leads the removal anywhere else, even when
// it is swapped in while the removal runs. Linux needs no write bit on a
// file to unlink it, but does on the directory that holds it: a directory
// the acting account owns and made read-only is given its owner's write
// for the time of the removal and its mode put back (platform/parent_write.h),
// as the owner may do; another account's is never changed. Copies work the
// same way: each entry is read from and made in the directory held for it.
//
// The names a caller gives (a delete list's names, a copy's source and
// target) are reached as the calling thread may: a thread acting as root
// walks to them from held descriptors and follows only links root could
// have placed, so a link another account plants on the way never turns
// root's removal or copy onto other files.
#include "baselib/tree_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "baselib/api_runner.h"
#include "baselib/errors.h"
#include "baselib/gen_files.h"
#include "baselib/general_api.h"
#include "baselib/nt_security.h"
#include "baselib/str_utils.h"
#include "gen_files_internal.h"
#include "list_names.h"
#include "platform/fd.h"
#include "platform/parent_write.h"
#include "platform/partial_name.h"
#include "platform/path_open.h"

namespace {

constexpr int kFilDeldirWide = 0x1733;  // "failed to remove directory <%s>" (of the top)
constexpr int kFilNotFound = 0x1735;    // "File/directory <%s> was not found"
constexpr int kFilDeleteList = 0x172D;  // "error reading file, unknown format <%s>"
constexpr int kFilDeldir = 0x1721;      // "failed to remove directory <%s>"
constexpr int kFilSearch = 0x1712;      // "error searching for filespec <%s>"

// ---- reading a directory ----

struct DirEntry {
    std::string name;
    unsigned char type;  // DT_DIR, DT_LNK, DT_REG, ... never DT_UNKNOWN
};

using Descriptor = vx::platform::UniqueFd;

// All entries but "." and "..", in the order the system lists them; false
// with errno set when the directory cannot be read.
bool read_entries(int fd, std::vector<DirEntry>& entries) {
    alignas(struct dirent64) char buffer[16384];
    for (;;) {
        ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0) return false;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                struct stat facts;
                if (::fstatat(fd, name, &facts, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
                type = S_ISDIR(facts.st_mode)   ? DT_DIR
                       : S_ISLNK(facts.st_mode) ? DT_LNK
                       : S_ISREG(facts.st_mode) ? DT_REG
                                                : DT_FIFO;
            }
            entries.push_back({name, type});
        }
    }
}

std::string join(const std::string& directory, const std::string& name) {
    return vx::names::join(directory, name, vx::names::Form::kUnix);
}

// A name without trailing "/" (which would make the system follow a link).
std::string without_trailing_slash(const char* name) {
    return vx::names::tidy_root(name, vx::names::Form::kUnix);
}

// ---- removing ----

// A change of the entry `leaf` of the directory open on `dir` (AT_FDCWD:
// the leaf is a name from the current directory), once more with owner
// write on that directory when it refuses and the acting account owns it.
int in_directory(int dir, const char* leaf, const std::function<int()>& change) {
    if (dir != AT_FDCWD) return vx::platform::with_parent_write(dir, change);
    return vx::platform::with_parent_write_of(leaf, change);
}

int remove_entry(int dir, const char* leaf, int flags) {
    return in_directory(dir, leaf, [&] { return ::unlinkat(dir, leaf, flags); });
}

void report_removal_failure(int code, const std::string& name, bool run_time_text) {
    errno = code;
    err_set_system_error(run_time_text ? 1 : 0);
    err_add_error(run_time_text ? kFilDeldir : GF_ERR_DELETE, name.c_str());
    vx::gf::mark_error(-1, run_time_text ? kFilDeldir : GF_ERR_DELETE, code);
}

// Empties the directory open on fd, whose name is `path`.
bool empty_directory(int fd, const std::string& path) {
    std::vector<DirEntry> entries;
    if (!read_entries(fd, entries)) {
        err_set_system_error(0);
        err_add_error(kFilSearch, path.c_str());
        return false;
    }
    for (const DirEntry& entry : entries) {
        std::string full = join(path, entry.name);
        if (entry.type == DT_DIR) {
            Descriptor child(
                ::openat(fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child.get() < 0) {
                if (errno != ENOTDIR && errno != ELOOP) {
                    err_set_system_error(0);
                    err_add_error(kFilSearch, full.c_str());
                    return false;
                }
                // Replaced by something else meanwhile: removed as it is now.
            } else if (!empty_directory(child.get(), full)) {
                return false;
            }
            if (remove_entry(fd, entry.name.c_str(), AT_REMOVEDIR) != 0 &&
                (errno != ENOTDIR || remove_entry(fd, entry.name.c_str(), 0) != 0)) {
                report_removal_failure(errno, full, true);
                return false;
            }
        } else if (remove_entry(fd, entry.name.c_str(), 0) != 0 && errno != ENOENT) {
            report_removal_failure(errno, full, false);
            return false;
        }
    }
    return true;
}

// ---- delete lists ----

enum class Policy { IgnoreAll, IgnoreNonEmpty, AbortAll, RecursiveIgnoreAll, RecursiveAbortAll };

struct PolicyName {
    const char* head;
    Policy policy;
};

constexpr PolicyName kPolicies[] = {
    {"ignore_all_delete_errors", Policy::IgnoreAll},
    {"ignore_non_empty_dir", Policy::IgnoreNonEmpty},
    {"abort_all_delete_errors", Policy::AbortAll},
    {"remove_recursive_ignore_all", Policy::RecursiveIgnoreAll},
    {"remove_recursive_abort_all_delete_errors", Policy::RecursiveAbortAll},
};

bool parse_policy(const char* line, Policy& policy) {
    for (const PolicyName& known : kPolicies) {
        if (::strncasecmp(line, known.head, std::strlen(known.head)) == 0) {
            policy = known.policy;
            return true;
        }
    }
    return false;
}

// The tag of the job whose partial copies go with their files, when the
// policy line names it (" partial_copies=TAG" after the policy); "" when
// it names none, and then no partial copy is taken for the job's.
std::string partial_tag_of_policy(const char* line) {
    static constexpr char kKey[] = " partial_copies=";
    const char* at = std::strstr(line, kKey);
    if (at == nullptr) return "";
    std::string tag(at + sizeof kKey - 1);
    while (!tag.empty() && (tag.back() == '\r' || tag.back() == '\n' || tag.back() == ' '))
        tag.pop_back();
    return vx::platform::is_partial_tag(tag) ? tag : "";
}

bool recursive(Policy policy) {
    return policy == Policy::RecursiveIgnoreAll || policy == Policy::RecursiveAbortAll;
}

bool file_failure_stops(Policy policy) {
    return policy != Policy::IgnoreAll && policy != Policy::RecursiveIgnoreAll;
}

bool directory_failure_stops(Policy policy) {
    if (policy == Policy::IgnoreNonEmpty) {
        // Only a directory that still holds something may stay.
        int code = gf_get_last_system_error(GF_NO_HANDLE);
        return code != ENOTEMPTY && code != EEXIST;
    }
    return file_failure_stops(policy);
}

std::string now_text() {
    time_t now = std::time(nullptr);
    char text[64] = "";
    if (::ctime_r(&now, text) == nullptr) return std::string();
    std::string line = text;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

std::string catalog_text(int code, const char* argument) {
    const err_entry* entry = err_get_entry(static_cast<uint32_t>(code));
    if (entry == nullptr) return argument;
    int size = std::snprintf(nullptr, 0, entry->format, argument);
    std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, entry->format, argument);
    return text;
}

// Each name of a list is reached once, through the directory that holds
// it (a thread acting as root walks there from held descriptors), and
// looked at and removed in that directory.
class DeleteRun {
  public:
    explicit DeleteRun(FILE* report) : report_(report) {}

    // One name of the list; false when the run must stop.
    bool handle(const char* name) {
        if (*name == '\0') return true;
        vx::gf::HeldName at;
        struct stat facts;
        bool reached = false;
        bool found = false;
        if (std::strlen(name) > GF_LONG_PATH_MAX) {
            errno = ENAMETOOLONG;
        } else if (at.open(name)) {
            reached = true;
            found = ::fstatat(at.dir(), at.leaf(), &facts, AT_SYMLINK_NOFOLLOW) == 0;
        }
        if (!found && (errno == ENOENT || errno == ENOTDIR)) {
            write("      %s\n", catalog_text(kFilNotFound, name).c_str());
            if (reached) remove_partial_copies(at);
            return true;
        }
        if (!reached) return refuse_file(name);
        if (found && S_ISDIR(facts.st_mode)) return remove_directory(at, name);
        return remove_file(at, name);
    }

    void set_policy(Policy policy) { policy_ = policy; }
    void set_partial_tag(std::string tag) { partial_tag_ = std::move(tag); }
    void write(const char* format, const char* text) {
        if (report_ != nullptr) std::fprintf(report_, format, text);
    }
    int files = 0;
    int dirs = 0;
    int failed = 0;  // entries found and not removed

  private:
    bool refuse_file(const char* name) {
        int code = errno;
        ++failed;
        err_add_system_error(0);
        err_add_error(GF_ERR_DELETE, name);
        vx::gf::mark_error(-1, GF_ERR_DELETE, code, name);
        write("      %s ", err_get_error_msg());
        return !file_failure_stops(policy_);
    }

    // A link, even one to a directory, is deleted as itself.
    bool remove_file(const vx::gf::HeldName& at, const char* name) {
        if (remove_entry(at.dir(), at.leaf(), 0) != 0) return refuse_file(name);
        ++files;
        write("      File <%s> successfully removed \n", name);
        remove_partial_copies(at);
        return true;
    }

    // The unfinished copies either transfer engine left beside a file for
    // the job (a send its source changed under, then the source deleted)
    // stand for nothing once the file is to be gone: they go with it,
    // unreported, as they were never the file. Names only like them, and
    // other jobs' copies, are files of their own and stay.
    void remove_partial_copies(const vx::gf::HeldName& at) {
        if (partial_tag_.empty()) return;
        const std::vector<std::string>* partials = partials_in(at.dir());
        if (partials == nullptr || partials->empty()) return;
        const std::string stem = vx::platform::partial_stem(at.leaf(), partial_tag_);
        for (const std::string& leaf : *partials)
            if (vx::platform::stem_of_partial(leaf, partial_tag_) == stem)
                remove_entry(at.dir(), leaf.c_str(), 0);
    }

    // The partial copies' names in the directory open on `dir`, read once
    // for each directory the list names (a list is mostly in directory
    // order); null when the directory cannot be read.
    const std::vector<std::string>* partials_in(int dir) {
        Descriptor opened(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat facts;
        if (!opened.valid() || ::fstat(opened.get(), &facts) != 0) return nullptr;
        if (partials_read_ && facts.st_dev == partials_dev_ && facts.st_ino == partials_ino_)
            return &partials_;
        partials_read_ = false;
        partials_.clear();
        std::vector<DirEntry> entries;
        if (!read_entries(opened.get(), entries)) return nullptr;
        for (const DirEntry& entry : entries)
            if (entry.type != DT_DIR &&
                !vx::platform::stem_of_partial(entry.name, partial_tag_).empty())
                partials_.push_back(entry.name);
        partials_read_ = true;
        partials_dev_ = facts.st_dev;
        partials_ino_ = facts.st_ino;
        return &partials_;
    }

    bool remove_directory(const vx::gf::HeldName& at, const char* name) {
        bool done = false;
        if (recursive(policy_)) {
            done = gf_remove_recursive_at(at.dir(), at.leaf(), name, 1) != 0;
        } else if (remove_entry(at.dir(), at.leaf(), AT_REMOVEDIR) == 0) {
            done = true;
        } else {
            report_removal_failure(errno, name, true);
        }
        if (done) {
            ++dirs;
            write("      Directory <%s> successfully removed \n", name);
            return true;
        }
        write("      %s \n", err_get_error_msg());
        ++failed;
        return !directory_failure_stops(policy_);
    }

    FILE* report_;
    Policy policy_ = Policy::IgnoreAll;
    std::string partial_tag_;
    std::vector<std::string> partials_;  // of the directory last read
    bool partials_read_ = false;
    dev_t partials_dev_ = 0;
    ino_t partials_ino_ = 0;
};

int delete_from_list(const char* list_name, const char* report_name, int* files, int* dirs) {
    if (files != nullptr) *files = 0;
    if (dirs != nullptr) *dirs = 0;
    if (list_name == nullptr) {
        return err_set_error(ERR_GEN_PARAMS, "gf_delete_from_list", "list_file_name"), 0;
    }
    vx::trees::ListFile list = vx::trees::open_list(list_name);
    if (!list) return 0;
    vx::trees::ListFile report;
    if (report_name != nullptr) {
        report.reset(std::fopen(report_name, "ae"));
        if (!report) {
            err_set_system_error(0);
            err_add_error(GF_ERR_OPEN, report_name);
            return 0;
        }
        std::fprintf(report.get(), "Deletion started at %s \n\n", now_text().c_str());
    }
    DeleteRun run(report.get());
    vx::trees::Line line;
    if (vx::trees::next_line(list.get(), line) && line) {
        Policy policy;
        if (!parse_policy(line.get(), policy)) {
            err_set_error(kFilDeleteList, line.get());
            return 0;
        }
        run.set_policy(policy);
        run.set_partial_tag(partial_tag_of_policy(line.get()));
    }
    while (line) {
        if (!vx::trees::next_line(list.get(), line)) return 0;  // a read error stops the run
        if (line && !run.handle(line.get())) return 0;
    }
    if (report) {
        std::fprintf(report.get(), "\n            Directories removed: %d \n", run.dirs);
        std::fprintf(report.get(), "            Files removed:       %d \n", run.files);
        std::fprintf(report.get(), "            Items not removed:   %d \n\n", run.failed);
        std::fprintf(report.get(), "\nDeletion ended at   %s\n\n\n", now_text().c_str());
    }
    if (files != nullptr) *files = run.files;
    if (dirs != nullptr) *dirs = run.dirs;
    return 1;
}

// ---- copying ----

// Makes the target directory of a copy by name; a new one gets the
// protection. The top target, named by the caller, may be a link to a
// directory; one inside the tree is never taken for one.
bool make_target(const std::string& target, int32_t protection, bool top) {
    struct statx facts;
    if (vx::gf::stat_name(target.c_str(), facts, top, STATX_TYPE)) {
        if (S_ISDIR(facts.stx_mode)) return true;
        err_add_error(GF_ERR_EXSTDIR, target.c_str());
        return false;
    }
    if (!gf_make_path(target.c_str(), protection)) return false;
    if (::fchmodat(AT_FDCWD, target.c_str(), static_cast<mode_t>(protection) & 07777,
                   AT_SYMLINK_NOFOLLOW) != 0 &&
        errno != ENOTSUP) {
        err_set_system_error(0);
        err_add_error(GF_ERR_SETPROT, target.c_str());
        return false;
    }
    return true;
}

std::string parent_of(const std::string& path) {
    std::string_view parent = vx::names::parent_of(path, vx::names::Form::kUnix);
    return parent.empty() ? "." : std::string(parent);
}

// As root: the directory `path`, reached from held descriptors through
// links root could have placed only, made when missing with its missing
// parents (those 0777 less the umask, the directory itself given the
// protection, when it is not negative). -1 with errno set.
int open_or_make_held(const std::string& path, int32_t protection) {
    Descriptor fd(vx::platform::open_path_safely(path, O_RDONLY | O_DIRECTORY));
    if (fd.valid() || errno != ENOENT) return fd.release();
    std::string leaf;
    Descriptor parent(vx::platform::open_parent_safely(path, &leaf));
    if (!parent.valid() && errno == ENOENT && parent_of(path) != path) {
        Descriptor above(open_or_make_held(parent_of(path), -1));
        if (above.valid()) parent.reset(vx::platform::open_parent_safely(path, &leaf));
    }
    if (!parent.valid()) return -1;
    bool made = ::mkdirat(parent.get(), leaf.c_str(), protection < 0 ? 0777 : 0700) == 0;
    if (!made && errno != EEXIST) return -1;
    fd.reset(::openat(parent.get(), leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.valid() && made && protection >= 0 &&
        ::fchmod(fd.get(), static_cast<mode_t>(protection) & 07777) != 0) {
        return -1;
    }
    return fd.release();
}

// The top target, made when missing, and the top source, both opened: by
// name for a thread acting as an ordinary user (the kernel checks it), from
// held descriptors for one acting as root.
bool open_tops(const std::string& source, const std::string& target, int32_t protection,
               Descriptor* from, Descriptor* to) {
    if (vx::gf::acting_as_root()) {
        to->reset(open_or_make_held(target, protection));
        if (!to->valid()) {
            err_set_system_error(0);
            err_add_error(errno == ENOTDIR ? GF_ERR_EXSTDIR : GF_ERR_CREDIR, target.c_str());
            return false;
        }
        from->reset(vx::platform::open_path_safely(source, O_RDONLY | O_DIRECTORY));
    } else {
        if (!make_target(target, protection, true)) return false;
        vx::gf::AtPath at_target;
        to->reset(at_target.open(target.c_str()) ? ::openat(at_target.dir(), at_target.leaf(),
                                                            O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                                 : -1);
        if (!to->valid()) {
            err_set_system_error(0);
            err_add_error(GF_ERR_EXSTDIR, target.c_str());
            return false;
        }
        vx::gf::AtPath at_source;
        from->reset(at_source.open(source.c_str()) ? ::openat(at_source.dir(), at_source.leaf(),
                                                              O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                                   : -1);
    }
    if (!from->valid()) {
        err_set_system_error(0);
        err_add_error(kFilSearch, source.c_str());
        return false;
    }
    return true;
}

// A directory of the target inside the tree: an entry that is a directory
// already (never a link), else a new one with the protection.
int open_inner_target(int parent, const std::string& leaf, const std::string& shown,
                      int32_t protection) {
    struct stat facts;
    bool made = false;
    if (::fstatat(parent, leaf.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISDIR(facts.st_mode)) {
            err_add_error(GF_ERR_EXSTDIR, shown.c_str());
            return -1;
        }
    } else if (in_directory(parent, leaf.c_str(),
                            [&] { return ::mkdirat(parent, leaf.c_str(), 0700); }) == 0) {
        made = true;
    } else if (errno != EEXIST) {
        err_add_system_error(0);
        err_add_error(GF_ERR_CREDIR, shown.c_str());
        return -1;
    }
    Descriptor fd(::openat(parent, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        err_add_error(GF_ERR_EXSTDIR, shown.c_str());
        return -1;
    }
    if (made && ::fchmod(fd.get(), static_cast<mode_t>(protection) & 07777) != 0) {
        err_set_system_error(0);
        err_add_error(GF_ERR_SETPROT, shown.c_str());
        return -1;
    }
    return fd.release();
}

// Copies a symbolic link as a link, replacing whatever entry the target had.
bool copy_link(int from_dir, const std::string& leaf, int to_dir, const std::string& source,
               const std::string& target) {
    std::vector<char> value(GF_LONG_PATH_MAX + 1);
    ssize_t length = ::readlinkat(from_dir, leaf.c_str(), value.data(), value.size() - 1);
    if (length < 0) {
        err_set_system_error(0);
        err_add_error(GF_ERR_COPY, source.c_str(), target.c_str());
        return false;
    }
    value[static_cast<size_t>(length)] = '\0';
    // Made beside the target under a fresh name, then renamed over it.
    std::string temp;
    int made = -1;
    for (int attempt = 0; attempt < 16 && made != 0; ++attempt) {
        uint32_t token = 0;
        if (::getrandom(&token, sizeof token, 0) != sizeof token) break;
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".vxlink-%08x", token);
        temp = leaf + suffix;
        made = in_directory(to_dir, temp.c_str(),
                            [&] { return ::symlinkat(value.data(), to_dir, temp.c_str()); });
        if (made != 0 && errno != EEXIST) break;
    }
    if (made != 0 || in_directory(to_dir, leaf.c_str(), [&] {
                         return ::renameat(to_dir, temp.c_str(), to_dir, leaf.c_str());
                     }) != 0) {
        int code = errno;
        if (made == 0) remove_entry(to_dir, temp.c_str(), 0);
        errno = code;
        err_set_system_error(0);
        err_add_error(GF_ERR_COPY, source.c_str(), target.c_str());
        return false;
    }
    return true;
}

// Copies the entries of one held directory into another: each entry is
// taken from and made in the directory held for it, so nothing swapped in
// on the way leads the copy elsewhere.
bool copy_entries(int from, const std::string& source, int to, const std::string& target,
                  int32_t protection, bool recurse) {
    std::vector<DirEntry> entries;
    if (!read_entries(from, entries)) {
        err_set_system_error(0);
        err_add_error(kFilSearch, source.c_str());
        return false;
    }
    for (const DirEntry& entry : entries) {
        std::string from_name = join(source, entry.name);
        std::string to_name = join(target, entry.name);
        bool done = true;
        if (entry.type == DT_REG) {
            done = vx::gf::copy_file_between(from, entry.name.c_str(), to, entry.name);
            if (!done) {
                int code = errno;
                err_add_system_error(0);
                err_add_error(GF_ERR_COPY, from_name.c_str(), to_name.c_str());
                vx::gf::mark_error(-1, GF_ERR_COPY, code, from_name.c_str(), to_name.c_str());
            }
        } else if (entry.type == DT_LNK) {
            done = copy_link(from, entry.name, to, from_name, to_name);
        } else if (entry.type == DT_DIR) {
            if (recurse) {
                Descriptor inner_to(open_inner_target(to, entry.name, to_name, protection));
                Descriptor inner_from(
                    inner_to.valid() ? ::openat(from, entry.name.c_str(),
                                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                     : -1);
                if (inner_to.valid() && !inner_from.valid()) {
                    err_set_system_error(0);
                    err_add_error(kFilSearch, from_name.c_str());
                }
                done =
                    inner_from.valid() && copy_entries(inner_from.get(), from_name, inner_to.get(),
                                                       to_name, protection, true);
            }
        } else {
            GF_TRACE("gf_copy_dir() - <%s> is no file, directory or link: passed over\n",
                     from_name.c_str());
        }
        if (!done) return false;
    }
    return true;
}

bool copy_tree(const std::string& source, const std::string& target, int32_t protection,
               bool recurse) {
    Descriptor from;
    Descriptor to;
    return open_tops(source, target, protection, &from, &to) &&
           copy_entries(from.get(), source, to.get(), target, protection, recurse);
}

// ---- skeletons ----

bool given(const char* text) {
    return text != nullptr && *text != '\0';
}

// The user program of a skeleton and how it runs.
struct Program {
    const char* image;
    const char* log_file;
    const char* user;
    const char* password;
    const char* domain;
    const char* work_dir;
};

// A handle for one run of the program; false (reported) when a setting is
// refused. Each run gets a handle of its own, so that every run sees only
// its own directory in VX_DIR_NAME.
bool prepare_program(const Program& program, GAhandle* handle) {
    if (!api_allocate_handle(handle, API_KIND_USER)) return false;
    bool done =
        api_set_user_image_mode(*handle, 0) && api_set_user_image_name(*handle, program.image) &&
        (!(given(program.user) || given(program.work_dir)) ||
         api_set_context(*handle, given(program.user) ? program.user : nullptr,
                         given(program.work_dir) ? program.work_dir : nullptr)) &&
        (!given(program.password) ||
         api_set_str_param(*handle, API_PAR_CLEAR_PASSWORD, program.password)) &&
        (!given(program.domain) || api_set_str_param(*handle, API_PAR_DOMAIN, program.domain)) &&
        (!given(program.log_file) || api_set_log_filename(*handle, program.log_file, 0));
    if (!done) api_free_handle(*handle);
    return done;
}

bool run_program(const Program& program, const std::string& directory) {
    GAhandle handle = 0;
    if (!prepare_program(program, &handle)) return false;
    bool done = api_add_env_var_to_handle(handle, "VX_DIR_NAME", directory.c_str()) &&
                api_run_user_image(handle) && api_check_user_image(handle);
    api_free_handle(handle);
    return done;
}

}  // namespace

int gf_make_path_from_list(const char* list_name, const char* source_root, const char* target_root,
                           const char* protection, const char* program, const char* log_file,
                           const char* user, const char* password, const char* domain,
                           const char* work_dir) {
    const char* function = "gf_make_path_from_list";
    if (list_name == nullptr) return err_set_error(ERR_GEN_PARAMS, function, "list_file"), 0;
    if (source_root == nullptr || target_root == nullptr) {
        return err_set_error(ERR_GEN_PARAMS, function, "root_dir"), 0;
    }
    char size[GF_SIZE_TEXT_SIZE];
    if (!gf_get_plain_file_size(list_name, size)) return 0;
    if (std::strcmp(size, "0") == 0) return 1;
    int32_t mode = 0700;
    if (given(protection)) {
        if (!gf_is_permission_valid(protection)) return 0;
        mode = static_cast<int32_t>(std::strtol(protection, nullptr, 8));
    }
    vx::trees::ListFile list = vx::trees::open_list(list_name);
    if (!list) return 0;
    Program run{program, log_file, user, password, domain, work_dir};
    if (given(program)) {
        GAhandle trial = 0;  // settings are checked before anything is made
        if (!prepare_program(run, &trial)) return 0;
        api_free_handle(trial);
    }
    auto make = [&](const std::string& target) {
        return make_target(target, mode, false) && (!given(program) || run_program(run, target));
    };
    return vx::trees::for_each_target(std::move(list), list_name, source_root, target_root,
                                      function, make)
               ? 1
               : 0;
}

int gf_rmdir(const char* name) {
    if (name == nullptr) return err_set_error(ERR_GEN_PARAMS, "gf_rmdir", "dir_name"), 0;
    GF_TRACE("gf_rmdir() - <%s>\n", name);
    vx::gf::AtPath at;
    std::string work = without_trailing_slash(name);
    if (at.open(work.c_str()) && remove_entry(at.dir(), at.leaf(), AT_REMOVEDIR) == 0) return 1;
    report_removal_failure(errno, name, true);
    return 0;
}

int gf_remove_recursive(const char* name, int remove_dir) {
    if (name == nullptr) {
        return err_set_error(ERR_GEN_PARAMS, "gf_remove_recursive", "dir_name"), 0;
    }
    GF_TRACE("gf_remove_recursive() - <%s> remove dir %d\n", name, remove_dir);
    std::string work = without_trailing_slash(name);
    vx::gf::AtPath at;
    if (!at.open(work.c_str())) {
        err_set_system_error(0);
        err_add_error(kFilSearch, name);
        return 0;
    }
    return gf_remove_recursive_at(at.dir(), at.leaf(), work.c_str(), remove_dir);
}

int gf_remove_recursive_at(int dir_fd, const char* leaf, const char* name, int remove_dir) {
    if (leaf == nullptr || name == nullptr) {
        return err_set_error(ERR_GEN_PARAMS, "gf_remove_recursive_at", "leaf"), 0;
    }
    Descriptor fd(::openat(dir_fd, leaf, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        int code = errno;
        struct stat facts;
        bool link =
            ::fstatat(dir_fd, leaf, &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(facts.st_mode);
        // A link in place of the directory: nothing below it is ours.
        if (link && remove_dir == 1) {
            if (remove_entry(dir_fd, leaf, 0) == 0) return 1;
            code = errno;
        }
        errno = code;
        err_set_system_error(0);
        err_add_error(kFilSearch, name);
        return 0;
    }
    if (!empty_directory(fd.get(), name)) return 0;
    if (remove_dir == 1 && remove_entry(dir_fd, leaf, AT_REMOVEDIR) != 0) {
        int code = errno;
        err_set_system_error(1);
        err_add_error(kFilDeldirWide, name);
        vx::gf::mark_error(-1, kFilDeldir, code);
        return 0;
    }
    return 1;
}

int gf_delete_from_list(const char* list_name) {
    return delete_from_list(list_name, nullptr, nullptr, nullptr);
}

int gf_delete_from_list_make_report_2(const char* list_name, const char* report_name,
                                      int* files_removed, int* dirs_removed) {
    if (report_name == nullptr) {
        return err_set_error(ERR_GEN_PARAMS, "gf_delete_from_list_make_report", "report_file"), 0;
    }
    return delete_from_list(list_name, report_name, files_removed, dirs_removed);
}

int gf_delete_from_list_make_report(const char* list_name, const char* report_name) {
    return gf_delete_from_list_make_report_2(list_name, report_name, nullptr, nullptr);
}

int gf_copy_dir(const char* from_path, const char* to_path, int32_t protection, int recursive) {
    if (from_path == nullptr || to_path == nullptr) {
        return err_set_error(ERR_GEN_PARAMS, "gf_copy_dir",
                             from_path == nullptr ? "from_path" : "to_path"),
               0;
    }
    char octal[32];
    std::snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(protection));
    if (protection < 0 || !gf_is_permission_valid(octal)) {
        return err_add_error(ERR_GEN_PARAMS, "gf_copy_dir", "path_protection"), 0;
    }
    std::string source = without_trailing_slash(from_path);
    std::string target = without_trailing_slash(to_path);
    if (gf_is_dir(source.c_str()) != 1) return err_add_error(GF_ERR_EXSTDIR, from_path), 0;
    return copy_tree(source, target, protection, recursive == 1) ? 1 : 0;
}

int gf_get_remote_mount_point_list(char*** list, int* count) {
    if (count != nullptr) *count = 0;
    if (list == nullptr) {
        return err_set_error(ERR_GEN_PARAMS, "gf_get_remote_mount_point_list", "list"), 0;
    }
    *list = static_cast<char**>(std::calloc(1, sizeof(char*)));
    if (*list == nullptr) {
        return err_set_error(ERR_GEN_MEMORY, "gf_get_remote_mount_point_list", "tree_ops",
                             __LINE__),
               0;
    }
    return 1;
}

int gf_free_remote_mount_point_list(char** list) {
    if (list == nullptr) return 1;
    for (char** at = list; *at != nullptr; ++at) std::free(*at);
    std::free(list);
    return 1;
}
