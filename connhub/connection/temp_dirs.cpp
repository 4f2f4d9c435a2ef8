#include "connection/temp_dirs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "baselib.h"
#include "connect/identity.h"
#include "connection/protocol.h"
#include "installation.h"

namespace connhub {

std::string normalize_path(const std::string& path) {
    if (path.empty() || path[0] != '/') return {};
    std::vector<std::string> parts;
    size_t at = 0;
    while (at < path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(at, end - at);
        if (part == "..") return {};
        if (!part.empty() && part != ".") parts.push_back(part);
        at = end + 1;
    }
    std::string normal;
    for (const std::string& part : parts) normal += "/" + part;
    return normal.empty() ? "/" : normal;
}

bool is_strictly_below(const std::string& base, const std::string& name) {
    std::string root = normalize_path(base);
    std::string inner = normalize_path(name);
    if (root.empty() || inner.empty()) return false;
    std::string prefix = root == "/" ? root : root + "/";
    if (inner.size() <= prefix.size() || inner.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    // Every part below the base must be what it says, not a link elsewhere.
    size_t at = prefix.size();
    while (at <= inner.size()) {
        size_t end = inner.find('/', at);
        if (end == std::string::npos) end = inner.size();
        struct stat facts {};
        if (lstat(inner.substr(0, end).c_str(), &facts) != 0 || S_ISLNK(facts.st_mode)) {
            return false;
        }
        at = end + 1;
    }
    return true;
}

void remove_handler_temp_dir(const std::string& name) {
    std::string temp = install::temp_dir();
    if (temp.empty() || !is_strictly_below(temp, name)) {
        dbg_str(
            "server_entry: can not remove directory <%s>, directory is not under vantorix "
            "temp dir\n",
            name.c_str());
        err_clear_error_stack();
        return;
    }
    if (!gf_remove_recursive(normalize_path(name).c_str(), 1)) {
        dbg_str("server_entry: failed to remove <%s>: %s\n", name.c_str(), err_get_error_msg());
        err_clear_error_stack();
    }
}

bool prepare_user_receive_dir(const std::string& user, uid_t uid, gid_t gid, std::string* dir) {
    std::string temp = install::temp_dir();
    if (temp.empty()) return false;
    *dir = temp + "/connhub." + user;
    identity::AsService service;
    if (mkdir(dir->c_str(), 0700) == 0) {
        if (chown(dir->c_str(), uid, gid) != 0) {
            err_add_system_error(0);
            rmdir(dir->c_str());
            return false;
        }
        return true;
    }
    struct stat facts {};
    if (errno != EEXIST || lstat(dir->c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode) ||
        facts.st_uid != uid || (facts.st_mode & 077) != 0) {
        err_add_error(QMTSVR_SRVGEN,
                      ("the directory <" + *dir + "> does not belong to <" + user + ">").c_str());
        return false;
    }
    return true;
}

bool check_user_attachment_dir(const std::string& directory) {
    struct stat facts {};
    errno = 0;
    if (directory.empty() || directory[0] != '/' || lstat(directory.c_str(), &facts) != 0 ||
        !S_ISDIR(facts.st_mode)) {
        if (errno != 0) err_add_system_error(0);
        err_add_error(FIL_EXSTDIR, directory.c_str());
        return false;
    }
    // Made and dropped at once: the kernel checks it as the thread's user.
    int probe = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe < 0) {
        err_add_system_error(0);
        err_add_error(FIL_WRITE, directory.c_str());
        return false;
    }
    close(probe);
    return true;
}

}  // namespace connhub
