// A host's management settings in one piece: the administration console
// reads them (1065) and writes them back (1060) as the management
// information, which this server assembles from, and spreads back into,
// server.conf, vx_mail.cf, failover.cf, the two SSL configuration files
// and the SSL key pass phrases in the registry. The same set request can
// instead test e-mail settings by running the e-mail sender with them.
//
// Only administrators read or change these settings, and the secrets
// among them (the key pass phrases and the SMTP and failover passwords)
// travel only over TLS: on a plain connection a get leaves them out and a
// set keeps the stored ones. The key pass phrases and the failover job's
// logon on the standby are root's: an administrator who is not root reads
// them blank, and a blank one in its set keeps the stored one; where the
// failover job sends the installation is root's to change (the rule of
// failover.cf put back whole). The files and the registry are the service's
// own, so both handlers act as the service after the administrator check.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "baselib.h"
#include "commands/commands.h"
#include "connect/identity.h"
#include "connection/message_io.h"
#include "connection/peer.h"
#include "connection/protocol.h"
#include "installation.h"
#include "keytables.h"
#include "plantables.h"
#include "query/job_states.h"
#include "query/query.h"
#include "sessions/sessions.h"
#include "support/conf_file.h"

namespace connhub {

namespace {

enum ManageCode : int16_t {
    API_REQUEST_SET_MANAGE_VERSION = 1061,
    API_REQUEST_SET_MANAGE_DATA = 1062,
    API_REQUEST_GET_MANAGE_VERSION = 1066,
    API_ANSWER_SET_MANAGE = 1070,
    API_ANSWER_EMAIL_TEST_OUTPUT = 1071,
    API_ANSWER_GET_MANAGE = 1075,
    API_ANSWER_GET_MANAGE_VERSION = 1076,
    API_ANSWER_GET_MANAGE_DATA = 1077,
};

enum SetVersion : int32_t { kSettings = 1, kEmailTest = 2 };

// A management row and the key of a settings file it travels with.
struct Link {
    int32_t manage;
    int32_t file;
};

// server.conf, in the order rows are copied.
constexpr Link kServerConfLinks[] = {
    {101, 31},  {102, 101}, {103, 51},  {104, 53},  {105, 106}, {106, 104},
    {107, 103}, {221, 201}, {222, 202}, {223, 203}, {224, 204}, {225, 205},
    {226, 206}, {109, 56},  {110, 17},  {291, 124}, {292, 123}, {293, 122},
};
// vx_mail.cf.
constexpr Link kMailLinks[] = {{201, 2}, {202, 4}, {204, 10}, {205, 11}, {206, 12}};
// failover.cf.
constexpr Link kFailoverLinks[] = {{231, 1},   {232, 54},  {233, 604},  {234, 602},   {235, 603},
                                   {236, 623}, {237, 622}, {238, 1201}, {239, 10401}, {240, 10403}};
constexpr int32_t kFailoverRunOption = 239;
constexpr int32_t kFailoverRunType = 10411;
constexpr int32_t kFailoverOnDemand = 10413;

// Rows that hold secrets: they travel only over TLS.
constexpr int32_t kSmtpPassword = 206;
constexpr int32_t kFailoverPassword = 235;
// The failover job's logon on the standby (domain, user, password): root's
// alone to read.
constexpr int32_t kFailoverLogon[] = {233, 234, kFailoverPassword};

bool is_failover_logon(int32_t manage_row) {
    for (int32_t row : kFailoverLogon)
        if (row == manage_row) return true;
    return false;
}

// The general information rows.
enum GeneralRow : int32_t {
    kPlatform = 1,
    kRootDir = 4,
    kComponents = 5,
    kJ5RootDir = 8,
    kJ5Components = 9,
    kEraserState = 227,
};

// One SSL role: its rows start at first (see RoleRow), its settings are a
// section of one SSL configuration file and its key's pass phrase is a
// registry value.
struct SslRole {
    int32_t first;
    int32_t appl_id;  // chooses the file: 4 ssl_control.conf, 512 ssl_data.conf
    bool client;
    const char* phrase_value;
    bool user_hive;
};
constexpr SslRole kRoles[] = {
    {251, 4, false, "Saturation", true},  // Ctrl Server
    {279, 4, true, "Brightness", false},  // Cons Client
    {260, 512, false, "Hue", true},       // Sat Server
    {269, 512, true, "Color", true},      // Ctrl Client
};
enum RoleRow : int32_t {
    kUseAltCert = 0,
    kCertFile = 1,
    kPrivateKey = 2,
    kPrivatePhrase = 3,
    kCaMethod = 4,
    kCommonName = 5,
    kCaCertMethod = 6,
    kCaFile = 7,
    kCaPath = 8,
    kEncryption = 9,
};
// The SSL file's keys of a role's rows: the server section's, or the
// client section's (30 further on). The phrase and the CA cert method
// have none of their own.
constexpr int32_t kServerKey[] = {1, 2, 3, 0, 10, 9, 0, 6, 7, 0};
constexpr int32_t kUseAltCa = 4;
constexpr int32_t kUseCaFile = 5;
constexpr int32_t kCipher = 38;
constexpr int32_t kClientOffset = 30;
constexpr RoleRow kCopiedRoleRows[] = {kUseAltCert, kCertFile, kPrivateKey, kCaMethod,
                                       kCommonName, kCaFile,   kCaPath};
constexpr const char* kCiphers[] = {"", "DES", "3DES", "RC2", "RC4"};

constexpr const char* kVantorixKey = "SOFTWARE\\Vantorix";
constexpr const char* kJ5Key = "SOFTWARE\\Vantorix\\J5";

int32_t role_file_key(const SslRole& role, RoleRow row) {
    return kServerKey[row] + (role.client ? kClientOffset : 0);
}

bool is_secret(int32_t manage_row) {
    if (manage_row == kSmtpPassword || manage_row == kFailoverPassword) return true;
    for (const SslRole& role : kRoles) {
        if (manage_row == role.first + kPrivatePhrase) return true;
    }
    return false;
}

// ---- copying values between handles ----------------------------------------

int field_type(int32_t manage_row) {
    int index = -1;
    if (!conf_get_field_index_by_const(get_ManageTable(), get_Num_ManageTable(), manage_row,
                                       &index) ||
        index < 0) {
        return -1;
    }
    return get_ManageTable()[index].type;
}

// Copies one value, typed as the management row is.
bool copy_value(conf_handle* from, int32_t from_key, conf_handle* to, int32_t to_key,
                int32_t manage_row) {
    switch (field_type(manage_row)) {
        case CF_TYPE_INT:
            return conf_copy_int_field_by_const(from, from_key, to, to_key) != 0;
        case CF_TYPE_BOOL:
            return conf_copy_bool_field_by_const(from, from_key, to, to_key) != 0;
        case CF_TYPE_ML_STRING:
            return conf_copy_ml_string_field_by_const(from, from_key, to, to_key) != 0;
        case CF_TYPE_STRING:
            return conf_copy_string_field_by_const(from, from_key, to, to_key) != 0;
        default:
            err_add_error(GEN_GENERAL, "unknown management row");
            return false;
    }
}

// The rows of the links, from the file into the information (get) or
// back; secrets only when they may travel.
bool copy_links(conf_handle* file, conf_handle* info, const Link* links, size_t count,
                bool into_info, bool with_secrets) {
    for (size_t i = 0; i < count; ++i) {
        const Link& link = links[i];
        if (!with_secrets && is_secret(link.manage)) continue;
        bool copied = into_info ? copy_value(file, link.file, info, link.manage, link.manage)
                                : copy_value(info, link.manage, file, link.file, link.manage);
        if (!copied) return false;
    }
    return true;
}

template <size_t N>
bool copy_links(conf_handle* file, conf_handle* info, const Link (&links)[N], bool into_info,
                bool with_secrets) {
    return copy_links(file, info, links, N, into_info, with_secrets);
}

// A settings file bound to its tables, when it exists and loads; the
// reason it was passed over is only traced.
bool load_if_present(support::ConfFile* file, const std::string& path,
                     std::initializer_list<std::pair<const cf_key_def*, int>> tables) {
    if (path.empty() || access(path.c_str(), F_OK) != 0) return false;
    bool loaded = file->create(tables.begin()->first, tables.begin()->second);
    for (auto it = tables.begin() + 1; loaded && it != tables.end(); ++it) {
        loaded = conf_set_table(file->handle(), it->first, it->second) != 0;
    }
    loaded = loaded && conf_read_file_to_handle(file->handle(), path.c_str());
    if (!loaded) {
        dbg_str("management settings: %s passed over: %s\n", path.c_str(), err_get_error_msg());
        err_clear_error_stack();
    }
    return loaded;
}

std::string text_of(const char* value) {
    return value != nullptr ? value : "";
}

std::string config_dir_file(const char* name) {
    std::string dir = text_of(keytables_get_config_dir());
    return dir.empty() ? dir : dir + "/" + name;
}

// ---- the pass phrases --------------------------------------------------------

// The stored phrase in clear; false when there is none or it does not
// decipher (the row then stays unset).
bool stored_phrase(const SslRole& role, std::string* phrase) {
    char* stored = nullptr;
    uint32_t count = 0;
    bool read =
        new_reg_get_key_value(kVantorixKey, role.phrase_value, &stored, &count,
                              role.user_hive ? REG_ROOT_CURRENT_USER : REG_ROOT_LOCAL_MACHINE) != 0;
    std::string text = read ? std::string(stored, strnlen(stored, count)) : std::string();
    if (read) new_reg_free(&stored);
    bool deciphered = read && !text.empty() && install::decipher_pass_phrase(text, phrase);
    err_clear_error_stack();
    return deciphered;
}

// Stores the phrase enciphered; a failure is traced, never fatal.
void store_phrase(const SslRole& role, const std::string& phrase) {
    char* encoded = nullptr;
    if (!keytables_encipher_ssl_pass_phrase(phrase.c_str(), &encoded) ||
        !new_reg_set_key_value(kVantorixKey, role.phrase_value, REG_SZ, encoded,
                               static_cast<uint32_t>(strlen(encoded) + 1),
                               role.user_hive ? REG_ROOT_CURRENT_USER : REG_ROOT_LOCAL_MACHINE,
                               0)) {
        dbg_str("management settings: pass phrase %s not stored: %s\n", role.phrase_value,
                err_get_error_msg());
        err_clear_error_stack();
    }
    keytables_free(&encoded);
}

// ---- get -------------------------------------------------------------------

bool registry_text(const char* key, const char* name, std::string* value) {
    char* data = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value(key, name, &data, &count, REG_ROOT_LOCAL_MACHINE)) {
        err_clear_error_stack();
        return false;
    }
    value->assign(data, strnlen(data, count));
    new_reg_free(&data);
    return true;
}

std::string platform_text(const std::string& arch_type) {
    switch (std::atoi(arch_type.c_str())) {
        case 2:
            return "Windows NT4";
        case 3:
            return "Windows 2000/XP";
        case 4:
        case 5:
            return "Unix";
        default:
            return "Windows NT [intel_nt]";
    }
}

bool get_general_information(conf_handle* info) {
    std::string value;
    if (registry_text(kVantorixKey, "RootDir", &value) &&
        !conf_set_string_field_by_const(info, kRootDir, value.c_str())) {
        return false;
    }
    uint32_t mask = 0;
    if (keytables_get_installed_components(&mask) &&
        (!conf_set_int_field_by_const(info, kComponents, static_cast<int32_t>(mask)) ||
         !conf_set_int_field_by_const(info, kJ5Components, static_cast<int32_t>(mask)))) {
        return false;
    }
    err_clear_error_stack();
    if (registry_text(kJ5Key, "RootDir", &value) &&
        !conf_set_string_field_by_const(info, kJ5RootDir, value.c_str())) {
        return false;
    }
    return !registry_text(kVantorixKey, "ArchType", &value) ||
           conf_set_string_field_by_const(info, kPlatform, platform_text(value).c_str());
}

void get_eraser_state(thread_data* state, conf_handle* info) {
    int32_t mask = 0;
    int32_t client_state = 0;
    if (ensure_sa_handle(state) && sa_get_job_state(state->sa, "eraser", &mask) &&
        conv_cv_mask_state_to_vx_state("", mask, &client_state)) {
        conf_set_int_field_by_const(info, kEraserState, client_state);
    } else {
        dbg_str("management settings: eraser state unknown: %s\n", err_get_error_msg());
    }
    err_clear_error_stack();
}

bool get_mail_settings(conf_handle* info, bool with_secrets) {
    std::string path = config_dir_file("vx_mail.cf");
    support::ConfFile mail;
    if (path.empty() || !mail.create(get_MailConfigTable(), get_Num_MailConfigTable()))
        return false;
    if (access(path.c_str(), F_OK) == 0 && !conf_read_file_to_handle(mail.handle(), path.c_str())) {
        dbg_str("management settings: %s not read: %s\n", path.c_str(), err_get_error_msg());
        err_clear_error_stack();
    }
    // A host without the file gets one with empty settings.
    return copy_links(mail.handle(), info, kMailLinks, true, with_secrets) &&
           conf_write(mail.handle(), path.c_str());
}

int32_t ca_cert_method(conf_handle* file, const SslRole& role) {
    int32_t use_alt = 0;
    int32_t use_file = 1;
    int32_t offset = role.client ? kClientOffset : 0;
    if (!conf_get_bool_field_by_const(file, kUseAltCa + offset, &use_alt) || use_alt == 0) {
        err_clear_error_stack();
        return 0;
    }
    if (!conf_get_bool_field_by_const(file, kUseCaFile + offset, &use_file)) use_file = 1;
    err_clear_error_stack();
    return use_file != 0 ? 1 : 2;
}

int32_t encryption_method(conf_handle* file) {
    char* cipher = nullptr;
    if (!conf_get_string_field_by_const(file, kCipher, &cipher) || cipher == nullptr) {
        err_clear_error_stack();
        return 0;
    }
    for (int32_t method = 1; method < 5; ++method) {
        if (std::strcmp(cipher, kCiphers[method]) == 0) return method;
    }
    return 0;
}

bool get_role(const SslRole& role, conf_handle* info, bool with_secrets) {
    support::ConfFile file;
    if (!load_if_present(&file, install::ssl_config_file(role.appl_id),
                         {{get_SslConfFileTable(), get_Num_SslConfFile()}})) {
        return true;
    }
    for (RoleRow row : kCopiedRoleRows) {
        if (!copy_value(file.handle(), role_file_key(role, row), info, role.first + row,
                        role.first + row)) {
            return false;
        }
    }
    std::string phrase;
    if (with_secrets && stored_phrase(role, &phrase)) {
        bool set =
            conf_set_string_field_by_const(info, role.first + kPrivatePhrase, phrase.c_str());
        explicit_bzero(phrase.data(), phrase.size());
        if (!set) return false;
    }
    return conf_set_int_field_by_const(info, role.first + kCaCertMethod,
                                       ca_cert_method(file.handle(), role)) &&
           (!role.client || conf_set_int_field_by_const(info, role.first + kEncryption,
                                                        encryption_method(file.handle())));
}

bool get_manage_info_intern(thread_data* state, conf_handle* info) {
    bool with_secrets = state->ssl_handle != nullptr;
    bool root = state->uid == 0;
    if (!get_general_information(info)) return false;
    support::ConfFile server_conf;
    if (load_if_present(&server_conf, install::config_file(),
                        {{get_ServerConfFileTable(), get_Num_ServerConfFile()}})) {
        if (!copy_links(server_conf.handle(), info, kServerConfLinks, true, with_secrets)) {
            return false;
        }
        get_eraser_state(state, info);
    }
    if (!get_mail_settings(info, with_secrets)) return false;
    support::ConfFile failover;
    if (load_if_present(&failover, text_of(keytables_get_failover_file_name()),
                        {{get_FailoverTable(), get_Num_Failover()},
                         {get_FailoverSchedTable(), get_Num_FailoverSched()},
                         {get_FailoverJobTable(), get_Num_FailoverJob()}}) &&
        !copy_links(failover.handle(), info, kFailoverLinks, true, with_secrets)) {
        return false;
    }
    if (!root) {
        for (int32_t row : kFailoverLogon)
            if (!conf_set_string_field_by_const(info, row, "")) return false;
    }
    // The key pass phrases are the service's own: root's alone to read.
    for (const SslRole& role : kRoles) {
        if (!get_role(role, info, with_secrets && root)) return false;
    }
    return true;
}

// ---- set -------------------------------------------------------------------

// The set writes what it changed; unlike a trace, a failed write fails
// the request, so the console does not show settings that were not kept.
bool write_back(conf_handle* file, const std::string& path) {
    if (conf_write(file, path.c_str())) return true;
    err_add_error(GEN_GENERAL, ("failed to write " + path).c_str());
    return false;
}

// failover.cf with the set's values in it, not yet written; false without
// an error when the host keeps no failover settings. An administrator who
// is not root was shown the logon blank: a blank one keeps root's.
bool fill_failover(conf_handle* info, bool with_secrets, bool root, support::ConfFile* failover,
                   bool* present) {
    std::string path = text_of(keytables_get_failover_file_name());
    *present = load_if_present(failover, path,
                               {{get_FailoverTable(), get_Num_Failover()},
                                {get_FailoverSchedTable(), get_Num_FailoverSched()},
                                {get_FailoverJobTable(), get_Num_FailoverJob()}});
    if (!*present) return true;  // a host without a failover server keeps none
    for (const Link& link : kFailoverLinks) {
        if (root || !is_failover_logon(link.manage)) continue;
        char* sent = nullptr;
        if (conf_get_string_field_by_const(info, link.manage, &sent) && sent != nullptr &&
            *sent != '\0')
            continue;
        err_clear_error_stack();
        if (!copy_value(failover->handle(), link.file, info, link.manage, link.manage))
            return false;
    }
    int32_t option = 0;
    if (!copy_links(failover->handle(), info, kFailoverLinks, false, with_secrets) ||
        !conf_get_int_field_by_const(info, kFailoverRunOption, &option)) {
        return false;
    }
    int32_t run_type = option == 2 ? 1 : 0;
    bool on_demand = option == 0;
    return conf_set_int_field_by_const(failover->handle(), kFailoverRunType, run_type) &&
           conf_set_bool_field_by_const(failover->handle(), kFailoverOnDemand, on_demand);
}

bool set_failover(conf_handle* info, bool with_secrets, bool root) {
    support::ConfFile failover;
    bool present = false;
    if (!fill_failover(info, with_secrets, root, &failover, &present)) return false;
    return !present || write_back(failover.handle(), text_of(keytables_get_failover_file_name()));
}

bool set_ca_flags(conf_handle* file, const SslRole& role, int32_t method) {
    int32_t offset = role.client ? kClientOffset : 0;
    switch (method) {
        case 0:
            return conf_set_bool_field_by_const(file, kUseAltCa + offset, 0) != 0;
        case 1:
            return conf_set_bool_field_by_const(file, kUseAltCa + offset, 1) &&
                   conf_set_bool_field_by_const(file, kUseCaFile + offset, 1);
        case 2:
            return conf_set_bool_field_by_const(file, kUseAltCa + offset, 1) &&
                   conf_set_bool_field_by_const(file, kUseCaFile + offset, 0);
        default:
            return true;
    }
}

// A role's SSL file with the values of the set in it, not yet written.
bool fill_role(const SslRole& role, conf_handle* info, support::ConfFile* file) {
    std::string path = install::ssl_config_file(role.appl_id);
    if (path.empty() || !file->create(get_SslConfFileTable(), get_Num_SslConfFile())) return false;
    if (access(path.c_str(), F_OK) == 0 &&
        !conf_read_file_to_handle(file->handle(), path.c_str())) {
        dbg_str("management settings: %s not read: %s\n", path.c_str(), err_get_error_msg());
        err_clear_error_stack();
    }
    for (RoleRow row : kCopiedRoleRows) {
        if (!copy_value(info, role.first + row, file->handle(), role_file_key(role, row),
                        role.first + row)) {
            return false;
        }
    }
    int32_t method = 0;
    if (!conf_get_int_field_by_const(info, role.first + kCaCertMethod, &method) ||
        !set_ca_flags(file->handle(), role, method)) {
        return false;
    }
    if (role.client) {
        int32_t cipher = 0;
        if (!conf_get_int_field_by_const(info, role.first + kEncryption, &cipher)) return false;
        if (cipher >= 0 && cipher < 5 &&
            !conf_set_string_field_by_const(file->handle(), kCipher, kCiphers[cipher])) {
            return false;
        }
    }
    return true;
}

bool set_role(const SslRole& role, conf_handle* info, bool with_secrets, bool root) {
    support::ConfFile file;
    if (!fill_role(role, info, &file)) return false;
    // An administrator who is not root was shown no phrase: a blank one
    // keeps the stored phrase.
    char* phrase = nullptr;
    if (with_secrets &&
        conf_get_string_field_by_const(info, role.first + kPrivatePhrase, &phrase) &&
        (root || (phrase != nullptr && *phrase != '\0'))) {
        store_phrase(role, phrase != nullptr ? phrase : "");
    }
    err_clear_error_stack();
    return write_back(file.handle(), install::ssl_config_file(role.appl_id));
}

// Root's servers act on the files these settings name, so what an
// administrator who is not root sets may not name a place of root's
// (the same rule as a settings file put back whole); true, with the
// reason on the error stack, when the file as it would be written breaks it.
bool refused(conf_handle* file, const std::string& path) {
    char* buffer = nullptr;
    int length = 0;
    if (!conf_write_buffer(file, &buffer, &length)) return true;
    std::string content(buffer, static_cast<size_t>(length));
    conf_free_buffer(&buffer);
    std::string refusal = install::settings_refusal(path, content);
    explicit_bzero(content.data(), content.size());
    if (refusal.empty()) return false;
    err_add_text_error((path + " is not changed: " + refusal).c_str());
    return true;
}

// Every file the set would write, checked before any is written, so that a
// refused set changes nothing.
bool any_refused(conf_handle* server_conf, conf_handle* info, bool with_secrets) {
    if (server_conf != nullptr && refused(server_conf, install::config_file())) return true;
    support::ConfFile failover;
    bool present = false;
    if (!fill_failover(info, with_secrets, false, &failover, &present) ||
        (present && refused(failover.handle(), text_of(keytables_get_failover_file_name())))) {
        return true;
    }
    for (const SslRole& role : kRoles) {
        support::ConfFile file;
        if (!fill_role(role, info, &file) ||
            refused(file.handle(), install::ssl_config_file(role.appl_id))) {
            return true;
        }
    }
    return false;
}

bool set_manage_info_intern(thread_data* state, conf_handle* info) {
    bool with_secrets = state->ssl_handle != nullptr;
    std::string server_conf_path = install::config_file();
    support::ConfFile server_conf;
    bool has_server_conf = load_if_present(&server_conf, server_conf_path,
                                           {{get_ServerConfFileTable(), get_Num_ServerConfFile()}});
    if (has_server_conf &&
        !copy_links(server_conf.handle(), info, kServerConfLinks, false, with_secrets)) {
        return false;
    }
    bool root = state->uid == 0;
    if (!root && any_refused(has_server_conf ? server_conf.handle() : nullptr, info, with_secrets))
        return false;
    if (has_server_conf && !write_back(server_conf.handle(), server_conf_path)) return false;
    std::string mail_path = config_dir_file("vx_mail.cf");
    support::ConfFile mail;
    if (load_if_present(&mail, mail_path, {{get_MailConfigTable(), get_Num_MailConfigTable()}}) &&
        (!copy_links(mail.handle(), info, kMailLinks, false, with_secrets) ||
         !write_back(mail.handle(), mail_path))) {
        return false;
    }
    if (!set_failover(info, with_secrets, root)) return false;
    for (const SslRole& role : kRoles) {
        if (!set_role(role, info, with_secrets, root)) return false;
    }
    return true;
}

// ---- e-mail test -----------------------------------------------------------

constexpr size_t kLongestOutput = 999;

// Runs the e-mail sender as the connected user with the settings, as a
// job's exit command would run it; the sender's output.
bool test_email_info_intern(thread_data* state, conf_handle* mail, std::string* output) {
    std::string temp = install::temp_dir();
    std::string unique = install::unique_name_in_dir(temp, "");
    if (unique.empty()) return false;
    unlink(unique.c_str());
    std::string settings = unique + "_test_mail.cf";
    std::string log = unique + "_test_mail.log";
    std::string sender = text_of(keytables_get_email_application_name());
    bool ran = false;
    if (install::may_run_as_root(sender, state->uid == 0) && conf_write(mail, settings.c_str())) {
        std::string settings_name = settings.substr(settings.rfind('/') + 1);
        ran = run_as_user_and_wait(state, sender, settings_name, log, temp,
                                   {{"VX_JOB_WORKING_DIR", temp},
                                    {"VX_JOB_UNIQUE_ID", "12345"},
                                    {"VX_JOB_COMPLETION_STATUS", "SUCCESS"}});
    }
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    *output = text.str().substr(0, kLongestOutput);
    unlink(settings.c_str());
    unlink(log.c_str());
    return ran;
}

// ---- requests --------------------------------------------------------------

bool administrator(thread_data* state) {
    bool admin = is_host_administrator(*state);
    if (!admin) {
        err_add_error(GEN_GENERAL,
                      "management settings are read and changed by administrators only");
    }
    return admin;
}

}  // namespace

