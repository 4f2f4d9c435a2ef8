// Control requests: the checks of each control type and the command files
// that the daemons carry out.
#pragma once

#include <sys/types.h>

#include <string>

#include "server/server.h"

namespace jobplanner {

// The command file's key table ("Command": "Command Type", "Parameters").
const cf_key_def* command_file_table();
int command_file_rows();

// Every section of the control request; *answer is the control answer.
int control_intern(const std::string& request, std::string* answer, const Session& session,
                   const JobGroupList& groups);

// Writes "<dir>/<name>" as root, with the mode given, through an exclusive
// temporary and a rename, so no link planted in the job directory is
// followed.
bool write_job_dir_file(const std::string& path, const std::string& content, mode_t mode = 0600);

// Writes the command file of the job `id` in the part of the store that
// `location` names, as write_job_dir_file does.
bool write_command_file(const std::string& location, const std::string& id, const char* command,
                        const std::string& parameters);

// Reads "<dir>/cv_sched_commands" (no link followed); false when missing.
bool read_command_file(const std::string& dir, std::string* type, std::string* parameters,
                       bool* owned_by_root);

int sas_handle_control(ServerState* server, Session* session);
int sas_handle_abort_group(ServerState* server, Session* session);

}  // namespace jobplanner
