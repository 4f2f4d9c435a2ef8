// One-letter variables in command texts.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "baselib/errors.h"
#include "baselib/registry.h"

namespace {

const rep_variable* find_variable(char letter, const rep_variable* table, int count) {
    for (int i = 0; i < count; ++i) {
        if (table[i].letter == letter) return &table[i];
    }
    return nullptr;
}

std::string expand(const char* text, const rep_variable* table, int count) {
    std::string result;
    result.reserve(255);
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at != '%' || at[1] == '\0') {
            result += *at;
            continue;
        }
        ++at;
        if (*at == '%') {
            result += '%';
        } else if (const rep_variable* variable = find_variable(*at, table, count)) {
            if (variable->value != nullptr) result += variable->value;
        } else {
            result += '%';
            result += *at;
        }
    }
    return result;
}

}  // namespace

char* dyn_replace_variables(const char* text, const rep_variable* table, int count) {
    if (text == nullptr || (table == nullptr && count > 0)) {
        err_add_error(ERR_GEN_PARAMS, "dyn_replace_variables", text == nullptr ? "text" : "table");
        return nullptr;
    }
    try {
        std::string result = expand(text, table, count);
        char* copy = static_cast<char*>(std::malloc(result.size() + 1));
        if (copy == nullptr) {
            err_add_error(ERR_GEN_MEMORY, "dyn_replace_variables", "rep_var", __LINE__);
            return nullptr;
        }
        std::memcpy(copy, result.c_str(), result.size() + 1);
        return copy;
    } catch (const std::bad_alloc&) {
        err_add_error(ERR_GEN_MEMORY, "dyn_replace_variables", "rep_var", __LINE__);
        return nullptr;
    }
}

int replace_variables(char* buffer, const char* text, const rep_variable* table, int count) {
    if (buffer == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "replace_variables", "buffer");
        return 0;
    }
    char* result = dyn_replace_variables(text, table, count);
    if (result == nullptr) return 0;
    std::strcpy(buffer, result);
    std::free(result);
    return 1;
}
