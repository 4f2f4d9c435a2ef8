// Remote login and access checks.
#include "session/login.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "core/secrets.h"
#include "core/settings.h"
#include "core/util.h"
#include "frame/module_frame.h"
#include "images/zl_monitor.h"
#include "session/zl_sec.h"
#include "session/zl_ssl.h"
#include "xferbase.h"

namespace {

using namespace zl;

// The has_ flags tell "not set" from "set but empty", because the getters return null only for the
// former. The password is wiped before it is replaced, in zllg_clean and in the destructor; a new
// place that stores it has to do the same.
struct LoginState {
    std::string remote_user;
    bool has_remote_user = false;
    std::string password;
    std::string remote_node;
    bool has_remote_node = false;
    std::string domain;
    bool has_domain = false;
    std::string partner_node;
    uint32_t remote_address = 0;  // network order; the rules keep a reference
    bool rules_checked = false;
    bool password_refused = false;
    ~LoginState() { wipe_string(password); }
};

ZL_MODULE_FRAME(zllg, LoginState)

LoginState& st() {
    // Used when zllg_local_vars() has no frame to give. It is a separate copy for each thread, so
    // values written to it are not seen once a frame exists.
    static thread_local LoginState fallback;
    LoginState* s = zllg_local_vars();
    return s != nullptr ? *s : fallback;
}

bool daemon_side() {
    return m_get_side() == kSideDaemon;
}

// The pointer goes into the stored string, so it holds only until that string is next changed or
// cleared.
const char* node_text(const std::string& text, bool has) {
    return has ? text.c_str() : nullptr;
}

// Reads one line of at most 99 characters from standard input.
std::string read_line() {
    char line[101] = {};
    if (std::fgets(line, sizeof line, stdin) == nullptr) return {};
    size_t length = std::strlen(line);
    // fgets takes at most 100 characters into the 101 bytes, newline included, so dropping the
    // last one leaves 99. A bare Enter gives an empty string, which the name prompt takes as "keep
    // the default".
    if (length > 0) line[length - 1] = '\0';
    return line;
}

// The password check routine of the login: PAM.
int password_check_routine(const char* user, const char* password) {
    // zllg_incoming_check hands this to the rule check as a callback, so rlogin's 1 or 0 is the
    // answer the check sees.
    return rlogin(user, password);
}

// The password file's cipher routines: the foundation's, with the pass
// phrase as key data.
int password_file_encrypt(const unsigned char* in, int in_length, unsigned char* out,
                          int* out_length, const char* cipher, const char* phrase,
                          int phrase_length) {
    return cve_encrypt(in, in_length, out, out_length, cipher,
                       reinterpret_cast<const unsigned char*>(phrase), phrase_length);
}

int password_file_decrypt(const unsigned char* in, int in_length, unsigned char* out,
                          int* out_length, const char* cipher, const char* phrase,
                          int phrase_length) {
    return cve_decrypt(in, in_length, out, out_length, cipher,
                       reinterpret_cast<const unsigned char*>(phrase), phrase_length);
}

}  // namespace

