// Distribution submits: the console sends the distribution's job file,
// the core job file every edge's job is made from and optional per-edge
// override files; the distribution runs as one scheduler job whose
// coordinator starts a job engine run per edge. A distribution rollback
// brings its files for the edge rollbacks the same way.
#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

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
#include "support/conf_file.h"

namespace connhub {

namespace {

// Fields of the distribution job file.
enum SprdField : int32_t {
    kSprdStage = 53,
    kSprdList = 104,
    kSprdType = 107,
    kSprdSubmitUser = 111,
    kSprdSubmitPassword = 112,
    kSprdSubmitDomain = 113,
    kSprdTargetsList = 260,
    kSprdSubmitTime = 308,
    kSprdName = 602,
    kSprdEdgesNumber = 651,
    kSprdExistingReports = 721,
    kSprdRealTime = 771,
    kSprdRbEnabled = 801,
    kSprdRbHosts = 802,
    kSprdRbDirs = 803,
};

// Fields of the distribution rollback job file.
enum DstrbRollbackField : int32_t {
    kDrbName = 1,
    kDrbState = 217,
    kDrbSubmitUser = 551,
    kDrbPassword = 552,
    kDrbDomain = 553,
    kDrbOriginal = 601,
    kDrbList = 603,
    kDrbEdgesNumber = 604,
    kDrbOrgSubmitTime = 606,
    kDrbRecordingDirs = 607,
    kDrbExistingReports = 651,
};

// Fields of an edge rollback job file that a distribution rollback fills.
enum EdgeRollbackField : int32_t {
    kErbOriginalId = 551,
    kErbPassword = 553,
    kErbSatellite = 601,
    kErbUser = 602,
    kErbDomain = 603,
};

constexpr int kDistributionRunType = 26170;
constexpr int kRollbackRunning = 26120;
constexpr const char* kCoreFile = "core.cf";
constexpr const char* kEdgeRollbackFile = "erb.cf";
constexpr const char* kInconsistentEdges = "In consistent in edges rollback list\n";

using Tables = std::vector<std::pair<const cf_key_def*, int>>;

Tables job_tables() {
    return {{keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()},
            {get_plantables_file_table(), get_Num_PlantablesFile()}};
}
std::pair<const cf_key_def*, int> sched_table() {
    return {get_plantables_file_table(), get_Num_PlantablesFile()};
}
std::pair<const cf_key_def*, int> sprd_table() {
    return {keytables_get_sprd_cf_table(), keytables_get_sprd_cf_keys_number()};
}
std::pair<const cf_key_def*, int> drb_table() {
    return {GetDstrbRolbckTable(), GetDstrbRolbckNum()};
}
std::pair<const cf_key_def*, int> erb_table() {
    return {GetEdgeRolbckTable(), GetEdgeRolbckNum()};
}

// A handle that frees itself, bound to tables and read from files in
// order (a later file overrides the earlier one's keys).
class Handle {
  public:
    ~Handle() {
        if (handle_ != nullptr) conf_free_handle(&handle_);
    }
    bool bind(const Tables& tables) {
        if (handle_ != nullptr) conf_free_handle(&handle_);
        return bind_tables(&handle_, tables);
    }
    bool read(const Tables& tables, std::initializer_list<std::string> files) {
        if (!bind(tables)) return false;
        for (const std::string& file : files) {
            if (!conf_read_file_to_handle(handle_, file.c_str())) return false;
        }
        return true;
    }
    conf_handle* get() { return handle_; }

