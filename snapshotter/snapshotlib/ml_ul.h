// The user-list producer's steps that the walk calls, and the VMS line.
#pragma once

#include "ml_context.h"
#include "ml_search.h"

namespace ml {
namespace ul {

// The next item of the list, collecting ignored items for the end.
int next_item(ml_search* search, ml_context* context, int* more);
// The checks after the filter: the item still exists and, for the
// pre-sorted list, comes in the walk's order.
bool check_item(ml_search* search, ml_context* context);
// Writes the collected ignored items, sorted by name.
bool print_ignored(ml_context* context);
// Forgets the collected ignored items unwritten: a walk that failed leaves
// none for the next one to report.
void drop_ignored();

}  // namespace ul

// The line of a VMS listing entry, with its item's own tokens.
int ovs_list_entry(ml_context* context, ml_dir_entry* entry);
// Reads a lister's listing file into the search's items.
bool ovs_read_listing(const std::string& file, ml_search* search);
// Frees the listing and the lister's process handle.
void ovs_clean();

}  // namespace ml
