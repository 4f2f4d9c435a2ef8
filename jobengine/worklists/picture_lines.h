// Lines of the picture lists source_action.rpl and target_action.rpl:
// "<action> <type> <size> <name>", the name relative to its side's root and
// running to the end of the line. The connection server may have replaced
// the lists with a console's text, so a line is taken only when it is well
// formed and its name is safe.
#pragma once

#include <string_view>

namespace jobengine {

struct PictureLine {
    char action = ' ';
    char type = ' ';
    std::string_view size;
    std::string_view name;
};

// False with catalog message 4135 ("input file is corrupted") for a line
// shorter than 7 characters or without a size field, and with a text naming
// the entry for a name that is not safe (see safe_list_name).
bool parse_picture_line(std::string_view line, char separator, PictureLine* parsed);

}  // namespace jobengine
