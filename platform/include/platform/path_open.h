// Opening a path as a privileged program must: every step is opened from
// the directory before it through a held descriptor, so that nothing can
// be swapped in between a check and the act that follows it, and a
// symbolic link is followed only where no other account could have placed
// or changed it. A trusted link belongs to root (or the trusted account)
// and lies in a directory of root (or that account) that nobody else may
// write, or in a sticky one; any other link met on the way ends the walk
// with ELOOP. System links such as /var/run keep working; a link a plain
// account planted in a folder of its own never leads root elsewhere.
#pragma once

#include <sys/types.h>

#include <string>

namespace vx::platform {

// Opens an absolute path with `flags` for its last step (O_CLOEXEC is
// added). With O_NOFOLLOW in `flags` the last step is never followed, not
// even a trusted link. -1 with errno set: ELOOP for an untrusted link (or
// too many links), EINVAL for a relative or empty path.
int open_path_safely(const std::string& path, int flags, uid_t trusted = 0, mode_t mode = 0);

// Opens the directory that holds the last step of an absolute path
// (O_PATH) and gives that step's name, which is never followed here. -1
// with errno EINVAL when there is no such step ("/", a trailing "." or
// "..").
int open_parent_safely(const std::string& path, std::string* leaf, uid_t trusted = 0);

// Code that root loads or runs must be root's alone: every directory from
// "/" to the file, every link met on the way and the file itself belong to
// root and nobody else may write them. A sticky directory (such as /tmp)
// may be writable by all, since nobody else can rename or replace root's
// entries in it. The path is walked as above, each step checked on the
// descriptor held for it; as nobody but root can change such a path, its
// name may then be handed to dlopen or exec. False with errno: EPERM for a
// step that another account owns or may write, else the walk's own errno
// (ENOENT, ELOOP). A relative path is taken from the current directory,
// which is then checked with it.
bool is_root_owned_path(const std::string& path);

// Whether a program runs closed to the account that starts it: root's
// alone along its whole path (as above), a regular file, and readable by
// nobody but root. A process that runs a program it may not read is not
// dumpable from the exec on (the kernel's rule): no other process of its
// account may trace it, read its memory or take its descriptors
// (pidfd_getfd), and /proc shows its files as root's. A process that runs a
// readable program is open to its account from the exec until it could
// close itself. False with errno set (EACCES for a readable program).
bool is_closed_program(const std::string& path);

// The same check made on the file that is then run: opens an absolute
// path that is a closed program (as above) once, O_PATH, and gives the
// descriptor of the file that was checked, to be executed as it is
// (execveat), so no later look-up of the name can lead elsewhere. -1 with
// errno set as above (EINVAL for a relative path).
int open_closed_program(const std::string& path);

// Whether this process may load or run the file at `path`: always when it
// does not run as root; as root only when is_root_owned_path holds. False
// with errno set.
bool may_take_code_from(const std::string& path);

}  // namespace vx::platform
