// User context and environment of a run.
//
// A run for another user, or with a password, logs the user on through
// PAM and impersonates the user on the calling thread while the start
// opens the log files; the child itself switches user before its exec.
// Nothing else of the calling process changes: the child's directory and
// environment are its own.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "baselib/env.h"
#include "baselib/ntenv.h"
#include "baselib/scrambler.h"
#include "runner_internal.h"
#include "trace.h"

extern char** environ;

using vx::api::Entry;
using vx::api::State;

namespace vx::api {

namespace {

// The password of a logon: the scrambled one under the runner's key, else
// the clear one. Wiped when it goes.
class Password {
  public:
    explicit Password(const Entry& entry) {
        const Param* scrambled = find_runner_param(entry, API_PAR_PASSWORD);
        if (scrambled != nullptr && scrambled->value != nullptr) {
            int32_t length = scrambled->size;
            int_param(entry, API_PAR_PASSWORD_LEN, &length);
            if (length < 0 || length > scrambled->size) length = scrambled->size;
            text_.assign(reinterpret_cast<const char*>(scrambled->value.get()),
                         static_cast<size_t>(length));
            if (length > 1) {
                my_decrypt(text_.data(), length, SCRAMBLER_RUNNER_KEY, SCRAMBLER_RUNNER_KEY_LENGTH);
            }
            text_.resize(strnlen(text_.c_str(), text_.size()));
            present_ = true;
        } else if (const char* clear = text_param(entry, API_PAR_CLEAR_PASSWORD)) {
            text_ = clear;
            present_ = true;
            domain_ = text_param(entry, API_PAR_DOMAIN);
        }
    }
    ~Password() { explicit_bzero(text_.data(), text_.size()); }
    Password(const Password&) = delete;
    Password& operator=(const Password&) = delete;

    const char* text() const { return present_ ? text_.c_str() : nullptr; }
    const char* domain() const { return domain_; }

  private:
    std::string text_;
    bool present_ = false;
    const char* domain_ = nullptr;
};

// The environment module's user name of the thread, which a logon changes.
std::string env_user_name() {
    char name[ENV_USER_NAME_SIZE] = {};
    env_get_user_name(name);
    return name;
}

void drop_kept_token(State* state) {
    if (state->kept_token == nullptr) return;
    env_revert_to_original_context(state->kept_token);
    state->kept_token = nullptr;
}

bool working_directory(const char* user, const char* directory, std::string* out) {
    if (directory != nullptr && *directory != '\0') {
        *out = directory;
        return true;
    }
    if (directory == nullptr) {
        const char* home = ntenv_get_home_dir(user);
        if (home == nullptr) return false;
        *out = home;
        return true;
    }
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return false;
    *out = cwd;
    return true;
}

bool has_name(const std::string& setting, const std::string& name) {
    return setting.size() > name.size() && setting[name.size()] == '=' &&
           setting.compare(0, name.size(), name) == 0;
}

}  // namespace

int change_context(State* state, Entry& entry, void** token) {
    const char* user = text_param(entry, API_PAR_USER);
    if (user == nullptr) return fail_with(state, &entry, kErrInternal);
    drop_kept_token(state);
    Password password(entry);
    std::string name_before = env_user_name();
    env_token made = nullptr;
    // A caller that proved this very password by a logon of its own has the
    // account checked alone; without a password nothing is proved.
    int32_t proved = 0;
    int_param(entry, API_PAR_LOGON_PROVED, &proved);
    bool changed = proved == 1 && password.text() != nullptr && *password.text() != '\0'
                       ? env_change_user_context_proved(password.domain(), user, &made) != 0
                       : env_change_user_context(password.domain(), user, password.text(),
                                                 &made) != 0;
    if (!changed) {
        fail_with(state, &entry, kErrContextChange, user);
        if (password.domain() != nullptr) err_add_text_error(password.domain());
        return 0;
    }
    env_only_set_user_name(name_before.c_str());
    *token = made;
    vx_trace(DBG_BIT_API, "change_context() - thread acts as <%s>\n", user);
    return 1;
}

int restore_context(State* state, Entry& entry, void** token) {
    if (*token == nullptr) return 1;
    void* held = *token;
    *token = nullptr;
    if (state->keep_context) {
        state->kept_token = held;
        return 1;
    }
    if (!env_revert_to_original_context(held)) {
        record_error(state, &entry, ERR_SYS_ERRMSG, errno);
        return 0;
    }
    return 1;
}

std::vector<std::string> child_environment(const Entry& entry) {
    std::vector<std::string> env;
    for (char** at = environ; at != nullptr && *at != nullptr; ++at) {
        bool replaced = false;
        for (const auto& [name, value] : entry.environment)
            replaced = replaced || has_name(*at, name);
        if (!replaced) env.emplace_back(*at);
    }
    for (const auto& [name, value] : entry.environment) env.push_back(name + "=" + value);
    return env;
}

}  // namespace vx::api

