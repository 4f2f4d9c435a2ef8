// Domain, home directory and share facts, remembered per thread.
#include "baselib/ntenv.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib/env.h"
#include "baselib/registry.h"
#include "env_internal.h"
#include "module_frame.h"
#include "platform/registry.h"
#include "trace.h"

namespace {

constexpr char kEngineKey[] = "Zephlane\\CurrentVersion";
constexpr char kShareTableKey[] = "SOFTWARE\\Vantorix\\Shares";
constexpr char kFallbackHome[] = "/";

struct NtEnvState {
    char home_dir[NTENV_HOME_DIR_SIZE] = {};
    char current_domain[NTENV_DOMAIN_SIZE] = {};
    int domain_initialized = 0;
    char computer_name[NTENV_COMPUTER_NAME_SIZE] = {};
    int computer_name_read = 0;
    char domain_controller[NTENV_DOMAIN_SIZE] = {};
    bool share_known = false;
    char share_path[NTENV_SHARE_SIZE] = {};
    char share_name[NTENV_SHARE_SIZE] = {};
    char fallback_home[NTENV_HOME_DIR_SIZE] = {};
};

}  // namespace

VX_MODULE_FRAME(ntenv, NtEnvState, vx::kSlotNtEnv)

namespace {

template <size_t N>
void copy_cut(char (&buffer)[N], const char* text) {
    std::snprintf(buffer, N, "%s", text != nullptr ? text : "");
}

// "NoDomainAccess" forbids asking accounts for their home directory. A
// missing setting is no failure.
bool domain_access_forbidden() {
    vx::env::ErrorStackSnapshot before;
    uint32_t flag = 0;
    uint32_t count = 0;
    if (!reg_get_key_value(kEngineKey, "NoDomainAccess", &flag, sizeof flag, &count, 1)) {
        before.restore();
        return false;
    }
    return count == sizeof flag && flag != 0;
}

// The thread counts as the system's own account while it impersonates root.
bool impersonating_system() {
    return vx::env::is_impersonating() && vx::env::thread_uid() == 0;
}

// The account's home directory; false with the entries when the account
// cannot be asked.
bool account_home(const char* user, std::string* home) {
    if (!ntenv_is_current_domain_initialized()) {
        const char* domain = nullptr;
        if (!env_get_current_domain(&domain) || !ntenv_get_domain_controller(domain)) return false;
    }
    vx::env::Account account;
    if (!vx::env::find_account(user, &account)) {
        err_add_system_error(0);
        return false;
    }
    *home = account.home;
    return true;
}

}  // namespace

const char* vx::env::computer_name() {
    NtEnvState* state = ntenv_local_vars();
    if (state == nullptr) return "";
    if (!state->computer_name_read) {
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) == 0) {
            host[std::strcspn(host, ".")] = '\0';
            copy_cut(state->computer_name, host);
            state->computer_name_read = 1;
        }
    }
    return state->computer_name;
}

const char* vx::env::current_domain_text() {
    NtEnvState* state = ntenv_local_vars();
    return state != nullptr ? state->current_domain : "";
}

const char* ntenv_get_home_dir(const char* user) {
    NtEnvState* state = ntenv_local_vars();
    if (state == nullptr || user == nullptr) return nullptr;
    if (const char* forced = std::getenv("CV_HOME_DIR"); forced != nullptr && *forced != '\0') {
        copy_cut(state->home_dir, forced);
        return state->home_dir;
    }
    if (!domain_access_forbidden() && !impersonating_system()) {
        vx::env::ErrorStackSnapshot before;
        std::string home;
        if (!account_home(user, &home)) {
            // The caller's own entries stay; only this lookup's go.
            before.restore();
        } else if (!home.empty()) {
            copy_cut(state->home_dir, home.c_str());
            vx_trace(DBG_BIT_ENV, "ntenv_get_home_dir() - <%s> of <%s>\n", state->home_dir, user);
            return state->home_dir;
        }
    }
    copy_cut(state->home_dir, ntenv_get_95_home_dir());
    return state->home_dir;
}

