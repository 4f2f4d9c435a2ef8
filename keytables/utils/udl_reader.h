// The reader of user-defined lists (UDL), shared with their fuzz target
// and benchmark.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "baselib.h"

namespace kt {

// The code page of ANSI texts: the setting AnsiCodePage, "CP1252" by
// default, as iconv names it.
std::string ansi_code_page();

// Turns lines of one encoding (0 ANSI, 1 UTF-8, 2 UTF-16LE; others are
// taken as UTF-8) into UTF-8.
class UdlConverter {
  public:
    explicit UdlConverter(int encoding);
    // False with the system's error on the stack when the bytes are not
    // valid in the encoding.
    bool convert(const char* bytes, size_t size, std::string* out);

  private:
    int encoding_;
    std::string code_page_;
};

using UdlLineFn = std::function<bool(const std::string& line)>;

// Each line of the open list, in UTF-8 without its line end or byte-order
// mark; stops with false when on_line does or a line cannot be converted.
bool read_udl(FILE* stream, int encoding, const UdlLineFn& on_line);

// Appends the list's entries to the include lists (the text before a line's
// first comma to the non-recursive list, the rest, possibly empty, to the
// recursive one); an include-everything pair is replaced by them.
int add_udl_to_include_spec(ml_list* non_recursive, ml_list* recursive, const char* udl);

}  // namespace kt
