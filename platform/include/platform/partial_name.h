// The hidden name an unfinished copy of a file goes under, beside the file,
// for both transfer engines: "." + the file's name + the engine's mark. A
// name so long that the mark would not fit in a name (255 bytes) keeps its
// first bytes and gets "~" and a hash of the whole name in place of the
// rest, so every name has a partial copy of its own.
#pragma once

#include <string>
#include <string_view>

namespace vx::platform {

// The marks of the engines' partial copies: the wide-area engine's ends the
// name, the express engine's is followed by the source's identity.
constexpr char kWideAreaPartialMark[] = ".zlpart";
constexpr char kExpressPartialMark[] = ".vxpart.";

// The longest mark a stem takes on: the express engine's ".vxpart." and an
// identity of three numbers.
constexpr size_t kPartialMarkMax = 64;

// The longest name of one path element.
constexpr size_t kNameMax = 255;

// The part of a partial copy's name before the engine's mark, for the
// file name `name` (one path element). Any mark of at most kPartialMarkMax
// bytes after it makes a name that fits kNameMax.
std::string partial_stem(std::string_view name);

// The partial copy's name of `name`: its stem and the mark.
std::string partial_name(std::string_view name, std::string_view mark);

// The partial copy's path of `path`: in the same folder, the last element
// named by partial_name. A folder ends at the last '/'.
std::string partial_path(std::string_view path, std::string_view mark);

// The stem of the partial copy a name (one path element) is, by either
// engine's mark (the express engine's with its identity of three numbers),
// or "" for a name of no partial copy.
std::string stem_of_partial(std::string_view name);

}  // namespace vx::platform
