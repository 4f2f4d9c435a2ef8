// The reply file of a center's inquire request: one line per value asked
// for, written by the center, so read as outside input.
#pragma once

#include <string>
#include <vector>

#include "core/shell/console_api.h"

// The reply file's lines, each read whole and kept to its first 999 bytes,
// trailing line feeds, carriage returns and blanks removed. A file that
// cannot be opened or read leaves the reason on the error stack.
ADMINCONSOLE_API bool ReadReplyLines(const char* path, std::vector<std::string>* lines);
