// The engine's view of the stage operations table (jobengine.h).
#pragma once

#include "jobengine.h"

namespace jobengine {

const jobengine_stage_ops& ops();
// Ends and unregisters a rollback recorder left registered for the job.
void stop_registered_recorder(conf_handle* job);

}  // namespace jobengine
