// Whose job an update or resubmit makes. As every submit, the session's:
// the owner replacing its own job, root, and anyone the scheduler lets
// replace a job. An administrator who may act on every job (a privileged
// session) and replaces another account's job is told that job without
// its logons, and may not take them along into a job of his own:
// - a definition that is the stored one but for its schedule (when and how
//   often it runs) and gives no logon stays the owner's job: it runs as the
//   owner on the logons the host keeps, in a folder of the owner's, and the
//   scheduler names the administrator as the user who demanded it;
// - any other definition is the administrator's own job with the logons he
//   gives; one that gives none while the stored job has some is refused,
//   as such a job could never log on.
#pragma once

#include <memory>
#include <string>

#include "baselib.h"
#include "connect/identity.h"
#include "connection/thread_data.h"
#include "support/conf_file.h"

namespace connhub {

struct ReplacedOwner {
    bool kept = false;
    // The replaced job's owner, when the new job stays the owner's.
    std::string user;
    std::string domain;
    identity::Account account;
    // The replaced job's folder and its job file.
    std::string stored_dir;
    std::unique_ptr<support::ConfFile> stored;
};

// Decides for the update or resubmit of job_id with the request's handle
// (both tables) and its received user list (may be empty). False, with
// the reason on the error stack, when the submit is refused.
bool decide_replaced_owner(thread_data* state, const std::string& job_id, conf_handle* request,
                           const std::string& attachment, ReplacedOwner* owner);

// The kept job's stored logons into its job file.
bool take_stored_logons(const ReplacedOwner& owner, conf_handle* job);

// The folder a kept job is prepared in: made as the owner, where the
// owner's own attachments arrive. Called while acting as the owner.
bool make_owner_submit_dir(const ReplacedOwner& owner, std::string* directory);

// The stored job's list of source files, when it has one.
std::string stored_user_list(const ReplacedOwner& owner);

}  // namespace connhub
