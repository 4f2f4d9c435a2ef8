// Attachment files: streams and temporary names come from the file layer;
// names on the target are resolved beneath a base directory through openat2
// (or a walk without symbolic links where the kernel has no openat2).
#include "cv_messages_files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "baselib/errors.h"
#include "baselib/gen_files.h"
#include "baselib/net_messages.h"
#include "baselib/path_names.h"
#include "platform/fd.h"

namespace vx::cvm {

namespace {

int fail_with(int error, int code, const std::string& name) {
    errno = error;
    err_set_system_error(0);
    err_add_error(code, name.c_str());
    return 0;
}

// Names a peer may not use beneath a base directory: absolute names and
// any ".." element. The name is written on this host, so it is read in the
// Unix form: "x\..\y" and "C:x" are names of one element.
bool outside_base(const std::string& name) {
    using vx::names::Form;
    return name.empty() || vx::names::is_absolute(name, Form::kUnix) ||
           vx::names::climbs(name, Form::kUnix);
}

int open_beneath_by_walk(int base_fd, const std::string& path) {
    int current = ::fcntl(base_fd, F_DUPFD_CLOEXEC, 0);
    for (std::string_view element : vx::names::elements(path, vx::names::Form::kUnix)) {
        if (current < 0) break;
        if (element.empty() || element == ".") continue;
        std::string part(element);
        int next = ::openat(current, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int error = errno;
        ::close(current);
        errno = error;
        current = next;
    }
    return current;
}

int open_beneath(const char* base_dir, const std::string& parent) {
    int base_fd = ::open(base_dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (base_fd < 0) return -1;
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    int fd = static_cast<int>(::syscall(SYS_openat2, base_fd, parent.c_str(), &how, sizeof how));
    if (fd < 0 && errno == ENOSYS) fd = open_beneath_by_walk(base_fd, parent);
    int error = errno;
    ::close(base_fd);
    errno = error;
    return fd;
}

}  // namespace

FILE* open_attachment_source(const std::string& name, uint32_t mode) {
    if (!gf_file_exist_no_error(name.c_str())) {
        err_clear_error_stack();
        err_add_text_error("cvm_send_att - file does not exist !!!!\n");
        err_add_error(CVM_ERR_ATTOPEN, name.c_str());
        return nullptr;
    }
    FILE* stream = gf_noninherit_wfopen(name.c_str(), mode == 0 ? "r" : "rb");
    if (stream == nullptr) fail_with(errno, CVM_ERR_ATTOPEN, name);
    return stream;
}

bool ReceivedFile::resolve(const char* base_dir, const std::string& name) {
    discard();
    close_dir();
    named_ = true;
    local_name_ = name;
    if (base_dir != nullptr && outside_base(name)) {
        err_set_error(ERR_GEN_GENERAL, "name outside the receiving directory");
        err_add_error(CVM_ERR_ATTCRE, name.c_str());
        return false;
    }
    using vx::names::Form;
    std::string parent(vx::names::parent_of(name, Form::kUnix));
    if (parent.empty()) parent = ".";
    leaf_ = vx::names::last_element(name, Form::kUnix);
    if (leaf_.empty() || leaf_ == "." || leaf_ == "..")
        return fail_with(EISDIR, CVM_ERR_ATTCRE, name);
    dir_fd_ = base_dir != nullptr ? open_beneath(base_dir, parent)
                                  : ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd_ < 0) return fail_with(errno, CVM_ERR_ATTCRE, name);
    return true;
}

int ReceivedFile::stat_target(struct stat* facts) {
    if (::fstatat(dir_fd_, leaf_.c_str(), facts, AT_SYMLINK_NOFOLLOW) == 0) return 1;
    if (errno == ENOENT) return 0;
    fail_with(errno, CVM_ERR_ATTOPEN, local_name_);
    return -1;
}

// The new data keeps the replaced file's access bits; a new file gets 0666
// less the umask. The temporary has them before the first byte arrives.
bool ReceivedFile::create_beside() {
    struct stat facts {};
    bool replaces = ::fstatat(dir_fd_, leaf_.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISREG(facts.st_mode);
    vx::platform::RewriteFacts wanted;
    wanted.keep_replaced = false;
    wanted.mode = replaces ? static_cast<int>(facts.st_mode & 0777)
                           : static_cast<int>(0666 & ~vx::platform::current_umask());
    if (!rewrite_.open_at(dir_fd_, leaf_, wanted)) {
        return fail_with(errno, CVM_ERR_ATTCRE, local_name_);
    }
    fd_ = rewrite_.fd();
    pending_ = true;
    return true;
}

bool ReceivedFile::create_temp(const char* directory) {
    discard();
    close_dir();
    named_ = false;
    if (directory != nullptr && *directory == '\0') directory = nullptr;
    std::string name(directory != nullptr ? std::strlen(directory) + 257 : 256, '\0');
    if (!gf_create_temp(directory, "cvm", name.data(), static_cast<int>(name.size()))) return false;
    local_name_ = name.c_str();
    pending_ = true;  // the file exists from here on
    // It was just made empty and the caller's own (0600), so no O_TRUNC:
    // ext4 flushes a file truncated to nothing when it is closed, which
    // made every received attachment a write to the disk at once.
    fd_ = ::open(local_name_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) {
        err_set_system_error(0);
        discard();
        return false;
    }
    return true;
}

bool ReceivedFile::write(const unsigned char* data, size_t size) {
    if (vx::platform::write_all(fd_, data, size)) return true;
    return fail_with(errno, CVM_ERR_ATTWR, local_name_);
}

// A named target is flushed, renamed over and its directory flushed, so a
// power loss leaves the old file or the whole new one.
bool ReceivedFile::commit() {
    if (named_) {
        fd_ = -1;
        pending_ = false;
        if (!rewrite_.commit()) return fail_with(errno, CVM_ERR_ATTCRE, local_name_);
        return true;
    }
    int closed = ::close(fd_);
    int error = errno;
    fd_ = -1;
    if (closed < 0) {
        discard();
        return fail_with(error, CVM_ERR_ATTWR, local_name_);
    }
    pending_ = false;
    return true;
}

void ReceivedFile::discard() {
    if (named_) {
        rewrite_.abandon();
        fd_ = -1;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (pending_ && !named_) ::unlink(local_name_.c_str());
    pending_ = false;
}

void ReceivedFile::close_dir() {
    if (dir_fd_ >= 0) ::close(dir_fd_);
    dir_fd_ = -1;
}

}  // namespace vx::cvm
