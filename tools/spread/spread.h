// The distribution stand-ins: each runs the job of its job directory and
// leaves its verdict in that directory's exit_info (3 when every edge
// succeeded, 1 otherwise). Each gives the program's exit status.
#pragma once

#include <string>

namespace spread {

int run_distribution(const std::string& job_dir);           // spreadhost
int run_distribution_rollback(const std::string& job_dir);  // spreadrevert
int run_edge_rollback(const std::string& job_dir);          // edgerevert

}  // namespace spread
