// Directory searches as the version functions drive them: the same steps as
// gf_init_search and gf_next_file, always over the directory, whatever the
// handle's search type.
#pragma once

#include "gen_files_internal.h"

namespace vx::gf {

// 1 started (status SEARCHI), 0 otherwise (status NMFILES when nothing
// matched, with NOFILEFND on the stack).
int start_directory_search(gf_handle handle, Entry& entry);
// 1 with the next entry (status SSEARCH), 0 at the end (status NMFILES) or
// on failure.
int step_directory_search(gf_handle handle, Entry& entry, bool check_unicode);
// As the step, but only to the next name (entry.find.name), without its
// facts or a result name.
int step_directory_name(gf_handle handle, Entry& entry);
void close_directory_search(Entry& entry);

}  // namespace vx::gf