int api_set_context(GAhandle handle, const char* user, const char* directory) {
    using namespace vx::api;
    State* state = local_state();
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr) return 0;
    entry->user.reset();
    entry->directory.reset();
    std::string name;
    try {
        if (user != nullptr) {
            entry->child = true;
            entry->user = user;
            name = user;
        } else if ((name = current_user()).empty()) {
            return fail_with(state, entry, kErrGetUser);
        }
        if (!set_text(state, *entry, API_PAR_USER, name.c_str())) return 0;
        if (directory != nullptr) entry->directory = directory;
        std::string working;
        if (!working_directory(name.c_str(), directory, &working)) {
            if (directory == nullptr) return fail_with(state, entry, kErrGetHome, name.c_str());
            return fail_system(state, entry, kErrGetCwd);
        }
        if (!set_text(state, *entry, API_PAR_DIRECTORY, working.c_str())) return 0;
    } catch (const std::bad_alloc&) {
        return fail_with(state, entry, ERR_GEN_MEMORY, "api_set_context", "api_context", __LINE__);
    }
    entry->context_set = true;
    return 1;
}

int api_set_do_not_change_context(int flag) {
    State* state = vx::api::local_state();
    if (state != nullptr) state->keep_context = flag != 0;
    return 1;
}

int api_change_nt_child_context(const char* user, const char* password, const char* log_file,
                                int new_version, int change) {
    using namespace vx::api;
    GAhandle handle = -1;
    if (!api_allocate_handle(&handle, API_KIND_SHR)) return 0;
    State* state = local_state();
    Entry& entry = *state->table[handle];
    if (!api_set_context(handle, user, nullptr) || !api_set_password(handle, password) ||
        !api_set_log_filename(handle, log_file, 0) ||
        (new_version != 0 && !set_int(state, entry, API_PAR_LOG_VERSIONS, 1))) {
        return 0;
    }
    void* token = nullptr;
    if (change != 0) {
        if (!change_context(state, entry, &token)) return 0;
        state->kept_token = token;  // the thread acts as the user from now on
    }
    return api_redirect_dll_output(handle);
}

int api_add_env_var_to_handle(GAhandle handle, const char* name, const char* value) {
    using namespace vx::api;
    State* state = local_state();
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr) return 0;
    if (name == nullptr) return fail_with(state, entry, kErrBadPar, "api_add_env_var_to_handle");
    try {
        entry->environment.emplace_back(name, value != nullptr ? value : "");
    } catch (const std::bad_alloc&) {
        return fail_with(state, entry, ERR_GEN_MEMORY, "api_add_env_var_to_handle", "api_context",
                         __LINE__);
    }
    return 1;
}

int api_add_env_var_list_to_handle(GAhandle handle, const api_env_var* pairs, int count) {
    const char* function = "api_add_env_var_list_to_handle";
    if (pairs == nullptr) return err_add_error(ERR_GEN_PARAMS, function, "env_vars_list"), 0;
    if (count == 0) return err_add_error(ERR_GEN_PARAMS, function, "number_of_env_vars"), 0;
    for (int i = 0; i < count && pairs[i].name != nullptr; ++i) {
        const char* value = pairs[i].value != nullptr ? pairs[i].value : "";
        if (!api_add_env_var_to_handle(handle, pairs[i].name, value)) return 0;
    }
    return 1;
}

int api_set_env_vars(GAhandle handle) {
    using namespace vx::api;
    State* state = local_state();
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr) return 0;
    try {
        entry->saved_env.clear();
        for (const auto& [name, value] : entry->environment) {
            const char* before = std::getenv(name.c_str());
            entry->saved_env.emplace_back(before != nullptr ? std::optional<std::string>(before)
                                                            : std::nullopt);
            if (setenv(name.c_str(), value.c_str(), 1) != 0) {
                return fail_system(state, entry, kErrEnvSet, name.c_str());
            }
        }
    } catch (const std::bad_alloc&) {
        return fail_with(state, entry, ERR_GEN_MEMORY, "api_set_env_vars", "api_context", __LINE__);
    }
    return 1;
}
