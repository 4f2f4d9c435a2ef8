// The client session: its setters, the connect handshake (plain TCP,
// optionally upgraded to TLS with a peer name check), disconnection and
// what the server reported of itself.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "keytables.h"
#include "nodelink_internal.h"

using namespace nodelink;

namespace {

constexpr const char* kServiceName = "QMT server";
// A server of major version 3 or later is recorded as this one.
constexpr int kCappedMajor = 2;
constexpr int kCappedMinor = 11;
// This client's own version, 2.027.
constexpr int kClientMajor = 2;
constexpr int kClientMinor = 27;
// The platform code this host announces itself with: Unix.
constexpr int kRequesterOsUnix = 0;

void set_text(OptText* field, const char* text) {
    if (text != nullptr)
        field->emplace(text);
    else
        field->reset();
}

// Copies at most size - 1 bytes and a terminator.
void set_fixed(char* field, size_t size, const char* text) {
    std::snprintf(field, size, "%s", text != nullptr ? text : "");
}

const char* role_word(int application_id) {
    if (application_id == 1 || application_id == 2) return "Controller";
    if (application_id == 4096 || application_id == 8192) return "Center";
    return "Vantorix Server";
}

// A fixed text element of the connect answer.
bool read_fixed(cvm_message* message, char* field, size_t size) {
    std::string text;
    if (!get_string(message, &text)) return false;
    set_fixed(field, size, text.c_str());
    return true;
}

bool read_connect_item(nodelink_session* session, cvm_message* message, int code) {
    int32_t number = 0;
    int flag = 0;
    switch (code) {
        case API_CONTROLLER_SCALE:
            return get_int(message, &number);
        case API_ANSWER_CONTROLLER_OS:
            return get_int(message, &session->server_platform);
        case API_ANSWER_PRODUCT_STRING:
            return read_fixed(message, session->server_name, sizeof session->server_name);
        case API_ANSWER_MAJ_VERSION:
            return get_int(message, &session->major);
        case API_ANSWER_MIN_VERSION:
            return get_int(message, &session->minor);
        case API_ANSWER_VERSION_UPDATE:
            return get_int(message, &session->update);
        case API_ANSWER_VERSION_STRING:
            return read_fixed(message, session->version_text, sizeof session->version_text);
        case API_ANSWER_IS_ADMIN:
            if (!cvm_get_bool(message, &flag)) return false;
            session->administrator = flag;
            return true;
        case API_ANSWER_OS_VERSION:
            return read_fixed(message, session->os_version, sizeof session->os_version);
        default:
            return skip_unknown(message, code);
    }
}

bool add_requester(cvm_message* message) {
    char node[256] = {};
    in_addr address{};
    if (!env_get_node_and_addr(node, sizeof node, &address)) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&address.s_addr);
    char ip[32];
    std::snprintf(ip, sizeof ip, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
    const char* login = env_get_real_username();
    if (login == nullptr) {
        NL_TRACE("nodelink_connect : no local user name\n");
        return false;
    }
    if (!cvm_set_string(message, API_REQUEST_REQUESTER_NODE, node) ||
        !cvm_set_int(message, API_REQUEST_REQUESTER_OS_TYPE, kRequesterOsUnix) ||
        !cvm_set_string(message, API_REQUEST_REQUESTER_IP, ip) ||
        !cvm_set_string(message, API_REQUEST_REQUESTER_USERNAME, login))
        return false;
    const char* domain = nullptr;
    if (env_get_current_domain(&domain) && domain != nullptr) {
        return cvm_set_string(message, API_REQUEST_REQUESTER_DOMAIN, domain) != 0;
    }
    NL_TRACE("nodelink_connect : no current domain\n");
    err_clear_error_stack();
    return true;
}

// The password with its terminator, enciphered under the connect key.
bool add_password(nodelink_session* session, cvm_message* message) {
    std::string key = connect_key();
    unsigned char* cipher = nullptr;
    int size = cv_desenc(session->password.c_str(),
                         static_cast<int16_t>(session->password.size() + 1), key.c_str(), &cipher);
    explicit_bzero(key.data(), key.size());
    if (size < 1) return false;
    bool ok = cvm_set_void(message, API_REQUEST_PASSWORD, cipher, static_cast<uint32_t>(size));
    explicit_bzero(cipher, static_cast<size_t>(size));
    cv_desfree(&cipher);
    return ok;
}

// Builds the logon request; false with the socket still open.
bool build_logon(nodelink_session* session, Message& message) {
    cvm_message* m = message.get();
    bool ok = session->use_ssl ? cvm_set_int(m, API_REQUEST_USE_SSL, session->use_ssl)
                               : cvm_set_int(m, API_REQUEST_APPL_ID, session->application_id);
    if (ok && session->user) ok = cvm_set_string(m, API_REQUEST_USER_NAME, session->user->c_str());
    if (ok && session->password.has_value()) ok = add_password(session, m);
    if (ok && session->domain) ok = cvm_set_string(m, API_REQUEST_DOMAIN, session->domain->c_str());
    if (ok) ok = cvm_set_bool(m, API_REQUEST_DEPLOYMENT_MODE_FLAG, session->deployment_mode);
    if (ok && session->deployment_mode) {
        if (session->deployment_user)
            ok = cvm_set_string(m, API_REQUEST_DEPLOYMENT_USER, session->deployment_user->c_str());
        if (ok && session->deployment_domain)
            ok = cvm_set_string(m, API_REQUEST_DEPLOYMENT_DOMAIN,
                                session->deployment_domain->c_str());
    }
    ok = ok && add_requester(m) && cvm_set_int(m, API_REQUEST_MAJ_VERSION, kClientMajor) &&
         cvm_set_int(m, API_REQUEST_MIN_VERSION, kClientMinor);
    if (ok && session->remote_temp_dir[0] != '\0')
        ok = cvm_set_string(m, API_REQUEST_USE_TMP_DIR, session->remote_temp_dir);
    return ok;
}

// Each 252 text of the answer goes to the error stack; true when there was
// none.
bool collect_error_texts(cvm_message* message, bool with_hint) {
    bool clean = true;
    int16_t code = 0;
    while (next_code(message, &code)) {
        if (code != API_ANSWER_ERROR_MSG) {
            if (!skip_unknown(message, code)) return false;
            continue;
        }
        std::string text;
        if (!get_string(message, &text)) return false;
        err_add_text_error(text.c_str());
        if (with_hint) add_ssl_hint();
        clean = false;
    }
    return clean;
}

// An old server answers the SSL error request with its unknown-code
// message: that line is dropped and the rest of the text kept.
void check_remove_unknown_msg_code() {
    static const char kUnknown[] = "QMTSVR-F-MSGKND, unknown msg code (53)";
    const char* text = err_get_error_msg();
    if (text == nullptr || strncasecmp(text, kUnknown, 38) != 0) return;
    std::string rest = std::strlen(text) > 76 ? std::string(text + 76) : std::string();
    err_clear_error_stack();
    if (!rest.empty()) err_add_text_error(rest.c_str());
}

// After a failed TLS handshake: asks the server, over a new plain
// connection, why it refused.
void report_ssl_failure(nodelink_session* session) {
    nodelink_disconnect(session);
    if (!open_tcp(session, true)) return;
    Message message;
    bool ok = prepare_query(message, API_REQUEST_CONNECT, API_REQUEST_CONNECT_SSL_ERROR) &&
              cvm_set_int(message.get(), API_REQUEST_APPL_ID, session->application_id) &&
              exchange(session, message.get());
    if (ok) {
        collect_error_texts(message.get(), true);
    } else {
        check_remove_unknown_msg_code();
    }
    nodelink_disconnect(session);
}

bool ssl_hello(nodelink_session* session) {
    Message message;
    return prepare_query(message, API_REQUEST_CONNECT, API_REQUEST_CONNECT_HELLO) &&
           cvm_set_int(message.get(), API_REQUEST_APPL_ID, session->application_id) &&
           cvm_set_int(message.get(), API_REQUEST_USE_SSL, session->use_ssl) &&
           exchange(session, message.get());
}

bool check_peer_name(nodelink_session* session) {
    char name[256] = {};
    cve_get_peer_common_name(session->ssl, name, sizeof name);
    const char* expected = session->expected_peer_name ? session->expected_peer_name->c_str() : "";
    if (std::strcmp(name, expected) == 0) return true;
    err_set_error(ERR_COMMNAME, expected);
    nodelink_disconnect(session);
    return false;
}

// Steps 3.1 to 3.5 of the connect: TLS over the open socket.
bool start_ssl(nodelink_session* session) {
    if (!ssl_hello(session)) return false;
    if (!prepare_ssl_handle(session)) {
        nodelink_disconnect(session);
        return false;
    }
    if (!cve_connect(session->ssl, session->net)) {
        report_ssl_failure(session);
        return false;
    }
    cv_net_set_hook_data(session->net, session->ssl);
    cv_net_set_hook_routine(session->net, 0, cve_hook_send);
    cv_net_set_hook_routine(session->net, 1, cve_hook_recv);
    cv_net_set_hook_state(session->net, 1);
    return !session->check_peer_name || check_peer_name(session);
}

// The peer check of servers from 2.015 on.
bool ssl_peer_check(nodelink_session* session) {
    Message message;
    if (!prepare_query(message, API_REQUEST_CONNECT, API_REQUEST_CONNECT_SSL_CHECK) ||
        !exchange(session, message.get()))
        return false;
    return collect_error_texts(message.get(), false);
}

bool fail_connect(nodelink_session* session) {
    nodelink_disconnect(session);
    return false;
}

}  // namespace

