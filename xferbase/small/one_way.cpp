// One-way hash of a text, the parser's hide with the caller's parse kept,
// and the debug message window.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "xb_internal.h"

const char* cr_one_way_str(const char* text, const char* name) {
    md5_context context;
    MD5Init(&context);
    if (text != nullptr)
        MD5Update(&context, reinterpret_cast<const unsigned char*>(text),
                  static_cast<unsigned int>(std::strlen(text)));
    if (name != nullptr)
        MD5Update(&context, reinterpret_cast<const unsigned char*>(name),
                  static_cast<unsigned int>(std::strlen(name)));
    MD5Final(&context);
    thread_local char digits[33];
    std::memcpy(digits, convert_to_hex(context.digest, 16), 32);
    digits[32] = '\0';
    return digits;
}

int cli_hide_with_save(char* text) {
    cli_context_handle saved = cli_get_context_handle();
    if (saved == nullptr) return 0;
    cli_save_context_to_handle(saved);
    int result = cli_hide(text);
    cli_load_context_from_handle(saved);
    cli_free_context_handle(saved);
    return result;
}

namespace {

// The engine's WindowDebug value turns the message window on; on Linux
// the text goes to the debug output and standard error instead.
bool window_debug_on() {
    std::string value;
    if (!xb::maker_value(xb::kEngineKey, "WindowDebug", &value)) return false;
    for (char c : value) {
        if (c != '\0' && c != '0') return true;
    }
    return false;
}

}  // namespace

int format_message(const char* format, ...) {
    if (format == nullptr) return 0;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    if (window_debug_on()) {
        dbg_str("Debug Window: %s\n", text.c_str());
        std::fprintf(stderr, "Debug Window: %s\n", text.c_str());
    }
    return length;
}
