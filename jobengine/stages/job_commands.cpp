// Stages 5 and 15: the job's local command on the controller, run as a
// child while the remote command runs on the satellite; each success is
// recorded at once, so that a resumed stage does not run it again.
#include <keytables.h>
#include <nodelink.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/job_keys.h"
#include "run/stage_ops.h"

namespace jobengine {

namespace {

constexpr int kUserImage = 10;
constexpr int kImageFailed = 0x1220;      // USRIMGFAIL
constexpr int kCommandTimedOut = 0x1223;  // TIMEOUT
constexpr int kFileNotFound = 0x01;
constexpr int kRunInternal6 = 6;

// What differs between the pre- and the post-commands: fields, files, texts.
struct Kind {
    bool post;
    int32_t local_command, local_parameter, remote_command, remote_parameter, timeout, local_done,
        remote_done;
    const char* local_log;    // in the job directory
    const char* remote_copy;  // the remote log's copy in the job directory
    const char* remote_log;   // on the satellite, in its job directory
    const char* agent_log;    // the transfer agent's log of a remote command
    const char* starting;
    const char* finished;
    const char* local_env_failure;
    const char* local_add_failure;
    const char* local_start_failure;
    const char* local_failure;  // followed by the error text, or as it stands
    const char* remote_session_failure;
    const char* remote_agent_failure;
    const char* remote_env_failure;
};

const Kind kPre = {
    false,
    jcf::kPreLocalCommand,
    jcf::kPreLocalParameter,
    jcf::kPreRemoteCommand,
    jcf::kPreRemoteParameter,
    jcf::kPreCommandsTimeout,
    jcf::kLocalPreExecuted,
    jcf::kRemotePreExecuted,
    "pre_local_commands.log",
    "pre_remote_commands.log",
    "remote_pre_cmd.log",
    "pre_cmd.log",
    "Starting pre replication commands\n",
    "Finished pre replication commands\n",
    "Error in retrieving environment variables for executing local pre replication command:\n",
    "Error in adding environment variables for executing local pre replication command:\n",
    "Error executing local pre replication commands:\n",
    "Error executing local pre replication commands",
    "Error executing remote pre replication commands:\n",
    "Error executing pre replication commands:\n",
    "Error in retrieving environment variables for executing remote pre replication command:\n",
};

const Kind kPost = {
    true,
    jcf::kPostLocalCommand,
    jcf::kPostLocalParameter,
    jcf::kPostRemoteCommand,
    jcf::kPostRemoteParameter,
    jcf::kPostCommandsTimeout,
    jcf::kLocalPostExecuted,
    jcf::kRemotePostExecuted,
    "post_local_commands.log",
    "post_remote_commands.log",
    "remote_post_cmd.log",
    "post_remote_commands.log",
    "Starting post replication commands\n",
    "Finished post replication commands\n",
    "Error in retrieving environment variables for executing local post replication command:\n",
    "Error in adding environment variables for executing local post replication command:\n",
    "Error executing local post replication command:\n",
    "Error executing local post replication commands",
    "Error executing remote post replication commands:\n",
    "Error executing remote post replication commands:\n",
    "Error in retrieving environment variables for executing remote post replication command:\n",
};

std::string in_job_dir(const char* name) {
    return join_path(get_local_job_dir(), name);
}

bool fail(const char* what) {
    core_debug_printf("job commands : %s <%s>\n", what, error_text().c_str());
    return false;
}

struct Limit {
    bool in_force = false;
    int32_t seconds = 0;
    time_t start = 0;
};

class LocalCommand {
  public:
    explicit LocalCommand(const Kind& kind) : kind_(kind) {}
    ~LocalCommand() {
        if (handle_ >= 0) api_free_handle(handle_);
    }