namespace nodelink {

bool read_logon_answer(nodelink_session* session, cvm_message* message) {
    int16_t code = 0;
    while (next_code(message, &code)) {
        if (!read_connect_item(session, message, code)) return false;
    }
    if (session->major >= 3) {
        session->major = kCappedMajor;
        session->minor = kCappedMinor;
    }
    return true;
}

bool open_tcp(nodelink_session* session, bool apply_timeouts) {
    const char* node = session->node ? session->node->c_str() : "";
    if (*node == '\0') {
        err_set_error(ERR_MISSVR, session->target_description[0] != '\0'
                                      ? session->target_description
                                      : kServiceName);
        return false;
    }
    if (node[0] == '\\' && node[1] == '\\') {
        err_set_error(ERR_NAMEPREF, node, node + 2);
        return false;
    }
    cv_net_handle* net = nullptr;
    if (!cv_net_allocate_handle(CV_NET_TCP, &net)) return false;
    cv_net_remote_info info{node, nullptr, static_cast<uint16_t>(session->port)};
    bool ok = cv_net_set_remote_info(net, 0, &info) && cv_net_set_svc_name(net, kServiceName);
    if (ok && session->connect_timeout > 0)
        ok = cv_net_set_connect_timeout(net, session->connect_timeout);
    if (!ok || !cv_net_connect(net)) {
        cv_net_free_handle(net);
        return false;
    }
    session->net = net;
    session->socket_open = 1;
    // A message leaves in several writes (chunk headers, then data); each
    // request waits for its answer, so nothing is gained by holding them.
    int socket = -1;
    int on = 1;
    if (cv_net_get_socket(net, &socket) && socket >= 0)
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (apply_timeouts) {
        if (session->recv_timeout > 0) cv_net_set_recv_timeout(net, session->recv_timeout);
        if (session->send_timeout > 0) cv_net_set_send_timeout(net, session->send_timeout);
    }
    return true;
}

void close_connection(nodelink_session* session) {
    if (session->ssl != nullptr) {
        cve_free_ssl_handle(session->ssl);
        session->ssl = nullptr;
    }
    if (session->net != nullptr) {
        cv_net_free_handle(session->net);
        session->net = nullptr;
    }
}

}  // namespace nodelink

