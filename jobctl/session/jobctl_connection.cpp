// Sessions to a connection server: the exported session functions, the
// connect routines of the command handlers (explicit settings, per-user
// defaults and command-line qualifiers, a satellite), and the HXB console's
// hosts catalog. Traces name steps and settings, never a password in any
// form.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"
#include "jobctl_internal.h"
#include "keytables.h"
#include "nodelink.h"
#include "platform/rewrite.h"

namespace {

const char* const kControllerDescription = "Controller/Center";
const char* const kSatelliteDescription = "Satellite/Edge";
constexpr size_t kPlainPasswordMax = 254;
constexpr size_t kDecipheredPasswordMax = 100;

int setting_failed(const char* setting) {
    err_add_error(MSG_QMT_SESSET, setting);
    return 0;
}

const char* or_empty(const char* text) {
    return text != nullptr ? text : "";
}

bool is_empty(const char* text) {
    return text == nullptr || *text == '\0';
}

// A connection text of a handler: refused (not cut) beyond 99 characters,
// since a cut host name or password connects elsewhere or fails obscurely.
bool fits_connection_text(const char* function, const char* item, const std::string& text) {
    if (text.size() <= CONNECTION_TEXT_MAX) return true;
    params_error(function, item);
    return false;
}

// The password a caller gave, plain or scrambled (the scrambled one wins).
bool choose_password(const char* function, const char* plain, const char* scrambled,
                     const char* scrambled_name, size_t longest, std::string* password) {
    if (!is_empty(scrambled)) {
        if (!descramble_password(scrambled, password)) {
            err_add_error(MSG_QMT_DEC, scrambled_name);
            return false;
        }
        if (password->size() <= longest) return true;
        wipe(password);
        params_error(function, scrambled_name);
        return false;
    }
    password->assign(or_empty(plain));
    if (password->size() <= longest) return true;
    wipe(password);
    params_error(function, "password");
    return false;
}

std::string server_name_of(session_handle session) {
    const char* name = nodelink_get_session_controller(session);
    return name != nullptr ? name : "";
}

// Registry defaults of the per-user key (the J5 one for distribution work).
std::string user_default(const char* key, const char* name, bool* found) {
    char* value = nullptr;
    uint32_t size = 0;
    *found = false;
    if (!new_reg_get_key_value(key, name, &value, &size, REG_ROOT_CURRENT_USER)) return {};
    std::string text(value, strnlen(value, size));
    new_reg_free(&value);
    *found = true;
    return text;
}

void read_user_defaults(connection_settings* settings) {
    api_thread_state* state = get_api_thread_state();
    bool j5 = state != nullptr && (state->application_type & 0x2) != 0;
    const char* key = j5 ? "SOFTWARE\\Vantorix\\J5" : "SOFTWARE\\Vantorix";
    bool found = false;
    std::string text = user_default(key, j5 ? "center" : "controller", &found);
    if (found) settings->server = text;
    text = user_default(key, "user", &found);
    if (found) settings->user = text;
    text = user_default(key, "password", &found);
    std::string password;
    if (found && descramble_password(text.c_str(), &password)) settings->password = password;
    wipe(&password);
    wipe(&text);
    text = user_default(key, "domain", &found);
    if (found) settings->domain = text;
    text = user_default(key, "use_ssl", &found);
    if (found) settings->use_ssl = std::atoi(text.c_str());
    text = user_default(key, "port", &found);
    if (found) settings->port = static_cast<uint16_t>(std::atoi(text.c_str()));
    text = user_default(key, "use_deployment_mode", &found);
    if (found) settings->deployment_mode = std::atoi(text.c_str());
    text = user_default(key, "deployment_user", &found);
    if (found) settings->deployment_user = text;
    text = user_default(key, "deployment_domain", &found);
    if (found) settings->deployment_domain = text;
    err_clear_error_stack();
}

// A switch's truth on the parsed line, defaults included; -1 when absent.
int switch_value(int id) {
    cli_parse_node* node = nullptr;
    if (!cli_true_present(id, 'Q', &node) || node == nullptr) return -1;
    return node->given ? 1 : 0;
}

bool read_text_qualifier(int id, std::string* setting) {
    const char* value = qualifier_text(id);
    if (value == nullptr) return false;
    setting->assign(value);
    return true;
}

bool read_command_line(connection_settings* settings) {
    read_text_qualifier(QID_CONTROLLER, &settings->server);
    read_text_qualifier(QID_CONTROLLER_USER, &settings->user);
    if (!read_text_qualifier(QID_CONTROLLER_PASSWORD, &settings->password)) {
        if (const char* scrambled = qualifier_text(QID_SCRAMBLED_CONTROLLER_PASSWORD)) {
            std::string password;
            if (!descramble_password(scrambled, &password)) {
                err_add_error(MSG_QMT_DEC, "scrambled_controller_password");
                return false;
            }
            settings->password = password;
            wipe(&password);
        }
    }
    read_text_qualifier(QID_CONTROLLER_DOMAIN, &settings->domain);
    if (int ssl = switch_value(QID_CONTROLLER_SSL); ssl >= 0) settings->use_ssl = ssl;
    cli_parse_node* node = nullptr;
    if (cli_true_present(QID_CONTROLLER_PORT, 'Q', &node) && node != nullptr)
        settings->port = static_cast<uint16_t>(node->number);
    if (int mode = switch_value(QID_USE_DEPLOYMENT_MODE); mode >= 0)
        settings->deployment_mode = mode;
    if (settings->deployment_mode) {
        read_text_qualifier(QID_DEPLOYMENT_USER, &settings->deployment_user);
        read_text_qualifier(QID_DEPLOYMENT_DOMAIN, &settings->deployment_domain);
    }
    return true;
}

bool default_port(uint16_t* port) {
    return keytables_get_connhub_port_number(port) != 0;
}

// Where the hosts catalog lives; false (with the message) when unknown.
bool catalog_place(const char* action, std::string* dir, std::string* file) {
    const char* catalog_dir = keytables_get_hxb_catalog_dir();
    const char* catalog_file = keytables_get_hxb_catalog_file();
    if (catalog_dir == nullptr || catalog_file == nullptr) {
        std::string text = std::string(action) + ", unable to determine HXB catalog placement";
        err_set_error(MSG_GEN_GENERAL, text.c_str());
        return false;
    }
    dir->assign(catalog_dir);
    file->assign(catalog_file);
    return true;
}

enum { CATALOG_FAILED = 0, CATALOG_DONE = 1, CATALOG_NO_FILE = 2, CATALOG_NO_ROOM = 4 };

// The stored form: the bytes as 5-bit text, then one NUL.
std::string encode_catalog(const char* buffer, int size) {
    if (buffer == nullptr || size <= 0 || buffer[0] == '\0') return std::string(1, '\0');
    std::vector<char> text(static_cast<size_t>(size) * 8 / 5 + 6);
    nl_EncodeBlock(text.data(), reinterpret_cast<const unsigned char*>(buffer), size);
    std::string stored(text.data());
    stored.push_back('\0');
    return stored;
}

// Reads the whole catalog file; CATALOG_DONE with its decoded bytes.
int read_catalog(FILE* file, std::vector<unsigned char>* bytes) {
    std::string stored;
    char chunk[4096];
    size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) stored.append(chunk, count);
    if (std::ferror(file)) {
        err_set_system_error(1);
        return CATALOG_FAILED;
    }
    // The stored terminator; an empty file is an empty catalog.
    if (!stored.empty()) stored.back() = '\0';
    size_t length = strnlen(stored.c_str(), stored.size());
    bytes->assign(length * 5 / 8 + 1, 0);
    int decoded =
        length == 0 ? 0 : nl_DecodeBlock(bytes->data(), stored.c_str(), static_cast<int>(length));
    if (decoded < 0) {
        err_set_error(MSG_GEN_GENERAL, "Loading Catalog, the catalog file is not valid");
        return CATALOG_FAILED;
    }
    bytes->resize(static_cast<size_t>(decoded));
    return CATALOG_DONE;
}

}  // namespace

