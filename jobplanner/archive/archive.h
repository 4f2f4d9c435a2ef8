// The archive part of the store: the move of a finished job, and the
// archive daemon that purges archived jobs by their policy.
#pragma once

#include "jobplanner_internal.h"

namespace jobplanner {

int move_to_archive(const char* location, const char* job_file, const char* id);
int archive_handle_job_file(const char* job_file);
int archive_scan(int* stop);
int historylauncher_main(GAhandle handle);

}  // namespace jobplanner
