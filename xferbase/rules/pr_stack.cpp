// The rule-context stack, the lookup over it and the two-file login pass.
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <string>

#include "pr_state.h"
#include "xb_internal.h"

namespace pr {

void recompute_current(State& st) {
    st.current = st.top;
    for (int i = 0; i <= st.top; ++i) {
        if (!st.levels[i].recurse) {
            st.current = i;
            return;
        }
    }
}

namespace {

// The level at `index`, with its context handle, made when first needed.
bool make_level(State& st, int index) {
    try {
        if (st.levels.size() <= static_cast<size_t>(index)) st.levels.resize(index + 1);
    } catch (const std::bad_alloc&) {
        xb_add_error(SEC_ERR_MEMORY, "push_context");
        return false;
    }
    Level& level = st.levels[index];
    if (level.context == nullptr) level.context = cli_get_context_handle();
    if (level.context == nullptr) {
        xb_add_error(SEC_ERR_MEMORY, "push_context");
        return false;
    }
    return true;
}

bool level_in_stack(const State& st, int level, const char* operation) {
    if (level >= 0 && level <= st.top) return true;
    xb_add_error(SEC_ERR_PRINTR, operation);
    return false;
}

void empty_level(Level& level) {
    if (level.context != nullptr) cli_truncate_handle(level.context);
    level.recurse = true;
    level.line = 0;
    level.file.clear();
    level.reason.clear();
    level.flags = 0;
}

void truncate_to(State& st, int level) {
    for (int i = level; i <= st.top; ++i) empty_level(st.levels[i]);
    st.top = level - 1;
    recompute_current(st);
}

void remove_level(State& st, int level) {
    empty_level(st.levels[level]);
    for (int i = level; i < st.top; ++i) std::swap(st.levels[i], st.levels[i + 1]);
    --st.top;
}

// The denial errors of a negative approval.
void denial(int line, const std::string& reason, const std::string& file) {
    if (line != 0) {
        if (reason.empty())
            err_clear_error_stack();
        else
            xb_add_error(SEC_ERR_NOAPPRS, reason.c_str());
        xb_add_error(SEC_ERR_NOAPPLN, file.c_str(), line);
    } else {
        xb_add_error(SEC_ERR_NOAPPDF, file.c_str());
    }
}

int stacked_lookup(State& st, int id, cli_parse_node** node) {
    int line_level = -1;
    int file_level = -1;
    Lookup found;
    for (int level = st.current; level >= 0; --level) {
        const Level& entry = st.levels[level];
        if (line_level < 0 && entry.line != 0) line_level = level;
        if (file_level < 0 && !(entry.flags & PR_NO_FILE)) file_level = level;
        found = read_qualifier(entry.context, id, level == 0);
        if (found.present) break;
    }
    if (id == PR_Q_APPROVED && found.positive) {
        // An explicit word on a deeper file overrides the approval.
        for (int level = st.top; level > st.current; --level) {
            Lookup deeper = read_qualifier(st.levels[level].context, id, false);
            if (deeper.present) {
                found = deeper;
                break;
            }
        }
    }
    if (node != nullptr) *node = found.node;
    if (id == PR_Q_APPROVED && !found.positive) {
        if (line_level >= 0) {
            const Level& entry = st.levels[line_level];
            denial(entry.line, entry.reason, entry.file);
        } else {
            denial(0, "", file_level >= 0 ? st.levels[file_level].file : "<none>");
        }
    }
    return found.positive ? 1 : 0;
}

bool local_user_given() {
    cli_parse_node* user = nullptr;
    if (!pr_cli_get_value(PR_Q_L_USER, 'Q', &user) || user == nullptr || user->value == nullptr ||
        *user->value == '\0') {
        xb_add_error(SEC_ERR_NOUSER);
        return false;
    }
    return true;
}

std::string login_file_name() {
    std::string name;
    if (xb::maker_value("GlobalInfo\\ProxyFile", "LoginFileName", &name) && !name.empty())
        return name;
    return "/etc/corvalen.login";
}

// The central file, then the login file, each pushed as a level.
bool login_pass(State& st) {
    int mode = st.mode;
    bool has_time = st.criteria.has_time;
    zltime time = st.criteria.time;
    auto restore = [&] {
        st.mode = mode;
        st.criteria.has_time = has_time;
        st.criteria.time = time;
    };
    st.flags |= PR_STACKED;
    pr_clear_stack();
    st.flags &= ~PR_LOGIN_PASS;
    st.sec_file.clear();
    bool ok = run_check(st) && pr_push_context();
    st.flags |= PR_LOGIN_PASS;
    restore();
    if (!ok) return false;

    std::string name = login_file_name();
    struct stat status {};
    if (stat(name.c_str(), &status) != 0) return true;
    if (access(name.c_str(), R_OK) != 0 && (st.flags & PR_LOGIN_FILE_OPTIONAL)) return true;
    uint32_t strict = st.flags & PR_STRICT;
    st.sec_file = name;
    st.flags |= PR_STRICT;
    ok = run_check(st) && pr_push_context();
    st.flags = (st.flags & ~PR_STRICT) | strict;
    restore();
    return ok;
}

}  // namespace

}  // namespace pr

