/*
 * Checks a submit's request and job files before the scheduler gets them, and rewrites some of
 * their fields along the way. Functions that return int give 0 for refusal or failure and non-zero
 * for success, and most failures leave a message on the shared error stack. Fields are read
 * through get_text, get_lines and the conf getters, so a field that cannot be read stops the
 * check. Changes go into the caller's handle; only fix_filter_defs also writes the job file back
 * to disk. Questions to the scheduler go through the session in the connection's thread data.
 */
#include "submit/submit_checks.h"

#include <strings.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "connect/identity.h"
#include "connection/protocol.h"
#include "job_fields.h"
#include "keytables.h"
#include "plantables.h"
#include "submit/submit_files.h"
#include "support/conf_file.h"

namespace connhub {

namespace {

// The first three are error numbers, the fourth is a job file field, and the last is a type
// argument for the scheduler's sanity check.
constexpr int kReadFileToHandle = 26639;
constexpr int kAllocHandle = 29187;
constexpr int kSetTable = 29188;
constexpr int32_t kIisReplicationType = 139;
constexpr int32_t kTriggerTypes = 8203;

std::string lower(std::string text) {
    // tolower is undefined for negative values, which a plain char holds for bytes above 127,
    // hence the detour through unsigned char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Gives the time as text for use inside a message, so the newline that ctime_r puts at the end is
// dropped. A time that cannot be converted gives an empty string.
std::string ctime_text(time_t when) {
    char text[64] = {};
    if (ctime_r(&when, text) == nullptr) return {};
    std::string result = text;
    if (!result.empty() && result.back() == '\n') result.pop_back();
    return result;
}

// Does the hosts file list the node (any letter case)?
bool listed(FILE* hosts, const std::string& node) {
    std::string wanted = lower(node);
    // C does not fix where the first read of an append stream starts, so the scan sets the
    // position itself.
    rewind(hosts);
    for (;;) {
        char* line = nullptr;
        // End of file and a failed read both count as "not listed".
        if (!str_read_next_line(hosts, &line) || line == nullptr) return false;
        std::string text = str_trim(line);
        cv_free(&line);
        // The whole trimmed line has to match: "NODE1" matches "node1", but "node1 # spare" does
        // not. Blank lines and lines starting with # are passed over.
        if (!text.empty() && text[0] != '#' && lower(text) == wanted) return true;
    }
}

}  // namespace

// Adds the request's remote node to the hosts file unless it is there already. An empty node
// counts as success and adds no line.
int insert_host_into_hosts_file(conf_handle* request) {
    std::string node;
    if (!get_text(request, job::kRemoteNode, &node)) {
        err_add_error(kReadFileToHandle);
        return 0;
    }
    // The object needs a name: it then lives until the function returns and covers opening,
    // writing and closing the file. An unnamed temporary would end on this same line.
    identity::AsService service;
    const char* name = keytables_get_hosts_file_name();
    if (name == nullptr) {
        err_add_error(GEN_GENERAL, "Failed to get hosts file name");
        return 0;
    }
    // The file's lock serialises submits that add hosts at the same time.
    FILE* hosts = gf_noninheritfopen(name, "a+");
    if (hosts == nullptr) {
        err_add_error(GEN_GENERAL, "Failed to open hosts file name");
        return 0;
    }
    // The lock comes before the lookup, so lookup and append form one step. Otherwise two submits
    // could both miss the same node and each append it.
    gf_lock_wait_file(hosts, 1);
    bool ok = true;
    if (!node.empty() && !listed(hosts, node)) {
        // The newline goes first because the last line may have no ending: a file ending in
        // "alpha" gains "beta" as a line of its own, not "alphabeta". Append mode writes at the
        // end wherever the scan stopped, and the flush puts the line in the file before the lock
        // is released.
        ok = std::fprintf(hosts, "\n%s", node.c_str()) > 0 && std::fflush(hosts) == 0;
        if (!ok) err_add_error(GEN_GENERAL, "Failed to open hosts file name");
    }
    gf_unlock_wait_file(hosts);
    gf_fclose(hosts);
    err_clear_error_stack();
    return ok ? 1 : 0;
}

// Decides whether the job may wait for its trigger file. Only run type 0 with option 5, 8 or 9
// uses one. Any other job has a leftover file name blanked, so type 1 with option 5 and file "go"
// ends up with an empty name and passes.
int trigger_file_sanity_check(thread_data* state, conf_handle* request, const std::string& job_id) {
    int32_t run_type = 0;
    int32_t run_option = 0;
    std::string file;
    if (!conf_get_int_field_by_const(request, kSchedRunType, &run_type) ||
        !conf_get_int_field_by_const(request, kSchedRunOption, &run_option) ||
        !get_text(request, kSchedFilename, &file)) {
        return 0;
    }
    bool trigger = run_type == 0 && (run_option == 5 || run_option == 8 || run_option == 9);
    if (!trigger || file.empty()) {
        if (!file.empty()) return conf_set_string_field_by_const(request, kSchedFilename, "");
        return 1;
    }
    char other[64] = {};
    int32_t result = 1;
    // The length passed includes the terminating zero. The scheduler answers through result and,
    // for a conflict, puts the id of the job concerned in other.
    if (!sa_sanity_check(state->sa, kTriggerTypes, 3, kSchedFilename, file.c_str(),
                         static_cast<int32_t>(file.size() + 1), ".submit", other, sizeof other,
                         &result)) {
        return 0;
    }
    // A conflict with the job being submitted is no conflict: with job_id "J5-3", an answer of
    // "J5-3" passes, while "J5-7" is refused and named in the error.
    if (result == 0 && job_id != other) {
        err_add_error(26119, other);
        return 0;
    }
    return 1;
}

// Replication type 0 asks for no metabase work and passes; every other type is refused with the
// reason kept in the connection's state.
int iis_metabase_validation_check(thread_data* state, conf_handle* handle) {
    int32_t replication_type = 0;
    if (!conf_get_int_field_by_const(handle, kIisReplicationType, &replication_type)) return 0;
    if (replication_type == 0) return 1;
    // This host has no IIS: the tools check fails once per connection and
    // its reason answers every metabase job of the connection.
    if (!state->iis_checked) {
        state->iis_checked = true;
        state->iis_available = false;
        state->iis_error = "IIS metabase replication is not available on this host";
    }
    // Earlier errors are dropped so that the stored reason is the only one reported.
    err_clear_error_stack();
    err_add_text_error(state->iis_error.c_str());
    return 0;
}

// Refuses a run of type 1 that combines a list source other than 0 with list style 1. Other run
// types pass before any field is read.
int check_pre_sorted_file_list_allowed(conf_handle* job, int32_t run_type) {
    if (job == nullptr) {
        err_add_error(GEN_PARAMS, "check_pre_sorted_file_list_allowed", "core_cf");
        return 0;
    }
    if (run_type != 1) return 1;
    int32_t list_source = 0;
    int32_t style = 0;
    if (!conf_get_int_field_by_const(job, job::kListSource, &list_source) ||
        !conf_get_int_field_by_const(job, job::kUdlStyle, &style)) {
        return 0;
    }
    if (list_source != 0 && style == 1) {
        err_add_error(26199);
        return 0;
    }
    return 1;
}

namespace {

// The limit is inclusive and counts bytes: 7799 pass, 7800 do not. The error is added here, so
// callers just return.
bool too_long(const std::vector<std::string>& list) {
    for (const std::string& entry : list) {
        if (entry.size() > kLongestFilterEntry) {
            err_add_error(GEN_GENERAL, ("a filter entry is longer than " +
                                        std::to_string(kLongestFilterEntry) + " characters")
                                           .c_str());
            return true;
        }
    }
    return false;
}

// A non-recursive entry whose recursive partner is set gains a trailing
// backslash: job data the job engine converts for each side.
bool fix_filter_defs_intern(conf_handle* job, std::vector<std::string> plain,
                            const std::vector<std::string>& recursive, int32_t constant) {
    // Both lists are checked before anything is changed or stored.
    if (too_long(plain) || too_long(recursive)) return false;
    // Entries pair up by position, and those beyond the shorter list stay as they are. "docs" with
    // partner "*.txt" becomes "docs\", while "docs/" or an entry with an empty partner is
    // unchanged. Because a closing slash is left alone, running this twice adds nothing more.
    for (size_t i = 0; i < plain.size() && i < recursive.size(); ++i) {
        std::string& entry = plain[i];
        if (!entry.empty() && !recursive[i].empty() && entry.back() != '\\' &&
            entry.back() != '/') {
            entry += "\\";
        }
    }
    // The pointers lead into plain's own strings, so they are collected only once the entries have
    // stopped changing. The setter finds the end of the list by the null pointer.
    std::vector<char*> pointers;
    for (std::string& entry : plain) pointers.push_back(entry.data());
    pointers.push_back(nullptr);
    return conf_set_ml_string_field_by_const(job, constant, pointers.data(), nullptr) != 0;
}

}  // namespace

// Converts the include and exclude lists and saves the job. The chain stops at the first failure,
// so the file is written only when both conversions worked; the handle may by then already hold
// the converted include list.
int fix_filter_defs(conf_handle* job, const std::string& job_file) {
    if (job == nullptr || job_file.empty()) {
        err_add_error(GEN_PARAMS, "fix_filter_defs", job == nullptr ? "core_cf" : "core_cf_name");
        return 0;
    }
    std::vector<std::string> include_plain, include_recursive, exclude_plain, exclude_recursive;
    return get_lines(job, job::kIncludeNonRecursive, &include_plain) &&
           get_lines(job, job::kIncludeRecursive, &include_recursive) &&
           get_lines(job, job::kExcludeNonRecursive, &exclude_plain) &&
           get_lines(job, job::kExcludeRecursive, &exclude_recursive) &&
           fix_filter_defs_intern(job, include_plain, include_recursive,
                                  job::kIncludeNonRecursive) &&
           fix_filter_defs_intern(job, exclude_plain, exclude_recursive,
                                  job::kExcludeNonRecursive) &&
           conf_write(job, job_file.c_str());
}

// Clears scheduler fields that do not apply and refuses times that cannot be used. The job group
// is emptied last, after the checks have passed.
int clean_and_validate_shced_cf(conf_handle* sched) {
    int32_t run_type = 0;
    int32_t run_option = 0;
    if (!conf_get_int_field_by_const(sched, kSchedRunType, &run_type) ||
        !conf_get_int_field_by_const(sched, kSchedRunOption, &run_option)) {
        return 0;
    }
    if (run_type == 0 && run_option == 10 &&
        !conf_set_string_field_by_const(sched, kSchedWeekly, "")) {
        return 0;
    }
    if (run_type == 0 && run_option == 1) {
        int32_t hold_until = 0;
        if (!conf_get_int_field_by_const(sched, kSchedHoldUntil, &hold_until)) return 0;
        time_t now = time(nullptr);
        // Whole minutes are compared, so a start within the current minute is still accepted: 125
        // against 170 is 2 against 2 and passes, but against 180 it is 2 against 3 and is refused.
        if (hold_until / 60 < now / 60) {
            err_add_error(QMTSVR_INVTIME, ctime_text(hold_until).c_str(), ctime_text(now).c_str());
            return 0;
        }
    }
    std::string window;
    if (!get_text(sched, kSchedExecWindow, &window)) return 0;
    // An empty window means no restriction and is not parsed; -1 from tframe marks a text it
    // cannot accept.
    if (!window.empty() && tframe(window.c_str()) == -1) {
        err_add_error(26113, window.c_str());
        return 0;
    }
    return conf_set_string_field_by_const(sched, kSchedJobGroup, "");
}

// Looks up the six keys for the kind of job, reads their values and passes them on in table order,
// which must match the argument order of the scheduler call. For kEdgeRollbackJob, names[0] comes
// from key 801. A kind outside the table gives 0 before any field is read.
int update_exit_commands_fields(conf_handle* request, int job_kind, const std::string& job_dir,
                                const std::string& user) {
    // Success, error and abort: each a command and its parameters, kept
    // under other keys in each kind of job file.
    static const struct {
        int kind;
        int32_t keys[6];
    } kExitKeys[] = {{kReplicationJob, {851, 852, 853, 854, 855, 856}},
                     {kDistributionJob, {551, 552, 553, 554, 555, 556}},
                     {kEdgeRollbackJob, {801, 802, 803, 804, 805, 806}},
                     {kDistributionRollbackJob, {555, 556, 557, 558, 559, 560}}};
    const int32_t* keys = nullptr;
    for (const auto& entry : kExitKeys) {
        if (entry.kind == job_kind) keys = entry.keys;
    }
    if (keys == nullptr) return 0;
    std::string names[6];
    for (int i = 0; i < 6; ++i) {
        if (!get_text(request, keys[i], &names[i])) return 0;
    }
    return sa_update_exit_commands_fields(request, job_kind, job_dir.c_str(), user.c_str(),
                                          names[0].c_str(), names[1].c_str(), names[2].c_str(),
                                          names[3].c_str(), names[4].c_str(), names[5].c_str());
}

// Asks the scheduler to abort the job by building a control request in memory and sending it as a
// buffer. Success means the scheduler accepted that request. An empty id is refused at once.
int remove_existing_job(thread_data* state, const std::string& job_id, int32_t application_type) {
    if (job_id.empty()) return 0;
    conf_handle* handle = nullptr;
    if (!conf_allocate_handle(&handle) || !conf_use_hash_table(handle, 1, 2000)) {
        if (handle != nullptr) conf_free_handle(&handle);
        err_add_error(kAllocHandle);
        return 0;
    }
    // The product code opens the abort message: type 256 gives "QMT-E-Aborted by resubmit
    // command", and a type not named here falls back to "J5".
    const char* product = application_type == 1 || application_type == 256 ? "QMT"
                          : application_type == 8192                       ? "HXB"
                                                                           : "J5";
    std::string parameters = std::string(product) + "-E-Aborted by resubmit command";
    bool ok = conf_set_section(handle, "abort", get_ControlRequestFileTable(),
                               get_Num_ControlRequestFile());
    if (!ok) err_add_error(kSetTable);
    // Each step is guarded by ok, so after a failure the remaining steps are skipped but control
    // still reaches the clean-up below.
    ok = ok && conf_set_string_field_by_section(handle, "abort", 11, job_id.c_str()) &&
         conf_set_int_field_by_section(handle, "abort", 12, 0) &&
         conf_set_string_field_by_section(handle, "abort", 13, parameters.c_str());
    char* buffer = nullptr;
    int length = 0;
    if (ok && !conf_write_buffer(handle, &buffer, &length)) {
        dbg_str("write buffer failed()\n");
        ok = false;
    }
    // The handle can go before the request is sent, since the rendered buffer is separate and has
    // its own release call.
    conf_free_handle(&handle);
    char* answer = nullptr;
    ok = ok && sa_control(state->sa, buffer, length, &answer);
    conf_free_buffer(&buffer);
    // The answer is released whether or not the call succeeded; its content is not used.
    if (answer != nullptr) sa_free(&answer);
    return ok ? 1 : 0;
}

namespace {

constexpr int kNotAllowedOnJob = 34321;  // user <%s> is not allowed to act on user <%s> job <%s>

// Gives the form used in messages, such as "CORP\ops", or just "ops" when there is no domain.
std::string qualified(const std::string& domain, const std::string& name) {
    return domain.empty() ? name : domain + "\\" + name;
}

// The owner as the scheduler records it, read through the caller's own
// scheduler session (which the scheduler lets see only jobs it may act on).
bool read_job_owner(thread_data* state, const std::string& job_id, std::string* name,
                    std::string* domain) {
    int32_t modified = 0;
    char* details = nullptr;
    int32_t length = 0;
    if (!sa_get_sched_details(state->sa, job_id.c_str(), nullptr, 1, &modified, &details,
                              &length)) {
        return false;
    }
    // The reply is copied by its length before the scheduler's buffer is released.
    std::string text(details != nullptr ? details : "", static_cast<size_t>(length));
    sa_free(&details);
    if (text.empty() || text.back() != '\0') text.push_back('\0');
    support::ConfFile query;
    // The values are complete only when this returns true: a failure on the domain can leave the
    // name already filled.
    return query.read_text(text.c_str(), get_query_fields_table(), get_Num_QueryFields()) &&
           query.get_string(kSchedUserName, name) && query.get_string(kSchedUserDomain, domain);
}

}  // namespace

int check_job_replaceable(thread_data* state, const std::string& job_id) {
    // A privileged session passes without asking the scheduler for the owner.
    if (state->privileged != 0) return 1;
    std::string owner;
    std::string owner_domain;
    if (!read_job_owner(state, job_id, &owner, &owner_domain)) return 0;
    // Names compare as the system compares them, domains without case.
    bool same_domain = state->domain.empty()
                           ? owner_domain.empty()
                           : strcasecmp(state->domain.c_str(), owner_domain.c_str()) == 0;
    // User names must match exactly, so "Ops" does not own a job of "ops", though domains "CORP"
    // and "corp" are equal. An empty session user never matches, not even a job recorded without
    // an owner.
    if (!state->user.empty() && state->user == owner && same_domain) return 1;
    err_add_error(kNotAllowedOnJob, qualified(state->domain, state->user).c_str(),
                  qualified(owner_domain, owner).c_str(), job_id.c_str());
    return 0;
}

}  // namespace connhub
