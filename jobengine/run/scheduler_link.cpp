// The run's link to the local scheduler. The scheduler interface client is
// bound by a later step of the build; until then no session can be opened
// and the end of a run goes without its touch, as it does whenever the
// scheduler cannot be reached.
#include "run/scheduler_link.h"

#include <cstdio>

namespace jobengine {

void* open_scheduler_session(char* error, size_t error_size) {
    if (error && error_size)
        snprintf(error, error_size,
                 "the scheduler interface client is not available in this build");
    return nullptr;
}

void touch_job_at_scheduler(void*, conf_handle*) {}

void free_scheduler_session(void*) {}

}  // namespace jobengine
