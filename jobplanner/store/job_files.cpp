// A job's files in the store: names, location, directory, lock, command
// file, owner credentials, eraser file and removal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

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
constexpr int32_t kEraserPurgeTime = 10;
constexpr int32_t kEraserUniqueFileName = 18;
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

// A new file beneath the eraser directory: never through a link and never
// over a file that is there already (an earlier hand-over of the same
// file, which stands).
bool copy_into_eraser_dir(const std::string& leaf, const char* text, int length) {
    int dir_fd = open_eraser_dir();
    if (dir_fd < 0) return false;
    int fd =
        openat(dir_fd, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        close(dir_fd);
        new_dbg_str(kTrace, "eraser file <%s> is in the eraser directory already", leaf.c_str());
        return true;
    }
    bool ok = fd >= 0 && write(fd, text, static_cast<size_t>(length)) == length && fsync(fd) == 0;
    if (!ok) {
        system_error();
        if (fd >= 0) unlinkat(dir_fd, leaf.c_str(), 0);
    }
    if (fd >= 0) close(fd);
    close(dir_fd);
    return ok;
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

int get_job_location(const char* id, char** location) {
    *location = nullptr;
    char* file = get_private_file_name(id);
    if (file == nullptr) {
        err_add_error(kErrNoJob, id != nullptr ? id : "");
        return 0;
    }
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
    bool updated = conf_set_int_field_by_const(handle.get(), kEraserPurgeTime,
                                               static_cast<int32_t>(std::time(nullptr)));
    if (updated) {
        ActingAs acting(owner);
        updated = acting.ok() && conf_write(handle.get(), eraser_file.c_str());
    }
    if (!updated) new_dbg_str(kTrace, "Failed to update eraser file");
    char* target = nullptr;
    std::string name;
    if (!conf_get_string_field_by_const(handle.get(), kEraserUniqueFileName, &target)) {
        new_dbg_str(kTrace, "failed to move eraser file to eraser dir, error is <%s>",
                    err_get_error_msg());
        return 0;
    }
    if (target == nullptr || !eraser_dir_leaf(target, &name)) {
        // The name comes from the job's own file: a copy elsewhere would let
        // the owner make root write where it likes. The file stays with the job.
        new_dbg_str(kTrace, "eraser file target <%s> is no name in the eraser directory: ignored",
                    target != nullptr ? target : "");
        return 1;
    }
    char* rendered = nullptr;
    int length = 0;
    bool ok = conf_write_buffer(handle.get(), &rendered, &length) &&
              copy_into_eraser_dir(name, rendered, length > 0 ? length - 1 : 0);
    conf_free_buffer(&rendered);
    if (!ok) {
        new_dbg_str(kTrace, "failed to move eraser file to eraser dir, error is <%s>",
                    err_get_error_msg());
    }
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
