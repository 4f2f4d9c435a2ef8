// The job context: the process-wide memory of one job run. Filled by the
// start-up and the job file checks, read by every stage. The exported
// getters of jobengine.h are its interface; this header adds what the
// engine's own modules share beyond them.
#pragma once

#include <baselib.h>

#include <string>

#include "jobengine.h"

namespace jobengine {

// Stream numbers run 1..kMaxStreams.
inline constexpr int kMaxStreams = 100;
inline constexpr int kFinishedStream = -1;

// Called once by the start-up: keeps the secrets the scheduler hands on
// (the client key's pass phrase for the session and the transfer stage,
// read from the pipe VX_SSL_KEY_PASS_FD names, which is then closed; the
// job credential VX_JOB_USER_CR for the eraser files) and removes their
// variables from the process environment, so that no child inherits them.
JOBENGINE_API void take_secrets_from_environment();
// The job credential as the scheduler gave it (null when none).
const char* job_user_credential();

// A file of the job directory.
std::string in_job_dir(const std::string& name);

// Forgets every cached job file fact, so tests can run several jobs in one
// process.
void reset_job_context();

}  // namespace jobengine
