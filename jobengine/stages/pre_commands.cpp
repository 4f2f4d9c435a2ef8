// Stage 5: the job's local pre-command on the controller, run as a child
// while the remote pre-command runs on the satellite; each success is
// recorded at once so that a resumed stage does not run it again.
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

std::string in_job_dir(const char* name) {
    return join_path(get_local_job_dir(), name);
}

bool fail(const char* what) {
    core_debug_printf("core_pre_commands : %s <%s>\n", what, error_text().c_str());
    return false;
}

struct Limit {
    bool in_force = false;
    int32_t seconds = 0;
    time_t start = 0;
};

class LocalCommand {
  public:
    ~LocalCommand() {
        if (handle_ >= 0) api_free_handle(handle_);
    }

    bool start(conf_handle* job, const std::string& command) {
        command_ = command;
        std::string parameter;
        if (!read_text(job, jcf::kPreLocalParameter, &parameter))
            return fail("cannot read Local Parameter");
        core_report_text("Local Command: '%s'\n", command.c_str());
        if (!parameter.empty()) core_report_text("Local Parameters: '%s'\n", parameter.c_str());
        log_ = in_job_dir("pre_local_commands.log");
        running_log_ = log_ + "_tmp";
        if (gf_file_exist_no_error(log_.c_str()) && !gf_delete_plain_file(log_.c_str()))
            return fail("cannot delete the old log");
        api_env_var* variables = nullptr;
        int count = 0;
        if (!get_environment_vars(job, &variables, &count, 0)) {
            core_report_line(
                "Error in retrieving environment variables for executing local pre replication "
                "command:\n");
            core_report_text("<%s>\n", error_text().c_str());
            return false;
        }
        bool ready = api_allocate_handle(&handle_, kUserImage) &&
                     api_add_env_var_list_to_handle(handle_, variables, count);
        free_env_vars_list(&variables, count);
        if (!ready) {
            core_report_line(
                "Error in adding environment variables for executing local pre replication "
                "command:\n");
            core_report_text("<%s>\n", error_text().c_str());
            return false;
        }
        if (!api_async_execute_user_image(command.c_str(),
                                          parameter.empty() ? nullptr : parameter.c_str(),
                                          running_log_.c_str(), nullptr, nullptr, nullptr,
                                          get_local_job_dir(), handle_, API_KILL_LIST_REGULAR)) {
            handle_ = -1;  // the runner freed it
            core_report_line("Error executing local pre replication commands:\n");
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
            usleep(50 * 1000);
        }
        if (state != 1) {
            if (timed_out) {
                api_kill_process(handle_, 0);
                err_set_error(kCommandTimedOut, command_.c_str());
                core_report_line("Error executing local pre replication commands:\n");
                core_report_text("%s\n", error_text().c_str());
            } else {
                core_report_line("Error executing local pre replication commands\n");
            }
            keep_log_after_failure();
            return false;
        }
        if (exit_code != 0) {
            err_set_error(kImageFailed, command_.c_str(), exit_code);
            core_report_line("Error executing local pre replication commands:\n\t%s\n",
                             error_text().c_str());
            keep_log_after_failure();
            return false;
        }
        api_free_handle(handle_);
        handle_ = -1;
        if (gf_file_exist_no_error(running_log_.c_str()) &&
            !gf_rename_plain_file(running_log_.c_str(), log_.c_str()))
            return fail("cannot rename the log");
        if (!write_bool(job, jcf::kLocalPreExecuted, true) || !cf_access(job))
            return fail("cannot record the local command");
        return true;
    }

  private:
    void keep_log_after_failure() {
        sleep(1);
        if (gf_file_exist_no_error(running_log_.c_str()))
            gf_rename_plain_file(running_log_.c_str(), log_.c_str());
    }

    std::string command_, log_, running_log_;
    GAhandle handle_ = -1;
};

bool missing_command_error(conf_handle* job, double version) {
    if (version >= 2.017) return is_error_type_error(kFileNotFound) != 0;
    return is_file_not_found_error(is_remote_unix(job) ? 1 : 0, is_remote_unix(job) ? 1 : 0) != 0;
}

bool remote_through_session(conf_handle* job, const std::string& command, const Limit& limit) {
    if (cs_execute_remote_pre_command(job, command.c_str()) &&
        (attempt_remote_log_download(job), true))
        return true;
    core_report_line("Error executing remote pre replication commands:\n");
    core_report_text("%s\n", error_text().c_str());
    core_report_newline();
    sleep(1);
    if (!missing_command_error(job, get_remote_version(job))) {
        attempt_remote_log_download(job);
        fix_command_logs(command.c_str());
    }
    (void)limit;
    return false;
}

