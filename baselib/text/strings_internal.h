// What the string module shares with its password prompt.
#pragma once

#include <cstddef>

namespace vx {

inline constexpr size_t kPasswordSize = 108;  // a word of at most 107 characters

}  // namespace vx

// The calling thread's password buffer (kPasswordSize bytes), or NULL when
// the library is not started (with the reason on the error stack).
char* str_password_buffer();
