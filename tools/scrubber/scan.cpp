// One scan of the eraser directory.
#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "eraser.h"
#include "keytables.h"
#include "plantables.h"
#include "text.h"

namespace scrubber {

namespace {

constexpr int kErrDelete = 0x170B;  // "error deleting file <%s>"
// An erase file is a few lines.
constexpr off_t kEraseFileLimit = 1 << 20;

bool ends_with(const std::string& name, const char* tail) {
    size_t length = strlen(tail);
    return name.size() >= length && name.compare(name.size() - length, length, tail) == 0;
}

// The erase files and their lock files, in name order.
bool list_erase_files(const std::string& dir, std::vector<std::string>* names) {
    DIR* stream = opendir(dir.c_str());
    if (!stream) {
        err_set_system_error(0);
        return false;
    }
    while (dirent* entry = readdir(stream)) {
        std::string name = entry->d_name;
        if (ends_with(name, ".erase") || ends_with(name, ".erase.lock")) names->push_back(name);
    }
    closedir(stream);
    std::sort(names->begin(), names->end());
    return true;
}

// A lock file whose erase file is gone is left over, unless someone holds
// it: a writer that has made its lock but not yet renamed its file in.
void remove_orphan_lock(const std::string& lock) {
    std::string guarded = lock.substr(0, lock.size() - strlen(".lock"));
    if (gf_file_exist_no_error(guarded.c_str())) return;
    int fd = open(lock.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    if (gf_nt_lock_plain_file(lock.c_str(), fd, 1, 0, 0) &&
        !gf_file_exist_no_error(guarded.c_str())) {
        new_dbg_str(kDebug, "removing the orphan lock file <%s>\n", lock.c_str());
        unlink(lock.c_str());
    }
    close(fd);  // releases the lock
    err_clear_error_stack();
}

bool due(conf_handle* handle) {
    int32_t auto_erase = 0, purge_time = 0;
    conf_get_bool_field_by_const(handle, kAutoErase, &auto_erase);
    if (auto_erase) return true;
    return conf_get_int_field_by_const(handle, kPurgeTime, &purge_time) &&
           time(nullptr) >= static_cast<time_t>(purge_time);
}

// With AutoErase the data waits for its job's end; a scheduler that cannot
// be asked keeps it waiting too.
bool job_still_there(conf_handle* handle) {
    int32_t auto_erase = 0;
    if (!conf_get_bool_field_by_const(handle, kAutoErase, &auto_erase) || !auto_erase) return false;
    std::string job_id;
    read_text(handle, kJobId, &job_id);
    sa_session* session = nullptr;
    char* error_text = nullptr;
    if (!sa_allocate_handle(&session, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, 0, 0, 0,
                            nullptr, nullptr, nullptr, &error_text)) {
        new_dbg_str(kDebug, "cannot ask the scheduler about <%s>: %s\n", job_id.c_str(),
                    error_text ? error_text : err_get_error_msg());
        if (error_text) sa_free(&error_text);
        return true;
    }
    int32_t exists = 1;
    if (!sa_job_exists(session, job_id.c_str(), &exists)) exists = 1;
    sa_free_handle(&session);
    return exists != 0;
}

class FileHandle {
  public:
    ~FileHandle() {
        if (handle_) conf_free_handle(&handle_);
    }
    // Every account writes into the eraser directory: the name is opened
    // in the directory held, never through a link and never waiting on a
    // pipe, and only a regular file of a sensible size is read.
    bool read(int dir_fd, const std::string& name) {
        int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat facts {};
        std::string content;
        bool ok = fd >= 0 && fstat(fd, &facts) == 0;
        if (ok && (!S_ISREG(facts.st_mode) || facts.st_size > kEraseFileLimit)) {
            errno = S_ISREG(facts.st_mode) ? EFBIG : EPERM;
            ok = false;
        }
        char chunk[4096];
        ssize_t got = 0;
        while (ok && (got = ::read(fd, chunk, sizeof chunk)) > 0 &&
               content.size() <= static_cast<size_t>(kEraseFileLimit))
            content.append(chunk, static_cast<size_t>(got));
        ok = ok && got >= 0;
        if (!ok) err_set_system_error(0);
        if (fd >= 0) close(fd);
        ok = ok && conf_allocate_handle(&handle_) &&
             conf_set_table(handle_, GetEraserTable(), GetEraserNum()) &&
             conf_read_buffer_to_handle(handle_, content.c_str());
        explicit_bzero(content.data(), content.size());  // the owner's password
        return ok;
    }
    conf_handle* get() const { return handle_; }

  private:
    conf_handle* handle_ = nullptr;
};

}  // namespace

bool read_text(conf_handle* handle, int32_t key, std::string* value) {
    char* text = nullptr;
    if (!conf_get_string_field_by_const(handle, key, &text)) return false;
    *value = text ? text : "";
    return true;
}

bool scan(Eraser* eraser) {
    err_clear_error_stack();
    if (!cv_net_init()) return false;
    const char* eraser_dir = keytables_get_eraser_dir();
    std::vector<std::string> names;
    if (!eraser_dir || !list_erase_files(eraser_dir, &names)) return false;
    int dir_fd = open(eraser_dir, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir_fd < 0) {
        err_set_system_error(0);
        return false;
    }
    struct DirCloser {
        int fd;
        ~DirCloser() { close(fd); }
    } closer{dir_fd};
    if (names.empty()) return true;  // nothing to erase, nothing to report
    Report& report = eraser->report;
    report.line("Searching for expired data\n");
    report.space();
    bool any_handled = false;
    for (const std::string& name : names) {
        err_clear_error_stack();
        std::string path = vxtools::join_path(eraser_dir, name);
        if (name.size() > 5 && ends_with(name, ".lock")) {
            remove_orphan_lock(path);
            continue;
        }
        // Job owners write into this directory, so one file that cannot be
        // read must not keep every other owner's data from being erased.
        FileHandle handle;
        if (!handle.read(dir_fd, name)) {
            report.line("Failed to read erase file %s\n%s\n", path.c_str(), err_get_error_msg());
            report.line("Continuing to search for expired data\n");
            report.space();
            continue;
        }
        if (!due(handle.get()) || job_still_there(handle.get())) continue;
        any_handled = true;
        EraseFile file;
        file.path = path;
        file.handle = handle.get();
        if (!handle_erase_file(eraser, &file)) {
            report.line("Failed to handle erase file %s\n%s\n", path.c_str(), err_get_error_msg());
            report.line("Continuing to search for expired data\n");
            report.space();
            continue;
        }
        if (!file.keep && !gf_delete_plain_file(path.c_str())) {
            err_add_error(kErrDelete, path.c_str());
            return false;
        }
    }
    if (!any_handled) {
        report.line("No data is expired\n");
        report.space();
    }
    return true;
}

}  // namespace scrubber