int open_controller_session(session_handle* session, int application_id, const char* server,
                            const char* user, const char* password, const char* scrambled_password,
                            const char* domain, int use_ssl, uint16_t port, int deployment_mode,
                            const char* deployment_user, const char* deployment_domain) {
    static const char* const kFunction = "open_controller_session";
    api_trace("->open_controller_session() - server <%s> user <%s> port <%u> ssl <%d>\n",
              or_empty(server), or_empty(user), port, use_ssl);
    if (session == nullptr) return params_error(kFunction, "session_handle");
    std::string plain;
    if (!choose_password(kFunction, password, scrambled_password, "scrambled_controller_password",
                         CONNECTION_TEXT_MAX, &plain))
        return 0;
    const struct {
        const char* item;
        const char* text;
    } texts[] = {{"server", server},
                 {"user", user},
                 {"domain", domain},
                 {"deployment_user", deployment_user},
                 {"deployment_domain", deployment_domain}};
    for (const auto& text : texts)
        if (!fits_connection_text(kFunction, text.item, or_empty(text.text))) {
            wipe(&plain);
            return 0;
        }

    *session = nodelink_allocate_session(application_id);
    bool ok = *session != nullptr &&
              nodelink_set_target_description(*session, kControllerDescription) &&
              nodelink_set_session_connect_info(*session, or_empty(server), port) &&
              nodelink_set_session_credentials(*session, user, plain.c_str(), domain) &&
              nodelink_set_session_deployment_mode(*session, deployment_mode, deployment_user,
                                                   deployment_domain) &&
              nodelink_set_session_ssl(*session, use_ssl, 0, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr) &&
              nodelink_connect(*session);
    wipe(&plain);
    if (!ok && !is_empty(server)) err_add_error(MSG_QMT_CON, server);
    api_trace("<-open_controller_session() - %s\n", ok ? "connected" : "failed");
    return ok ? 1 : 0;
}

