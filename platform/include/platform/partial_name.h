// The hidden name an unfinished copy of a file goes under, beside the file,
// for both transfer engines: "." + the file's name + "." + the tag of the
// job that makes it + the engine's mark, e.g. ".big.bin.1f0c9a3e.zlpart".
// The tag says whose copy it is: a job finishes, resumes and removes only
// its own, and a user's file of any other name (".big.bin.zlpart", another
// job's copy) is the user's data, sent and kept as any file is.
//
// A name so long that tag and mark would not fit in a name (255 bytes)
// keeps its first bytes and gets "~" and a hash of the whole name in place
// of the rest, so every name has a partial copy of its own.
//
// A copy made without a job's tag (an engine run outside a job, a peer of
// an earlier version) has the earlier form "." + name + mark; no job takes
// such a name for its own.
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

// The tag of a job: this many lowercase hex digits.
constexpr size_t kPartialTagDigits = 8;

// The longest name of one path element.
constexpr size_t kNameMax = 255;

// The tag of the partial copies of the job named `job` (its name, which
// every run of the job shares, so a later run resumes and removes what an
// earlier one left).
std::string partial_tag(std::string_view job);

// Whether `tag` has a tag's form (kPartialTagDigits lowercase hex digits).
bool is_partial_tag(std::string_view tag);

// The part of a partial copy's name before the engine's mark, for the
// file name `name` (one path element) and the job's tag (empty: the form
// without a tag). Any mark of at most kPartialMarkMax bytes after it makes
// a name that fits kNameMax.
std::string partial_stem(std::string_view name, std::string_view tag);

// The partial copy's name of `name`: its stem and the mark.
std::string partial_name(std::string_view name, std::string_view tag, std::string_view mark);

// The partial copy's path of `path`: in the same folder, the last element
// named by partial_name. A folder ends at the last '/'.
std::string partial_path(std::string_view path, std::string_view tag, std::string_view mark);

// The stem of the partial copy a name (one path element) is, made by the
// job of `tag` with either engine's mark (the express engine's with its
// identity of three numbers, the seconds negative for a source time before
// 1970), or "" for any other name: a name without a
// tag, or with another job's, is no partial copy of this job's. An empty
// tag recognises nothing.
std::string stem_of_partial(std::string_view name, std::string_view tag);

// The tag a partial copy's name (one path element) carries before the
// wide-area engine's mark, or "" when it carries none.
std::string wide_area_tag_of(std::string_view name);

}  // namespace vx::platform
