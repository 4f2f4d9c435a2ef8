// The security rule base vx_security.cf: one section per rule, each read
// through the rule table. A connecting requester is accepted when no rule
// matches it or the rule that decides approves; that rule also names the
// local account its work runs under.
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"
#include "keytables.h"
#include "security/security_internal.h"
#include "tables/table_export.h"

namespace {

constexpr cf_key_def kRuleTable[] = {
    {0, "Rule", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {1, "Description", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {2, "Enabled", CF_TYPE_BOOL, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {3, "Valid On", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {4, "Requester Node", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {5, "Requester Username", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {6, "Requester Domain", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {7, "Requester Group", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {8, "Requester Subnet", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {9, "Netmask", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {10, "Requester Application", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {11, "Requester Authenticated", CF_TYPE_BOOL, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {12, "Requester Common Name", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {13, "Target Application", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {14, "Timeframes", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {15, "Target Username", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {16, "Target Password Valid", CF_TYPE_BOOL, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {17, "Virtual Password Valid", CF_TYPE_BOOL, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {18, "Local Username", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {19, "Approve", CF_TYPE_BOOL, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {20, "Stop Search", CF_TYPE_BOOL, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {21, "Requester SSL", CF_TYPE_INT, nullptr, 0, CF_FLAG_FIELD, nullptr},
};

constexpr int kErrCheckSsl = 0x9304;  // "connection should %s be established using SSL"

// Each row of the rule table behind the section row: a rule's field is
// bound to the table's row when it is first read, so a rule that fails an
// early test costs only the fields read so far.
struct SingleRows {
    std::array<std::array<cf_key_def, 2>, std::size(kRuleTable)> rows{};
    constexpr SingleRows() {
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = {kRuleTable[0], kRuleTable[i]};
    }
};
constexpr SingleRows kSingleRows;

// One rule's fields, read from its section.
class RuleReader {
  public:
    RuleReader(conf_handle* rules, const char* section) : rules_(rules), section_(section) {}
    bool flag(int32_t constant, int32_t* value) {
        return bind(constant) &&
               conf_get_bool_field_by_section(rules_, section_, constant, value) != 0;
    }
    bool number(int32_t constant, int32_t* value) {
        return bind(constant) &&
               conf_get_int_field_by_section(rules_, section_, constant, value) != 0;
    }
    bool text(int32_t constant, const char** value) {
        char* text = nullptr;
        if (!bind(constant) || !conf_get_string_field_by_section(rules_, section_, constant, &text))
            return false;
        *value = text != nullptr ? text : "";
        return true;
    }
    bool list(int32_t constant, char*** value) {
        return bind(constant) &&
               conf_get_ml_string_field_by_section(rules_, section_, constant, value) != 0;
    }

  private:
    bool bind(int32_t constant) {
        return conf_set_section(rules_, section_, kSingleRows.rows[constant].data(), 2) != 0;
    }
    conf_handle* rules_;
    const char* section_;
};

bool restricts(char* const* patterns) {
    for (; patterns != nullptr && *patterns != nullptr; ++patterns) {
        if (**patterns != '\0') return true;
    }
    return false;
}

// An absent or empty list does not restrict; otherwise one of its patterns
// must match one of the names.
bool any_matches(char* const* patterns, const char* name, bool case_sensitive,
                 const char* other_name = nullptr) {
    if (!restricts(patterns)) return true;
    for (; *patterns != nullptr; ++patterns) {
        if (match_wildcard(*patterns, name, case_sensitive) ||
            (other_name != nullptr && match_wildcard(*patterns, other_name, case_sensitive)))
            return true;
    }
    return false;
}

// Four numbers of 0 to 255, each a C integer literal (decimal, 0 octal,
// 0x hexadecimal), separated by points.
bool dotted_quad(const char* text, uint32_t* address) {
    uint32_t value = 0;
    const char* at = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && *at++ != '.') return false;
        if (*at < '0' || *at > '9') return false;
        char* end = nullptr;
        long number = std::strtol(at, &end, 0);
        if (end == at || number < 0 || number > 255) return false;
        value = (value << 8) | static_cast<uint32_t>(number);
        at = end;
    }
    if (*at != '\0') return false;
    *address = value;
    return true;
}

// The requester and the server are alike in every bit the rule's first
// netmask sets.
bool same_subnet(char* const* netmasks, const char* requester, const std::string& server) {
    if (!restricts(netmasks)) return true;
    const char* netmask = netmasks[0];
    while (*netmask == '\0') netmask = *++netmasks;  // restricts(): one is not empty
    uint32_t mask = 0, from = 0, here = 0;
    const struct {
        const char* text;
        uint32_t* value;
    } addresses[] = {{netmask, &mask}, {requester, &from}, {server.c_str(), &here}};
    for (const auto& address : addresses) {
        if (!dotted_quad(address.text, address.value)) {
            new_dbg_str(0x1, "  failed to convert <%s> to addr\n", address.text);
            return false;
        }
    }
    return (from & mask) == (here & mask);
}

bool in_time_frame(char* const* frames) {
    if (!restricts(frames)) return true;
    for (; *frames != nullptr; ++frames) {
        if (tframe(*frames) == 1) return true;
    }
    return false;
}

// The target account pattern, split at its last at sign.
bool target_matches(const char* pattern, const requester_info& info) {
    std::string user = pattern;
    std::string domain;
    if (size_t at = user.rfind('@'); at != std::string::npos) {
        domain = user.substr(at + 1);
        user.erase(at);
    }
    return match_wildcard(user.c_str(), info.target_user, 0) &&
           match_wildcard(domain.c_str(), info.target_domain, 0);
}

enum class RuleResult { kSkipped, kMatched, kStop, kFailed };

enum class Test { kHolds, kFails, kUnreadable };

// The criteria in their order; each list is read when its test comes, so a
// rule that fails early costs only what it read.
Test criteria_hold(RuleReader& rule, const requester_info& info, const std::string& server,
                   int32_t* ssl) {
    const bool case_sensitive = info.os_type == 0;
    char** list = nullptr;
    // Reads the rule's list `constant` when `applies`; false ends the test
    // with `*result`.
    Test result = Test::kHolds;
    auto passes = [&](int32_t constant, bool applies, auto holds) {
        if (!applies) return true;
        if (!rule.list(constant, &list)) {
            result = Test::kUnreadable;
            return false;
        }
        if (holds(list)) return true;
        result = Test::kFails;
        return false;
    };
    auto matching = [](const char* name, bool cs, const char* other = nullptr) {
        return [=](char* const* patterns) { return any_matches(patterns, name, cs, other); };
    };
    bool all =
        passes(4, info.node != nullptr && info.address != nullptr,
               matching(info.address, false, info.node)) &&
        passes(5, info.user != nullptr, matching(info.user, case_sensitive)) &&
        passes(8, info.address != nullptr, matching(info.address, false)) &&
        passes(
            9, info.address != nullptr,
            [&](char* const* netmasks) { return same_subnet(netmasks, info.address, server); }) &&
        passes(6, info.domain != nullptr, matching(info.domain, case_sensitive)) &&
        passes(7, info.group != nullptr, matching(info.group, case_sensitive)) &&
        passes(10, true, matching(info.application, false)) && passes(14, true, in_time_frame) &&
        passes(13, true, matching(info.target_application, false)) &&
        // A rule for certain TLS peers applies only to requesters
        // known to be such.
        passes(12, true, [&](char* const* names) {
            return !restricts(names) || (info.common_name != nullptr && *info.common_name != '\0' &&
                                         any_matches(names, info.common_name, false));
        });
    if (!all) return result;
    int32_t authenticated = 0;
    if (!rule.flag(11, &authenticated) || !rule.number(21, ssl)) return Test::kUnreadable;
    if (authenticated && info.authenticated != 1) return Test::kFails;
    if (*ssl == 1 && info.uses_ssl != 1) return Test::kFails;
    if (*ssl == 3 && info.uses_ssl == 1) return Test::kFails;
    return Test::kHolds;
}

RuleResult evaluate_rule(conf_handle* rules, const char* section, const requester_info& info,
                         const kt::ServerFacts& server, kt::RuleOutcome* outcome) {
    RuleReader rule(rules, section);
    int32_t enabled = 0;
    if (!rule.flag(2, &enabled)) return RuleResult::kFailed;
    if (!enabled) return RuleResult::kSkipped;
    char** valid_on = nullptr;
    if (!rule.list(3, &valid_on)) return RuleResult::kFailed;
    if (!any_matches(valid_on, server.node.c_str(), false, server.address.c_str()))
        return RuleResult::kSkipped;
    const char* target = nullptr;
    if (!rule.text(15, &target)) return RuleResult::kFailed;
    if (!target_matches(target, info)) return RuleResult::kSkipped;
    int32_t ssl = 0;
    Test criteria = criteria_hold(rule, info, server.address, &ssl);
    if (criteria == Test::kUnreadable) return RuleResult::kFailed;
    if (criteria == Test::kFails) return RuleResult::kSkipped;
    if (ssl == 1) err_add_error(kErrCheckSsl, "not");
    if (ssl == 3) err_add_error(kErrCheckSsl, "");

    const char* local_user = nullptr;
    int32_t target_valid = 0, virtual_valid = 0, approve = 0, stop = 0;
    if (!rule.text(18, &local_user) || !rule.flag(16, &target_valid) ||
        !rule.flag(17, &virtual_valid) || !rule.flag(19, &approve) || !rule.flag(20, &stop))
        return RuleResult::kFailed;
    outcome->matched = 1;
    outcome->local_user = local_user;
    outcome->target_password_valid = target_valid;
    outcome->virtual_password_valid = virtual_valid;
    outcome->approved = approve;
    return stop ? RuleResult::kStop : RuleResult::kMatched;
}

}  // namespace

namespace kt {

bool server_facts(ServerFacts* facts) {
    char node[256];
    uint32_t size = sizeof node;
    ml_list addresses = nullptr;
    if (!env_get_nodename(node, &size) || !get_local_ip_addr_table(&addresses)) {
        ml_free(addresses);
        return false;
    }
    facts->node = node;
    facts->address.clear();
    // The host's own name often resolves to a loopback address here, which
    // no netmask rule could place: the first address off the loopback.
    for (char** at = addresses; at != nullptr && *at != nullptr; ++at) {
        if (std::strncmp(*at, "127.", 4) != 0) {
            facts->address = *at;
            break;
        }
    }
    if (facts->address.empty() && addresses != nullptr && addresses[0] != nullptr)
        facts->address = addresses[0];
    ml_free(addresses);
    return !facts->address.empty();
}

bool evaluate_rules(conf_handle* rules, const requester_info& info, const ServerFacts& server,
                    RuleOutcome* outcome) {
    conf_search_context* context = nullptr;
    if (!conf_init_section_search_context(rules, &context)) return false;
    // The names are copied first: binding the table adds fields to the
    // sections, which a running search must not see.
    std::vector<std::string> sections;
    for (const char* name = nullptr; conf_get_next_section(context, &name);)
        sections.emplace_back(name);
    conf_free_search_context(context);
    for (const std::string& section : sections) {
        RuleResult result = evaluate_rule(rules, section.c_str(), info, server, outcome);
        if (result == RuleResult::kFailed) {
            new_dbg_str(0x1, "in vxs - failed to read rule <%s>\n", section.c_str());
            return false;
        }
        if (result == RuleResult::kStop) break;
    }
    return true;
}

}  // namespace kt

extern "C" {

KT_EXPORT_TABLE(vxs_get_rule_table, vxs_get_rule_table_num, kRuleTable)

KEYTABLES_API int vxs_user_approved(requester_info info, char* local_user, size_t local_user_size,
                                    int* target_password_valid, int* virtual_password_valid,
                                    int* matched, int* approved) {
    if (local_user == nullptr || local_user_size == 0 || target_password_valid == nullptr ||
        virtual_password_valid == nullptr || matched == nullptr || approved == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "vxs_user_approved", "output");
        return 0;
    }
    local_user[0] = '\0';
    *target_password_valid = *virtual_password_valid = *matched = *approved = 0;
    const char* file = keytables_get_security_file_name();
    if (file == nullptr) return 0;
    if (!gf_file_exist_no_error(file)) {
        *target_password_valid = 1;
        return 1;
    }
    struct stat facts {};
    if (stat(file, &facts) != 0) {
        err_set_system_error(0);
        return 0;
    }
    kt::ServerFacts server;
    if (!kt::server_facts(&server)) {
        new_dbg_str(0x1, "in vxs - failed to get node name and ip \n");
        return 0;
    }
    conf_handle* rules = nullptr;
    if (!conf_allocate_handle(&rules)) return 0;
    kt::RuleOutcome outcome;
    bool ok = conf_use_hash_table(rules, 1, 2000) && conf_read_file_to_handle(rules, file) &&
              kt::evaluate_rules(rules, info, server, &outcome);
    conf_free_handle(&rules);
    // What the rules read so far decided stays, as the connection server
    // expects of a failed evaluation.
    *matched = outcome.matched;
    *approved = outcome.approved;
    *target_password_valid = outcome.target_password_valid;
    *virtual_password_valid = outcome.virtual_password_valid;
    if (outcome.local_user.size() >= local_user_size) {
        // A cut account name would name another account.
        err_set_error(ERR_GEN_GENERAL, "the rule's local user name does not fit its buffer");
        *matched = *approved = 0;
        return 0;
    }
    std::memcpy(local_user, outcome.local_user.c_str(), outcome.local_user.size() + 1);
    return ok ? 1 : 0;
}

}  // extern "C"
