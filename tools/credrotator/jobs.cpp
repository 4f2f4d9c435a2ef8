// The scheduler's jobs: the scheduler's own record of each job, the job
// file in its working directory, and the companion files of each kind of
// job. Job directories belong to their owners: nothing there is read
// through a link, and a file this program makes gets the owner's ids.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "jobplanner.h"
#include "keytables.h"
#include "plantables.h"
#include "rotator.h"

namespace rotator {

namespace {

enum : int32_t {
    kLocation = 10101,
    kJobId = 10203,
    kApplicationType = 10708,
    kIsUpload = 51,
    kRemoteNode = 54,
    kDistributionList = 104,
    kStreamsNumber = 106,
    kStreamState = 365,
    kActualStreams = 366,
    kFailedPerStream = 369,
    kRegularTransferred = 373,
    kTotalFailed = 375,
    kState = 402,
    kTransferStarted = 411,
    kBytesTransferred = 704,
    kRealTimeStage = 1053,
    kRtBytes = 1065,
    kRollbackDistributionList = 603,
    kRollbackSatellite = 601,
};
constexpr uint32_t kSchedulerKinds =
    E_PLANTABLES_USER_PASS | E_PLANTABLES_SATELLITE_USER_PASS | E_PLANTABLES_DEMAND_PASS;
constexpr int kTransferStage = 12;
constexpr int kSnapshotStage = 6;

struct Switches {
    bool scheduler_info;
    bool working_files;
};

Switches switches_of(uint32_t object_type) {
    bool scheduler_info = (object_type & 0x3FE) != 0;
    return {scheduler_info, !scheduler_info};
}

const char* application_name(uint32_t type) {
    if (type & 0x2) return "distribution";
    if (type & 0x10) return "continuous update distribution";
    if (type & 0x500) return "replication rollback";
    if (type & 0x200) return "distribution edge rollback";
    if (type & 0x80) return "distribution rollback";
    if (type & 0x2009) return "replication";
    if (type & 0x4) return "distribution edge";
    if (type & 0x20) return "continuous update replication";
    if (type & 0x40) return "continuous update distribution edge";
    if (type & 0x1000) return "failover";
    if (type & 0x800) return "eraser";
    return "unknown";
}

bool bind_scheduler_table(conf_handle* handle) {
    return conf_set_table(handle, get_plantables_file_table(), get_Num_PlantablesFile());
}

// Files in a job's directory are the owner's: a link there is refused.
bool refuse_link(const std::string& path) {
    struct stat facts {};
    if (lstat(path.c_str(), &facts) == 0 && S_ISLNK(facts.st_mode)) {
        err_add_error(ERR_GEN_GENERAL, ("<" + path + "> is a link").c_str());
        return false;
    }
    return true;
}

bool rewrite(conf_handle* handle, uint32_t mask, const Run& run, const std::string& path) {
    return refuse_link(path) &&
           cf_read_update_and_write(handle, mask, &run.params, path.c_str(), 1) != 0;
}

std::string directory_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string base_name(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Gives a file this program made the owner and group of its directory.
void owned_like_directory(int fd, const std::string& directory) {
    struct stat facts {};
    if (stat(directory.c_str(), &facts) == 0 && fchown(fd, facts.st_uid, facts.st_gid) != 0)
        new_dbg_str(kDebugMask, "cannot give <%s>'s owner a file\n", directory.c_str());
}

// ---- companions of a replication job ----------------------------------

void handle_single_express_cf(Run& run, conf_handle* handle, const std::string& file,
                              const std::string& name, uint32_t object_type) {
    Existence state = existence(file);
    if (state == Existence::kMissing) return;
    if (state == Existence::kError || !rewrite(handle, E_VXE_CF_USER_PASS, run, file))
        run.report.object_failure(object_type, name,
                                  "Failed to change password for LAN transfer file <" + file + ">");
}

bool handle_express_cfs(Run& run, conf_handle* job, const std::string& directory,
                        const std::string& name, uint32_t object_type) {
    int32_t state = 0, engine = 0, streams = 1;
    if (!conf_get_int_field_by_const(job, kState, &state) || state != kTransferStage ||
        !check_job_transfer_engine(job, &engine) || engine != 2) {
        err_clear_error_stack();
        return true;
    }
    if (!conf_get_int_field_by_const(job, kActualStreams, &streams)) return false;
    Handle express;
    if (!express.bind(vxe_get_cf_table(), vxe_get_cf_keys_number())) return false;
    if (streams <= 1) {
        handle_single_express_cf(run, express.get(), join_path(directory, "express.cf"), name,
                                 object_type);
        return true;
    }
    for (int32_t i = 1; i <= streams; ++i)
        handle_single_express_cf(run, express.get(),
                                 join_path(directory, std::to_string(i) + "_express.cf"), name,
                                 object_type);
    return true;
}

// A held wide-area transfer whose credential changed cannot resume with
// its recovery context: the context goes and the job starts again from a
// snapshot.
struct WanContext {
    bool candidate = false;  // decided on the credential as read before the rewrite
};

WanContext examine_wan_transfer(const Run& run, conf_handle* job) {
    WanContext context;
    int32_t state = 0, engine = 0;
    int needed = 0;
    if (conf_get_int_field_by_const(job, kState, &state) && state == kTransferStage &&
        check_job_transfer_engine(job, &engine) && engine == 1 &&
        is_cf_passwd_update_needed(job, 603, 1, kRemoteNode, 602, 604, &run.params, &needed))
        context.candidate = needed != 0;
    err_clear_error_stack();
    return context;
}

std::vector<int32_t> int_list(conf_handle* job, int32_t constant) {
    int32_t* values = nullptr;
    int32_t count = 0;
    std::vector<int32_t> list;
    if (conf_get_ml_int_field_by_const(job, constant, &values, &count))
        list.assign(values, values + count);
    return list;
}

void append_report_log(const std::string& directory, int32_t copied) {
    std::string path = join_path(directory, "report.log");
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    struct stat facts {};
    if (fstat(fd, &facts) == 0 && facts.st_size == 0) owned_like_directory(fd, directory);
    std::string text;
    if (copied > 0) text += "\t" + std::to_string(copied) + " file(s) copied\n";
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d ", local.tm_hour, local.tm_min,
                  local.tm_sec);
    text += std::string(stamp) + "\"" + kProgram + "\" forced snapshot generation";
    if (::write(fd, text.data(), text.size()) < 0)
        new_dbg_str(kDebugMask, "cannot write <%s>\n", path.c_str());
    close(fd);
}

bool handle_zlane_cfs(Run& run, const WanContext& context, const std::string& job_file,
                      const std::string& directory) {
    if (!context.candidate) return true;
    Handle job;
    if (!job.bind(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()) ||
        !refuse_link(job_file) || !conf_read_file_to_handle(job.get(), job_file.c_str()))
        return false;
    int32_t upload = 1, started = 0;
    conf_get_bool_field_by_const(job.get(), kIsUpload, &upload);
    conf_get_bool_field_by_const(job.get(), kTransferStarted, &started);
    std::string base = join_path(directory, upload ? "upload.fcf" : "download.fcf");
    std::vector<int32_t> states = int_list(job.get(), kStreamState);
    bool context_found = false;
    for (size_t i = 0; i < states.size(); ++i) {
        bool examined = states[i] == 1 || states[i] == 3 || (states[i] == 0 && started);
        if (examined && existence(base + "_" + std::to_string(i + 1)) == Existence::kPresent)
            context_found = true;
    }
    err_clear_error_stack();
    if (!context_found) return true;
    for (size_t i = 0; i < states.size(); ++i) unlink((base + "_" + std::to_string(i + 1)).c_str());
    int32_t streams = 0, copied = 0;
    conf_get_int_field_by_const(job.get(), kStreamsNumber, &streams);
    conf_get_int_field_by_const(job.get(), kRegularTransferred, &copied);
    std::vector<int32_t> zeros(static_cast<size_t>(streams > 0 ? streams : 0), 0);
    int32_t one_zero = 0;
    cvbn* bytes = nullptr;
    bool ok = conf_set_int_field_by_const(job.get(), kState, kSnapshotStage) &&
              conf_set_ml_int_field_by_const(job.get(), kStreamState, &one_zero, 1, nullptr) &&
              conf_set_ml_int_field_by_const(job.get(), kFailedPerStream, zeros.data(),
                                             static_cast<int32_t>(zeros.size()), nullptr) &&
              conf_set_int_field_by_const(job.get(), kTotalFailed, 0) &&
              conf_get_big_int_field_by_const(job.get(), kBytesTransferred, &bytes) &&
              conf_set_big_int_field_by_const(job.get(), kRtBytes, bytes) &&
              conf_set_bool_field_by_const(job.get(), kRealTimeStage, 0) &&
              conf_set_bool_field_by_const(job.get(), kTransferStarted, 0) &&
              conf_write(job.get(), job_file.c_str());
    if (bytes != nullptr) cvbn_free_handle(bytes);
    if (!ok) return false;
    append_report_log(directory, copied);
    return true;
}

bool handle_remote_kill_list_cf(Run& run, const std::string& directory, const std::string& name,
                                uint32_t object_type) {
    std::string file = join_path(directory, "remote_kill_list.cf");
    Existence state = existence(file);
    if (state == Existence::kMissing) return true;
    if (state == Existence::kError) return false;
    Handle list;
    if (!list.bind(get_RemoteKillList(), get_Num_RemoteKillList())) return false;
    if (!rewrite(list.get(), E_REMOTE_KILL_LIST_SESSION_USER_PASS, run, file))
        run.report.object_failure(
            object_type, name,
            "Failed to change password for Remote Kill List file <" + file + ">");
    return true;
}

bool core_update_passwd(Run& run, const std::string& directory, const std::string& job_file,
                        const std::string& name, uint32_t object_type, Switches switches) {
    Handle job;
    if (!job.bind(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()) ||
        (switches.scheduler_info && !bind_scheduler_table(job.get())))
        return false;
    uint32_t mask = E_RPL_ZEPHLANE_PASS | (switches.scheduler_info ? kSchedulerKinds : 0);
    WanContext wan;
    if (switches.working_files && refuse_link(job_file) &&
        conf_read_file_to_handle(job.get(), job_file.c_str()))
        wan = examine_wan_transfer(run, job.get());
    err_clear_error_stack();
    if (!rewrite(job.get(), mask, run, job_file))
        run.report.object_failure(object_type, name,
                                  "Failed to change password for file <" + job_file + ">");
    if (!switches.working_files) return true;
    const std::string in = " in <" + directory + ">";
    if (!handle_express_cfs(run, job.get(), directory, name, object_type))
        run.report.object_failure(object_type, name,
                                  "Failed to change password for LAN transfer files" + in);
    if (!handle_zlane_cfs(run, wan, job_file, directory))
        run.report.object_failure(object_type, name,
                                  "Failed to change password for WAN transfer files" + in);
    if (!handle_eraser_cfs(run, directory, name, object_type, false))
        run.report.object_failure(object_type, name,
                                  "Failed to change password for Eraser files" + in);
    if (!handle_remote_kill_list_cf(run, directory, name, object_type))
        run.report.object_failure(object_type, name,
                                  "Failed to change password for Remote Kill List files" + in);
    return true;
}

// ---- distributions and their edges ------------------------------------

struct EdgeKind {
    const cf_key_def* (*table)();
    int32_t (*count)();
    int32_t edge_key;  // set to the edge's name in a copy of the common file
    uint32_t mask;
    const char* common_file;
};

bool handle_single_edge(Run& run, const std::string& directory, const std::string& edge,
                        conf_handle* common, const EdgeKind& kind, uint32_t object_type) {
    if (!is_path_element(edge)) {
        err_add_error(ERR_GEN_GENERAL, ("edge name <" + edge + "> is not a file name").c_str());
        return false;
    }
    std::string file = join_path(directory, edge + ".cf");
    Existence state = existence(file);
    if (state == Existence::kError) return false;
    Handle edge_file;
    if (!edge_file.bind(kind.table(), kind.count()) || !bind_scheduler_table(edge_file.get()))
        return false;
    if (state == Existence::kPresent) return rewrite(edge_file.get(), kind.mask, run, file);
    // No override file: a copy of the common file for this edge, written
    // only when one of its passwords changed.
    if (!conf_copy_handle_by_table(common, edge_file.get(), kind.table(), kind.count()) ||
        !conf_copy_handle_by_table(common, edge_file.get(), get_plantables_file_table(),
                                   get_Num_PlantablesFile()) ||
        !conf_set_string_field_by_const(edge_file.get(), kind.edge_key, edge.c_str()))
        return false;
    int changed = 0;
    if (!cf_update_passwd(edge_file.get(), kind.mask, &run.params, file.c_str(), &changed))
        return false;
    if (!changed) return true;
    struct stat common_facts {};
    std::string common_path = join_path(directory, kind.common_file);
    if (!conf_write(edge_file.get(), file.c_str())) return false;
    // The new file is the owner's, with the mode of the file it copies.
    if (stat(common_path.c_str(), &common_facts) == 0) {
        int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            if (fchown(fd, common_facts.st_uid, common_facts.st_gid) != 0 ||
                fchmod(fd, common_facts.st_mode & 0777) != 0)
                new_dbg_str(kDebugMask, "cannot give <%s> its owner\n", file.c_str());
            close(fd);
        }
    }
    return true;
}

bool handle_edges(Run& run, conf_handle* job, int32_t list_key, const std::string& directory,
                  const EdgeKind& kind, uint32_t object_type, const std::string& name) {
    char** list = nullptr;
    if (!conf_get_ml_string_field_by_const(job, list_key, &list)) return false;
    std::vector<std::string> edges;
    for (char** e = list; e != nullptr && *e != nullptr; ++e) edges.emplace_back(*e);
    if (edges.empty()) return true;
    Handle common;
    std::string common_path = join_path(directory, kind.common_file);
    if (!common.bind(kind.table(), kind.count()) || !bind_scheduler_table(common.get()) ||
        !refuse_link(common_path) || !conf_read_file_to_handle(common.get(), common_path.c_str()))
        return false;
    for (const std::string& edge : edges) {
        err_clear_error_stack();
        if (!handle_single_edge(run, directory, edge, common.get(), kind, object_type))
            run.report.object_failure(object_type, name,
                                      "Failed to change password for Edge file <" +
                                          join_path(directory, edge + ".cf") + ">");
    }
    return true;
}

const EdgeKind kDistributionEdges = {keytables_get_job_cf_table, keytables_get_job_cf_keys_number,
                                     kRemoteNode, E_RPL_ZEPHLANE_PASS | kSchedulerKinds, "core.cf"};
const EdgeKind kRollbackEdges = {GetEdgeRolbckTable, GetEdgeRolbckNum, kRollbackSatellite,
                                 E_ERB_REMOTE_PASS | kSchedulerKinds, "erb.cf"};

bool sprd_update_passwd(Run& run, const std::string& directory, const std::string& job_file,
                        const std::string& name, uint32_t object_type, Switches switches) {
    uint32_t mask = E_SPRD_SUBMIT_PASS;
    const char* active = sched_get_active_dir();
    if ((object_type & kSchedulerJob) && active != nullptr &&
        strcasecmp(directory_of(directory).c_str(), active) == 0)
        mask |= E_SPRD_EDGES_PASS;
    Handle job;
    if (!job.bind(keytables_get_sprd_cf_table(), keytables_get_sprd_cf_keys_number()) ||
        (switches.scheduler_info && !bind_scheduler_table(job.get())))
        return false;
    if (switches.scheduler_info) mask |= kSchedulerKinds;
    if (!rewrite(job.get(), mask, run, job_file))
        run.report.object_failure(object_type, name,
                                  "Failed to change password for file <" + job_file + ">");
    if (!handle_edges(run, job.get(), kDistributionList, directory, kDistributionEdges, object_type,
                      name))
        run.report.object_failure(
            object_type, name,
            "Failed to change password for Edge files under <" + directory + ">");
    if (switches.working_files) {
        std::string file = join_path(directory, "multicast_info/multicast.cf");
        Existence state = existence(file);
        Handle multicast;
        if (state == Existence::kError ||
            (state == Existence::kPresent &&
             (!multicast.bind(GetMCGenericTable(), GetMCGenericNum()) ||
              !rewrite(multicast.get(), E_MCGEN_PASS, run, file))))
            run.report.object_failure(
                object_type, name, "Failed to change password for multicast file <" + file + ">");
    }
    return true;
}

bool erb_update_passwd(Run& run, const std::string& job_file, const std::string& name,
                       uint32_t object_type, Switches switches) {
    Handle job;
    if (!job.bind(GetEdgeRolbckTable(), GetEdgeRolbckNum()) ||
        (switches.scheduler_info && !bind_scheduler_table(job.get())))
        return false;
    uint32_t mask = E_ERB_REMOTE_PASS | (switches.scheduler_info ? kSchedulerKinds : 0);
    if (!rewrite(job.get(), mask, run, job_file))
        run.report.object_failure(object_type, name,
                                  "Failed to change password for file <" + job_file + ">");
    return true;
}

bool drb_update_passwd(Run& run, const std::string& directory, const std::string& job_file,
                       const std::string& name, uint32_t object_type, Switches switches) {
    Handle job;
    if (!job.bind(GetDstrbRolbckTable(), GetDstrbRolbckNum()) ||
        (switches.scheduler_info && !bind_scheduler_table(job.get())))
        return false;
    uint32_t mask = E_DRB_SUBMIT_PASS | (switches.scheduler_info ? kSchedulerKinds : 0);
    if (!rewrite(job.get(), mask, run, job_file))
        run.report.object_failure(object_type, name,
                                  "Failed to change password for file <" + job_file + ">");
    if (!handle_edges(run, job.get(), kRollbackDistributionList, directory, kRollbackEdges,
                      object_type, name))
        run.report.object_failure(
            object_type, name,
            "Failed to change password for Edge files under <" + directory + ">");
    return true;
}

bool handle_one_whole_scheduler_job(Run& run, conf_handle* handle, const std::string& file) {
    err_clear_error_stack();
    std::string name = base_name(file);
    if (name.size() > 5 && name.compare(0, 4, "tmp_") == 0) return true;
    int32_t application_type = 0;
    char* location = nullptr;
    char* job_id = nullptr;
    if (!refuse_link(file) || !conf_read_file_to_handle(handle, file.c_str()) ||
        !conf_get_int_field_by_const(handle, kApplicationType, &application_type) ||
        !conf_get_string_field_by_const(handle, kLocation, &location))
        return false;
    std::string where = location != nullptr ? location : "";
    if (!conf_get_string_field_by_const(handle, kJobId, &job_id)) return false;
    std::string id = job_id != nullptr ? job_id : "";
    Handle own;
    if (!own.bind(get_sched_file_table(get_Num_SchedFile()), get_Num_SchedFile()) ||
        !rewrite(own.get(), kSchedulerKinds, run, file))
        run.report.object_failure(kSchedulerJob, id,
                                  "Failed to change private file <" + file + ">");
    const char* store = where == "SUBMIT_DIR"    ? sched_get_submit_dir()
                        : where == "ACTIVE_DIR"  ? sched_get_active_dir()
                        : where == "ARCHIVE_DIR" ? sched_get_archive_dir()
                                                 : nullptr;
    if (store == nullptr) {
        err_add_error(ERR_GEN_GENERAL, ("unknown job location <" + where + ">").c_str());
        return false;
    }
    if (!is_path_element(id)) {
        err_add_error(ERR_GEN_GENERAL, ("job id <" + id + "> is not a file name").c_str());
        return false;
    }
    std::string directory = join_path(store, id);
    err_clear_error_stack();
    if (!handle_job_intern(run, directory, join_path(directory, "job.cf"), id,
                           static_cast<uint32_t>(application_type), kSchedulerJob))
        run.report.object_failure(kSchedulerJob, id,
                                  std::string("Failed to change password for ") +
                                      application_name(static_cast<uint32_t>(application_type)) +
                                      " job files in <" + directory + ">");
    return true;
}

}  // namespace

