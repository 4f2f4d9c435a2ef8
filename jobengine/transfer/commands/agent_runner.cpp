// Transfer agent runs: one command waited for, one stream started, or one
// stream's recovery started. The agent gets its settings in its environment
// and its secrets (the command line, which carries the satellite's
// password, and the host's client keys) through an inherited pipe; its
// result file, lists and output stay in the local job directory.
#include <keytables.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/fd.h"
#include "platform/key_agent.h"
#include "platform/path_open.h"
#include "platform/secret_pipe.h"
#include "run/cf_fields.h"
#include "run/job_context.h"
#include "run/job_keys.h"
#include "transfer/transfer.h"

namespace jobengine::transfer {

std::string local_file(const std::string& name) {
    return join_path(get_local_job_dir(), name);
}

// The number keeps the files of parallel streams apart in one directory: stream 2 and "ga.log"
// give "2_ga.log" there, while execute_zlane_command uses the plain "ga.log".
std::string stream_file(int stream, const std::string& name) {
    return local_file(std::to_string(stream) + "_" + name);
}

// Callers list a file before the agent starts, so that it is already on the list if the run fails
// halfway.
bool add_cleanup(const std::string& path) {
    return add_to_cleanup_list(path.c_str(), get_local_cleanup_file_name()) != 0;
}

// Returns a handle that the caller must free with conf_free_handle, or null on failure. The key
// table has to be set before the file is read, because it tells the reader which keys to expect.
conf_handle* read_result_file(const std::string& path) {
    conf_handle* result = nullptr;
    if (conf_allocate_handle(&result) && conf_set_lock_use_on_handle(result, 1) &&
        conf_set_table(result, keytables_get_trans_cf_table(),
                       keytables_get_trans_cf_keys_number()) &&
        conf_read_file_to_handle(result, path.c_str()))
        return result;
    // A handle that was allocated before a later step failed is released here, so a null result
    // leaves the caller nothing to free.
    if (result) conf_free_handle(&result);
    return nullptr;
}

namespace {

// Stream and recovery runs go through start_async and are left running; a synchronous run is
// waited for in execute_zlane_command. Recovery differs from stream in how its command line is
// assembled and in setting no log file qualifier.
enum class Run { synchronous, stream, recovery };

// With a debug prefix the value is printed in full, so the command line must not be passed through
// here. A null prefix adds the variable without printing it.
bool add_variable(GAhandle handle, const char* name, const std::string& value,
                  const char* debug_prefix) {
    if (debug_prefix)
        core_debug_printf("%s : setting %s <%s>\n", debug_prefix, name, value.c_str());
    return api_add_env_var_to_handle(handle, name, value.c_str()) != 0;
}

// The command line, kept for the start: it carries the password and is
// wiped as soon as the agent has it.
struct Command {
    // A copy of its own, so that the shared command buffer can be dropped before the agent is
    // started.
    std::string text;
    ~Command() { explicit_bzero(text.data(), text.size()); }
};

// Tells the agent where to write its two lists. A job with one stream uses the plain names; with
// three streams, stream 2 gets "2_zlane_ack.rpl" and "2_zlane_nack.rpl". Whoever reads the lists
// has to apply the same naming rule.
bool pass_ack_nack_lists(GAhandle handle, int stream, int streams) {
    core_debug_printf("--> pass_zlane_ack_nack_fn\n");
    std::string ack =
        streams == 1 ? local_file("zlane_ack.rpl") : stream_file(stream, "zlane_ack.rpl");
    std::string nack =
        streams == 1 ? local_file("zlane_nack.rpl") : stream_file(stream, "zlane_nack.rpl");
    bool ok = add_cleanup(ack) && add_cleanup(nack) &&
              add_variable(handle, "ZLANE_ACK_FILE", ack, nullptr) &&
              add_variable(handle, "ZLANE_NACK_FILE", nack, nullptr);
    core_debug_printf("<-- pass_zlane_ack_nack_fn\n");
    return ok;
}

// The agent's environment in its fixed order.
bool add_environment(conf_handle* job, GAhandle handle, Run run, int stream, int streams,
                     const std::string& result_file, const std::string& log_path,
                     const char* prefix, Command* command) {
    // The result file named here is the one the caller reads back later, so both must use the same
    // path.
    if (!add_variable(handle, "VANTORIX_ISSUER_PID", std::to_string(getpid()), prefix) ||
        !add_variable(handle, "VANTORIX_CONFIG_FILE", result_file, prefix))
        return false;
    if (run == Run::stream && !add_cleanup(result_file)) return false;
    // This has to come before the command is assembled: create_zlane_command copies the log file
    // qualifier onto the line, and a later change would not reach the agent.
    if (run == Run::stream) set_log_file_qualifier(log_path.c_str());
    // A stream or synchronous run gets all the qualifier groups that are switched on. Recovery
    // takes the stored command as it stands and adds just the context file qualifier.
    bool assembled = run == Run::recovery ? create_zlane_command_for_recovery() != 0
                                          : create_zlane_command() != 0;
    if (!assembled) return false;
    // The pointer cannot be null here, as both assembling calls fail when no command is stored.
    // The text must be copied before the buffer is dropped below.
    command->text = get_zlane_command();
    if (!add_variable(handle, "CV_HOME_DIR", get_local_job_dir(), prefix)) return false;
    if (is_user_mode() && !add_variable(handle, "ZLANE_MODE", get_local_job_dir(), prefix))
        return false;
    // The line now holds its qualifiers, and assembling it again would append them twice. Dropping
    // it makes the next start need a new set_zlane_command; execute_zlane_command does its own
    // drop after the run.
    if (run != Run::synchronous) drop_command_buffer();
    if (monitor_switch() && !add_variable(handle, "VANTORIX_MONITOR_TRANSFER", "TRUE", prefix))
        return false;
    if (run != Run::synchronous && !pass_ack_nack_lists(handle, stream, streams)) return false;
    // The wide-area engine names the job's partial copies with its tag.
    if (std::string tag = job_partial_tag(job);
        !tag.empty() && !add_variable(handle, "VANTORIX_PARTIAL_TAG", tag, prefix))
        return false;
    // The trace file is passed for jobs with debugging on. A job whose debug field cannot be read
    // is not started.
    bool debug = false;
    if (!read_bool(job, jcf::kDebug, &debug)) {
        core_debug_printf("%s : failed in config file operation. should exit...\n", prefix);
        return false;
    }
    if (!debug) return true;
    // Unlike the ack and nack lists, the trace of a stream or recovery carries the stream number
    // even when there is one stream: stream 1 writes "1_vantorix_zl_trace.log".
    std::string trace = run == Run::synchronous ? local_file("vantorix_zl_trace.log")
                                                : stream_file(stream, "vantorix_zl_trace.log");
    // The trace of a synchronous run is not put on the cleanup list here.
    if (run != Run::synchronous && !add_cleanup(trace)) return false;
    return add_variable(handle, "VANTORIX_TRANSFER_TRACE", trace, prefix);
}

// Returns 1 once the agent is started, which says nothing about how the transfer ends. The handle
// stays the caller's on success and on failure: it is neither freed nor checked here.
int start_async(conf_handle* job, GAhandle handle, Run run, int stream, int streams,
                const std::string& result_file, const std::string& log_path) {
    const char* prefix =
        run == Run::recovery ? "execute_zlane_recover_command" : "execute_zlane_stream_command";
    // Lives until this function returns. That is long enough, because run_image fills the pipe
    // from it before it starts the image.
    Command command;
    if (!add_environment(job, handle, run, stream, streams, result_file, log_path, prefix,
                         &command))
        return 0;
    if (!keytables_get_vx_transfer_image_name()) return 0;
    std::string output = stream_file(stream, "ga.log");
    if (!api_set_log_filename(handle, output.c_str(), 1) || !add_cleanup(output)) return 0;
    return run_image(handle, keytables_get_vx_transfer_image_name(), false,
                     "core_prepare_and_run_user_async_image", &command.text)
               ? 1
               : 0;
}

}  // namespace

// Runs the handle's image in the job directory under the job's kill list;
// waited for, or left to run. Its secret (the command line when given)
// goes through a pipe it inherits under the number VX_JOB_SECRETS_FD
// names; the stage's key agent, which signs its handshakes with the host's
// client keys, under the number VX_JOB_KEY_AGENT_FD names, when the image
// is closed to the job's account.
bool run_image(GAhandle handle, const char* image, bool wait, const char* prefix,
               const std::string* command) {
    // Each failing step goes through this, so the log names the step and the caller gets false.
    // The error text is taken at once, before another call can replace it.
    auto failed = [prefix](const char* step) {
        core_debug_printf("%s : Error in %s <%s>\n", prefix, step, error_text().c_str());
        return false;
    };
    // The handle outlives this call, since execute_zlane_command still checks and frees it, but
    // the descriptor numbers are meant for this one start. Each flag records that its parameter
    // was set, so every way out removes just those.
    struct ForgetDescriptors {
        GAhandle handle;
        bool secrets = false;
        bool agent = false;
        bool program = false;
        ~ForgetDescriptors() {
            if (secrets) api_remove_param(handle, API_PAR_INHERIT_FD);
            if (agent) api_remove_param(handle, API_PAR_INHERIT_FD_2);
            if (program) api_remove_param(handle, API_PAR_IMAGE_FD);
        }
    } forget{handle};
    vx::platform::SecretPipe secrets;
    if (command) secrets.add("command", *command);
    // Without a command there is nothing to hand over, and the image starts with neither the pipe
    // nor its variable.
    if (!secrets.empty()) {
        // The pipe is filled before the image is started, so the agent can read its command line
        // without waiting for this process.
        if (!secrets.fill()) {
            err_set_system_error(0);
            return failed("handing the secrets");
        }
        // The flag is set before the variable is added, so a failure of the second step still
        // takes the descriptor off the handle.
        forget.secrets = api_set_int_param(handle, API_PAR_INHERIT_FD, secrets.read_end());
        if (!forget.secrets ||
            !api_add_env_var_to_handle(handle, "VX_JOB_SECRETS_FD",
                                       std::to_string(secrets.read_end()).c_str()))
            return failed("api_set_int_param");
    }
    // Only a program closed to the job's account takes the agent's socket:
    // one the account may read would be open to it from its exec on. It is
    // named absolutely and opened once: the file checked is the file run.
    vx::platform::UniqueFd program;
    // A negative number means that the stage has no key agent; the image then runs without one and
    // its program is not opened here.
    int agent = cve_key_agent_descriptor();
    if (agent >= 0 && image != nullptr) program.reset(vx::platform::open_closed_program(image));
    // A program that does not qualify is not an error: the reason goes to the log and the run
    // continues without the key agent.
    if (agent >= 0 && !program.valid()) {
        core_debug_printf(
            "%s: no key agent for <%s>: %s\n", prefix, image != nullptr ? image : "",
            errno == EACCES ? "other accounts may read the program" : std::strerror(errno));
    } else if (agent >= 0) {
        // The number is given twice, as a parameter so that the descriptor is inherited and as a
        // variable so that the program can find it.
        forget.agent = api_set_int_param(handle, API_PAR_INHERIT_FD_2, agent);
        if (!forget.agent || !api_add_env_var_to_handle(handle, vx::platform::key_agent::kVariable,
                                                        std::to_string(agent).c_str()))
            return failed("api_set_int_param");
        forget.program = api_set_int_param(handle, API_PAR_IMAGE_FD, program.get());
        if (!forget.program) return failed("api_set_int_param");
    }
    if (!api_set_context(handle, nullptr, wait ? nullptr : get_local_job_dir()))
        return failed(wait ? "api_context" : "api_set_context");
    core_debug_printf("%s: vantorix_transfer_name <%s>\n", prefix, image ? image : "");
    if (!image || !api_set_user_image_name(handle, image)) return failed("api_set_user_image_name");
    // Mode 0 goes with a waited run and mode 1 with one left running.
    if (!api_set_user_image_mode(handle, wait ? 0 : 1)) return failed("api_set_user_image_mode");
    // Like the image name and mode, the kill list has to be set before the start, so that the
    // agent belongs to it from its first moment.
    if (!api_set_kill_list_ind(handle, get_local_job_dir(), 1))
        return failed("api_set_kill_list_ind");
    // True means that the image could be run. How a waited run ended is learned from
    // api_check_user_image, which execute_zlane_command calls next.
    if (!api_run_user_image(handle)) return failed("api_run_user_image");
    return true;
}

}  // namespace jobengine::transfer

