// The rule engine's state, criteria setters, flags and parser plumbing.
#include <atomic>
#include <cstring>
#include <string>

#include "pr_state.h"

namespace pr {

namespace {

// Shared by every thread: installed at start-up, read by every check.
std::atomic<pr_password_routine> g_password_check{nullptr};
std::atomic<pr_password_routine> g_local_password_check{ps_local_password_check};

}  // namespace

pr_password_routine password_check() {
    return g_password_check.load(std::memory_order_acquire);
}

pr_password_routine local_password_check() {
    return g_local_password_check.load(std::memory_order_acquire);
}

State::State() = default;

State::~State() {
    free_contexts();
    free_caches();
}

void State::free_caches() {
    for (cli_cache*& cache : caches) {
        cc_free_cache(cache);
        cache = nullptr;
    }
}

void State::free_contexts() {
    if (final_context != nullptr) cli_free_context_handle(final_context);
    final_context = nullptr;
    for (Level& level : levels) {
        if (level.context != nullptr) cli_free_context_handle(level.context);
    }
    levels.clear();
    contexts_made = false;
    top = current = -1;
}

State& state() {
    thread_local State st;
    return st;
}

int parse_line(State& st, ActionTable table, const char* line) {
    cli_set_command_table(command_table(table), command_count());
    cli_cache*& cache = st.caches[static_cast<int>(table)];
    if (cache == nullptr && st.cache_size > 0) cache = cc_allocate_cache(st.cache_size, "pr");
    return cc_dcl_parse(line, cache);
}

ParserGuard::ParserGuard() {
    if (!cli_init()) return;
    saved_ = cli_get_context_handle();
    if (saved_ == nullptr) return;
    cli_save_context_to_handle(saved_);
    switch_char_ = cli_get_switch_char();
    mode_ = cli_get_parse_mode();
    files_lists_ = cli_get_files_lists();
    cli_set_switch_char('-');
    cli_set_parse_mode(1);
    cli_set_files_lists(0);  // "@name" in a rule or a peer's name is text
}

ParserGuard::~ParserGuard() {
    if (saved_ == nullptr) return;
    cli_load_context_from_handle(saved_);
    cli_free_context_handle(saved_);
    cli_set_switch_char(switch_char_);
    cli_set_parse_mode(mode_);
    cli_set_files_lists(files_lists_);
}

Lookup read_qualifier(cli_context_handle context, int id, bool with_defaults) {
    Lookup result;
    if (context == nullptr) return result;
    cli_load_context_from_handle(context);
    cli_parse_node* node = nullptr;
    bool present = with_defaults ? cli_true_present(id, 'Q', &node)
                                 : cli_true_present_no_default(id, 'Q', &node);
    if (!present || node == nullptr) return result;
    result.present = true;
    result.positive = cli_get_value(id, 'Q', nullptr) != 0;
    result.node = node;
    return result;
}

}  // namespace pr

using pr::state;

int pr_init_params(void) {
    pr::State& st = state();
    st.criteria = pr::Criteria{};
    st.flags = 0;
    st.mode = PR_CHECK_NORMAL;
    st.sec_file.clear();
    pr::g_local_password_check.store(ps_local_password_check, std::memory_order_release);
    pr::g_password_check.store(nullptr, std::memory_order_release);
    return 1;
}

#define PR_TEXT_SETTER(function, field) \
    int function(const char* value) {   \
        state().criteria.field = value; \
        return 1;                       \
    }

PR_TEXT_SETTER(pr_set_l_node, l_node)
PR_TEXT_SETTER(pr_set_r_node, r_node)
PR_TEXT_SETTER(pr_set_r_user, r_user)
PR_TEXT_SETTER(pr_set_r_group, r_group)
PR_TEXT_SETTER(pr_set_p_node, p_node)
PR_TEXT_SETTER(pr_set_t_node, t_node)
PR_TEXT_SETTER(pr_set_t_user, t_user)
PR_TEXT_SETTER(pr_set_t_group, t_group)
PR_TEXT_SETTER(pr_set_l_user, l_user)
PR_TEXT_SETTER(pr_set_l_password, l_password)
PR_TEXT_SETTER(pr_set_l_appl, l_appl)
PR_TEXT_SETTER(pr_set_r_appl, r_appl)
PR_TEXT_SETTER(pr_set_operation, operation)
PR_TEXT_SETTER(pr_set_object, object)
PR_TEXT_SETTER(pr_set_code, code)
PR_TEXT_SETTER(pr_set_class, class_name)
PR_TEXT_SETTER(pr_set_common_name, common_name)
PR_TEXT_SETTER(pr_set_email, email)
PR_TEXT_SETTER(pr_set_subject_dn, subject_dn)
PR_TEXT_SETTER(pr_set_issuer_dn, issuer_dn)
PR_TEXT_SETTER(pr_set_root_dn, root_dn)
PR_TEXT_SETTER(pr_set_cipher, cipher)

int pr_set_l_address(const unsigned char* address) {
    state().criteria.l_address = address;
    return 1;
}

int pr_set_p_address(const unsigned char* address) {
    state().criteria.p_address = address;
    return 1;
}

int pr_set_time(const zltime* when) {
    pr::Criteria& c = state().criteria;
    c.has_time = when != nullptr;
    if (when != nullptr) c.time = *when;
    return 1;
}

const char* pr_get_l_user(void) {
    return state().criteria.l_user;
}

const char* pr_get_r_user(void) {
    return state().criteria.r_user;
}

const char* pr_get_r_node(void) {
    return state().criteria.r_node;
}

int pr_set_flags(uint32_t bits) {
    state().flags |= bits;
    return 1;
}

int pr_clear_flags(uint32_t bits) {
    state().flags &= ~bits;
    return 1;
}

int pr_get_flag(uint32_t bits) {
    return (state().flags & bits) != 0 ? 1 : 0;
}

uint32_t pr_get_flags(void) {
    return state().flags;
}

int pr_get_output_flag(uint32_t bits) {
    return (state().output_flags & bits) != 0 ? 1 : 0;
}

int pr_set_password_check(pr_password_routine routine) {
    pr::g_password_check.store(routine, std::memory_order_release);
    return 1;
}

int pr_set_l_password_check(pr_password_routine routine) {
    pr::g_local_password_check.store(routine, std::memory_order_release);
    return 1;
}

int pr_set_check(int mode) {
    state().mode = mode;
    return 1;
}

int pr_set_sec_file(const char* name) {
    pr::State& st = state();
    if (name == nullptr) {
        st.sec_file.clear();
        return 1;
    }
    // A security file lies beside a part of a path the file layer takes:
    // a dot and ".cv_sec" longer at most.
    size_t length = std::strlen(name);
    if (length > GF_LONG_PATH_MAX + 8) {
        std::string reason = "security file name too long (" + std::to_string(length) +
                             " bytes): " + name;
        xb_add_error(SEC_ERR_OPENFILE, reason.c_str());
        return 0;
    }
    st.sec_file = name;
    return 1;
}

int pr_set_cache_size(int lines) {
    pr::State& st = state();
    st.free_caches();
    st.cache_size = lines > 0 ? lines : 0;
    return 1;
}

int pr_is_fatal(void) {
    return state().fatal ? 1 : 0;
}

const char* pr_get_accumulated_actions(void) {
    return state().final_actions.c_str();
}

int pr_cleanup(void) {
    pr::State& st = state();
    st.free_contexts();
    st.free_caches();
    st.final_actions.clear();
    st.cache_size = 0;
    return 1;
}
