// Reading a cleanup list: one entry a line, "out_of_dir" before a path that
// may lie anywhere.
#pragma once

#include <cstdio>
#include <string>

namespace kt {

struct CleanupEntry {
    std::string path;
    bool anywhere = false;  // written with the "out_of_dir" prefix
    bool refused = false;   // holds a ".." component
};

// The next non-empty entry of the list, read as a whole line; false at the
// end of the list.
bool next_cleanup_entry(FILE* list, CleanupEntry* entry);

}  // namespace kt
