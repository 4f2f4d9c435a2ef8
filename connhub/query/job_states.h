// Job states as consoles see them, and their conversions from and to the
// scheduler's state mask; the job-list filters.
#pragma once

#include <cstdint>
#include <string>

namespace connhub {

// The console's job states.
enum ClientState : int32_t {
    kClientSubmit = 0,
    kClientInitializing = 1,
    kClientRunning = 2,
    kClientCompleted = 3,
    kClientFail = 4,
    kClientInterrupted = 5,
    kClientAbort = 6,
    kClientScheduled = 7,
    kClientHold = 8,
    kClientHoldRecovering = 9,
    kClientWaitingForConfirm = 10,
};

// The job waits for the operator's confirmation of its preview.
bool wait_for_confirm_file_exist(const std::string& job_dir);

int is_sched_state_asked(int32_t client_mask);
int conv_vx_state_mask_to_cv_mask(int32_t client_mask, int32_t* scheduler_mask);
int job_in_query_by_vx_state(int32_t scheduler_mask, const std::string& job_dir,
                             int32_t client_mask);
int conv_cv_mask_state_to_vx_state(const std::string& job_dir, int32_t scheduler_mask,
                                   int32_t* client_state);
// Writes the client state into the scheduler information text, and takes
// the job's credentials out of it unless the session may have them.
int update_vx_state_in_sched_buf(const std::string& info, int32_t client_state, bool credentials,
                                 std::string* updated);
// The job's "Remote node" against a pattern with '*' and '?' (no pattern:
// every job).
int job_in_query_by_satellite(const std::string& job_dir, const std::string& pattern);

}  // namespace connhub
