// The job context: the process-wide memory of one job run. Filled by the
// start-up and the job file checks, read by every stage. The exported
// getters of jobengine.h are its interface; this header adds what the
// engine's own modules share beyond them.
#pragma once

#include <baselib.h>

#include <string>

namespace jobengine {

// Stream numbers run 1..kMaxStreams.
inline constexpr int kMaxStreams = 100;
inline constexpr int kFinishedStream = -1;

// Called once by the start-up: keeps the pass phrase of the client key for
// the session (and the transfer stage) and removes it from the process
// environment, so that no child inherits it.
void take_ssl_key_pass_from_environment();

// Forgets every cached job file fact, so tests can run several jobs in one
// process.
void reset_job_context();

}  // namespace jobengine
