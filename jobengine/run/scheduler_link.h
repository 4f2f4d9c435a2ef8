// The run's link to the local scheduler: a scheduler interface session,
// opened under the process's own identity, used to touch the job at the end
// of a run so the scheduler looks at it at once. The stage operations table
// holds these; the engine calls them through it.
#pragma once

#include <baselib.h>

#include <cstddef>

namespace jobengine {

// Opens a session to the local scheduler; null with the reason in error.
void* open_scheduler_session(char* error, size_t error_size);
// Touches the job (now + 2 s) and, for a distribution job, the
// coordinator's job (now + 3 s); results are not used.
void touch_job_at_scheduler(void* session, conf_handle* job);
void free_scheduler_session(void* session);

}  // namespace jobengine