bool handle_eraser_cfs(Run& run, const std::string& directory, const std::string& name,
                       uint32_t object_type, bool check_termination) {
    std::vector<Entry> files;
    if (!generate_dirs_list(directory, "*.erase", 1, 1, &files)) return false;
    if (files.empty()) return true;
    Handle eraser;
    if (!eraser.bind(GetEraserTable(), GetEraserNum())) return false;
    for (const Entry& entry : files) {
        if (entry.kind != 1) continue;
        err_clear_error_stack();
        if (check_termination) run.check_termination();
        if (!rewrite(eraser.get(), E_VX_ERASER_PASS, run, entry.path))
            run.report.object_failure(
                object_type, name,
                "Failed to change password for Eraser file <" + entry.path + ">");
    }
    return true;
}

bool handle_job_intern(Run& run, const std::string& directory, const std::string& job_file,
                       const std::string& name, uint32_t application_type, uint32_t object_type) {
    Switches switches = switches_of(object_type);
    if (application_type & 0x12)
        return sprd_update_passwd(run, directory, job_file, name, object_type, switches);
    if (application_type & 0x700)
        return erb_update_passwd(run, job_file, name, object_type, switches);
    if (application_type & 0x80)
        return drb_update_passwd(run, directory, job_file, name, object_type, switches);
    if (application_type & 0x206D)
        return core_update_passwd(run, directory, job_file, name, object_type, switches);
    if (application_type & 0x1000) {
        std::string dir = directory, file = job_file;
        const char* active = sched_get_active_dir();
        if (existence(file) == Existence::kMissing && active != nullptr) {
            dir = join_path(active, name);
            file = join_path(dir, "job.cf");
        }
        err_clear_error_stack();
        if (!core_update_passwd(run, dir, file, name, object_type, {false, false}))
            run.report.object_failure(object_type, name,
                                      "Failed to change password for failover file <" + file + ">");
        return true;
    }
    return true;  // the eraser job's file holds no password; other types none known
}