bool remote_through_agent(conf_handle* job, const std::string& command) {
    char* text = nullptr;
    bool ran = build_remote_pre_command_line(job, command.c_str(), &text);
    const jobengine_stage_ops& o = ops();
    ran = ran && o.set_zlane_command(text);
    free(text);
    o.set_use_transfer_qualifiers(0);
    o.set_use_internal_qualifiers(0);
    o.set_monitor_transfer(0);
    ran = ran && o.execute_zlane_command(job, "transfer.cf");
    if (ran) {
        attempt_remote_log_download(job);
        return true;
    }
    int32_t exit_code = 0;
    std::string last;
    read_int(job, jcf::kExitCode, &exit_code);
    read_lines_as_text(job, jcf::kLastMSG, &last);
    core_report_line("Error executing pre replication commands:\n");
    core_report_text("%s\n", last.empty() && exit_code == 0 ? error_text().c_str() : last.c_str());
    core_report_newline();
    if (!is_file_not_found_error(is_remote_unix(job), is_remote_unix(job))) {
        attempt_remote_log_download(job);
        fix_command_logs(command.c_str());
    }
    return false;
}

// The limit of the stage, for satellites running the command themselves.
Limit g_limit;

bool pre_commands(conf_handle* job) {
    std::string local, remote;
    bool done = false;
    if (!read_text(job, jcf::kPreLocalCommand, &local)) return fail("cannot read Local Command");
    if (!local.empty() && (!read_bool(job, jcf::kLocalPreExecuted, &done) || done)) {
        if (!done) return fail("cannot read Local pre executed");
        local.clear();
    }
    if (!read_text(job, jcf::kPreRemoteCommand, &remote)) return fail("cannot read Remote Command");
    if (!remote.empty() && (!read_bool(job, jcf::kRemotePreExecuted, &done) || done)) {
        if (!done) return fail("cannot read Remote pre executed");
        remote.clear();
    }
    if (local.empty() && remote.empty()) return true;
    Limit limit;
    if (!read_int(job, jcf::kPreCommandsTimeout, &limit.seconds))
        return fail("cannot read the time-out");
    limit.in_force = limit.seconds > 0;
    limit.start = time(nullptr);
    g_limit = limit;
    core_report_line("Starting pre replication commands\n");
    LocalCommand local_command;
    if (!local.empty() && !local_command.start(job, local)) return false;
    bool remote_ok = true;
    if (!remote.empty()) {
        core_report_text("Remote Command: '%s'\n", remote.c_str());
        remote_ok = get_remote_version(job) >= 2.002 ? remote_through_session(job, remote, limit)
                                                     : remote_through_agent(job, remote);
        if (remote_ok && (!write_bool(job, jcf::kRemotePreExecuted, true) || !cf_access(job)))
            return fail("cannot record the remote command");
    }
    if (!local.empty() && !local_command.wait(job, limit)) return false;
    if (!remote_ok) return false;
    if (!write_int(job, jcf::kPreCommandsTime, static_cast<int32_t>(time(nullptr))))
        return fail("cannot record the time");
    core_report_line("Finished pre replication commands\n");
    core_report_newline();
    return true;
}

// Appends lines of one file to another.
void append_file(const std::string& from, const std::string& to) {
    FILE* in = gf_noninheritfopen(from.c_str(), "r");
    if (!in) return;
    FILE* out = gf_noninheritfopen(to.c_str(), "a+");
    if (!out) {
        fclose(in);
        return;
    }
    char buffer[8192];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) fwrite(buffer, 1, n, out);
    fclose(out);
    fclose(in);
}

}  // namespace

}  // namespace jobengine

