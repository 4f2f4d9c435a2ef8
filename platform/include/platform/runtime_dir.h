// The runtime directory: per-boot files of the platform layers and named
// objects (mutexes, events, pid files, volatile registry keys) that root
// services and jobs running as their owners share.
//
// Which directory: VX_RUNTIME_DIR when set; else the system runtime
// directory /run/vantorix, for root always (created 0755) and for every
// other user when it exists as root's own (0755); else, for unprivileged
// runs on a machine without it, the per-user directory
// $XDG_RUNTIME_DIR/vantorix or /tmp/vantorix-<uid> (created 0700).
//
// Objects only their creator's account opens live in the directory itself,
// mode 0600 (an unprivileged caller in root's directory keeps them in
// shared/ instead, where it may create). Objects other accounts must open
// live in its "shared" subdirectory (1777). Every object is opened without
// following links and accepted only when owned by root or by the opener, so
// another account can plant nothing that is then used. Objects are opened
// as the process, never as a user the calling thread impersonates.
#pragma once

#include <sys/types.h>

#include <string>

namespace vx::platform {

inline constexpr const char* kSystemRuntimeDir = "/run/vantorix";

// The facts the choice of directory depends on.
struct RuntimeChoice {
    const char* override_dir = nullptr;  // VX_RUNTIME_DIR
    const char* system_dir = kSystemRuntimeDir;
    const char* xdg_dir = nullptr;  // XDG_RUNTIME_DIR
    uid_t euid = 0;
};
std::string choose_runtime_directory(const RuntimeChoice& choice);

std::string runtime_directory();
// Creates the directory when missing and checks that it is a real
// directory owned by root or the caller that no one else may write; false
// with errno set otherwise.
bool ensure_runtime_directory(std::string* path);
// The same for its "shared" subdirectory (sticky, writable by all), made by
// the runtime directory's owner.
bool ensure_shared_runtime_directory(std::string* path);

enum class Sharing { kPrivate, kShared };
enum class ObjectKind { kFile, kFifo };

// The directory objects of that sharing live in (not made), and the same
// made when missing.
std::string runtime_object_directory(Sharing sharing);
bool ensure_runtime_object_directory(Sharing sharing, std::string* path);
// Where the object `name` (a plain file name) lives.
std::string runtime_object_path(const std::string& name, Sharing sharing);
// Opens an existing object for reading, accepted like open_runtime_object
// accepts one; -1 with errno set.
int open_existing_runtime_object(const std::string& name, Sharing sharing, ObjectKind kind);
// Opens the object, creating it when missing: kPrivate ones with mode 0600,
// kShared ones with `shared_mode` (past the umask). `flags` are the access
// flags (O_RDWR, O_NONBLOCK ...). -1 with errno set; EPERM for an object
// planted by another account or of the wrong kind.
int open_runtime_object(const std::string& name, Sharing sharing, ObjectKind kind, int flags,
                        mode_t shared_mode = 0666);

}  // namespace vx::platform
