// logdigest: the simple file-list command, set up in the registry.
#include <cstdio>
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

constexpr const char kFailed[] = "exit command failed : ";

// The output directory: TempDirectory, else the system's temporary directory.
bool output_dir(std::string* dir) {
    if (!registry_text("TempDirectory", dir) && !vxtools::get_env("TMPDIR", dir)) *dir = P_tmpdir;
    *dir = vx::names::tidy_root(*dir, vx::names::Form::kUnix);  // a folder of this host
    return !dir->empty();
}

// The first line of TemplateFile, else the default body.
FileTemplate simple_template() {
    FileTemplate form;
    std::string path;
    if (!registry_text("TemplateFile", &path)) return form;
    FILE* stream = fopen(path.c_str(), "re");
    if (!stream) return form;
    vxtools::LineReader lines(stream);
    std::string_view line;
    if (lines.next(&line)) {
        form.has_body = true;
        form.body = std::string(line);
    }
    fclose(stream);
    return form;
}

int run_simple() {
    std::string working_dir, job_id, computer, failure, dir;
    vxtools::get_env("VX_JOB_WORKING_DIR", &working_dir);
    start_command();
    Trace trace;
    if (!start_trace(working_dir, &trace, &failure)) return fail(working_dir, 0, failure);
    if (!computer_name(&computer))
        return fail(working_dir, 0, std::string(kFailed) + "failed to get computer name");
    if (!vxtools::get_env("VX_JOB_UNIQUE_ID", &job_id))
        return fail(working_dir, 0,
                    std::string(kFailed) + "environment variable SCHED_JOB_ID is missing");
    if (!output_dir(&dir))
        return fail(working_dir, 2,
                    std::string(kFailed) + "unable to determine temporary files directory");
    std::string list_path = vxtools::join_path(dir, "transfer_" + job_id + ".log");
    FILE* list = open_list_file(list_path, 0600);
    if (!list) return fail(working_dir, 3, kFailed + open_error(list_path));
    std::vector<std::string> logs = transfer_logs(working_dir);
    FileTemplate form = simple_template();
    ListOptions options;
    options.full = false;
    options.computer = computer;
    ListWriter writer(list, form, options);
    for (const std::string& log : logs) {
        if (!writer.add_log(log)) {
            fclose(list);
            return fail(working_dir, 2, kFailed + open_error(log));
        }
    }
    fclose(list);
    std::string recipient;
    bool sent = false;
    if (!registry_text("MailRecepient", &recipient)) {
        printf("error getting registry key data from key %s\nname \"MailRecepient\"\n",
               "SOFTWARE\\Vantorix\\TransferLogExtractor");
    } else {
        sent = mail_list({working_dir, list_path, recipient, false, ""}, &trace);
    }
    if (logs.empty()) {
        // Nothing was transferred: the empty list went out as it could.
        trace.line("Mail was sent, returning 1\n");
        return succeed(working_dir, 1);
    }
    if (!sent) return fail(working_dir, 0, std::string(kFailed) + "failed to send mail");
    return succeed(working_dir, 1);
}

}  // namespace

}  // namespace logdigest

extern "C" int logdigest_main(int, char**) {
    return logdigest::run_simple();
}