extern "C" {

int core_pre_commands(conf_handle* job) {
    return jobengine::pre_commands(job) ? 1 : 0;
}

int cs_execute_remote_pre_command(conf_handle* job, const char* command) {
    std::string parameter, remote_dir;
    if (!jobengine::read_text(job, jcf::kPreRemoteParameter, &parameter) ||
        !jobengine::read_text(job, jcf::kRemoteDir, &remote_dir))
        return 0;
    if (!parameter.empty()) core_report_text("Remote Parameters: '%s'\n", parameter.c_str());
    const char* separator = get_remote_dir_separator(job);
    std::string remote_log = remote_dir + (separator ? separator : "/") + "remote_pre_cmd.log";
    std::string local_log = jobengine::in_job_dir("pre_remote_commands.log");
    nodelink_session* session = get_session(job);
    if (!session) return 0;
    const char* parameters = parameter.empty() ? nullptr : parameter.c_str();
    double version = get_remote_version(job);
    const jobengine::Limit& limit = jobengine::g_limit;
    if (version >= 2.023) {
        api_env_var* variables = nullptr;
        int count = 0;
        if (!get_environment_vars(job, &variables, &count, 0)) {
            core_report_line(
                "Error in retrieving environment variables for executing remote pre replication "
                "command:\n");
            core_report_text("<%s>\n", jobengine::error_text().c_str());
            return 0;
        }
        int ok = nodelink_execute_general(session, command, parameters,
                                          reinterpret_cast<const nodelink_env_var*>(variables),
                                          count, 1, remote_log.c_str(), local_log.c_str(), 1,
                                          nullptr, nullptr, 0, limit.in_force ? limit.seconds : 0);
        free_env_vars_list(&variables, count);
        return ok;
    }
    if (!limit.in_force)
        return nodelink_execute(session, command, parameters, 1, remote_log.c_str(),
                                local_log.c_str());
    int timeout = limit.seconds;
    std::string command_text = command, parameter_text = parameter, empty;
    return nodelink_run_internal_function(
        session, jobengine::kRunInternal6, NODELINK_PARAM_STRING, command_text.data(), 0,
        NODELINK_PARAM_STRING, parameter_text.data(), 0, NODELINK_PARAM_STRING, remote_log.data(),
        0, NODELINK_PARAM_STRING, empty.data(), 0, NODELINK_PARAM_STRING, empty.data(), 0,
        NODELINK_PARAM_INT, &timeout, 0, NODELINK_PARAM_STRING, local_log.data(), 0);
}

int build_remote_pre_command_line(conf_handle* job, const char* command, char** text) {
    if (!command || !text) return 0;
    std::string node, parameter, remote_dir_controller;
    if (!jobengine::read_text(job, jcf::kRemoteNode, &node) ||
        !jobengine::read_text(job, jcf::kPreRemoteParameter, &parameter) ||
        !jobengine::read_text(job, jcf::kRemoteDirInControllerFormat, &remote_dir_controller))
        return 0;
    if (!is_valid_host_name(node.c_str())) {
        err_set_error(ERR_GEN_GENERAL, "the satellite's name is not a host name");
        return 0;
    }
    std::string converted = command;
    bool local_unix = is_local_unix(job), remote_unix = is_remote_unix(job);
    if (local_unix != remote_unix) {
        char* other =
            local_unix ? std_convert_nt_to_unix(command) : std_convert_unix_to_nt(command);
        if (other) {
            converted = other;
            cv_free(&other);
        }
    }
    std::string line = " -execute_only=" + node + " -log_format=full -remote_sync";
    line += " -remote_command=\"" + std::string(str_re_escape(converted.c_str())) + "\"";
    if (!parameter.empty()) {
        core_report_text("Remote Parameters: '%s'\n", parameter.c_str());
        line += " -remote_param=\"" + std::string(str_re_escape(parameter.c_str())) + "\"";
    }
    std::string remote_log = jobengine::join_path(remote_dir_controller, "remote_pre_cmd.log");
    line += " -remote_log_file=\"" + std::string(str_re_escape(remote_log.c_str())) + "\"";
    std::string agent_log = jobengine::in_job_dir("pre_cmd.log");
    jobengine::ops().set_log_file_qualifier(agent_log.c_str());
    add_to_cleanup_list(agent_log.c_str(), get_local_cleanup_file_name());
    jobengine::ops().set_context_file_qualifier(nullptr);
    *text = strdup(line.c_str());
    return *text ? 1 : 0;
}

int attempt_remote_log_download(conf_handle* job) {
    std::string remote_dir;
    if (!jobengine::read_text(job, jcf::kRemoteDirInControllerFormat, &remote_dir)) return 0;
    std::string remote = jobengine::join_path(remote_dir, "remote_pre_cmd.log");
    std::string local = jobengine::in_job_dir("pre_remote_commands.log");
    std::string temp = local + "_tmp";
    int ok = 0;
    if (get_remote_version(job) < 2.002) {
        ok = jobengine::ops().download_file(job, remote.c_str(), temp.c_str(), 0);
    } else if (nodelink_session* session = get_session(job)) {
        ok = nodelink_get_file_in_place(session, remote.c_str(), temp.c_str(), 0);
    }
    if (ok && gf_file_exist_no_error(temp.c_str()))
        ok = gf_rename_plain_file(temp.c_str(), local.c_str());
    return ok;
}

void fix_command_logs(const char* command) {
    if (!command || !*command) return;
    std::string local = jobengine::in_job_dir("pre_remote_commands.log");
    if (gf_file_exist_no_error(local.c_str())) {
        char size[32] = {};
        if (!gf_get_plain_file_size(local.c_str(), size)) return;
        if (std::string(size) != "0") return;
    }
    jobengine::append_file(jobengine::in_job_dir("remote_pre_cmd.log"), local);
}

}  // extern "C"
