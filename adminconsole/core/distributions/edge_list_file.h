// The edge list file: one edge name per line, UTF-8, each line ended by a
// line feed, nothing else. Export writes it in Linux text form; Import
// reads files written on Linux or on Windows (CR LF), takes a line longer
// than 9,999 bytes as several lines, and ends a file at a line that starts
// with a NUL byte, which no text file holds.
#pragma once

#include <string>
#include <vector>

#include "core/shell/console_api.h"

// The longest piece of a line the reader takes at once.
inline constexpr size_t kEdgeListLineLimit = 9999;

struct EdgeListFileContents {
    // The names in file order, blanks, tabs, carriage returns and line
    // feeds dropped at both ends, empty lines skipped.
    std::vector<std::string> names;
    // The file ended at a NUL line: it is not an edge list file.
    bool invalid = false;
};

ADMINCONSOLE_API EdgeListFileContents ReadEdgeListText(const std::string& bytes);
// The file's text for the names, in their order.
ADMINCONSOLE_API std::string WriteEdgeListText(const std::vector<std::string>& names);
