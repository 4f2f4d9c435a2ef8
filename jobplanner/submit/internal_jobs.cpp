// The eraser and failover jobs of the submit daemon. Both are ordinary
// recurring jobs of the submit part with fixed ids; their instances are
// written straight into the active part as active_eraser and
// active_failover. They have no owner and run as the daemon's user, so
// everything of theirs is root's alone: job files 0600 (the failover job
// carries the satellite's and the replication's passwords) and
// directories 0700. An administrator who is not root may write
// failover.cf, so what its job reads as root is fixed here: it copies from
// the parent of the installation root, only what lies in the installation
// (or its J5 part), and has no trigger file of this host.
#include "submit/internal_jobs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "baselib/path_names.h"
#include "control/control.h"
#include "keytables.h"
#include "store/store.h"
#include "submit/submit.h"

namespace jobplanner {

namespace {

constexpr int32_t kEveryMinutesKey = 10403;
constexpr int32_t kRunTypeKey = 10411;
constexpr int32_t kDemandFlagKey = 10413;
constexpr int32_t kChildIdKey = SCHED_CHILD_ID;
constexpr int32_t kScheduledState = 50;
constexpr int32_t kGenerateFailoverKey = 1;
constexpr int32_t kTriggerFileKey = 10409;  // "Filename", a controller trigger
// job.cf of the failover job.
constexpr int32_t kSourceDirKey = 52;
constexpr int32_t kFileSpecsKey = 53;
constexpr int32_t kAllFilesKey = 58;
constexpr int kErrFieldUpdateFailed = 0x7209;  // "failed to write field <%s> to handle"
constexpr mode_t kInternalDirMode = 0700;
// The eraser's instance directory is also the eraser directory, where the
// job engine of every job, running as the job's owner, leaves the erase
// files of its rollback recording. Like the installation's other folders
// that jobs write to as their owners, it is sticky: an owner may add files
// but not remove or replace another's (erase files are written 0600, as
// they carry a password). The eraser acts only with the credentials a file
// carries, so a file gives no one more.
constexpr mode_t kEraserDirMode = 01777;

EraserSettings eraser;
bool internal_jobs_written = false;
// The failover file's content at the last reading.
std::string failover_content;
bool failover_read = false;
int failover_generated = 0;

struct Handle {
    conf_handle* handle = nullptr;
    ~Handle() { conf_free_handle(&handle); }
    bool bind(const cf_key_def* rows, int count) {
        return conf_allocate_handle(&handle) && conf_set_table(handle, rows, count);
    }
};

std::string internal_job_file(const std::string& id, const char* suffix) {
    return join(sched_get_private_dir(), id + suffix);
}

std::string controller_program(const char* name) {
    const char* bin = keytables_get_controller_bin_dir();
    return join(bin != nullptr ? bin : "", name);
}

// Writes the handle to the file, root's alone, through a temporary; a
// handle the daemon's cache holds of the file is dropped first, so no
// stale copy is written back over the new one.
bool write_root_file(conf_handle* handle, const std::string& path) {
    char* rendered = nullptr;
    int length = 0;
    if (!conf_write_buffer(handle, &rendered, &length)) return false;
    std::string content(rendered, static_cast<size_t>(length));
    explicit_bzero(rendered, static_cast<size_t>(length));
    conf_free_buffer(&rendered);
    cconf_remove_handle(path.c_str());
    time_t before = modification_time(path);
    bool ok = write_job_dir_file(path, content, 0600);
    explicit_bzero(content.data(), content.size());
    if (ok) keep_time_ahead(path, before);
    return ok;
}

// A directory of root's own under the store: a plain file or a link of
// that name is replaced, a directory made root's with the mode (0700
// unless said otherwise).
bool make_internal_dir(const std::string& dir, mode_t mode = kInternalDirMode) {
    struct stat facts {};
    if (lstat(dir.c_str(), &facts) == 0 && !S_ISDIR(facts.st_mode) && unlink(dir.c_str()) != 0)
        return system_error() != 0;
    if (mkdir(dir.c_str(), mode & 0777) != 0 && errno != EEXIST) return system_error() != 0;
    if (lstat(dir.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) return system_error() != 0;
    if ((facts.st_uid != geteuid() && chown(dir.c_str(), geteuid(), getegid()) != 0) ||
        ((facts.st_mode & 07777) != mode && chmod(dir.c_str(), mode) != 0))
        return system_error() != 0;
    return true;
}

bool field_failed(const char* field) {
    err_add_error(kErrFieldUpdateFailed, field);
    return false;
}

// The fields every internal scheduled job carries.
bool set_internal_fields(conf_handle* handle, const char* id, const char* name,
                         const std::string& application, int32_t type) {
    int32_t now = static_cast<int32_t>(std::time(nullptr));
    return conf_set_string_field_by_const(handle, SCHED_LOCATION, "SUBMIT_DIR") &&
           conf_set_int_field_by_const(handle, SCHED_STATE, kScheduledState) &&
           conf_set_string_field_by_const(handle, SCHED_JOB_NAME, name) &&
           conf_set_int_field_by_const(handle, SCHED_JOB_PRIORITY, -1) &&
           conf_set_string_field_by_const(handle, SCHED_JOB_ID, id) &&
           conf_set_int_field_by_const(handle, SCHED_SUBMIT_TIME, now) &&
           conf_set_int_field_by_const(handle, SCHED_START_TIME, now) &&
           conf_set_string_field_by_const(handle, SCHED_APPLICATION_NAME, application.c_str()) &&
           conf_set_int_field_by_const(handle, SCHED_APPLICATION_TYPE, type);
}

// Without the failover job: its empty directory and its job file go, and
// a running instance is told to end.
bool remove_failover_job(bool abort_instance) {
    rmdir(job_dir_of(Location::kSubmit, "failover").c_str());
    std::string job_file = internal_job_file("failover", ".submit");
    cconf_remove_handle(job_file.c_str());
    unlink(job_file.c_str());
    if (!abort_instance || !file_exists(internal_job_file("active_failover", ".active")))
        return true;
    return write_command_file("ACTIVE_DIR", "active_failover", "ABORT", "");
}

bool refuse_failover(const std::string& why) {
    err_add_text_error(("failover.cf: " + why).c_str());
    new_dbg_str(kTrace, "failover.cf: %s\n", why.c_str());
    return false;
}

std::string last_name(const std::string& path) {
    return std::string(vx::names::last_element(path, vx::names::Form::kUnix));
}

std::string parent_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// A file specification of the failover job (relative to the parent of the
// installation root) that stays in the installation: its first element is
// the root's name or the J5 root's (as the installer writes them), and no
// element leads back up.
bool spec_in_installation(const std::string& spec) {
    // A specification is a filter pattern, not a name of this host: a step
    // up in either form the filter may read is refused.
    if (vx::names::climbs(spec, vx::names::Form::kNT)) return false;
    std::string_view first = vx::names::elements(spec, vx::names::Form::kNT).front();
    if (first.empty()) return false;
    for (const char* root : {keytables_get_root_dir(), keytables_get_j5_root_dir()})
        if (root != nullptr && first == last_name(root)) return true;
    return false;
}

// The failover job's source as the installer sets it, whatever the file
// says.
bool fix_failover_source(conf_handle* job) {
    const char* root = keytables_get_root_dir();
    std::string parent = root != nullptr ? parent_of(root) : std::string();
    if (parent.empty()) return refuse_failover("the installation root has no parent to copy from");
    return conf_set_string_field_by_const(job, kSourceDirKey, parent.c_str()) &&
           conf_set_bool_field_by_const(job, kAllFilesKey, 0);
}

bool read_failover_handle(Handle* file);

// Why the failover file asks for more than its job, which runs as root,
// may do (empty when it does not): a trigger file (without an owner it
// would be looked for and deleted as root), or file specifications outside
// the installation. False when the file cannot be read.
bool failover_refusal(std::string* why) {
    Handle file;
    if (!read_failover_handle(&file)) return false;
    why->clear();
    char* trigger = nullptr;
    if (conf_get_string_field_by_const(file.handle, kTriggerFileKey, &trigger) &&
        trigger != nullptr && *trigger != '\0') {
        *why = "the failover job runs as root and takes no trigger file <" + std::string(trigger) +
               ">";
        return true;
    }
    char* specs = nullptr;
    if (!conf_get_string_field_by_const(file.handle, kFileSpecsKey, &specs)) return false;
    std::string list = specs != nullptr ? specs : "";
    for (size_t start = 0; !list.empty();) {
        size_t comma = list.find(',', start);
        std::string spec = list.substr(start, comma == std::string::npos ? comma : comma - start);
        if (!spec_in_installation(spec)) {
            *why = "File specs <" + spec + "> lie outside the installation";
            return true;
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

bool write_failover_job() {
    // A file that asks for more changes nothing: the job stays as it was.
    std::string refusal;
    if (!failover_refusal(&refusal)) return false;
    if (!refusal.empty()) {
        refuse_failover(refusal);
        err_clear_error_stack();
        return true;
    }
    if (!set_failover_scheduled_job()) {
        new_dbg_str(kTrace, "submit_to_active_init() - failed to set failover scheduled job \n");
        return false;
    }
    std::string dir = job_dir_of(Location::kSubmit, "failover");
    new_dbg_str(kTrace, "submit_to_active_init() - failover_submit folder - <%s>\n", dir.c_str());
    if (!make_internal_dir(dir) || !set_failover_job_cf()) {
        new_dbg_str(kTrace, "submit_to_active_init() - failed to set faiover job cf\n");
        return false;
    }
    return true;
}

bool read_failover_handle(Handle* file) {
    const char* name = keytables_get_failover_file_name();
    if (name == nullptr) {
        new_dbg_str(kTrace, "failed to get failover conf file\n");
        return false;
    }
    if (!file->bind(get_FailoverTable(), get_Num_Failover()) ||
        !conf_set_table(file->handle, get_FailoverSchedTable(), get_Num_FailoverSched()) ||
        !conf_set_table(file->handle, get_FailoverJobTable(), get_Num_FailoverJob()))
        return false;
    if (!conf_read_file_to_handle(file->handle, name)) {
        new_dbg_str(kTrace, "Failed to read failover file <%s>.\n", name);
        return false;
    }
    return true;
}

}  // namespace

const char* internal_job_name(int32_t application_type) {
    if (application_type == kEraserApplicationType) return "eraser";
    if (application_type == kFailoverApplicationType) return "failover";
    return nullptr;
}

int set_eraser_scheduled_job() {
    Handle job;
    if (!job.bind(get_sched_file_table(0), get_Num_SchedFile())) {
        new_dbg_str(kTrace, "submit_to_active_init() - failed to allocate conf handle\n");
        return 0;
    }
    int32_t now = static_cast<int32_t>(std::time(nullptr));
    if (!set_internal_fields(job.handle, "eraser", "Internal Eraser Scheduler",
                             controller_program("scrubber"), kEraserApplicationType) ||
        !conf_set_int_field_by_const(job.handle, SCHED_RUN_OPTION, 2) ||
        !conf_set_int_field_by_const(job.handle, kEveryMinutesKey, eraser.scan_frequency) ||
        !conf_set_int_field_by_const(job.handle, SCHED_NEXT_SCHEDULE, now) ||
        !conf_set_int_field_by_const(job.handle, SCHED_NUMBER_OF_RETRIES, 0) ||
        !conf_set_int_field_by_const(job.handle, kRunTypeKey, 0))
        return field_failed("eraser fields");
    // A running instance stays the only one: the new job knows it.
    if (file_exists(internal_job_file("active_eraser", ".active")))
        conf_set_string_field_by_const(job.handle, kChildIdKey, "active_eraser");
    if (!write_root_file(job.handle, internal_job_file("eraser", ".submit"))) {
        new_dbg_str(kTrace, "submit_to_active_init() - conf_write for eraser failed\n");
        return 0;
    }
    return 1;
}

int set_eraser_job_cf() {
    Handle program;
    if (!program.bind(GetEraserProgTable(), GetEraserProgNum())) {
        new_dbg_str(kTrace,
                    "submit_to_active_init() - failed to allocate conf handle for eraser\n");
        return 0;
    }
    bool ok = true;
    if (!eraser.debug_mask.empty()) {
        ok = conf_set_bool_field_by_const(program.handle, 1, 1) &&
             conf_set_string_field_by_const(program.handle, 3, eraser.debug_mask.c_str());
    }
    ok = ok && conf_set_string_field_by_const(program.handle, 2, eraser.debug_file.c_str()) &&
         conf_set_int_field_by_const(program.handle, 4, eraser.report_cleanup_time) &&
         conf_set_int_field_by_const(program.handle, 5, eraser.purge_retries);
    if (!ok ||
        !write_root_file(program.handle, join(job_dir_of(Location::kSubmit, "eraser"), "job.cf"))) {
        new_dbg_str(kTrace, "submit_to_active_init() - conf_write for eraser job cf failed\n");
        return 0;
    }
    return 1;
}

int read_failover_file(bool* changed) {
    *changed = false;
    Handle file;
    std::string content;
    int32_t generate = 0;
    const char* name = keytables_get_failover_file_name();
    // A file that is gone asks for no failover job, as one saying 0 does.
    if (name != nullptr && !file_exists(name)) {
        // nothing to read
    } else if (read_failover_handle(&file)) {
        // The file's own bytes tell a change: a rendering of the handle
        // marks its multi-line texts with the time, so it differs every
        // second.
        std::ifstream in(name, std::ios::binary);
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) {
            new_dbg_str(kTrace, "Failed to read failover file <%s>.\n", name);
            return 0;
        }
        conf_get_int_field_by_const(file.handle, kGenerateFailoverKey, &generate);
    } else {
        return 0;
    }
    *changed = !failover_read || content != failover_content;
    explicit_bzero(failover_content.data(), failover_content.size());
    failover_content = std::move(content);
    failover_read = true;
    failover_generated = generate;
    return 1;
}

int is_failover_generated() {
    return failover_read ? failover_generated : 0;
}

int set_failover_scheduled_job() {
    Handle file;
    Handle job;
    if (!read_failover_handle(&file) || !job.bind(get_sched_file_table(0), get_Num_SchedFile()))
        return 0;
    if (!conf_copy_handle_by_table(file.handle, job.handle, get_FailoverSchedTable(),
                                   get_Num_FailoverSched()))
        return field_failed("copy sched table");
    int32_t run_type = 0, run_option = 0;
    conf_get_int_field_by_const(job.handle, kRunTypeKey, &run_type);
    conf_get_int_field_by_const(job.handle, SCHED_RUN_OPTION, &run_option);
    if (run_type == 1) run_option = 2;
    bool on_demand = run_option == 10;
    if (!set_internal_fields(job.handle, "failover", "Internal Failover Scheduler",
                             controller_program("jobengine"), kFailoverApplicationType) ||
        !conf_set_int_field_by_const(job.handle, SCHED_RUN_OPTION, run_option) ||
        !conf_set_int_field_by_const(job.handle, SCHED_NEXT_SCHEDULE,
                                     on_demand ? 0 : static_cast<int32_t>(std::time(nullptr))) ||
        (on_demand && !conf_set_bool_field_by_const(job.handle, kDemandFlagKey, 1)) ||
        !conf_set_string_field_by_const(job.handle, kChildIdKey, ""))
        return field_failed("failover fields");
    if (file_exists(internal_job_file("active_failover", ".active")))
        conf_set_string_field_by_const(job.handle, kChildIdKey, "active_failover");
    return write_root_file(job.handle, internal_job_file("failover", ".submit")) ? 1 : 0;
}

int set_failover_job_cf() {
    Handle file;
    Handle job;
    if (!read_failover_handle(&file) ||
        !job.bind(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()))
        return 0;
    if (!conf_copy_handle_by_table(file.handle, job.handle, get_FailoverJobTable(),
                                   get_Num_FailoverJob()))
        return field_failed("copy sched table");
    if (!fix_failover_source(job.handle)) return 0;
    if (!write_root_file(job.handle, join(job_dir_of(Location::kSubmit, "failover"), "job.cf"))) {
        new_dbg_str(kTrace, "submit_to_active_init() - conf_write for failover job cf failed\n");
        return 0;
    }
    return 1;
}

bool update_eraser_settings(const EraserSettings& settings) {
    if (settings == eraser) return true;
    new_dbg_str(kTrace, "eraser scan is %d\n", settings.scan_frequency);
    eraser = settings;
    if (!internal_jobs_written) return true;
    // Both files follow every change: the clean-up time and the retries
    // are the eraser program's own settings.
    return set_eraser_scheduled_job() && set_eraser_job_cf();
}

bool internal_jobs_init() {
    if (!set_eraser_scheduled_job()) {
        new_dbg_str(kTrace, "submit_to_active_init() - failed to set eraser scheduled job \n");
        return false;
    }
    std::string dir = job_dir_of(Location::kSubmit, "eraser");
    new_dbg_str(kTrace, "submit_to_active_init() - eraser_submit folder - <%s>\n", dir.c_str());
    if (!make_internal_dir(dir) || !set_eraser_job_cf()) {
        new_dbg_str(kTrace, "submit_to_active_init() - failed to set eraser job cf\n");
        return false;
    }
    internal_jobs_written = true;
    bool changed = false;
    read_failover_file(&changed);
    if (is_failover_generated() != 1) return remove_failover_job(false);
    return write_failover_job();
}

bool internal_jobs_cycle() {
    bool changed = false;
    if (!read_failover_file(&changed) || !changed) return true;
    if (is_failover_generated() == 1) {
        if (write_failover_job()) return true;
        new_dbg_str(kTrace, "submit_to_active() - failed to set faiover job cf\n");
        return false;
    }
    return remove_failover_job(true);
}

int create_internal_active_job(const char* job_file, conf_handle* handle, const char* name) {
    std::string instance = std::string("active_") + name;
    std::string dir = job_dir_of(Location::kActive, instance.c_str());
    if (sched_get_private_dir() == nullptr || sched_get_submit_dir() == nullptr) {
        new_dbg_str(kTrace, "create_internal_active_job : failed to get active dir\n");
        return 0;
    }
    mode_t mode = std::strcmp(name, "eraser") == 0 ? kEraserDirMode : kInternalDirMode;
    if (!make_internal_dir(dir, mode) ||
        !gf_copy_dir(job_dir_of(Location::kSubmit, name).c_str(), dir.c_str(), kInternalDirMode, 1))
        return 0;
    new_dbg_str(kTrace, "create_internal_active_job : after copy from submit dir\n");
    std::string archived = internal_job_file(instance, ".archive");
    unlink(archived.c_str());
    Handle child;
    if (!child.bind(get_sched_file_table(0), get_Num_SchedFile()) ||
        !conf_read_file_to_handle(child.handle, job_file)) {
        new_dbg_str(kTrace, "failed to read father job to child handle\n");
        return 0;
    }
    int32_t run_type = 0, type = 0;
    if (!conf_get_int_field_by_const(child.handle, kRunTypeKey, &run_type))
        return field_failed("unique_id");
    conf_get_int_field_by_const(child.handle, SCHED_APPLICATION_TYPE, &type);
    remove_sched_info(child.handle, run_type, name, type);
    conf_set_ml_string_field_by_const_as_string(child.handle, SCHED_APPLICATION_EXIT_MSG, "",
                                                nullptr);
    if (!conf_set_string_field_by_const(child.handle, SCHED_LOCATION, "ACTIVE_DIR"))
        return field_failed("location");
    if (!conf_set_string_field_by_const(child.handle, SCHED_JOB_ID, instance.c_str()))
        return field_failed("unique_id");
    if (!conf_set_int_field_by_const(child.handle, SCHED_STATE, 1)) return field_failed("state");
    std::string active_file = internal_job_file(instance, ".active");
    if (!write_root_file(child.handle, active_file)) {
        new_dbg_str(kTrace,
                    "create_internal_active_job : failed to write child handle to sched buffer\n");
        return 0;
    }
    new_dbg_str(kTrace, "create_internal_active_job : after write %s\n", active_file.c_str());
    conf_set_string_field_by_const(handle, kChildIdKey, instance.c_str());
    unlink(archived.c_str());
    return cconf_write_handle(job_file);
}

void reset_internal_jobs() {
    eraser = EraserSettings{};
    internal_jobs_written = false;
    failover_content.clear();
    failover_read = false;
    failover_generated = 0;
}

}  // namespace jobplanner
