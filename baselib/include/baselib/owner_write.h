// The kernel sets or removes a "user." extended attribute only with write
// permission on the item, its owner's included: an item whose mode takes
// write from its owner gets it back for the change, when the process owns
// the item. The caller gives the item its real mode afterwards. C++ only:
// not part of baselib.h.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vx {

// Runs `change` (0 or -1 with errno, as the system's calls) on the item
// that `self` names without a link on the way (the "/proc/self/fd/N" name
// of its O_PATH descriptor); refused for want of write on a file or
// directory the process owns, it gives the owner write and runs it once
// more. True when the change was made; otherwise errno tells why.
template <typename Change>
bool change_with_owner_write(const char* self, Change change) {
    if (change() == 0) return true;
    if (errno != EACCES) return false;
    struct stat facts {};
    if (::stat(self, &facts) != 0 || facts.st_uid != ::geteuid() || (facts.st_mode & S_IWUSR) ||
        !(S_ISREG(facts.st_mode) || S_ISDIR(facts.st_mode)) ||
        ::chmod(self, (facts.st_mode & 07777) | S_IWUSR) != 0) {
        errno = EACCES;
        return false;
    }
    return change() == 0;
}

}  // namespace vx
