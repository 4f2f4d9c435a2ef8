// One message as the mail configuration file describes it, and how its
// fields are read and checked.
#pragma once

#include <string>
#include <vector>

#include "baselib.h"

namespace notifier {

// Debug output of the sender goes under this mask.
constexpr uint32_t kDebug = 0x80000;

struct MailMessage {
    std::string host;        // "SMTP Host Name": host, host:port or smtp(s):// URL
    std::string sender;      // MAIL FROM and the From header, in angle brackets
    std::string recipients;  // "<a>,<b>"
    bool has_subject = false;
    std::string subject;
    std::vector<std::string> attachments;  // files that exist
    bool authenticate = false;
    std::string user;
    std::string password;

    ~MailMessage();
};

// Reads the fields in order; false with the reason on the error stack.
// working_dir may be empty (relative attachment names then do not exist).
bool read_mail_fields(conf_handle* mail, const std::string& working_dir, MailMessage* message);

// "$job_id" becomes the job's id and, only then, the first "$status"
// behind it the completion status; at most 511 characters are kept.
std::string substitute_subject(const std::string& subject, const char* job_id, const char* status);

// An address as the kit wants it: one that begins with "<" unchanged,
// any other enclosed in angle brackets.
std::string bracketed(const std::string& address);

}  // namespace notifier
