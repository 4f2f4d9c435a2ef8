// The sanity check of a value against the jobs of the store, and the
// rights of a session on a job.
#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "server/server.h"
#include "store/job_owner.h"
#include "store/store.h"

namespace jobplanner {

namespace {

constexpr int kRunTypeKey = 10411;
constexpr int kDemandedContextKey = 12004;

// The length test comes first, so the pointer never starts before a text shorter than the suffix.
bool ends_with_ignoring_case(const std::string& text, const char* suffix) {
    size_t length = std::strlen(suffix);
    return text.size() >= length && strcasecmp(text.c_str() + text.size() - length, suffix) == 0;
}

std::string lower(std::string text) {
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // cast to unsigned char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "corp" and "ann" give "corp\ann"; without a domain the name stands alone, with no backslash.
std::string qualified(const std::string& domain, const std::string& name) {
    return domain.empty() ? name : domain + "\\" + name;
}

// Filled from the elements of the request; one that is not sent keeps its default. A mask of 0
// selects no job, and an empty filter lets every file name through.
struct SanityQuery {
    int32_t mask = 0;
    int32_t type = 0;
    int32_t key = 0;
    std::string value;  // the raw bytes
    std::string filter;
};

// 1 compared (found tells), 0 failed.
int check_curr_job(const std::string& path, const SanityQuery& query, bool* found,
                   std::string* job_id) {
    conf_handle* handle = nullptr;
    if (!cconf_allocate_handle(&handle, path.c_str(), get_sched_file_table(0),
                               get_Num_SchedFile())) {
        // A job file that went between the directory listing and this open counts as compared
        // without a match. One that is there but does not open fails the whole search.
        if (!file_exists(path)) {
            err_clear_error_stack();
            return 1;
        }
        return 0;
    }
    int ok = 1;
    int32_t type = 0;
    if (!conf_get_int_field_by_const(handle, SCHED_APPLICATION_TYPE, &type)) {
        ok = 0;
    } else if ((type & query.mask) != 0) {
        int32_t number = 0;
        char* text = nullptr;
        int32_t given = 0;
        // The value is raw bytes without any alignment, so the number is copied out. Fewer than
        // four bytes leave it at 0.
        if (query.value.size() >= 4) std::memcpy(&given, query.value.data(), 4);
        bool match = false;
        switch (query.type) {
            case 1:
                ok = conf_get_int_field_by_const(handle, query.key, &number);
                match = ok && number == given;
                break;
            case 3: {
                ok = conf_get_string_field_by_const(handle, query.key, &text);
                // Taking the value as a C string ends it at its first zero byte, so "abc" sent
                // with its terminator still equals a stored "abc".
                std::string wanted(query.value.c_str());
                std::string have = text != nullptr ? text : "";
                match = ok && strcasecmp(have.c_str(), wanted.c_str()) == 0;
                break;
            }
            case 5:
                ok = conf_get_bool_field_by_const(handle, query.key, &number);
                // Both sides are reduced to zero or not zero, so a stored 1 equals a given 7.
                match = ok && (number != 0) == (given != 0);
                break;
            default:
                new_dbg_str(kTrace, "unknown param type");
                err_add_error(kErrParams, "check_curr_job", "value type");
                ok = 0;
        }
        // The job id is read only for a match; a matching job whose id cannot be read makes the
        // check fail.
        if (ok && match) {
            char* id = nullptr;
            ok = conf_get_string_field_by_const(handle, SCHED_JOB_ID, &id);
            if (ok) {
                *found = true;
                *job_id = id != nullptr ? id : "";
            }
        }
    }
    // The cache entry is released by its path, once the id has been copied out of the handle.
    cconf_free_handle(path.c_str());
    return ok;
}

int check_val_existence(const SanityQuery& query, bool* found, std::string* job_id) {
    *found = false;
    const char* dir = sched_get_private_dir();
    if (dir == nullptr) {
        err_add_error(kErrGetDir, "private dir");
        return 0;
    }
    DIR* stream = opendir(dir);
    if (stream == nullptr) return system_error();
    // The names are gathered and the directory closed before the first job file is opened.
    std::vector<std::string> names;
    while (dirent* entry = readdir(stream)) {
        std::string name = entry->d_name;
        if (name == "." || name == ".." || name.find(query.filter) == std::string::npos) continue;
        names.push_back(name);
    }
    closedir(stream);
    for (const std::string& name : names) {
        // Passes over temporary and lock files. The suffixes match in any case; the "tmp_" prefix
        // matches exactly and needs a name longer than five characters, so "tmp_ab" is passed over
        // and "tmp_a" is still looked at.
        if (ends_with_ignoring_case(name, ".temp") || ends_with_ignoring_case(name, ".lock") ||
            ends_with_ignoring_case(name, "tmp_submit") ||
            (name.size() > 5 && name.compare(0, 4, "tmp_") == 0))
            continue;
        // One failing job file ends the search with 0, even if a later file would match. Otherwise
        // the first match in directory order is the answer.
        if (!check_curr_job(join(dir, name), query, found, job_id)) return 0;
        if (*found) break;
    }
    return 1;
}

// Opens the job's file through the cache; the caller releases *path.
bool open_job_file(const char* job_id, conf_handle** handle, std::string* path) {
    char* file = get_private_file_name(job_id);
    if (file == nullptr) {
        err_add_error(kErrNoJob, job_id);
        return false;
    }
    *path = file;
    cv_free(&file);
    if (cconf_allocate_handle(handle, path->c_str(), get_sched_file_table(0), get_Num_SchedFile()))
        return true;
    // Only a missing file leads on to the archive name. A file that is there but does not open is
    // reported as no such job, in place of the errors of the open.
    if (file_exists(*path)) {
        err_clear_error_stack();
        err_add_error(kErrNoJob, job_id);
        return false;
    }
    *path = join(sched_get_private_dir(), std::string(job_id) + ".archive");
    // For job "J7" this opens "J7.archive" in the same directory. The path now names that file,
    // since the caller must release the entry under the path it was opened with.
    return cconf_allocate_handle(handle, path->c_str(), get_sched_file_table(0),
                                 get_Num_SchedFile()) != 0;
}

// A field without text reads as empty; false means that the read itself failed.
bool read_text(conf_handle* handle, int32_t key, std::string* value) {
    char* text = nullptr;
    if (!conf_get_string_field_by_const(handle, key, &text)) return false;
    *value = text != nullptr ? text : "";
    return true;
}

}  // namespace

// Looks for the user first among the job's approved users, then for one of the user's groups among
// its approved groups. The result is 0 both for no match and for a failed read, so a list that
// cannot be read grants nothing.
int check_privileged_user(conf_handle* handle, const UserRecord& user) {
    if (!user.has_name || user.name.empty()) return 0;
    char** users = nullptr;
    char** groups = nullptr;
    if (!conf_get_ml_string_field_by_const(handle, SCHED_APPROVED_USERS, &users) ||
        !conf_get_ml_string_field_by_const(handle, SCHED_APPROVED_GROUPS, &groups))
        return 0;
    std::string me = qualified(user.domain, user.name);
    // Linux names differ by case: an approved user is matched exactly.
    for (char** item = users; item != nullptr && *item != nullptr; ++item)
        if (me == *item) return 1;
    char computer[256];
    uint32_t size = sizeof computer;
    if (!env_get_nodename(computer, &size)) return 0;
    // Groups compare without regard to case, unlike user names, so both sides are lowered.
    std::string list = lower(user.groups);
    for (char** item = groups; item != nullptr && *item != nullptr && !list.empty(); ++item) {
        // The commas on both sides make whole entries match: ",corp\op," is not found in
        // ",corp\ops,". An approved group without a domain is taken as one of this host: "staff"
        // on host "node1" becomes ",node1\staff,".
        std::string wanted = std::strchr(*item, '\\') != nullptr
                                 ? std::string(",") + *item + ","
                                 : std::string(",") + computer + "\\" + *item + ",";
        if (list.find(lower(wanted)) != std::string::npos) return 1;
    }
    new_dbg_str(kTrace, "no user or group matches");
    return 0;
}

int operation_allowed_to_user(const Session& session, const char* operation, const char* job_id) {
    if (session.privileged) return 1;
    // Root's own process on this host reads and writes the store anyway.
    if (session.local_account == 0) return 1;
    std::string id = job_id != nullptr ? job_id : "";
    // These ids are granted by their ending alone, before the id is checked or a job file opened.
    if (session.administrator &&
        (ends_with_ignoring_case(id, "eraser") || ends_with_ignoring_case(id, "failover")))
        return 1;
    const UserRecord& user = session.checked_user();
    conf_handle* handle = nullptr;
    std::string path;
    // The id becomes part of a file name, so it must be plain before open_job_file sees it.
    if (!is_plain_job_id(id.c_str())) {
        err_add_error(kErrNoJob, id.c_str());
        return 0;
    }
    if (!open_job_file(id.c_str(), &handle, &path)) return 0;
    // Releases the cache entry on every return below. It is set up only after a successful open,
    // and refers to the path as open_job_file left it, which may be the archive's.
    struct Release {
        const std::string& path;
        ~Release() { cconf_free_handle(path.c_str()); }
    } release{path};
    // This refusal comes before the comparison with the owner, so under a deployment user it holds
    // for the job's owner too.
    if (session.use_deployment && operation != nullptr &&
        std::strcmp(operation, "SUBMIT_DEMAND") == 0) {
        int32_t run_type = 0, run_option = 0, demanded = 0;
        if (!conf_get_int_field_by_const(handle, kRunTypeKey, &run_type) ||
            !conf_get_int_field_by_const(handle, SCHED_RUN_OPTION, &run_option))
            return 0;
        if (run_type == 0 && run_option == 10) {
            if (!conf_get_bool_field_by_const(handle, kDemandedContextKey, &demanded)) return 0;
            if (demanded) {
                err_add_error(kErrDeployDemand);
                return 0;
            }
        }
    }
    std::string owner, owner_domain;
    if (!read_text(handle, SCHED_USER_NAME, &owner) ||
        !read_text(handle, SCHED_USER_DOMAIN, &owner_domain))
        return 0;
    // Names compare as Linux compares them; domains without regard to case.
    bool same_domain = (user.has_domain && !user.domain.empty())
                           ? strcasecmp(user.domain.c_str(), owner_domain.c_str()) == 0
                           : owner_domain.empty();
    // A session without a domain matches only an owner without one: "ann" alone is not the owner
    // "corp\ann", while "CORP\ann" is.
    if (user.has_name && !user.name.empty() && user.name == owner && same_domain) return 1;
    // A process of the owner's own account (the job's engine, its
    // coordinator) owns the job whatever domain its session names.
    if (session.local_account != static_cast<uid_t>(-1)) {
        // The owner's name is resolved to an account and the uids are compared, so an owner name
        // unknown on this host grants nothing here.
        JobOwner account = owner_named(owner);
        if (account.known && account.uid == session.local_account) return 1;
    }
    // The job's approval lists come last, after every form of ownership has failed.
    if (check_privileged_user(handle, user)) return 1;
    err_add_error(kErrSec, qualified(user.domain, user.name).c_str(),
                  qualified(owner_domain, owner).c_str(), id.c_str());
    return 0;
}

// Asks for the rights first and looks at existence only after a refusal. An id that is not plain
// can name no job, so it passes when the job need not exist.
int session_may_name_job(const Session& session, const std::string& job_id, bool must_exist) {
    if (operation_allowed_to_user(session, "", job_id.c_str())) return 1;
    if (must_exist) return 0;
    // Starts as existing, and a failed lookup does not pass either: only a lookup that succeeds
    // and finds nothing lets the id through.
    int exists = 1;
    if (!is_plain_job_id(job_id.c_str()) ||
        (sched_job_exists(job_id.c_str(), &exists) && exists == 0)) {
        // The refused rights check left its error on the stack, which must not outlive a request
        // that passes.
        err_clear_error_stack();
        return 1;
    }
    return 0;
}

int sas_handle_sanity_check(ServerState*, Session* session) {
    SanityQuery query;
    cvm_message* message = session->message;
    // Elements may come in any order, and a repeated code replaces the earlier value. The loop
    // ends at the end code or when no further code can be read.
    for (;;) {
        int16_t code = 0;
        if (!cvm_get_code(message, &code) || code == CVM_END_CODE) break;
        uint32_t number = 0;
        char* text = nullptr;
        void* data = nullptr;
        uint32_t length = 0;
        int ok = 1;
        switch (code) {
            case 0:
                ok = cvm_get_int(message, &number);
                query.mask = static_cast<int32_t>(number);
                break;
            case 1:
                ok = cvm_get_int(message, &number);
                query.type = static_cast<int32_t>(number);
                break;
            case 2:
                ok = cvm_get_int(message, &number);
                query.key = static_cast<int32_t>(number);
                break;
            case 3:
                ok = cvm_get_void(message, &data, &length);
                // Copied with its length, because a number's bytes may contain zeros.
                if (ok && data != nullptr) query.value.assign(static_cast<char*>(data), length);
                cv_free(&data);
                break;
            case 4:
                ok = cvm_get_string(message, &text);
                if (ok && text != nullptr) query.filter = text;
                cv_free(&text);
                break;
            default:
                // An unknown element is skipped whole, so the next read starts at a code again.
                ok = cvm_skip_element(message);
                break;
        }
        if (!ok) return 0;
    }
    // The check looks through every user's jobs for a value in a key the
    // caller names and answers the job that holds it: it serves the
    // connection server's submit checks (a trigger file, a rollback's
    // original), never an account probing others' jobs from its own session.
    if (!session->vouched && !session->privileged && session->local_account != 0 &&
        !session->root_peer) {
        err_add_error(kErrRejected, session->checked_user().name.c_str());
        return sas_send_failure(session, SA_REQ_SANITY);
    }
    // Cleared before the search, so that a failure answer carries the errors of this search alone.
    err_clear_error_stack();
    bool found = false;
    std::string job_id;
    if (!check_val_existence(query, &found, &job_id))
        return sas_send_failure(session, SA_REQ_SANITY);
    // The answer is built in the message that brought the request; the query was copied out of it
    // above.
    cvm_init_handle(message);
    cvm_insert_code(message, SA_ANS_SANITY);
    // The status is 0 when a job holds the value and 1 when none does; the job id is then empty.
    cvm_set_int(message, 0, found ? 0 : 1);
    cvm_set_string(message, 2, job_id.c_str());
    return sas_send(session);
}

}  // namespace jobplanner
