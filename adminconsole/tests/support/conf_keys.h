// A configuration handle's keys read back by the tests of the pages and
// documents that write them, with a mark for a key that does not read.
#pragma once

#include <string>

#include "baselib/conf.h"

namespace conftest {

// A number or flag key (-99 when neither reads).
inline int Number(conf_handle* handle, int32_t key) {
    int32_t value = -99;
    if (!conf_get_int_field_by_const(handle, key, &value))
        conf_get_bool_field_by_const(handle, key, &value);
    return value;
}

// A string key ("(unread)" when it does not read).
inline std::string Text(conf_handle* handle, int32_t key) {
    char* value = nullptr;
    if (!conf_get_string_field_by_const(handle, key, &value)) return "(unread)";
    return value != nullptr ? value : "";
}

}  // namespace conftest