namespace zl {

// Fills user, password and domain from the qualifiers first, then from what the state already
// holds, and asks at the terminal last. It returns 1 on each path that gets to the end.
int zllg_get_remote_access_info() {
    LoginState& s = st();
    // Questions are asked only when the job id is 0. A run with a job id takes the current user's
    // name and, without a password qualifier, keeps whatever password is held.
    bool prompt_name = m_get_job_unique_id() == 0;
    bool prompt_password = prompt_name;
    if (const char* user = qual_text(kQualUser); user != nullptr) {
        s.remote_user = user;
        s.has_remote_user = true;
        prompt_name = false;
    }
    if (const char* password = qual_text(kQualPassword); password != nullptr) {
        wipe_string(s.password);
        s.password = password;
        prompt_password = false;
    }
    // Handled after the plain password, so it wins when both are given. Its mere presence switches
    // the prompt off: an empty value leaves an empty password and nothing is asked.
    if (qual_present(kQualScrambledPassword)) {
        prompt_password = false;
        const char* value = qual_text(kQualScrambledPassword);
        wipe_string(s.password);
        if (value != nullptr && *value != '\0') {
            std::string clear;
            if (!zls_unscramble_command_password(value, &clear)) check_error(kEventControl, 0, 0);
            s.password = clear;
            // The clear text is wiped here as well, since a string's destructor only frees its
            // memory and leaves the bytes.
            wipe_string(clear);
        }
    }
    if (const char* domain = qual_text(kQualDomain)) {
        s.domain = domain;
        s.has_domain = true;
    } else {
        s.has_domain = false;
    }
    // A name from the qualifier or from an earlier call is kept without a question until
    // zllg_clean resets has_remote_user.
    if (!s.has_remote_user) {
        const char* current = env_get_current_username();
        if (current == nullptr) check_error(kCommandError, -1, 13);
        std::string fallback = current != nullptr ? current : "";
        // The current user's name is stored before the prompt, so an empty line typed there keeps
        // it.
        s.remote_user = fallback;
        s.has_remote_user = true;
        if (prompt_name) {
            std::printf("Name (%s%s:%s): ", "\\\\", s.remote_node.c_str(), fallback.c_str());
            std::fflush(stdout);
            std::string typed = read_line();
            if (!typed.empty()) s.remote_user = typed;
        }
    }
    // A password still held from an earlier call is not asked for again.
    if (s.password.empty() && prompt_password) {
        char prompt[700];
        std::snprintf(prompt, sizeof prompt, "Password (%s%s:%s): ", "\\\\", s.remote_node.c_str(),
                      s.remote_user.c_str());
        const char* typed = getpass(prompt);
        s.password = typed != nullptr ? typed : "";
        std::printf("\n");
    }
    return 1;
}

const char* zllg_get_remote_user() {
    LoginState& s = st();
    return node_text(s.remote_user, s.has_remote_user);
}

// Unlike the other getters this never returns null; an unset password reads as "". The pointer is
// into the state and must not be used after zllg_clean or a new password.
const char* zllg_get_password() {
    return st().password.c_str();
}

const char* zllg_get_remote_node() {
    LoginState& s = st();
    return node_text(s.remote_node, s.has_remote_node);
}

void zllg_set_remote_node(const char* node) {
    LoginState& s = st();
    s.has_remote_node = node != nullptr;
    s.remote_node = node != nullptr ? node : "";
}

const char* zllg_get_domain() {
    LoginState& s = st();
    return node_text(s.domain, s.has_domain);
}

void zllg_set_partner_node(const char* node) {
    st().partner_node = node != nullptr ? node : "";
}

// Remote node, partner node and the password_refused mark stay as they are. Resetting
// rules_checked makes zllg_rule_value answer false until the next check.
void zllg_clean() {
    LoginState& s = st();
    wipe_string(s.password);
    s.remote_user.clear();
    s.has_remote_user = false;
    s.domain.clear();
    s.has_domain = false;
    s.rules_checked = false;
}

std::string cr_one_way_code(const char* code) {
    std::string label = code_label();
    const char* one_way = cr_one_way_str(code, label.c_str());
    return one_way != nullptr ? one_way : "";
}

// The outgoing check: it resolves the node, collects the access information, describes the
// transfer to the rules, and then takes monitor, line encryption and MAC settings from the rules
// that matched. The remote node must have been set with zllg_set_remote_node before.
void pr_check_security_to_remote() {
    LoginState& s = st();
    struct in_addr address {};
    if (!env_get_node_addr(s.remote_node.c_str(), &address)) {
        err_add_error(kZlNodeUnk, s.remote_node.c_str());
        check_error(kNetworkError, 2, 1);
    }
    // Comes after the address lookup, so that an unknown node is reported before any name or
    // password is asked for.
    zllg_get_remote_access_info();
    int kind = m_operation_kind();
    const char* operation = kind == 1 ? "data-out" : kind == 2 ? "data-in" : "execute";
    // Operation text and flag are chosen from the same kind and have to stay in step. With the 0x8
    // added below, data-in passes 0x28, data-out 0x48 and execute just 0x8.
    uint32_t flag = kind == 1 ? 0x40 : kind == 2 ? 0x20 : 0;
    pr_init_params();
    const char* local_node = m_text(kLocalNode);
    pr_set_l_node(local_node);
    pr_set_l_address(m_get_local_address());
    // Without a recorded requester the local node and local user stand in for it, with "users" as
    // the group.
    pr_set_r_node(m_text(kRemoteNode) != nullptr ? m_text(kRemoteNode) : local_node);
    pr_set_r_user(m_text(kRemoteUser) != nullptr ? m_text(kRemoteUser) : m_text(kLocalUser));
    pr_set_r_group(m_text(kRemoteGroup) != nullptr ? m_text(kRemoteGroup) : "users");
    pr_set_p_node(s.remote_node.c_str());
    // Copied into the state before the pointer is handed on, because the local address ends with
    // this function while the rules are still read afterwards.
    s.remote_address = address.s_addr;
    pr_set_p_address(reinterpret_cast<const unsigned char*>(&s.remote_address));
    pr_set_l_user(m_text(kLocalUser));
    pr_set_l_appl(m_text(kLocalApplication));
    pr_set_r_appl("ZEPHLANE");
    pr_set_operation(operation);
    pr_set_object(nullptr);
    pr_set_flags(flag | 0x8);
    int status = pr_static_check_security();
    // Must be set before the lookups below: zllg_rule_value answers false as long as it is unset,
    // and the action 19 test at the end would then fail.
    s.rules_checked = true;
    if (status == 0) check_error(kCommandError, 2, 14);
    // The check has passed, so messages it left behind must not turn up in a later error report.
    err_clear_error_stack();
    std::string value;
    // These three calls put the rules' values, or the defaults, in place first; the qualifiers
    // below can then replace them one by one.
    m_set_text(kMonitorNode, zllg_rule_value(77, &value) ? value.c_str() : nullptr);
    m_set_text(kMonitorType, zllg_rule_value(78, &value) ? value.c_str() : "zlane");
    m_set_text(kMonitorLevel, zllg_rule_value(79, &value) ? value.c_str() : "default");
    // When action 80 is set, the rules' monitor values stand and the qualifiers are not looked at.
    // Otherwise each qualifier given replaces its value, and for the level the ClientMonitorLevel
    // setting is tried when the qualifier is missing.
    if (!zllg_rule_value(80, &value)) {
        if (const char* node = qual_text(kQualMonNode)) m_set_text(kMonitorNode, node);
        if (const char* type = qual_text(kQualMonType)) m_set_text(kMonitorType, type);
        if (const char* level = qual_text(kQualMonLevel)) {
            m_set_text(kMonitorLevel, level);
        } else if (std::string level_value = engine_setting("ClientMonitorLevel", "");
                   !level_value.empty()) {
            m_set_text(kMonitorLevel, level_value.c_str());
        }
    }
    if (zllg_rule_value(51, &value)) zls_set_line_cipher(value.c_str());
    if (zllg_rule_value(52, &value)) zls_set_line_phrase(value.c_str());
    // Only the presence of this action counts; its value is not used.
    if (zllg_rule_value(53, &value)) zls_set_line_encryption_required(1);
    if (zllg_rule_value(56, &value)) {
        zls_set_mac_in_use(1);
        // The node's 0x8 mark decides where the phrase comes from: the default phrase when it is
        // set, the action's own value when it is not.
        if (zllg_rule_flag8(56)) {
            zls_set_mac_phrase(default_mac_phrase().c_str());
        } else {
            zls_set_mac_phrase(value.c_str());
        }
    }
    // A match alone does not let the transfer through. Action 19 has to be set too, or the same
    // error is raised as for a refused check.
    if (!zllg_rule_value(19, &value)) check_error(kCommandError, 2, 14);
}

// True means the action is set, even if it has no value, in which case *value becomes "". On false
// *value is left untouched, so callers must test the result first. Pass null to ask only about
// presence.
bool zllg_rule_value(int action, std::string* value) {
    if (!st().rules_checked) return false;
    cli_parse_node* node = nullptr;
    ErrorStackSaver keep;
    if (!pr_cli_get_value(action, 81, &node) || node == nullptr) {
        // An action that is not set is an ordinary answer, so the error stack is put back as it
        // was before the lookup.
        keep.restore();
        return false;
    }
    if (value != nullptr) *value = node->value != nullptr ? node->value : "";
    return true;
}

// Does not test rules_checked itself; pr_check_security_to_remote calls it only after
// zllg_rule_value found the same action. A missing action reads as an unset mark.
bool zllg_rule_flag8(int action) {
    cli_parse_node* node = nullptr;
    ErrorStackSaver keep;
    if (!pr_cli_get_value(action, 81, &node) || node == nullptr) {
        keep.restore();
        return false;
    }
    return (node->marks & 0x8) != 0;
}

bool zllg_rules_checked() {
    return st().rules_checked;
}

void zllg_set_ssl_rule_params(const char* common_name) {
    pr_set_flags(0x1);
    pr_set_common_name(common_name);
}

int rlogin(const char* user, const char* password) {
    const char* domain = nullptr;
    if (!env_get_current_domain(&domain)) {
        new_dbg_str(ZLLOGIN, "rlogin() - error from env_get_current_domain()\n");
        return 0;
    }
    // The mark is tested first, so while it is set the system's logon is not run and even the
    // right password gives 0. The debug log tells the two cases apart; the error message does not.
    if (!st().password_refused && env_check_user_context(domain, user, password)) return 1;
    new_dbg_str(ZLLOGIN, "rlogin() - logon of <%s> failed%s\n", user != nullptr ? user : "",
                st().password_refused ? " (refused unchecked)" : "");
    // An unknown account, a wrong password and a logon refused unchecked
    // read alike to the peer.
    err_clear_error_stack();
    err_add_error(ERR_SYS_ERRMSG, "Authentication failure");
    return 0;
}

// The mark holds until this is called again, across any number of logons; zllg_clean does not
// reset it.
void zllg_set_password_refused(bool refused) {
    st().password_refused = refused;
}

// Describes the session to the rules. It starts with pr_init_params, so callers have to set their
// operation, object and extra flags after this call, as both checks below do.
void zls_set_rule_params() {
    pr_init_params();
    pr_set_l_node(m_text(kLocalNode));
    pr_set_l_address(m_get_local_address());
    pr_set_r_node(m_text(kRemoteNode));
    pr_set_r_user(m_text(kRemoteUser));
    pr_set_r_group(m_text(kRemoteGroup));
    pr_set_p_node(m_text(kPeerNode));
    pr_set_p_address(m_get_peer_address());
    pr_set_l_appl(m_text(kLocalApplication));
    pr_set_r_appl(m_text(kRemoteApplication));
    pr_set_l_user(m_text(kLocalUser));
    pr_set_t_user(m_text(kTargetUser));
    pr_set_code(m_text(kCode));
    pr_set_class(m_text(kClass));
    zl_ssl_set_rule_params();
    pr_set_flags(m_get_session_flags() | 0x400);
}

// Installs the password file's cipher routines before the check, which may need them, and then
// adds the login's own parameters to the common ones.
int zllg_incoming_check(bool password_check, bool with_password) {
    ps_set_encrypt_routine(password_file_encrypt, password_file_decrypt);
    sec_init();
    zls_set_rule_params();
    // With null here no system logon is asked for by the check; with null as the password below,
    // the password takes no part either.
    pr_set_password_check(password_check ? password_check_routine : nullptr);
    pr_set_l_user(m_text(kLocalUser));
    pr_set_l_password(with_password ? m_get_received_password() : nullptr);
    pr_set_flags(0x4000 | 0x10);
    pr_set_operation(m_text(kOperation));
    pr_set_object(nullptr);
    // Takes back the 0x400 that zls_set_rule_params has just set. pr_check_security leaves it on.
    pr_clear_flags(0x400);
    // The check may use the typed-message layer (the password file); the
    // CONNECT request was copied into its record before.
    int status = pr_static_check_security();
    // Set whatever the status is, so the actions can be looked up after a refused check too.
    st().rules_checked = true;
    new_dbg_str(ZLLOGIN, "pr_rlogin() - got status %d from pr_static_check_security()\n", status);
    return status;
}

// Checks one operation in two stages: the object's path and kind go to zls_check_object, and only
// if that gives 1 is sec_check_approved asked. An operation that is null or not one of the three
// known words gives 0.
int pr_check_security() {
    new_dbg_str(ZLLOGIN, "pr_check_security()\n");
    sec_init();
    zls_set_rule_params();
    const char* object =
        m_text(kRuleFilespec) != nullptr ? m_text(kRuleFilespec) : m_text(kRequestedFilespec);
    const char* operation = m_text(kOperation);
    pr_set_operation(operation);
    pr_set_object(object);
    if (operation == nullptr) return 0;
    std::string path;
    int kind = -1;
    if (std::strcmp(operation, "data-in") == 0 || std::strcmp(operation, "data-out") == 0) {
        // If there is no object or it cannot be expanded, the path stays empty and the kind is
        // that of a file, not of a directory.
        std::vector<char> full(8192);
        if (object != nullptr &&
            gf_expand_full_path(object, full.data(), static_cast<int>(full.size())))
            path = full.data();
        bool directory = !path.empty() && gf_is_dir(path.c_str()) == 1;
        // Kinds: 0 directory out, 1 file out, 2 directory in, 3 file in, 4 execute. For example,
        // data-in to an existing directory gives 2, and to a name that does not exist yet gives 3.
        kind = std::strcmp(operation, "data-in") == 0 ? (directory ? 2 : 3) : (directory ? 0 : 1);
    } else if (std::strcmp(operation, "execute") == 0) {
        const char* image = object != nullptr ? gf_find_image(nullptr, object, 0) : nullptr;
        // If no image is found, the name is checked as it was given.
        path = image != nullptr ? image : (object != nullptr ? object : "");
        kind = 4;
    } else {
        return 0;
    }
    int status = zls_check_object(path.c_str(), kind, 1);
    if (status == 1) status = sec_check_approved() == 1 ? 1 : 0;
    new_dbg_str(ZLLOGIN, "pr_rlogin() - got status %d from security\n", status);
    return status;
}

// Only the daemon side consults the security check. On the other side, or with a kind outside 0 to
// 4, the answer is 1.
int zls_check_object(const char* path, int kind, int flag) {
    if (!daemon_side() || kind < 0 || kind > 4) return 1;
    return sec_check_security(path, kind, flag, m_get_recursion_allowed()) == 1 ? 1 : 0;
}

int zls_filter(const char* path, int kind) {
    if (!daemon_side() || kind < 0 || kind > 4 || path == nullptr) return 1;
    const char* slash = std::strrchr(path, '/');
    std::string name = slash != nullptr ? slash + 1 : path;
    // Matches names that begin with a dot and end in ".cv_sec", such as "/a/.x.cv_sec", whose last
    // part has 9 characters. The length test comes first because size() - 7 would wrap around for
    // a shorter name.
    if (name.size() > 7 && name[0] == '.' && name.compare(name.size() - 7, 7, ".cv_sec") == 0) {
        std::string value;
        if (zllg_rule_value(50, &value)) return 1;
        new_dbg_str(ZLSEC, "zls_filter() - sec file denied\n");
        // Only a denied incoming file leaves a message; the other kinds are turned down with the 0
        // alone.
        if (kind == 3) err_add_error(kZlNoSecWrite);
        return 0;
    }
    return 1;
}

// Acts on input kinds 0 and 1. Incoming kinds 2 and 3 are left alone, and higher ones raise a
// control event.
void zls_report_open_failure(const char* name, int kind) {
    if (kind == 2 || kind == 3) return;
    if (kind > 3) check_error(kEventControl, 0, 0);
    if (m_get_ignore_input_open_errors()) {
        err_clear_error_stack();
        return;
    }
    std::string shown = name != nullptr ? name : "";
    if (daemon_side()) {
        const char* node = zllg_get_remote_node();
        // The daemon shows the name with its node: node "alpha" and name "x.txt" give
        // "\\alpha\x.txt".
        shown = std::string("\\\\") + (node != nullptr ? node : "") + "\\" + shown;
    }
    err_add_error(kZlOpenInp, shown.c_str());
    check_error(kFileError, 2, 32);
}

}  // namespace zl
