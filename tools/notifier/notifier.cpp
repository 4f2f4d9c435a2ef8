// The e-mail sender's run: start-up, reading the mail configuration,
// sending, and the outcome in exit_info.
#include "notifier.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "exit_info.h"
#include "keytables.h"
#include "mail_message.h"
#include "smtp_send.h"
#include "text.h"

namespace notifier {

namespace {

constexpr const char kConnectFailed[] = "Failed to connect to SMTP server";
constexpr const char kSendFailed[] = "Failed to send email";

struct Run {
    bool has_working_dir = false;
    std::string working_dir;
    conf_handle* mail = nullptr;
    SmtpSettings smtp;
    FILE* debug_log = nullptr;

    ~Run() {
        if (mail) conf_free_handle(&mail);
        if (debug_log) {
            dbg_set_debug_output(nullptr);
            fclose(debug_log);
        }
    }
};

// Exit Code 1 with no message after a sent message; 0 and the text (also on
// standard output) after a failure. Without a working directory nothing is
// written.
int report(const Run& run, int code, const std::string& message) {
    if (run.has_working_dir) {
        new_dbg_str(kDebug, "writing file %s, exit_code=%d, exit_msg=%s\n",
                    vxtools::join_path(run.working_dir, "exit_info").c_str(), code,
                    message.c_str());
        vxtools_write_exit_info(run.working_dir.c_str(), code, message.c_str());
    }
    if (code == 0) printf("%s\n", message.c_str());
    return code;
}

// The controller's program directory may hold "trace": its first line is the
// debug mask, and the output goes to mail_client_debug.log beside it.
void start_debugging(Run* run) {
    dbg_init_debug("NOTIFIER");
    const char* bin_dir = keytables_get_controller_bin_dir();
    if (!bin_dir) return;
    std::string trace = vxtools::join_path(bin_dir, "trace");
    FILE* trace_file = fopen(trace.c_str(), "re");
    if (!trace_file) return;
    char line[20] = "";
    if (!fgets(line, sizeof line, trace_file)) line[0] = '\0';
    fclose(trace_file);
    std::string log = vxtools::join_path(bin_dir, "mail_client_debug.log");
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    run->debug_log = fdopen(fd, "w");
    if (!run->debug_log) {
        close(fd);
        return;
    }
    dbg_set_debug_output(run->debug_log);
    std::string mask = line;
    while (!mask.empty() && (mask.back() == '\n' || mask.back() == '\r')) mask.pop_back();
    dbg_set_debug_mask_string(strlen(line) > 3 ? mask.c_str() : "(all)");
}

bool fail_init(const char* step) {
    new_dbg_str(kDebug, "notifier/%s returned with error <%s>\n", step, err_get_error_msg());
    return false;
}

// A name beginning with "/" is taken as it is; any other lies in the job's
// working directory.
bool resolve_config_name(const Run& run, const char* name, std::string* path) {
    if (name[0] == '/') {
        *path = name;
        return true;
    }
    if (!run.has_working_dir) {
        err_set_error(ERR_GEN_GENERAL,
                      "notifier/missing environment variable (SCHED_JOB_WORKING_DIR)");
        return false;
    }
    *path = vxtools::join_path(run.working_dir, name);
    return true;
}

bool initialise(Run* run, const char* argument) {
    gf_init();
    if (!err_init()) new_dbg_str(kDebug, "failed to init error module\n");
    if (!run->has_working_dir)
        new_dbg_str(kDebug, "notifier/environment variable SCHED_JOB_WORKING_DIR missing\n");
    std::string path;
    if (!resolve_config_name(*run, argument, &path)) return false;
    if (!gf_file_exist(path.c_str())) {
        err_set_error(ERR_GEN_GENERAL, "notifier/configuration file does not exist");
        return false;
    }
    if (!cv_net_init()) return fail_init("cv_net_init");
    if (!conf_allocate_handle(&run->mail)) return fail_init("conf_allocate_handle");
    if (!conf_set_table(run->mail, get_MailConfigTable(), get_Num_MailConfigTable()))
        return fail_init("conf_set_table");
    if (!conf_read_file_to_handle(run->mail, path.c_str()))
        return fail_init("conf_read_file_to_handle");
    run->smtp.ca_file = vxtools::setting("MailCAFile", "");
    long timeout = strtol(vxtools::setting("MailTimeout", "120").c_str(), nullptr, 10);
    run->smtp.timeout_seconds = timeout > 0 ? timeout : 120;
    err_clear_error_stack();
    return true;
}

const char* shown(const std::string& text, bool present = true) {
    return present ? text.c_str() : "*NULL*";
}

void dump_message(const MailMessage& message) {
    std::string attachments;
    for (const std::string& file : message.attachments)
        attachments += (attachments.empty() ? "" : ";") + file;
    new_dbg_str(kDebug,
                "smtp server : <%s>\nsender : <%s>\nfrom : <%s>\nto : <%s>\nsubject : "
                "<%s>\nBody : <%s>\nAttachments : <%s>\nAuthenticate : <%s>\nUser : <%s>\nPass : "
                "<%s>\n",
                message.host.c_str(), message.sender.c_str(), message.sender.c_str(),
                message.recipients.c_str(), shown(message.subject, message.has_subject), "*NULL*",
                shown(attachments, !attachments.empty()), message.authenticate ? "TRUE" : "FALSE",
                shown(message.user, message.authenticate),
                message.authenticate ? "*PASSWORD*" : "*NULL*");
}

bool send(const Run& run, const MailMessage& message) {
    new_dbg_str(kDebug, "send_mail_with_see4c\n");
    dump_message(message);
    new_dbg_str(kDebug, "Connecting to SMTP server %s\n", message.host.c_str());
    SendResult result = send_message(message, run.smtp);
    if (result.sent) return true;
    const char* step = result.while_connecting ? kConnectFailed : kSendFailed;
    new_dbg_str(kDebug, "Error code: %d\n", result.code);
    new_dbg_str(kDebug, "%s : %s\n", step, result.text.c_str());
    std::string text = std::string(step) + " : " + result.text;
    err_set_error(ERR_GEN_GENERAL, text.c_str());
    return false;
}

int run_notifier(int argc, char** argv) {
    Run run;
    run.has_working_dir = vxtools::get_env("VX_JOB_WORKING_DIR", &run.working_dir);
    if (argc < 2)
        return report(run, 0,
                      "exit command failed : notifier/didn't get config file name as parameter");
    start_debugging(&run);
    if (!initialise(&run, argv[1]))
        return report(
            run, 0, std::string("mail_client initialization failed <") + err_get_error_msg() + ">");
    MailMessage message;
    bool sent = read_mail_fields(run.mail, run.working_dir, &message) && send(run, message);
    new_dbg_str(kDebug, "cv_send_mail(): cleaning\n");
    new_dbg_str(kDebug, "cv_send_mail_clean()\n");
    if (!sent) {
        new_dbg_str(kDebug, "error : \n%s\n", err_get_error_msg());
        return report(run, 0, std::string("Mail client failed \n") + err_get_error_msg());
    }
    new_dbg_str(kDebug, "end of main - return status 1\n");
    return report(run, 1, "");
}

}  // namespace

}  // namespace notifier

extern "C" int notifier_main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int status = notifier::run_notifier(argc, argv);
    curl_global_cleanup();
    return status;
}