const char* ntenv_get_95_home_dir() {
    NtEnvState* state = ntenv_local_vars();
    if (state == nullptr) return kFallbackHome;
    vx::env::ErrorStackSnapshot before;
    char value[NTENV_HOME_DIR_SIZE + 1] = {};
    uint32_t count = 0;
    if (!reg_get_key_value(kEngineKey, "Binaries Directory", value, NTENV_HOME_DIR_SIZE, &count,
                           1)) {
        before.restore();
        copy_cut(state->fallback_home, kFallbackHome);
    } else {
        value[count] = '\0';
        copy_cut(state->fallback_home, value);
    }
    return state->fallback_home;
}

const char* ntenv_get_current_domain() {
    NtEnvState* state = ntenv_local_vars();
    if (state == nullptr || state->current_domain[0] == '\0') return nullptr;
    return state->current_domain;
}

int ntenv_set_current_domain(const char* domain) {
    NtEnvState* state = ntenv_local_vars();
    if (state == nullptr) return 0;
    if (domain == nullptr) return ntenv_override_current_domain(nullptr);
    // Root plays the part of the system account, whose domain is no domain.
    if (vx::env::thread_uid() == 0 || std::strcmp(domain, "NT AUTHORITY") == 0) {
        state->current_domain[0] = '\0';
        state->domain_initialized = 1;
        return 1;
    }
    return ntenv_override_current_domain(domain);
}

int ntenv_override_current_domain(const char* domain) {
    NtEnvState* state = ntenv_local_vars();
    if (state == nullptr) return 0;
    if (domain == nullptr) {
        state->current_domain[0] = '\0';
        state->domain_initialized = 0;
        return 1;
    }
    if (std::strcmp(domain, vx::env::computer_name()) == 0) {
        state->current_domain[0] = '\0';
    } else {
        copy_cut(state->current_domain, domain);
    }
    state->domain_initialized = 1;
    vx_trace(DBG_BIT_ENV, "ntenv_override_current_domain() - <%s>\n", state->current_domain);
    return 1;
}

int ntenv_is_current_domain_initialized() {
    NtEnvState* state = ntenv_local_vars();
    return state != nullptr ? state->domain_initialized : 0;
}

int ntenv_get_domain_controller(const char* domain) {
    NtEnvState* state = ntenv_local_vars();
    if (state == nullptr) return 0;
    state->domain_controller[0] = '\0';
    vx_trace(DBG_BIT_ENV, "ntenv_get_domain_controller() - <%s>: this host\n",
             domain != nullptr ? domain : "");
    return 1;
}

const char* ntenv_get_shared_drive_info(const char* share_name) {
    NtEnvState* state = ntenv_local_vars();
    if (state == nullptr || share_name == nullptr) return nullptr;
    if (state->share_known && std::strcmp(share_name, state->share_name) == 0) {
        return state->share_path;
    }
    namespace store = vx::platform::registry;
    store::Value value;
    if (store::get_value(store::Root::kLocalMachine, kShareTableKey, share_name, &value) !=
        store::Status::kOk) {
        return nullptr;
    }
    std::string path = value.data.substr(0, value.data.find('\0'));
    if (path.empty()) return nullptr;
    copy_cut(state->share_name, share_name);
    copy_cut(state->share_path, path.c_str());
    state->share_known = true;
    vx_trace(DBG_BIT_ENV, "ntenv_get_shared_drive_info() - <%s> is <%s>\n", share_name,
             state->share_path);
    return state->share_path;
}

int qfind(const void* array, int count, int width, qfind_compare compare, const void* user_data) {
    if (array == nullptr || compare == nullptr || count <= 0 || width <= 0) return -1;
    const auto* base = static_cast<const unsigned char*>(array);
    int low = 0;
    int high = count - 1;
    while (low <= high) {
        int middle = low + (high - low) / 2;
        int order =
            compare(user_data, base + static_cast<size_t>(middle) * static_cast<size_t>(width));
        if (order == 0) return middle;
        if (order < 0) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    return -1;
}
