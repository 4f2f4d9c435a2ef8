// The job context: the process-wide memory of one job run. Filled by the
// start-up and the job file checks, read by every stage. The exported
// getters of jobengine.h are its interface; this header adds what the
// engine's own modules share beyond them.
#pragma once

#include <baselib.h>

#include <string>

#include "jobengine.h"
#include "run/cf_fields.h"

namespace jobengine {

// Stream numbers run 1..kMaxStreams, as many as a job may ask for.
inline constexpr int kMaxStreams = kMostTransferStreams;
inline constexpr int kFinishedStream = -1;

// Called once by the start-up: keeps the job credential (for the eraser
// files) the scheduler hands on through the pipe VX_JOB_SECRETS_FD names,
// which is then closed and its variable removed, so that no child inherits
// either; and takes the socket of the stage's key agent (VX_JOB_KEY_AGENT_FD),
// which signs for the host's client keys and is passed on to the transfer
// agents and express clients the engine starts.
JOBENGINE_API void take_secrets_from_environment();
// The job credential as the scheduler gave it (null when none).
JOBENGINE_API const char* job_user_credential();

// A file of the job directory.
std::string in_job_dir(const std::string& name);

// Forgets every cached job file fact, so tests can run several jobs in one
// process.
void reset_job_context();

}  // namespace jobengine
