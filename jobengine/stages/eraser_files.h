// What the eraser files of other parts of the engine share with those of
// the working directories.
#pragma once

#include <string>

namespace jobengine {

// The job owner's password from the job credential the scheduler gave;
// false (reason on the error stack) without one. The caller wipes it.
bool job_owner_password(std::string* password);

// 16 hex digits nobody can foresee; false (reason on the error stack) when
// the system gives no random bytes.
bool random_part(std::string* text);

// The path an eraser file of this run may take in the eraser directory,
// where every account may make entries: `path` itself when it is free or
// this account's own plain file (an earlier run's, which is refreshed);
// when anything else holds it (another account's file, a folder, a link),
// the same name with random hex digits before ".erase". Empty when no
// random name can be had.
std::string usable_eraser_path(const std::string& path);

}  // namespace jobengine
