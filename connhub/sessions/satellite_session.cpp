// Sessions to satellites: a controller serving a console's request about a
// satellite opens one with the credentials the console sent along.
#include <cstring>
#include <string>

#include "baselib.h"
#include "connect/identity.h"
#include "connection/protocol.h"
#include "installation.h"
#include "job_fields.h"
#include "keytables.h"
#include "nodelink.h"
#include "sessions/sessions.h"
#include "settings.h"
#include "support/conf_file.h"

namespace connhub {

namespace {

// The satellite's end of the credentials.
struct SatelliteCredentials {
    std::string node;
    bool use_ssl = false;
    std::string user;
    std::string password;
    std::string domain;
    int32_t port = 0;
    int32_t send_timeout = 0;
    int32_t recv_timeout = 0;
    int32_t connect_timeout = 0;

    ~SatelliteCredentials() { wipe(password); }
};

bool read_credentials(const std::string& text, SatelliteCredentials* credentials) {
    support::ConfFile conf;
    return conf.read_text(text.c_str(), keytables_get_job_cf_table(),
                          keytables_get_job_cf_keys_number()) &&
           conf.get_string(job::kRemoteNode, &credentials->node) &&
           conf.get_bool(job::kUseSsl, &credentials->use_ssl) &&
           conf.get_string(job::kUserName, &credentials->user) &&
           conf.get_string(job::kPassword, &credentials->password) &&
           conf.get_string(job::kDomain, &credentials->domain) &&
           conf.get_int(job::kSatelliteInfoPort, &credentials->port) &&
           conf.get_int(job::kSendTimeout, &credentials->send_timeout) &&
           conf.get_int(job::kRecvTimeout, &credentials->recv_timeout) &&
           conf.get_int(job::kConnectTimeout, &credentials->connect_timeout);
}

bool session_failure(const char* detail) {
    err_add_error(QMTSVR_SRVLOAD);
    if (detail != nullptr) err_add_error(QMTSVR_SRVGEN, detail);
    return false;
}

// The client key's pass phrase, in its stored form, when the data SSL
// configuration names a key of its own; empty otherwise.
bool client_key_pass_phrase(std::string* stored) {
    identity::AsService service;
    if (install::config_dir().empty()) {
        return session_failure("can not find installation configuration directory.");
    }
    support::ConfFile conf;
    if (!conf.read(install::ssl_config_file(kApplCore), install::ssl_conf_table(),
                   install::ssl_conf_rows())) {
        return session_failure("Error in retrieving SSL configuration.");
    }
    bool alternative = false;
    if (!conf.get_bool(job::kClientUseAltCertKey, &alternative)) {
        return session_failure("Error in setting SSL alternate key.");
    }
    stored->clear();
    if (!alternative) return true;
    std::optional<std::string> value = settings::user_value("Color");
    if (!value) return session_failure(nullptr);
    if (value->empty()) return session_failure("Missing SSL private key password.");
    *stored = *value;
    return true;
}

// The host's client key is root's alone and the request is served as the
// connected user: the service reads it (deciphered) and the process holds
// it for the session's handshake. A key that cannot be read is left to
// the session, which then goes without a client certificate.
void hold_host_client_key() {
    identity::AsService service;
    const char* key = keytables_get_ssl_default_client_key();
    char* phrase = keytables_get_ssl_default_pass_phrase(0);
    char* text = nullptr;
    int length = 0;
    if (key != nullptr && cve_read_key_file(key, phrase, &text, &length))
        cve_hold_key_file(key, text, length);
    cve_free_key_text(&text, length);
    if (phrase != nullptr) explicit_bzero(phrase, std::strlen(phrase));
    keytables_free(&phrase);
    err_clear_error_stack();
}

bool configure(nodelink_session* session, const SatelliteCredentials& credentials) {
    std::string temp = install::temp_dir();
    if (!nodelink_set_session_temp_dir(session, temp.c_str())) {
        return session_failure("Error in setting a session temporary directory.");
    }
    if (!nodelink_set_session_connect_info(session, credentials.node.c_str(),
                                           get_port(credentials.port))) {
        return session_failure("Error in setting session connecting information.");
    }
    if (!nodelink_set_session_credentials(session, credentials.user.c_str(),
                                          credentials.password.c_str(),
                                          credentials.domain.c_str())) {
        return session_failure("Error in setting session credentials.");
    }
    if (credentials.use_ssl) {
        std::string pass_phrase;
        bool alternative_read = client_key_pass_phrase(&pass_phrase);
        // The default key (no phrase of the alternative key's) is the host's.
        if (alternative_read && pass_phrase.empty()) hold_host_client_key();
        bool set = alternative_read &&
                   (nodelink_set_session_ssl(session, 1, 0, nullptr, nullptr,
                                             pass_phrase.empty() ? nullptr : pass_phrase.c_str(),
                                             nullptr, nullptr, nullptr) ||
                    session_failure("Error in setting SSL session."));
        wipe(pass_phrase);
        if (!set) return false;
    }
    bool timeouts = (credentials.send_timeout <= 0 ||
                     nodelink_set_session_send_timeout(session, credentials.send_timeout)) &&
                    (credentials.recv_timeout <= 0 ||
                     nodelink_set_session_recv_timeout(session, credentials.recv_timeout)) &&
                    (credentials.connect_timeout <= 0 ||
                     nodelink_set_session_connect_timeout(session, credentials.connect_timeout));
    return timeouts || session_failure(nullptr);
}

}  // namespace

int get_port(int32_t configured) {
    if (configured != 0) return static_cast<uint16_t>(configured);
    uint16_t port = 0;
    return install::server_port(&port) ? port : 0;
}

nodelink_session* get_sat_session(const std::string& text) {
    SatelliteCredentials credentials;
    if (!read_credentials(text, &credentials)) {
        session_failure(nullptr);
        return nullptr;
    }
    nodelink_session* session = nodelink_allocate_session(kApplCore);
    if (session == nullptr) {
        session_failure("Error in creating a new session.");
        return nullptr;
    }
    if (!configure(session, credentials) || !nodelink_connect(session)) {
        // Freeing the session may clear the stack: its reason is kept.
        bool detailed = err_get_error_code(0) == QMTSVR_SRVGEN;
        std::string reason = err_get_error_msg() != nullptr ? err_get_error_msg() : "";
        free_sat_session(&session);
        err_clear_error_stack();
        if (!reason.empty()) err_add_text_error(reason.c_str());
        if (!detailed) err_add_error(QMTSVR_SRVLOAD);
        return nullptr;
    }
    return session;
}

int disconnect_sat_session(nodelink_session* session) {
    return session == nullptr ? 1 : nodelink_disconnect(session);
}

void free_sat_session(nodelink_session** session) {
    if (session == nullptr || *session == nullptr) return;
    nodelink_free_session(*session);
    nodelink_free_session_handle(*session);
    *session = nullptr;
}

bool fetch_satellite_file(const std::string& credentials, const std::string& remote,
                          const std::string& local, int32_t mode) {
    SatelliteSession session(credentials);
    return session && nodelink_get_file(session.get(), remote.c_str(), local.c_str(), mode);
}

}  // namespace connhub