int nodelink_init(void) {
    dbg_init_debug("NODELINK");
    return err_init() && cv_net_init() ? 1 : 0;
}

nodelink_session* nodelink_allocate_session(int application_id) {
    if (keytables_get_config_dir() == nullptr) return nullptr;
    auto* session = new (std::nothrow) nodelink_session();
    if (session == nullptr) {
        memory_error("nodelink_allocate_session", __LINE__);
        return nullptr;
    }
    session->application_id = application_id;
    return session;
}

int nodelink_set_session_node(nodelink_session* session, const char* node) {
    if (session == nullptr) return param_error("nodelink_set_session_node", "session");
    set_text(&session->node, node);
    return 1;
}

int nodelink_set_session_port(nodelink_session* session, int port) {
    if (session == nullptr) return param_error("nodelink_set_session_port", "session");
    session->port = static_cast<uint32_t>(port) & 0xFFFF;
    return 1;
}

int nodelink_set_session_connect_info(nodelink_session* session, const char* node, int port) {
    if (!nodelink_set_session_node(session, node)) {
        NL_TRACE("nodelink_set_session_connect_info : setting the node failed\n");
        return 0;
    }
    if (!nodelink_set_session_port(session, port)) {
        NL_TRACE("nodelink_set_session_connect_info : setting the port failed\n");
        return 0;
    }
    return 1;
}