int get_session_info(connection_settings* settings) {
    if (!default_port(&settings->port)) return 0;
    settings->deployment_mode = 0;
    read_user_defaults(settings);
    if (!read_command_line(settings)) return 0;
    if (settings->deployment_mode && settings->deployment_user.empty()) {
        err_set_error(MSG_QMT_NDPLYUQ);
        return 0;
    }
    if (!settings->deployment_mode) {
        settings->deployment_user.clear();
        settings->deployment_domain.clear();
    }
    if (settings->port == 0 && !default_port(&settings->port)) return 0;
    api_trace("session settings: server <%s> user <%s> domain <%s> port <%u> ssl <%d>\n",
              settings->server.c_str(), settings->user.c_str(), settings->domain.c_str(),
              settings->port, settings->use_ssl);
    return 1;
}

int connect_to_vx_svr(session_handle* session, int application_id) {
    if (!nodelink_init()) return 0;
    connection_settings settings;
    if (!get_session_info(&settings)) return 0;
    auto text = [](const std::string& value) { return value.empty() ? nullptr : value.c_str(); };
    return open_controller_session(
        session, application_id, settings.server.c_str(), settings.user.c_str(),
        settings.password.c_str(), nullptr, text(settings.domain), settings.use_ssl, settings.port,
        settings.deployment_mode, text(settings.deployment_user), text(settings.deployment_domain));
}

int connect_to_vx_sat(session_handle* session, int application_id) {
    static const char* const kFunction = "connect_to_vx_sat";
    if (session == nullptr) return params_error(kFunction, "session_handle");
    std::string node;
    std::string user;
    std::string password;
    std::string domain;
    read_text_qualifier(QID_SATELLITE, &node);
    read_text_qualifier(QID_SATELLITE_USER, &user);
    read_text_qualifier(QID_SATELLITE_DOMAIN, &domain);
    if (!choose_password(kFunction, qualifier_text(QID_SATELLITE_PASSWORD),
                         qualifier_text(QID_SATELLITE_SCRAMBLED_PASSWORD),
                         "satellite_scrambled_password", CONNECTION_TEXT_MAX, &password))
        return 0;
    uint16_t port = 0;
    cli_parse_node* port_node = nullptr;
    if (cli_true_present(QID_SATELLITE_PORT, 'Q', &port_node) && port_node != nullptr)
        port = static_cast<uint16_t>(port_node->number);

    *session = nodelink_allocate_session(application_id);
    bool ok = *session != nullptr && (port != 0 || default_port(&port)) &&
              nodelink_set_target_description(*session, kSatelliteDescription) &&
              nodelink_set_session_connect_info(*session, node.c_str(), port) &&
              nodelink_set_session_credentials(*session, user.c_str(), password.c_str(),
                                               domain.c_str()) &&
              nodelink_connect(*session);
    wipe(&password);
    if (!ok && !node.empty()) err_add_error(MSG_QMT_CON, node.c_str());
    return ok ? 1 : 0;
}

