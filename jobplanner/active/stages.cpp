// Stage images: the next one to run, its start in the owner's context with
// the job environment, and the watch over it.
#include <fcntl.h>
#include <keytables.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "active/active.h"
#include "platform/fd.h"
#include "platform/key_agent.h"
#include "platform/path_open.h"
#include "platform/secret_pipe.h"
#include "store/store.h"

namespace jobplanner {

namespace {

constexpr int32_t kInternalContextKey = 10902;
constexpr int32_t kProcessIdKey = 10301;
constexpr int32_t kDemandUserKey = 12001;
constexpr int32_t kDemandDomainKey = 12002;

// The stage's secret: the record of the pipe VX_JOB_SECRETS_FD names.
constexpr const char* kSecretsVariable = "VX_JOB_SECRETS_FD";
constexpr const char* kCredentialRecord = "credential";

struct StageKeys {
    int32_t image;
    int32_t parameters;
    int32_t exit_code;
};

constexpr StageKeys kStages[] = {
    {11001, 11002, 11005},
    {11101, 11102, 11106},
    {SCHED_APPLICATION_NAME, SCHED_APPLICATION_PARAMS, SCHED_APPLICATION_EXIT_CODE},
    {11201, 11202, 11206},
};

bool write_job(const char* job_file) {
    return cconf_write_handle(job_file) != 0;
}

std::string text_field(conf_handle* handle, int32_t key, bool* ok) {
    char* value = nullptr;
    if (!conf_get_string_field_by_const(handle, key, &value)) {
        *ok = false;
        return std::string();
    }
    return value != nullptr ? value : "";
}

// The unique id followed by the password, enciphered and written as text.
bool make_credential(const std::string& id, const std::string& password, std::string* text) {
    char* credential = nullptr;
    if (!keytables_make_job_credential(id.c_str(), password.c_str(), &credential)) return false;
    *text = credential;
    explicit_bzero(credential, std::strlen(credential));
    keytables_free(&credential);
    return true;
}

// The stage image when it is one of the system's own programs that present
// the host's client certificate: the job engine and the edge rollback, in
// the installation's controller programs, and root's alone along their
// whole path (no other account could have put another program there), and
// readable by nobody but root, so that the stage is closed to its owner
// from its exec on: no process of the owner's may trace it or take the
// agent's socket from it. Any other image (a job's own application, say)
// never has the host's keys signed for, and nor has a name that is not
// absolute: it would mean one file here and another from the job's
// folder, where the stage starts. The image is opened once and the file
// that descriptor holds is what is checked and what the stage runs, so a
// link changed after the check leads nowhere else. An invalid descriptor
// for any other image.
vx::platform::UniqueFd open_host_program(const char* image) {
    const char* root = keytables_get_root_dir();
    if (image == nullptr || root == nullptr) return vx::platform::UniqueFd();
    if (image[0] != '/') {
        new_dbg_str(kTrace, "no key agent for <%s>: not an absolute name", image);
        return vx::platform::UniqueFd();
    }
    vx::platform::UniqueFd program(open(image, O_PATH | O_CLOEXEC));
    struct stat held {};
    if (!program.valid() || fstat(program.get(), &held) != 0) {
        err_clear_error_stack();
        return vx::platform::UniqueFd();
    }
    bool ours = false;
    for (const char* name : {"jobengine", "edgerevert"}) {
        std::string path = std::string(root) + "/controller/bin/" + name;
        struct stat known {};
        if (ours || stat(path.c_str(), &known) != 0 || known.st_dev != held.st_dev ||
            known.st_ino != held.st_ino)
            continue;
        vx::platform::UniqueFd closed(vx::platform::open_closed_program(path));
        ours = closed.valid() && fstat(closed.get(), &known) == 0 &&
               known.st_dev == held.st_dev && known.st_ino == held.st_ino;
        if (!ours)
            new_dbg_str(kTrace, "no key agent for <%s>: %s", path.c_str(),
                        errno == EACCES ? "other accounts may read the program"
                                        : std::strerror(errno));
    }
    err_clear_error_stack();
    return ours ? std::move(program) : vx::platform::UniqueFd();
}

}  // namespace

int32_t stage_exit_code_key(int32_t stage) {
    return stage >= 0 && stage <= 3 ? kStages[stage].exit_code : 0;
}

int32_t context_of(int handle) {
    return handle + 1;
}
int handle_of(int32_t context) {
    return context - 1;
}

int get_image_to_run(conf_handle* handle, int32_t stage, std::string* image,
                     std::string* parameters) {
    if (stage < 0 || stage > 3) return 0;
    bool ok = true;
    std::string text = text_field(handle, kStages[stage].image, &ok);
    *parameters = text_field(handle, kStages[stage].parameters, &ok);
    if (!ok) return 0;
    size_t first = text.find_first_not_of(" \t");
    size_t last = text.find_last_not_of(" \t");
    *image = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    return 1;
}

int run_job(const char* job_file, conf_handle* handle, const char* id, int32_t* state) {
    int32_t stage = 0;
    if (!conf_get_int_field_by_const(handle, SCHED_STAGE, &stage)) return 0;
    std::string image, parameters;
    for (; stage <= 3; ++stage) {
        if (!get_image_to_run(handle, stage, &image, &parameters)) return 0;
        if (!image.empty()) break;
        new_dbg_str(kTrace, "no image to run at stage %d, continuing...", stage);
    }
    if (stage > 3 || image.empty()) {
        new_dbg_str(kTrace, "nothing to run anymore, moving next...");
        *state = SCHED_STATE_COMPLETED;
        conf_set_int_field_by_const(handle, SCHED_STATE, *state);
        return write_job(job_file) ? 1 : 0;
    }
    if (!conf_set_int_field_by_const(handle, SCHED_STAGE, stage) || !write_job(job_file)) return 0;
    ActiveState& active = active_state();
    if (active.running_images >= active.config.max_running) {
        new_dbg_str(kTrace, "reached maximum jobs limit (%d/%d). next time perhaps...",
                    active.running_images, active.config.max_running);
        return 1;
    }
    *state = SCHED_STATE_RUNNING;
    conf_set_int_field_by_const(handle, SCHED_STATE, *state);
    // A job that waited from its submit (to run once at a time, or held)
    // starts now.
    int32_t started = 0;
    if (conf_get_int_field_by_const(handle, SCHED_START_TIME, &started) && started == 0)
        conf_set_int_field_by_const(handle, SCHED_START_TIME,
                                    static_cast<int32_t>(std::time(nullptr)));
    if (!run_image(image.c_str(), parameters.c_str(), job_file, handle, id, false, nullptr)) {
        std::string error = err_get_error_msg();
        conf_set_int_field_by_const(handle, kStages[stage].exit_code, 1);
        conf_set_ml_string_field_by_const_as_string(handle, SCHED_APPLICATION_EXIT_MSG,
                                                    error.c_str(), nullptr);
        return 0;
    }
    return 1;
}

int run_image(const char* image, const char* parameters, const char* job_file, conf_handle* handle,
              const char* id, bool exit_command, const char* status) {
    int32_t retries = 0;
    char* user = nullptr;
    char* password = nullptr;
    char* domain = nullptr;
    if (!conf_get_int_field_by_const(handle, SCHED_CURRENT_RETRIES, &retries) ||
        !get_owner_credentials(handle, &user, &password, &domain))
        return 0;
    std::string owner = user, secret = password, owner_domain = domain;
    explicit_bzero(password, std::strlen(password));
    cv_free(&user);
    cv_free(&password);
    cv_free(&domain);
    std::string dir = job_dir_of(Location::kActive, id);
    GAhandle runner = -1;
    if (!api_allocate_handle(&runner, API_KIND_USER)) return 0;
    bool ok = true;
    std::string father = text_field(handle, SCHED_FATHER_ID, &ok);
    std::string name = text_field(handle, SCHED_JOB_NAME, &ok);
    std::string demanding_user = text_field(handle, kDemandUserKey, &ok);
    std::string demanding_domain = text_field(handle, kDemandDomainKey, &ok);
    // The first start moments after the logon that proved the owner's
    // password (the job's submission) checks the owner's account, not the
    // password again, while the owner's shadow entry is what it was then:
    // a password changed or an account locked since makes the start log on
    // in full. The proof serves once: a retry, a later start or an exit
    // command logs on in full.
    bool logon_proved = false;
    if (!owner.empty() && retries == 0 && !exit_command) {
        bool read = true;
        std::string proof = text_field(handle, kLogonProofKey, &read);
        std::string mark;
        logon_proved = read && !proof.empty() && account_mark(owner, &mark) &&
                       logon_proof_holds(proof, id, owner, owner_domain, secret, mark,
                                         static_cast<long long>(std::time(nullptr)));
        if (!proof.empty()) conf_set_string_field_by_const(handle, kLogonProofKey, "");
        explicit_bzero(proof.data(), proof.size());
        explicit_bzero(mark.data(), mark.size());
        err_clear_error_stack();
    }
    std::string credential;
    ok = ok && make_credential(id, secret, &credential);
    // The job credential goes to the stage through a pipe filled before the
    // start, whose read end it inherits under the number VX_JOB_SECRETS_FD
    // names: an environment can be read back from /proc by any process of
    // the owner's account for the stage's whole life, and a command line by
    // every account. It never goes into a log, a trace or a command line.
    vx::platform::SecretPipe secrets;
    secrets.add(kCredentialRecord, credential);
    if (ok && !secrets.fill()) {
        err_set_system_error(0);
        new_dbg_str(kTrace, "run_image - cannot hand the stage its secrets <%s>",
                    err_get_error_msg());
        ok = false;
    }
    std::string secrets_fd = std::to_string(secrets.read_end());
    // The host's keys never reach the stage: a key agent of root's signs
    // for the system's own programs, and the stage inherits its socket.
    StageKeyAgent agent;
    vx::platform::UniqueFd program;
    if (ok && !exit_command) program = open_host_program(image);
    bool signed_for = program.valid() && agent.start();
    std::string agent_fd = std::to_string(agent.stage_end());
    std::vector<api_env_var> variables = {
        {"VX_JOB_WORKING_DIR", dir.c_str()},
        {"VX_JOB_UNIQUE_ID", id},
        {"VX_JOB_USER", owner.c_str()},
        {"VX_JOB_DOMAIN", owner_domain.c_str()},
        {"VX_JOB_FATHER", father.c_str()},
        {"VX_JOB_DEMANDING_USER", demanding_user.c_str()},
        {"VX_JOB_DEMANDING_DOMAIN", demanding_domain.c_str()},
        {kSecretsVariable, secrets_fd.c_str()},
    };
    if (signed_for) variables.push_back({vx::platform::key_agent::kVariable, agent_fd.c_str()});
    if (exit_command) {
        variables.push_back({"VX_JOB_NAME", name.c_str()});
        variables.push_back({"VX_JOB_COMPLETION_STATUS", status != nullptr ? status : ""});
    }
    if (retries > 0) variables.push_back({"VX_JOB_RECOVERING", "TRUE"});
    for (const api_env_var& variable : variables)
        ok = ok && api_add_env_var_to_handle(runner, variable.name, variable.value);
    ok = ok && api_set_user_image_name(runner, image) &&
         api_set_user_image_params(runner, parameters != nullptr ? parameters : "") &&
         api_set_context(runner, owner.empty() ? nullptr : owner.c_str(), dir.c_str());
    // A stage runs as its owner after a logon with the stored password; an
    // internal job without owner runs as the daemon's own user.
    if (ok && !owner.empty()) {
        ok = api_set_str_param(runner, API_PAR_CLEAR_PASSWORD, secret.c_str()) &&
             (owner_domain.empty() ||
              api_set_str_param(runner, API_PAR_DOMAIN, owner_domain.c_str())) &&
             (!logon_proved || api_set_int_param(runner, API_PAR_LOGON_PROVED, 1));
    }
    explicit_bzero(secret.data(), secret.size());
    explicit_bzero(credential.data(), credential.size());
    ok = ok && api_set_user_image_mode(runner, 1);
    bool inherited = ok && api_set_int_param(runner, API_PAR_INHERIT_FD, secrets.read_end());
    ok = inherited;
    bool agent_inherited =
        ok && signed_for && api_set_int_param(runner, API_PAR_INHERIT_FD_2, agent.stage_end());
    ok = ok && (!signed_for || agent_inherited);
    // The stage that has the agent runs the file checked for it.
    bool by_descriptor =
        ok && signed_for && api_set_int_param(runner, API_PAR_IMAGE_FD, program.get());
    ok = ok && (!signed_for || by_descriptor);
    if (ok && exit_command) {
        ok = api_set_log_filename(runner, join(dir, "exit_cmd.log").c_str(), 0);
    } else if (ok) {
        ok = api_unset_inherit_handles_ind(runner);
    }
    if (ok && !api_run_user_image(runner)) {
        new_dbg_str(kTrace, "run_image - failed to run user image - error is <%s>",
                    err_get_error_msg());
        ok = false;
    }
    api_remove_param(runner, API_PAR_CLEAR_PASSWORD);
    if (logon_proved) api_remove_param(runner, API_PAR_LOGON_PROVED);
    if (inherited) api_remove_param(runner, API_PAR_INHERIT_FD);
    if (agent_inherited) api_remove_param(runner, API_PAR_INHERIT_FD_2);
    if (by_descriptor) api_remove_param(runner, API_PAR_IMAGE_FD);
    program.reset();
    int pid = 0;
    if (ok) api_get_pid(runner, &pid);
    if (signed_for) agent.stage_started(pid);
    if (!ok) {
        api_free_handle(runner);
        return 0;
    }
    active_state().running_images++;
    char unique_id[API_UNIQUE_ID_LENGTH + 1] = "";
    if (!api_get_process_unique_id(runner, unique_id)) unique_id[0] = '\0';
    err_clear_error_stack();
    conf_set_string_field_by_const(handle, SCHED_PS_INFO, unique_id);
    conf_set_int_field_by_const(handle, kProcessIdKey, pid);
    conf_set_int_field_by_const(handle, kInternalContextKey, context_of(runner));
    write_job(job_file);
    return 1;
}

int handle_running_job(const char* job_file, conf_handle* handle, const char* id, int32_t* state) {
    int32_t context = 0;
    if (!conf_get_int_field_by_const(handle, kInternalContextKey, &context)) return 0;
    if (context == 0) {
        new_dbg_str(kTrace, "job was not running when daemon stopped.");
        *state = SCHED_STATE_READY;
        conf_set_int_field_by_const(handle, SCHED_STATE, *state);
        return write_job(job_file) ? 1 : 0;
    }
    int image_state = 1;
    int exit_code = 0;
    GAhandle runner = handle_of(context);
    if (context > 0 && !api_get_image_state_and_exit_code(runner, &image_state, &exit_code))
        return 0;
    if (image_state == 0 || image_state == 3 || image_state > 4) return 1;
    ActiveState& active = active_state();
    active.running_images--;
    conf_set_int_field_by_const(handle, kInternalContextKey, 0);
    if (image_state == 4) {
        activate_kill_list_without_handle(id, 2);
        if (context > 0) api_free_handle(runner);
        *state = SCHED_STATE_COMPLETED;
        conf_set_int_field_by_const(handle, SCHED_STATE, *state);
        return write_job(job_file) ? 1 : 0;
    }
    write_job(job_file);
    int ok = handle_image_exit_info(job_file, handle, id, exit_code, state, true);
    if (context > 0) api_free_handle(runner);
    return ok;
}

}  // namespace jobplanner