bool update_scheduler_jobs(Run& run) {
    run.check_termination();
    run.report.timed("Starting update of jobs.\n\n");
    const char* private_dir = sched_get_private_dir();
    Handle handle;
    if (private_dir == nullptr) {
        err_add_error(ERR_GEN_GENERAL, "the scheduler's private directory is unknown");
        return false;
    }
    if (!handle.bind(get_sched_file_table(get_Num_SchedFile()), get_Num_SchedFile())) return false;
    std::vector<Entry> files;
    if (!generate_dirs_list(private_dir, "*", 1, 1, &files)) return false;
    static const char* const kSkipped[] = {".temp",   ".lock",   "tmp_submit",
                                           ".filter", ".fsched", "Filter"};
    for (const Entry& entry : files) {
        if (entry.kind != 1) continue;
        bool skipped = false;
        for (const char* suffix : kSkipped)
            skipped = skipped || ends_with_nocase(entry.path, suffix);
        if (skipped) continue;
        run.check_termination();
        conf_clean_handle(handle.get());
        handle.bind(get_sched_file_table(get_Num_SchedFile()), get_Num_SchedFile());
        if (!handle_one_whole_scheduler_job(run, handle.get(), entry.path)) {
            std::string name = base_name(entry.path);
            name = name.substr(0, name.find_last_of('.'));
            run.report.timed("Failed to update job <" + name + ">\n\t" + error_text() + "\n\n");
            run.report.separator();
        }
    }
    run.report.blank();
    run.report.timed("Finished update of jobs.\n\n");
    return true;
}

}  // namespace rotator
