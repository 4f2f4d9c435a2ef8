// Helpers of the job requests: the files of a distribution's submit
// directory.
#pragma once

#include <string>
#include <vector>

namespace nodelink {

// The names of the regular files of a submit directory, in name order; a
// name of 100 bytes or more fails (it would not fit the request's buffer).
bool find_submit_files(const char* dir, std::vector<std::string>* names);

}  // namespace nodelink
