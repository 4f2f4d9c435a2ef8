#include "smtp_send.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <strings.h>

#include <cstring>
#include <memory>

namespace notifier {

namespace {

constexpr size_t kKitTextMax = 255;

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Curl = std::unique_ptr<CURL, CurlDeleter>;
using Mime = std::unique_ptr<curl_mime, MimeDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

struct Transfer {
    const SmtpSettings* settings = nullptr;
    bool sender_sent = false;  // MAIL FROM went out: the connection stage is over
};

bool append(List* list, const std::string& text) {
    curl_slist* grown = curl_slist_append(list->get(), text.c_str());
    if (!grown) return false;
    list->release();
    list->reset(grown);
    return true;
}

// Watches the commands sent; nothing here is logged, as the login lines
// carry the credentials.
int watch_commands(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    if (type == CURLINFO_HEADER_OUT && size >= 10 && strncasecmp(data, "MAIL FROM:", 10) == 0)
        transfer->sender_sent = true;
    return 0;
}

// The setting's CA file is trusted in addition to the system's store.
CURLcode add_ca_file(CURL*, void* ssl_context, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::string& file = transfer->settings->ca_file;
    if (file.empty()) return CURLE_OK;
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_context));
    return X509_STORE_load_file(store, file.c_str()) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

std::vector<std::string> split_recipients(const std::string& text) {
    std::vector<std::string> list;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) list.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return list;
}

bool build_body(CURL* curl, const MailMessage& message, Mime* mime) {
    mime->reset(curl_mime_init(curl));
    if (!*mime) return false;
    curl_mimepart* body = curl_mime_addpart(mime->get());
    if (!body || curl_mime_data(body, "", 0) != CURLE_OK ||
        curl_mime_type(body, "text/plain") != CURLE_OK)
        return false;
    for (const std::string& file : message.attachments) {
        curl_mimepart* part = curl_mime_addpart(mime->get());
        if (!part || curl_mime_filedata(part, file.c_str()) != CURLE_OK ||
            curl_mime_type(part, attachment_type(file)) != CURLE_OK ||
            curl_mime_encoder(part, "base64") != CURLE_OK)
            return false;
    }
    return true;
}

bool build_headers(const MailMessage& message, List* headers) {
    return append(headers, "From: " + message.sender) &&
           append(headers, "To: " + message.recipients) &&
           (!message.has_subject || append(headers, "Subject: " + message.subject));
}

bool set_security(CURL* curl, const MailMessage& message, Transfer* transfer) {
    bool implicit_tls = strncasecmp(message.host.c_str(), "smtps://", 8) == 0;
    // Credentials never cross the network in the clear.
    long use_ssl = implicit_tls || message.authenticate ? CURLUSESSL_ALL : CURLUSESSL_TRY;
    bool ok = curl_easy_setopt(curl, CURLOPT_USE_SSL, use_ssl) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, add_ca_file) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, transfer) == CURLE_OK;
    if (ok && message.authenticate)
        ok = curl_easy_setopt(curl, CURLOPT_USERNAME, message.user.c_str()) == CURLE_OK &&
             curl_easy_setopt(curl, CURLOPT_PASSWORD, message.password.c_str()) == CURLE_OK;
    return ok;
}

}  // namespace

std::string smtp_url(const std::string& host) {
    return host.find("://") != std::string::npos ? host : "smtp://" + host;
}

const char* attachment_type(const std::string& path) {
    static const struct {
        const char* extension;
        const char* type;
    } kImages[] = {{".gif", "image/gif"},
                   {".bmp", "image/bmp"},
                   {".tif", "image/tiff"},
                   {".jpg", "image/jpeg"}};
    for (const auto& image : kImages) {
        size_t length = strlen(image.extension);
        if (path.size() > length &&
            strcasecmp(path.c_str() + path.size() - length, image.extension) == 0)
            return image.type;
    }
    return "application/octet-stream";
}

SendResult send_message(const MailMessage& message, const SmtpSettings& settings) {
    SendResult result;
    Transfer transfer;
    transfer.settings = &settings;
    char error_text[CURL_ERROR_SIZE] = "";
    Curl curl(curl_easy_init());
    Mime mime;
    List recipients, headers;
    bool built = curl != nullptr;
    for (const std::string& recipient : split_recipients(message.recipients))
        built = built && append(&recipients, recipient);
    std::string url = smtp_url(message.host);
    built = built && build_body(curl.get(), message, &mime) && build_headers(message, &headers) &&
            curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error_text) == CURLE_OK &&
            curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str()) == CURLE_OK &&
            curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "smtp,smtps") == CURLE_OK &&
            curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, settings.timeout_seconds) == CURLE_OK &&
            curl_easy_setopt(curl.get(), CURLOPT_MAIL_FROM, message.sender.c_str()) == CURLE_OK &&
            curl_easy_setopt(curl.get(), CURLOPT_MAIL_RCPT, recipients.get()) == CURLE_OK &&
            curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
            curl_easy_setopt(curl.get(), CURLOPT_MIMEPOST, mime.get()) == CURLE_OK &&
            curl_easy_setopt(curl.get(), CURLOPT_DEBUGFUNCTION, watch_commands) == CURLE_OK &&
            curl_easy_setopt(curl.get(), CURLOPT_DEBUGDATA, &transfer) == CURLE_OK &&
            curl_easy_setopt(curl.get(), CURLOPT_VERBOSE, 1L) == CURLE_OK &&
            set_security(curl.get(), message, &transfer);
    CURLcode code = built ? curl_easy_perform(curl.get()) : CURLE_OUT_OF_MEMORY;
    result.sent = code == CURLE_OK;
    result.code = static_cast<int>(code);
    result.while_connecting = !result.sent && !transfer.sender_sent;
    result.text = *error_text ? error_text : curl_easy_strerror(code);
    if (result.text.size() > kKitTextMax) result.text.resize(kKitTextMax);
    return result;
}

}  // namespace notifier
