// The job defaults update shared by the QMT and J5 parts: a defaults file
// (job table with the scheduler's job table) and its rollback defaults.
#pragma once

#include <string>

#include "bound.h"

namespace vxsetup {

enum class Edition { kQmt, kJ5 };

// False (after its message) when a step failed; the caller stops there.
bool update_job_defaults(Session& session, const std::string& defaults_file,
                         const std::string& rollback_file, Edition edition);
// Reads the file when it exists, then writes it back: a missing file gets
// its table's defaults. messages: "read" and "write" failures.
bool refresh_file(Session& session, const ConfHandle& handle, const std::string& path);

}  // namespace vxsetup
