#include "shell/report_copies.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "baselib/debug.h"
#include "core/shell/edition_words.h"
#include "core/shell/error_stack.h"
#include "shell/local_files.h"

namespace {

constexpr const char* kFolderPrefix = "reports-";
constexpr const char* kMakingPrefix = ".making-reports-";
constexpr const char* kLockName = ".held";

// This console's folder and the descriptor that holds its lock.
struct OwnFolder {
    std::string path;
    int lock = -1;
    pid_t maker = -1;  // a forked child has a console of its own, or none
};

OwnFolder& Own() {
    static auto* own = new OwnFolder();  // used at the exit, after static data
    return *own;
}

void Trace(const char* format, const std::string& first, const char* second = "") {
    new_dbg_str(kConsoleTraceMask, format, first.c_str(), second);
}

// An open-file-description lock: held by this console's descriptor alone,
// dropped by the system when the console ends however it ends. A second
// description of the same file conflicts with it, also in one process.
bool TakeLock(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// The folder is made under a name the start's clean-up does not look at
// and takes its name once its lock is held, so no other console ever sees
// it unheld.
bool MakeOwnFolder(const std::string& work) {
    OwnFolder& own = Own();
    if (!own.path.empty() && own.maker == getpid()) return true;
    if (own.lock >= 0) close(own.lock);  // the parent's: it keeps its lock
    own = OwnFolder();
    std::string making = work + "/" + kMakingPrefix + "XXXXXX";
    if (mkdtemp(making.data()) == nullptr) {
        Trace("KeepReportCopy:: cannot make a folder in <%s>: %s\n", work, std::strerror(errno));
        return false;
    }
    const std::string lockPath = making + "/" + kLockName;
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const std::string suffix = making.substr(making.size() - 6);
    const std::string named = work + "/" + kFolderPrefix + suffix;
    if (fd < 0 || !TakeLock(fd) || rename(making.c_str(), named.c_str()) != 0) {
        Trace("KeepReportCopy:: cannot hold the folder <%s>: %s\n", making, std::strerror(errno));
        if (fd >= 0) close(fd);
        unlink(lockPath.c_str());
        rmdir(making.c_str());
        return false;
    }
    own.path = named;
    own.lock = fd;
    own.maker = getpid();
    return true;
}

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Removes the plain files and links in the open folder (the account's own
// alone; a link goes, never what it names), then the folder.
void EmptyAndRemove(int parent, const char* name, int folder) {
    uid_t me = geteuid();
    int walk = dup(folder);
    DIR* stream = walk >= 0 ? fdopendir(walk) : nullptr;
    if (stream == nullptr && walk >= 0) close(walk);
    std::vector<std::string> names;
    while (stream != nullptr) {
        dirent* entry = readdir(stream);
        if (entry == nullptr) break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    if (stream != nullptr) closedir(stream);
    for (const std::string& leaf : names) {
        struct stat info {};
        if (fstatat(folder, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (info.st_uid != me || (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))) continue;
        unlinkat(folder, leaf.c_str(), 0);
    }
    // Silent: this also runs at the console's very end.
    unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

std::string OwnReportCopiesFolder() {
    return Own().maker == getpid() ? Own().path : std::string();
}

CString KeepReportCopy(const CString& received) {
    CString work;
    const std::string from = received.utf8_string();
    {
        ErrorStackKeeper keep;  // a console without a work directory shows the copy where it is
        if (!GetConsoleWorkDirectory(work)) return received;
    }
    if (DirectoryOf(from) != work.utf8_string() || !MakeOwnFolder(work.utf8_string()))
        return received;
    const std::string to = Own().path + from.substr(from.rfind('/'));
    if (rename(from.c_str(), to.c_str()) != 0) {
        Trace("KeepReportCopy:: <%s> stays where it was received: %s\n", from,
              std::strerror(errno));
        return received;
    }
    return CString::FromUTF8(to);
}

void RemoveOwnReportCopies() {
    OwnFolder& own = Own();
    if (own.path.empty() || own.maker != getpid()) return;
    const std::string parent = DirectoryOf(own.path);
    const std::string leaf = own.path.substr(parent.size() + 1);
    int up = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int folder =
        up >= 0 ? openat(up, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (folder >= 0) {
        EmptyAndRemove(up, leaf.c_str(), folder);
        close(folder);
    }
    if (up >= 0) close(up);
    if (own.lock >= 0) close(own.lock);
    own = OwnFolder();
}

int RemoveLeftReportCopies(const std::string& workDirectory) {
    int work = open(workDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (work < 0) return 0;
    const uid_t me = geteuid();
    struct stat top {};
    if (fstat(work, &top) != 0 || top.st_uid != me) {
        close(work);
        return 0;
    }
    std::vector<std::string> candidates;
    if (int walk = dup(work); walk >= 0) {
        if (DIR* stream = fdopendir(walk)) {
            while (dirent* entry = readdir(stream)) {
                if (std::strncmp(entry->d_name, kFolderPrefix, std::strlen(kFolderPrefix)) == 0)
                    candidates.emplace_back(entry->d_name);
            }
            closedir(stream);
        } else {
            close(walk);
        }
    }
    int removed = 0;
    for (const std::string& name : candidates) {
        if (OwnReportCopiesFolder() == workDirectory + "/" + name) continue;
        // A plain folder of the account's, reached without a link.
        int folder = openat(work, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0) continue;
        struct stat info {};
        if (fstat(folder, &info) != 0 || info.st_uid != me) {
            close(folder);
            continue;
        }
        // Its console still runs while the lock is held.
        int lock = openat(folder, kLockName, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        struct stat held {};
        bool dead = lock >= 0 && fstat(lock, &held) == 0 && S_ISREG(held.st_mode) &&
                    held.st_uid == me && TakeLock(lock);
        if (dead) {
            Trace("report copies:: removing <%s>, left by a console that ended without its exit\n",
                  name);
            EmptyAndRemove(work, name.c_str(), folder);
            ++removed;
        }
        if (lock >= 0) close(lock);
        close(folder);
    }
    close(work);
    return removed;
}
