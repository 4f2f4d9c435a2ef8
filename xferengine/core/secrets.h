// Keeping secrets out of sight: hiding them in command texts and wiping
// copies that are no longer needed.
#pragma once

#include <string>

namespace zl {

// Hides the confidential values of a command text of the zlane language in
// place (the text never grows), leaving the thread's parse state as it was.
// Returns 1 when the text parsed and was hidden; on 0 the text is replaced
// by a placeholder so that no secret can be shown.
int zl_hide_secrets(char* text);
// The hidden form of a command text as a new string.
std::string zl_hidden(const char* text);

// Overwrites a secret before its storage is released.
void wipe_string(std::string& text);
void wipe_bytes(void* data, size_t length);

}  // namespace zl
