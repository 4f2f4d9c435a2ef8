#include "settings.h"

#include <cstring>

#include "baselib.h"

namespace connhub::settings {

namespace {

// A 4-byte value that is not a text of three characters and its NUL is a
// number (little-endian).
bool looks_like_number(const char* data, uint32_t count) {
    return count == 4 && data[3] != '\0';
}

std::optional<std::string> read_value(const char* name, int root) {
    char* data = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value(kProductKey, name, &data, &count, root)) {
        err_clear_error_stack();
        return std::nullopt;
    }
    std::string text;
    if (looks_like_number(data, count) || (count == 4 && data[0] != '\0' && data[0] < ' ')) {
        uint32_t number = 0;
        std::memcpy(&number, data, 4);
        text = std::to_string(number);
    } else {
        text.assign(data, strnlen(data, count));
    }
    new_reg_free(&data);
    return text;
}

std::string text_or(const char* name, const char* fallback) {
    std::optional<std::string> value = machine_value(name);
    return value && !value->empty() ? *value : fallback;
}

}  // namespace

std::optional<std::string> machine_value(const char* name) {
    return read_value(name, REG_ROOT_LOCAL_MACHINE);
}

std::optional<std::string> user_value(const char* name) {
    return read_value(name, REG_ROOT_CURRENT_USER);
}

bool machine_switch(const char* name) {
    std::optional<std::string> value = machine_value(name);
    return value && !value->empty() && (*value)[0] == '1';
}

bool allow_plain_logon() {
    return machine_switch("AllowPlainLogon");
}

bool allow_remote_key_phrase_save() {
    return machine_switch("AllowRemoteKeyPhraseSave");
}

bool group_admin_privileged() {
    return machine_switch("GroupAdminPriv");
}

std::string connect_key_phrase() {
    return text_or("ConnectKey", "vesk");
}

Recovery server_recovery() {
    std::optional<std::string> value = machine_value("ServerRecovery");
    if (!value) return Recovery::kOn;
    if (!value->empty() && (*value)[0] == '0') return Recovery::kOff;
    return Recovery::kUnchanged;
}

}  // namespace connhub::settings
