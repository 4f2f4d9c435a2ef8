// The archive part of the store: the move of a finished job, and the
// archive daemon that purges archived jobs by their policy.
#pragma once

#include <string>

#include "jobplanner_internal.h"

namespace jobplanner {

int move_to_archive(const char* location, const char* job_file, const char* id);
int archive_handle_job_file(const char* job_file);
int archive_scan(int* stop);
int historylauncher_main(GAhandle handle);

// An edge of a distribution that ended after its distribution: the active
// daemon asks for a review of the distribution (nothing while it runs).
int ask_distribution_review(const std::string& distribution);
bool is_review_command(const std::string& command);
// The archive daemon's review: an archived distribution that did not
// succeed completes once enough of its edges did (and none still runs).
int review_distribution(const char* job_file, conf_handle* handle, const char* id);

}  // namespace jobplanner