int handle_get_manage_request(thread_data* state, cvm_message* request, cvm_message* answer,
                              std::string*) {
    int32_t version = 0;
    if (!read_fields(request,
                     [&](int16_t code) {
                         if (code != API_REQUEST_GET_MANAGE_VERSION) return Field::kUnknown;
                         return read_int(request, &version) ? Field::kRead : Field::kFailed;
                     }) ||
        !administrator(state)) {
        return 0;
    }
    support::ConfFile info;
    std::string text;
    {
        identity::AsService service;
        if (!info.create(get_ManageTable(), get_Num_ManageTable()) ||
            !get_manage_info_intern(state, info.handle())) {
            return 0;
        }
    }
    char* buffer = nullptr;
    int length = 0;
    if (!conf_write_buffer(info.handle(), &buffer, &length)) return 0;
    text.assign(buffer, static_cast<size_t>(length));
    conf_free_buffer(&buffer);
    bool ok = start_ok_answer(answer, API_ANSWER_QUERY) &&
              put_code(answer, API_ANSWER_GET_MANAGE) &&
              put_int(answer, API_ANSWER_GET_MANAGE_VERSION, version) &&
              cvm_set_void(answer, API_ANSWER_GET_MANAGE_DATA, text.data(),
                           static_cast<uint32_t>(text.size()));
    explicit_bzero(text.data(), text.size());
    return ok ? 1 : 0;
}