using namespace jobengine;
using namespace jobengine::transfer;

// Merges an agent's result file into the job. The message and exit code replace the job's, while
// counts add up: 10 files copied in the job and 5 in the file make 15. An unreadable file returns
// 0 before the job is touched. All numbers are read before the first count is written, so a failed
// read leaves the job's counts as they were, though the message is already replaced.
extern "C" int read_back_conf_file(conf_handle* job, const char* path) {
    conf_handle* result = read_result_file(path);
    if (!result) {
        core_debug_printf("read_back_conf_file : error reading file \n");
        return 0;
    }
    std::string message;
    int32_t copied = 0, failed = 0, exit_code = 0, job_copied = 0, job_failed = 0;
    bool has_message = read_lines_as_text(result, jcf::kLastMSG, &message);
    core_debug_printf(has_message ? "read_back_conf_file : got ml field\n"
                                  : "read_back_conf_file : error getting ml field \n");
    core_debug_printf("read_back_conf_file : RPL_ZEPHLANE_MSG is <%s> after transfer\n",
                      message.c_str());
    // Counts are added: one run may take several commands.
    bool ok = conf_set_ml_string_field_by_const_as_string(job, jcf::kLastMSG, message.c_str(), 0) &&
              read_int(result, jcf::kFilesCopied, &copied) &&
              read_int(result, jcf::kFilesFailed, &failed) &&
              read_int(result, jcf::kExitCode, &exit_code) &&
              read_int(job, jcf::kFilesCopied, &job_copied) &&
              read_int(job, jcf::kFilesFailed, &job_failed) &&
              write_int(job, jcf::kFilesCopied, job_copied + copied) &&
              write_int(job, jcf::kFilesFailed, job_failed + failed) &&
              write_int(job, jcf::kExitCode, exit_code);
    // Freed before the outcome is tested, so that both returns below release it.
    conf_free_handle(&result);
    if (!ok) {
        core_debug_printf(
            "read_back_conf_file : failed in config file operation. should exit...\n");
        return 0;
    }
    core_debug_printf("read_back_conf_file : exit with success \n");
    return 1;
}

