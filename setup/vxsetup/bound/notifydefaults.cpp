// notifydefaults: the mail settings (vx_mail.cf) from the installer's
// properties, on a first installation: the file is written anew, without
// reading an older one.
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "bound.h"
#include "keytables.h"

namespace vxsetup {

namespace {

enum MailKey : int32_t {
    kHost = 2,
    kSenderDomain = 3,
    kFrom = 4,
    kAuthenticate = 10,
    kAuthUser = 11,
    kAuthPass = 12,
};

bool set_text(conf_handle* mail, int32_t key, const std::string& value) {
    return conf_set_string_field_by_const(mail, key, value.c_str()) != 0;
}

}  // namespace

int InstallMailDefs(Session& session) {
    err_init();
    std::string dir = session.get("VANTORIX_DIR");
    if (!dir.empty() && dir.back() == '/') dir.pop_back();
    std::string path = dir + "/config/vx_mail.cf";
    session.info("mail filename " + path);
    ConfHandle mail;
    if (!mail.add_table(get_MailConfigTable(), get_Num_MailConfigTable())) {
        session.info("Failed to set the mail table\n" + error_text());
        return kSuccess;
    }
    std::string host = session.get("SMTPHOSTNAME");
    session.info("SmtpHostName " + host);
    if (!set_text(mail.get(), kHost, host)) return kSuccess;
    std::string sender = session.get("SENDER");
    session.info("Sender " + sender);
    if (!sender.empty()) {
        size_t at = sender.find('@');
        if (at == std::string::npos || at == 0 || at + 1 == sender.size()) {
            session.info("invalid sender <" + sender + ">: the mail settings are not written");
            return kSuccess;
        }
        if (!set_text(mail.get(), kSenderDomain, sender.substr(at + 1))) return kSuccess;
    }
    if (!set_text(mail.get(), kFrom, sender)) return kSuccess;
    std::string user = session.get("AUTH_USER");
    session.info("AuthUser " + user);
    if (!user.empty()) {
        // The cf layer enciphers the password; it is never shown.
        std::string password = session.get("AUTH_PASS");
        bool set = conf_set_bool_field_by_const(mail.get(), kAuthenticate, 1) &&
                   set_text(mail.get(), kAuthUser, user) &&
                   set_text(mail.get(), kAuthPass, password);
        explicit_bzero(password.data(), password.size());
        if (!set) return kSuccess;
    }
    // Every job owner's file-list command reads the mail settings: 0644.
    if (!conf_write(mail.get(), path.c_str()) || chmod(path.c_str(), 0644) != 0)
        session.info("Failed to write " + path + "\n" + error_text());
    return kSuccess;
}

}  // namespace vxsetup
