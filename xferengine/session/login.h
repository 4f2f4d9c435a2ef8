// Remote login and access checks: the remote access information of the
// command side, the outgoing check against the local rules, the daemon
// side's login check, operation check and rule-file guard.
#pragma once

#include <string>

#include "core/cli_acc.h"

namespace zl {

int zllg_get_remote_access_info();
const char* zllg_get_remote_user();
const char* zllg_get_password();
const char* zllg_get_remote_node();
void zllg_set_remote_node(const char* node);
const char* zllg_get_domain();
void zllg_set_partner_node(const char* node);
void zllg_clean();

void pr_check_security_to_remote();
int pr_check_security();
int rlogin(const char* user, const char* password);
// While set, every password is refused unchecked, with the answer of a
// wrong one (earlier failures hold the logon back).
void zllg_set_password_refused(bool refused);
void zls_set_rule_params();
int zls_check_object(const char* path, int kind, int flag);
int zls_filter(const char* path, int kind);
void zls_report_open_failure(const char* name, int kind);

// The value of an action of the rules matched by the last check; false when
// the action is not set (or no rules were checked).
bool zllg_rule_value(int action, std::string* value);
bool zllg_rule_flag8(int action);
bool zllg_rules_checked();
void zllg_set_ssl_rule_params(const char* common_name);
// The daemon side's login check on the session description; 1 allows.
// password_check: the system's logon checks the password; with_password:
// the password takes part at all (a daemon run for one user, and the
// repeated check of phase 2, leave it out).
int zllg_incoming_check(bool password_check, bool with_password);

// The one-way form of the code qualifier's value.
std::string cr_one_way_code(const char* code);

inline const char* qual_text_r_trace() {
    return qual_text(kQualRTrace);
}

}  // namespace zl
