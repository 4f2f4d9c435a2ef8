// The rule evaluation over arbitrary rule bases: any text the cf engine
// reads is evaluated without fault, and an outcome that matched nothing
// names no local account.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "baselib.h"
#include "security/security_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    conf_handle* rules = nullptr;
    if (!conf_allocate_handle(&rules)) return 0;
    if (conf_read_buffer_to_handle(rules, text.c_str())) {
        requester_info info{};
        info.node = "client";
        info.user = "Admin";
        info.address = "10.1.2.7";
        info.target_user = "jdoe";
        info.target_domain = "corp";
        info.uses_ssl = size % 2;
        const kt::ServerFacts server{"server", "10.1.2.1"};
        kt::RuleOutcome outcome;
        kt::evaluate_rules(rules, info, server, &outcome);
        if (!outcome.matched && (!outcome.local_user.empty() || outcome.approved)) std::abort();
    }
    conf_free_handle(&rules);
    err_clear_error_stack();
    return 0;
}
