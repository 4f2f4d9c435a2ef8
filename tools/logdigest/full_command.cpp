// logdigestfull: the full file-list command.
#include <cstdlib>
#include <string>
#include <vector>

#include "actions.h"
#include "baselib/path_names.h"
#include "command_common.h"
#include "file_list.h"
#include "file_template.h"
#include "logdigest.h"
#include "text.h"

namespace logdigest {

namespace {

constexpr const char kUnknown[] = "Unknown_Param";
constexpr const char kPrefix[] = "Failed in File List exit command - ";

struct FullRun {
    std::string working_dir;
    std::string job_id;
    std::string computer;
    Trace trace;
    std::string output_dir;
    std::string action;
    std::string template_file;
    std::vector<std::string> recipients;
    std::string list_path;
};

// A folder of this host: only trailing "/" go ("out\" is its own folder).
std::string without_trailing_separators(const std::string& dir) {
    return vx::names::tidy_root(dir, vx::names::Form::kUnix);
}

FileTemplate load_template(const std::string& path) {
    FILE* stream = fopen(path.c_str(), "re");
    if (!stream) return FileTemplate();  // the default body
    FileTemplate form = read_template(stream);
    fclose(stream);
    return form;
}

// Steps 4 to 6: the transfer logs into the list. 0 or the failure status.
int write_list(FullRun* run, FILE* list, bool* wrote) {
    std::vector<std::string> logs = transfer_logs(run->working_dir);
    FileTemplate form = load_template(run->template_file);
    ListOptions options;
    options.shell_quoted = run->action == "execute";
    options.computer = run->computer;
    const char* job_name = getenv("VX_JOB_NAME");
    if (!logs.empty() && !job_name) {
        fail(run->working_dir, 12,
             "exit command failed : environment variable SCHED_ENV_JOB_NAME is missing <" +
                 logs.front() + ">");
        return 12;
    }
    if (job_name && *job_name) options.job_name = job_name;
    ListWriter writer(list, form, options);
    for (const std::string& log : logs) {
        if (!writer.add_log(log)) {
            fail(run->working_dir, 12, "exit command failed : " + open_error(log));
            return 12;
        }
    }
    writer.finish();
    *wrote = writer.wrote_anything();
    return 0;
}

int act(FullRun* run, bool wrote) {
    if (run->action == "email") {
        if (run->recipients.empty())
            return fail(run->working_dir, 14,
                        std::string(kPrefix) + "not enough mail configuration parameters were set");
        const char* job_name = getenv("VX_JOB_NAME");
        for (const std::string& recipient : run->recipients) {
            MailRequest request{run->working_dir, run->list_path, recipient, true,
                                job_name ? job_name : ""};
            if (!job_name || !mail_list(request, &run->trace))
                return fail(run->working_dir, 15,
                            "Failed in File List exit command: failed to send email");
        }
    } else if (run->action == "execute") {
        if (wrote && !execute_list(run->list_path, run->working_dir))
            return fail(run->working_dir, 17,
                        "Failed in File List exit command: failed to execute file");
    } else if (run->action != "none") {
        return fail(run->working_dir, 18, "Failed in File List exit command: unknown action type");
    }
    return succeed(run->working_dir, 0);
}

int run_full(int argc, char** argv) {
    FullRun run;
    vxtools::get_env("VX_JOB_WORKING_DIR", &run.working_dir);
    start_command();
    std::string failure;
    if (!start_trace(run.working_dir, &run.trace, &failure))
        return fail(run.working_dir, 1, failure);
    for (int i = 0; i < argc; ++i) run.trace.line("argv[%d] %s\n", i, argv[i]);
    if (!computer_name(&run.computer))
        return fail(run.working_dir, 1, "Failed to get computer / node name");
    if (!vxtools::get_env("VX_JOB_UNIQUE_ID", &run.job_id))
        return fail(run.working_dir, 0, "Failed to get Job Id");
    if (argc < 4)
        return fail(
            run.working_dir, 2,
            std::string(kPrefix) + "Not enough parameters were set for file list extraction");
    run.output_dir =
        std::string(argv[1]) == kUnknown ? run.working_dir : without_trailing_separators(argv[1]);
    run.action = argv[2];
    if (run.action == kUnknown)
        return fail(run.working_dir, 6, std::string(kPrefix) + "Unknown Action Type was set");
    run.template_file = argv[3];
    for (int i = 4; i < argc; ++i) run.recipients.push_back(argv[i]);
    bool execute = run.action == "execute";
    run.list_path =
        vxtools::join_path(run.output_dir, "transfer_" + run.job_id + (execute ? ".bat" : ".log"));
    FILE* list = open_list_file(run.list_path, execute ? 0700 : 0600);
    if (!list) return fail(run.working_dir, 7, std::string(kPrefix) + open_error(run.list_path));
    if (run.template_file == kUnknown) {
        fclose(list);
        return fail(run.working_dir, 11, std::string(kPrefix) + "Unknown Template File was set");
    }
    bool wrote = false;
    int status = write_list(&run, list, &wrote);
    fclose(list);
    return status != 0 ? status : act(&run, wrote);
}

}  // namespace

}  // namespace logdigest

extern "C" int logdigestfull_main(int argc, char** argv) {
    return logdigest::run_full(argc, argv);
}
