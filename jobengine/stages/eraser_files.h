// What the eraser files of other parts of the engine share with those of
// the working directories.
#pragma once

#include <string>

namespace jobengine {

// The job owner's password from the job credential the scheduler gave;
// false (reason on the error stack) without one. The caller wipes it.
bool job_owner_password(std::string* password);

}  // namespace jobengine
