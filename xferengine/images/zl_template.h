// Command templates, parameter files and saved commands.
#pragma once

#include <string>

namespace zl {

// Expands a command line through its template and parameter files; the
// text itself when it uses none.
std::string zlt_expand_command(const char* line);
// The command saved by save_command in this run, or nullptr.
const char* zlt_get_saved_command();
void zlt_end_run();

}  // namespace zl
