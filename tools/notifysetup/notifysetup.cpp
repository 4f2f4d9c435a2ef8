// notifysetup: asks for the controller's e-mail settings, writes them to
// vx_mail.cf and sends a test message through the e-mail sender.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "baselib.h"
#include "keytables.h"

namespace {

enum MailKey : int32_t {
    kHost = 2,
    kSenderDomain = 3,
    kFrom = 4,
    kTo = 5,
    kSubject = 6,
    kAuthenticate = 10,
    kAuthUser = 11,
    kAuthPass = 12
};
constexpr size_t kAnswerMax = 255;

// The end of input: no answer can come any more.
struct EndOfInput {};
// A step failed: its message is printed and the file is not written.
struct Failed {
    std::string message;
};

std::string error_text() {
    const char* text = err_get_error_msg();
    return text != nullptr ? text : "";
}

// One answer line. A line longer than an answer may be is asked again,
// never cut into two answers.
std::string answer(const std::string& prompt) {
    while (true) {
        std::fputs(prompt.c_str(), stdout);
        std::fflush(stdout);
        char* line = nullptr;
        if (!str_read_next_plain_line(stdin, &line) || line == nullptr) throw EndOfInput{};
        std::string text = line;
        cv_free(&line);
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
        if (text.size() <= kAnswerMax) return text;
        std::printf("the answer is longer than %zu characters\n", kAnswerMax);
    }
}

// The password, without echo on a terminal.
std::string secret(const char* prompt) {
    if (isatty(STDIN_FILENO)) {
        char* typed = getpass(prompt);
        if (typed == nullptr) throw EndOfInput{};
        std::string value = typed;
        explicit_bzero(typed, value.size());
        std::printf("\n");
        return value;
    }
    return answer(prompt);
}

char yes_no(const std::string& prompt, const char* allowed) {
    while (true) {
        std::string text = answer(prompt);
        if (!text.empty() && std::strchr(allowed, text[0]) != nullptr) return text[0];
    }
}

std::string current(conf_handle* mail, int32_t key) {
    char* value = nullptr;
    if (!conf_get_string_field_by_const(mail, key, &value) || value == nullptr) {
        err_clear_error_stack();
        return {};
    }
    return value;
}

void set_text(conf_handle* mail, int32_t key, const std::string& value, const char* failure) {
    if (!conf_set_string_field_by_const(mail, key, value.c_str()))
        throw Failed{std::string(failure) + error_text() + "\n"};
}

void ask_settings(conf_handle* mail) {
    while (true) {
        std::string host = answer("SMTP server (IP Address or name of your Email server) [" +
                                  current(mail, kHost) + "] : ");
        if (host.empty()) host = current(mail, kHost);
        if (!host.empty()) {
            set_text(mail, kHost, host, "Failed to set server()\n");
            break;
        }
        std::printf("a valid smtp mail server address must be provided \n");
    }
    while (true) {
        std::string sender =
            answer("\nSender (e.g. replication@example.com) [" + current(mail, kFrom) + "] : ");
        if (sender.empty()) sender = current(mail, kFrom);
        if (sender.empty()) {
            std::printf("a valid sender email address must be provided\n");
            continue;
        }
        size_t at = sender.find('@');
        if (at == std::string::npos || at == 0 || at + 1 == sender.size()) {
            std::printf("invalid SMTP domain \n");
            continue;
        }
        set_text(mail, kSenderDomain, sender.substr(at + 1), "Failed to set sender domain()\n");
        set_text(mail, kFrom, sender, "Failed to set sender()\n");
        break;
    }
    char authenticate = yes_no("\nDo you want to use Secured Password Authentication? [y/n]", "yn");
    if (authenticate == 'y') {
        while (true) {
            std::string user = answer("Authentication user [" + current(mail, kAuthUser) + "]:");
            if (user.empty()) user = current(mail, kAuthUser);
            if (!user.empty()) {
                set_text(mail, kAuthUser, user, "Failed to set authentication user()\n");
                break;
            }
            std::printf("a valid user name must be provided \n");
        }
        std::string password;
        while (password.empty()) password = secret("Authentication password:");
        set_text(mail, kAuthPass, password, "Failed to set authentication password()\n");
        explicit_bzero(password.data(), password.size());
    }
    if (!conf_set_bool_field_by_const(mail, kAuthenticate, authenticate == 'y'))
        throw Failed{"Failed to set authentication flag ()\n" + error_text() + "\n"};
}

// vx_mail.cf is read by the file-list command of every job's owner: it
// stays readable to all (its "Auth Pass" with it; see the docs).
void write_mail_file(conf_handle* mail, const std::string& path) {
    if (!conf_write(mail, path.c_str()))
        throw Failed{"Failed to write configuration file()\n" + error_text() + "\n"};
    chmod(path.c_str(), 0644);
}

// A file of the temporary directory for the test: the caller's alone,
// never reached through a link.
bool fresh_private_file(const std::string& path) {
    unlink(path.c_str());
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
}

void print_mail_stack(const std::string& path) {
    std::string text;
    if (FILE* in = std::fopen(path.c_str(), "re")) {
        char buffer[1001] = {};
        size_t got = std::fread(buffer, 1, 1000, in);
        text.assign(buffer, got);
        std::fclose(in);
    }
    std::printf("Failed to send email\n%s\n", text.c_str());
}

void report_exit_info(const std::string& temp) {
    conf_handle* info = nullptr;
    int32_t code = 0;
    std::string path = temp + "/exit_info";
    if (!conf_allocate_handle(&info)) {
        std::printf("error allocating config handle for exit info\n");
    } else if (!conf_set_table(info, keytables_get_exit_info_table(),
                               keytables_get_exit_info_keys_number())) {
        std::printf("error setting config table for exit info\n");
    } else if (!conf_read_file_to_handle(info, path.c_str())) {
        std::printf("error reading exit info to handle\n");
    } else if (!conf_get_int_field_by_const(info, KT_EXIT_CODE, &code)) {
        std::printf("error getting exit info from handle\n");
    }
    if (info != nullptr) conf_free_handle(&info);
    if (code != 0)
        std::printf("Email sent :-) \n\n");
    else
        print_mail_stack(temp + "/mail_stack.log");
}

void run_test(const std::string& temp) {
    const char* program = keytables_get_email_application_name();
    std::string log = temp + "/mail_stack.log";
    // A result of an earlier run must not pass for this one's.
    unlink((temp + "/exit_info").c_str());
    GAhandle handle = -1;
    if (program == nullptr || !api_allocate_handle(&handle, API_KIND_USER)) {
        std::printf("failed to allocate api handle\n");
        return;
    }
    const api_env_var environment[] = {{"VX_JOB_WORKING_DIR", temp.c_str()},
                                       {"VX_JOB_UNIQUE_ID", "123"},
                                       {"VX_JOB_COMPLETION_STATUS", "test"}};
    if (!fresh_private_file(log) || !api_add_env_var_list_to_handle(handle, environment, 3)) {
        std::printf("failed to set image on handle\n");
        api_free_handle(handle);
        return;
    }
    std::printf("Running Email client ...\n\n");
    std::fflush(stdout);
    if (!api_sync_execute_user_image(handle, program, "test_mail.cf", log.c_str(), nullptr, nullptr,
                                     nullptr, temp.c_str(), 0)) {
        int state = 0, code = 0;
        if (api_get_image_state_and_exit_code(handle, &state, &code) && code != 0 && code != 1)
            std::printf("Email client completed with status <%d>\n\n", code);
        else
            std::printf("run_image - failed to run user image - error is <%s>\n",
                        error_text().c_str());
    }
    api_free_handle(handle);
    report_exit_info(temp);
}

void send_test(conf_handle* mail) {
    std::string recipient;
    while (true) {
        recipient = answer("\nAnd who would be the lucky recipient (e.g. admin@example.com) ? ");
        size_t at = recipient.find('@');
        if (at == std::string::npos) {
            std::printf("email address must include '@' ... \n");
        } else if (at == 0) {
            std::printf("email address cannot start with '@' ... \n");
        } else {
            break;
        }
    }
    const char* temp = keytables_get_temp_dir();
    if (temp == nullptr) throw Failed{"Failed to get installation temporary directory\n"};
    char* to[] = {recipient.data(), nullptr};
    if (!conf_set_ml_string_field_by_const(mail, kTo, to, nullptr))
        throw Failed{"Failed to set recipient()\n" + error_text() + "\n"};
    set_text(mail, kSubject, "Vantorix test email <$job_id> $status", "Failed to set subject()\n");
    std::printf("\nCreating test mail configuration file \n\n");
    // It holds the login's password: the caller's alone.
    std::string test_file = std::string(temp) + "/test_mail.cf";
    if (!conf_write(mail, test_file.c_str()) || chmod(test_file.c_str(), 0600) != 0)
        throw Failed{"Failed to write test mail configuration file\n" + error_text() + "\n"};
    run_test(temp);
}

int finish(int status) {
    std::printf("Press return to finish");
    std::fflush(stdout);
    char* line = nullptr;
    if (str_read_next_plain_line(stdin, &line)) cv_free(&line);
    return status;
}

int configure() {
    std::printf("Vantorix (QMT and J-5) Email configuration Utility\n");
    std::printf("==================================================\n\n");
    conf_handle* mail = nullptr;
    try {
        const char* config = keytables_get_config_dir();
        if (config == nullptr)
            throw Failed{"Failed to get installation configuration directory\n" + error_text()};
        std::printf("Installation configuration directory\n\t%s\n\n", config);
        if (!conf_allocate_handle(&mail))
            throw Failed{"Failed in conf_allocate_handle()\n" + error_text() + "\n"};
        if (!conf_set_table(mail, get_MailConfigTable(), get_Num_MailConfigTable()))
            throw Failed{"Failed in conf_set_table()\n" + error_text() + "\n"};
        std::string path = std::string(config) + "/vx_mail.cf";
        struct stat facts {};
        if (stat(path.c_str(), &facts) == 0) {
            std::printf("Email configuration file is\n\t%s\n\n", path.c_str());
            if (!conf_read_file_to_handle(mail, path.c_str()))
                throw Failed{"Failed to read configuration file()\n" + error_text() + "\n"};
        } else {
            std::printf(
                "Email configuration file does not exist.\n\tWill be created by this "
                "program\n");
        }
        std::printf("Hit return to accept current value presented in [] or enter a new value\n\n");
        while (true) {
            ask_settings(mail);
            std::printf(
                "\nUpdating Email configuration file :\n\tEmail server : %s\n\tSender : "
                "%s\n\n",
                current(mail, kHost).c_str(), current(mail, kFrom).c_str());
            char sure = yes_no(
                "Are you absolutely sure and have no doubts about these settings "
                "? [y/n/q] ",
                "ynq");
            if (sure == 'q') throw Failed{""};
            if (sure == 'y') break;
            std::printf("Lets try again \n");
        }
        write_mail_file(mail, path);
        if (yes_no("\nWould you like to send a test email now [y/n] ? ", "yn") == 'y')
            send_test(mail);
        conf_free_handle(&mail);
        return finish(1);
    } catch (const Failed& failure) {
        std::printf("%s", failure.message.c_str());
    } catch (const EndOfInput&) {
        std::printf("\n");
    }
    if (mail != nullptr) conf_free_handle(&mail);
    std::printf("Configuration file will not be updated\n\n");
    return finish(0);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int notifysetup_main(int, char**) {
    err_init();
    int status = configure();
    std::fflush(stdout);
    err_shutdown();
    return status;
}
