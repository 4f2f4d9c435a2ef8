#include "connect/identity.h"

#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "baselib.h"

namespace connhub::identity {

namespace {

// The service's identity and the account the thread acts as, per thread.
struct ThreadIdentity {
    bool active = false;
    Account service;
    Account acting;
};

thread_local ThreadIdentity t_identity;

uid_t current_fsuid() {
    return static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1)));
}

gid_t current_fsgid() {
    return static_cast<gid_t>(setfsgid(static_cast<gid_t>(-1)));
}

std::vector<gid_t> current_groups() {
    int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<size_t>(count) : 0);
    if (count > 0) groups.resize(static_cast<size_t>(getgroups(count, groups.data())));
    return groups;
}

// The C library's setgroups changes every thread; the system call only
// the calling one.
bool apply(const Account& account) {
    if (syscall(SYS_setgroups, account.groups.size(), account.groups.data()) != 0) return false;
    setfsgid(account.gid);
    setfsuid(account.uid);
    if (current_fsuid() != account.uid || current_fsgid() != account.gid) {
        errno = EPERM;
        return false;
    }
    return true;
}

bool fill_account(const passwd* found, Account* account) {
    account->name = found->pw_name;
    account->uid = found->pw_uid;
    account->gid = found->pw_gid;
    int count = 32;
    account->groups.assign(static_cast<size_t>(count), 0);
    while (getgrouplist(found->pw_name, found->pw_gid, account->groups.data(), &count) < 0) {
        if (count > 65536) {
            errno = ERANGE;
            return false;
        }
        count = std::max(count, static_cast<int>(account->groups.size()) * 2);
        account->groups.assign(static_cast<size_t>(count), 0);
    }
    account->groups.resize(static_cast<size_t>(count));
    return true;
}

}  // namespace

bool find_account(const std::string& name, Account* account) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> text(16384);
    int rc = getpwnam_r(name.c_str(), &entry, text.data(), text.size(), &found);
    if (rc != 0 || found == nullptr) {
        errno = rc != 0 ? rc : ENOENT;
        return false;
    }
    return fill_account(found, account);
}

bool find_account(uid_t uid, Account* account) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> text(16384);
    int rc = getpwuid_r(uid, &entry, text.data(), text.size(), &found);
    if (rc != 0 || found == nullptr) {
        errno = rc != 0 ? rc : ENOENT;
        return false;
    }
    return fill_account(found, account);
}

bool impersonate(const Account& account) {
    ThreadIdentity& me = t_identity;
    if (!me.active) {
        me.service.uid = current_fsuid();
        me.service.gid = current_fsgid();
        me.service.groups = current_groups();
    }
    if (!apply(account)) {
        int code = errno;
        apply(me.service);
        errno = code;
        err_add_system_error(0);
        me.active = false;
        return false;
    }
    me.active = true;
    me.acting = account;
    env_only_set_user_name(account.name.c_str());
    return true;
}

bool revert() {
    ThreadIdentity& me = t_identity;
    if (!me.active) return true;
    if (!apply(me.service)) {
        err_add_system_error(0);
        return false;
    }
    me.active = false;
    me.acting = Account();
    return true;
}

bool impersonating() {
    return t_identity.active;
}

AsService::AsService() {
    was_impersonating_ = t_identity.active;
    if (was_impersonating_) {
        account_ = t_identity.acting;
        revert();
    }
}

AsService::~AsService() {
    if (was_impersonating_) impersonate(account_);
}

AsAccount::AsAccount(const Account& account) {
    was_impersonating_ = t_identity.active;
    if (was_impersonating_) previous_ = t_identity.acting;
    acting_ = impersonate(account);
    // A failed change leaves the thread as the service: the connected user
    // comes back at once.
    if (!acting_ && was_impersonating_) impersonate(previous_);
}

AsAccount::~AsAccount() {
    if (!acting_) return;
    if (was_impersonating_) {
        impersonate(previous_);
    } else {
        revert();
    }
}

}  // namespace connhub::identity
