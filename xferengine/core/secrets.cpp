// Hiding secrets in command texts and wiping copies.
#include "core/secrets.h"

#include <string.h>

#include <cstring>

#include "baselib.h"

namespace zl {

int zl_hide_secrets(char* text) {
    if (text == nullptr) return 0;
    // The parse of the hidden text must leave the thread's parse result as
    // it was: save it to a context handle and load it back.
    cli_context_handle saved = cli_get_context_handle();
    if (saved != nullptr) cli_save_context_to_handle(saved);
    int ok = cli_hide(text);
    if (saved != nullptr) {
        cli_load_context_from_handle(saved);
        cli_free_context_handle(saved);
    }
    if (!ok) {
        // A text that does not parse is not shown: nothing of it is known
        // to be free of secrets.
        static const char kPlaceholder[] = "zlane ********";
        size_t length = std::strlen(text);
        std::memset(text, 0, length);
        std::memcpy(text, kPlaceholder, std::min(length, sizeof kPlaceholder - 1));
    }
    return ok;
}

std::string zl_hidden(const char* text) {
    if (text == nullptr) return {};
    std::string copy(text);
    copy.append(100, '\0');
    zl_hide_secrets(copy.data());
    copy.resize(std::strlen(copy.c_str()));
    return copy;
}

void wipe_string(std::string& text) {
    if (!text.empty()) explicit_bzero(text.data(), text.size());
    text.clear();
}

void wipe_bytes(void* data, size_t length) {
    if (data != nullptr && length > 0) explicit_bzero(data, length);
}

}  // namespace zl