int nodelink_set_session_credentials(nodelink_session* session, const char* user,
                                     const char* password, const char* domain) {
    if (session == nullptr) return param_error("nodelink_set_session_credentials", "session");
    set_text(&session->user, user);
    session->password.assign(password);
    set_text(&session->domain, domain);
    return 1;
}

int nodelink_set_session_deployment_mode(nodelink_session* session, int flag,
                                         const char* deployment_user,
                                         const char* deployment_domain) {
    if (session == nullptr) return param_error("nodelink_set_session_deployment_mode", "session");
    if (flag && (deployment_user == nullptr || *deployment_user == '\0')) {
        err_set_error(ERR_ERNDPLYU);
        return 0;
    }
    session->deployment_mode = flag;
    set_text(&session->deployment_user, deployment_user);
    set_text(&session->deployment_domain, deployment_domain);
    return 1;
}

int nodelink_set_session_temp_dir(nodelink_session* session, const char* directory) {
    if (session == nullptr) return param_error("nodelink_set_session_temp_dir", "session");
    set_text(&session->temp_dir, directory);
    return 1;
}

int nodelink_set_session_remote_temp_dir(nodelink_session* session, const char* directory) {
    if (session == nullptr) return param_error("nodelink_set_session_remote_temp_dir", "session");
    set_fixed(session->remote_temp_dir, sizeof session->remote_temp_dir, directory);
    return 1;
}

int nodelink_set_session_send_timeout(nodelink_session* session, int seconds) {
    if (session == nullptr) return param_error("nodelink_set_session_send_timeout", "session");
    session->send_timeout = seconds;
    return 1;
}

int nodelink_set_session_recv_timeout(nodelink_session* session, int seconds) {
    if (session == nullptr) return param_error("nodelink_set_session_recv_timeout", "session");
    session->recv_timeout = seconds;
    return 1;
}

int nodelink_set_session_connect_timeout(nodelink_session* session, int seconds) {
    if (session == nullptr) return param_error("nodelink_set_session_connect_timeout", "session");
    session->connect_timeout = seconds;
    return 1;
}

int nodelink_set_session_use_ssl(nodelink_session* session, int use_ssl) {
    if (session == nullptr) return param_error("nodelink_set_session_use_ssl", "session");
    session->use_ssl = use_ssl;
    return 1;
}

