// Lines of the snapshot producer's ignore lists: "<reason> <type> <name>",
// the name relative to the side's base directory. Between two Unix hosts
// (working mode "Unix") the producer separates the name's elements with "/"
// and a "\" is an ordinary character; otherwise with "\". Names come from
// the other host in a download and later become paths on the target, so a
// line is taken only when its name is safe.
#pragma once

#include <string>
#include <string_view>

namespace jobengine {

// The reason of a line that names an item whose name no list can carry
// (a control character, or not UTF-8 where the job wants it): the name is
// written escaped, so it only goes to the exclusion report and never
// stands for an item of the other side. The producer also writes "s" for a
// socket or device it passed over, "o" for a link to a directory the walk
// may not enter (out of the source, or closing a loop), "i" for a link to a
// file the job's links setting ignores, "j" for a link to a directory the
// job's setting for those ignores and "n" for a link that leads to no file
// where links are sent as files, beside "a" (access denied) and "b" (newer
// than the age cut-off).
constexpr char kUnlistableReason = 'c';

struct IgnoreLine {
    char reason = ' ';
    char type = ' ';
    std::string_view name;
};

// False (with catalog error 4119 or a text naming the entry on the error
// stack) for a line that is not "%c %c <name>" or whose name is not safe.
bool parse_ignore_line(std::string_view line, char separator, IgnoreLine* parsed);

// A list name that may become a path below the side's base directory: not
// empty, not starting with a separator (or, on an NT side, a drive), no ".."
// element, no NUL or control character.
bool safe_list_name(std::string_view name, bool nt_side, char separator);
// The same, with a text naming the entry and where it was met ("an ignore
// list", "a snapshot list") on the error stack when it is not safe.
bool safe_list_name_or_error(std::string_view name, char separator, const char* where);

// A name as messages show it, one line: control characters escaped as \n,
// \r, \t or \xNN.
std::string printable_list_name(std::string_view name);

// The element separator of the lists of a working mode.
inline char list_separator(std::string_view working_mode) {
    return working_mode == "Unix" ? '/' : '\\';
}

// The order of the snapshot lists: names compared element by element ("\"
// between elements), byte-wise or ASCII-case-blind; a directory sorts right
// before the names below it.
int compare_list_names(std::string_view a, std::string_view b, bool case_sensitive, char separator);

}  // namespace jobengine
