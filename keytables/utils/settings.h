// Installation settings that stand in for built-in constants: string values
// under HKLM "SOFTWARE\Vantorix", each with the default the constant had.
#pragma once

#include <string>

namespace kt {

// The value of the setting, or the default when it is unset or empty. The
// registry's complaint about a missing value is not left on the stack.
std::string product_setting(const char* name, const char* default_value);

// Pushes the out-of-memory error of a function of this library.
int memory_error(const char* function, const char* module, int line);

}  // namespace kt
