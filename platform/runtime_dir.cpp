// Where the platform layers keep their per-boot files, and how named
// objects there are opened.
#include "platform/runtime_dir.h"

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fd.h"

namespace vx::platform {

namespace {

constexpr const char* kSharedName = "/shared";

// A directory nobody but its owner may change, owned by root or by `uid`.
bool trusted_directory(const struct stat& facts, uid_t uid) {
    return S_ISDIR(facts.st_mode) && (facts.st_uid == 0 || facts.st_uid == uid) &&
           (facts.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool usable_system_directory(const char* path) {
    struct stat facts {};
    return path != nullptr && lstat(path, &facts) == 0 && S_ISDIR(facts.st_mode) &&
           facts.st_uid == 0 && (facts.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool set(const char* text) {
    return text != nullptr && *text != '\0';
}

// The thread acts as the process while it opens an object: an object made
// while impersonating would belong to the user, and one opened so would be
// checked against the wrong account.
class ProcessIdentity {
  public:
    ProcessIdentity()
        : uid_(static_cast<uid_t>(setfsuid(geteuid()))),
          gid_(static_cast<gid_t>(setfsgid(getegid()))) {}
    ~ProcessIdentity() {
        setfsgid(gid_);
        setfsuid(uid_);
    }
    ProcessIdentity(const ProcessIdentity&) = delete;
    ProcessIdentity& operator=(const ProcessIdentity&) = delete;

  private:
    uid_t uid_;
    gid_t gid_;
};

// Made under a name of its own, given its mode and then renamed into
// place, so that a process that finds the directory never finds it with
// the umask's mode instead of its own.
bool make_directory(const std::string& path, mode_t mode) {
    struct stat facts {};
    if (lstat(path.c_str(), &facts) == 0) return true;
    std::string temp = path + ".XXXXXX";
    if (mkdtemp(temp.data()) == nullptr) return false;
    // Never over a directory another process made meanwhile: a plain rename
    // replaces it while it is still empty, and that process's next file in
    // it would then fail (a file is not made in a removed directory).
    if (chmod(temp.c_str(), mode) == 0 &&
        renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    int error = errno;
    rmdir(temp.c_str());
    // Another process made it first.
    if (error == EEXIST || error == ENOTEMPTY) return true;
    errno = error;
    return false;
}

bool accepted(int fd, ObjectKind kind) {
    struct stat facts {};
    if (fstat(fd, &facts) != 0) return false;
    bool right_kind = kind == ObjectKind::kFifo ? S_ISFIFO(facts.st_mode) : S_ISREG(facts.st_mode);
    if (right_kind && (facts.st_uid == 0 || facts.st_uid == geteuid())) return true;
    errno = EPERM;
    return false;
}

// Private objects stay in the directory itself where the caller may make
// them there; an unprivileged caller in root's directory cannot.
bool private_in_shared(const std::string& runtime) {
    struct stat facts {};
    return geteuid() != 0 && lstat(runtime.c_str(), &facts) == 0 && facts.st_uid != geteuid();
}

}  // namespace

std::string choose_runtime_directory(const RuntimeChoice& choice) {
    if (set(choice.override_dir)) return choice.override_dir;
    if (choice.euid == 0 || usable_system_directory(choice.system_dir)) return choice.system_dir;
    if (set(choice.xdg_dir)) return std::string(choice.xdg_dir) + "/vantorix";
    return "/tmp/vantorix-" + std::to_string(choice.euid);
}

std::string runtime_directory() {
    RuntimeChoice choice;
    choice.override_dir = std::getenv("VX_RUNTIME_DIR");
    choice.xdg_dir = std::getenv("XDG_RUNTIME_DIR");
    choice.euid = geteuid();
    return choose_runtime_directory(choice);
}

bool ensure_runtime_directory(std::string* path) {
    ProcessIdentity as_process;
    std::string dir = runtime_directory();
    // Root's directory is read by everyone's jobs; a user's only by them.
    if (!make_directory(dir, geteuid() == 0 ? 0755 : 0700)) return false;
    struct stat facts {};
    if (lstat(dir.c_str(), &facts) != 0) return false;
    if (!trusted_directory(facts, geteuid())) {
        errno = EPERM;
        return false;
    }
    // Root's directory is reached by every account (one made 0700 by an
    // earlier version is opened up); its owner makes the shared part at once,
    // so that other accounts find it from the first.
    if (geteuid() == 0 && facts.st_uid == 0 && (facts.st_mode & 07777) != 0755 &&
        chmod(dir.c_str(), 0755) != 0) {
        return false;
    }
    if (facts.st_uid == geteuid() && !make_directory(dir + kSharedName, 01777)) return false;
    if (path != nullptr) *path = dir;
    return true;
}

bool ensure_shared_runtime_directory(std::string* path) {
    std::string runtime;
    if (!ensure_runtime_directory(&runtime)) return false;
    ProcessIdentity as_process;
    std::string dir = runtime + kSharedName;
    struct stat owner {};
    if (lstat(runtime.c_str(), &owner) != 0) return false;
    if (owner.st_uid == geteuid() && !make_directory(dir, 01777)) return false;
    struct stat facts {};
    if (lstat(dir.c_str(), &facts) != 0) return false;
    if (!S_ISDIR(facts.st_mode) || facts.st_uid != owner.st_uid || (facts.st_mode & S_ISVTX) == 0) {
        errno = EPERM;
        return false;
    }
    if (path != nullptr) *path = dir;
    return true;
}

std::string runtime_object_directory(Sharing sharing) {
    std::string runtime = runtime_directory();
    bool in_shared = sharing == Sharing::kShared || private_in_shared(runtime);
    return in_shared ? runtime + kSharedName : runtime;
}

bool ensure_runtime_object_directory(Sharing sharing, std::string* path) {
    std::string runtime;
    if (!ensure_runtime_directory(&runtime)) return false;
    if (sharing == Sharing::kPrivate && !private_in_shared(runtime)) {
        if (path != nullptr) *path = runtime;
        return true;
    }
    return ensure_shared_runtime_directory(path);
}

std::string runtime_object_path(const std::string& name, Sharing sharing) {
    return runtime_object_directory(sharing) + "/" + name;
}

int open_existing_runtime_object(const std::string& name, Sharing sharing, ObjectKind kind) {
    ProcessIdentity as_process;
    UniqueFd fd(open(runtime_object_path(name, sharing).c_str(),
                     O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid() || !accepted(fd.get(), kind)) return -1;
    return fd.release();
}

int open_runtime_object(const std::string& name, Sharing sharing, ObjectKind kind, int flags,
                        mode_t shared_mode) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        errno = EINVAL;
        return -1;
    }
    std::string directory;
    if (!ensure_runtime_object_directory(sharing, &directory)) return -1;
    ProcessIdentity as_process;
    std::string path = directory + "/" + name;
    mode_t mode = sharing == Sharing::kShared ? shared_mode : 0600;
    bool made = false;
    UniqueFd fd;
    if (kind == ObjectKind::kFifo) {
        made = mkfifo(path.c_str(), mode) == 0;
        if (!made && errno != EEXIST) return -1;
        fd.reset(open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
    } else {
        fd.reset(open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        made = fd.valid();
        if (!made && errno == EEXIST) fd.reset(open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!fd.valid()) return -1;
    if (!accepted(fd.get(), kind)) return -1;
    if (made) fchmod(fd.get(), mode);
    return fd.release();
}

}  // namespace vx::platform
