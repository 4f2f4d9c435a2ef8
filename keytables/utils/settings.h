// Helpers the job utilities share: installation settings that stand in for
// built-in constants (string values under HKLM "SOFTWARE\Vantorix", each
// with the default the constant had), the out-of-memory entry, string lists
// freed with their owner, and copies of a job's lists.
#pragma once

#include <string>

#include "baselib.h"

namespace kt {

// The value of the setting, or the default when it is unset or empty. The
// registry's complaint about a missing value is not left on the stack.
std::string product_setting(const char* name, const char* default_value);

// Pushes the out-of-memory error of a function of this library.
int memory_error(const char* function, const char* module, int line);

// A string list freed when the object goes.
struct OwnedList {
    ml_list items = nullptr;
    OwnedList() = default;
    OwnedList(const OwnedList&) = delete;
    OwnedList& operator=(const OwnedList&) = delete;
    ~OwnedList() { ml_free(items); }
};

// A copy of the multi-line field of the handle; false with the reason on
// the stack.
bool copy_list_field(conf_handle* handle, int32_t constant, OwnedList* copy);

}  // namespace kt