  private:
    conf_handle* handle_ = nullptr;
};

bool exists(const std::string& path) {
    bool present = gf_file_exist_no_error(path.c_str()) == 1;
    err_clear_error_stack();
    return present;
}

// Edge names become "<edge>.cf" in job directories.
bool check_edge_names(const std::vector<std::string>& edges) {
    for (const std::string& edge : edges) {
        if (!is_short_path_element(edge + ".cf")) {
            err_add_error(QMTSVR_SCONEX, "edge name", edge.c_str());
            return false;
        }
    }
    return true;
}

std::string j5_image(const char* name) {
    const char* bin = keytables_get_j5_center_bin_dir();
    std::string image = bin != nullptr && *bin != '\0' ? bin : install::controller_bin_dir();
    return image.empty() ? image : image + "/" + name;
}

bool set_owner_fields(thread_data* state, conf_handle* sched, const std::string& job_name,
                      int32_t application_type, const char* image_name) {
    std::string image = j5_image(image_name);
    if (image.empty()) return false;
    return conf_set_string_field_by_const(sched, kSchedJobName, job_name.c_str()) &&
           conf_set_int_field_by_const(sched, kSchedApplicationType, application_type) &&
           conf_set_string_field_by_const(sched, kSchedUserName, state->user.c_str()) &&
           conf_set_string_field_by_const(sched, kSchedUserDomain, state->domain.c_str()) &&
           conf_set_string_field_by_const(sched, kSchedUserPassword, state->password.c_str()) &&
           conf_set_string_field_by_const(sched, kSchedApplicationName, image.c_str()) &&
           conf_set_string_field_by_const(sched, kSchedChildId, "") &&
           set_one_line(sched, kSchedArchivedIds, kJobFile) &&
           conf_set_string_field_by_const(sched, kSchedOnDemandUser, "") &&
           conf_set_string_field_by_const(sched, kSchedOnDemandDomain, "");
}

bool copy_ints(conf_handle* from, conf_handle* to, std::initializer_list<int32_t> constants) {
    for (int32_t constant : constants) {
        if (!conf_copy_int_field_by_const(from, constant, to, constant)) return false;
    }
    return true;
}

// ---- distribution submit ---------------------------------------------------

struct EdgeChecks {
    std::vector<std::string> hosts;
    std::vector<std::string> recording_dirs;
    bool rollback = false;
};

bool check_recording_dir(const std::string& edge, bool enabled, const std::string& recording,
                         const std::string& target, EdgeChecks* out) {
    int valid = 0;
    if (!check_rec_dir_validity(enabled ? 1 : 0, recording.c_str(), target.c_str(), 1, &valid)) {
        return false;
    }
    if (!valid) {
        std::string text =
            "Edge " + edge + ": The recording directory cannot be located in the target directory";
        err_add_error(GEN_GENERAL, text.c_str());
        return false;
    }
    out->hosts.push_back(edge);
    out->recording_dirs.push_back(recording);
    return true;
}

// Checks every edge's recording directory against its target directory,
// with the edge's override file over the core where it has one.
bool sprd_submit_inter_prepare_edges(thread_data* state, conf_handle* distribution,
                                     const std::string& directory,
                                     const std::vector<std::string>& edges, int32_t run_type,
                                     EdgeChecks* out) {
    std::string core_file = directory + "/" + kCoreFile;
    Handle core;
    std::string core_recording;
    std::string core_target;
    int32_t distribution_rollback = 0;
    if (!core.read(job_tables(), {core_file}) ||
        !check_pre_sorted_file_list_allowed(core.get(), run_type) ||
        !fix_filter_defs(core.get(), core_file) ||
        !get_text(core.get(), job::kRbRecordingDir, &core_recording) ||
        !get_text(core.get(), job::kTargetDir, &core_target) ||
        !conf_get_bool_field_by_const(distribution, kSprdRbEnabled, &distribution_rollback)) {
        return false;
    }
    out->rollback = distribution_rollback != 0;
    // The core's own metabase definitions matter only to edges that take
    // them as they are.
    std::string core_metabase_error;
    if (!iis_metabase_validation_check(state, core.get())) {
        core_metabase_error = err_get_error_msg();
        err_clear_error_stack();
        if (core_metabase_error.empty()) core_metabase_error = "invalid IIS metabase definitions";
    }
    for (const std::string& edge : edges) {
        std::string edge_file = directory + "/" + edge + ".cf";
        if (!exists(edge_file)) {
            if (!core_metabase_error.empty()) {
                err_clear_error_stack();
                err_add_text_error(core_metabase_error.c_str());
                return false;
            }
            if (!check_recording_dir(edge, distribution_rollback != 0, core_recording, core_target,
                                     out)) {
                return false;
            }
            continue;
        }
        Handle merged;
        int32_t enabled = 0;
        std::string recording;
        std::string target;
        if (!merged.read(job_tables(), {core_file, edge_file}) ||
            !conf_get_bool_field_by_const(merged.get(), job::kRbEnabled, &enabled) ||
            !get_text(merged.get(), job::kRbRecordingDir, &recording) ||
            !get_text(merged.get(), job::kTargetDir, &target) ||
            !fix_filter_defs(merged.get(), edge_file) ||
            !iis_metabase_validation_check(state, merged.get())) {
            return false;
        }
        if (!enabled) continue;
        if (recording.empty()) recording = core_recording;
        if (target.empty()) target = core_target;
        if (!check_recording_dir(edge, true, recording, target, out)) return false;
        out->rollback = true;
    }
    return true;
}

// The core job takes the distribution's priority, purge policy and
// approvals, the submitting user among the approved users once.
bool share_scheduling_rights(conf_handle* distribution, const std::string& core_file) {
    Handle core;
    std::vector<std::string> groups;
    std::vector<std::string> users;
    std::string domain;
    std::string user;
    if (!core.read(job_tables(), {core_file}) ||
        !copy_ints(distribution, core.get(),
                   {kSchedJobPriority, kSchedPurgeAbort, kSchedPurgeError, kSchedPurgeWarning,
                    kSchedPurgeSuccess}) ||
        !get_lines(distribution, kSchedApprovedGroups, &groups) ||
        !get_lines(distribution, kSchedApprovedUsers, &users) ||
        !get_text(distribution, kSchedUserDomain, &domain) ||
        !get_text(distribution, kSchedUserName, &user)) {
        return false;
    }
    std::string submitter = domain.empty() ? user : domain + "\\" + user;
    if (std::find(users.begin(), users.end(), submitter) == users.end()) {
        users.push_back(submitter);
    }
    return set_lines(core.get(), kSchedApprovedGroups, groups) &&
           set_lines(core.get(), kSchedApprovedUsers, users) &&
           conf_write(core.get(), core_file.c_str());
}

bool write_distribution_file(thread_data* state, const std::string& job_file,
                             const EdgeChecks& edges, int32_t edge_count, bool real_time) {
    Handle distribution;
    return distribution.read({sprd_table()}, {job_file}) &&
           set_lines(distribution.get(), kSprdRbHosts, edges.hosts) &&
           set_lines(distribution.get(), kSprdRbDirs, edges.recording_dirs) &&
           conf_set_bool_field_by_const(distribution.get(), kSprdRbEnabled, edges.rollback) &&
           conf_set_string_field_by_const(distribution.get(), kSprdSubmitUser,
                                          state->user.c_str()) &&
           conf_set_string_field_by_const(distribution.get(), kSprdSubmitPassword,
                                          state->password.c_str()) &&
           conf_set_string_field_by_const(distribution.get(), kSprdSubmitDomain,
                                          state->domain.c_str()) &&
           conf_set_int_field_by_const(distribution.get(), kSprdStage, 0) &&
           conf_set_int_field_by_const(distribution.get(), kSprdExistingReports, 0) &&
           conf_set_int_field_by_const(distribution.get(), kSprdEdgesNumber, edge_count) &&
           conf_set_int_field_by_const(distribution.get(), kSprdSubmitTime,
                                       static_cast<int32_t>(time(nullptr))) &&
           set_lines(distribution.get(), kSprdTargetsList, {}) &&
           conf_set_bool_field_by_const(distribution.get(), kSprdRealTime, real_time) &&
           write_table_only(distribution.get(), sprd_table().first, sprd_table().second, job_file);
}

// The core and every override file become complete job files.
bool complete_job_files(const std::string& directory, const std::vector<std::string>& edges,
                        const std::string& user_list, bool real_time, int32_t rollback_schedule,
                        SubmitLeftovers* leftovers) {
    std::string core_file = directory + "/" + kCoreFile;
    Handle core;
    std::string source_list;
    if (!core.read(job_tables(), {core_file}) ||
        !take_user_list(core.get(), user_list, directory, true, leftovers, &source_list) ||
        !conf_set_bool_field_by_const(core.get(), job::kRealTimeEnabled, real_time) ||
        !conf_set_int_field_by_const(core.get(), job::kRbSchedType, rollback_schedule) ||
        !conf_write(core.get(), core_file.c_str())) {
        return false;
    }
    for (const std::string& edge : edges) {
        std::string edge_file = directory + "/" + edge + ".cf";
        if (!exists(edge_file)) continue;
        Handle merged;
        if (!merged.read(job_tables(), {core_file, edge_file}) ||
            !conf_set_int_field_by_const(merged.get(), job::kRbSchedType, rollback_schedule) ||
            !conf_set_string_field_by_const(merged.get(), job::kJobSourceList,
                                            source_list.c_str()) ||
            !conf_write(merged.get(), edge_file.c_str())) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool make_temp_submit_dir(const char* received_in, SubmitFiles* files, std::string* directory) {
    if (!make_submit_dir(received_in, directory)) return false;
    for (size_t i = 0; i < files->names.size(); ++i) {
        std::string target = *directory + "/" + files->names[i];
        if (!gf_rename_plain_file(files->files[i].c_str(), target.c_str())) return false;
        files->files[i].clear();
    }
    return true;
}

int handle_sprd_submit_inter(thread_data* state, cvm_message* request_message, SubmitFiles* files,
                             std::string* job_id, bool resubmit, const std::string& user_list) {
    SubmitLeftovers leftovers;
    if (!user_list.empty()) leftovers.add_file(user_list);
    std::string directory;
    if (!ensure_sa_handle(state)) return 0;
    bool made = make_temp_submit_dir(cvm_get_temp_dir(request_message), files, &directory);
    if (!directory.empty()) leftovers.set_directory(directory);
    if (!made) return 0;
    std::string job_file = directory + "/" + kJobFile;
    std::string core_file = directory + "/" + kCoreFile;
    Handle distribution;
    int32_t run_type = 0;
    int32_t distribution_type = 0;
    std::vector<std::string> edges;
    if (!distribution.read({sched_table(), sprd_table()}, {job_file}) ||
        !trigger_file_sanity_check(state, distribution.get(), *job_id) ||
        !conf_get_int_field_by_const(distribution.get(), kSchedRunType, &run_type) ||
        !conf_get_int_field_by_const(distribution.get(), kSprdType, &distribution_type)) {
        return 0;
    }
    if (run_type == 1 && distribution_type == 0) {
        err_add_error(kDistributionRunType);
        return 0;
    }
    EdgeChecks checks;
    if (!get_lines(distribution.get(), kSprdList, &edges) || !check_edge_names(edges) ||
        !sprd_submit_inter_prepare_edges(state, distribution.get(), directory, edges, run_type,
                                         &checks) ||
        !update_exit_commands_fields(distribution.get(), kDistributionJob, directory,
                                     state->user)) {
        return 0;
    }
    std::string name;
    Handle sched;
    std::string scheduler_file;
    if (!get_text(distribution.get(), kSprdName, &name) ||
        !set_owner_fields(state, distribution.get(), name, 2, "spreadhost") ||
        !conf_set_string_field_by_const(distribution.get(), kSchedFatherId, "") ||
        !sched.bind({sched_table()}) ||
        !conf_copy_handle_by_table(distribution.get(), sched.get(), sched_table().first,
                                   sched_table().second) ||
        !clean_and_validate_shced_cf(sched.get()) || !render_handle(sched.get(), &scheduler_file) ||
        !share_scheduling_rights(distribution.get(), core_file)) {
        return 0;
    }
    int32_t run_option = 0;
    if (!conf_get_int_field_by_const(distribution.get(), kSchedRunOption, &run_option)) return 0;
    bool real_time = run_type == 1;
    int32_t rollback_schedule = real_time ? 2 : run_option != 0 ? 1 : 0;
    if (!write_distribution_file(state, job_file, checks, static_cast<int32_t>(edges.size()),
                                 real_time) ||
        !complete_job_files(directory, edges, user_list, real_time, rollback_schedule,
                            &leftovers)) {
        return 0;
    }
    if (resubmit && !remove_existing_job(state, *job_id, 2)) return 0;
    if (!resubmit) job_id->clear();
    if (!submit_to_scheduler(state, scheduler_file, directory, job_id, 0)) return 0;
    leftovers.keep();
    return 1;
}

// ---- distribution rollback -------------------------------------------------

namespace {

// The recording directories of the chosen edges, from the original's
// lists (an edge listed there twice gives both); all of them when none
// was chosen.
bool choose_edges(conf_handle* rollback, conf_handle* original, std::vector<std::string>* chosen) {
    std::vector<std::string> hosts;
    std::vector<std::string> dirs;
    if (!get_lines(rollback, kDrbList, chosen) || !get_lines(original, kSprdRbHosts, &hosts) ||
        !get_lines(original, kSprdRbDirs, &dirs)) {
        return false;
    }
    std::vector<std::string> recording;
    if (chosen->empty()) {
        *chosen = hosts;
        recording = dirs;
    } else {
        if (hosts.size() < chosen->size()) {
            err_add_text_error(kInconsistentEdges);
            return false;
        }
        for (const std::string& edge : *chosen) {
            size_t found = 0;
            for (size_t i = 0; i < hosts.size(); ++i) {
                if (hosts[i] != edge) continue;
                recording.push_back(i < dirs.size() ? dirs[i] : std::string());
                ++found;
            }
            if (found == 0) {
                err_add_text_error(kInconsistentEdges);
                return false;
            }
        }
    }
    return check_edge_names(*chosen) && set_lines(rollback, kDrbList, *chosen) &&
           set_lines(rollback, kDrbRecordingDirs, recording) &&
           conf_set_int_field_by_const(rollback, kDrbEdgesNumber,
                                       static_cast<int32_t>(chosen->size()));
}

// One edge's rollback file (the core's round writes erb.cf itself) from
// its override or the template, completed from the original's edge file;
// the distribution it rolls back names the recording the reloader reads.
bool write_edge_rollback(const std::string& directory, const std::string& original_dir,
                         const std::string& original_id, const std::string& edge) {
    bool core_round = edge.empty();
    std::string original_file = original_dir + "/" + (core_round ? kCoreFile : edge + ".cf");
    if (!exists(original_file)) return true;
    std::string template_file = directory + "/" + kEdgeRollbackFile;
    std::string rollback_file = core_round ? template_file : directory + "/" + edge + ".cf";
    Handle original;
    Handle rollback;
    if (!original.read({{keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()}},
                       {original_file}) ||
        !rollback.read({erb_table(), sched_table()},
                       {exists(rollback_file) ? rollback_file : template_file})) {
        return false;
    }
    conf_handle* from = original.get();
    conf_handle* to = rollback.get();
    return copy_string_field_if_unset(from, job::kUserName, to, kErbUser) &&
           copy_string_field_if_unset(from, job::kPassword, to, kErbPassword) &&
           copy_string_field_if_unset(from, job::kDomain, to, kErbDomain) &&
           conf_copy_string_field_by_const(from, job::kRbRecordingDir, to, 608) &&
           conf_copy_bool_field_by_const(from, job::kRbEncryptData, to, 609) &&
           conf_copy_bool_field_by_const(from, job::kRbCompressData, to, 610) &&
           conf_copy_string_field_by_const(from, job::kTargetDir, to, 611) &&
           conf_copy_bool_field_by_const(from, job::kIsUpload, to, 612) &&
           conf_copy_int_field_by_const(from, job::kRbSchedType, to, 613) &&
           conf_copy_int_field_by_const(from, job::kSubmitTime, to, 614) &&
           conf_copy_string_field_by_const(from, job::kRbSavedJobId, to, 615) &&
           conf_copy_int_field_by_const(from, job::kSatelliteInfoPort, to, 616) &&
           conf_set_string_field_by_const(to, kErbSatellite, edge.c_str()) &&
           conf_set_string_field_by_const(to, kErbOriginalId, original_id.c_str()) &&
           conf_write(to, rollback_file.c_str());
}

bool sprd_update_rollback_configs(thread_data* state, const std::string& directory,
                                  const std::string& original_dir, conf_handle* rollback,
                                  conf_handle* original, const std::string& original_id) {
    std::string name;
    std::string template_file = directory + "/" + kEdgeRollbackFile;
    Handle edge_template;
    if (!get_text(rollback, kDrbName, &name) ||
        !update_exit_commands_fields(rollback, kDistributionRollbackJob, directory, state->user) ||
        !set_owner_fields(state, rollback, name, 128, "spreadrevert") ||
        !edge_template.read({erb_table(), sched_table()}, {template_file}) ||
        !copy_ints(rollback, edge_template.get(),
                   {kSchedJobPriority, kSchedPurgeAbort, kSchedPurgeError, kSchedPurgeWarning,
                    kSchedPurgeSuccess, kSchedRetries}) ||
        !conf_set_string_field_by_const(rollback, kSchedRollbackSource, original_id.c_str()) ||
        !conf_write(edge_template.get(), template_file.c_str())) {
        return false;
    }
    std::vector<std::string> chosen;
    if (!conf_set_string_field_by_const(rollback, kDrbSubmitUser, state->user.c_str()) ||
        !conf_set_string_field_by_const(rollback, kDrbPassword, state->password.c_str()) ||
        !conf_set_string_field_by_const(rollback, kDrbDomain, state->domain.c_str()) ||
        !conf_set_int_field_by_const(rollback, kDrbState, 0) ||
        !conf_set_int_field_by_const(rollback, kDrbExistingReports, 0) ||
        !conf_copy_int_field_by_const(original, kSprdSubmitTime, rollback, kDrbOrgSubmitTime) ||
        !choose_edges(rollback, original, &chosen)) {
        return false;
    }
    for (const std::string& edge : chosen) {
        if (!write_edge_rollback(directory, original_dir, original_id, edge)) return false;
    }
    return write_edge_rollback(directory, original_dir, original_id, "");
}

}  // namespace

int handle_sprd_submit_rollback_inter(thread_data* state, cvm_message* request_message,
                                      SubmitFiles* files, std::string* job_id) {
    SubmitLeftovers leftovers;
    std::string directory;
    if (!ensure_sa_handle(state)) return 0;
    bool made = make_temp_submit_dir(cvm_get_temp_dir(request_message), files, &directory);
    if (!directory.empty()) leftovers.set_directory(directory);
    if (!made) return 0;
    std::string job_file = directory + "/" + kJobFile;
    Handle rollback;
    std::string original_id;
    int32_t kind = 0;
    if (!rollback.read({sched_table(), drb_table()}, {job_file}) ||
        !get_text(rollback.get(), kDrbOriginal, &original_id) ||
        !conf_get_int_field_by_const(rollback.get(), kSchedApplicationType, &kind)) {
        return 0;
    }
    if (original_id.empty()) {
        err_add_error(QMTSVR_REQVAL, "unique_id");
        return 0;
    }
    RollbackLock one_at_a_time(original_id);
    if (!check_no_running_rollback(state, 128, original_id) ||
        !check_rollback_sched_validity(state, original_id, kind)) {
        return 0;
    }
    char original_dir[256] = {};
    if (!sa_get_job_dir(state->sa, original_id.c_str(), original_dir, sizeof original_dir)) {
        return 0;
    }
    std::string where = original_dir;
    if (where.find("Archive") == std::string::npos && where.find("archive") == std::string::npos) {
        err_add_error(kRollbackRunning);
        return 0;
    }
    Handle original;
    std::string scheduler_file;
    Handle sched;
    if (!original.read({sprd_table()}, {where + "/" + kJobFile}) ||
        !sprd_update_rollback_configs(state, directory, where, rollback.get(), original.get(),
                                      original_id) ||
        !sched.bind({sched_table()}) ||
        !conf_copy_handle_by_table(rollback.get(), sched.get(), sched_table().first,
                                   sched_table().second) ||
        !render_handle(sched.get(), &scheduler_file) ||
        !write_table_only(rollback.get(), drb_table().first, drb_table().second, job_file)) {
        return 0;
    }
    job_id->clear();
    if (!submit_to_scheduler(state, scheduler_file, directory, job_id, 0)) return 0;
    leftovers.keep();
    return 1;
}

}  // namespace connhub
