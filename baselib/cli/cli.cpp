// Command-line parser: the thread's parse state, the exported operations and
// the CLI messages. The parse itself, with its lexical rules, matching of
// commands, qualifiers and keywords, checks and defaults, files lists and
// password hiding, is the Parser of cli_parser.h.
//
// The parse keeps its working state in the thread's record; errors leave it
// through one exit (an exception that never crosses the C interface) after
// recording the code and texts, and a files-list expansion, a syntax switch
// or a prompted parameter restarts it on the (changed) full command line.
#include "baselib/cli.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "baselib/errors.h"
#include "cli_parser.h"
#include "cli_state.h"
#include "module_frame.h"
#include "trace.h"

VX_MODULE_FRAME(cli, cli::State, vx::kSlotCli)

namespace {

using cli::cut;
using cli::fail;
using cli::Failure;
using cli::is_space;
using cli::Parser;
using cli::State;

// Pushes the recorded error, then the error-context text when there is one.
void push_error(const State& st) {
    const char* a = st.err1.c_str();
    const char* b = st.err2.c_str();
    switch (st.err_code) {
        case CLI_CTRLZ:
            break;
        case CLI_INVVAL:
            err_add_error(st.err_code, a, b);
            break;
        case CLI_INVALP:
            err_add_error(st.err_code, a, b, st.allowed.c_str());
            break;
        case CLI_MALLOCF:
            err_set_error(st.err_code, a, st.site);
            break;
        case CLI_TOOMANYP:
            // The message has no room for the parameter; the entry beneath
            // it names the first one too many, so a value with a blank that
            // lost its quotes in the shell shows where.
            if (!st.err1.empty() && !st.has_error_context) {
                err_set_error(CLI_INFO, ("\"" + st.err1 + "\"").c_str());
                err_add_error(st.err_code);
            } else {
                err_set_error(st.err_code);
            }
            break;
        default:
            err_set_error(st.err_code, a, b);
            break;
    }
    if (st.has_error_context) err_add_error(CLI_INFO, st.error_context.c_str());
}

// Parses the line into a new result without making it current; nullptr on
// failure, with the error pushed.
cli_parse_node* parse_line(State& st, const char* line) {
    st.err_code = CLI_NOERR;
    st.error_context.clear();
    st.has_error_context = false;
    st.current = nullptr;
    st.iter_pos = st.cur_param = nullptr;
    st.iter_depth = 0;
    st.walk = st.walk_param = st.walk_value = st.walk_pos = nullptr;
    try {
        if (line == nullptr || *line == '\0') fail(st, CLI_EMPSTR);
        st.line.assign(line);
        Parser parser(st);
        return parser.run();
    } catch (const Failure&) {
    } catch (const std::bad_alloc&) {
        st.err_code = CLI_MALLOCF;
        st.err1 = "cli_parse";
        st.err2.clear();
        st.site = __LINE__;
    }
    cli::discard(st.building);
    st.building = nullptr;
    st.running = nullptr;
    vx_trace(DBG_BIT_CLI, "cli: parse failed with 0x%x\n", static_cast<unsigned>(st.err_code));
    push_error(st);
    return nullptr;
}

void commit(State& st, cli_parse_node* result) {
    st.current = result;
    st.building = result;
    if (st.own != nullptr) cli::save_into(st, *st.own);
    cli_dbg_dump();
}

bool not_initialised(const State* st, const char* operation) {
    if (st != nullptr && st->initialised) return false;
    vx_trace(DBG_BIT_CLI, "%s was called without init\n", operation);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// State and shared helpers

cli::State::State() = default;

cli::State::~State() {
    release_all();
}

char* cli::State::value_buf() {
    if (!value_buffer) value_buffer.reset(new char[CLI_BUFFER_SIZE]);
    return value_buffer.get();
}

void cli::State::reset_settings() {
    switch_char = '-';
    separator = ',';
    mode = 0;
    unescape = 1;
    table = nullptr;
    table_count = 0;
    command_index = -1;
    current = building = nullptr;
    iter_pos = cur_param = nullptr;
    iter_depth = 0;
    qual_cursor = nullptr;
    qual_end = true;
    err_code = CLI_NOERR;
    err1.clear();
    err2.clear();
    allowed.clear();
    site = 0;
    running = nullptr;
    hide = false;
    walk = walk_param = walk_value = walk_pos = nullptr;
}

void cli::State::release_all() {
    for (cli_context& slot : slots) {
        release(slot.current);
        clear_record(slot);
    }
    if (own != nullptr) {
        release(own->current);
        delete own;
        own = nullptr;
    }
    if (building != nullptr && building != current) discard(building);
    current = building = nullptr;
    iter_pos = cur_param = nullptr;
    walk = walk_param = walk_value = walk_pos = nullptr;
    free_multi_lists(*this);
}

cli::State* cli::state() {
    return cli_local_vars();
}

bool cli::equal_nocase(char a, char b) {
    auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return lower(a) == lower(b);
}

bool cli::starts_with(const char* text, const std::string& prefix, bool nocase) {
    for (char c : prefix) {
        if (*text == '\0' || (nocase ? !equal_nocase(*text, c) : *text != c)) return false;
        ++text;
    }
    return true;
}

void cli::free_node(cli_parse_node* node) {
    while (node != nullptr) {
        cli_parse_node* next_value = node->next_value;
        const cli_qualifier_row* row = node->definition;
        if (row != nullptr && row->value_function != nullptr && node->converted != nullptr)
            row->value_function(CLI_OP_FREE, nullptr, &node->converted, row);
        std::free(node->value);
        delete node;
        node = next_value;
    }
}

void cli::free_result(cli_parse_node* command) {
    while (command != nullptr) {
        cli_parse_node* next = command->next;
        free_node(command);
        command = next;
    }
}

void cli::take(cli_parse_node* command) {
    if (command != nullptr) ++command->references;
}

void cli::release(cli_parse_node* command) {
    if (command == nullptr) return;
    if (command->references > 0) --command->references;
    if (command->references == 0) free_result(command);
}

void cli::discard(cli_parse_node* command) {
    if (command != nullptr && command->references == 0) free_result(command);
}

void cli::collapse_duplicates(cli_parse_node* command) {
    // Sorted by id, owner and position, the last of each run of equals stays.
    struct Entry {
        int id;
        const cli_parse_node* owner;
        size_t position;
        cli_parse_node* node;
    };
    std::vector<Entry> entries;
    size_t position = 0;
    for (cli_parse_node* n = command->next; n != nullptr; n = n->next, ++position)
        if (n->kind == 'Q') entries.push_back({n->id, n->owner, position, n});
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.id != b.id) return a.id < b.id;
        if (a.owner != b.owner) return std::less<const cli_parse_node*>()(a.owner, b.owner);
        return a.position < b.position;
    });
    for (size_t k = 0; k + 1 < entries.size(); ++k)
        if (entries[k].id == entries[k + 1].id && entries[k].owner == entries[k + 1].owner)
            entries[k].node->internal_flags |= 2;
    for (cli_parse_node* prev = command; prev->next != nullptr;) {
        cli_parse_node* n = prev->next;
        if (n->kind == 'Q' && (n->internal_flags & 2)) {
            prev->next = n->next;
            free_node(n);
        } else {
            prev = n;
        }
    }
}