using pr::state;

int pr_static_check_security(void) {
    pr::State& st = state();
    if (!(st.flags & PR_LOGIN_PASS)) return pr::run_check(st);
    bool caller_stacked = (st.flags & PR_STACKED) != 0;
    bool ok = pr::login_pass(st);
    if (ok && !caller_stacked) {
        ok = pr_cli_get_value(PR_Q_APPROVED, 'Q', nullptr) != 0;
        if (ok && (st.flags & PR_NEED_LOCAL_USER)) ok = pr::local_user_given();
        st.fatal = false;
    }
    if (!caller_stacked) st.flags &= ~PR_STACKED;
    if (!ok) pr_clear_stack();
    return ok ? 1 : 0;
}

int pr_cli_get_value(int id, char kind, cli_parse_node** node) {
    pr::State& st = state();
    if (node != nullptr) *node = nullptr;
    if (!st.contexts_made) {
        xb_add_error(SEC_ERR_PRINTR, "get_value");
        return 0;
    }
    if (kind != 'Q') return 0;
    pr::ParserGuard guard;
    if (st.flags & PR_STACKED) {
        if (st.top < 0) {
            xb_add_error(SEC_ERR_PRINTR, "get_value2");
            return 0;
        }
        return pr::stacked_lookup(st, id, node);
    }
    pr::Lookup found = pr::read_qualifier(st.final_context, id, true);
    if (node != nullptr) *node = found.node;
    if (id == PR_Q_APPROVED && !found.positive)
        pr::denial(st.deciding_line, st.deciding_reason, st.last_file);
    return found.positive ? 1 : 0;
}

int pr_push_context(void) {
    pr::State& st = state();
    if (st.top + 1 >= PR_STACK_LEVELS) {
        xb_add_error(SEC_ERR_PRINTR, "push_context");
        return 0;
    }
    if (st.final_context == nullptr || !pr::make_level(st, st.top + 1)) return 0;
    pr::Level& level = st.levels[st.top + 1];
    {
        pr::ParserGuard guard;
        cli_load_context_from_handle(st.final_context);
        cli_save_context_to_handle(level.context);
        level.recurse = pr::read_qualifier(st.final_context, PR_Q_RECURSE, true).positive;
    }
    level.line = st.deciding_line;
    level.file = st.last_file;
    level.reason = st.deciding_reason;
    level.flags = st.output_flags;
    ++st.top;
    pr::recompute_current(st);
    return 1;
}

int pr_get_stack_depth(void) {
    return state().top + 1;
}

const char* pr_get_level_file(int level) {
    pr::State& st = state();
    if (!pr::level_in_stack(st, level, "get_level_file")) return nullptr;
    return st.levels[level].file.c_str();
}

uint32_t pr_get_level_flags(int level) {
    pr::State& st = state();
    if (!pr::level_in_stack(st, level, "get_level_flags")) return 0;
    return st.levels[level].flags;
}

int pr_set_level_norecurse(int level) {
    pr::State& st = state();
    if (!pr::level_in_stack(st, level, "set_norecurse")) return 0;
    st.levels[level].recurse = false;
    pr::recompute_current(st);
    return 1;
}

int pr_truncate_stack(int level) {
    pr::State& st = state();
    if (!pr::level_in_stack(st, level, "truncate_stack")) return 0;
    pr::truncate_to(st, level);
    return 1;
}

int pr_del_element(int level) {
    pr::State& st = state();
    if (!pr::level_in_stack(st, level, "del_element")) return 0;
    pr::remove_level(st, level);
    pr::recompute_current(st);
    return 1;
}

int pr_del_selected_elements(uint32_t mask) {
    pr::State& st = state();
    for (int level = st.top; level >= 0; --level) {
        if ((st.levels[level].flags & mask) == mask) pr::remove_level(st, level);
    }
    pr::recompute_current(st);
    return 1;
}

int pr_clear_stack(void) {
    pr::State& st = state();
    pr::truncate_to(st, 0);
    return 1;
}
