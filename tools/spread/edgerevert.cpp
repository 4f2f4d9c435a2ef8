// The edge rollback program, least form: it rolls one target back to a
// recorded time by handing the recording to the rollback reloader. It
// writes the reloader's parameters (reloadr.cf), runs the reloader with
// that file where the target lies, reads the reloader's exit file
// (reloader_exit.info, Exit Code 1 on success) and keeps the outcome in its
// job file's "RB Process" keys. The recording lies where the recorder put
// it: "<recording dir>/<controller>_<target>_<saved job id>_<submit time>",
// and below it the job's id for instances. The target of an upload lies on
// the satellite: there the reloader runs through the satellite's connection
// server (as the job engine runs the recorder), in a working directory of
// its own beside the recordings, whose files come back to the job
// directory. The target of a download lies here.
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>

#include "edge_runs.h"
#include "keytables.h"
#include "nodelink.h"
#include "spread.h"

namespace spread {

namespace {

// Edge rollback job file.
enum : int32_t {
    kOriginalId = 551,
    kRollbackTime = 552,
    kPassword = 553,
    kSatellite = 601,
    kUser = 602,
    kDomain = 603,
    kUseSsl = 604,
    kSendTimeout = 605,
    kRecvTimeout = 606,
    kConnectTimeout = 607,
    kRecordingDir = 608,
    kTargetDir = 611,
    kWasUpload = 612,
    kOrgSchedType = 613,
    kOrgSubmitTime = 614,
    kOrgSavedJobId = 615,
    kRollbackPort = 616,
    kProcessStatus = 618,
    kProcessMessage = 619,
    kProcessStart = 620,
    kProcessEnd = 621,
};

// Rollback reloader parameters (reloadr.cf).
enum : int32_t {
    kRelVersion = 1,
    kRelWorkingDir = 2,
    kRelDataLocation = 3,
    kRelJobId = 4,
    kRelTime = 5,
    kRelTargetDir = 12,
    kRelUniqueDir = 13,
};

constexpr int32_t kReloaderVersion = 1;
constexpr int32_t kReloaderSucceeded = 1;
constexpr int kReloaderImage = 6;           // the satellite's internal image of the reloader
constexpr int kSatelliteApplication = 128;  // as the job engine reaches a satellite
constexpr char kParametersFile[] = "reloadr.cf";
constexpr char kExitFile[] = "reloader_exit.info";
constexpr int kNoRecovery = 7;  // exit code: failed, not retried
constexpr char kReportFile[] = "reloader_report.log";

struct Rollback {
    std::string job_dir;
    std::string working_dir;  // the reloader's, where it runs
    bool on_satellite = false;
    std::string satellite;
    std::string original_id;
    std::string time;
    std::string recording_dir;
    std::string target_dir;
    std::string unique_dir;
};

// Why the rollback cannot be made as the job file asks; empty when it can.
std::string check(Conf* job, Rollback* rollback) {
    std::string satellite = job->text(kSatellite);
    rollback->satellite = satellite;
    int32_t upload = 0;
    if (!conf_get_bool_field_by_const(job->get(), kWasUpload, &upload)) return take_error();
    rollback->on_satellite = upload != 0;
    rollback->working_dir = rollback->job_dir;
    rollback->original_id = job->text(kOriginalId);
    rollback->time = job->text(kRollbackTime);
    rollback->recording_dir = job->text(kRecordingDir);
    rollback->target_dir = job->text(kTargetDir);
    if (rollback->original_id.empty()) return "the rolled-back job is not named";
    // The id names directories on the target's host.
    if (!is_edge_name(rollback->original_id))
        return "<" + rollback->original_id + "> is not the id of a job";
    if (rollback->on_satellite && satellite.empty()) return "the satellite is not named";
    if (rollback->recording_dir.empty() || rollback->recording_dir[0] != '/') {
        return "the recording directory <" + rollback->recording_dir + "> is not an absolute path";
    }
    if (rollback->target_dir.empty() || rollback->target_dir[0] != '/') {
        return "the target directory <" + rollback->target_dir + "> is not an absolute path";
    }
    // The recorder kept the run's data under a name made of the
    // controller, the target, the saved job id and the submit time.
    char node[256] = {};
    uint32_t size = sizeof node - 1;
    if (!env_get_nodename(node, &size)) return take_error();
    std::string recorded = std::string(node) + "_" + satellite + "_" + job->text(kOrgSavedJobId) +
                           "_" + std::to_string(job->number(kOrgSubmitTime));
    char unique[1024] = {};
    if (!get_recorder_unique_str(recorded.c_str(), rollback->original_id.c_str(),
                                 job->number(kOrgSchedType), '/', unique, sizeof unique)) {
        return take_error();
    }
    rollback->unique_dir = unique;
    return "";
}

bool write_reloader_parameters(const Rollback& rollback, const std::string& path) {
    std::string location = rollback.recording_dir;
    if (!rollback.unique_dir.empty()) location += "/" + rollback.unique_dir;
    Conf parameters;
    return parameters.bind({{GetRolbckRelTable(), GetRolbckRelNum()}}) &&
           parameters.set_number(kRelVersion, kReloaderVersion) &&
           parameters.set_text(kRelWorkingDir, rollback.working_dir) &&
           parameters.set_text(kRelDataLocation, location) &&
           parameters.set_text(kRelJobId, rollback.original_id) &&
           parameters.set_text(kRelTime, rollback.time) &&
           parameters.set_text(kRelTargetDir, rollback.target_dir) &&
           parameters.set_text(kRelUniqueDir, rollback.unique_dir) && parameters.write(path);
}

// The reloader's verdict from its exit file, or why there is none.
bool verdict_of(const std::string& exit_file, const std::string& why, int32_t* code,
                std::string* message) {
    if (read_exit_file(exit_file, code, message)) return true;
    err_clear_error_stack();
    *message = "the rollback reloader ended without its exit file" +
               (why.empty() ? std::string() : ": " + why);
    return false;
}

// Runs the reloader here, in the job directory.
bool reload_here(const Rollback& rollback, int32_t* code, std::string* message) {
    std::string parameters_file = rollback.job_dir + "/" + kParametersFile;
    std::string exit_file = rollback.job_dir + "/" + kExitFile;
    unlink(exit_file.c_str());
    if (!write_reloader_parameters(rollback, parameters_file)) {
        *message = take_error();
        return false;
    }
    const char* reloader = keytables_get_rollback_reloader_image_name();
    GAhandle handle = 0;
    if (reloader == nullptr || !api_allocate_handle(&handle, API_KIND_USER)) {
        *message = take_error();
        return false;
    }
    std::string argument = str_wrap_for_cli(parameters_file.c_str(), 1);
    bool ended = api_sync_execute_user_image(handle, reloader, argument.c_str(), nullptr, nullptr,
                                             nullptr, nullptr, rollback.job_dir.c_str(), 0) != 0;
    std::string why = ended ? "" : take_error();
    api_free_handle(handle);
    return verdict_of(exit_file, why, code, message);
}

// A session with the satellite's connection server, as the rolled-back
// job's user; closed at the end of its scope.
class SatelliteSession {
  public:
    SatelliteSession() = default;
    SatelliteSession(const SatelliteSession&) = delete;
    SatelliteSession& operator=(const SatelliteSession&) = delete;
    ~SatelliteSession() {
        if (session_ == nullptr) return;
        if (connected_) nodelink_disconnect(session_);
        nodelink_free_session(session_);
        nodelink_free_session_handle(session_);
    }

