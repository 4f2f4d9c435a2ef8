#include "core/shell/stringu.h"

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "baselib/errors.h"
#include "baselib/str_utils.h"
#include "baselib/string_lists.h"

// The foundation converts between UTF-8 and UTF-16, the wide form of the
// libraries' other callers; wxString holds UTF-32 on this platform, so each
// direction takes one more step between UTF-16 and UTF-32 here.

namespace {

constexpr std::size_t kInlineUnits = 256;

bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// A text that does not convert gives an empty result and nothing more: the
// entry the foundation's conversion left on the thread's error stack goes,
// so that a later error box does not show it beside an unrelated failure.
void ForgetConversionError(const char* function) {
    const err_stack_entry* entries = nullptr;
    int bytes = 0;
    int count = 0;
    if (!err_get_stack_desc(&entries, &bytes, &count) || count == 0) return;
    std::size_t length = std::strlen(function);
    const char* newest = entries[count - 1].text;
    if (std::strncmp(newest, function, length) == 0 && newest[length] == ':') {
        err_set_stack_desc(entries, bytes, count - 1);
    }
}

// Units of valid UTF-16 (the foundation checked it) as a wxString.
CString FromUtf16(const char16_t* units) {
    std::size_t count = 0;
    while (units[count] != 0) ++count;
    ScratchBuffer<wchar_t, kInlineUnits> wide(count + 1);
    std::size_t used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        wide.data()[used++] = static_cast<wchar_t>(c);
    }
    return CString(wide.data(), used);
}

CString FromUtf8(const char* text) {
    if (text == nullptr) return CString();
    // A UTF-8 text never needs more UTF-16 units than it has bytes.
    std::size_t size = std::strlen(text) + 1;
    if (size > static_cast<std::size_t>(INT32_MAX)) return CString();
    ScratchBuffer<char16_t, kInlineUnits> units(size);
    if (MyMultiByteToWideChar(static_cast<int>(size), text, units.data()) == nullptr) {
        ForgetConversionError("MyMultiByteToWideChar");
        return CString();
    }
    return FromUtf16(units.data());
}

// UTF-16 units (terminator included) that the text needs, or 0 when a
// character cannot be written in UTF-16.
std::size_t Utf16Units(const wchar_t* text, std::size_t count) {
    std::size_t units = 1;
    for (std::size_t i = 0; i < count; ++i) {
        auto c = static_cast<char32_t>(text[i]);
        if (c > 0x10FFFF || IsSurrogate(c)) return 0;
        units += c >= 0x10000 ? 2 : 1;
    }
    return units;
}

std::size_t Utf8Bytes(const wchar_t* text, std::size_t count) {
    std::size_t bytes = 1;
    for (std::size_t i = 0; i < count; ++i) {
        auto c = static_cast<char32_t>(text[i]);
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    return bytes;
}

}  // namespace

CStringU::CStringU(const char* utf8) : CString(FromUtf8(utf8)) {}

CStringU::CStringU(int number) : CString(FromUtf8(str_ltoa(number))) {}

// A C string ends at the first NUL, so a text holding one gives what comes
// before it.
CStringToUTF8::CStringToUTF8(const CString& text)
    : buffer_(Utf8Bytes(text.wc_str(), std::wcslen(text.wc_str())) + 1) {
    const wchar_t* wide = text.wc_str();
    std::size_t count = std::wcslen(wide);
    std::size_t units = Utf16Units(wide, count);
    std::size_t bytes = Utf8Bytes(wide, count) + 1;
    if (units == 0 || bytes > static_cast<std::size_t>(INT32_MAX)) return;
    ScratchBuffer<char16_t, kInlineUnits> utf16(units);
    std::size_t used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        auto c = static_cast<char32_t>(wide[i]);
        if (c >= 0x10000) {
            utf16.data()[used++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            utf16.data()[used++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            utf16.data()[used++] = static_cast<char16_t>(c);
        }
    }
    utf16.data()[used] = 0;
    if (MyWideCharToMultiByte(static_cast<int>(bytes), utf16.data(), buffer_.data()) == nullptr) {
        ForgetConversionError("MyWideCharToMultiByte");
        return;
    }
    text_ = buffer_.data();
    length_ = bytes - 2;
}