    bool start(conf_handle* job, const std::string& command) {
        command_ = command;
        std::string parameter;
        if (!read_text(job, kind_.local_parameter, &parameter))
            return fail("cannot read the parameter");
        core_report_text("Local Command: '%s'\n", command.c_str());
        if (!parameter.empty()) core_report_text("Local Parameters: '%s'\n", parameter.c_str());
        log_ = in_job_dir(kind_.local_log);
        running_log_ = log_ + "_tmp";
        if (gf_file_exist_no_error(log_.c_str()) && !gf_delete_plain_file(log_.c_str()))
            return fail("cannot delete the old log");
        api_env_var* variables = nullptr;
        int count = 0;
        if (!get_environment_vars(job, &variables, &count, kind_.post)) {
            core_report_line("%s", kind_.local_env_failure);
            core_report_text("<%s>\n", error_text().c_str());
            return false;
        }
        bool ready = api_allocate_handle(&handle_, kUserImage) &&
                     api_add_env_var_list_to_handle(handle_, variables, count);
        free_env_vars_list(&variables, count);
        if (!ready) {
            core_report_line("%s", kind_.local_add_failure);
            core_report_text("<%s>\n", error_text().c_str());
            return false;
        }
        if (!api_async_execute_user_image(command.c_str(),
                                          parameter.empty() ? nullptr : parameter.c_str(),
                                          running_log_.c_str(), nullptr, nullptr, nullptr,
                                          get_local_job_dir(), handle_, API_KILL_LIST_REGULAR)) {
            handle_ = -1;  // the runner freed it
            core_report_line("%s", kind_.local_start_failure);
            core_report_text("<%s>\n", error_text().c_str());
            return false;
        }
        return true;
    }

    // The child's end, within what is left of the limit: no fixed pause, so
    // a command that ends at once costs nothing.
    bool wait(conf_handle* job, const Limit& limit) {
        int state = 0, exit_code = 0;
        bool timed_out = false;
        for (;;) {
            if (!api_get_image_state_and_exit_code(handle_, &state, &exit_code))
                return fail("cannot ask the command's state");
            if (state != 0) break;
            if (!limit.in_force) {
                int status = 0;
                api_check_async_image_status(handle_, &status, 0);
                continue;
            }
            if (time(nullptr) - limit.start >= limit.seconds) {
                timed_out = true;
                break;
            }
            api_wait_image_end(handle_, 50);
        }
        if (state != 1) {
            if (timed_out) {
                api_kill_process(handle_, 0);
                err_set_error(kCommandTimedOut, command_.c_str());
                core_report_line("%s:\n", kind_.local_failure);
                core_report_text("%s\n", error_text().c_str());
            } else {
                core_report_line("%s\n", kind_.local_failure);
            }
            keep_log_after_failure();
            return false;
        }
        if (exit_code != 0) {
            err_set_error(kImageFailed, command_.c_str(), exit_code);
            core_report_line("%s:\n\t%s\n", kind_.local_failure, error_text().c_str());
            keep_log_after_failure();
            return false;
        }
        api_free_handle(handle_);
        handle_ = -1;
        if (gf_file_exist_no_error(running_log_.c_str()) &&
            !gf_rename_plain_file(running_log_.c_str(), log_.c_str()))
            return fail("cannot rename the log");
        if (!write_bool(job, kind_.local_done, true) || !cf_access(job))
            return fail("cannot record the local command");
        return true;
    }

  private:
    void keep_log_after_failure() {
        sleep(1);
        if (gf_file_exist_no_error(running_log_.c_str()))
            gf_rename_plain_file(running_log_.c_str(), log_.c_str());
    }

