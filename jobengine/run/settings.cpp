/*
 * Reads one registry value into a string and frees the library's buffer; a failed lookup clears
 * the error stack and gives the caller's fallback instead.
 */
#include "run/settings.h"

#include <baselib.h>

namespace jobengine {

std::string setting_or(const char* name, const std::string& fallback) {
    char* value = nullptr;
    uint32_t count = 0;
    std::string text = fallback;
    if (new_reg_get_key_value("SOFTWARE\\Vantorix", name, &value, &count, REG_ROOT_LOCAL_MACHINE)) {
        if (value && *value) text = value;
        new_reg_free(&value);
    } else {
        err_clear_error_stack();
    }
    return text;
}

}  // namespace jobengine
