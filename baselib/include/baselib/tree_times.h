// Directory and link modification times carried from one tree to another.
// The transfer writes files, and each file written into a directory moves
// that directory's time; the links are made at transfer time. After the
// transfer and the deletions, the directories and links of the target are
// given their source's times from a list the source side makes. C++ only:
// not part of baselib.h.
#pragma once

#include <baselib/base.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vx::tree_times {

// One directory ('d') or symbolic link ('l'), named relative to its tree's
// root with "/" between elements; the root itself is ".".
struct Entry {
    char kind = 'd';
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    std::string name;
};

// The root (which must be a directory) and, when recurse is set, every
// directory and link below it; links are listed, never followed. With
// enter_dir_links (a job that sends a link to a directory as the directory
// it points to) such a link is listed as that directory, with its time,
// and what lies below it too, where the walk that sends the tree enters
// it: it points inside the root, neither to the directory that holds it
// nor to one above, nor to one already on the way. Names that a list line
// cannot carry (a line break) are left out. False when the root cannot be
// examined.
BASELIB_API bool collect(const std::string& root, bool recurse, std::vector<Entry>* entries,
                         bool enter_dir_links = false);

// The list file: one "KIND SECONDS NANOSECONDS NAME" line per entry.
BASELIB_API bool write_list(const std::string& path, const std::vector<Entry>& entries);
// False when the file cannot be read or a line is malformed.
BASELIB_API bool read_list(const std::string& path, std::vector<Entry>* entries);

struct Outcome {
    int kept = 0;     // entries given their time
    int skipped = 0;  // absent on the target, or of another kind there
    int failed = 0;   // there, but the time could not be set
    int refused = 0;  // names that leave the tree ("..", absolute, empty elements)
};

// Gives each entry found below root with the same kind its modification
// time, deepest entries first and the root last. Neither the entry nor
// any directory on the way to it is followed when it is a link, so a link
// planted in the target cannot lead the times outside the tree. Access
// times are left as they are.
BASELIB_API Outcome apply(const std::string& root, std::vector<Entry> entries);

}  // namespace vx::tree_times
