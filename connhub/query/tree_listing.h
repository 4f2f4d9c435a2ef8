// The host's drives and the trees under its directories, as consoles
// browse them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace connhub {

// Drive type mask bits.
enum DriveTypeBit : int32_t {
    DTM_REMOVABLE = 1,
    DTM_FIXED = 2,
    DTM_REMOTE = 4,
    DTM_CDROM = 8,
    DTM_RAMDISK = 16,
};

struct DriveRecord {
    int32_t type = 0;  // 3 fixed
    std::string name;
    bool has_fs_name = false;
    std::string fs_name;
    bool has_volume_name = false;
    std::string volume_name;
};

// The drives the mask asks for: on Linux the one tree "/", a fixed drive.
int build_drives_list_helper(int32_t mask, std::vector<DriveRecord>* drives);

enum TreeKind : int32_t {
    kTreeDirectory = 0,
    kTreeFile = 1,
    kTreeDirectoryLink = 2,
    kTreeFileLink = 3,
};

struct tree_entry {
    int32_t depth = 0;
    int32_t kind = kTreeDirectory;
    std::string name;  // the full path
    std::string size;  // files, with extra attributes
    int32_t modification_time = 0;
    int32_t has_children = 0;
};

// Entries of the tree under the directory, each directory before its
// contents; levels 1 lists the directory's own entries. With the limit
// flag more than 8,000 entries fail with 26188.
int dir_list(int limit, const std::string& directory, int32_t levels, int32_t include_files,
             int32_t follow_links, bool more_attributes, std::vector<tree_entry>* entries);

}  // namespace connhub
