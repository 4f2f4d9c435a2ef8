#include "mail_message.h"

#include <cstring>

#include "text.h"

namespace notifier {

namespace {

enum : int32_t {
    kHostName = 2,
    kFrom = 4,
    kTo = 5,
    kSubject = 6,
    kAttachments = 7,
    kAuthenticate = 10,
    kAuthUser = 11,
    kAuthPass = 12,
};

constexpr size_t kSubjectMax = 511;

bool fail(const char* text) {
    err_set_error(ERR_GEN_GENERAL, text);
    return false;
}

// A line break in an address, the subject or the user would start a header
// or an SMTP command of its own.
bool refuse_line_breaks(const std::string& value, const char* field) {
    if (!vxtools::has_line_break(value)) return true;
    std::string text = std::string("notifier/field (") + field + ") holds a line break";
    return fail(text.c_str());
}

bool read_host(conf_handle* mail, MailMessage* message) {
    char* host = nullptr;
    if (!conf_get_string_field_by_const(mail, kHostName, &host))
        return fail("mail_client_read_config: failed to get host name from user config");
    if (!host || !*host) return fail("mail_client_read_config: field Host Name is NULL");
    message->host = host;
    return refuse_line_breaks(message->host, "SMTP Host Name");
}

bool read_from(conf_handle* mail, MailMessage* message) {
    char* from = nullptr;
    if (!conf_get_string_field_by_const(mail, kFrom, &from)) {
        new_dbg_str(kDebug, "notifier/failed to get From from config file <%s>\n",
                    err_get_error_msg());
        return false;
    }
    if (!from || !*from) return fail("notifier/missing data from config file (From)");
    message->sender = bracketed(from);
    return refuse_line_breaks(message->sender, "From");
}

bool read_to(conf_handle* mail, MailMessage* message) {
    char** lines = nullptr;
    if (!conf_get_ml_string_field_by_const(mail, kTo, &lines)) {
        new_dbg_str(kDebug, "notifier/failed to get To from config file <%s>\n",
                    err_get_error_msg());
        return false;
    }
    if (!lines || !lines[0] || !*lines[0])
        return fail("notifier/missing data from config file (To)");
    std::string recipients;
    for (char** line = lines; *line; ++line) {
        if (!**line) continue;  // an empty line names nobody
        if (!refuse_line_breaks(*line, "To")) return false;
        if (!recipients.empty()) recipients += ',';
        recipients += bracketed(*line);
    }
    message->recipients = recipients;
    return true;
}

bool read_subject(conf_handle* mail, MailMessage* message) {
    char* subject = nullptr;
    if (!conf_get_string_field_by_const(mail, kSubject, &subject)) {
        new_dbg_str(kDebug, "notifier/failed to get subject field from config file <%s>\n",
                    err_get_error_msg());
        return false;
    }
    if (!subject) return true;
    message->has_subject = true;
    message->subject =
        substitute_subject(subject, getenv("VX_JOB_UNIQUE_ID"), getenv("VX_JOB_COMPLETION_STATUS"));
    new_dbg_str(kDebug, "new subject is <%s>\n", message->subject.c_str());
    return refuse_line_breaks(message->subject, "MIME Subject");
}

// A file that does not exist is passed over: the message goes without it.
void add_attachment(const std::string& line, const std::string& working_dir, MailMessage* message) {
    std::string path;
    if (line[0] == '/')
        path = line;
    else if (!working_dir.empty())
        path = vxtools::join_path(working_dir, line);
    if (!path.empty() && gf_file_exist_no_error(path.c_str()) && gf_is_dir(path.c_str()) == 0) {
        message->attachments.push_back(path);
        return;
    }
    new_dbg_str(kDebug, "notifier/attachment file <%s> does not exist\n", line.c_str());
    err_add_error(ERR_GEN_GENERAL, "notifier/attachment file does not exist");
}

bool read_attachments(conf_handle* mail, const std::string& working_dir, MailMessage* message) {
    char** lines = nullptr;
    if (!conf_get_ml_string_field_by_const(mail, kAttachments, &lines)) {
        new_dbg_str(kDebug, "notifier/failed to get the attachments field from config file <%s>\n",
                    err_get_error_msg());
        return false;
    }
    if (!lines || !lines[0] || !*lines[0]) return true;
    for (char** line = lines; *line; ++line)
        if (**line) add_attachment(*line, working_dir, message);
    return true;
}

bool read_authentication(conf_handle* mail, MailMessage* message) {
    int32_t authenticate = 0;
    if (!conf_get_bool_field_by_const(mail, kAuthenticate, &authenticate))
        return fail("cv_send_mail: failed to get authenticate from user config");
    message->authenticate = authenticate != 0;
    if (!message->authenticate) return true;
    char* user = nullptr;
    char* password = nullptr;
    if (!conf_get_string_field_by_const(mail, kAuthUser, &user) ||
        !conf_get_string_field_by_const(mail, kAuthPass, &password))
        return false;
    message->user = user ? user : "";
    message->password = password ? password : "";
    return refuse_line_breaks(message->user, "Auth User");
}

}  // namespace

MailMessage::~MailMessage() {
    explicit_bzero(password.data(), password.size());
}

std::string bracketed(const std::string& address) {
    return !address.empty() && address[0] == '<' ? address : "<" + address + ">";
}

std::string substitute_subject(const std::string& subject, const char* job_id, const char* status) {
    std::string text = subject;
    size_t id_at = text.find("$job_id");
    if (id_at != std::string::npos && job_id) {
        new_dbg_str(kDebug, "SCHED_JOB_ID is <%s>\n", job_id);
        text.replace(id_at, strlen("$job_id"), job_id);
        size_t status_at = text.find("$status", id_at + strlen(job_id));
        if (status_at != std::string::npos && status) {
            new_dbg_str(kDebug, "SCHED_JOB_COMPLETION_STATUS is <%s>\n", status);
            text.replace(status_at, strlen("$status"), status);
        }
    }
    if (text.size() > kSubjectMax) text.resize(kSubjectMax);
    return text;
}

bool read_mail_fields(conf_handle* mail, const std::string& working_dir, MailMessage* message) {
    new_dbg_str(kDebug, "-> css4_send_mail\n");
    new_dbg_str(kDebug, "mail_client_read_config\n");
    return read_host(mail, message) && read_from(mail, message) && read_to(mail, message) &&
           read_subject(mail, message) && read_attachments(mail, working_dir, message) &&
           read_authentication(mail, message);
}

}  // namespace notifier