int nodelink_set_target_description(nodelink_session* session, const char* description) {
    if (session == nullptr || description == nullptr) return 1;
    set_fixed(session->target_description, sizeof session->target_description, description);
    return 1;
}

int nodelink_set_controller_srv_ssl_password(nodelink_session* session, const char* pass) {
    if (session == nullptr)
        return param_error("nodelink_set_controller_srv_ssl_password", "session");
    session->controller_srv_pass.assign(pass);
    return 1;
}

int nodelink_set_controller_client_ssl_password(nodelink_session* session, const char* pass) {
    if (session == nullptr)
        return param_error("nodelink_set_controller_client_ssl_password", "session");
    session->controller_client_pass.assign(pass);
    return 1;
}

int nodelink_set_satellite_srv_ssl_password(nodelink_session* session, const char* pass) {
    if (session == nullptr)
        return param_error("nodelink_set_satellite_srv_ssl_password", "session");
    session->satellite_srv_pass.assign(pass);
    return 1;
}

int nodelink_set_console_client_ssl_password(nodelink_session* session, const char* pass) {
    if (session == nullptr)
        return param_error("nodelink_set_console_client_ssl_password", "session");
    session->console_client_pass.assign(pass);
    return 1;
}

int nodelink_connect(nodelink_session* session) {
    if (session == nullptr) return param_error("nodelink_connect", "session");
    if (session->connected) return 0;
    nodelink_disconnect(session);  // a socket found dead is closed first
    if (!open_tcp(session, true)) return 0;
    if (session->use_ssl && !start_ssl(session)) return 0;
    if (session->password.has_value() && !may_send_secrets(session)) {
        refuse_plain_secret("A password");
        return fail_connect(session);
    }
    Message message;
    if (!prepare_query(message, API_REQUEST_CONNECT, API_REQUEST_CONNECT_LOGON) ||
        !build_logon(session, message))
        return 0;
    if (!exchange(session, message.get())) return fail_connect(session);
    if (!read_logon_answer(session, message.get())) return fail_connect(session);
    if (session->deployment_mode && !version_at_least(session, 2020)) {
        const char* role = role_word(session->application_id);
        err_set_error(ERR_DPLYMERR, role, role);
        return fail_connect(session);
    }
    if (session->use_ssl && version_at_least(session, 2015) && !ssl_peer_check(session))
        return fail_connect(session);
    session->connected = 1;
    return 1;
}

int nodelink_save_ssl_pass_data(nodelink_session* session) {
    if (session == nullptr) return param_error("nodelink_save_ssl_pass_data", "session");
    if (session->connected) return 0;
    struct Choice {
        const SecretText* pass;
        int code;
    } choices[] = {
        {&session->controller_srv_pass, API_REQUEST_SAVE_CONTROLLER_SRV_SSL_KEY_PASS},
        {&session->controller_client_pass, API_REQUEST_SAVE_CONTROLLER_CLIENT_SSL_KEY_PASS},
        {&session->satellite_srv_pass, API_REQUEST_SAVE_SATELLITE_SRV_SSL_KEY_PASS},
        {&session->console_client_pass, API_REQUEST_SAVE_CONSOLE_CLN_SSL_KEY_PASS}};
    const Choice* chosen = nullptr;
    for (const Choice& choice : choices) {
        if (choice.pass->has_value()) {
            chosen = &choice;
            break;
        }
    }
    if (chosen == nullptr) return param_error("nodelink_save_ssl_pass_data", "pass_phrase");
    if (!open_tcp(session, false)) return 0;
    // The request is plain by its nature: it goes only to this host.
    if (!peer_is_loopback(session) && !allow_plain_logon()) {
        refuse_plain_secret("A key pass phrase");
        return fail_connect(session);
    }
    Message message;
    bool ok =
        prepare_query(message, API_REQUEST_CONNECT, API_REQUEST_CONNECT_HELLO) &&
        cvm_set_string(message.get(), static_cast<int16_t>(chosen->code), chosen->pass->c_str()) &&
        exchange(session, message.get());
    nodelink_disconnect(session);
    return ok ? 1 : 0;
}

