#include "actions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <thread>

#include "baselib.h"
#include "keytables.h"
#include "text.h"

namespace logdigest {

namespace {

enum : int32_t { kTo = 5, kSubject = 6, kAttachments = 7 };

constexpr int kPollMs = 100;

class Handle {
  public:
    ~Handle() {
        if (handle_) conf_free_handle(&handle_);
    }
    conf_handle** address() { return &handle_; }
    conf_handle* get() const { return handle_; }

  private:
    conf_handle* handle_ = nullptr;
};

// A run of a user program, stopped when released unless told otherwise.
class Program {
  public:
    ~Program() {
        if (handle_ > 0) api_free_handle(handle_);
    }
    bool start(const std::string& program, const std::string& argument,
               const std::string& directory, int mode, const char* log) {
        std::string parameters = "\"";
        for (char c : argument) {
            if (c == '"' || c == '\\') parameters += '\\';
            parameters += c;
        }
        parameters += '"';
        return api_allocate_handle(&handle_, API_KIND_USER) &&
               api_set_user_image_name(handle_, program.c_str()) &&
               api_set_user_image_params(handle_, parameters.c_str()) &&
               api_set_context(handle_, nullptr, directory.c_str()) &&
               api_set_user_image_mode(handle_, mode) &&
               (!log || api_set_log_filename(handle_, log, 0)) && api_run_user_image(handle_);
    }
    // Polls until the program ends or the time is up; true with its exit
    // code when it ended.
    bool wait(int seconds, int* exit_code) {
        for (int waited = 0;; waited += kPollMs) {
            int state = 0;
            if (!api_get_image_state_and_exit_code(handle_, &state, exit_code)) return false;
            if (state != 0) return true;
            if (waited >= seconds * 1000) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        }
    }

  private:
    GAhandle handle_ = 0;
};

std::string subject_for(const std::string& job_name) {
    return "Vantorix Job: <" + job_name + "> [Unique ID = <$job_id>] has completed with status " +
           "$status ";
}

// The installation's mail settings with this list and recipient, in a new
// file of our own (it holds the mail password).
bool write_mail_copy(const MailRequest& request, std::string* copy) {
    const char* config_dir = keytables_get_config_dir();
    if (!config_dir) return false;
    std::string settings = vxtools::join_path(config_dir, "vx_mail.cf");
    Handle mail;
    if (!conf_allocate_handle(mail.address()) ||
        !conf_set_table(mail.get(), get_MailConfigTable(), get_Num_MailConfigTable()) ||
        !conf_read_file_to_handle(mail.get(), settings.c_str())) {
        printf("error reading file <%s>\n", settings.c_str());
        return false;
    }
    char* to[] = {const_cast<char*>(request.recipient.c_str()), nullptr};
    char* attachments[] = {const_cast<char*>(request.list_path.c_str()), nullptr};
    if (!conf_set_ml_string_field_by_const(mail.get(), kTo, to, nullptr) ||
        !conf_set_ml_string_field_by_const(mail.get(), kAttachments, attachments, nullptr) ||
        (request.full && !conf_set_string_field_by_const(mail.get(), kSubject,
                                                         subject_for(request.job_name).c_str())))
        return false;
    char* name = request.full
                     ? keytables_get_unique_name_in_dir(request.working_dir.c_str(), "email")
                     : keytables_get_unique_name();
    if (!name) return false;
    *copy = name;
    keytables_free(&name);
    if (!conf_write(mail.get(), copy->c_str()) || chmod(copy->c_str(), 0600) != 0) {
        printf("error writing to file <%s>\n", copy->c_str());
        unlink(copy->c_str());
        return false;
    }
    return true;
}

bool remove_copy(const std::string& copy) {
    if (gf_delete_plain_file(copy.c_str())) return true;
    printf("deleting <%s> failed.\n%s\n", copy.c_str(), err_get_error_msg());
    return false;
}

}  // namespace

Trace::~Trace() {
    if (file_) fclose(file_);
}

bool Trace::open(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    file_ = fdopen(fd, "w");
    if (!file_) close(fd);
    return file_ != nullptr;
}

void Trace::line(const char* format, ...) {
    if (!file_) return;
    va_list arguments;
    va_start(arguments, format);
    vfprintf(file_, format, arguments);
    va_end(arguments);
    fflush(file_);
}

bool mail_list(const MailRequest& request, Trace* trace, int wait_seconds) {
    std::string copy;
    if (!write_mail_copy(request, &copy)) {
        if (!request.full) printf("error preparing mail config file\n");
        return false;
    }
    const char* sender = keytables_get_email_application_name();
    Program notifier;
    int exit_code = 0;
    if (!sender ||
        !notifier.start(sender, copy, request.working_dir, request.full ? 0 : 2, nullptr)) {
        if (!request.full) printf("error running mail client\n");
        trace->line("cannot start the e-mail sender: %s\n", err_get_error_msg());
        return false;
    }
    // The simple command does not wait forever: a sender still running
    // after the polls keeps its file and counts as done.
    bool ended = notifier.wait(request.full ? 0 : wait_seconds, &exit_code);
    if (!ended && !request.full) return true;
    trace->line("the e-mail sender ended with status %d\n", exit_code);
    bool sent = ended && exit_code != 0;
    if (!trace->on() || !request.full) sent = remove_copy(copy) && sent;
    return sent;
}

bool execute_list(const std::string& list_path, const std::string& working_dir, int wait_seconds) {
    std::string log = vxtools::join_path(working_dir, "exec_transfer_extractor.log");
    Program list;
    int exit_code = 0;
    return list.start("/bin/sh", list_path, working_dir, 1, log.c_str()) &&
           list.wait(wait_seconds, &exit_code);
}

}  // namespace logdigest
