// Texts across the border between the console's wide strings and the
// libraries below it, which hold UTF-8 in C strings. Both directions use
// UTF-8 whatever the locale says.
#pragma once

#include <cstddef>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "core/shell/scratch_buffer.h"

// A wide string made from UTF-8 text or from a number. Invalid UTF-8 and a
// NULL input give an empty string.
class ADMINCONSOLE_API CStringU : public CString {
  public:
    CStringU(const char* utf8);  // NOLINT: converts wherever a library text meets the GUI
    explicit CStringU(int number);
    CStringU(const CString& text) : CString(text) {}  // NOLINT: a copy to convert back
};

// The UTF-8 bytes of a wide text, valid for the life of this object (the
// caller's scope). Short texts need no allocation. c_str() is NULL when the
// text holds something UTF-8 cannot carry (a lone surrogate, a value past
// U+10FFFF).
class ADMINCONSOLE_API CStringToUTF8 {
  public:
    explicit CStringToUTF8(const CString& text);
    CStringToUTF8(const CStringToUTF8&) = delete;
    CStringToUTF8& operator=(const CStringToUTF8&) = delete;

    const char* c_str() const { return text_; }
    operator const char*() const { return text_; }  // NOLINT: passed straight to C calls
    // Bytes without the terminator; 0 when the conversion failed.
    std::size_t length() const { return length_; }

  private:
    static constexpr std::size_t kInlineBytes = 256;
    ScratchBuffer<char, kInlineBytes> buffer_;
    const char* text_ = nullptr;
    std::size_t length_ = 0;
};