int nodelink_disconnect(nodelink_session* session) {
    if (session == nullptr) return 1;
    std::lock_guard<std::recursive_mutex> hold(session->lock);
    if (!session->socket_open) return 1;
    session->connected = 0;
    session->socket_open = 0;
    if (session->ssl != nullptr) {
        cve_free_ssl_handle(session->ssl);
        session->ssl = nullptr;
    }
    int result = session->net != nullptr ? cv_net_free_handle(session->net) : 1;
    session->net = nullptr;
    return result;
}

int nodelink_get_session_settings(nodelink_session* session, nodelink_session_settings* settings) {
    if (session == nullptr) return param_error("nodelink_get_session_settings", "session");
    if (settings == nullptr) return param_error("nodelink_get_session_settings", "settings");
    auto text = [](const OptText& value) { return value ? value->c_str() : nullptr; };
    settings->node = text(session->node);
    settings->port = static_cast<int>(session->port);
    settings->user = text(session->user);
    settings->password = session->password.c_str();
    settings->domain = text(session->domain);
    settings->use_ssl = session->use_ssl;
    settings->connect_timeout = session->connect_timeout;
    settings->send_timeout = session->send_timeout;
    settings->recv_timeout = session->recv_timeout;
    return 1;
}

int nodelink_session_connected(nodelink_session* session) {
    if (session == nullptr) return 0;
    session->connected = session->net != nullptr && cv_net_is_active(session->net) ? 1 : 0;
    return session->connected;
}

int nodelink_free_session(nodelink_session* session) {
    if (session == nullptr) return 1;
    close_connection(session);
    for (OptText* text : {&session->temp_dir, &session->node, &session->user, &session->domain,
                          &session->deployment_user, &session->deployment_domain, &session->ca_file,
                          &session->ca_path, &session->certificate_file, &session->private_key_file,
                          &session->cipher_list, &session->expected_peer_name})
        text->reset();
    for (SecretText* secret : {&session->password, &session->key_password,
                               &session->controller_srv_pass, &session->controller_client_pass,
                               &session->satellite_srv_pass, &session->console_client_pass})
        secret->reset();
    return 1;
}

int nodelink_free_session_handle(nodelink_session* session) {
    delete session;
    return 1;
}

const char* nodelink_get_session_controller(nodelink_session* session) {
    return session != nullptr && session->node ? session->node->c_str() : nullptr;
}

cv_net_handle* nodelink_get_net_session(nodelink_session* session) {
    return session != nullptr ? session->net : nullptr;
}

int nodelink_get_remote_version(nodelink_session* session, double* version) {
    if (session == nullptr) return param_error("nodelink_get_remote_version", "session");
    if (version == nullptr) return param_error("nodelink_get_remote_version", "version");
    *version = server_version(session);
    return 1;
}

int nodelink_get_controller_version(nodelink_session* session, nodelink_version_record* record) {
    if (session == nullptr) return param_error("nodelink_get_controller_version", "session");
    if (record == nullptr) return param_error("nodelink_get_controller_version", "version");
    std::memcpy(record->server_name, session->server_name, sizeof record->server_name);
    record->major = session->major;
    record->minor = session->minor;
    record->update = session->update;
    std::memcpy(record->version_text, session->version_text, sizeof record->version_text);
    return 1;
}

const char* nodelink_get_os_version_string(nodelink_session* session) {
    return session != nullptr ? session->os_version : nullptr;
}

int nodelink_is_controller_unix(nodelink_session* session) {
    return session != nullptr && session->server_platform == 0 ? 1 : 0;
}

int nodelink_is_controller_windows(nodelink_session* session) {
    return session != nullptr && session->server_platform == 2 ? 1 : 0;
}

int nodelink_is_administrator(nodelink_session* session) {
    return session != nullptr && session->administrator ? 1 : 0;
}
