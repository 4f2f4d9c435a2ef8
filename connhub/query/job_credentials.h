// The credentials a job keeps: the passwords and pass phrases of its files
// and of the scheduler's record of it, which the key tables mark as
// enciphered text fields. Answers about a job carry them to root and to the
// job's owner only; anyone else whom the scheduler lets see the job (an
// administrator viewing all jobs, an approved user) gets the job without
// them.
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

// Whether a row of a key table is a credential: a text field kept
// enciphered.
bool is_job_credential(const cf_key_def& row);
// Whether a handle bound to the job file's table holds any credential.
bool has_job_credentials(conf_handle* handle);
// Copies every credential of the job file's table from one handle to the
// other; false when the target cannot take one.
bool copy_job_credentials(conf_handle* from, conf_handle* to);

}  // namespace connhub
