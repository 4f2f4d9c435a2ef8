// Names of directory lists (protections, skeletons): each line names a
// directory below a source root, and its counterpart lies at the same place
// below a target root.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace vx::trees {

// The target name of one list line, or false (reported, traced under
// `function`) when the line does not lie below the source root or climbs
// out of it with "..". Separators follow the target root's form: "\" for
// an NT root, else "/" (an NT source's "\" become "/").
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

}  // namespace vx::trees
