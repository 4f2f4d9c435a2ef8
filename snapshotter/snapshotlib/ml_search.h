// A search of one directory, user list or listing, and the file-system
// producer's helpers that the other producers share.
#pragma once

#include <dirent.h>

#include <string>
#include <vector>

#include "ml_context.h"

struct ml_search {
    // File system: the open directory and the current item's facts.
    DIR* dir = nullptr;
    std::string directory;
    std::string item_dir;  // the directory with a trailing "/", as items carry it
    ml::Facts facts;
    // User list: the full paths and the index of the current one.
    std::vector<std::string> items;
    long current = -1;
    // VMS listing: first token, fifth token and name of each item.
    struct ListedItem {
        std::string first;
        std::string fifth;
        std::string name;
    };
    std::vector<ListedItem> listing;
};

namespace ml {

// Whether the permission values are read from the file itself (the path
// must then be given), rather than from its facts.
bool permissions_read_file(const ml_context* context);
// The size field of an item as text, in room bytes at most.
void put_size_text(const Facts& facts, int type, char* text, size_t room);
// The permission values of the main and the second list.
bool permissions(const ml_context* context, const std::string& path, const Facts& facts, int type,
                 uint32_t* main, uint32_t* second);
// Writes one item's line (or sends it to the ignored-files list when it is
// newer than the age cut-off); known fields are taken as they are.
bool list_item(ml_context* context, const std::string& path, const Facts& facts, int type,
               const LineFields* known, uint32_t second_permission, bool ul_form);
// errno of the last failed FS_init_search of the thread.
int last_search_errno();
// Whether a link to a directory may be descended into: it must resolve
// inside the base directory, not to one of its own ancestors and not to a
// folder the walk is in (open_folders).
bool link_inside_base(const ml_context* context, const std::string& path);
// The walk enters the folder at path (a link to one stands for it) and
// leaves it again: each enter_folder is matched by one leave_folder.
void enter_folder(ml_context* context, const std::string& path);
void leave_folder(ml_context* context);
// Whether the walk enters links to directories: when asked to follow them,
// and when such a link stands for a directory (what it points to is sent).
bool enters_links(const ml_context* context);
// A link to a directory that is to stand for a directory but that the walk
// may not enter (it leads out of the base directory, or to a directory
// that holds it): the link is left out, and named in the ignored-files
// list, rather than made an empty directory.
bool link_left_out(ml_context* context, const std::string& path, int type);
// A link to a file, or one that leads nowhere (to nothing, to a socket),
// that the job's links setting ignores (anything but "link" 1 and "file"
// 2): it is left out of the list and named in the ignored-files list, so
// that neither engine makes anything of it and the other side's item of
// that name is left alone. The caller has passed over sockets and devices.
bool link_ignored(const ml_context* context, int type);
// A link to a directory that the job's setting for such links ignores
// (anything but "link" 1 and "directory" 2): left out and named, as a link
// to a file that setting ignores is.
bool dir_link_ignored(const ml_context* context, int type);
// A link that leads to no file (to nothing, or to a pipe, socket or
// device) where the job sends a link to a file as the file it leads to
// ("file" 2): there is no file to send, so it is left out and named
// rather than listed for the engines to fail on.
bool link_to_no_file(const ml_context* context, int type);
// Whether the last directory whose listing was refused (an access error,
// recorded in the ignored-files list) was refused since the last call: such
// a directory is left out with all it holds, so its own line is not
// written either.
bool take_listing_refused();

}  // namespace ml
