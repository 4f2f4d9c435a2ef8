// The credentials a job keeps: the passwords and pass phrases of its files
// and of the scheduler's record of it, which the key tables mark as
// enciphered text fields. Answers about a job carry them to root and to the
// job's owner only; anyone else whom the scheduler lets see the job (an
// administrator viewing all jobs, an approved user) gets the job without
// them, and a job such a session replaces keeps the stored ones.
#pragma once

#include <string>

#include "baselib.h"
#include "connection/thread_data.h"

namespace connhub {

// Whether answers about the job in this folder may carry its credentials:
// root's session, and the session of the account the folder belongs to
// (the scheduler gives each job's folder to the job's owner). A folder
// that cannot be looked at counts as another's.
bool shows_job_credentials(const thread_data& state, const std::string& job_dir);

// Takes every credential field out of a handle of a job's files or of the
// scheduler's job record.
void remove_job_credentials(conf_handle* handle);

// A privileged session that replaces another account's replication job
// got it without its credentials: each one the new job file leaves empty
// is taken from the stored job file, while the job still names the same
// satellite, user and domain (a stored password goes nowhere else).
// Nothing happens for the owner, root or a session that may not read the
// stored job. False only when the new job file cannot be given a value.
bool take_stored_credentials(thread_data* state, const std::string& job_id,
                             conf_handle* definition);

}  // namespace connhub
