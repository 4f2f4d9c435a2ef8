// Small text chores many windows share: line ends as the edit controls
// keep them, trimming, blank checks, escaping blanks for a command's
// argument, and numbers as text.
#pragma once

#include <cstddef>
#include <string>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

// Removes every carriage return when the text holds one, then makes every
// line feed a carriage return and line feed. The number of line feeds
// changed.
ADMINCONSOLE_API int NormalizeNewLines(CString& text);
// Removes blanks, tabs and line feeds at both ends.
ADMINCONSOLE_API void TrimSpaces(CString& text);
// TRUE when the text is not empty once trimmed (the text is not changed).
ADMINCONSOLE_API BOOL IsStringNotBlank(const CString& text);

// The longest text handle_double_spaces escapes, in characters.
inline constexpr std::size_t kDoubleSpacesMaxChars = 519;
// Puts a backslash before every blank of the NUL-terminated text in the
// caller's buffer of `size` bytes. When the escaped text would not fit that
// buffer, or is longer than kDoubleSpacesMaxChars, the text stays as it is,
// the failure is traced and the answer is FALSE.
ADMINCONSOLE_API BOOL handle_double_spaces(char* text, std::size_t size);

// The number as decimal text in the caller's buffer of `size` bytes (cut
// to fit, always terminated when size is not 0).
ADMINCONSOLE_API void IntToString(int value, char* buffer, std::size_t size);

// One value between single quotes for /bin/sh, a "'" written as '\''.
ADMINCONSOLE_API std::string ShellQuote(const std::string& value);
