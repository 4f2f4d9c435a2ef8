// Trace files named by settings. A root program's settings may come from
// an administrator who is not root, so the setting picks a name in the
// logs folder and never a place: whatever the value says, nothing outside
// that folder is created or emptied, and nothing in it is followed. A
// trace names accounts and hosts: a new one is its maker's alone (0600).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "baselib/uid.h"
#include "platform/fd.h"
#include "platform/path_open.h"

namespace {

using vx::platform::UniqueFd;

// The last name element of a path, or "" when it has none to give.
std::string last_element(const char* value) {
    if (value == nullptr) return {};
    std::string text = value;
    size_t separator = text.find_last_of("/\\");
    std::string name = separator == std::string::npos ? text : text.substr(separator + 1);
    if (name == "." || name == "..") return {};
    return name;
}

bool refuse(const std::string& what, int error) {
    errno = error;
    err_add_system_error(0);
    err_add_error(ERR_GEN_GENERAL, what.c_str());
    return false;
}

// Only root or this process may have made or may change what the folder
// holds.
bool folder_is_private(int folder, const std::string& dir) {
    struct stat facts {};
    if (fstat(folder, &facts) != 0) return refuse("trace folder <" + dir + "> not read", errno);
    if ((facts.st_uid == 0 || facts.st_uid == geteuid()) && (facts.st_mode & 022) == 0) return true;
    return refuse("trace folder <" + dir + "> may be written by another account", EPERM);
}

// A file that is this process's own and has no other name may be emptied.
bool file_is_own(int fd, const std::string& name) {
    struct stat facts {};
    if (fstat(fd, &facts) != 0) return refuse("trace file <" + name + "> not read", errno);
    if (S_ISREG(facts.st_mode) && facts.st_uid == geteuid() && facts.st_nlink == 1) return true;
    return refuse("trace file <" + name + "> is no regular file of this process's own", EPERM);
}

}  // namespace

FILE* dbg_open_trace_file(const char* dir, const char* setting, const char* fallback, int append) {
    std::string name = last_element(setting);
    if (name.empty()) name = last_element(fallback);
    if (dir == nullptr || *dir == '\0' || name.empty()) {
        err_add_error(ERR_GEN_PARAMS, "dbg_open_trace_file", name.empty() ? "setting" : "dir");
        return nullptr;
    }
    UniqueFd folder(vx::platform::open_path_safely(dir, O_RDONLY | O_DIRECTORY));
    if (!folder.valid()) {
        err_add_system_error(0);
        err_add_error(ERR_GEN_ERROPEN, dir);
        return nullptr;
    }
    if (!folder_is_private(folder.get(), dir)) return nullptr;
    // O_NONBLOCK: a FIFO in the file's place must not hold the caller.
    UniqueFd fd(openat(folder.get(), name.c_str(),
                       O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
    std::string path = std::string(dir) + "/" + name;
    if (!fd.valid()) {
        err_add_system_error(0);
        err_add_error(ERR_GEN_ERROPEN, path.c_str());
        return nullptr;
    }
    if (!file_is_own(fd.get(), path)) return nullptr;
    if ((!append && ftruncate(fd.get(), 0) != 0) ||
        fcntl(fd.get(), F_SETFL, append ? O_APPEND : 0) != 0) {
        err_add_system_error(0);
        err_add_error(ERR_GEN_ERRWRITE, path.c_str());
        return nullptr;
    }
    FILE* stream = fdopen(fd.get(), append ? "a" : "w");
    if (stream == nullptr) {
        err_add_system_error(0);
        err_add_error(ERR_GEN_ERROPEN, path.c_str());
        return nullptr;
    }
    fd.release();
    return stream;
}
