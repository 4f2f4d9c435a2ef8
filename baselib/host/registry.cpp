// Registry access: the reg_ and new_reg_ families over the registry store.
#include "baselib/registry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "baselib/errors.h"
#include "module_frame.h"
#include "platform/registry.h"
#include "trace.h"

namespace store = vx::platform::registry;

namespace {

constexpr char kMakerKey[] = "SOFTWARE\\Corvalen\\";
constexpr char kProductKey[] = "SOFTWARE\\Vantorix";

struct RegState {
    int user_mode = 0;
    bool has_default_key = false;
    std::string default_key;
    char file_name[REG_FILENAME_SIZE] = {};
};

}  // namespace

VX_MODULE_FRAME(reg, RegState, vx::kSlotRegistry)

namespace {

store::Root root_of(int flag) {
    return flag == 0 ? store::Root::kLocalMachine : store::Root::kCurrentUser;
}

// SYS ERRMSG with the layer's errno, then the module's own entry.
void report(int code, int saved_errno, const std::string& key, const char* value_name) {
    errno = saved_errno;
    err_add_system_error(0);
    err_add_error(code, key.c_str(), value_name);
}

void report_memory(const char* function, int line) {
    err_add_error(ERR_GEN_MEMORY, function, "registry", line);
}

int read_value(store::Root root, const std::string& key, const char* value_name,
               store::Value* value) {
    store::Status status = store::get_value(root, key, value_name, value);
    int saved = errno;
    if (status == store::Status::kOk) return 1;
    report(status == store::Status::kValueMissing ? REG_ERR_GETVAL : REG_ERR_OPENKEY, saved, key,
           value_name);
    return 0;
}

// new_reg_ functions reject a creation failure with OPENKEY, reg_ ones
// with SETKEY.
int write_value(store::Root root, const std::string& key, const char* value_name, uint32_t type,
                const void* data, uint32_t count, bool volatile_key, int open_failure) {
    store::Status status = store::set_value(root, key, value_name, type, data, count, volatile_key);
    int saved = errno;
    if (status == store::Status::kOk) return 1;
    report(status == store::Status::kWriteFailed ? REG_ERR_SETKEY : open_failure, saved, key,
           value_name);
    return 0;
}

int remove_value(store::Root root, const std::string& key, const char* value_name) {
    store::Status status = store::delete_value(root, key, value_name);
    int saved = errno;
    if (status == store::Status::kOk) return 1;
    bool key_found =
        status == store::Status::kValueMissing || status == store::Status::kWriteFailed;
    report(key_found ? REG_ERR_DELVAL : REG_ERR_OPENKEY, saved, key, value_name);
    return 0;
}

// The key the reg_ functions open: below the maker's key unless the level
// asks for a full path. False (with the entry) when memory is short.
bool relative_key(const char* key, int level, std::string* path) {
    try {
        if (level >= REG_LEVEL_FULL_PATH) {
            path->assign(key);
        } else {
            path->assign(kMakerKey).append(key);
        }
        return true;
    } catch (const std::bad_alloc&) {
        err_add_error(ERR_SYS_ERRMSG, "Dynamic memory allocation failed");
        return false;
    }
}

// The key of a new_reg_ call: the given one, or the thread's default.
// False without an entry when there is neither.
bool full_key(const char* key, std::string* path) {
    if (key != nullptr) {
        path->assign(key);
        return true;
    }
    RegState* state = reg_local_vars();
    if (state == nullptr || !state->has_default_key) return false;
    *path = state->default_key;
    return true;
}

const char* name_or_default(const char* value_name) {
    return value_name != nullptr ? value_name : "";
}

// The root the thread's reg_ calls work in (see reg_set_user_mode).
store::Root user_root() {
    RegState* state = reg_local_vars();
    return root_of(state != nullptr ? state->user_mode : 0);
}

// Runs the body of `function`, which builds strings: a shortage of memory
// is reported for it and fails the call.
template <typename Body>
int guarded(const char* function, Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        report_memory(function, __LINE__);
        return 0;
    }
}

}  // namespace

int reg_get_key_value(const char* key, const char* value_name, void* buffer, uint32_t buffer_size,
                      uint32_t* count, int level) {
    if (key == nullptr || count == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "reg_get_key_value", key == nullptr ? "key" : "count");
        return 0;
    }
    value_name = name_or_default(value_name);
    return guarded("reg_get_key_value", [&] {
        std::string path;
        if (!relative_key(key, level, &path)) return 0;
        vx_trace(DBG_BIT_ENV, "reg_get_key_value() - key <%s> value <%s>\n", path.c_str(),
                 value_name);
        store::Value value;
        if (!read_value(user_root(), path, value_name, &value)) return 0;
        *count = static_cast<uint32_t>(value.data.size());
        if (buffer == nullptr) return 1;  // only the size was asked for
        if (value.data.size() > buffer_size) {
            report(REG_ERR_GETVAL, ERANGE, path, value_name);
            return 0;
        }
        std::memcpy(buffer, value.data.data(), value.data.size());
        return 1;
    });
}

