// Command templates, parameter files and saved commands.
#pragma once

#include <string>

namespace zl {

// Builds the command line from the template named by `template_file`:
// 1 with the line and the run flag (0 with `save_command`), 0 on failure.
int zlt_build_from_template(std::string* line, int* run);
// Saves the current command (without a template) to `save_command`'s file.
int zlt_save_command();
// The full name of the template in use, or nullptr.
const char* zlt_get_template_file_name();
// The command saved by save_command in this run, or nullptr.
const char* zlt_get_saved_command();
void zlt_end_run();

}  // namespace zl
