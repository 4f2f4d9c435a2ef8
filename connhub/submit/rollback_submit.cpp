// Rollback submits: a rollback job restores the target of a finished job
// from the recording that job kept. Its job file is an edge rollback job
// file completed from the original job's own job.cf.
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

#include "connection/message_io.h"
#include "connection/protocol.h"
#include "installation.h"
#include "job_fields.h"
#include "keytables.h"
#include "plantables.h"
#include "sessions/sessions.h"
#include "submit/rollbacks.h"
#include "submit/submit_checks.h"
#include "submit/submit_files.h"
#include "submit/submit_tokens.h"
#include "support/conf_file.h"

namespace connhub {

namespace {

enum RollbackField : int32_t {
    kRbName = 2,
    kRbOriginalId = 551,
    kRbPassword = 553,
    kRbSatellite = 601,
    kRbUser = 602,
    kRbDomain = 603,
    kRbUseSsl = 604,
    kRbConnectTimeout = 607,
    kRbRecordingDir = 608,
    kRbEncryptData = 609,
    kRbCompressData = 610,
    kRbTargetDir = 611,
    kRbWasUpload = 612,
    kRbOrgSchedType = 613,
    kRbOrgSubmitTime = 614,
    kRbOrgSavedJobId = 615,
    kRbRollbackPort = 616,
    kRbExistingReports = 751,
};

enum QueryField : int32_t {
    kQueryState = 10103,
    kQueryFatherId = 10204,
    kQueryApplicationType = 10708,
};

constexpr int kRollbackRunning = 26118;
constexpr int kRollbackNotFinished = 26120;
constexpr int kRollbackOfInstance = 26121;
constexpr int kRollbackOfRollback = 26122;
constexpr int kRollbackNotRecorded = 26123;
constexpr int kRollbackNotUpload = 26124;
constexpr int kRollbackNotDistribution = 26125;
constexpr int kRollbackNotQmt = 26171;
constexpr int kRollbackNotEdge = 26172;

// Rollback submits of one original job wait for each other, so that only
// one of them passes the check for a running rollback.
std::mutex g_rollbacks_mutex;
std::condition_variable g_rollbacks_done;
std::set<std::string> g_rollbacks_in_progress;

const cf_key_def* edge_table() {
    return GetEdgeRolbckTable();
}
int edge_rows() {
    return GetEdgeRolbckNum();
}

// One row of the copy from the original job into the rollback job.
struct FieldCopy {
    int32_t from;
    int32_t to;
    enum Rule { kAlways, kIfUnset, kIfDefault, kAlwaysInt, kAlwaysBool } rule;
};

const FieldCopy kFromOriginal[] = {
    {job::kRemoteNode, kRbSatellite, FieldCopy::kAlways},
    {job::kUserName, kRbUser, FieldCopy::kIfUnset},
    {job::kPassword, kRbPassword, FieldCopy::kIfUnset},
    {job::kDomain, kRbDomain, FieldCopy::kIfUnset},
    {job::kUseSsl, kRbUseSsl, FieldCopy::kAlwaysBool},
    {job::kConnectTimeout, kRbConnectTimeout, FieldCopy::kIfDefault},
    {job::kRbRecordingDir, kRbRecordingDir, FieldCopy::kAlways},
    {job::kRbEncryptData, kRbEncryptData, FieldCopy::kAlwaysBool},
    {job::kRbCompressData, kRbCompressData, FieldCopy::kAlwaysBool},
    {job::kTargetDir, kRbTargetDir, FieldCopy::kAlways},
    {job::kIsUpload, kRbWasUpload, FieldCopy::kAlwaysBool},
    {job::kRbSchedType, kRbOrgSchedType, FieldCopy::kAlwaysInt},
    {job::kSubmitTime, kRbOrgSubmitTime, FieldCopy::kAlwaysInt},
    {job::kRbSavedJobId, kRbOrgSavedJobId, FieldCopy::kAlways},
    {job::kSatelliteInfoPort, kRbRollbackPort, FieldCopy::kAlwaysInt},
};

bool copy_field(conf_handle* original, conf_handle* rollback, conf_handle* defaults,
                const FieldCopy& copy) {
    switch (copy.rule) {
        case FieldCopy::kAlways:
            return conf_copy_string_field_by_const(original, copy.from, rollback, copy.to);
        case FieldCopy::kAlwaysInt:
            return conf_copy_int_field_by_const(original, copy.from, rollback, copy.to);
        case FieldCopy::kAlwaysBool:
            return conf_copy_bool_field_by_const(original, copy.from, rollback, copy.to);
        case FieldCopy::kIfUnset:
            return copy_string_field_if_unset(original, copy.from, rollback, copy.to);
        case FieldCopy::kIfDefault:
            return copy_int_field_if_default(original, copy.from, rollback, copy.to, defaults);
    }
    return false;
}

bool copy_from_original(conf_handle* original, conf_handle* rollback) {
    support::ConfFile defaults;
    if (!defaults.create(edge_table(), edge_rows())) return false;
    for (const FieldCopy& copy : kFromOriginal) {
        if (!copy_field(original, rollback, defaults.handle(), copy)) return false;
    }
    return conf_set_int_field_by_const(rollback, kRbExistingReports, 0) != 0;
}

bool has_any_bit(int32_t value, std::initializer_list<int32_t> bits) {
    for (int32_t bit : bits) {
        if ((value & bit) != 0) return true;
    }
    return false;
}

// Which originals a rollback kind may roll back.
bool check_kind(int32_t kind, int32_t original_type) {
    struct KindRule {
        int32_t kind_bit;
        std::initializer_list<int32_t> original_bits;
        int error;
    };
    const KindRule rules[] = {{128, {2, 16}, kRollbackNotDistribution},
                              {1024, {8, 64}, kRollbackNotUpload},
                              {256, {1, 32}, kRollbackNotQmt},
                              {512, {4}, kRollbackNotEdge}};
    for (const KindRule& rule : rules) {
        if ((kind & rule.kind_bit) == 0) continue;
        if (has_any_bit(original_type, rule.original_bits)) return true;
        err_add_error(rule.error);
        return false;
    }
    err_add_error(kRollbackNotEdge);
    err_add_error(kRollbackNotQmt);
    return false;
}

}  // namespace

RollbackLock::RollbackLock(const std::string& original_id) : id_(original_id) {
    std::unique_lock<std::mutex> lock(g_rollbacks_mutex);
    g_rollbacks_done.wait(lock, [&] { return g_rollbacks_in_progress.count(id_) == 0; });
    g_rollbacks_in_progress.insert(id_);
}

RollbackLock::~RollbackLock() {
    {
        std::lock_guard<std::mutex> lock(g_rollbacks_mutex);
        g_rollbacks_in_progress.erase(id_);
    }
    g_rollbacks_done.notify_all();
}

int check_no_running_rollback(thread_data* state, int32_t kind_mask, const std::string& original) {
    char running[kJobIdSize] = {};
    int32_t result = 1;
    if (!sa_sanity_check(state->sa, kind_mask, 3, kSchedRollbackSource, original.c_str(),
                         static_cast<int32_t>(original.size() + 1), ".active", running,
                         sizeof running, &result)) {
        return 0;
    }
    if (result != 0) return 1;
    err_add_error(kRollbackRunning, running, original.c_str());
    return 0;
}

int check_rollback_sched_validity(thread_data* state, const std::string& original, int32_t kind) {
    int32_t modified = 0;
    char* details = nullptr;
    int32_t length = 0;
    if (!sa_get_sched_details(state->sa, original.c_str(), nullptr, 2, &modified, &details,
                              &length)) {
        err_add_error(QMTSVR_NOJOB, original.c_str());
        return 0;
    }
    std::string text(details != nullptr ? details : "", static_cast<size_t>(length));
    sa_free(&details);
    if (text.empty() || text.back() != '\0') text.push_back('\0');
    support::ConfFile query;
    std::string father;
    int32_t job_state = 0;
    int32_t original_type = 0;
    if (!query.read_text(text.c_str(), get_query_fields_table(), get_Num_QueryFields()) ||
        !query.get_string(kQueryFatherId, &father) || !query.get_int(kQueryState, &job_state) ||
        !query.get_int(kQueryApplicationType, &original_type)) {
        return 0;
    }
    if (!father.empty()) {
        err_add_error(kRollbackOfInstance);
        return 0;
    }
    if (job_state != 32 && job_state != 64 && job_state != 256) {
        err_add_error(kRollbackNotFinished);
        return 0;
    }
    if (has_any_bit(original_type, {128, 1024})) {
        err_add_error(kRollbackOfRollback);
        return 0;
    }
    return check_kind(kind, original_type) ? 1 : 0;
}

namespace {

bool read_rollback_request(const std::string& buffer, support::ConfFile* request) {
    std::string text = buffer;
    if (text.empty() || text.back() != '\0') text.push_back('\0');
    return request->create(edge_table(), edge_rows()) &&
           conf_set_table(request->handle(), get_plantables_file_table(),
                          get_Num_PlantablesFile()) &&
           conf_read_buffer_to_handle(request->handle(), text.c_str());
}

// The original job's job.cf, where the scheduler keeps it, read as the user.
bool read_original_job(thread_data* state, const std::string& original,
                       support::ConfFile* job_file) {
    char directory[256] = {};
    if (!sa_get_job_dir(state->sa, original.c_str(), directory, sizeof directory)) return false;
    return job_file->read(std::string(directory) + "/" + kJobFile, keytables_get_job_cf_table(),
                          keytables_get_job_cf_keys_number());
}

bool set_rollback_scheduler_fields(thread_data* state, conf_handle* sched,
                                   const std::string& job_name, const std::string& original) {
    std::string image = install::controller_bin_dir();
    if (image.empty()) return false;
    image += "/edgerevert";
    return set_one_line(sched, kSchedApplicationLockFiles, kJobFile) &&
           conf_set_string_field_by_const(sched, kSchedJobName, job_name.c_str()) &&
           conf_set_string_field_by_const(sched, kSchedUserName, state->user.c_str()) &&
           conf_set_string_field_by_const(sched, kSchedUserDomain, state->domain.c_str()) &&
           conf_set_string_field_by_const(sched, kSchedUserPassword, state->password.c_str()) &&
           conf_set_string_field_by_const(sched, kSchedApplicationName, image.c_str()) &&
           set_one_line(sched, kSchedArchivedIds, kJobFile) &&
           conf_set_string_field_by_const(sched, kSchedRollbackSource, original.c_str()) &&
           conf_set_string_field_by_const(sched, kSchedOnDemandUser, "") &&
           conf_set_string_field_by_const(sched, kSchedOnDemandDomain, "");
}

}  // namespace

int handle_submit_rollback_inter(thread_data* state, cvm_message* request_message,
                                 const std::string& buffer, std::string* job_id,
                                 const std::string& submit_token) {
    SubmitLeftovers leftovers;
    support::ConfFile request;
    if (!read_rollback_request(buffer, &request) || !ensure_sa_handle(state)) return 0;
    conf_handle* req = request.handle();
    std::string original;
    int32_t kind = 0;
    if (!get_text(req, kRbOriginalId, &original) ||
        !conf_get_int_field_by_const(req, kSchedApplicationType, &kind)) {
        return 0;
    }
    // Checked before anything asks the scheduler about a job without a name.
    if (original.empty()) {
        err_add_error(QMTSVR_REQVAL, "original job");
        return 0;
    }
    RollbackLock one_at_a_time(original);
    if (!check_no_running_rollback(state, 256 | 512 | 1024, original) ||
        !check_rollback_sched_validity(state, original, kind)) {
        return 0;
    }
    std::string directory;
    if (!make_submit_dir(cvm_get_temp_dir(request_message), &directory)) return 0;
    leftovers.set_directory(directory);
    support::ConfFile rollback;
    support::ConfFile original_job;
    if (!rollback.create(edge_table(), edge_rows()) ||
        !conf_copy_handle_by_table(req, rollback.handle(), edge_table(), edge_rows()) ||
        !read_original_job(state, original, &original_job)) {
        return 0;
    }
    bool recorded = false;
    if (!original_job.get_bool(job::kRbEnabled, &recorded)) return 0;
    if (!recorded) {
        err_add_error(kRollbackNotRecorded, original.c_str());
        return 0;
    }
    std::string job_name;
    if (!copy_from_original(original_job.handle(), rollback.handle()) ||
        !get_text(rollback.handle(), kRbName, &job_name) ||
        !conf_write(rollback.handle(), (directory + "/" + kJobFile).c_str()) ||
        !update_exit_commands_fields(req, kEdgeRollbackJob, directory, state->user)) {
        return 0;
    }
    support::ConfFile sched;
    std::string scheduler_file;
    if (!sched.create(get_plantables_file_table(), get_Num_PlantablesFile()) ||
        !conf_copy_handle_by_table(req, sched.handle(), get_plantables_file_table(),
                                   get_Num_PlantablesFile()) ||
        !set_rollback_scheduler_fields(state, sched.handle(), job_name, original) ||
        !render_handle(sched.handle(), &scheduler_file)) {
        return 0;
    }
    job_id->clear();
    if (!submit_once(state, submit_token, scheduler_file, directory, job_id, 0)) return 0;
    leftovers.keep();
    return 1;
}

}  // namespace connhub
