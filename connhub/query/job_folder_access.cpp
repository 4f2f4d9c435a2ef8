#include "query/job_folder_access.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstring>

#include "baselib.h"

namespace connhub {

namespace {

bool internal_job(const std::string& job_id) {
    for (const char* tail : {"eraser", "failover"}) {
        size_t length = std::strlen(tail);
        if (job_id.size() >= length &&
            strcasecmp(job_id.c_str() + job_id.size() - length, tail) == 0)
            return true;
    }
    return false;
}

}  // namespace

JobFolderAccess::JobFolderAccess(const thread_data& state, const std::string& job_id,
                                 const std::string& job_dir) {
    if ((state.admin == 0 && state.privileged == 0) || job_dir.empty() ||
        !identity::impersonating())
        return;
    struct stat facts {};
    if (lstat(job_dir.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) return;
    if (facts.st_uid == state.uid) return;
    if (facts.st_uid == 0) {
        if (state.privileged != 0 || internal_job(job_id)) service_.emplace();
        return;
    }
    if (state.privileged == 0) return;
    identity::Account owner;
    if (!identity::find_account(facts.st_uid, &owner)) {
        // An owner without an account: the connected user's rights hold.
        err_clear_error_stack();
        return;
    }
    owner_.emplace(owner);
    if (!owner_->acting()) err_clear_error_stack();
}

}  // namespace connhub