    const Kind& kind_;
    std::string command_, log_, running_log_;
    GAhandle handle_ = -1;
};

bool command_was_missing(conf_handle* job, double version) {
    if (version >= 2.017) return is_error_type_error(kFileNotFound) != 0;
    int unix_form = is_remote_unix(job) ? 1 : 0;
    return is_file_not_found_error(unix_form, unix_form) != 0;
}

// The remote log into its copy in the job directory.
bool download_remote_log(conf_handle* job, const Kind& kind) {
    std::string remote_dir;
    if (!read_text(job, jcf::kRemoteDirInControllerFormat, &remote_dir)) return false;
    std::string remote = join_path(remote_dir, kind.remote_log);
    std::string local = in_job_dir(kind.remote_copy);
    std::string temp = local + "_tmp";
    bool ok = false;
    if (get_remote_version(job) < 2.002) {
        ok = ops().download_file(job, remote.c_str(), temp.c_str(), 0);
    } else if (nodelink_session* session = get_session(job)) {
        ok = nodelink_get_file_in_place(session, remote.c_str(), temp.c_str(), 0);
    }
    if (ok && gf_file_exist_no_error(temp.c_str()))
        ok = gf_rename_plain_file(temp.c_str(), local.c_str());
    return ok;
}

// After a failure: the satellite's own log, when it came to the job
// directory, completes an empty copy.
void repair_logs(const Kind& kind, const std::string& command) {
    if (command.empty()) return;
    std::string local = in_job_dir(kind.remote_copy);
    if (gf_file_exist_no_error(local.c_str())) {
        char size[32] = {};
        if (!gf_get_plain_file_size(local.c_str(), size) || std::string(size) != "0") return;
    }
    FILE* in = gf_noninheritfopen(in_job_dir(kind.remote_log).c_str(), "r");
    if (!in) return;
    if (FILE* out = gf_noninheritfopen(local.c_str(), "a+")) {
        char buffer[8192];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) fwrite(buffer, 1, n, out);
        fclose(out);
    }
    fclose(in);
}

bool run_through_session(conf_handle* job, const Kind& kind, const std::string& command,
                         const Limit& limit) {
    std::string parameter, remote_dir;
    if (!read_text(job, kind.remote_parameter, &parameter) ||
        !read_text(job, jcf::kRemoteDir, &remote_dir))
        return false;
    if (!parameter.empty()) core_report_text("Remote Parameters: '%s'\n", parameter.c_str());
    const char* separator = get_remote_dir_separator(job);
    std::string sep = separator ? separator : "/";
    std::string remote_log = remote_dir;
    if (remote_log.empty() || remote_log.back() != sep[0]) remote_log += sep;
    remote_log += kind.remote_log;
    std::string local_log = in_job_dir(kind.remote_copy);
    nodelink_session* session = get_session(job);
    if (!session) return false;
    const char* parameters = parameter.empty() ? nullptr : parameter.c_str();
    if (get_remote_version(job) >= 2.023) {
        api_env_var* variables = nullptr;
        int count = 0;
        if (!get_environment_vars(job, &variables, &count, kind.post)) {
            core_report_line("%s", kind.remote_env_failure);
            core_report_text("<%s>\n", error_text().c_str());
            return false;
        }
        int ok = nodelink_execute_general(session, command.c_str(), parameters,
                                          reinterpret_cast<const nodelink_env_var*>(variables),
                                          count, 1, remote_log.c_str(), local_log.c_str(), 1,
                                          nullptr, nullptr, 0, limit.in_force ? limit.seconds : 0);
        free_env_vars_list(&variables, count);
        return ok;
    }
    if (!limit.in_force)
        return nodelink_execute(session, command.c_str(), parameters, 1, remote_log.c_str(),
                                local_log.c_str());
    int timeout = limit.seconds;
    std::string command_text = command, empty;
    return nodelink_run_internal_function(
        session, kRunInternal6, NODELINK_PARAM_STRING, command_text.data(), 0,
        NODELINK_PARAM_STRING, parameter.data(), 0, NODELINK_PARAM_STRING, remote_log.data(), 0,
        NODELINK_PARAM_STRING, empty.data(), 0, NODELINK_PARAM_STRING, empty.data(), 0,
        NODELINK_PARAM_INT, &timeout, 0, NODELINK_PARAM_STRING, local_log.data(), 0);
}

// The transfer agent's command line for a satellite before 2.002.
bool build_agent_line(conf_handle* job, const Kind& kind, const std::string& command,
                      std::string* line) {
    std::string node, parameter, remote_dir_controller;
    if (!read_text(job, jcf::kRemoteNode, &node) ||
        !read_text(job, kind.remote_parameter, &parameter) ||
        !read_text(job, jcf::kRemoteDirInControllerFormat, &remote_dir_controller))
        return fail("cannot read the remote command's settings");
    if (!is_valid_host_name(node.c_str())) {
        err_set_error(ERR_GEN_GENERAL, "the satellite's name is not a host name");
        return false;
    }
    // The pre-command is given in the controller's form and goes to the
    // satellite's; the post-command goes as it is on a Unix controller.
    std::string text = command;
    bool local_unix = is_local_unix(job), remote_unix = is_remote_unix(job);
    if (!kind.post && local_unix != remote_unix) {
        char* other = local_unix ? std_convert_nt_to_unix(command.c_str())
                                 : std_convert_unix_to_nt(command.c_str());
        if (other) {
            text = other;
            cv_free(&other);
        }
    }
    *line = " -execute_only=" + node + " -log_format=full -remote_sync";
    *line += " -remote_command=\"" + std::string(str_re_escape(text.c_str())) + "\"";
    if (!parameter.empty()) {
        core_report_text("Remote Parameters: '%s'\n", parameter.c_str());
        *line += " -remote_param=\"" + std::string(str_re_escape(parameter.c_str())) + "\"";
    }
    std::string remote_log = join_path(remote_dir_controller, kind.remote_log);
    *line += " -remote_log_file=\"" + std::string(str_re_escape(remote_log.c_str())) + "\"";
    std::string agent_log = in_job_dir(kind.agent_log);
    ops().set_log_file_qualifier(agent_log.c_str());
    add_to_cleanup_list(agent_log.c_str(), get_local_cleanup_file_name());
    ops().set_context_file_qualifier(nullptr);
    return true;
}

bool run_through_agent(conf_handle* job, const Kind& kind, const std::string& command) {
    std::string line;
    const jobengine_stage_ops& o = ops();
    bool ran = build_agent_line(job, kind, command, &line) && o.set_zlane_command(line.c_str());
    o.set_use_transfer_qualifiers(0);
    o.set_use_internal_qualifiers(0);
    o.set_monitor_transfer(0);
    return ran && o.execute_zlane_command(job, "transfer.cf");
}

// The remote command, its log fetched after it; false when it failed.
bool remote_command(conf_handle* job, const Kind& kind, const std::string& command,
                    const Limit& limit) {
    core_report_text("Remote Command: '%s'\n", command.c_str());
    double version = get_remote_version(job);
    if (version < 2.002) {
        if (run_through_agent(job, kind, command)) {
            download_remote_log(job, kind);
            return true;
        }
        int32_t exit_code = 0;
        std::string last;
        read_int(job, jcf::kExitCode, &exit_code);
        read_lines_as_text(job, jcf::kLastMSG, &last);
        core_report_line("%s", kind.remote_agent_failure);
        core_report_text("%s\n",
                         last.empty() && exit_code == 0 ? error_text().c_str() : last.c_str());
        core_report_newline();
    } else {
        if (run_through_session(job, kind, command, limit)) {
            download_remote_log(job, kind);
            return true;
        }
        core_report_line("%s", kind.remote_session_failure);
        core_report_text("%s\n", error_text().c_str());
        core_report_newline();
        sleep(1);
    }
    if (!command_was_missing(job, version)) {
        download_remote_log(job, kind);
        repair_logs(kind, command);
    }
    return false;
}

bool run_commands(conf_handle* job, const Kind& kind) {
    std::string local, remote;
    bool done = false;
    if (!read_text(job, kind.local_command, &local)) return fail("cannot read the local command");
    if (!local.empty()) {
        if (!read_bool(job, kind.local_done, &done)) return fail("cannot read the local flag");
        if (done) local.clear();
    }
    if (!read_text(job, kind.remote_command, &remote))
        return fail("cannot read the remote command");
    if (!remote.empty()) {
        if (!read_bool(job, kind.remote_done, &done)) return fail("cannot read the remote flag");
        if (done) remote.clear();
    }
    if (local.empty() && remote.empty()) return true;
    Limit limit;
    if (!read_int(job, kind.timeout, &limit.seconds)) return fail("cannot read the time-out");
    limit.in_force = limit.seconds > 0;
    limit.start = time(nullptr);
    core_report_line("%s", kind.starting);
    LocalCommand local_command(kind);
    if (!local.empty() && !local_command.start(job, local)) return false;
    bool remote_ok = true;
    if (!remote.empty()) {
        remote_ok = remote_command(job, kind, remote, limit);
        if (remote_ok && (!write_bool(job, kind.remote_done, true) || !cf_access(job)))
            return fail("cannot record the remote command");
    }
    if (!local.empty() && !local_command.wait(job, limit)) return false;
    if (!remote_ok) return false;
    if (!kind.post && !write_int(job, jcf::kPreCommandsTime, static_cast<int32_t>(time(nullptr))))
        return fail("cannot record the time");
    core_report_line("%s", kind.finished);
    core_report_newline();
    return true;
}

}  // namespace

}  // namespace jobengine

extern "C" {

int core_pre_commands(conf_handle* job) {
    return jobengine::run_commands(job, jobengine::kPre) ? 1 : 0;
}

int core_post_commands(conf_handle* job) {
    core_debug_printf("core_post_commands : start...\n");
    return jobengine::run_commands(job, jobengine::kPost) ? 1 : 0;
}

}  // extern "C"
