// The names a run gave to its Unix permission passes, kept durably until
// the pass has covered them. The engines write a file well before its pass
// sets the file's extended attributes and ACL, and a snapshot line shows
// neither: a run that ends between the two would leave the replica without
// them and no later run would notice. The record lives in the job owner's
// home, one per replica (direction, satellite, source and target folder),
// so that a later run of any job onto that replica (a rerun, a resubmitted
// job) finds it; its comparison gives every name still pending a
// permission action, and the pass then covers it again.
#pragma once

#include <baselib.h>

#include <string>
#include <unordered_set>

#include "worklists/scratch_lines.h"

namespace jobengine {

enum class PendingPass { kFiles, kDirectories };

// The names left pending by an earlier run (none when there is no record).
std::unordered_set<std::string> load_pending_attributes(conf_handle* job, PendingPass pass);

// Replaces the record with the lines of `names` (read from its first), on
// the disk before it returns; no names remove the record. False, with a
// report line, when the record cannot be kept.
bool store_pending_attributes(conf_handle* job, PendingPass pass, ScratchLines& names);

// The pass is over: its names need nothing more.
void clear_pending_attributes(conf_handle* job, PendingPass pass);

}  // namespace jobengine