int reg_set_key_value(const char* key, const char* value_name, int kind, const void* data,
                      uint32_t count, int level, int volatile_key) {
    if (key == nullptr || (data == nullptr && count > 0)) {
        err_add_error(ERR_GEN_PARAMS, "reg_set_key_value", key == nullptr ? "key" : "data");
        return 0;
    }
    value_name = name_or_default(value_name);
    uint32_t type = kind == REG_KIND_STRING   ? REG_SZ
                    : kind == REG_KIND_NUMBER ? REG_DWORD
                                              : REG_BINARY;
    return guarded("reg_set_key_value", [&] {
        std::string path;
        if (!relative_key(key, level, &path)) return 0;
        vx_trace(DBG_BIT_ENV, "reg_set_key_value() - key <%s> value <%s> type %u, %u bytes\n",
                 path.c_str(), value_name, type, count);
        return write_value(user_root(), path, value_name, type, data, count, volatile_key != 0,
                           REG_ERR_SETKEY);
    });
}

int reg_delete_value(const char* key, const char* value_name, int level) {
    if (key == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "reg_delete_value", "key");
        return 0;
    }
    value_name = name_or_default(value_name);
    return guarded("reg_delete_value", [&] {
        std::string path;
        if (!relative_key(key, level, &path)) return 0;
        vx_trace(DBG_BIT_ENV, "reg_delete_value() - key <%s> value <%s>\n", path.c_str(),
                 value_name);
        return remove_value(user_root(), path, value_name);
    });
}

int reg_set_user_mode(int flag) {
    RegState* state = reg_local_vars();
    if (state == nullptr) return 0;
    state->user_mode = flag;
    return 1;
}

int new_reg_set_key(const char* key) {
    RegState* state = reg_local_vars();
    if (state == nullptr) return 0;
    try {
        state->has_default_key = key != nullptr;
        state->default_key.assign(key != nullptr ? key : "");
        return 1;
    } catch (const std::bad_alloc&) {
        state->has_default_key = false;
        return 0;
    }
}

const char* new_reg_get_key() {
    RegState* state = reg_local_vars();
    if (state == nullptr || !state->has_default_key) return nullptr;
    return state->default_key.c_str();
}

int new_reg_get_key_value(const char* key, const char* value_name, char** buffer, uint32_t* count,
                          int root) {
    if (buffer == nullptr || count == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "new_reg_get_key_value",
                      buffer == nullptr ? "buffer" : "count");
        return 0;
    }
    *buffer = nullptr;
    *count = 0;
    value_name = name_or_default(value_name);
    return guarded("new_reg_get_key_value", [&] {
        std::string path;
        if (!full_key(key, &path)) return 0;
        vx_trace(DBG_BIT_ENV, "new_reg_get_key_value() - key <%s> value <%s>\n", path.c_str(),
                 value_name);
        store::Value value;
        if (!read_value(root_of(root), path, value_name, &value)) return 0;
        if (value.data.empty()) value.data.assign(1, '\0');
        // One NUL more than counted, so that a text without its own NUL
        // still ends.
        auto* copy = static_cast<char*>(std::malloc(value.data.size() + 1));
        if (copy == nullptr) {
            report_memory("new_reg_get_key_value", __LINE__);
            return 0;
        }
        std::memcpy(copy, value.data.data(), value.data.size());
        copy[value.data.size()] = '\0';
        *buffer = copy;
        *count = static_cast<uint32_t>(value.data.size());
        return 1;
    });
}

void new_reg_free(char** buffer) {
    if (buffer == nullptr) return;
    std::free(*buffer);
    *buffer = nullptr;
}

int new_reg_set_key_value(const char* key, const char* value_name, uint32_t type, const void* data,
                          uint32_t count, int root, int volatile_key) {
    if (data == nullptr && count > 0) {
        err_add_error(ERR_GEN_PARAMS, "new_reg_set_key_value", "data");
        return 0;
    }
    value_name = name_or_default(value_name);
    return guarded("new_reg_set_key_value", [&] {
        std::string path;
        if (!full_key(key, &path)) return 0;
        vx_trace(DBG_BIT_ENV, "new_reg_set_key_value() - key <%s> value <%s> type %u, %u bytes\n",
                 path.c_str(), value_name, type, count);
        return write_value(root_of(root), path, value_name, type, data, count, volatile_key != 0,
                           REG_ERR_OPENKEY);
    });
}

int new_reg_delete_value(const char* key, const char* value_name, int root) {
    value_name = name_or_default(value_name);
    return guarded("new_reg_delete_value", [&] {
        std::string path;
        if (!full_key(key, &path)) return 0;
        vx_trace(DBG_BIT_ENV, "new_reg_delete_value() - key <%s> value <%s>\n", path.c_str(),
                 value_name);
        return remove_value(root_of(root), path, value_name);
    });
}

int new_reg_set_filename(const char* name) {
    RegState* state = reg_local_vars();
    if (state == nullptr) return 0;
    if (name == nullptr) return 1;
    std::strncpy(state->file_name, name, sizeof state->file_name - 1);
    state->file_name[sizeof state->file_name - 1] = '\0';
    return 1;
}

int new_reg_should_work_advance_socket() {
    char* data = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value(kProductKey, "DuplicateSocket", &data, &count,
                               REG_ROOT_LOCAL_MACHINE)) {
        return 0;
    }
    uint32_t number = 0;
    if (count == sizeof number) std::memcpy(&number, data, sizeof number);
    new_reg_free(&data);
    return count == sizeof number && number == 1 ? 1 : 0;
}
