#include "submit/replaced_owner.h"

#include <strings.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>

#include "connection/protocol.h"
#include "connection/temp_dirs.h"
#include "job_fields.h"
#include "keytables.h"
#include "plantables.h"
#include "query/job_credentials.h"
#include "query/job_folder_access.h"
#include "submit/submit_checks.h"
#include "submit/submit_files.h"

namespace connhub {

namespace {

// Job file fields every submit sets itself: they tell nothing of what
// the job does.
const std::set<int32_t> kServerSetJobFields = {
    job::kState,
    job::kTotalTransferedFiles,
    job::kTotalTransferedFailedFiles,
    job::kSourceFilesToReplicate,
    job::kTargetFilesToReplicate,
    job::kTargetFilesToDeleteBefore,
    job::kTargetFilesToDeleteAfter,
    job::kMultiStreamsActualNumber,
    job::kExistingReports,
    job::kTotalBytesTransferred,
    job::kMultiStreamingState,
    job::kFilesPerStream,
    job::kCopiedFilesPerStream,
    job::kFailedFilesPerStream,
    job::kReplicationMsg,
    job::kRbSavedJobId,
    job::kLastMsg,
    job::kTransferReports,
    job::kSubmitTime,
    job::kJobSourceList,
    job::kRealTimeEnabled,
    job::kRbSchedType,
};

// Scheduler fields every submit sets itself (the owner, the image, the
// satellite and the exit commands from the job file, the family), and the
// job's schedule, which an administrator may change: when the job runs,
// how often it tries, how long its instances are kept. Every other field
// (the commands and parameters the job runs, its trigger files, whom it
// lets demand it) is the owner's.
const std::set<int32_t> kNotTheOwnersSchedulerFields = {
    // set by the submit
    10201, 10204, 10205, 10206, 10207, 10211, 10701, 10707, 10801, 10802, 10803, 11301, 11302,
    11303, 11304, 11307, 11308, 11801, 11802, 11803, 11804, 11805, 11806, 12001, 12002, 12003,
    // the schedule
    10202, 10208, 10210, 10401, 10402, 10403, 10404, 10405, 10406, 10407, 10408, 10411, 10412,
    10414, 10415, 10417, 10601, 10602, 10603, 10604, 10605, 11401, 11402, 11403, 11404};

constexpr int kNotAllowedOnJob = 34321;  // user <%s> is not allowed to act on user <%s> job <%s>

std::string qualified(const std::string& domain, const std::string& name) {
    return domain.empty() ? name : domain + "\\" + name;
}

bool same_account(const thread_data& state, const std::string& user, const std::string& domain) {
    bool same_domain = state.domain.empty() ? domain.empty()
                                            : strcasecmp(state.domain.c_str(), domain.c_str()) == 0;
    return !state.user.empty() && state.user == user && same_domain;
}

// Whether the two handles hold other values in any row of the table but
// those skipped.
bool differ(conf_handle* given, conf_handle* stored, const cf_key_def* rows, int count,
            const std::set<int32_t>& skipped) {
    int* flags = nullptr;
    int any = 0;
    if (!conf_get_deferent_fields(given, stored, rows, count, &flags, &any)) {
        err_clear_error_stack();
        return true;
    }
    bool found = false;
    for (int i = 0; i < count && any != 0 && !found; ++i) {
        found =
            flags[i] != 0 && skipped.count(rows[i].constant) == 0 && !is_job_credential(rows[i]);
    }
    std::free(flags);
    return found;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("\x01missing");
}

// What the scheduler keeps of the job (its query record), read through
// the caller's own scheduler session.
bool read_scheduler_record(thread_data* state, const std::string& job_id,
                           support::ConfFile* record) {
    int32_t modified = 0;
    char* details = nullptr;
    int32_t length = 0;
    if (!sa_get_sched_details(state->sa, job_id.c_str(), nullptr, 1, &modified, &details, &length))
        return false;
    std::string text(details != nullptr ? details : "", static_cast<size_t>(length));
    sa_free(&details);
    if (text.empty() || text.back() != '\0') text.push_back('\0');
    return record->read_text(text.c_str(), get_plantables_file_table(), get_Num_PlantablesFile());
}

struct Stored {
    support::ConfFile record;
    std::unique_ptr<support::ConfFile> job = std::make_unique<support::ConfFile>();
    std::string dir;
    std::string list;  // the stored list of source files; empty without one
};

bool read_stored_job(thread_data* state, const std::string& job_id, Stored* stored) {
    char folder[4096] = {};
    if (!sa_get_job_dir(state->sa, job_id.c_str(), folder, sizeof folder)) return false;
    stored->dir = folder;
    JobFolderAccess as_owner(*state, job_id, stored->dir);
    if (!stored->job->read(stored->dir + "/" + kJobFile, keytables_get_job_cf_table(),
                           keytables_get_job_cf_keys_number()))
        return false;
    std::string list = stored->dir + "/" + kUserListFile;
    if (::access(list.c_str(), F_OK) == 0) stored->list = file_text(list);
    return true;
}

// Whether the request asks for the stored job again, at most at another
// time: its definition and its scheduler fields are the stored ones, a
// list of source files it sends is the stored one, and it gives no logon.
bool asks_stored_job(conf_handle* request, const std::string& attachment, Stored* stored) {
    bool same_list = attachment.empty() || file_text(attachment) == stored->list;
    err_clear_error_stack();
    return same_list && !has_job_credentials(request) &&
           !differ(request, stored->job->handle(), keytables_get_job_cf_table(),
                   keytables_get_job_cf_keys_number(), kServerSetJobFields) &&
           !differ(request, stored->record.handle(), get_plantables_file_table(),
                   get_Num_PlantablesFile(), kNotTheOwnersSchedulerFields);
}

}  // namespace

bool decide_replaced_owner(thread_data* state, const std::string& job_id, conf_handle* request,
                           const std::string& attachment, ReplacedOwner* owner) {
    *owner = ReplacedOwner{};
    if (state->uid == 0 || state->privileged == 0 || job_id.empty()) return true;
    Stored stored;
    std::string user;
    std::string domain;
    if (!read_scheduler_record(state, job_id, &stored.record) ||
        !stored.record.get_string(kSchedUserName, &user) ||
        !stored.record.get_string(kSchedUserDomain, &domain)) {
        // The replace itself tells what is wrong with the job.
        err_clear_error_stack();
        return true;
    }
    if (same_account(*state, user, domain)) return true;
    if (!read_stored_job(state, job_id, &stored)) return false;
    if (!asks_stored_job(request, attachment, &stored)) {
        if (has_job_credentials(request) || !has_job_credentials(stored.job->handle())) return true;
        err_add_error(QMTSVR_SRVGEN,
                      ("job <" + job_id + "> of <" + qualified(domain, user) +
                       "> keeps its stored logon only as its owner defined it, but for its "
                       "schedule: give its password to make a changed job your own")
                          .c_str());
        return false;
    }
    if (!identity::find_account(user, &owner->account)) {
        err_add_error(kNotAllowedOnJob, qualified(state->domain, state->user).c_str(),
                      qualified(domain, user).c_str(), job_id.c_str());
        return false;
    }
    owner->kept = true;
    owner->user = user;
    owner->domain = domain;
    owner->stored_dir = stored.dir;
    owner->stored = std::move(stored.job);
    return true;
}

bool take_stored_logons(const ReplacedOwner& owner, conf_handle* job) {
    return owner.stored != nullptr && copy_job_credentials(owner.stored->handle(), job);
}

bool make_owner_submit_dir(const ReplacedOwner& owner, std::string* directory) {
    std::string received;
    return prepare_user_receive_dir(owner.account.name, owner.account.uid, owner.account.gid,
                                    &received) &&
           make_submit_dir(received.c_str(), directory);
}

std::string stored_user_list(const ReplacedOwner& owner) {
    return owner.stored_dir + "/" + kUserListFile;
}

}  // namespace connhub