// Returns 1 when the agent itself ended well. The result file supplies the message, counts and
// exit code for the job but does not decide the return value.
extern "C" int execute_zlane_command(conf_handle* job, const char* result_name) {
    const char* prefix = "execute_zlane_command";
    GAhandle handle = 0;
    if (!api_allocate_handle(&handle, 10)) {
        core_debug_printf("execute_zlane_command : Error in api_allocate_handle <%s>\n",
                          error_text().c_str());
        return 0;
    }
    std::string result_file = local_file(result_name ? result_name : "transfer.cf");
    // A result file of an earlier command would be read back as this one's.
    unlink(result_file.c_str());
    Command command;
    // The steps stop at the first failure, and run_image comes last, so nothing is started with an
    // incomplete environment.
    bool started =
        add_environment(job, handle, Run::synchronous, 0, 1, result_file, "", prefix, &command) &&
        keytables_get_vx_transfer_image_name() &&
        api_set_log_filename(handle, local_file("ga.log").c_str(), 1) &&
        add_cleanup(local_file("ga.log")) &&
        run_image(handle, keytables_get_vx_transfer_image_name(), true,
                  "core_prepare_and_run_user_image", &command.text);
    // Done whether or not the start worked, so that no finished line is left for a later command
    // to append to.
    drop_command_buffer();
    if (!started) {
        api_free_handle(handle);
        return 0;
    }
    bool success = api_check_user_image(handle) != 0;
    // Without a result file the agent left no message, so the system's error text becomes the
    // job's. It survives the next call, which returns early when it cannot read the file. The text
    // is taken before the handle is freed.
    if (!success && !gf_file_exist_no_error(result_file.c_str()))
        conf_set_ml_string_field_by_const_as_string(job, jcf::kLastMSG, error_text().c_str(), 0);
    read_back_conf_file(job, result_file.c_str());
    core_debug_printf("execute_zlane_command : after zlane termination. status is <%d>\n",
                      success ? 1 : 0);
    api_free_handle(handle);
    if (success) {
        core_debug_printf("execute_zlane_command : zlane - completed with success\n");
        return 1;
    }
    // The job now holds either the agent's own message or the error text stored above.
    std::string message;
    read_lines_as_text(job, jcf::kLastMSG, &message);
    core_debug_printf("execute_zlane_command : error in api_check_user_image <%s>\n",
                      message.c_str());
    return 0;
}

// The result file is the numbered "job.cf", for example "2_job.cf" for stream 2, and goes on the
// cleanup list.
extern "C" int execute_zlane_stream_command(conf_handle* job, GAhandle handle, int stream,
                                            const char* log_path, int streams) {
    return start_async(job, handle, Run::stream, stream, streams, stream_file(stream, "job.cf"),
                       log_path ? log_path : "");
}

extern "C" int execute_zlane_recover_command(conf_handle* job, GAhandle handle, int stream,
                                             const char* stream_cf, int streams) {
    core_debug_printf("zlane_interface : in execute_zlane_recover_command\n");
    // A given path is used as it is, without adding the job directory. With null the recovery
    // reports into the same file name that the stream run used.
    return start_async(job, handle, Run::recovery, stream, streams,
                       stream_cf ? stream_cf : stream_file(stream, "job.cf"), "");
}
