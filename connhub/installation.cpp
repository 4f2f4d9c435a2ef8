#include "installation.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "connection/protocol.h"
#include "keytables.h"
#include "platform/path_open.h"
#include "support/conf_file.h"

namespace connhub::install {

namespace {

std::string text_of(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

std::string normal_path(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().string();
}

// The files consoles fetch and put back to change the host's settings.
std::vector<std::string> host_settings_files() {
    std::string config = config_dir();
    if (config.empty()) return {};
    return {config_file(),
            text_of(keytables_get_hosts_file_name()),
            config + "/vx_mail.cf",
            text_of(keytables_get_failover_file_name()),
            ssl_config_file(1),
            ssl_config_file(0),
            text_of(keytables_get_password_file_name()),
            text_of(keytables_get_security_file_name())};
}

bool same_path(const std::string& a, const std::string& b) {
    return !a.empty() && !b.empty() && normal_path(a) == normal_path(b);
}

// server.conf's trace files, read by root's servers and daemons.
constexpr int32_t kTraceFileKeys[] = {3, 5, 7, 9, 11, 34, 55, 108, 126, 153, 204};
// The SSL files' certificates, keys, CA files and CA directories.
constexpr int32_t kSslFileKeys[] = {2, 3, 6, 7, 32, 33, 36, 37};
constexpr int32_t kSslDirectoryKeys[] = {7, 37};
// Whether each side checks the other's certificate: the client section's
// says whether root's jobs check the satellites they send logons to.
// Root's to set. (The expected common names only narrow what root's CA
// vouches for, and stay the administrators'.)
constexpr int32_t kSslRootsKeys[] = {10, 40};

// "[Section] Key" of a table's row.
std::string key_title(const cf_key_def* table, int rows, int32_t constant) {
    std::string section;
    for (int i = 0; i < rows; ++i) {
        if (table[i].type == CF_TYPE_SECTION) section = table[i].key_name;
        if (table[i].constant == constant && table[i].type != CF_TYPE_SECTION)
            return "[" + section + "] " + table[i].key_name;
    }
    return std::to_string(constant);
}

bool is_file_name(const std::string& value) {
    return value.find_first_of("/\\") == std::string::npos && value != "." && value != "..";
}

bool lies_below(const std::string& path, const std::string& dir) {
    if (path.empty() || path[0] != '/' || dir.empty()) return false;
    std::string normal = normal_path(path);
    std::string folder = normal_path(dir + "/");
    return normal.size() > folder.size() && normal.compare(0, folder.size(), folder) == 0;
}

// The first value among the keys that the test refuses, as its reason.
template <typename Test>
std::string first_refused(const std::string& content, const cf_key_def* table, int rows,
                          const int32_t* keys, size_t count, Test accepted, const char* why) {
    support::ConfFile conf;
    // Text the readers cannot parse names nothing they would act on.
    if (!conf.read_text(content.c_str(), table, rows)) {
        err_clear_error_stack();
        return {};
    }
    for (size_t i = 0; i < count; ++i) {
        std::string value;
        if (!conf.get_string(keys[i], &value) || value.empty() || accepted(value)) continue;
        return key_title(table, rows, keys[i]) + " names <" + value + ">: " + why;
    }
    err_clear_error_stack();
    return {};
}

// ---- failover.cf ------------------------------------------------------------
//
// Root's failover job snapshots the installation (its keys and every
// account's job files among it) and copies it to the standby the file
// names, logged on there as the file says, and runs the file's remote
// command there. Where it goes, as whom and what runs there are root's to
// say; an administrator who is not root may read the rest and turn the job
// on or off, change its schedule and its transfer options.

struct FailoverKey {
    int32_t constant;
    bool logon;  // withheld from administrators who are not root
};
constexpr FailoverKey kRootsFailoverKeys[] = {
    {10409, false},  // [Job Scheduling Policy] Filename (the trigger file)
    {10410, false},  // Satellite Filename
    {11801, false},  // [Satellite Info] Satellite
    {11802, true},   // Satellite User Name
    {11803, true},   // Satellite User Domain
    {11804, true},   // Satellite User Password
    {52, false},     // [Replication] Source dir
    {54, false},     // Remote node
    {55, false},     // Target dir
    {203, false},    // [Pre Commands] Remote Command
    {602, true},     // [Zephlane Qualifiers] User Name
    {603, true},     // Password
    {604, true},     // Domain
    {619, false},    // Satellite Temp Dir
    {622, false},    // [Failover job] Satellite info Port
    {623, false},    // Use Alternate Ports
};

struct FailoverTables {
    const cf_key_def* table;
    int rows;
};

std::vector<FailoverTables> failover_tables() {
    return {{get_FailoverTable(), get_Num_Failover()},
            {get_FailoverSchedTable(), get_Num_FailoverSched()},
            {get_FailoverJobTable(), get_Num_FailoverJob()}};
}

// A handle bound to failover.cf's tables, read from the text (or left
// empty for an empty text).
bool load_failover(support::ConfFile* conf, const std::string& text) {
    std::vector<FailoverTables> tables = failover_tables();
    if (!conf->create(tables[0].table, tables[0].rows)) return false;
    for (size_t i = 1; i < tables.size(); ++i)
        if (!conf_set_table(conf->handle(), tables[i].table, tables[i].rows)) return false;
    return text.empty() || conf_read_buffer_to_handle(conf->handle(), text.c_str());
}

const cf_key_def* failover_row(int32_t constant, std::string* title) {
    for (const FailoverTables& tables : failover_tables()) {
        std::string section;
        for (int i = 0; i < tables.rows; ++i) {
            const cf_key_def& row = tables.table[i];
            if (row.type == CF_TYPE_SECTION) section = row.key_name;
            if (row.constant == constant && row.type != CF_TYPE_SECTION) {
                *title = "[" + section + "] " + row.key_name;
                return &row;
            }
        }
    }
    return nullptr;
}

// A key's value as text (its default when the file leaves it out).
std::string value_text(support::ConfFile* conf, const cf_key_def& row) {
    std::string text;
    if (row.type == CF_TYPE_INT) {
        int32_t number = 0;
        if (conf->get_int(row.constant, &number)) text = std::to_string(number);
    } else if (row.type == CF_TYPE_BOOL) {
        bool on = false;
        if (conf->get_bool(row.constant, &on)) text = on ? "1" : "0";
    } else {
        conf->get_string(row.constant, &text);
    }
    err_clear_error_stack();
    return text;
}

// The whole of the stored failover.cf, read as the service; empty when
// there is none.
std::string stored_failover() {
    std::string name = text_of(keytables_get_failover_file_name());
    std::string text;
    std::ifstream in(name, std::ios::binary);
    if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return text;
}

// The text of a handle as a file holds it.
std::string rendered(conf_handle* handle) {
    char* buffer = nullptr;
    int length = 0;
    if (!conf_write_buffer(handle, &buffer, &length)) return {};
    std::string text(buffer, static_cast<size_t>(length));
    explicit_bzero(buffer, static_cast<size_t>(length));
    conf_free_buffer(&buffer);
    return text;
}

std::string failover_refusal(const std::string& content) {
    support::ConfFile sent;
    support::ConfFile stored;
    std::string old_text = stored_failover();
    bool loaded = load_failover(&sent, content);
    bool had = loaded && load_failover(&stored, old_text);
    explicit_bzero(old_text.data(), old_text.size());
    // Text the planner cannot read starts no failover job.
    if (!loaded) {
        err_clear_error_stack();
        return {};
    }
    // A stored file that does not read holds nothing root set.
    if (!had) {
        err_clear_error_stack();
        load_failover(&stored, "");
    }
    for (const FailoverKey& key : kRootsFailoverKeys) {
        std::string title;
        const cf_key_def* row = failover_row(key.constant, &title);
        if (row == nullptr) continue;
        std::string wanted = value_text(&sent, *row);
        std::string kept = value_text(&stored, *row);
        bool same = wanted == kept || (key.logon && wanted.empty());
        explicit_bzero(kept.data(), kept.size());
        if (same) {
            explicit_bzero(wanted.data(), wanted.size());
            continue;
        }
        explicit_bzero(wanted.data(), wanted.size());
        return title +
               " is root's to set: the failover job runs as root and sends the installation, "
               "its keys among it, where these keys say";
    }
    return {};
}

// ---- the SSL configuration files ---------------------------------------------
//
// Root's servers present the certificates and keys these files name and
// trust the CAs they name, and root's jobs check satellites against them
// before they send a satellite an account's logon. An administrator who is
// not root keeps what root named, or names a file root put there: one in
// the SSL folder that is root's alone along its whole path (no other
// account can place or swap it), a regular file (a directory for a CA
// directory), and none of the settings files an administrator replaces
// through the service (such a file would carry the administrator's own
// certificates among its lines). Whether each side checks the other's
// certificate is root's to set.

// The whole of a file, read as the caller; empty when there is none.
std::string stored_text(const std::string& name) {
    std::string text;
    std::ifstream in(name, std::ios::binary);
    if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return text;
}

bool is_directory_key(int32_t constant) {
    for (int32_t key : kSslDirectoryKeys)
        if (key == constant) return true;
    return false;
}

const cf_key_def* ssl_row(int32_t constant) {
    for (int i = 0; i < ssl_conf_rows(); ++i) {
        const cf_key_def& row = ssl_conf_table()[i];
        if (row.constant == constant && row.type != CF_TYPE_SECTION) return &row;
    }
    return nullptr;
}

bool is_settings_file(const struct stat& facts) {
    for (const std::string& file : host_settings_files()) {
        struct stat other {};
        if (stat(file.c_str(), &other) == 0 && other.st_dev == facts.st_dev &&
            other.st_ino == facts.st_ino)
            return true;
    }
    return false;
}

bool is_roots_own(const std::string& path, bool directory) {
    errno = 0;
    // A directory is walked as far as itself, then looked at alone.
    bool walked = vx::platform::is_root_owned_path(path);
    if (!walked && !(directory && errno == EISDIR)) return false;
    struct stat facts {};
    if (stat(path.c_str(), &facts) != 0) return false;
    if (directory)
        return S_ISDIR(facts.st_mode) && facts.st_uid == 0 &&
               (facts.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    return S_ISREG(facts.st_mode) && !is_settings_file(facts);
}

std::string ssl_refusal(const std::string& file, const std::string& content) {
    support::ConfFile sent;
    // Text the readers cannot parse names nothing they would act on.
    if (!sent.read_text(content.c_str(), ssl_conf_table(), ssl_conf_rows())) {
        err_clear_error_stack();
        return {};
    }
    support::ConfFile stored;
    std::string old_text = stored_text(file);
    // A stored file that does not read holds nothing root set.
    if (old_text.empty() ||
        !stored.read_text(old_text.c_str(), ssl_conf_table(), ssl_conf_rows())) {
        err_clear_error_stack();
        stored.create(ssl_conf_table(), ssl_conf_rows());
    }
    std::string ssl = config_dir() + "/SSL";
    std::string refusal;
    for (int32_t key : kSslFileKeys) {
        const cf_key_def* row = ssl_row(key);
        if (row == nullptr) continue;
        std::string wanted = value_text(&sent, *row);
        if (wanted.empty() || wanted == value_text(&stored, *row)) continue;
        if (!lies_below(wanted, ssl)) {
            refusal = key_title(ssl_conf_table(), ssl_conf_rows(), key) + " names <" + wanted +
                      ">: certificates, keys and CA files lie in " + ssl + ", where root puts them";
        } else if (!is_roots_own(wanted, is_directory_key(key))) {
            refusal = key_title(ssl_conf_table(), ssl_conf_rows(), key) + " names <" + wanted +
                      ">: a certificate, key or CA file is one root put there (root's alone along "
                      "its whole path, and no settings file)";
        }
        if (!refusal.empty()) break;
    }
    for (int32_t key : kSslRootsKeys) {
        const cf_key_def* row = ssl_row(key);
        if (!refusal.empty() || row == nullptr) break;
        if (value_text(&sent, *row) != value_text(&stored, *row))
            refusal = key_title(ssl_conf_table(), ssl_conf_rows(), key) +
                      " is root's to set: it says whether a certificate is checked";
    }
    err_clear_error_stack();
    return refusal;
}

// The checks below read the text as a buffer, which ends at its first NUL
// or 0xFF byte (the writer ends every settings file with both), while
// root's servers read a settings file whole, every complete line of it: a
// line after that end would reach them unchecked.
bool goes_on_past_its_end(const std::string& content) {
    size_t end = content.find_first_of(std::string_view("\0\xFF", 2));
    return end != std::string::npos && content.find('\n', end) != std::string::npos;
}

}  // namespace

std::string settings_refusal(const std::string& file, const std::string& content) {
    if (goes_on_past_its_end(content))
        return "the text goes on past its end (a NUL or 0xFF byte followed by more lines)";
    if (same_path(file, text_of(keytables_get_failover_file_name())))
        return failover_refusal(content);
    if (same_path(file, config_file())) {
        return first_refused(content, server_conf_table(), server_conf_rows(), kTraceFileKeys,
                             std::size(kTraceFileKeys), is_file_name,
                             "a trace file is a file name in the logs folder, not a path");
    }
    if (same_path(file, ssl_config_file(1)) || same_path(file, ssl_config_file(0)))
        return ssl_refusal(file, content);
    return {};
}

bool failover_for_administrator(const std::string& content, std::string* shown) {
    support::ConfFile conf;
    bool done = load_failover(&conf, content);
    for (const FailoverKey& key : kRootsFailoverKeys)
        if (key.logon)
            done = done && conf_set_string_field_by_const(conf.handle(), key.constant, "") != 0;
    if (done) *shown = rendered(conf.handle());
    if (!done || shown->empty()) {
        err_clear_error_stack();
        err_add_text_error("failover.cf does not read as failover settings: root mends it");
        return false;
    }
    return true;
}

bool failover_with_roots_logon(const std::string& content, std::string* stored_form) {
    support::ConfFile sent;
    support::ConfFile stored;
    std::string old_text = stored_failover();
    bool loaded = load_failover(&sent, content) && load_failover(&stored, old_text);
    explicit_bzero(old_text.data(), old_text.size());
    *stored_form = content;
    if (!loaded) {
        // Text that does not read keeps nothing of root's to fill in.
        err_clear_error_stack();
        return true;
    }
    bool refilled = false;
    for (const FailoverKey& key : kRootsFailoverKeys) {
        std::string title;
        const cf_key_def* row = failover_row(key.constant, &title);
        if (!key.logon || row == nullptr || !value_text(&sent, *row).empty()) continue;
        std::string kept = value_text(&stored, *row);
        if (kept.empty()) continue;
        bool set = conf_set_string_field_by_const(sent.handle(), key.constant, kept.c_str()) != 0;
        explicit_bzero(kept.data(), kept.size());
        if (!set) return false;
        refilled = true;
    }
    if (refilled) *stored_form = rendered(sent.handle());
    return !stored_form->empty() || content.empty();
}

std::string host_settings_file(const std::string& path) {
    for (const std::string& file : host_settings_files())
        if (same_path(file, path)) return file;
    return {};
}

bool is_failover_file(const std::string& path) {
    return same_path(path, text_of(keytables_get_failover_file_name()));
}

bool is_secret_settings_file(const std::string& path) {
    return same_path(path, text_of(keytables_get_password_file_name())) ||
           same_path(path, text_of(keytables_get_failover_file_name())) ||
           same_path(path, text_of(keytables_get_security_file_name()));
}

std::string config_dir() {
    return text_of(keytables_get_config_dir());
}

std::string config_file() {
    return text_of(keytables_get_config_file_name());
}

std::string logs_dir() {
    return text_of(keytables_get_logs_dir());
}

std::string temp_dir() {
    return text_of(keytables_get_temp_dir());
}

std::string scheduler_bin_dir() {
    return text_of(keytables_get_scheduler_bin_dir());
}

std::string controller_dir() {
    return text_of(keytables_get_controller_dir());
}

std::string controller_bin_dir() {
    return text_of(keytables_get_controller_bin_dir());
}

std::string worker_program() {
    return text_of(keytables_get_connhub_image_name());
}

std::string hubservice_log_name() {
    return text_of(keytables_get_hubservice_logfile_name());
}

std::string ssl_config_file(int32_t appl_id) {
    return text_of(keytables_get_ssl_config_file_name(appl_id));
}

std::string default_server_ca() {
    return text_of(keytables_get_ssl_default_server_ca());
}

std::string default_server_cert() {
    return text_of(keytables_get_ssl_default_server_cert());
}

std::string default_server_key() {
    return text_of(keytables_get_ssl_default_server_key());
}

std::string j5_root_dir() {
    return text_of(keytables_get_j5_root_dir());
}

std::string private_unique_name_in_dir(const std::string& directory, const std::string& suffix) {
    char* name = keytables_get_private_unique_name_in_dir(directory.c_str(), suffix.c_str());
    std::string result = text_of(name);
    keytables_free(&name);
    return result;
}

std::string unique_name_in_dir(const std::string& directory, const std::string& suffix) {
    char* name = keytables_get_unique_name_in_dir(directory.c_str(), suffix.c_str());
    std::string result = text_of(name);
    keytables_free(&name);
    return result;
}

bool may_run_as_root(const std::string& program, bool as_root) {
    if (!as_root || vx::platform::is_root_owned_path(program)) return true;
    std::string why = errno == EPERM ? "another account owns or may write a part of its path"
                                     : std::strerror(errno);
    err_add_error(QMTSVR_SRVGEN, ("root runs no <" + program + ">: " + why).c_str());
    return false;
}

bool server_port(uint16_t* port) {
    return keytables_get_connhub_port_number(port) != 0;
}

void clean_thread_names() {
    keytables_names_clean();
}

const cf_key_def* server_conf_table() {
    return get_ServerConfFileTable();
}

int server_conf_rows() {
    return get_Num_ServerConfFile();
}

const cf_key_def* ssl_conf_table() {
    return get_SslConfFileTable();
}

int ssl_conf_rows() {
    return get_Num_SslConfFile();
}

bool update_ssl_pass_key(const char* first_time, const char* old_value, const char* new_value,
                         bool server_default, bool current_user, bool mark_done) {
    char* phrase = keytables_get_ssl_default_pass_phrase(server_default ? 1 : 0);
    if (phrase == nullptr) return false;
    bool done = update_ssl_pass_key_val(first_time, old_value, new_value, phrase,
                                        current_user ? 1 : 0, mark_done ? 1 : 0) != 0;
    explicit_bzero(phrase, strlen(phrase));
    keytables_free(&phrase);
    return done;
}

std::string default_pass_phrase(bool server) {
    char* phrase = keytables_get_ssl_default_pass_phrase(server ? 1 : 0);
    std::string text = phrase != nullptr ? phrase : "";
    if (phrase != nullptr) explicit_bzero(phrase, text.size());
    keytables_free(&phrase);
    return text;
}

bool decipher_pass_phrase(const std::string& stored, std::string* phrase) {
    char* plain = nullptr;
    if (!keytables_decipher_ssl_pass_phrase(stored.c_str(), &plain)) return false;
    phrase->assign(plain != nullptr ? plain : "");
    if (plain != nullptr) explicit_bzero(plain, phrase->size());
    keytables_free(&plain);
    return true;
}

std::string os_text() {
    char text[KEYTABLES_OS_STRING_SIZE + 1] = {};
    if (get_os_string(text) && text[0] != '\0') return text;
    utsname names{};
    if (uname(&names) != 0) return "Linux";
    return std::string(names.sysname) + " " + names.release + " " + names.machine;
}

bool check_security_rules(const RuleRequest& request, RuleVerdict* verdict) {
    requester_info info{};
    info.node = request.node.c_str();
    info.user = request.user_name.c_str();
    info.domain = request.domain.c_str();
    info.group = request.group.c_str();
    info.address = request.address.c_str();
    info.application = request.application.c_str();
    info.target_application = request.target_application.c_str();
    info.target_user = request.target_user.c_str();
    info.os_type = request.os_type;
    info.target_domain = request.target_domain.c_str();
    info.major_version = request.major;
    info.minor_version = request.minor;
    info.uses_ssl = request.use_ssl;
    info.authenticated = request.authenticated;
    info.common_name = request.common_name.empty() ? nullptr : request.common_name.c_str();
    char local_user[256] = {};
    int target_valid = 0;
    int virtual_valid = 0;
    int match = 0;
    int approve = 0;
    if (!vxs_user_approved(info, local_user, sizeof local_user, &target_valid, &virtual_valid,
                           &match, &approve)) {
        return false;
    }
    verdict->local_user = local_user;
    verdict->target_password_valid = target_valid != 0;
    verdict->virtual_password_valid = virtual_valid != 0;
    verdict->match = match != 0;
    verdict->approve = approve != 0;
    return true;
}

bool password_file_record(const std::string& user, bool case_sensitive,
                          std::string* system_password, std::string* password) {
    char system_text[1024] = {};
    char text[1024] = {};
    bool found = vxp_get_system_password(user.c_str(), system_text, sizeof system_text, text,
                                         sizeof text, case_sensitive ? 1 : 0) != 0;
    if (found) {
        system_password->assign(system_text);
        password->assign(text);
    }
    explicit_bzero(system_text, sizeof system_text);
    explicit_bzero(text, sizeof text);
    return found;
}

}  // namespace connhub::install
