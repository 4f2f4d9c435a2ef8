// What the server takes from the installation: its directories, files,
// port, the key tables of its settings files and the settings of its own.
// One place over the key-table library, so handlers ask in one way.
#pragma once

#include <cstdint>
#include <string>

#include "baselib.h"

namespace connhub::install {

// Installation paths; empty when they cannot be found (the reason is then
// on the error stack).
std::string config_dir();
std::string config_file();  // server.conf
std::string logs_dir();
std::string temp_dir();
std::string scheduler_bin_dir();
std::string controller_dir();
std::string controller_bin_dir();
std::string worker_program();  // the worker's host program
std::string hubservice_log_name();
std::string ssl_config_file(int32_t appl_id);
std::string default_server_ca();
std::string default_server_cert();
std::string default_server_key();
// The installation's own name of the settings file a path names (empty
// when it names none): server.conf, the hosts file, vx_mail.cf,
// failover.cf, the two SSL configuration files, the password file and the
// security rules. The names compare as paths (".", ".." and doubled
// separators do not hide one); callers then act on the name returned,
// never on the client's.
std::string host_settings_file(const std::string& path);
// The ones among them that hold secrets (the password file, the security
// rules, failover.cf), made owner-only when new.
bool is_secret_settings_file(const std::string& path);
// Why an administrator who is not root may not store `content` as the
// settings file `file` (an installation name host_settings_file gave):
// a value that names a file root writes outside the logs folder (a trace
// file is a name there), a certificate, key or CA file root did not put
// there (one of the SSL folder, root's alone along its whole path and no
// settings file, unless the stored file names it already), a change of
// whether the SSL files have certificates checked, or a change of what is
// root's in failover.cf (below). The stored file is read, so the caller
// acts as the service. Empty when it may be stored.
std::string settings_refusal(const std::string& file, const std::string& content);
// failover.cf names the standby root's failover job copies the
// installation to, its logon there, the folders there and the command it
// runs there: for an administrator who is not root the settings refuse
// any change of these (a blank logon keeps root's, as the fetch shows it
// blank). The stored file is read, so the caller acts as the service.
//
// The failover settings as an administrator who is not root reads them:
// the logon fields blank. False, with the reason on the stack, when the
// text does not read as failover settings.
bool failover_for_administrator(const std::string& content, std::string* shown);
// The failover settings an administrator who is not root sent, with the
// stored logon fields in place of the blank ones; false with the reason on
// the stack.
bool failover_with_roots_logon(const std::string& content, std::string* stored_form);
// Whether the path is the installation's failover.cf.
bool is_failover_file(const std::string& path);
// A new empty file in the directory whose name ends with the suffix
// (0644; the private one 0600, for a trace that names accounts and hosts).
std::string unique_name_in_dir(const std::string& directory, const std::string& suffix);
std::string private_unique_name_in_dir(const std::string& directory, const std::string& suffix);
// The connection server's TCP port; false with the reason on the stack.
bool server_port(uint16_t* port);
// Whether a program of the installation (a name the registry gives) may be
// started to run as root, as `as_root` says it will: only when it is root's
// all the way up, so no other account can have placed or replaced it. False
// with the reason on the error stack.
bool may_run_as_root(const std::string& program, bool as_root = true);

// Frees the calling thread's cache of installation names.
void clean_thread_names();

// Key tables of the settings files the server reads.
const cf_key_def* server_conf_table();
int server_conf_rows();
const cf_key_def* ssl_conf_table();
int ssl_conf_rows();

// Constants of server.conf ("Vantorix Server" section) and of the SSL
// configuration's server section.
enum ServerConf : int32_t {
    kDebugMask = 2,
    kDebugFile = 3,
    kUseSsl = 12,
    kConsoleSsl = 13,
    kCoreSsl = 14,
    kExpressSsl = 15,
    kFsSsl = 16,
    kAllowNewProcs = 17,
    kJobsHashSize = 18,
    kCleanupFrequency = 19,
    kApiRunningStatus = 156,
};
enum SslConf : int32_t {
    kServerUseAltCertKey = 1,
    kServerCertFile = 2,
    kServerKeyFile = 3,
    kServerUseAltCa = 4,
    kServerUseCaFile = 5,
    kServerCaFile = 6,
    kServerCaDir = 7,
    kServerCipher = 8,
    kClientExpectedName = 9,
    kClientAuthType = 10,
};

}  // namespace connhub::install

namespace connhub::install {

// Sets up one stored SSL key pass phrase on a first start (the rows of the
// connection set-up); true also when nothing was to be done.
bool update_ssl_pass_key(const char* first_time, const char* old_value, const char* new_value,
                         bool server_default, bool current_user, bool mark_done);

// The default pass phrase of the installed server (or client) key.
std::string default_pass_phrase(bool server);
// A stored SSL key pass phrase in clear; false when it cannot be read back.
bool decipher_pass_phrase(const std::string& stored, std::string* phrase);

// The operating system's description for the connect answer.
std::string os_text();
// The J5 root directory; empty when it cannot be found.
std::string j5_root_dir();

// The security rules' verdict on a connecting requester.
struct RuleRequest {
    std::string node, user_name, domain, group, address, application;
    std::string target_application, target_user, target_domain;
    int32_t os_type = 0;
    int32_t major = 0;
    int32_t minor = 0;
    int32_t use_ssl = 0;
    // What the connection proved of the requester.
    int32_t authenticated = 0;
    std::string common_name;
};
struct RuleVerdict {
    std::string local_user;
    bool target_password_valid = false;
    bool virtual_password_valid = false;
    bool match = false;
    bool approve = false;
};
bool check_security_rules(const RuleRequest& request, RuleVerdict* verdict);

// The password file's record of a user: its system password and its
// password. False with 37890 when there is none.
bool password_file_record(const std::string& user, bool case_sensitive,
                          std::string* system_password, std::string* password);

}  // namespace connhub::install
