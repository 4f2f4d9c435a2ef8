// Pre- and post-transfer commands, the engine's internal commands and the
// rename hook.
#pragma once

#include <string>

namespace zl {

// The rename hook: runs the image with the parameters, the three names
// given to it through its own environment. 1 when it succeeded.
int zlmd_run_rename_hook(const char* image, const char* params, const char* old_name,
                         const char* new_name);
// The pre-transfer commands (master side, before the first file).
void zlmd_pre_commands();
// The post-transfer commands (master side, after the last file).
void zlmd_post_commands();
// The slave's handlers of X_COMMAND, L_COMMAND, GET_REMOTE_LOG and
// DELETE_REMOTE_LOG.
void slave_x_command(int code);
void slave_l_command();
void slave_get_remote_log();
void slave_delete_remote_log();
// Whether a name is the log file of a remote command this session ran.
bool zlmd_is_session_log(const std::string& name);
void zlmd_end_run();

}  // namespace zl
