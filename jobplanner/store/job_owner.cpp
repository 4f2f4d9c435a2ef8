// Job owners and acting as them.
#include "store/job_owner.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace jobplanner {

namespace {

constexpr size_t kPasswdBuffer = 16384;

bool owner_groups(uid_t uid, gid_t gid, std::vector<gid_t>* groups) {
    std::vector<char> buffer(kPasswdBuffer);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        groups->assign(1, gid);  // an account without a name has its own group only
        return true;
    }
    int count = 32;
    for (int attempt = 0; attempt < 4; ++attempt) {
        groups->resize(static_cast<size_t>(count));
        int wanted = count;
        if (getgrouplist(found->pw_name, gid, groups->data(), &wanted) >= 0) {
            groups->resize(static_cast<size_t>(wanted));
            return true;
        }
        count = wanted > count ? wanted : count * 2;
    }
    return false;
}

// The raw system calls change the calling thread only; the C library's
// wrappers would change every thread of the daemon.
bool set_thread_groups(const std::vector<gid_t>& groups) {
    return syscall(SYS_setgroups, groups.size(), groups.data()) == 0;
}

// A signal may reach a process whose real or saved id equals the
// sender's real or effective one: both change, and the saved id stays
// root's, so that the thread can return.
bool set_thread_signal_ids(uid_t uid, gid_t gid) {
    constexpr long kKeep = -1;
    return syscall(SYS_setresgid, kKeep, static_cast<long>(gid), kKeep) == 0 &&
           syscall(SYS_setresuid, static_cast<long>(uid), static_cast<long>(uid), kKeep) == 0;
}

}  // namespace

JobOwner owner_named(const std::string& user) {
    JobOwner owner;
    if (user.empty()) return owner;
    std::vector<char> buffer(kPasswdBuffer);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr) {
        owner = {found->pw_uid, found->pw_gid, true};
    }
    return owner;
}

std::string owner_name(uid_t uid) {
    std::vector<char> buffer(kPasswdBuffer);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return {};
    return found->pw_name;
}

JobOwner job_owner(conf_handle* handle) {
    char* name = nullptr;
    if (!conf_get_string_field_by_const(handle, SCHED_USER_NAME, &name) || name == nullptr)
        return JobOwner{};
    return owner_named(name);
}

JobOwner directory_owner(const std::string& dir) {
    struct stat facts {};
    if (lstat(dir.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) return JobOwner{};
    return JobOwner{facts.st_uid, facts.st_gid, true};
}

ActingAs::ActingAs(const JobOwner& owner, Scope scope) : scope_(scope) {
    if (!owner.known || owner.uid == 0 || geteuid() != 0) return;
    saved_gid_ = getegid();
    int count = getgroups(0, nullptr);
    saved_groups_.resize(count > 0 ? static_cast<size_t>(count) : 0);
    if (count > 0 && getgroups(count, saved_groups_.data()) != count) {
        ok_ = false;
        return;
    }
    std::vector<gid_t> groups;
    active_ = true;
    ok_ = owner_groups(owner.uid, owner.gid, &groups) && set_thread_groups(groups);
    if (ok_ && scope_ == kSignals) {
        ok_ = set_thread_signal_ids(owner.uid, owner.gid);
    } else if (ok_) {
        setfsgid(owner.gid);
        setfsuid(owner.uid);
        // setfsuid answers the earlier value: ask again to know it took.
        ok_ = static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))) == owner.uid &&
              static_cast<gid_t>(setfsgid(static_cast<gid_t>(-1))) == owner.gid;
    }
    if (!ok_) {
        restore();
        errno = EPERM;
        system_error();
    }
}

ActingAs::~ActingAs() {
    restore();
}

void ActingAs::restore() {
    if (!active_) return;
    active_ = false;
    if (scope_ == kSignals) {
        set_thread_signal_ids(0, saved_gid_);
    } else {
        setfsuid(0);
        setfsgid(saved_gid_);
    }
    set_thread_groups(saved_groups_);
}

bool read_job_dir_file(const std::string& dir, const char* name, const JobOwner& owner,
                       std::string* content, size_t max_size) {
    ActingAs acting(owner);
    if (!acting.ok()) return false;
    int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir_fd < 0) return false;
    int fd = openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    int saved = errno;
    close(dir_fd);
    if (fd < 0) {
        errno = saved;
        return false;
    }
    struct stat facts {};
    bool ok = fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode);
    if (!ok) errno = EPERM;
    if (ok && static_cast<size_t>(facts.st_size) > max_size) {
        ok = false;
        errno = EFBIG;
    }
    content->clear();
    if (ok) {
        char chunk[4096];
        ssize_t got = 0;
        while ((got = read(fd, chunk, sizeof chunk)) > 0 && content->size() <= max_size)
            content->append(chunk, static_cast<size_t>(got));
        ok = got == 0;
    }
    saved = errno;
    close(fd);
    errno = saved;
    return ok;
}

bool take_job_file(const std::string& dir, const char* name, const JobOwner& owner,
                   std::string* content) {
    bool ok = read_job_dir_file(dir, name, owner, content);
    int saved = errno;
    // What stands under the name goes: a file read, a link or a planted
    // entry of another kind, never what it points to.
    if (ok || saved == ELOOP || saved == EPERM || saved == EFBIG) {
        ActingAs acting(owner);
        int dir_fd =
            acting.ok() ? open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
        if (dir_fd >= 0) {
            unlinkat(dir_fd, name, 0);
            close(dir_fd);
        }
    }
    errno = saved;
    return ok;
}

}  // namespace jobplanner