const cli_qualifier_row* cli::row_by_id(const cli_qualifier_row* rows, int count, int id,
                                        int depth) {
    for (int i = 0; rows != nullptr && i < count; ++i) {
        const cli_qualifier_row& row = rows[i];
        if (row.flags & CLI_GROUP) {
            auto* group = static_cast<const cli_qualifier_group*>(row.extra);
            if (group == nullptr || depth >= kMaxGroupDepth) continue;
            const cli_qualifier_row* hit = row_by_id(group->rows, group->count, id, depth + 1);
            if (hit != nullptr) return hit;
        } else if (row.id == id) {
            return &row;
        }
    }
    return nullptr;
}

const cli_command_row* cli::parsed_command(const State& st) {
    if (st.table == nullptr || st.command_index < 0 || st.command_index >= st.table_count)
        return nullptr;
    return &st.table[st.command_index];
}

// ---------------------------------------------------------------------------
// Exported operations

int cli_init(void) {
    State* st = cli::state();
    if (st == nullptr) return 0;
    if (st->initialised) return 1;
    st->reset_settings();
    for (cli_context& slot : st->slots) cli::clear_record(slot);
    if (st->own == nullptr) {
        st->own = new (std::nothrow) cli_context;
        if (st->own == nullptr) return 0;
    }
    st->initialised = true;
    return 1;
}

int cli_clean_up(void) {
    State* st = cli::state();
    if (st == nullptr) return 0;
    st->release_all();
    st->line.clear();
    st->line.shrink_to_fit();
    st->error_context.clear();
    st->has_error_context = false;
    st->initialised = false;
    return 1;
}

void cli_set_command_table(cli_command_row* table, int count) {
    State* st = cli::state();
    if (st == nullptr) return;
    st->table = table;
    st->table_count = table != nullptr && count > 0 ? count : 0;
}

void cli_set_switch_char(char c) {
    if (State* st = cli::state()) st->switch_char = c;
}

char cli_get_switch_char(void) {
    State* st = cli::state();
    return st != nullptr ? st->switch_char : '-';
}

void cli_set_separator_char(char c) {
    if (State* st = cli::state()) st->separator = c;
}

char cli_get_separator_char(void) {
    State* st = cli::state();
    return st != nullptr ? st->separator : ',';
}

void cli_set_parse_mode(int mode) {
    if (State* st = cli::state()) st->mode = mode == 1 ? 1 : 0;
}

