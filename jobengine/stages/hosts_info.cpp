// hosts_info.cf: what runs learned of each satellite's platform and version.
// The temporary directory is writable by every account, so each job owner
// keeps a file of its own, "hosts_info.<uid>.cf" beside the installation's
// name, and trusts it only when it is a regular file of that account that
// no one else may write: a file or link another account planted there is
// neither read nor written. The decision to update is taken outside the
// lock; the update is a read-modify-write under the exclusive lock of
// "<file>.lock", so runs updating different satellites keep both.
#include <fcntl.h>
#include <keytables.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/job_keys.h"

namespace jobengine {

namespace {

constexpr int32_t kPlatformKey = 1;
constexpr int32_t kVersionKey = 2;
constexpr int32_t kPlatformWindows = 1;
constexpr int32_t kPlatformUnix = 2;
constexpr int kLockFailure = 0x8209;  // CNF GENERAL "%s %s"

constexpr const char* kEmptyHostsFile = "[_cf_header_]\nversion=2\n";
constexpr mode_t kOwnerMode = 0600;

// The file of the account this job engine runs as.
std::string owner_file(const std::string& installation_name) {
    std::string stem = installation_name;
    std::string extension;
    size_t slash = stem.rfind('/');
    size_t dot = stem.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        extension = stem.substr(dot);
        stem.erase(dot);
    }
    return stem + "." + std::to_string(geteuid()) + extension;
}

// A file this account may trust: its own regular file, writable by no one else.
bool owned_by_me(const struct stat& facts) {
    return S_ISREG(facts.st_mode) && facts.st_uid == geteuid() && (facts.st_mode & 022) == 0;
}

enum class Trust { kOwn, kMissing, kForeign };

// Looks at the file through a descriptor that never follows a link.
Trust trust_of(const std::string& path, struct stat* facts) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? Trust::kMissing : Trust::kForeign;
    bool own = fstat(fd, facts) == 0 && owned_by_me(*facts);
    close(fd);
    return own ? Trust::kOwn : Trust::kForeign;
}

// The name still leads to the file that was checked (a reader opens it by
// name after the check).
bool still_the_same(const std::string& path, const struct stat& checked) {
    struct stat now {};
    return lstat(path.c_str(), &now) == 0 && now.st_dev == checked.st_dev &&
           now.st_ino == checked.st_ino;
}

// Creates the owner's file, never through a link; one already there is
// left for trust_of to judge.
bool create_owner_file(const std::string& path, const char* content) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerMode);
    if (fd < 0) return errno == EEXIST;
    bool ok = fchmod(fd, kOwnerMode) == 0;
    size_t length = strlen(content);
    ok = ok && write(fd, content, length) == static_cast<ssize_t>(length);
    close(fd);
    return ok;
}

