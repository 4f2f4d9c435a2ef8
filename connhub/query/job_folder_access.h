// Whose rights a read of a job's folder carries: the connected user's, as
// a rule. The scheduler lets some sessions see jobs whose folders are
// closed to them, and those are read with the rights of the folder's
// owner, to whom the scheduler's store gives each job's folder:
// - root's internal jobs (the eraser, the failover job) by the host's
//   administrators, as the service;
// - every account's jobs by a privileged session (an administrator while
//   the host lets its administrators view all jobs), as the job's owner,
//   so the reading reaches no further than the owner's own rights.
// Only the folder itself is looked at, never a link in its place.
#pragma once

#include <optional>
#include <string>

#include "connect/identity.h"
#include "connection/thread_data.h"

namespace connhub {

class JobFolderAccess {
  public:
    JobFolderAccess(const thread_data& state, const std::string& job_id,
                    const std::string& job_dir);
    JobFolderAccess(const JobFolderAccess&) = delete;
    JobFolderAccess& operator=(const JobFolderAccess&) = delete;

  private:
    std::optional<identity::AsService> service_;
    std::optional<identity::AsAccount> owner_;
};

}  // namespace connhub