int cli_get_parse_mode(void) {
    State* st = cli::state();
    return st != nullptr ? st->mode : 0;
}

void cli_set_unescape(int flag) {
    if (State* st = cli::state()) st->unescape = flag != 0;
}

void cli_set_files_lists(int allowed) {
    if (State* st = cli::state()) st->files_lists = allowed != 0;
}

int cli_get_files_lists(void) {
    State* st = cli::state();
    return st != nullptr && st->files_lists ? 1 : 0;
}

int cli_dcl_parse(const char* line) {
    return cli_dcl_parse_intern(line, 1);
}

int cli_dcl_parse_intern(const char* line, int use_cache) {
    State* st = cli::state();
    if (st == nullptr || !cli_init()) return 0;
    if (not_initialised(st, "cli_dcl_parse_intern")) return 0;
    if (use_cache && st->table != nullptr && st->table_count > 0 && st->table[0].cache != nullptr)
        return cc_dcl_parse(line, st->table[0].cache);
    cli_parse_node* result = parse_line(*st, line);
    if (result == nullptr) return 0;
    commit(*st, result);
    return 1;
}

// Parses the line and places its nodes ahead of the current result's own,
// so that the current result's qualifiers win.
int cli_dcl_parse_overriden(const char* line) {
    State* st = cli::state();
    if (st == nullptr || !cli_init()) return 0;
    cli_parse_node* base = st->current;
    cli_parse_node* added = parse_line(*st, line);
    if (added == nullptr) return 0;
    if (base == nullptr) {
        commit(*st, added);
        return 1;
    }
    cli_parse_node* last = added;
    while (last->next != nullptr) last = last->next;
    if (last != added) {
        last->next = base->next;
        base->next = added->next;
    }
    added->next = nullptr;
    cli::free_result(added);
    ++base->changes;
    cli::collapse_duplicates(base);
    commit(*st, base);
    return 1;
}

int cli_get_command_line(char* buffer, size_t size) {
    State* st = cli::state();
    if (st == nullptr) return 0;
    if (buffer != nullptr && size > 0) {
        size_t n = std::min(size - 1, st->line.size());
        std::memcpy(buffer, st->line.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<int>(st->line.size() + 1);
}

int cli_get_command_line_len(void) {
    State* st = cli::state();
    return st != nullptr ? static_cast<int>(st->line.size()) : 0;
}

int cli_get_err_code(void) {
    State* st = cli::state();
    return st != nullptr ? st->err_code : CLI_NOERR;
}

int cli_hide(char* line) {
    State* st = cli::state();
    if (st == nullptr || !cli_init()) return 0;
    st->hide = true;
    cli_parse_node* result = parse_line(*st, line);
    st->hide = false;
    if (result == nullptr) return 0;
    commit(*st, result);
    get_vx_qual_value("controller_password", st->line.data());
    if (st->line.size() > std::strlen(line)) {
        err_set_error(ERR_GEN_PARAMS, "cli_hide", "line shorter than its expanded form");
        return 0;
    }
    std::memcpy(line, st->line.c_str(), st->line.size() + 1);
    return 1;
}

int get_vx_qual_value(const char* name, char* line) {
    if (name == nullptr || line == nullptr) return 0;
    std::string prefix = name;
    char* hit = nullptr;
    while (!prefix.empty() && (hit = std::strstr(line, prefix.c_str())) == nullptr)
        prefix.pop_back();
    if (prefix.empty() ||
        std::strstr("controller_", prefix.substr(0, prefix.size() - 1).c_str()) != nullptr) {
        vx_trace(DBG_BIT_CLI, "Failed to find qual\n");
        return 0;
    }
    char* equals = std::strchr(hit, '=');
    if (equals == nullptr) return 0;
    for (char* p = equals + 1; *p != '\0' && !is_space(*p); ++p) *p = '?';
    return 1;
}

int cli_subst_shtrudel(int position) {
    State* st = cli::state();
    if (st == nullptr || position < 0 || static_cast<size_t>(position) >= st->line.size() ||
        st->line[position] != '@' || !st->files_lists)
        return 0;
    std::string name;
    int code = subst_shtrudel(*st, static_cast<size_t>(position), name);
    if (code == 0) return 1;
    st->err_code = code;
    st->err1 = cut(name, CLI_ERROR_TEXT_MAX);
    err_set_error(code, st->err1.c_str());
    return 0;
}

int cli_subst_password(int position) {
    State* st = cli::state();
    if (st == nullptr || position < 0 || static_cast<size_t>(position) >= st->line.size()) return 0;
    size_t at = static_cast<size_t>(position);
    subst_password(*st, at, raw_value_end(*st, st->line, at));
    return 1;
}

cli_parse_node* cli_get_current_res(void) {
    State* st = cli::state();
    return st != nullptr ? st->running : nullptr;
}

void cli_set_current_res(cli_parse_node* node) {
    if (State* st = cli::state()) st->running = node;
}
