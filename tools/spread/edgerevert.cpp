// The edge rollback program, least form: it rolls one target back to a
// recorded time by handing the recording to the rollback reloader. It
// writes the reloader's parameters (reloadr.cf) in its job directory,
// runs the reloader with that file, reads the reloader's exit file
// (reloader_exit.info, Exit Code 1 on success) and keeps the outcome in
// its job file's "RB Process" keys. The recording lies where the
// recorder put it: "<recording dir>/<controller>_<target>_<saved job
// id>_<submit time>", and below it the job's id for instances. The
// reloader must run where the target lies: this form rolls back targets
// on this host only.
#include <unistd.h>

#include <cctype>
#include <ctime>
#include <string>

#include "edge_runs.h"
#include "keytables.h"
#include "spread.h"

namespace spread {

namespace {

// Edge rollback job file.
enum : int32_t {
    kOriginalId = 551,
    kRollbackTime = 552,
    kSatellite = 601,
    kRecordingDir = 608,
    kTargetDir = 611,
    kOrgSchedType = 613,
    kOrgSubmitTime = 614,
    kOrgSavedJobId = 615,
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

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool is_this_host(const std::string& satellite) {
    std::string name = lower(satellite);
    if (name.empty() || name == "localhost" || name == "::1" || name.rfind("127.", 0) == 0) {
        return true;
    }
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) return false;
    std::string own = lower(host);
    auto short_name = [](const std::string& full) { return full.substr(0, full.find('.')); };
    return name == own || short_name(name) == short_name(own);
}

struct Rollback {
    std::string job_dir;
    std::string original_id;
    std::string time;
    std::string recording_dir;
    std::string target_dir;
    std::string unique_dir;
};

// Why the rollback cannot be made as the job file asks; empty when it can.
std::string check(Conf* job, Rollback* rollback) {
    std::string satellite = job->text(kSatellite);
    rollback->original_id = job->text(kOriginalId);
    rollback->time = job->text(kRollbackTime);
    rollback->recording_dir = job->text(kRecordingDir);
    rollback->target_dir = job->text(kTargetDir);
    if (!is_this_host(satellite)) {
        return "the target on " + satellite +
               " cannot be rolled back from here: the rollback reloader runs on the target's host";
    }
    if (rollback->original_id.empty()) return "the rolled-back job is not named";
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
           parameters.set_text(kRelWorkingDir, rollback.job_dir) &&
           parameters.set_text(kRelDataLocation, location) &&
           parameters.set_text(kRelJobId, rollback.original_id) &&
           parameters.set_text(kRelTime, rollback.time) &&
           parameters.set_text(kRelTargetDir, rollback.target_dir) &&
           parameters.set_text(kRelUniqueDir, rollback.unique_dir) && parameters.write(path);
}

// Runs the reloader and gives its verdict: code and message.
bool reload(const Rollback& rollback, int32_t* code, std::string* message) {
    std::string parameters_file = rollback.job_dir + "/reloadr.cf";
    std::string exit_file = rollback.job_dir + "/reloader_exit.info";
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
    if (!read_exit_file(exit_file, code, message)) {
        err_clear_error_stack();
        *message = "the rollback reloader ended without its exit file" +
                   (why.empty() ? std::string() : ": " + why);
        return false;
    }
    return true;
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
    if (!refusal.empty()) return write_verdict(job_dir, {refusal}, nullptr) ? 0 : 1;

    job.set_number(kProcessStart, static_cast<int32_t>(time(nullptr)));
    int32_t code = 0;
    std::string message;
    bool reloaded = reload(rollback, &code, &message) && code == kReloaderSucceeded;
    bool recorded =
        job.set_number(kProcessStatus, code) && job.set_text(kProcessMessage, message) &&
        job.set_number(kProcessEnd, static_cast<int32_t>(time(nullptr))) && job.write(job_file);
    if (!recorded) message = "the job file could not be updated: " + take_error();
    if (reloaded && recorded) {
        return write_verdict(job_dir, {}, "The target was rolled back") ? 0 : 1;
    }
    if (message.empty())
        message = "the rollback reloader failed with exit code " + std::to_string(code);
    return write_verdict(job_dir, {message}, nullptr) ? 0 : 1;
}

}  // namespace spread
