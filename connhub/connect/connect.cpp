// The connect request: the security rules, the proof of the credentials,
// impersonation of the user and the connection's scheduler session.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "baselib.h"
#include "connect/connect_family.h"
#include "connect/handover.h"
#include "connect/identity.h"
#include "connect/logon_throttle.h"
#include "connection/admission.h"
#include "connection/handlers.h"
#include "connection/message_io.h"
#include "connection/peer.h"
#include "connection/protocol.h"
#include "connection/temp_dirs.h"
#include "installation.h"
#include "platform/parent_write.h"
#include "sessions/sessions.h"
#include "settings.h"

namespace connhub {

namespace {

// Clients of this version or later get the OS text (298).
constexpr double kOsVersionClients = 2.013;

struct Application {
    int32_t id;
    const char* requester;
    const char* target;
    const char* role;  // nullptr: none
};

constexpr Application kApplications[] = {
    {kApplConsole, "console", "qmt_server", "Controller"},
    {kApplCli, "cli", "qmt_server", "Controller"},
    {kApplApi, "api", "qmt_server", "Controller"},
    {kApplEmgr, "emgr", "qmt_server", nullptr},
    {kApplExpress, "express", "qmt_satellite", nullptr},
    {kApplEmgrCli, "emgr_cli", "qmt_server", nullptr},
    {kApplSprd, "sprd", "qmt_satellite", nullptr},
    {kApplCore, "core", "qmt_satellite", nullptr},
    {kApplFileSync, "filesyncer", "qmt_satellite", nullptr},
    {kApplJ5Console, "j5console", "qmt_server", "Center"},
    {kApplJ5Cli, "cli", "qmt_server", "Center"},
    {kApplOrganizer, "emgr", "qmt_server", nullptr},
};

const Application* application_of(int32_t id) {
    for (const Application& application : kApplications)
        if (application.id == id) return &application;
    return nullptr;
}

bool needs_scheduler(int32_t id) {
    return id == kApplConsole || id == kApplCli || id == kApplApi || id == kApplJ5Console ||
           id == kApplJ5Cli;
}

bool has_deployment_groups(int32_t id) {
    return id == kApplConsole || id == kApplCli || id == kApplApi || id == kApplEmgr ||
           id == kApplJ5Console || id == kApplJ5Cli || id == kApplOrganizer;
}

std::string computer_name(const char* fallback) {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return fallback;
    return name;
}

bool decipher_password(const std::string& cipher, std::string* password) {
    unsigned char* plain = nullptr;
    int length = cv_desdec(reinterpret_cast<const unsigned char*>(cipher.data()),
                           static_cast<int32_t>(cipher.size()),
                           settings::connect_key_phrase().c_str(), &plain);
    if (length < 0 || plain == nullptr) return false;
    wipe(*password);
    password->assign(reinterpret_cast<const char*>(plain),
                     strnlen(reinterpret_cast<const char*>(plain), static_cast<size_t>(length)));
    explicit_bzero(plain, static_cast<size_t>(length));
    cv_free(&plain);
    return true;
}

bool read_text_field(cvm_message* request, std::string* field) {
    return read_string(request, field);
}

bool read_connect_element(thread_data* state, cvm_message* request, int16_t code,
                          ConnectFields* fields) {
    install::RuleRequest& rule = fields->rule;
    std::string bytes;
    bool flag = false;
    switch (code) {
        case API_REQUEST_MAJ_VERSION:
            return read_int(request, &rule.major);
        case API_REQUEST_MIN_VERSION:
            fields->minor_sent = true;
            return read_int(request, &rule.minor);
        case API_REQUEST_USER_NAME:
            if (!read_string(request, &state->user)) return false;
            rule.target_user = state->user;
            return true;
        case API_REQUEST_PASSWORD:
            if (!read_bytes(request, &bytes)) return false;
            if (!decipher_password(bytes, &state->password)) {
                wipe(bytes);
                err_add_error(QMTSVR_USRCTXT);
                return false;
            }
            wipe(bytes);
            // An empty password is no credential: it never passes a logon.
            fields->password_sent = !state->password.empty();
            return true;
        case API_REQUEST_DOMAIN:
            if (!read_string(request, &state->domain)) return false;
            rule.target_domain = state->domain;
            return true;
        case API_REQUEST_USE_SSL:
            return read_int(request, &rule.use_ssl);
        case API_REQUEST_USE_TMP_DIR:
            return read_text_field(request, &fields->temp_dir);
        case API_REQUEST_APPL_ID:
            if (!read_int(request, &state->appl_id)) return false;
            if (state->global_ssl == 0 && state->ssl_handle == nullptr) {
                err_add_error(QMTSVR_SSL_ONLY);
                return false;
            }
            return true;
        case API_REQUEST_REQUESTER_NODE:
            return read_text_field(request, &rule.node);
        case API_REQUEST_REQUESTER_USERNAME:
            return read_text_field(request, &rule.user_name);
        case API_REQUEST_REQUESTER_DOMAIN:
            return read_text_field(request, &rule.domain);
        case API_REQUEST_REQUESTER_GROUP:
            return read_text_field(request, &rule.group);
        case API_REQUEST_REQUESTER_IP:
            return read_text_field(request, &rule.address);
        case API_REQUEST_REQUESTER_OS_TYPE:
            return read_int(request, &rule.os_type);
        case API_REQUEST_DEPLOYMENT_MODE_FLAG:
            if (!read_bool(request, &flag)) return false;
            state->deployment_mode = flag;
            return true;
        case API_REQUEST_DEPLOYMENT_USER:
            return read_text_field(request, &state->deployment_user);
        case API_REQUEST_DEPLOYMENT_DOMAIN:
            return read_text_field(request, &state->deployment_domain);
        default:
            return skip_unknown(request, code);
    }
}

// The transport must suit the logon: TLS where the policy asks for it, and
// a password in the clear only from this host or where allowed.
bool check_transport(const thread_data& state, const ConnectFields& fields) {
    bool under_tls = state.ssl_handle != nullptr;
    if (state.global_ssl == 0 && !under_tls) {
        err_add_error(QMTSVR_SSL_ONLY);
        return false;
    }
    if (fields.password_sent && !under_tls && !state.peer.loopback) {
        identity::AsService service;
        if (!settings::allow_plain_logon()) {
            err_add_error(QMTSVR_SRVGEN,
                          "a password logon from another host needs an SSL connection "
                          "(setting AllowPlainLogon)");
            return false;
        }
    }
    return true;
}

bool check_scheduler(int32_t appl_id) {
    const Application* application = application_of(appl_id);
    const char* role =
        application != nullptr && application->role != nullptr ? application->role : "Controller";
    if (needs_scheduler(appl_id)) {
        if (!is_scheduler_up()) {
            std::string name = computer_name(role);
            err_add_error(QMTSVR_NOSCHED, role, name.c_str());
            return false;
        }
        identity::AsService service;
        if (install::controller_dir().empty()) return false;
    }
    if (appl_id == kApplJ5Console) {
        std::string root = install::j5_root_dir();
        if (root.empty() || gf_is_dir(root.c_str()) != 1) {
            err_clear_error_stack();
            std::string name = computer_name(role);
            err_add_error(QMTSVR_J5INS, name.c_str());
            return false;
        }
    }
    return true;
}

void fill_rule_request(const thread_data& state, ConnectFields* fields) {
    install::RuleRequest& rule = fields->rule;
    if (const Application* application = application_of(state.appl_id)) {
        rule.application = application->requester;
        rule.target_application = application->target;
    }
    // What the transport proved of the requester: a verified certificate.
    if (state.ssl_handle != nullptr && state.ssl.verify_mode != CVE_VERIFY_NONE &&
        cve_get_verify_result(state.ssl_handle) == 0) {
        char name[256] = {};
        if (cve_get_peer_common_name(state.ssl_handle, name, sizeof name)) {
            rule.authenticated = 1;
            rule.common_name = name;
        }
        err_clear_error_stack();
    }
}

int rejection_code(int32_t appl_id) {
    if (appl_id == kApplConsole || appl_id == kApplCli) return QMTSVR_NOAPPRV;
    if (appl_id == kApplJ5Console || appl_id == kApplJ5Cli) return QMTSVR_NOAPPRVJ5;
    return QMTSVR_NOAPPRVGEN;
}

std::string virtual_user_name(const thread_data& state) {
    return state.domain.empty() ? state.user : state.user + "@" + state.domain;
}

bool check_virtual_password(const thread_data& state) {
    std::string system_password;
    std::string password;
    identity::AsService service;
    bool valid = install::password_file_record(virtual_user_name(state), false, &system_password,
                                               &password) &&
                 password == state.password;
    wipe(system_password);
    wipe(password);
    if (!valid) {
        // An unknown name is told as a wrong password, nothing more.
        err_clear_error_stack();
        err_add_error(QMTSVR_VUSRCTXT);
        return false;
    }
    return true;
}

// A session without a password is trusted when it comes from this host and
// its socket belongs to root or to the user it names.
bool is_trusted_local_peer(const thread_data& state, const ConnectFields& fields) {
    if (fields.password_sent || !state.peer.loopback || !state.peer.owner_known) return false;
    if (state.peer.owner == 0) return true;
    identity::Account account;
    return identity::find_account(state.user, &account) && account.uid == state.peer.owner;
}

std::string peer_address(const thread_data& state) {
    if (!state.peer.known) return "unknown";
    char text[INET_ADDRSTRLEN] = {};
    in_addr address{};
    address.s_addr = state.peer.address;
    return inet_ntop(AF_INET, &address, text, sizeof text) != nullptr ? text : "unknown";
}

// The password file's and the system's proofs, whichever the verdict asks
// for. A guess is what the throttle slows down: a wrong password and an
// unknown account fail alike, after the same least time.
bool prove_credentials(thread_data* state, const ConnectFields& fields,
                       const install::RuleVerdict& verdict) {
    state->virtual_user = 0;
    bool logon = verdict.target_password_valid && !is_trusted_local_peer(*state, fields);
    if (!verdict.virtual_password_valid && !logon) return true;
    LogonAttempt attempt(peer_address(*state), virtual_user_name(*state));
    bool proved = attempt.admitted();
    if (proved && verdict.virtual_password_valid) {
        proved = check_virtual_password(*state);
        if (proved) state->virtual_user = 1;
    } else if (!proved) {
        // Refused unchecked, with the answer the check would have given.
        err_add_error(verdict.virtual_password_valid ? QMTSVR_VUSRCTXT : QMTSVR_USRCTXT);
    }
    if (proved && logon &&
        !env_check_user_context(state->domain.c_str(), state->user.c_str(),
                                state->password.c_str())) {
        err_add_error(QMTSVR_USRCTXT);
        proved = false;
    }
    if (proved) {
        attempt.succeeded();
    } else {
        attempt.failed();
    }
    return proved;
}

// The checks of the security rules and the credentials. local_user gets
// the account a rule maps the requester to (empty: the requester's own).
bool approve_requester(thread_data* state, const ConnectFields& fields, std::string* local_user) {
    install::RuleVerdict verdict;
    {
        identity::AsService service;
        if (!install::check_security_rules(fields.rule, &verdict)) return false;
    }
    if (verdict.match && !verdict.approve) {
        err_add_error(rejection_code(state->appl_id), state->user.c_str());
        return false;
    }
    if (verdict.local_user.empty()) verdict.target_password_valid = true;
    // Every connect is proved by a logon or by the password file.
    if ((verdict.match || !verdict.local_user.empty()) && !verdict.virtual_password_valid &&
        !verdict.target_password_valid) {
        err_add_error(QMTSVR_INRULE);
        return false;
    }
    if (!prove_credentials(state, fields, verdict)) return false;
    *local_user = verdict.local_user;
    return true;
}

// The connection goes on as the account a rule named, with the system
// password the password file keeps for it.
bool switch_to_local_user(thread_data* state, const std::string& local_user) {
    std::string system_password;
    std::string password;
    bool found;
    {
        identity::AsService service;
        found = install::password_file_record(local_user, false, &system_password, &password);
    }
    wipe(password);
    if (!found) return false;
    state->forget_user();
    size_t at = local_user.rfind('@');
    state->user = local_user.substr(0, at);
    if (at != std::string::npos) state->domain = local_user.substr(at + 1);
    state->password = std::move(system_password);
    return true;
}

// A deployment user other than oneself lends the session that user's
// rights on jobs: only root and the administrators' group may name one.
bool names_self(const thread_data& state) {
    return state.deployment_user == state.user &&
           (state.deployment_domain.empty() ||
            strcasecmp(state.deployment_domain.c_str(), state.domain.c_str()) == 0);
}

bool check_deployment_user(const thread_data& state) {
    if (!state.deployment_mode || names_self(state)) return true;
    identity::Account account;
    if (identity::find_account(state.user, &account) && is_admin_uid(account.uid)) return true;
    err_add_error(rejection_code(state.appl_id), state.user.c_str());
    return false;
}

bool read_deployment_groups(thread_data* state) {
    if (!state->deployment_mode || !has_deployment_groups(state->appl_id)) return true;
    char* groups = nullptr;
    if (!env_get_groups(&groups, 1, state->deployment_user.c_str(),
                        state->deployment_domain.c_str())) {
        std::string who = state->deployment_domain.empty()
                              ? state->deployment_user
                              : state->deployment_domain + "\\" + state->deployment_user;
        err_add_error(QMTSVR_GETUSRGRP, who.c_str());
        return false;
    }
    state->deployment_groups = groups != nullptr ? groups : "";
    cv_free(&groups);
    return true;
}

bool impersonate_user(thread_data* state, bool mapped) {
    // The mapped account is proved by its own logon with its system password.
    if (mapped && !env_check_user_context(state->domain.c_str(), state->user.c_str(),
                                          state->password.c_str())) {
        err_add_error(QMTSVR_USRCTXT);
        return false;
    }
    identity::Account account;
    if (!identity::find_account(state->user, &account)) {
        err_add_system_error(0);
        err_add_error(SYS_ERRMSG, "failed to change user context");
        return false;
    }
    if (!identity::impersonate(account)) return false;
    // A worker of the account killed while it held a read-only folder open
    // left it writable: the account's next session closes it first.
    vx::platform::close_left_grants();
    state->uid = account.uid;
    state->gid = account.gid;
    api_set_do_not_change_context(1);
    return true;
}

bool answer_by_application(thread_data* state, const ConnectFields& fields, cvm_message* answer) {
    bool os_version = state->requester_version >= kOsVersionClients;
    switch (state->appl_id) {
        case kApplExpress:
        case kApplFileSync:
        case kApplSprd:
        case kApplCore:
        case kAppl256:
        case kAppl512:
            return set_ok_in_buf(answer, false, false, os_version);
        case kApplJ5Plain:
            return set_ok_in_buf(answer, true, false, os_version);
        default:
            break;
    }
    handle_privileged_user(state->digest, state->user, state->password, state->domain,
                           state->deployment_mode, &state->privileged, &state->admin);
    if (state->appl_id == kApplOrganizer) {
        if (state->admin == 0) {
            err_add_error(QMTSVR_NOAPRVNVO, state->user.c_str());
            return false;
        }
    } else if (!allocate_sa_handle(state)) {
        return false;
    }
    bool j5 = state->appl_id == kApplJ5Console || state->appl_id == kApplJ5Cli;
    return set_ok_in_buf(answer, j5, fields.minor_sent, os_version) &&
           set_user_prev_in_buf(answer, state->admin);
}

// Attachments go where the client asked, else into a directory of the
// user's own below the server's temporary directory (root keeps that one).
bool apply_attachment_dir(const thread_data& state, cvm_message* request,
                          const std::string& directory) {
    if (!directory.empty()) {
        return check_user_attachment_dir(directory) && cvm_set_temp_dir(request, directory.c_str());
    }
    std::string own = install::temp_dir();
    if (state.uid != 0 && !prepare_user_receive_dir(state.user, state.uid, state.gid, &own)) {
        return false;
    }
    return cvm_set_temp_dir(request, own.c_str());
}

bool connect_user(thread_data* state, cvm_message* request, cvm_message* answer) {
    ConnectFields fields;
    if (!read_connect_request(state, request, &fields) || !check_transport(*state, fields) ||
        !session_transport_allowed(*state) || !check_scheduler(state->appl_id)) {
        return false;
    }
    fill_rule_request(*state, &fields);
    std::string local_user;
    if (!approve_requester(state, fields, &local_user)) return false;
    if (!local_user.empty() && !switch_to_local_user(state, local_user)) return false;
    if (!check_deployment_user(*state) || !read_deployment_groups(state) ||
        !impersonate_user(state, !local_user.empty())) {
        return false;
    }
    state->requester_version =
        fields.minor_sent ? fields.rule.major + fields.rule.minor / 1000.0 : 0;
    return answer_by_application(state, fields, answer) &&
           apply_attachment_dir(*state, request, fields.temp_dir);
}

}  // namespace

bool read_connect_request(thread_data* state, cvm_message* request, ConnectFields* fields) {
    for (;;) {
        int16_t code = 0;
        if (!read_code(request, &code)) return false;
        if (code == kEndCode) return true;
        if (!read_connect_element(state, request, code, fields)) return false;
    }
}

int set_ok_in_buf(cvm_message* answer, bool j5_texts, bool minor_version_sent, bool os_version) {
    if (answer == nullptr) {
        err_add_error(GEN_PARAMS, "set_ok_in_buf", "buffer");
        return 0;
    }
    bool j5_numbers = j5_texts && !minor_version_sent;
    std::string stamp = std::string(__DATE__) + " " + __TIME__;
    bool ok =
        start_ok_answer(answer) && put_int(answer, API_CONTROLLER_SCALE, kControllerScale) &&
        put_int(answer, API_ANSWER_CONTROLLER_OS, kControllerOsUnix) &&
        put_string(answer, API_ANSWER_VERSION_STRING, j5_texts ? kJ5VersionText : kVersionText) &&
        put_int(answer, API_ANSWER_MAJ_VERSION, j5_numbers ? kJ5Major : kServerMajor) &&
        put_int(answer, API_ANSWER_MIN_VERSION, j5_numbers ? kJ5Minor : kServerMinor) &&
        put_int(answer, API_ANSWER_VERSION_UPDATE, 0) &&
        put_string(answer, API_ANSWER_BUILD_STAMP, stamp);
    if (ok && os_version) ok = put_string(answer, API_ANSWER_OS_VERSION, install::os_text());
    return ok ? 1 : 0;
}

int set_user_prev_in_buf(cvm_message* answer, int admin) {
    if (answer == nullptr) {
        err_add_error(GEN_PARAMS, "set_user_prev_in_buf", "buffer");
        return 0;
    }
    return put_bool(answer, API_ANSWER_IS_ADMIN, admin != 0) ? 1 : 0;
}

namespace {

// The answer goes at once; the program then serves the session on the
// connection, which ends with it: nothing more is sent from here.
int hand_over(thread_data* state, cvm_message* request, cvm_message* answer, int* send_flag) {
    *send_flag = 0;
    if (!cvm_send(answer, state->tcp, 1)) return 0;
    bool served = state->appl_id == kApplExpress ? create_express_process(state, request)
                                                 : create_filesync_process(state);
    if (!served) dbg_str("session hand-over failed: %s\n", err_get_error_msg());
    return served ? 1 : 0;
}

}  // namespace

int handle_connect_request(thread_data* state, cvm_message* request, cvm_message* answer,
                           int* send_flag) {
    err_clear_error_stack();
    // A second connect replaces the first one's user, or leaves none.
    state->connected = false;
    if (!identity::revert()) return 0;
    state->admin = 0;
    state->privileged = 0;
    if (!connect_user(state, request, answer)) {
        identity::revert();
        return 0;
    }
    // Under TLS with a name to check, only a client whose certificate
    // carries it is served; the additional check tells it why.
    state->connected = peer_name_fault(*state) == 0;
    follow_logon(state);
    if (!state->connected) {
        identity::revert();
    } else {
        // Names the user's requests give are taken as they stand: the
        // kernel checks each access as the user's.
        cvm_set_base_dir(request, nullptr);
    }
    err_clear_error_stack();
    if (state->connected && (state->appl_id == kApplExpress || state->appl_id == kApplFileSync)) {
        return hand_over(state, request, answer, send_flag);
    }
    return 1;
}

int deencaps_connect(thread_data* state, cvm_message* request, cvm_message* answer,
                     int* send_flag) {
    int16_t kind = 0;
    if (!read_code(request, &kind)) return 0;
    switch (kind) {
        case kConnectRequest:
            return handle_connect_request(state, request, answer, send_flag);
        case kHelloRequest:
            return handle_hello_request(state, request, answer);
        case kSslErrorRequest:
            return handle_ssl_error_request(state, request, answer);
        case kSslAdditionalCheck:
            return handle_ssl_additional_check(state, answer);
        default:
            skip_unknown(request, kind);
            err_clear_error_stack();
            err_add_error(QMTSVR_MSGKND, static_cast<int>(kind));
            return 0;
    }
}

}  // namespace connhub
