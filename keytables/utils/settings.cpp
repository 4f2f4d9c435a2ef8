// Installation settings read from the registry.
#include "utils/settings.h"

#include <cstring>

#include "baselib.h"

namespace kt {

std::string product_setting(const char* name, const char* default_value) {
    // A missing value is the ordinary case: the caller's stack stays as it was.
    const err_stack_entry* entries = nullptr;
    int bytes = 0, count = 0;
    std::string saved;
    if (err_get_stack_desc(&entries, &bytes, &count) && bytes > 0)
        saved.assign(reinterpret_cast<const char*>(entries), static_cast<size_t>(bytes));
    char* data = nullptr;
    uint32_t length = 0;
    std::string value;
    if (new_reg_get_key_value("SOFTWARE\\Vantorix", name, &data, &length, REG_ROOT_LOCAL_MACHINE)) {
        value.assign(data, strnlen(data, length));
        new_reg_free(&data);
    }
    err_set_stack_desc(reinterpret_cast<const err_stack_entry*>(saved.data()),
                       static_cast<int>(saved.size()), count);
    return value.empty() ? std::string(default_value) : value;
}

int memory_error(const char* function, const char* module, int line) {
    err_set_error(ERR_GEN_MEMORY, function, module, line);
    return 0;
}

bool copy_list_field(conf_handle* handle, int32_t constant, OwnedList* copy) {
    char** list = nullptr;
    if (!conf_get_ml_string_field_by_const(handle, constant, &list)) return false;
    copy->items = ml_dup(list);  // an empty list for none, NULL only without memory
    return copy->items != nullptr || memory_error("copy_list_field", "settings", __LINE__);
}

}  // namespace kt
