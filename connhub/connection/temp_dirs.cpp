#include "connection/temp_dirs.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

#include "baselib.h"
#include "connect/identity.h"
#include "connection/protocol.h"
#include "installation.h"
#include "platform/fd.h"
#include "platform/path_open.h"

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

namespace {

using vx::platform::UniqueFd;

// How often a folder is put in place while another account keeps changing
// the entry it takes.
constexpr int kPlaceAttempts = 16;

// The user's own receive directory: a directory (never a link), the user's,
// that nobody else may enter.
bool is_own_directory(const struct stat& facts, uid_t uid) {
    return S_ISDIR(facts.st_mode) && facts.st_uid == uid && (facts.st_mode & 077) == 0;
}

// A name nobody can guess, for a folder made beside the receive directory.
std::string fresh_name(const std::string& leaf) {
    uint64_t token = 0;
    if (getrandom(&token, sizeof token, 0) != sizeof token) token = static_cast<uint64_t>(clock());
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(token));
    return "." + leaf + suffix;
}

// Removes an entry of the held directory as itself: a link or a file is
// unlinked, a folder emptied without following anything in it.
void remove_entry(int parent, const std::string& leaf, const std::string& shown) {
    struct stat facts {};
    if (fstatat(parent, leaf.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0) return;
    bool removed = S_ISDIR(facts.st_mode)
                       ? gf_remove_recursive_at(parent, leaf.c_str(), shown.c_str(), 1) != 0
                       : unlinkat(parent, leaf.c_str(), 0) == 0;
    if (!removed)
        dbg_str("prepare_user_receive_dir: <%s> stays: %s\n", shown.c_str(), err_get_error_msg());
    err_clear_error_stack();
}

// Makes the user's folder under a fresh name in the held directory, the
// user's and 0700, and puts it in the place of whatever holds the name:
// nothing there is followed, and the entry it displaces (another account's
// folder, file or link) is removed as itself.
bool place_own_directory(int parent, const std::string& leaf, const std::string& shown, uid_t uid,
                         gid_t gid) {
    std::string fresh;
    for (int attempt = 0; attempt < kPlaceAttempts && fresh.empty(); ++attempt) {
        std::string name = fresh_name(leaf);
        if (mkdirat(parent, name.c_str(), 0700) == 0)
            fresh = name;
        else if (errno != EEXIST)
            return false;
    }
    if (fresh.empty()) return false;
    UniqueFd made(openat(parent, fresh.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!made.valid() || fchown(made.get(), uid, gid) != 0 || fchmod(made.get(), 0700) != 0) {
        int code = errno;
        unlinkat(parent, fresh.c_str(), AT_REMOVEDIR);
        errno = code;
        return false;
    }
    for (int attempt = 0; attempt < kPlaceAttempts; ++attempt) {
        struct stat there {};
        if (fstatat(parent, leaf.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) break;
            if (renameat2(parent, fresh.c_str(), parent, leaf.c_str(), RENAME_NOREPLACE) == 0)
                return true;
            if (errno != EEXIST) break;
            continue;  // taken meanwhile: looked at again
        }
        if (is_own_directory(there, uid)) break;  // another logon of the user's made it
        if (renameat2(parent, fresh.c_str(), parent, leaf.c_str(), RENAME_EXCHANGE) != 0) {
            if (errno != ENOENT) break;
            continue;  // gone meanwhile: placed in the next round
        }
        // What held the name now has the fresh one; the user's own folder,
        // made by another logon in between, goes back.
        struct stat displaced {};
        if (fstatat(parent, fresh.c_str(), &displaced, AT_SYMLINK_NOFOLLOW) == 0 &&
            is_own_directory(displaced, uid) &&
            renameat2(parent, fresh.c_str(), parent, leaf.c_str(), RENAME_EXCHANGE) == 0) {
            break;
        }
        remove_entry(parent, fresh, shown + " (the entry it replaced)");
        return true;
    }
    int code = errno;
    remove_entry(parent, fresh, shown);
    errno = code;
    struct stat now {};
    return fstatat(parent, leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           is_own_directory(now, uid);
}

}  // namespace

bool prepare_user_receive_dir(const std::string& user, uid_t uid, gid_t gid, std::string* dir) {
    std::string temp = install::temp_dir();
    if (temp.empty()) return false;
    std::string leaf = "connhub." + user;
    *dir = temp + "/" + leaf;
    identity::AsService service;
    // Any account may make entries in the temporary directory: the one that
    // holds this name is looked at, and replaced when it is not the user's
    // own folder, only through the directory held here.
    UniqueFd parent(vx::platform::open_path_safely(temp, O_PATH | O_DIRECTORY));
    struct stat facts {};
    bool placed =
        parent.valid() && ((fstatat(parent.get(), leaf.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
                            is_own_directory(facts, uid)) ||
                           place_own_directory(parent.get(), leaf, *dir, uid, gid));
    if (!placed) {
        err_add_system_error(0);
        err_add_error(QMTSVR_SRVGEN,
                      ("the directory <" + *dir + "> cannot be made for <" + user + ">").c_str());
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
