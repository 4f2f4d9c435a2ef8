// Logging users on through PAM and impersonating them on one thread.
//
// Impersonation changes the calling thread's file-system uid and gid and,
// through the raw system call, its supplementary groups: the C library's
// setgroups would change every thread of the process.
#include <security/pam_appl.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "baselib/env.h"
#include "env_internal.h"
#include "trace.h"

namespace {

constexpr char kPamDirectory[] = "/etc/pam.d/";

struct Credentials {
    const char* user;
    const char* password;
};

struct TokenRecord {
    uid_t uid;
    gid_t gid;
};

// Answers PAM's prompts: the password to hidden ones, the user's name to
// visible ones; messages need no answer.
int answer_prompts(int count, const pam_message** messages, pam_response** responses, void* data) {
    if (count <= 0) return PAM_CONV_ERR;
    const auto* credentials = static_cast<const Credentials*>(data);
    auto* answers =
        static_cast<pam_response*>(std::calloc(static_cast<size_t>(count), sizeof(pam_response)));
    if (answers == nullptr) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const char* text = nullptr;
        switch (messages[i]->msg_style) {
            case PAM_PROMPT_ECHO_OFF:
                text = credentials->password;
                break;
            case PAM_PROMPT_ECHO_ON:
                text = credentials->user;
                break;
            case PAM_ERROR_MSG:
            case PAM_TEXT_INFO:
                continue;
            default:
                text = nullptr;
                break;
        }
        if (text == nullptr || (answers[i].resp = strdup(text)) == nullptr) {
            for (int j = 0; j < i; ++j) {
                if (answers[j].resp != nullptr) {
                    explicit_bzero(answers[j].resp, std::strlen(answers[j].resp));
                    std::free(answers[j].resp);
                }
            }
            std::free(answers);
            return PAM_CONV_ERR;
        }
    }
    *responses = answers;
    return PAM_SUCCESS;
}

std::string pam_service() {
    std::string service = vx::env::product_setting("PamService", "vantorix");
    if (service.find('/') != std::string::npos ||
        access((kPamDirectory + service).c_str(), F_OK) != 0) {
        service = "login";
    }
    return service;
}

// Authentication (unless the caller proved the password already) and
// account check; the system's text on failure. An empty password never
// passes.
bool pam_logon(const char* user, const char* password, bool password_proved = false) {
    Credentials credentials{user, password != nullptr ? password : ""};
    pam_conv conversation{answer_prompts, &credentials};
    pam_handle_t* handle = nullptr;
    std::string service = pam_service();
    int rc = pam_start(service.c_str(), user, &conversation, &handle);
    if (rc == PAM_SUCCESS && !password_proved)
        rc = pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    if (rc == PAM_SUCCESS) rc = pam_acct_mgmt(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    if (rc != PAM_SUCCESS) {
        vx_trace(DBG_BIT_ENV, "logon of <%s> through <%s> failed: %s\n", user, service.c_str(),
                 pam_strerror(handle, rc));
        err_add_error(ERR_SYS_ERRMSG, pam_strerror(handle, rc));
    }
    if (handle != nullptr) pam_end(handle, rc);
    return rc == PAM_SUCCESS;
}

bool set_thread_groups(const std::vector<gid_t>& groups) {
    return syscall(SYS_setgroups, groups.size(), groups.data()) == 0;
}

// setfsuid and setfsgid report no failure: ask for the id afterwards.
bool set_thread_ids(uid_t uid, gid_t gid) {
    setfsgid(gid);
    setfsuid(uid);
    if (vx::env::thread_uid() == uid && vx::env::thread_gid() == gid) return true;
    errno = EPERM;
    return false;
}

bool restore_identity(const vx::env::SavedIdentity& saved) {
    return set_thread_ids(saved.uid, saved.gid) && set_thread_groups(saved.groups);
}

bool impersonate(const vx::env::Account& account) {
    vx::env::EnvState* state = vx::env::state();
    if (state == nullptr) return false;
    std::vector<gid_t> groups;
    if (!vx::env::account_groups(account, &groups)) return false;
    if (!state->saved.active) {
        state->saved.uid = vx::env::thread_uid();
        state->saved.gid = vx::env::thread_gid();
        state->saved.groups = vx::env::thread_groups();
    }
    // Groups first: once the file-system uid is the user's the thread still
    // holds its capabilities, but this order never leaves the user's ids
    // with the caller's groups.
    if (!set_thread_groups(groups) || !set_thread_ids(account.uid, account.gid)) {
        int code = errno;
        restore_identity(state->saved);
        errno = code;
        return false;
    }
    state->saved.active = true;
    return true;
}

}  // namespace

int env_check_user_context(const char* domain, const char* user, const char* password) {
    if (user == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "env_check_user_context", "user");
        return 0;
    }
    try {
        return pam_logon(user, password) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        err_add_error(ERR_GEN_MEMORY, "env_check_user_context", "env", __LINE__);
        return 0;
    }
}

namespace {

int change_user_context(const char* user, const char* password, bool password_proved,
                        env_token* token) {
    if (user == nullptr || token == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "env_change_user_context",
                      user == nullptr ? "user" : "token");
        return 0;
    }
    try {
        if (!pam_logon(user, password, password_proved)) return 0;
        vx::env::Account account;
        if (!vx::env::find_account(user, &account) || !impersonate(account)) {
            err_add_system_error(0);
            return 0;
        }
        auto* record = new TokenRecord{account.uid, account.gid};
        env_only_set_user_name(user);
        *token = record;
        vx_trace(DBG_BIT_ENV, "env_change_user_context() - thread acts as <%s>\n", user);
        return 1;
    } catch (const std::bad_alloc&) {
        err_add_error(ERR_GEN_MEMORY, "env_change_user_context", "env", __LINE__);
        return 0;
    }
}

}  // namespace

int env_change_user_context(const char* domain, const char* user, const char* password,
                            env_token* token) {
    return change_user_context(user, password, false, token);
}

int env_change_user_context_proved(const char* domain, const char* user, env_token* token) {
    return change_user_context(user, nullptr, true, token);
}

int env_revert_to_original_context(env_token token) {
    if (token == nullptr) return 0;
    vx::env::EnvState* state = vx::env::state();
    bool reverted = false;
    if (state != nullptr && state->saved.active) {
        reverted = restore_identity(state->saved);
        if (reverted) state->saved = vx::env::SavedIdentity();
    } else {
        reverted = set_thread_ids(geteuid(), getegid());
    }
    if (!reverted) err_add_system_error(0);
    if (token != ENV_INVALID_TOKEN) delete static_cast<TokenRecord*>(token);
    return reverted ? 1 : 0;
}

namespace {

int does_nothing() {
    return 0;
}

}  // namespace

int env_check_user_pass() {
    return does_nothing();
}

int env_initgroups() {
    return does_nothing();
}
