// What the environment modules (env, ntenv) share privately.
#pragma once

#include <netdb.h>
#include <netinet/in.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "baselib/env.h"
#include "baselib/errors.h"

namespace vx::env {

// The calling thread's error stack as it is now, put back on request: for
// lookups whose failure is no failure of the caller.
class ErrorStackSnapshot {
  public:
    ErrorStackSnapshot() {
        const err_stack_entry* entries = nullptr;
        int bytes = 0;
        int count = 0;
        if (err_get_stack_desc(&entries, &bytes, &count) && count > 0) {
            entries_.assign(entries, entries + count);
        }
    }
    void restore() const {
        err_set_stack_desc(entries_.data(),
                           static_cast<int>(entries_.size() * sizeof(err_stack_entry)),
                           static_cast<int>(entries_.size()));
    }
    // Pushes the entries on top of the stack as it is now.
    void append() const {
        for (const err_stack_entry& entry : entries_) err_add_raw_error(&entry);
    }

  private:
    std::vector<err_stack_entry> entries_;
};

struct Account {
    std::string name;
    std::string home;
    uid_t uid = 0;
    gid_t gid = 0;
};

// False with errno set (ENOENT when there is no such account).
bool find_account(const char* name, Account* out);
bool find_account(uid_t uid, Account* out);
// The account's groups, its primary group included.
bool account_groups(const Account& account, std::vector<gid_t>* groups);

// The user the calling thread acts as: its file-system uid, which differs
// from the process's while the thread impersonates.
uid_t thread_uid();
gid_t thread_gid();
bool is_impersonating();

// The host's name up to its first dot, cut to 49 characters.
const char* computer_name();
// The current domain's buffer (empty when none).
const char* current_domain_text();

// A setting of HKEY_LOCAL_MACHINE "SOFTWARE\Vantorix": its string value,
// or the default when it is missing or unreadable. Pushes nothing.
std::string product_setting(const char* name, const char* default_value);
// The same for a count or a time: decimal digits, else the default.
long product_number(const char* name, long default_value);

// The thread's identity before it began to impersonate.
struct SavedIdentity {
    bool active = false;
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};

// The record env_gethostbyname hands out, owned by the thread.
struct HostRecord {
    hostent entry{};
    std::string name;
    std::vector<in_addr> addresses;
    std::vector<char*> address_list;
    char* aliases[1] = {nullptr};
};

struct EnvState {
    char system_user[ENV_SYSTEM_USER_SIZE] = {};
    char user_name[ENV_USER_NAME_SIZE] = {};
    char home_dir[ENV_HOME_DIR_SIZE] = {};
    char cwd[ENV_CWD_SIZE] = {};
    char logical_value[ENV_LOGICAL_NAME_SIZE] = {};
    int mode_read = 0;
    int user_mode = 0;
    char mode_text[ENV_MODE_TEXT_SIZE] = {};
    SavedIdentity saved;
    HostRecord host;
};

// The calling thread's record, or nullptr.
EnvState* state();

// The calling thread's supplementary groups.
std::vector<gid_t> thread_groups();

}  // namespace vx::env
