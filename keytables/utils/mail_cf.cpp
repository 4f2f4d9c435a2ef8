// The mail configuration file of a job's completion: the installation's
// mail defaults (vx_mail.cf) combined with the job's recipients and the
// logs its report kind asks for, read by the e-mail sender when the job
// ends.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"
#include "keytables.h"
#include "tables/table_export.h"
#include "utils/settings.h"

namespace {

// Writes one of three mail files into a job's directory, chosen by the exit kind.
// build_qmt_mail_file checks its arguments, loads the installation's defaults, reads recipients,
// report mask and include files from the job under keys computed from kJobKinds, and then
// assembles, writes and hands over the file. Defaults and result go through the same field table,
// so both have one format. A step that fails ends the build, and the caller's name buffer is
// filled after the last step has succeeded.
constexpr const char* kModule = "keytables_mail_cf";

// The first column is the number by which the enum below and the conf_ calls address a field, so
// both must change together. The password is the one row flagged as encrypted. Fields 8 and 9 have
// no constant because this code neither reads nor sets them.
constexpr cf_key_def kMailConfigTable[] = {
    {1, "Params", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {2, "SMTP Host Name", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {3, "SMTP Sender SMTP", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {4, "From", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {5, "To", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {6, "MIME Subject", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {7, "MIME Attachments", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {9, "Custom Action Params", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {8, "Custom Action Name", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {10, "Authenticate", CF_TYPE_BOOL, "FALSE", 0, CF_FLAG_FIELD, nullptr},
    {11, "Auth User", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {12, "Auth Pass", CF_TYPE_STRING, nullptr, 0, CF_FLAG_ENCRYPTED, nullptr},
};

enum : int32_t {
    kSmtpHost = 2,
    kSmtpSender = 3,
    kFrom = 4,
    kTo = 5,
    kSubject = 6,
    kAttachments = 7,
    kAuthenticate = 10,
    kAuthUser = 11,
    kAuthPass = 12,
};

constexpr int kErrNoFile = 0x1015;     // "cannot find file name <%s>"
constexpr int kErrUseManage = 0x1014;  // "Please use the Manage option, %s tab, ..."

// The job-file keys of one job kind; recipients, application include
// files, user include files and report kind step by one per exit kind
// (three for the lists).
struct JobKindKeys {
    int32_t name;
    int32_t recipients;   // success; error +3, abort +6
    int32_t report_kind;  // success; error +1, abort +2
    // When false, the stream count is not read from the job and stays at 1.
    bool has_streams;
    // A printf format that must take exactly three strings: job name, id and status.
    const char* subject;
};

// Indexed by job_kind, so the order of the rows matters and the range check in build_qmt_mail_file
// must match their number. For kind 1 and exit kind 2, the recipients are key 571 + 6 = 577, the
// user files 579 and the report kind 722 + 2 = 724.
constexpr JobKindKeys kJobKinds[] = {
    {502, 901, 803, true, "Replication Job: <%s> [Unique ID = <%s>] has completed with status %s "},
    {602, 571, 722, false,
     "J-5 Distribution Job: <%s> [Unique ID = <%s>] has completed with status %s "},
    {502, 901, 803, true, "J-5 Edge Job: <%s> [Unique ID = <%s>] has completed with status %s "},
    {2, 851, 752, false,
     "J-5 Edge Rollback: <%s> [Unique ID = <%s>] has completed with status %s "},
    {1, 751, 652, false,
     "J-5 Distribution Rollback: <%s> [Unique ID = <%s>] has completed with status %s "},
};
constexpr int32_t kStreamsNumber = 106;

// Indexed by exit_kind: 0 success, 1 error, 2 abort.
constexpr const char* kMailFiles[] = {"vx_success_mail.cf", "vx_error_mail.cf", "vx_abort_mail.cf"};

// The position is the bit number in the report mask: 0x1 selects report.log and 0x200
// reloader_report.log. build_attachments also relies on transfer.log standing at position 1.
constexpr const char* kReportLogs[] = {"report.log",
                                       "transfer.log",
                                       "pre_local_commands.log",
                                       "pre_remote_commands.log",
                                       "post_local_commands.log",
                                       "post_remote_commands.log",
                                       "deleted_files.log",
                                       "ignore_files_report.log",
                                       "recorder_report.log",
                                       "reloader_report.log"};

// Owns one conf_handle for the length of a scope, so the early returns of its users need no
// cleanup. Copying is disabled because two owners would free the same handle.
class Handle {
  public:
    Handle() { conf_allocate_handle(&handle_); }
    ~Handle() { conf_free_handle(&handle_); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    operator conf_handle*() const { return handle_; }
    // The constructor drops the result of the allocation, so users test this before the first
    // conf_ call.
    bool valid() const { return handle_ != nullptr; }

  private:
    conf_handle* handle_ = nullptr;
};

// Holds the values as std::string, so that they do not depend on the handle read_defaults frees on
// return.
struct MailDefaults {
    std::string host, sender, from, auth_user, auth_pass;
    int32_t authenticate = 0;
};

// Building a std::string from a null pointer is undefined, so null becomes empty text here.
std::string text_of(const char* value) {
    return value != nullptr ? value : "";
}

bool read_defaults(MailDefaults* defaults) {
    const char* config_dir = keytables_get_config_dir();
    if (config_dir == nullptr) return false;
    std::string file = std::string(config_dir) + "/vx_mail.cf";
    // Checked ahead of the read so that a missing file gets its own error, followed by a second
    // one that points to the settings tab.
    if (!gf_file_exist_no_error(file.c_str())) {
        err_set_error(kErrNoFile, file.c_str());
        err_add_error(kErrUseManage, "Email Configuration", "email");
        return false;
    }
    Handle handle;
    char *host = nullptr, *sender = nullptr, *from = nullptr, *user = nullptr, *pass = nullptr;
    // The order counts: the table is set before the file is read, and the file before its fields.
    // The chain stops at the first failure, and the strings are copied into defaults after all
    // reads have succeeded.
    if (!handle.valid() ||
        !conf_set_table(handle, get_MailConfigTable(), get_Num_MailConfigTable()) ||
        !conf_read_file_to_handle(handle, file.c_str()) ||
        !conf_get_string_field_by_const(handle, kSmtpHost, &host) ||
        !conf_get_string_field_by_const(handle, kSmtpSender, &sender) ||
        !conf_get_string_field_by_const(handle, kFrom, &from) ||
        !conf_get_bool_field_by_const(handle, kAuthenticate, &defaults->authenticate) ||
        !conf_get_string_field_by_const(handle, kAuthUser, &user) ||
        !conf_get_string_field_by_const(handle, kAuthPass, &pass))
        return false;
    defaults->host = text_of(host);
    defaults->sender = text_of(sender);
    defaults->from = text_of(from);
    defaults->auth_user = text_of(user);
    defaults->auth_pass = text_of(pass);
    return true;
}

bool add(ml_list* list, const char* text) {
    return ml_add_element(list, text) != 0;
}

// The user include files first, then the logs of the report kind in bit
// order, each transfer stream's log right after transfer.log.
bool build_attachments(char* const* user_files, int32_t report_kind, int32_t streams,
                       ml_list* attachments) {
    // A list that is null, has no entries or begins with an empty string counts as no user files.
    if (user_files != nullptr && user_files[0] != nullptr && user_files[0][0] != '\0') {
        for (char* const* file = user_files; *file != nullptr; ++file) {
            if (!add(attachments, *file)) return false;
        }
    }
    for (size_t bit = 0; bit < std::size(kReportLogs); ++bit) {
        // Bits above the last log name are ignored.
        if ((report_kind & (1 << bit)) == 0) continue;
        if (!add(attachments, kReportLogs[bit])) return false;
        // Bit 1 is transfer.log, which alone has logs per stream. A mask of 3 with two streams
        // gives report.log, transfer.log, 001_transfer.log and 002_transfer.log; with zero
        // streams, no numbered names are added.
        if (bit != 1) continue;
        for (int32_t stream = 1; stream <= streams; ++stream) {
            char name[64];
            std::snprintf(name, sizeof name, "%03d%s%s", stream, "_", "transfer.log");
            if (!add(attachments, name)) return false;
        }
    }
    return true;
}

// The e-mail sender runs as the job's owner and must read the file, which
// holds the mail password: the owner alone may.
bool give_to_owner(const std::string& file, const char* user) {
    // The mode is set before the ownership changes: once the file belongs to another account, only
    // that account or a privileged process may change its mode.
    if (chmod(file.c_str(), 0600) != 0) {
        err_set_system_error(0);
        err_add_error(ERR_GEN_GENERAL, "failed to restrict the completion mail file to its owner");
        return false;
    }
    // Without a user name the ownership is left as it is.
    if (user == nullptr || *user == '\0') return true;
    // getpwnam_r puts the account's strings into this buffer and lets found point to account, so
    // both must live as long as found is used.
    std::vector<char> buffer(16384);
    passwd account{};
    passwd* found = nullptr;
    // An unknown name is no error to getpwnam_r: it returns 0 and leaves found null, hence both
    // tests.
    if (getpwnam_r(user, &account, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        std::string message = "the job's owner <" + std::string(user) + "> is no local account";
        err_set_error(ERR_GEN_GENERAL, message.c_str());
        return false;
    }
    // Ownership is changed only if the uid or gid differs, so a process already running as the
    // job's owner does not need the right to give files away.
    struct stat facts {};
    if (lstat(file.c_str(), &facts) != 0 ||
        ((facts.st_uid != found->pw_uid || facts.st_gid != found->pw_gid) &&
         lchown(file.c_str(), found->pw_uid, found->pw_gid) != 0)) {
        err_set_system_error(0);
        err_add_error(ERR_GEN_GENERAL,
                      "failed to give the completion mail file to the job's owner");
        return false;
    }
    return true;
}

bool write_mail_file(const std::string& file, const MailDefaults& defaults, char* const* to,
                     const std::string& subject, char* const* attachments) {
    Handle mail;
    // conf_write stands last in the chain, so no file is written unless every field was set.
    return mail.valid() && conf_set_table(mail, get_MailConfigTable(), get_Num_MailConfigTable()) &&
           conf_set_string_field_by_const(mail, kSmtpHost, defaults.host.c_str()) &&
           conf_set_string_field_by_const(mail, kSmtpSender, defaults.sender.c_str()) &&
           conf_set_string_field_by_const(mail, kFrom, defaults.from.c_str()) &&
           conf_set_ml_string_field_by_const(mail, kTo, to, nullptr) &&
           conf_set_string_field_by_const(mail, kSubject, subject.c_str()) &&
           conf_set_ml_string_field_by_const(mail, kAttachments, attachments, nullptr) &&
           conf_set_bool_field_by_const(mail, kAuthenticate, defaults.authenticate) &&
           conf_set_string_field_by_const(mail, kAuthUser, defaults.auth_user.c_str()) &&
           conf_set_string_field_by_const(mail, kAuthPass, defaults.auth_pass.c_str()) &&
           conf_write(mail, file.c_str());
}

}  // namespace

extern "C" {

// Provides the accessors through which read_defaults and write_mail_file get the table and its row
// count.
KT_EXPORT_TABLE(get_MailConfigTable, get_Num_MailConfigTable, kMailConfigTable)

KEYTABLES_API int build_qmt_mail_file(int exit_kind, const char* job_dir, conf_handle* job,
                                      char* name, size_t name_size, const char* user,
                                      int job_kind) {
    // Both numbers index fixed arrays below, so they are checked before anything else.
    if (job_kind < 0 || job_kind > 4 || exit_kind < 0 || exit_kind > 2) {
        new_dbg_str(0x1, "build_qmt_mail_file : unknown job kind %d or exit kind %d\n", job_kind,
                    exit_kind);
        err_set_error(ERR_GEN_PARAMS, "build_qmt_mail_file",
                      job_kind < 0 || job_kind > 4 ? "job_kind" : "exit_kind");
        return 0;
    }
    if (job_dir == nullptr || job == nullptr || name == nullptr) {
        // "job" is reported for a null job_dir as well as for a null job.
        err_set_error(ERR_GEN_PARAMS, "build_qmt_mail_file", name == nullptr ? "name" : "job");
        return 0;
    }
    const char* bare_name = kMailFiles[exit_kind];
    // The comparison leaves room for the terminator: "vx_success_mail.cf" has 18 characters and
    // needs a name_size of at least 19. Testing it here means a short buffer fails before a file
    // is written.
    if (std::strlen(bare_name) >= name_size) {
        err_set_error(ERR_GEN_PARAMS, "build_qmt_mail_file", "name_size");
        return 0;
    }
    MailDefaults defaults;
    if (!read_defaults(&defaults)) return 0;

    const JobKindKeys& keys = kJobKinds[job_kind];
    char** recipients = nullptr;
    char** user_files = nullptr;
    char* job_name = nullptr;
    int32_t report_kind = 0;
    // Job kinds without a stream count keep this 1, so their transfer log still brings
    // 001_transfer.log with it.
    int32_t streams = 1;
    // Each exit kind has three consecutive list keys, of which the first and third are read. For
    // job kind 0 and an abort these are 901 + 6 = 907 and 909, with the report kind at 803 + 2 =
    // 805.
    if (!conf_get_ml_string_field_by_const(job, keys.recipients + 3 * exit_kind, &recipients) ||
        !conf_get_int_field_by_const(job, keys.report_kind + exit_kind, &report_kind) ||
        !conf_get_ml_string_field_by_const(job, keys.recipients + 3 * exit_kind + 2, &user_files) ||
        (keys.has_streams && !conf_get_int_field_by_const(job, kStreamsNumber, &streams)) ||
        !conf_get_string_field_by_const(job, keys.name, &job_name))
        return 0;
    kt::OwnedList attachments;
    if (!build_attachments(user_files, report_kind, streams, &attachments.items)) {
        // Adding to the list is the one way build_attachments can fail, so its failure is reported
        // as lack of memory.
        return kt::memory_error("build_qmt_mail_file", kModule, __LINE__);
    }
    char subject[4096];
    // The id and status go in as the literal texts "$job_id" and "$status", which this code does
    // not replace. A subject longer than 4095 characters is cut.
    std::snprintf(subject, sizeof subject, keys.subject, text_of(job_name).c_str(), "$job_id",
                  "$status");
    std::string file = std::string(job_dir) + "/" + bare_name;
    // The file must exist before its mode and owner can be set, so the write comes first.
    if (!write_mail_file(file, defaults, recipients, subject, attachments.items) ||
        !give_to_owner(file, user))
        return 0;
    // The caller gets the name without the directory; the copy includes the terminator, for which
    // the length check above made room.
    std::memcpy(name, bare_name, std::strlen(bare_name) + 1);
    return 1;
}

}  // extern "C"
