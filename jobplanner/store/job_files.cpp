// A job's files in the store: names, location, directory, lock, command
// file, owner credentials, eraser file and removal.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>

#include "keytables.h"
#include "store/job_owner.h"
#include "store/store.h"

namespace jobplanner {

namespace {

constexpr const char kCommandFile[] = "cv_sched_commands";

// The command file's key table.
const cf_key_def kCommandTable[] = {
    {10, "Command", CF_TYPE_SECTION, nullptr, 0, 1, nullptr},
    {11, "Command Type", CF_TYPE_STRING, nullptr, 0, 1, nullptr},
    {12, "Parameters", CF_TYPE_STRING, nullptr, 0, 1, nullptr},
};

// Eraser parameter file keys the archive move touches.
constexpr int32_t kEraserPassword = 2;
constexpr int32_t kEraserPurgeTime = 10;
constexpr int32_t kEraserPurgeRoot = 12;
constexpr int32_t kEraserUniqueFileName = 18;
// Names tried for a copy whose own name another entry holds.
constexpr int kEraserNameAttempts = 8;
// An eraser file is a few lines.
constexpr size_t kEraserFileLimit = 1 << 20;

bool location_directory(const char* location, const char* id, std::string* dir) {
    Location where;
    if (!location_from_name(location, &where)) {
        err_add_text_error("unknown location...");
        return false;
    }
    *dir = job_dir_of(where, id);
    if (dir->empty()) {
        err_add_error(kErrGetDir, location);
        return false;
    }
    return true;
}

// The part of the store that holds an id's signal files.
bool store_directory(const char* location, const char* id, std::string* dir) {
    Location where;
    if (!location_from_name(location, &where)) {
        err_add_text_error("unknown location...");
        return false;
    }
    if (std::strncmp(id, "active_", 7) == 0) where = Location::kActive;
    const char* base = location_dir(where);
    if (base == nullptr) {
        err_add_error(kErrGetDir, location);
        return false;
    }
    *dir = base;
    return true;
}

// The eraser file of a job, read from its text.
class EraserHandle {
  public:
    ~EraserHandle() { conf_free_handle(&handle_); }
    bool read(const std::string& text) {
        return conf_allocate_handle(&handle_) &&
               conf_set_table(handle_, GetEraserTable(), GetEraserNum()) &&
               conf_read_buffer_to_handle(handle_, text.c_str());
    }
    conf_handle* get() const { return handle_; }