void close_own_session(session_handle* session) {
    if (session == nullptr || *session == nullptr) return;
    nodelink_disconnect(*session);
    nodelink_free_session(*session);
    nodelink_free_session_handle(*session);
    *session = nullptr;
}

extern "C" {

int jobctl_allocate_session(session_handle* session, int application_id) {
    if (session == nullptr) {
        params_error("jobctl_allocate_session", "session_handle");
        err_add_error(MSG_QMT_SESALLOC);
        return 0;
    }
    *session = nullptr;
    nodelink_init();
    *session = nodelink_allocate_session(application_id);
    if (*session == nullptr) {
        err_add_error(MSG_QMT_SESALLOC);
        return 0;
    }
    return 1;
}

int jobctl_set_credentials(session_handle session, const char* server, const char* user,
                           const char* password, const char* scrambled_password, const char* domain,
                           int use_ssl, uint16_t port, int connect_timeout) {
    static const char* const kFunction = "jobctl_set_credentials";
    const struct {
        bool missing;
        const char* item;
        const char* setting;
    } checks[] = {
        {session == nullptr, "session_handle", "credentials"},
        {server == nullptr, "server", "server"},
        {user == nullptr, "user", "user"},
        {password == nullptr && scrambled_password == nullptr, "password", "password"},
    };
    for (const auto& check : checks)
        if (check.missing) {
            params_error(kFunction, check.item);
            return setting_failed(check.setting);
        }
    std::string plain;
    size_t longest = is_empty(scrambled_password) ? kPlainPasswordMax : kDecipheredPasswordMax;
    if (!choose_password(kFunction, password, scrambled_password, "scrambled_controller_password",
                         longest, &plain))
        return 0;
    api_trace("jobctl_set_credentials() - server <%s> user <%s> port <%u> ssl <%d>\n", server, user,
              port, use_ssl);

    const char* temp_dir = keytables_get_temp_dir();
    bool ok = nodelink_set_target_description(session, kControllerDescription);
    if (ok && (temp_dir == nullptr || !nodelink_set_session_temp_dir(session, temp_dir)))
        ok = setting_failed("temporary directory");
    if (ok && !nodelink_set_session_connect_info(session, server, port))
        ok = setting_failed("server/port");
    if (ok && !nodelink_set_session_credentials(session, user, plain.c_str(), domain))
        ok = setting_failed("credentials");
    if (ok && !nodelink_set_session_ssl(session, use_ssl, 0, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr))
        ok = setting_failed("SSL");
    if (ok &&
        !nodelink_set_session_connect_timeout(session, connect_timeout > 0 ? connect_timeout : 0))
        ok = setting_failed("timeout");
    wipe(&plain);
    return ok ? 1 : 0;
}

int jobctl_connect(session_handle session) {
    if (session == nullptr) {
        params_error("jobctl_connect", "session_handle");
        err_add_error(MSG_QMT_CON, "unknown");
        return 0;
    }
    err_clear_error_stack();
    api_trace("->jobctl_connect() - server <%s>\n", server_name_of(session).c_str());
    if (nodelink_connect(session)) return 1;
    err_add_error(MSG_QMT_CON, server_name_of(session).c_str());
    return 0;
}

int jobctl_disconnect(session_handle session) {
    if (session == nullptr) {
        params_error("jobctl_disconnect", "session_handle");
        err_add_error(MSG_QMT_DISCON, "unknown");
        return 0;
    }
    err_clear_error_stack();
    if (nodelink_disconnect(session)) return 1;
    err_add_error(MSG_QMT_DISCON, server_name_of(session).c_str());
    return 0;
}

int jobctl_free_session(session_handle* session) {
    if (session == nullptr || *session == nullptr) {
        params_error("jobctl_free_session", "session_handle");
        err_add_error(MSG_QMT_SESFREE);
        return 0;
    }
    bool ok = nodelink_free_session(*session) && nodelink_free_session_handle(*session);
    *session = nullptr;
    if (ok) return 1;
    err_add_error(MSG_QMT_SESFREE);
    return 0;
}

int jobctl_is_connected(session_handle session, int* connected) {
    if (session == nullptr || connected == nullptr) {
        params_error("jobctl_is_connected", session == nullptr ? "session_handle" : "connected");
        err_add_error(MSG_QMT_ISCONNECT, "unknown name");
        return 0;
    }
    *connected = nodelink_session_connected(session);
    return 1;
}

int jobctl_is_scheduler_connected(session_handle session, int* connected) {
    if (session == nullptr || connected == nullptr) {
        params_error("jobctl_is_scheduler_connected",
                     session == nullptr ? "session_handle" : "connected");
        err_add_error(MSG_QMT_ISCONNECT, "unknown name");
        return 0;
    }
    if (nodelink_scheduler_connected(session, connected)) return 1;
    err_add_error(MSG_QMT_ISCONNECT, server_name_of(session).c_str());
    return 0;
}

int jobctl_get_controller_time(session_handle session, int* time, int* minutes_from_gmt,
                               int* daylight_saving) {
    return nodelink_get_controller_time(session, time, minutes_from_gmt, daylight_saving);
}

int jobctl_is_administrator(session_handle session, int* administrator) {
    if (session == nullptr || administrator == nullptr) {
        params_error("jobctl_is_administrator",
                     session == nullptr ? "session_handle" : "administrator");
        err_add_error(MSG_QMT_SESALLOC);
        return 0;
    }
    *administrator = nodelink_is_administrator(session);
    return 1;
}

int jobctl_load_catalog(char* buffer, int* size) {
    std::string dir;
    std::string file;
    if (!catalog_place("Catalog Loading", &dir, &file)) return CATALOG_FAILED;
    if (size == nullptr) {
        err_set_error(MSG_GEN_GENERAL, "Loading Catalog, NULL pointer passed as an argument");
        return CATALOG_FAILED;
    }
    if (!gf_make_path(dir.c_str(), 0777)) return CATALOG_NO_ROOM;
    FILE* stream = gf_noninheritfopen(file.c_str(), "r+");
    if (stream == nullptr) {
        if (buffer != nullptr && *size > 0) buffer[0] = '\0';
        return CATALOG_NO_FILE;
    }
    std::vector<unsigned char> bytes;
    int result = read_catalog(stream, &bytes);
    std::fclose(stream);
    if (result != CATALOG_DONE) return result;
    int needed = static_cast<int>(bytes.size());
    if (buffer == nullptr) {
        *size = needed;
        return CATALOG_DONE;
    }
    if (*size < needed) {
        *size = needed;
        return CATALOG_FAILED;
    }
    if (needed == 0) {
        if (*size > 0) buffer[0] = '\0';
        return CATALOG_DONE;
    }
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[needed - 1] = '\0';
    return CATALOG_DONE;
}

// Written through a temporary and a rename: a crash leaves the old catalog
// or the new one, never a cut one.
int jobctl_store_catalog(const char* buffer, int size) {
    std::string dir;
    std::string file;
    if (!catalog_place("Catalog Storing", &dir, &file)) return 0;
    if (!gf_make_path(dir.c_str(), 0777)) return 0;
    std::string stored = encode_catalog(buffer, size);
    if (!vx::platform::rewrite_file(file, stored.data(), stored.size())) {
        err_set_system_error(1);
        err_add_error(MSG_GEN_ERROPEN, file.c_str());
        return 0;
    }
    return 1;
}

}  // extern "C"
