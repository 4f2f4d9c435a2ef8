// What the snapshot stage's modules share.
#pragma once

#include <baselib.h>

#include <cmath>
#include <string>

#include "jobengine.h"

namespace jobengine {

// Both sides of a job are of the same kind when both or neither run Unix.
bool sides_of_same_kind(conf_handle* job);
// The satellite's separator as text ("/" or "\").
std::string satellite_separator(conf_handle* job);
// Remote Dir, the satellite's separator and a name.
bool remote_job_path(conf_handle* job, const char* name, std::string* path);
// Enters a file in the local cleanup list unless intermediate files are kept.
void clean_up_later(conf_handle* job, const std::string& path);
// The path of the user-defined list the parameter files use; empty when
// none. False after its report line.
bool resolve_list_for_param_files(conf_handle* job, std::string* path);
// The satellite's version in thousandths (2.004 is 2004), for exact tests.
inline long version_thousandths(conf_handle* job) {
    return std::lround(get_remote_version(job) * 1000);
}
// Inside a continuous-update cycle.
bool in_real_time_stage(conf_handle* job);
// Adds to a target's copy of a user list (names relative to the target,
// "/" between them), after each name of a file, the unfinished copy the
// wide-area engine may have left of it for the job of the partial copies'
// `tag`. False when the list cannot be rewritten (it is then as it was).
JOBENGINE_API bool add_partial_copies_to_list(const std::string& list, const std::string& tag);

void reset_filter_files_for_tests();
void reset_snapshot_stage_for_tests();

}  // namespace jobengine
