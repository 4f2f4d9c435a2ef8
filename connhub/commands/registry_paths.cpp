#include "commands/registry_paths.h"

#include <cstring>

#include "baselib.h"

namespace connhub {

void split_reg_key(const std::string& path, std::string* key, std::string* name) {
    size_t at = path.rfind('\\');
    if (at == std::string::npos) {
        key->clear();
        *name = path;
    } else {
        *key = path.substr(0, at);
        *name = path.substr(at + 1);
    }
    if (!name->empty() && name->back() == '\n') name->pop_back();
}

bool get_reg_key(const std::string& path, std::string* value, bool user_hive) {
    std::string key;
    std::string name;
    split_reg_key(path, &key, &name);
    char* data = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value(key.c_str(), name.c_str(), &data, &count,
                               user_hive ? REG_ROOT_CURRENT_USER : REG_ROOT_LOCAL_MACHINE)) {
        return false;
    }
    value->assign(data, strnlen(data, count));
    new_reg_free(&data);
    return true;
}

std::string trim_value_end(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

}  // namespace connhub
