// vantorix_main: from process start to the stage machine. Binding the
// libraries is the launcher's part; here the foundation is initialised, the
// job environment read, the report opened, job.cf loaded and checked, and a
// resumed run reconnected and recovered.
#include <keytables.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/debug_log.h"
#include "run/job_context.h"
#include "run/job_keys.h"
#include "run/run.h"
#include "run/stage_ops.h"

namespace jobengine {

namespace {

const char* environment(const char* name) {
    return getenv(name);
}

// A required variable that is missing is said on standard output: there is
// no report yet.
bool read_environment(std::string* dir, std::string* unique_id, std::string* user,
                      std::string* domain) {
    struct Required {
        const char* name;
        const char* missing_text;
        std::string* value;
    } required[] = {
        {"VX_JOB_WORKING_DIR", "ERROR: environment variable VX_JOB_WORKING_DIR missing\n", dir},
        {"VX_JOB_UNIQUE_ID", "ERROR: environment variable VX_JOB_UNIQUE_ID missing\n", unique_id},
        {"VX_JOB_USER", "ERROR: environment variable SCHED_JOB_USER missing\n", user},
        {"VX_JOB_DOMAIN", "environment variable SCHED_JOB_DOMAIN missing\n", domain},
    };
    for (const Required& variable : required) {
        const char* value = environment(variable.name);
        if (!value) {
            fputs(variable.missing_text, stdout);
            fflush(stdout);
            return false;
        }
        *variable.value = value;
    }
    return true;
}

int read_job_file(conf_handle** job) {
    if (!conf_allocate_handle(job))
        return early_exit("Failed to allocate configuration file handle");
    conf_set_lock_use_on_handle(*job, 1);
    // job.cf is saved after every step, and a run resumes from whichever
    // step's save a crash left: the save needs its data on disk before the
    // rename, not a flush of the directory as well.
    conf_set_flush_data_only(*job);
    if (!conf_set_table(*job, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()))
        return early_exit("Failed to set configuration file table");
    if (!conf_read_file_to_handle(*job, get_cf_name())) {
        core_report_line("Failed to read configuration file <%s> with error: <%s>\n", get_cf_name(),
                         error_text().c_str());
        core_report_newline();
        return early_exit("Failed to read configuration file");
    }
    return -1;
}

// Clears what the previous run left as its answer and rebuilds the
// transfer qualifiers. -1 to go on, else the exit code.
int prepare_resumed_run(Run& run) {
    read_text(run.job, jcf::kReplicationMSG, &run.previous_end);
    if (!write_text(run.job, jcf::kReplicationMSG, "") ||
        !write_lines(run.job, jcf::kLastMSG, {}) || !write_int(run.job, jcf::kExitCode, 0))
        return fail_run(run, "-F-Failed to get configuration file field");
    if (!cf_access(run.job)) return early_exit("Failed to update configuration file");
    if (!ops().set_default_qualifiers(run.job))
        return fail_run(run, "-F-Unable to set default Zephlane qualifiers");
    if (!ops().zlane_interface(run.job))
        return fail_run(run, "-F-Unable to set default Zephlane transfer qualifiers");
    return -1;
}

// A continuous-update job whose scanner died goes back to its snapshots.
int recover_continuous_update(Run& run, bool stopped_at_break_point) {
    bool real_time = false;
    if (run.state <= 6 || run.state >= 15 || stopped_at_break_point) return -1;
    if (!read_bool(run.job, jcf::kRealTimeEnabled, &real_time) || !real_time) return -1;
    if (ops().is_scanner_alive(run.job)) return -1;
    if (!ops().init_before_snapshotter(run.job, 1))
        return fail_run(run, "-F-Failed at initialization continues update");
    run.state = 6;
    if (!write_int(run.job, jcf::kState, run.state))
        return fail_run(run, "-F-Failed to get job state from configuration file");
    return -1;
}

// Why the run continues: the end the run before it recorded, or, when it
// recorded none, that it was stopped before it could (its process killed,
// the host restarted), so the report never shows a restart without a cause.
void report_resume_cause(const Run& run) {
    if (!run.previous_end.empty())
        core_report_line("The previous run ended with: %s\n", run.previous_end.c_str());
    else
        core_report_line(
            "The previous run stopped before it ended (its job engine was ended or the "
            "host restarted); resuming where it stopped\n");
}

int write_resume_header(Run& run) {
    std::string name, description;
    read_text(run.job, jcf::kReplicationName, &name);
    read_text(run.job, jcf::kReplicationDescription, &description);
    core_report_text("\n================================================\n\n");
    core_report_line("Continuing replication \"%s\"\n", name.c_str());
    if (!description.empty()) core_report_text("%s\n", description.c_str());
    report_resume_cause(run);
    if (run.state > 2 && run.state < 17 && run.state != 12 && !ops().get_session(run.job)) {
        core_report_line("Failed to reconnect to satellite \n\t%s\n", error_text().c_str());
        return fail_run(run, "-E-Failed to reconnect to satellite");
    }
    if (run.state > 5 && run.state < 16 && !ops().init_before_retry_nacks_lists(run.job, run.state))
        return fail_run(run, "-E-Failed to initialize retry failed files\n%s",
                        error_text().c_str());
    core_report_newline();
    return -1;
}

int start_run(Run& run) {
    err_init();
    cli_init();
    init_standard(STD_OS_UNIX);
    gf_init();
    take_secrets_from_environment();

    std::string dir, unique_id, user, domain;
    if (!read_environment(&dir, &unique_id, &user, &domain)) return kExitFailed;
    const char* demanding_user = environment("VX_JOB_DEMANDING_USER");
    const char* demanding_domain = environment("VX_JOB_DEMANDING_DOMAIN");
    if (!set_local_job_dir_and_friends(dir.c_str(), user.c_str(), domain.c_str(), demanding_user,
                                       demanding_domain)) {
        fputs("ERROR: Failed to set local job dir and friends\n", stdout);
        return kExitFailed;
    }
    if (!cv_net_init()) return early_exit("Failed to initialize winsock");
    if (!core_report_init()) {
        core_report_line("Failed to initialize report\n");
        core_report_newline();
        return early_exit("Failed to initialize report");
    }
    set_unique_id(unique_id.c_str());
    if (!set_root_dir()) {
        core_report_line("Error - Vantorix is not installed \n");
        core_report_newline();
        return early_exit("Vantorix not installed");
    }
    if (int code = read_job_file(&run.job); code >= 0) return code;
    if (!core_debug_init(run.job)) core_report_line("Unable to open debug file \n");
    if (!check_cf_validity(run.job)) {
        core_report_line("Configuration file is not valid\n");
        core_report_newline();
        cf_access(run.job);
        return early_exit("Configuration file is not valid");
    }
    int32_t state = 0;
    if (!read_int(run.job, jcf::kState, &state))
        return fail_run(run, "-F-Failed to get job state from configuration file");
    run.state = state;
    stop_registered_recorder(run.job);

    if (!read_bool(run.job, jcf::kSprdBreak, &run.distribution)) run.distribution = false;
    if (run.distribution) {
        char error[512] = {};
        run.scheduler = ops().open_scheduler_session(error, sizeof error);
        if (!run.scheduler) {
            core_report_line("Unable to establish connection to Vantorix's Scheduler <%s>\n",
                             error);
            core_report_newline();
            exit_msg(run.job, "-F-Unable to establish connection to Vantorix's Scheduler");
            cf_access(run.job);
            core_end(run.job, nullptr);
            return kExitFailed;
        }
    }
    if (!read_bool(run.job, jcf::kCopyDirPermissionOnCreation, &run.copy_dir_permission) ||
        !read_bool(run.job, jcf::kRBAbortOnError, &run.abort_on_recording_error))
        return fail_run(run, "-F-Failed to get job state from configuration file");
    if (run.state > 0)
        if (int code = prepare_resumed_run(run); code >= 0) return code;
    bool at_break_point = false;
    if (!read_bool(run.job, jcf::kExitedDueToSprdBreakPoint, &at_break_point))
        return fail_run(run, "-F-Failed to get configuration file field");
    if (int code = recover_continuous_update(run, at_break_point); code >= 0) return code;
    if (at_break_point && !write_bool(run.job, jcf::kExitedDueToSprdBreakPoint, false))
        return fail_run(run, "-F-Failed to get configuration file field");
    if (run.state > 1)
        if (int code = write_resume_header(run); code >= 0) return code;
    if (run.state == 12 && !check_recovery_validity(run.job))
        return fail_run(run, "-E-Failed to check validity of streams in recovery");
    if (!set_local_machine_name()) return fail_run(run, "-F-Unable to get Vantorix server name");
    if (!core_get_metabase_replication_type(run.job, &run.metabase_type))
        return fail_run(run, "-F-Failed to get configuration file field");
    return run_stage_machine(run);
}

}  // namespace

int early_exit(const char* text) {
    core_exit(kExitFailed, text);
    return kExitFailed;
}

int fail_run(Run& run, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string message = vformat(format, arguments);
    va_end(arguments);
    exit_msg(run.job, "%s", message.c_str());
    core_end(run.job, run.scheduler);
    run.scheduler = nullptr;
    return kExitFailed;
}

}  // namespace jobengine

extern "C" int vantorix_main(void) {
    jobengine::Run run;
    int code = jobengine::start_run(run);
    if (run.job) conf_free_handle(&run.job);
    jobengine::close_debug_log();
    return code;
}
