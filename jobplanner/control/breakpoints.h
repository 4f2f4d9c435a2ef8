// Breakpoints and wake-up lists of jobs.
#pragma once

#include "server/server.h"

namespace jobplanner {

// Server side: requests 19 to 22 become the job's breakpoint command file,
// requests 17 and 23 read the job file.
int sas_handle_bp_command(ServerState* server, Session* session, int16_t code);
int sas_handle_is_bp_set(ServerState* server, Session* session);
int sas_handle_get_last_reported_bp(ServerState* server, Session* session);

// Active daemon side.
int handle_bp_commands(const char* job_file, conf_handle* handle, const char* id);
int acs_report_bp(conf_handle* handle, const std::string& name, int32_t when);
// States 400 and 410; *state becomes 100 when the job is released.
int check_bp_job(conf_handle* handle, const char* id, int32_t* state);
int check_wakeup_job(conf_handle* handle, int32_t* state);

}  // namespace jobplanner
