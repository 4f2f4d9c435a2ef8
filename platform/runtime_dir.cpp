// Where the platform layers keep their per-boot files.
#include "platform/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace vx::platform {

std::string runtime_directory() {
    if (const char* dir = std::getenv("VX_RUNTIME_DIR"); dir != nullptr && *dir != '\0') return dir;
    if (geteuid() == 0) return "/run/vantorix";
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg != '\0') {
        return std::string(xdg) + "/vantorix";
    }
    return "/tmp/vantorix-" + std::to_string(geteuid());
}

bool ensure_runtime_directory(std::string* path) {
    std::string dir = runtime_directory();
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    if (lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        errno = EPERM;
        return false;
    }
    if (path != nullptr) *path = dir;
    return true;
}

}  // namespace vx::platform