int handle_set_manage_request(thread_data* state, cvm_message* request, cvm_message* answer,
                              std::string*) {
    int32_t version = 0;
    std::string data;
    bool has_data = false;
    bool read = read_fields(request, [&](int16_t code) {
        if (code == API_REQUEST_SET_MANAGE_VERSION) {
            return read_int(request, &version) ? Field::kRead : Field::kFailed;
        }
        if (code == API_REQUEST_SET_MANAGE_DATA) {
            has_data = true;
            return read_bytes(request, &data) ? Field::kRead : Field::kFailed;
        }
        return Field::kUnknown;
    });
    if (!read || !administrator(state)) return 0;
    if (!has_data) {
        err_add_error(QMTSVR_REQVAL, "management data");
        return 0;
    }
    data.push_back('\0');
    std::string output;
    bool done = true;
    if (version == kSettings) {
        identity::AsService service;
        support::ConfFile info;
        done = info.read_text(data.c_str(), get_ManageTable(), get_Num_ManageTable()) &&
               set_manage_info_intern(state, info.handle());
    } else if (version == kEmailTest) {
        support::ConfFile mail;
        done = mail.read_text(data.c_str(), get_MailConfigTable(), get_Num_MailConfigTable()) &&
               test_email_info_intern(state, mail.handle(), &output);
    }
    explicit_bzero(data.data(), data.size());
    if (!done) return 0;
    return start_ok_answer(answer, API_ANSWER_QUERY) && put_code(answer, API_ANSWER_SET_MANAGE) &&
                   (output.empty() || put_string(answer, API_ANSWER_EMAIL_TEST_OUTPUT, output))
               ? 1
               : 0;
}

}  // namespace connhub
