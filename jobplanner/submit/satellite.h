// The satellite trigger: a job of the submit part starts when a trigger
// file appears on its satellite host. A thread per waiting job looks for
// the file through a client session; it and the submit daemon talk only
// through small files in the job's directory.
#pragma once

#include <cstdint>
#include <string>

#include "jobplanner_internal.h"

namespace jobplanner {

// The timeouts of a check's session: the interval less 20 s, never below 60 s.
int satellite_session_timeout(int interval);
// The satellite's port: "Satellite Port" when the alternate port is chosen,
// else the connection server's own.
int satellite_port(bool use_alternate, int alternate_port, int connhub_port);

// Starts a check thread for the job; its id, or 0 when it cannot start.
int init_sat_check(conf_handle* handle, const char* id);

// Check threads of this process that have not ended yet.
int satellite_threads_running();

// Asks the satellite's stop file of a job whose check thread may run.
void write_satellite_stop_file(conf_handle* handle, const char* id);

}  // namespace jobplanner
