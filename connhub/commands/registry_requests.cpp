// Reading and writing registry values for a client, with the connected
// user's rights: a write to HKEY_LOCAL_MACHINE needs the rights of its
// file. Of the system's own keys, administrators change through the
// service only the host settings the consoles' pages write (a fixed list);
// every other value there names code, folders or services the system
// starts or loads as root, and only root's own session writes it. The
// registry keeps one user hive per process account, so the user hive a
// client reads is the service account's: root's, with the service's SSL
// key pass phrases, the transfer engine's key phrases and root's own
// stored logons in it. Only root, whose hive it is, reads it.
#include <strings.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/command_codes.h"
#include "commands/commands.h"
#include "commands/registry_paths.h"
#include "connect/identity.h"
#include "connection/message_io.h"
#include "connection/peer.h"
#include "connection/protocol.h"

namespace connhub {

namespace {

// The parts of a key's name, as the registry reads it: doubled, leading
// and trailing separators name no part.
std::vector<std::string> key_parts(const std::string& key) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= key.size()) {
        size_t end = key.find('\\', start);
        if (end == std::string::npos) end = key.size();
        if (end > start) parts.push_back(key.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// SOFTWARE\Vantorix and SOFTWARE\Corvalen (the transfer engine's) and the
// keys below them.
bool is_system_key(const std::string& key) {
    std::vector<std::string> parts = key_parts(key);
    return parts.size() >= 2 && strcasecmp(parts[0].c_str(), "SOFTWARE") == 0 &&
           (strcasecmp(parts[1].c_str(), "Vantorix") == 0 ||
            strcasecmp(parts[1].c_str(), "Corvalen") == 0);
}

// The host settings an administrator who is not root may write through the
// service, all values of SOFTWARE\Vantorix itself: the node property page's
// "local administrators see all jobs" box (which the jobs tool's manage
// command writes too) and the edition migration wizard's trigger.
constexpr const char* kAdministratorSettings[] = {"GroupAdminPriv", "QMT2J-5"};

bool is_administrator_setting(const std::string& key, const std::string& name) {
    std::vector<std::string> parts = key_parts(key);
    if (parts.size() != 2 || strcasecmp(parts[0].c_str(), "SOFTWARE") != 0 ||
        strcasecmp(parts[1].c_str(), "Vantorix") != 0)
        return false;
    for (const char* setting : kAdministratorSettings)
        if (strcasecmp(name.c_str(), setting) == 0) return true;
    return false;
}

std::string administrator_settings_text() {
    std::string text;
    for (const char* setting : kAdministratorSettings)
        text += (text.empty() ? "" : ", ") + std::string(setting);
    return text;
}

bool may_read_service_hive(const thread_data& state) {
    if (state.uid == 0) return true;
    err_add_error(GEN_GENERAL,
                  "the service's user registry values (its key pass phrases among them) are "
                  "root's: they are read by root only");
    return false;
}

}  // namespace

int inquire_reg_key(thread_data* state, cvm_message* request, cvm_message* answer) {
    std::string path;
    bool has_path = false;
    bool user_hive = false;
    bool read = read_fields(request, [&](int16_t code) {
        if (code == API_REG_KEY) {
            has_path = true;
            return read_string(request, &path) ? Field::kRead : Field::kFailed;
        }
        if (code == API_REG_USER_MODE) {
            return read_bool(request, &user_hive) ? Field::kRead : Field::kFailed;
        }
        return Field::kUnknown;
    });
    if (!read) return 0;
    if (!has_path) {
        err_add_error(QMTSVR_REQVAL, "registry key");
        return 0;
    }
    if (user_hive && !may_read_service_hive(*state)) return 0;
    std::string value;
    bool got = false;
    {
        std::optional<identity::AsService> service;
        if (user_hive) service.emplace();
        got = get_reg_key(path, &value, user_hive);
    }
    if (!got) return 0;
    return start_ok_answer(answer) && put_code(answer, API_ANSWER_REGISTRY) &&
           put_string(answer, API_REG_KEY_VALUE, trim_value_end(value));
}

int handle_set_reg_key(thread_data* state, cvm_message* request, cvm_message* answer) {
    std::string key;
    std::string name;
    std::string value;
    bool has_key = false;
    bool has_name = false;
    bool has_value = false;
    bool user_hive = false;
    bool read = read_fields(request, [&](int16_t code) {
        switch (code) {
            case API_REG_KEY_NAME:
                has_key = true;
                return read_string(request, &key) ? Field::kRead : Field::kFailed;
            case API_REG_DATA_NAME:
                has_name = true;
                return read_string(request, &name) ? Field::kRead : Field::kFailed;
            case API_REG_KEY_VALUE:
                has_value = true;
                return read_string(request, &value) ? Field::kRead : Field::kFailed;
            case API_REG_USER_MODE:
                return read_bool(request, &user_hive) ? Field::kRead : Field::kFailed;
            default:
                return Field::kUnknown;
        }
    });
    if (!read) return 0;
    const char* missing = !has_key     ? "key_name"
                          : !has_name  ? "data_name"
                          : !has_value ? "key_value"
                                       : nullptr;
    if (missing != nullptr) {
        err_add_error(GEN_PARAMS, "handle_set_reg_key", missing);
        return 0;
    }
    // A plain user keeps its own rights (the registry's files refuse it);
    // root's own session has them all.
    bool as_service =
        !user_hive && is_system_key(key) && state->uid != 0 && is_host_administrator(*state);
    if (as_service && !is_administrator_setting(key, name)) {
        err_add_error(QMTSVR_SRVGEN, ("<" + key + "\\" + name +
                                      "> is changed by root only: administrators change the host "
                                      "settings " +
                                      administrator_settings_text() + " of SOFTWARE\\Vantorix")
                                         .c_str());
        return 0;
    }
    int set = 0;
    {
        std::optional<identity::AsService> service;
        if (as_service) service.emplace();
        set = new_reg_set_key_value(key.c_str(), name.c_str(), REG_SZ, value.c_str(),
                                    static_cast<uint32_t>(value.size() + 1),
                                    user_hive ? REG_ROOT_CURRENT_USER : REG_ROOT_LOCAL_MACHINE, 0);
    }
    return set && start_ok_answer(answer) && put_code(answer, API_ANSWER_SET_REGISTRY);
}

}  // namespace connhub
