// Names of directory lists (protections, skeletons): each line names a
// directory below a source root, and its counterpart lies at the same place
// below a target root.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

namespace vx::trees {

// The target name of one list line, or false (reported, traced under
// `function`) when the line does not lie below the source root or climbs
// out of it with "..". Both roots are folders of this host, so the names
// are read in the Unix form: "/" alone separates.
bool map_list_name(const char* line, const std::string& source_root, const std::string& target_root,
                   const char* function, std::string& target);

// A list file opened close-on-exec for reading; nullptr with the system's
// text and FIL OPEN on the stack.
struct FileCloser {
    void operator()(FILE* stream) const { std::fclose(stream); }
};
using ListFile = std::unique_ptr<FILE, FileCloser>;
ListFile open_list(const char* name);

// The next line as a heap text (nullptr at the end); false on a read error.
struct FreeText {
    void operator()(char* text) const { std::free(text); }
};
using Line = std::unique_ptr<char, FreeText>;
bool next_line(FILE* stream, Line& line);

// Closes a list read to its end; false when reading it failed, or (with
// the system's text and FIL CLOSE on the stack) when closing it did.
bool close_list(ListFile list, const char* name);

// Runs `each` on the target name of every line of an open list, then
// closes it; false at the first line that cannot be mapped (see
// map_list_name), the first failure of `each`, or as close_list.
template <typename Each>
bool for_each_target(ListFile list, const char* name, const char* source_root,
                     const char* target_root, const char* function, Each each) {
    Line line;
    while (next_line(list.get(), line) && line) {
        std::string target;
        if (!map_list_name(line.get(), source_root, target_root, function, target) || !each(target))
            return false;
    }
    return close_list(std::move(list), name);
}

}  // namespace vx::trees