    bool open(Conf* job, const Rollback& rollback) {
        session_ = nodelink_allocate_session(kSatelliteApplication);
        if (session_ == nullptr) return false;
        std::string password = job->text(kPassword);
        int32_t ssl = 0;
        int32_t send = job->number(kSendTimeout);
        int32_t receive = job->number(kRecvTimeout);
        int32_t connect = job->number(kConnectTimeout);
        bool ready =
            conf_get_bool_field_by_const(job->get(), kUseSsl, &ssl) &&
            nodelink_set_session_connect_info(session_, rollback.satellite.c_str(),
                                              job->number(kRollbackPort)) &&
            nodelink_set_session_credentials(session_, job->text(kUser).c_str(), password.c_str(),
                                             job->text(kDomain).c_str()) &&
            (!ssl || nodelink_set_session_ssl(session_, 1, 0, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr)) &&
            (send < 1 || nodelink_set_session_send_timeout(session_, send)) &&
            (receive < 1 || nodelink_set_session_recv_timeout(session_, receive)) &&
            (connect < 1 || nodelink_set_session_connect_timeout(session_, connect)) &&
            nodelink_set_session_temp_dir(session_, rollback.job_dir.c_str());
        explicit_bzero(password.data(), password.size());
        connected_ = ready && nodelink_connect(session_);
        return connected_;
    }
    nodelink_session* get() const { return session_; }

