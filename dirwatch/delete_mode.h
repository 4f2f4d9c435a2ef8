// The delete mode of the directory scanner: the files under the listed
// directories that pass the filter and the minimal purge age are appended
// to the output file, one path a line.
#pragma once

#include <string>

namespace dirwatch {

// Runs the mode for the parameter file; on failure its text goes to
// "Multi Line Exit Message" of the parameter file and false comes back.
bool run_delete_mode(const std::string& param_file);

}  // namespace dirwatch
