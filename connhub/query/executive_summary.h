// The executive summary of a continuous-update job, in its text form and
// its configuration-file form, written into the job's directory.
#pragma once

#include <string>

#include "connection/thread_data.h"

namespace connhub {

inline constexpr const char* kExecutiveSummaryReport = "executive_summary_report.log";
inline constexpr const char* kExecutiveSummaryConfig = "executive_summary_config.log";

int build_executive_summary_report(thread_data* state, const std::string& job_id);
int build_executive_summary_cf(thread_data* state, const std::string& job_id);

// The display text of a scheduler state mask.
std::string conv_vx_state_mask_to_cv_state_str(const std::string& job_dir, int32_t mask);

}  // namespace connhub
