// Hexadecimal text of byte strings.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "baselib/utilities.h"
#include "module_frame.h"

namespace {

struct HexState {
    std::string text;                  // result of convert_to_hex
    std::vector<unsigned char> bytes;  // result of convert_from_hex
};

const char kDigits[] = "0123456789ABCDEF";

void append_hex(std::string& out, const unsigned char* bytes, int count) {
    for (int i = 0; i < count; ++i) {
        out += kDigits[bytes[i] & 0x0F];
        out += kDigits[bytes[i] >> 4];
    }
}

unsigned char digit_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<unsigned char>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<unsigned char>(c - 'a' + 10);
    return 0;
}

}  // namespace

VX_MODULE_FRAME(hex, HexState, vx::kSlotHex)

const char* convert_to_hex(const unsigned char* bytes, int count) {
    HexState* state = hex_local_vars();
    if (state == nullptr) return nullptr;
    state->text.clear();
    if (bytes != nullptr && count > 0) append_hex(state->text, bytes, count);
    return state->text.c_str();
}

char* convert_to_hex_m(const unsigned char* bytes, int count) {
    if (count < 0) count = 0;
    auto* out = static_cast<char*>(std::malloc(2 * static_cast<size_t>(count) + 10));
    if (out == nullptr) return nullptr;
    std::string text;
    if (bytes != nullptr) append_hex(text, bytes, count);
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

const unsigned char* convert_from_hex(const char* text, int digits) {
    HexState* state = hex_local_vars();
    if (state == nullptr) return nullptr;
    state->bytes.clear();
    if (text != nullptr && digits > 0) {
        size_t available = strnlen(text, static_cast<size_t>(digits));
        for (size_t i = 0; i < available; i += 2) {
            unsigned char high = i + 1 < available ? digit_value(text[i + 1]) : 0;
            state->bytes.push_back(static_cast<unsigned char>(digit_value(text[i]) | (high << 4)));
        }
    }
    state->bytes.push_back(0);
    return state->bytes.data();
}