// Opens the owner's file for writing; EPERM when it is not the owner's.
int open_own_for_writing(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat facts {};
    if (fd >= 0 && (fstat(fd, &facts) != 0 || !owned_by_me(facts))) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

// Replaces the whole content of the file without replacing the file.
bool write_in_place(const std::string& path, const std::string& text) {
    int fd = open_own_for_writing(path);
    if (fd < 0) {
        err_set_system_error(0);
        return false;
    }
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
              ftruncate(fd, static_cast<off_t>(text.size())) == 0 && fsync(fd) == 0;
    if (!ok) err_set_system_error(0);
    close(fd);
    return ok;
}

struct Section {
    int32_t platform = 0;
    int32_t version = 0;
};

class HostsFile {
  public:
    ~HostsFile() {
        if (handle_) conf_free_handle(&handle_);
    }
    bool read(const std::string& path, const std::string& node, bool own_lock) {
        return conf_allocate_handle(&handle_) &&
               conf_set_section(handle_, node.c_str(), keytables_get_host_section_table(),
                                keytables_get_host_section_number()) &&
               (!own_lock || conf_set_lock_use_on_handle(handle_, 1)) &&
               conf_read_file_to_handle(handle_, path.c_str());
    }
    bool get(const std::string& node, Section* section) {
        return conf_get_int_field_by_section(handle_, node.c_str(), kPlatformKey,
                                             &section->platform) &&
               conf_get_int_field_by_section(handle_, node.c_str(), kVersionKey, &section->version);
    }
    bool set(const std::string& node, const Section& section, const std::string& path) {
        return conf_set_int_field_by_section(handle_, node.c_str(), kPlatformKey,
                                             section.platform) &&
               conf_set_int_field_by_section(handle_, node.c_str(), kVersionKey, section.version) &&
               rewrite_in_place(path);
    }

  private:
    // The file lies in the shared temporary directory: the new text is
    // rendered in the job's own directory and copied over the owner's file,
    // under the exclusive lock that every reader of the file waits for.
    bool rewrite_in_place(const std::string& path) {
        std::string rendered = std::string(get_local_job_dir()) + "/hosts_info.cf.new";
        std::string text;
        bool ok = conf_write(handle_, rendered.c_str()) && read_whole(rendered, &text);
        unlink(rendered.c_str());
        return ok && write_in_place(path, text);
    }
    static bool read_whole(const std::string& path, std::string* text) {
        FILE* file = fopen(path.c_str(), "rbe");
        if (!file) {
            err_set_system_error(0);
            return false;
        }
        char block[4096];
        size_t count;
        while ((count = fread(block, 1, sizeof block, file)) > 0) text->append(block, count);
        bool ok = !ferror(file);
        fclose(file);
        return ok;
    }

    conf_handle* handle_ = nullptr;
};

FILE* open_lock_file(const std::string& lock_path) {
    if (!create_owner_file(lock_path, "")) {
        err_set_error(ERR_SYS_ERRMSG, get_system_error_message(errno, SYSMSG_CRT));
        err_add_error(kLockFailure, "failed to create lock file", lock_path.c_str());
        return nullptr;
    }
    int fd = open(lock_path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    struct stat facts {};
    if (fd >= 0 && (fstat(fd, &facts) != 0 || !owned_by_me(facts))) {
        close(fd);
        fd = -1;
        errno = EPERM;
    }
    FILE* lock = fd >= 0 ? fdopen(fd, "r+") : nullptr;
    if (!lock) {
        if (fd >= 0) close(fd);
        err_set_error(ERR_SYS_ERRMSG, get_system_error_message(errno, SYSMSG_CRT));
        err_add_error(kLockFailure, "failed to create lock file", lock_path.c_str());
    }
    return lock;
}

bool update_under_lock(const std::string& path, const std::string& node, const Section& now) {
    FILE* lock = open_lock_file(path + ".lock");
    if (!lock) return false;
    if (!gf_lock_wait_file(lock, 1)) {
        fclose(lock);
        return false;
    }
    bool written = false;
    {
        HostsFile file;
        written = file.read(path, node, false) && file.set(node, now, path);
    }
    if (!written) {
        // A file left unreadable (a crash in the middle of a write) only
        // loses what runs learned: start it afresh rather than fail every job.
        core_debug_printf("update_hosts_info_file : <%s> unreadable, started afresh <%s>\n",
                          path.c_str(), error_text().c_str());
        err_clear_error_stack();
        HostsFile file;
        written = write_in_place(path, kEmptyHostsFile) && file.read(path, node, false) &&
                  file.set(node, now, path);
    }
    if (!written)
        core_debug_printf("update_hosts_info_file : update failed <%s>\n", error_text().c_str());
    gf_unlock_wait_file(lock);
    fclose(lock);
    return written;
}

Section current_facts(conf_handle* job) {
    Section now;
    now.platform = is_remote_unix(job) ? kPlatformUnix : kPlatformWindows;
    now.version = static_cast<int32_t>(std::lround(get_remote_version(job) * 1000));
    return now;
}

}  // namespace

}  // namespace jobengine

extern "C" {

int update_hosts_info_file(conf_handle* job) {
    const char* file_name = keytables_get_hosts_info_file_name();
    const char* node = get_remote_node_name(job);
    if (!file_name || !node) return 0;
    std::string path = jobengine::owner_file(file_name);
    if (!jobengine::create_owner_file(path, jobengine::kEmptyHostsFile)) {
        err_set_system_error(0);
        return 0;
    }
    struct stat facts {};
    if (jobengine::trust_of(path, &facts) != jobengine::Trust::kOwn) {
        // Planted by another account: what this run learned is not kept,
        // and the job goes on.
        core_report_line("Remote hosts information not recorded: <%s> is not this account's\n",
                         path.c_str());
        return 1;
    }
    jobengine::Section recorded, now = jobengine::current_facts(job);
    {
        jobengine::HostsFile file;
        if (!file.read(path, node, true) || !file.get(node, &recorded)) {
            core_debug_printf("update_hosts_info_file : cannot read <%s>\n", path.c_str());
            err_clear_error_stack();
            return jobengine::update_under_lock(path, node, now) ? 1 : 0;
        }
    }
    if (recorded.platform == now.platform && recorded.version == now.version &&
        jobengine::still_the_same(path, facts)) {
        core_debug_printf("update_hosts_info_file: all data exists in hosts, not updating\n");
        return 1;
    }
    return jobengine::update_under_lock(path, node, now) ? 1 : 0;
}

int should_not_try_zlane_get_remote_info(conf_handle* job) {
    const char* file_name = keytables_get_hosts_info_file_name();
    const char* node = get_remote_node_name(job);
    if (!file_name || !node) return 0;
    std::string path = jobengine::owner_file(file_name);
    struct stat facts {};
    if (jobengine::trust_of(path, &facts) != jobengine::Trust::kOwn) return 0;
    jobengine::HostsFile file;
    jobengine::Section recorded;
    if (!file.read(path, node, true) || !file.get(node, &recorded) ||
        !jobengine::still_the_same(path, facts)) {
        err_clear_error_stack();
        return 0;
    }
    return recorded.version > 2002 ? 1 : 0;
}

}  // extern "C"