  private:
    conf_handle* handle_ = nullptr;
};

// The name of the eraser file's copy: a plain file name, alone or after
// the eraser directory itself.
bool eraser_dir_leaf(const std::string& target, std::string* leaf) {
    const char* eraser_dir = keytables_get_eraser_dir();
    if (eraser_dir == nullptr) return false;
    std::string dir = eraser_dir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    size_t slash = target.rfind('/');
    if (slash != std::string::npos && target.substr(0, slash) != dir) return false;
    *leaf = slash == std::string::npos ? target : target.substr(slash + 1);
    return !leaf->empty() && *leaf != "." && *leaf != ".." && leaf->size() <= NAME_MAX;
}

// Opens the eraser directory, made root's own when missing; one that
// another account owns, or may write without the sticky bit, is refused.
// The installation makes it 01777, for the jobs leave their erase files
// there as their owners: in a sticky directory nobody else can take or
// swap root's new entry, and the copy is made O_EXCL|O_NOFOLLOW.
int open_eraser_dir() {
    const char* eraser_dir = keytables_get_eraser_dir();
    if (eraser_dir == nullptr) {
        err_add_error(kErrGetDir, "eraser");
        return -1;
    }
    if (mkdir(eraser_dir, 0700) != 0 && errno != EEXIST) {
        system_error();
        return -1;
    }
    int fd = open(eraser_dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat facts {};
    if (fd >= 0 &&
        (fstat(fd, &facts) != 0 || facts.st_uid != geteuid() ||
         ((facts.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (facts.st_mode & S_ISVTX) == 0))) {
        close(fd);
        fd = -1;
        errno = EPERM;
    }
    if (fd < 0) system_error();
    return fd;
}

std::string text_of(conf_handle* handle, int32_t key) {
    char* text = nullptr;
    if (!conf_get_string_field_by_const(handle, key, &text) || text == nullptr) return "";
    return text;
}

struct Secret {
    std::string text;
    ~Secret() { explicit_bzero(text.data(), text.size()); }
};

// Whether the entry under the name is root's own copy of this very eraser
// file, made by an earlier hand-over: a plain file of root's whose name,
// directory and password (which no other account knows) are this file's.
bool earlier_copy(int dir_fd, const std::string& leaf, conf_handle* handle) {
    int fd = openat(dir_fd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat facts {};
    Secret content;
    bool plain = fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_uid == geteuid() &&
                 facts.st_nlink == 1 && static_cast<size_t>(facts.st_size) <= kEraserFileLimit;
    char chunk[4096];
    ssize_t got = 0;
    while (plain && (got = read(fd, chunk, sizeof chunk)) > 0)
        content.text.append(chunk, static_cast<size_t>(got));
    close(fd);
    EraserHandle copy;
    if (!plain || got < 0 || !copy.read(content.text)) {
        err_clear_error_stack();
        return false;
    }
    Secret ours{text_of(handle, kEraserPassword)}, theirs{text_of(copy.get(), kEraserPassword)};
    bool same =
        ours.text == theirs.text &&
        text_of(handle, kEraserUniqueFileName) == text_of(copy.get(), kEraserUniqueFileName) &&
        text_of(handle, kEraserPurgeRoot) == text_of(copy.get(), kEraserPurgeRoot);
    err_clear_error_stack();
    return same;
}

// A name nobody can foresee in place of `leaf`: its stem, 16 random hex
// digits and its ".erase".
bool fresh_leaf(const std::string& leaf, std::string* fresh) {
    unsigned char bytes[8];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        system_error();
        return false;
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string random;
    for (unsigned char byte : bytes) {
        random += kDigits[byte >> 4];
        random += kDigits[byte & 15];
    }
    static const std::string kTail = ".erase";
    bool tailed = leaf.size() > kTail.size() &&
                  leaf.compare(leaf.size() - kTail.size(), kTail.size(), kTail) == 0;
    std::string stem = tailed ? leaf.substr(0, leaf.size() - kTail.size()) : leaf;
    size_t room = NAME_MAX - random.size() - 1 - kTail.size();
    if (stem.size() > room) stem.resize(room);
    *fresh = stem + "_" + random + kTail;
    return true;
}

// The eraser file names its copy `leaf` now: its "Unique File Name", and
// the password, which the name leads.
bool rename_eraser_file(conf_handle* handle, const std::string& leaf) {
    std::string unique = text_of(handle, kEraserUniqueFileName);
    size_t slash = unique.rfind('/');
    std::string renamed = (slash == std::string::npos ? "" : unique.substr(0, slash + 1)) + leaf;
    Secret password{text_of(handle, kEraserPassword)};
    bool ok = conf_set_string_field_by_const(handle, kEraserUniqueFileName, renamed.c_str()) != 0;
    if (ok && password.text.compare(0, unique.size(), unique) == 0) {
        Secret prefixed{renamed + password.text.substr(unique.size())};
        ok = conf_set_string_field_by_const(handle, kEraserPassword, prefixed.text.c_str()) != 0;
    }
    return ok;
}

// A new file beneath the eraser directory, never through a link and never
// over an entry that is there already. Root's own copy of the same eraser
// file (an earlier hand-over) stands; any other entry under the name, which
// every account may make in the eraser directory, keeps nothing from being
// erased: the copy takes a name nobody can foresee, which the eraser file
// then carries. *placed is the name of the copy.
bool copy_into_eraser_dir(conf_handle* handle, const std::string& leaf, std::string* placed) {
    int dir_fd = open_eraser_dir();
    if (dir_fd < 0) return false;
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{dir_fd};
    std::string name = leaf;
    for (int attempt = 0; attempt < kEraserNameAttempts; ++attempt) {
        if (attempt > 0 && (!fresh_leaf(leaf, &name) || !rename_eraser_file(handle, name)))
            return false;
        char* rendered = nullptr;
        int length = 0;
        if (!conf_write_buffer(handle, &rendered, &length)) return false;
        size_t size = length > 0 ? static_cast<size_t>(length - 1) : 0;
        int fd = openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600);
        bool ok =
            fd >= 0 && write(fd, rendered, size) == static_cast<ssize_t>(size) && fsync(fd) == 0;
        int error = errno;
        explicit_bzero(rendered, size);
        conf_free_buffer(&rendered);
        if (ok) {
            close(fd);
            *placed = name;
            return true;
        }
        if (fd >= 0) {
            close(fd);
            unlinkat(dir_fd, name.c_str(), 0);
            errno = error;
            system_error();
            return false;
        }
        if (error != EEXIST) {
            errno = error;
            system_error();
            return false;
        }
        if (attempt == 0 && earlier_copy(dir_fd, name, handle)) {
            new_dbg_str(kTrace, "eraser file <%s> is in the eraser directory already",
                        name.c_str());
            *placed = name;
            return true;
        }
        new_dbg_str(kTrace, "another entry holds the name <%s> in the eraser directory",
                    name.c_str());
    }
    errno = EEXIST;
    system_error();
    return false;
}

}  // namespace

int build_command_file_name(const char* location, const char* id, std::string* name) {
    std::string dir;
    if (!location_directory(location, id, &dir)) return 0;
    *name = join(dir, kCommandFile);
    return 1;
}

int build_signal_file_name(const char* location, const char* id, std::string* name) {
    name->clear();
    std::string dir;
    if (!store_directory(location, id, &dir)) return 0;
    std::string private_dir = join(dir, "private");
    if (mkdir(private_dir.c_str(), 0700) != 0 && errno != EEXIST) return system_error();
    *name = join(private_dir, id);
    return 1;
}

char* get_private_file_name(const char* id) {
    const char* dir = sched_get_private_dir();
    if (id == nullptr || dir == nullptr) return nullptr;
    for (Location location : {Location::kSubmit, Location::kActive, Location::kArchive}) {
        std::string name = join(dir, std::string(id) + location_suffix(location));
        if (file_exists(name)) return heap_copy(name);
    }
    return nullptr;
}

// A missing job file leaves no message: each caller names the missing job
// once, in its own words.
int get_job_location(const char* id, char** location) {
    *location = nullptr;
    char* file = get_private_file_name(id);
    if (file == nullptr) return 0;
    conf_handle* handle = nullptr;
    int ok = cconf_allocate_handle(&handle, file, get_sched_file_table(0), get_Num_SchedFile());
    char* value = nullptr;
    if (ok) ok = conf_get_string_field_by_const(handle, SCHED_LOCATION, &value);
    if (ok) *location = heap_copy(value != nullptr ? value : "");
    if (handle != nullptr) cconf_free_handle(file);
    cv_free(&file);
    return ok;
}

int get_job_directory(const char* id, char** directory) {
    *directory = nullptr;
    char* location = nullptr;
    if (!get_job_location(id, &location)) {
        err_add_error(kErrNoJob, id != nullptr ? id : "");
        return 0;
    }
    Location where;
    bool known = location_from_name(location, &where);
    cv_free(&location);
    if (!known) {
        err_add_error(kErrParams, "get_job_directory", "location");
        return 0;
    }
    std::string dir = job_dir_of(where, id);
    if (dir.empty()) return 0;
    // A job that ends has its folder moved to the archive before its file
    // says so: a folder already gone from the active store is the
    // archive's, so a report read at that moment is still found.
    if (where == Location::kActive && !is_directory(dir)) {
        std::string archived = job_dir_of(Location::kArchive, id);
        if (!archived.empty() && is_directory(archived)) dir = archived;
    }
    *directory = heap_copy(dir);
    return 1;
}

int sched_job_exists(const char* id, int* flag) {
    if (id == nullptr) return 0;
    char* file = get_private_file_name(id);
    *flag = file != nullptr ? 1 : 0;
    cv_free(&file);
    return 1;
}

int set_lock_on_private_file(const char* id, bool lock, FILE** stream, char** directory) {
    if (!lock) {
        if (stream != nullptr && *stream != nullptr) {
            gf_unlock_wait_file(*stream);
            std::fclose(*stream);
            *stream = nullptr;
        }
        return 1;
    }
    char* file = get_private_file_name(id);
    if (file == nullptr) {
        new_dbg_str(kTrace, "couldn't find private file");
        err_add_error(kErrNoJob, id != nullptr ? id : "");
        return 0;
    }
    std::string name(file);
    cv_free(&file);
    Location where = Location::kSubmit;
    bool known = false;
    for (Location location : {Location::kSubmit, Location::kActive, Location::kArchive}) {
        std::string suffix = location_suffix(location);
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            where = location;
            known = true;
        }
    }
    if (!known) {
        err_add_error(kErrFlnm, name.c_str());
        return 0;
    }
    std::string lock_name = name + ".lock";
    int fd = open(lock_name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        system_error();
        err_add_text_error("failed to create lock file");
        return 0;
    }
    FILE* opened = fdopen(fd, "r+");
    if (opened == nullptr) {
        close(fd);
        system_error();
        err_add_text_error("failed to open lock file");
        return 0;
    }
    if (!gf_lock_wait_file(opened, 0)) {
        std::fclose(opened);
        return 0;
    }
    *stream = opened;
    if (directory != nullptr) *directory = heap_copy(job_dir_of(where, id));
    return 1;
}

int get_command(const char* command_file, char** type, char** parameters) {
    *type = nullptr;
    *parameters = nullptr;
    conf_handle* handle = nullptr;
    if (!conf_allocate_handle(&handle)) {
        err_add_error(kErrCmdAlloc);
        return 0;
    }
    int ok = 0;
    char* value = nullptr;
    if (!conf_set_table(handle, kCommandTable, static_cast<int>(std::size(kCommandTable)))) {
        err_add_error(kErrCmdTable);
    } else if (!conf_read_file_to_handle(handle, command_file)) {
        err_add_error(kErrCmdRead);
    } else if (!conf_get_string_field_by_const(handle, 11, &value)) {
        err_add_error(kErrReadField);
        err_add_text_error("command type");
    } else {
        *type = heap_copy(value != nullptr ? value : "");
        value = nullptr;
        if (!conf_get_string_field_by_const(handle, 12, &value)) {
            err_add_error(kErrReadField);
            err_add_text_error("hold until");
            cv_free(type);
        } else {
            *parameters = heap_copy(value != nullptr ? value : "");
            ok = 1;
        }
    }
    if (!conf_free_handle(&handle)) err_add_error(kErrCmdFree);
    return ok;
}

int get_owner_credentials(conf_handle* handle, char** user, char** password, char** domain) {
    struct Field {
        int32_t constant;
        char** place;
        const char* name;
    } fields[] = {{SCHED_USER_NAME, user, "user name"},
                  {SCHED_USER_PASSWORD, password, "password"},
                  {SCHED_USER_DOMAIN, domain, "domain"}};
    for (const Field& field : fields) {
        char* value = nullptr;
        if (!conf_get_string_field_by_const(handle, field.constant, &value)) {
            err_add_error(kErrFieldRead, field.name);
            return 0;
        }
        *field.place = heap_copy(value != nullptr ? value : "");
    }
    return 1;
}

std::string strip_file_suffix(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string replace_file_suffix(const std::string& name, const std::string& suffix) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot) + suffix;
}

int put_eraser_file_in_eraser_dir(const std::string& eraser_file) {
    size_t slash = eraser_file.rfind('/');
    if (slash == std::string::npos) return 1;
    std::string dir = eraser_file.substr(0, slash);
    std::string leaf = eraser_file.substr(slash + 1);
    // The file is the job's: read and rewritten as the job directory's owner.
    JobOwner owner = directory_owner(dir);
    std::string content;
    if (!owner.known || !read_job_dir_file(dir, leaf.c_str(), owner, &content, kEraserFileLimit)) {
        if (errno == ENOENT || errno == ENOTDIR || !owner.known) return 1;
        new_dbg_str(kTrace, "eraser file <%s> is no regular file of the job: ignored",
                    eraser_file.c_str());
        return 1;
    }
    EraserHandle handle;
    if (!handle.read(content)) {
        new_dbg_str(kTrace, "failed to move eraser file to eraser dir, error is <%s>",
                    err_get_error_msg());
        return 0;
    }
    explicit_bzero(content.data(), content.size());  // the owner's password
    bool updated = conf_set_int_field_by_const(handle.get(), kEraserPurgeTime,
                                               static_cast<int32_t>(std::time(nullptr))) != 0;
    // The job's file tells the time, and the copy's name once the copy has
    // one: written as the owner after the copy.
    auto update_job_file = [&] {
        if (updated) {
            ActingAs acting(owner);
            updated = acting.ok() && conf_write(handle.get(), eraser_file.c_str());
        }
        if (!updated) new_dbg_str(kTrace, "Failed to update eraser file");
    };
    char* target = nullptr;
    std::string name;
    if (!conf_get_string_field_by_const(handle.get(), kEraserUniqueFileName, &target)) {
        new_dbg_str(kTrace, "failed to move eraser file to eraser dir, error is <%s>",
                    err_get_error_msg());
        update_job_file();
        return 0;
    }
    if (target == nullptr || !eraser_dir_leaf(target, &name)) {
        update_job_file();
        // The name comes from the job's own file: a copy elsewhere would let
        // the owner make root write where it likes. The file stays with the job.
        new_dbg_str(kTrace, "eraser file target <%s> is no name in the eraser directory: ignored",
                    target != nullptr ? target : "");
        return 1;
    }
    std::string placed;
    bool ok = copy_into_eraser_dir(handle.get(), name, &placed);
    if (!ok) {
        new_dbg_str(kTrace, "failed to move eraser file to eraser dir, error is <%s>",
                    err_get_error_msg());
    } else if (placed != name) {
        new_dbg_str(kTrace, "eraser file <%s> handed over as <%s>", eraser_file.c_str(),
                    placed.c_str());
    }
    update_job_file();
    return ok ? 1 : 0;
}

int sched_delete_job_files(const char* location, const char* id, conf_handle* handle) {
    Location where;
    if (!location_from_name(location, &where)) {
        err_add_error(kErrFlnm, "dir name");
        return 0;
    }
    const char* private_dir = sched_get_private_dir();
    const char* filter_dir = sched_get_filter_dir();
    std::string dir = job_dir_of(where, id);
    if (dir.empty() || private_dir == nullptr || filter_dir == nullptr) {
        err_add_error(kErrFlnm, "suffix");
        return 0;
    }
    std::string eraser = join(dir, std::string(id) + "_remote_job_dir_temp_dir.erase");
    if (!put_eraser_file_in_eraser_dir(eraser)) {
        new_dbg_str(kTrace, "Failed in put_eraser_file_in_eraser_dir: %s", err_get_error_msg());
        return 0;
    }
    // The eraser's instance directory is the eraser directory itself: the
    // eraser files waiting in it outlive any one instance.
    if (std::strcmp(id, "active_eraser") != 0 && !gf_remove_recursive(dir.c_str(), 1) &&
        file_exists(dir)) {
        err_add_error(kErrRmFile, dir.c_str());
        return 0;
    }
    err_clear_error_stack();
    std::string job_file = join(private_dir, std::string(id) + location_suffix(where));
    unlink(job_file.c_str());
    if (file_exists(job_file)) {
        err_add_error(kErrRmFile, job_file.c_str());
        return 0;
    }
    if (handle != nullptr && !conf_delete_lock_file(handle)) {
        new_dbg_str(kTrace, "failed to delete the job file's lock file");
    }
    unlink((job_file + ".lock").c_str());
    for (const char* suffix : {".filter", ".fsched"}) {
        std::string filter = join(filter_dir, std::string(id) + suffix);
        unlink(filter.c_str());
        if (file_exists(filter)) {
            err_add_error(kErrRmFile, filter.c_str());
            return 0;
        }
    }
    char* end = nullptr;
    long number = std::strtol(id, &end, 10);
    if (end != id && *end == '\0' && number > 0) release_job_id(number);
    return 1;
}

}  // namespace jobplanner
