// Rollback and distribution submits, beside the replication submit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "baselib.h"
#include "connection/thread_data.h"

namespace connhub {

// Held while a rollback of one original job is checked and submitted:
// a second rollback of the same job waits until the first is through.
class RollbackLock {
  public:
    explicit RollbackLock(const std::string& original_id);
    ~RollbackLock();
    RollbackLock(const RollbackLock&) = delete;
    RollbackLock& operator=(const RollbackLock&) = delete;

  private:
    std::string id_;
};

// 26118 when a job of the kinds in the mask already rolls the original back.
int check_no_running_rollback(thread_data* state, int32_t kind_mask, const std::string& original);
// Whether a rollback of the kind may roll the original job back.
int check_rollback_sched_validity(thread_data* state, const std::string& original, int32_t kind);

// With a submit identifier (may be empty) that a retry of the request
// carries again (submit_tokens.h).
int handle_submit_rollback_inter(thread_data* state, cvm_message* request_message,
                                 const std::string& buffer, std::string* job_id,
                                 const std::string& submit_token);

// The files of a distribution submit: names and received local files.
struct SubmitFiles {
    std::vector<std::string> names;
    std::vector<std::string> files;
};

// Makes the temporary submit directory and moves the files into it.
bool make_temp_submit_dir(const char* received_in, SubmitFiles* files, std::string* directory);

int handle_sprd_submit_inter(thread_data* state, cvm_message* request_message, SubmitFiles* files,
                             std::string* job_id, bool resubmit, const std::string& user_list);
int handle_sprd_submit_rollback_inter(thread_data* state, cvm_message* request_message,
                                      SubmitFiles* files, std::string* job_id);

}  // namespace connhub
