/*
 * Splits a picture line into its fields by position and blanks; size and name are views into the
 * caller's line and last only as long as it does.
 */
#include "worklists/picture_lines.h"

#include <baselib.h>

#include "snapshot/ignore_lines.h"

namespace jobengine {

namespace {
constexpr int kCorruptInput = 4135;  // "input file is corrupted"
constexpr size_t kLongestSize = 29;
}  // namespace

bool parse_picture_line(std::string_view line, char separator, PictureLine* parsed) {
    *parsed = PictureLine{};
    if (line.size() < 7 || line[1] != ' ' || line[3] != ' ') {
        err_set_error(kCorruptInput);
        return false;
    }
    size_t blank = line.find(' ', 4);
    // "f d  x" fails here on its empty size, found as a blank at position 4.
    if (blank == 4 || blank == std::string_view::npos || blank - 4 > kLongestSize) {
        err_set_error(kCorruptInput);
        return false;
    }
    parsed->action = line[0];
    parsed->type = line[2];
    parsed->size = line.substr(4, blank - 4);
    parsed->name = line.substr(blank + 1);
    return safe_list_name_or_error(parsed->name, separator, "a picture list");
}

}  // namespace jobengine
