// Reading and writing registry values for a client, with the connected
// user's rights: HKEY_CURRENT_USER is that user's hive, and a write to
// HKEY_LOCAL_MACHINE needs the rights of its file.
#include <string>

#include "commands/command_codes.h"
#include "commands/commands.h"
#include "commands/registry_paths.h"
#include "connection/message_io.h"
#include "connection/protocol.h"

namespace connhub {

int inquire_reg_key(thread_data*, cvm_message* request, cvm_message* answer) {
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
    std::string value;
    if (!get_reg_key(path, &value, user_hive)) return 0;
    return start_ok_answer(answer) && put_code(answer, API_ANSWER_REGISTRY) &&
           put_string(answer, API_REG_KEY_VALUE, trim_value_end(value));
}

int handle_set_reg_key(thread_data*, cvm_message* request, cvm_message* answer) {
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
    return new_reg_set_key_value(key.c_str(), name.c_str(), REG_SZ, value.c_str(),
                                 static_cast<uint32_t>(value.size() + 1),
                                 user_hive ? REG_ROOT_CURRENT_USER : REG_ROOT_LOCAL_MACHINE, 0) &&
           start_ok_answer(answer) && put_code(answer, API_ANSWER_SET_REGISTRY);
}

}  // namespace connhub
