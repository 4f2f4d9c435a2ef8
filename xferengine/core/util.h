// Small helpers shared by the engine's modules.
#pragma once

#include <string>
#include <vector>

#include "baselib/errors.h"

namespace zl {

// Keeps the thread's error stack as it was, for lookups whose failures are
// answered otherwise: restore() puts the saved entries back.
class ErrorStackSaver {
  public:
    ErrorStackSaver();
    void restore() const;

  private:
    std::vector<err_stack_entry> entries_;
};

// A text that may be null, printed as "*NULL*".
inline const char* or_null(const char* text) {
    return text != nullptr ? text : "*NULL*";
}

// Copies at most size - 1 bytes and terminates.
void copy_text(char* out, size_t size, const char* text);

// The node of a remote specification ("\\\\node\\path"), or "" for none.
std::string remote_node_of(const char* spec);

// The permission bits of a local file or directory (this system's form of
// a protection); false when it cannot be read.
bool zl_mode_bits(const char* path, int* mode);

// Whether a text holds any of the wildcard characters "*" and "?".
bool has_wildcard(const char* text);

}  // namespace zl
