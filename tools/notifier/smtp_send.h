// Sending one message over SMTP with libcurl: one transfer per message.
#pragma once

#include <string>

#include "mail_message.h"

namespace notifier {

struct SmtpSettings {
    std::string ca_file;  // trusted besides the system's store; empty for none
    long timeout_seconds = 120;
};

struct SendResult {
    bool sent = false;
    // The failure came before the server took the sender: resolving,
    // connecting, TLS, the greeting or the login.
    bool while_connecting = false;
    int code = 0;
    std::string text;  // libcurl's text of the failure, at most 255 characters
};

SendResult send_message(const MailMessage& message, const SmtpSettings& settings);

// The URL a "SMTP Host Name" value stands for: a URL as given, a host or
// "host:port" as smtp://.
std::string smtp_url(const std::string& host);

// The content type of an attachment, by its name's extension.
const char* attachment_type(const std::string& path);

}  // namespace notifier
