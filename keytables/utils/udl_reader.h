// The reader of user-defined lists (UDL), shared with their fuzz target
// and benchmark.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "baselib.h"

namespace kt {

// The code page of unmarked texts: the setting AnsiCodePage, as iconv
// names it. Unset (empty), an unmarked list is its bytes: a name on this
// host is its bytes, so a list names a file as a walk of its folder does.
std::string ansi_code_page();

// Text that grows without clearing the room it has not written yet.
class Utf8Text {
  public:
    Utf8Text() = default;
    Utf8Text(const Utf8Text&) = delete;
    Utf8Text& operator=(const Utf8Text&) = delete;
    ~Utf8Text();
    // Room for `count` more bytes after the text (std::bad_alloc when
    // memory runs out); commit() then adds what was written there.
    char* room(size_t count);
    void commit(size_t count) { size_ += count; }
    void drop_front(size_t count);
    std::string_view view() const { return {data_ != nullptr ? data_ : "", size_}; }

  private:
    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Turns lines of one encoding (0 ANSI, 1 UTF-8, 2 UTF-16LE; others are
// taken as UTF-8) into UTF-8.
class UdlConverter {
  public:
    explicit UdlConverter(int encoding);
    // A whole text into out; false with the system's error on the stack
    // when the bytes are not valid in the encoding.
    bool convert(const char* bytes, size_t size, std::string* out);
    // What it can of the bytes, appended to out; *used stops before a
    // character the bytes end inside of.
    bool convert_some(const char* bytes, size_t size, Utf8Text* out, size_t* used);
    // Puts the conversion failure (errno) on the stack; false.
    bool failed();
    const std::string& code_page() const { return code_page_; }
    // Whether the bytes go through iconv; else they are taken as they are.
    bool converts() const { return !code_page_.empty(); }
    // Returns the converter to its initial state.
    void reset();

  private:
    int encoding_;
    std::string code_page_;
};

using UdlLineFn = std::function<bool(std::string_view line)>;

// Each line of the open list, in UTF-8 without its line end or byte-order
// mark; false when on_line says so or the list cannot be converted.
bool read_udl(FILE* stream, int encoding, const UdlLineFn& on_line);

// Appends the list's entries to the include lists (the text before a line's
// first comma to the non-recursive list, the rest, possibly empty, to the
// recursive one); an include-everything pair is replaced by them.
int add_udl_to_include_spec(ml_list* non_recursive, ml_list* recursive, const char* udl);

}  // namespace kt