  private:
    nodelink_session* session_ = nullptr;
    bool connected_ = false;
};

// Runs the reloader on the satellite, in a directory of its own beside the
// recordings (the job's user may write there: the recorder did), and
// brings its exit file and report back into the job directory.
bool reload_on_satellite(Conf* job, Rollback rollback, int32_t* code, std::string* message) {
    std::string exit_file = rollback.job_dir + "/" + kExitFile;
    unlink(exit_file.c_str());
    SatelliteSession satellite;
    if (!satellite.open(job, rollback)) {
        *message = "cannot reach the satellite " + rollback.satellite + ": " + take_error();
        return false;
    }
    nodelink_session* session = satellite.get();
    rollback.working_dir = rollback.recording_dir + "/.reload_" + rollback.original_id + "_" +
                           std::to_string(static_cast<long long>(time(nullptr))) + "_" +
                           std::to_string(getpid());
    std::string local_parameters = rollback.job_dir + "/" + kParametersFile;
    std::string remote_parameters = rollback.working_dir + "/" + kParametersFile;
    std::string remote_exit = rollback.working_dir + "/" + kExitFile;
    std::string remote_report = rollback.working_dir + "/" + kReportFile;
    constexpr int kOwnerOnly = 0700;
    constexpr int kSetProtection = 4;
    if (!write_reloader_parameters(rollback, local_parameters) ||
        !nodelink_mkdir(session, rollback.working_dir.c_str(), kOwnerOnly, 0, 0, kSetProtection)) {
        *message = take_error();
        return false;
    }
    char* process = nullptr;
    std::string argument = "\"" + remote_parameters + "\"";
    bool ran = nodelink_put_file(session, local_parameters.c_str(), remote_parameters.c_str(), 0) &&
               nodelink_execute_internal_image(session, kReloaderImage, argument.c_str(), 1,
                                               nullptr, nullptr, &process);
    std::string why = ran ? "" : take_error();
    if (process != nullptr) nodelink_free_buffer(process);
    bool fetched = nodelink_get_file(session, remote_exit.c_str(), exit_file.c_str(), 0) &&
                   nodelink_get_file(session, remote_report.c_str(),
                                     (rollback.job_dir + "/" + kReportFile).c_str(), 0);
    if (!fetched && why.empty()) why = take_error();
    // The working directory goes; a failure to remove it changes no verdict.
    for (const std::string& file : {remote_parameters, remote_exit, remote_report})
        nodelink_delete_file(session, file.c_str());
    nodelink_rmdir(session, rollback.working_dir.c_str());
    err_clear_error_stack();
    return verdict_of(exit_file, why, code, message);
}

}  // namespace

int run_edge_rollback(const std::string& job_dir) {
    std::string job_file = job_dir + "/job.cf";
    Conf job;
    if (!job.bind({{GetEdgeRolbckTable(), GetEdgeRolbckNum()}}) || !job.read(job_file)) {
        return write_verdict(job_dir, {"edge rollback: " + take_error()}, nullptr) ? 0 : 1;
    }
    Rollback rollback;
    rollback.job_dir = job_dir;
    std::string refusal = check(&job, &rollback);
    // A job that names no rollback this program could run fails for good.
    if (!refusal.empty()) return write_verdict(job_dir, {refusal}, nullptr, kNoRecovery) ? 0 : 1;

    job.set_number(kProcessStart, static_cast<int32_t>(time(nullptr)));
    int32_t code = 0;
    std::string message;
    // A reloader that ran to its verdict tells how the target ended; running
    // the rollback again would not change what it could not put back.
    bool ran = rollback.on_satellite ? reload_on_satellite(&job, rollback, &code, &message)
                                     : reload_here(rollback, &code, &message);
    bool reloaded = ran && code == kReloaderSucceeded;
    bool recorded =
        job.set_number(kProcessStatus, code) && job.set_text(kProcessMessage, message) &&
        job.set_number(kProcessEnd, static_cast<int32_t>(time(nullptr))) && job.write(job_file);
    if (!recorded) message = "the job file could not be updated: " + take_error();
    if (reloaded && recorded) {
        return write_verdict(job_dir, {}, "The target was rolled back") ? 0 : 1;
    }
    if (message.empty())
        message = "the rollback reloader failed with exit code " + std::to_string(code);
    // A verdict of the reloader ends the job failed; a reloader that could
    // not be run or left no verdict (a satellite out of reach) is retried.
    return write_verdict(job_dir, {message}, nullptr, ran && recorded ? kNoRecovery : 1) ? 0 : 1;
}

}  // namespace spread
