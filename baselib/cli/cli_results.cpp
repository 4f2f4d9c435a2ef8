// Reading parse results: values and presence, iterators, saved contexts,
// the merge of two saved results, dumps, usage texts, weekly schedules, the
// keyword bit sets and the walk that the standard form uses.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "baselib/cli.h"
#include "cli_state.h"
#include "trace.h"

namespace {

using cli::State;

bool not_initialised(const State* st, const char* operation) {
    if (st != nullptr && st->initialised) return false;
    vx_trace(DBG_BIT_CLI, "%s was called without init\n", operation);
    return true;
}

// Positional qualifiers of the current parameter first, then the first
// global node.
cli_parse_node* find_node(const State& st, int id, char kind) {
    if (st.current == nullptr) return nullptr;
    cli_parse_node* global = nullptr;
    for (cli_parse_node* n = st.current->next; n != nullptr; n = n->next) {
        if (n->id != id || n->kind != kind) continue;
        if (st.cur_param != nullptr && n->owner == st.cur_param) return n;
        if (n->owner == nullptr && global == nullptr) global = n;
    }
    return global;
}

cli_parse_node* lookup(State& st, int id, char kind, cli_parse_node** out) {
    if (kind == 'P') st.iter_pos = nullptr;
    cli_parse_node* node = find_node(st, id, kind);
    if (out != nullptr) *out = node;
    if (node != nullptr && kind == 'P') st.cur_param = node;
    return node;
}

bool is_negated_switch(const cli_parse_node* node) {
    return node->definition != nullptr && (node->definition->flags & CLI_NEGATABLE) &&
           node->given == 0;
}

void copy_out(const char* text, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return;
    size_t n = text != nullptr ? std::strlen(text) : 0;
    if (n > size - 1) n = size - 1;
    if (n > 0) std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

cli_context* find_slot(State& st, int id) {
    for (cli_context& slot : st.slots)
        if (slot.id == id) return &slot;
    return nullptr;
}

void copy_error_text(char (&to)[80], const std::string& from) {
    size_t n = from.size() < sizeof to - 1 ? from.size() : sizeof to - 1;
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

// Places the first result's nodes right after the second's command node.
void move_nodes(cli_parse_node* from, cli_parse_node* to) {
    if (from == nullptr || from == to || from->next == nullptr) return;
    cli_parse_node* last = from->next;
    while (last->next != nullptr) last = last->next;
    last->next = to->next;
    to->next = from->next;
    from->next = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Context records

void cli::clear_record(cli_context& rec) {
    rec = cli_context{};
}

void cli::save_into(State& st, cli_context& rec) {
    rec.qual_cursor = st.qual_cursor;
    rec.qual_end = st.qual_end;
    rec.iter_pos = st.iter_pos;
    rec.cur_param = st.cur_param;
    if (rec.current != st.current) {
        take(st.current);
        cli_parse_node* old = rec.current;
        rec.current = st.current;
        release(old);
    }
    // Only a finished result is kept: a partial one belongs to a parse.
    rec.building = st.building == st.current ? st.building : nullptr;
    copy_error_text(rec.err1, st.err1);
    copy_error_text(rec.err2, st.err2);
    rec.site = st.site;
    rec.table = st.table;
    rec.command_index = st.command_index;
    rec.table_count = st.table_count;
    rec.running = st.running;
}

void cli::load_from(State& st, const cli_context& rec) {
    if (st.building != nullptr && st.building != st.current && st.building != rec.current)
        discard(st.building);
    st.qual_cursor = rec.qual_cursor;
    st.qual_end = rec.qual_end;
    st.iter_pos = rec.iter_pos;
    st.cur_param = rec.cur_param;
    st.current = rec.current;
    st.building = rec.building;
    st.err1 = rec.err1;
    st.err2 = rec.err2;
    st.site = rec.site;
    st.table = rec.table;
    st.command_index = rec.command_index;
    st.table_count = rec.table_count;
    st.running = rec.running;
    st.walk = st.walk_param = st.walk_value = st.walk_pos = nullptr;
}

void cli_context_init(void) {
    State* st = cli::state();
    if (st == nullptr) return;
    for (cli_context& slot : st->slots) slot.id = -1;
}

int cli_save_context(int id) {
    State* st = cli::state();
    if (st == nullptr || id == -1) return 0;
    cli_context* slot = find_slot(*st, id);
    if (slot == nullptr) slot = find_slot(*st, -1);
    if (slot == nullptr) {
        std::printf("error allocating new context\n");
        return 0;
    }
    slot->id = id;
    cli::save_into(*st, *slot);
    return 1;
}

int cli_load_context(int id) {
    State* st = cli::state();
    if (st == nullptr || id == -1) return 0;
    cli_context* slot = find_slot(*st, id);
    if (slot == nullptr) return 0;
    cli::load_from(*st, *slot);
    if (st->own != nullptr) cli::save_into(*st, *st->own);
    return 1;
}

int cli_free_context(int id) {
    State* st = cli::state();
    cli_context* slot = st != nullptr && id != -1 ? find_slot(*st, id) : nullptr;
    if (slot == nullptr) return -1;
    cli_parse_node* result = slot->current;
    cli::clear_record(*slot);
    cli::release(result);
    return 1;
}

int cli_delete_context(int id) {
    int result = cli_free_context(id);
    if (result == -1) std::printf("context %d was not found in delete!\n", id);
    return result;
}

cli_context_handle cli_get_context_handle(void) {
    return new (std::nothrow) cli_context;
}

int cli_free_context_handle(cli_context_handle handle) {
    State* st = cli::state();
    if (not_initialised(st, "cli_free_context_handle")) return 0;
    if (handle == nullptr || handle == st->own) return 0;
    cli::release(handle->current);
    delete handle;
    return 1;
}

int cli_truncate_handle(cli_context_handle handle) {
    if (handle == nullptr) return 0;
    cli_parse_node* result = handle->current;
    *handle = cli_context{};
    cli::release(result);
    return 1;
}

int cli_save_context_to_handle(cli_context_handle handle) {
    State* st = cli::state();
    if (st == nullptr || handle == nullptr) return 0;
    cli::save_into(*st, *handle);
    return 1;
}

int cli_load_context_from_handle(cli_context_handle handle) {
    State* st = cli::state();
    if (st == nullptr || handle == nullptr) return 0;
    cli::load_from(*st, *handle);
    if (st->own != nullptr && st->own != handle) cli::save_into(*st, *st->own);
    return 1;
}

int cli_get_context_changes(cli_context_handle handle) {
    if (handle == nullptr || handle->current == nullptr) return 0;
    return static_cast<int>(handle->current->changes);
}

void cli_clean_context(void) {
    State* st = cli::state();
    if (st == nullptr) return;
    st->iter_pos = nullptr;
    st->table = nullptr;
    st->table_count = 0;
    if (st->building == st->current) st->building = nullptr;
    st->current = nullptr;
    st->cur_param = nullptr;
}

void cli_reset_get_all(void) {
    if (State* st = cli::state()) st->get_all = 0;
}

// Merges two saved results under the second's command node; the second's
// qualifiers, being later, win.
int cli_dcl_parse_overridden_new(cli_context_handle first, cli_context_handle second) {
    State* st = cli::state();
    if (not_initialised(st, "cli_dcl_parse_overridden_new")) return 0;
    if (first == nullptr || second == nullptr || first == second || first == st->own ||
        second == st->own)
        return 0;
    cli_parse_node* merged = second->current != nullptr ? second->current : first->current;
    if (merged == second->current && first->current != nullptr) {
        move_nodes(first->current, merged);
        ++merged->changes;
        cli::collapse_duplicates(merged);
    }
    st->current = merged;
    st->building = merged;
    if (merged == second->current) {
        st->table = second->table;
        st->table_count = second->table_count;
        st->command_index = second->command_index;
    }
    st->iter_pos = st->cur_param = nullptr;
    if (st->own != nullptr) cli::save_into(*st, *st->own);
    cli::release(first->current);
    cli::release(second->current);
    delete first;
    delete second;
    return 1;
}

// ---------------------------------------------------------------------------
// Values and presence

int cli_get_value(int id, char kind, cli_parse_node** node) {
    State* st = cli::state();
    if (not_initialised(st, "cli_get_value")) {
        if (node != nullptr) *node = nullptr;
        return 0;
    }
    cli_parse_node* found = lookup(*st, id, kind, node);
    if (found == nullptr) return 0;
    return kind == 'Q' && is_negated_switch(found) ? 0 : 1;
}

int cli_true_present(int id, char kind, cli_parse_node** node) {
    State* st = cli::state();
    if (st == nullptr) return 0;
    return lookup(*st, id, kind, node) != nullptr;
}

int cli_true_present_no_default(int id, char kind, cli_parse_node** node) {
    State* st = cli::state();
    if (st == nullptr) return 0;
    cli_parse_node* found = lookup(*st, id, kind, node);
    return found != nullptr && !(found->marks & CLI_MARK_DEFAULTED);
}

int cli_present(int id, char kind) {
    State* st = cli::state();
    if (not_initialised(st, "cli_present")) return 0;
    cli_parse_node* found = find_node(*st, id, kind);
    return found != nullptr ? found->given : 0;
}

int cli_present_all(int id, char kind) {
    State* st = cli::state();
    if (st == nullptr || st->current == nullptr) return 0;
    for (cli_parse_node* n = st->current->next; n != nullptr; n = n->next)
        if (n->id == id && n->kind == kind) return n->given;
    return 0;
}

int cli_get_command(void) {
    State* st = cli::state();
    return st != nullptr ? st->command_index : -1;
}

int cli_goto_param(const char* value) {
    State* st = cli::state();
    if (st == nullptr) return 0;
    st->cur_param = nullptr;
    if (value == nullptr || st->current == nullptr) return 0;
    for (cli_parse_node* n = st->current->next; n != nullptr; n = n->next) {
        if (n->kind != 'P') continue;
        for (cli_parse_node* v = n; v != nullptr; v = v->next_value) {
            if (v->value != nullptr && std::strcmp(v->value, value) == 0) {
                st->cur_param = v;
                return v->id;
            }
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Iterators

void cli_init_iterator(int id) {
    State* st = cli::state();
    if (st == nullptr) return;
    st->iter_pos = nullptr;
    if (st->current == nullptr) return;
    for (cli_parse_node* n = st->current->next; n != nullptr; n = n->next) {
        if (n->id == id) {
            st->iter_pos = n;
            return;
        }
    }
}

int cli_iterator_next(char* buffer, size_t size) {
    State* st = cli::state();
    if (st == nullptr || st->iter_pos == nullptr) return 0;
    cli_parse_node* node = st->iter_pos;
    copy_out(node->value, buffer, size);
    st->cur_param = node;
    st->iter_pos = node->next_value;
    return 1;
}

int cli_push_iterator(void) {
    State* st = cli::state();
    if (st == nullptr || st->iter_depth >= CLI_ITERATOR_DEPTH) return 0;
    st->iter_stack[st->iter_depth++] = st->iter_pos;
    return 1;
}

int cli_pop_iterator(void) {
    State* st = cli::state();
    if (st == nullptr || st->iter_depth <= 0) return 0;
    st->iter_pos = st->iter_stack[--st->iter_depth];
    return 1;
}

void cli_init_qual_iterator(const char* text) {
    State* st = cli::state();
    if (st == nullptr) return;
    st->qual_cursor = text;
    st->qual_end = text == nullptr;
}

int cli_qual_iterator_next(char* buffer, size_t size) {
    State* st = cli::state();
    if (st == nullptr || st->qual_end || st->qual_cursor == nullptr || *st->qual_cursor == '\0')
        return 0;
    std::string_view rest = st->qual_cursor;
    std::string item;
    size_t end = cli::next_item(rest, 0, st->separator, item);
    copy_out(item.c_str(), buffer, size);
    if (end == std::string_view::npos) {
        st->qual_end = true;
        st->qual_cursor += rest.size();
    } else {
        st->qual_cursor += end + 1;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Output

int cli_dump_to_ini(FILE* file, const char* prefix) {
    State* st = cli::state();
    if (st == nullptr || file == nullptr || st->building == nullptr) return 0;
    if (prefix == nullptr) prefix = "";
    for (cli_parse_node* n = st->building; n != nullptr; n = n->next) {
        const cli_qualifier_row* row = n->definition;
        if (n->kind == 'Q' && row != nullptr) {
            std::fprintf(file, "[%s_%03d]\n", prefix, n->id);
            std::fprintf(file, "NAME=%s\n", row->name != nullptr ? row->name : "");
            if (n->marks & CLI_MARK_DEFAULTED) std::fprintf(file, "DEFAULT=1\n");
            if (is_negated_switch(n)) std::fprintf(file, "NEGATED=1\n");
            if (n->marks & CLI_MARK_ROW_DEFAULT) std::fprintf(file, "VALUE_DEFAULT=1\n");
            if (row->flags & CLI_PASSWORD) {
                std::fprintf(file, "VALUE=\n");
            } else if (row->flags & CLI_NUMERIC) {
                std::fprintf(file, "VALUE=%d\n", n->number);
            } else if (row->flags & CLI_VALUE) {
                std::fprintf(file, "VALUE=%s\n", n->value != nullptr ? n->value : "");
            }
        }
        std::fprintf(file, "\n");
    }
    return 1;
}

int cli_remove_defaults(void) {
    State* st = cli::state();
    if (st == nullptr || st->current == nullptr) return 1;
    for (cli_parse_node* prev = st->current; prev->next != nullptr;) {
        cli_parse_node* n = prev->next;
        if (n->marks & CLI_MARK_DEFAULTED) {
            prev->next = n->next;
            if (st->cur_param == n) st->cur_param = nullptr;
            if (st->iter_pos == n) st->iter_pos = nullptr;
            cli::free_node(n);
        } else {
            prev = n;
        }
    }
    return 1;
}

void cli_dbg_dump(void) {
    State* st = cli::state();
    if (st == nullptr || st->building == nullptr || !vx_trace_enabled(DBG_BIT_CLI_DUMP)) return;
    vx_trace(DBG_BIT_CLI_DUMP, "cli dump (%16llX)\n",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(st->building)));
    for (cli_parse_node* n = st->building; n != nullptr; n = n->next) {
        const cli_qualifier_row* row = n->definition;
        bool hidden = row != nullptr && (row->flags & CLI_PASSWORD);
        const char* value = hidden ? "<hidden>" : n->value != nullptr ? n->value : "<none>";
        const char* kind = n->kind == 'C' ? "command" : n->kind == 'P' ? "parameter" : "qualifier";
        vx_trace(DBG_BIT_CLI_DUMP,
                 "  %s id=%d value=<%s> number=%d given=%d owner=%p date=%04d-%02d-%02d "
                 "%02d:%02d:%02d marks=0x%x flags=0x%x\n",
                 kind, n->id, value, n->number, n->given, static_cast<void*>(n->owner),
                 n->date.tm_year + 1900, n->date.tm_mon + 1, n->date.tm_mday, n->date.tm_hour,
                 n->date.tm_min, n->date.tm_sec, n->marks, n->internal_flags);
        for (cli_parse_node* v = n->next_value; v != nullptr; v = v->next_value)
            vx_trace(DBG_BIT_CLI_DUMP, "    list value <%s>\n",
                     v->value != nullptr ? v->value : "");
        if (row != nullptr && row->value_function != nullptr && n->converted != nullptr)
            row->value_function(CLI_OP_DUMP, nullptr, &n->converted, row);
    }
    vx_trace(DBG_BIT_CLI_DUMP, "end of dump !!!\n");
}

const char* const* cli_get_command_usage(const char* name, int* count) {
    State* st = cli::state();
    if (count != nullptr) *count = 0;
    if (st == nullptr || name == nullptr || st->table == nullptr) return nullptr;
    size_t length = std::strlen(name);
    const cli_command_row* found = nullptr;
    for (int i = 0; i < st->table_count; ++i) {
        const char* command = st->table[i].name;
        if (command == nullptr || length > std::strlen(command)) continue;
        if (strncasecmp(command, name, length) != 0) continue;
        if (found != nullptr) return nullptr;
        found = &st->table[i];
    }
    if (found == nullptr) return nullptr;
    if (count != nullptr) *count = found->usage_count;
    return found->usage;
}

void cli_print_usage(const cli_command_row* table, int row) {
    if (table == nullptr || row < 0) return;
    const cli_command_row& command = table[row];
    for (int i = 0; command.usage != nullptr && i < command.usage_count; ++i)
        if (command.usage[i] != nullptr) std::printf("%s\n", command.usage[i]);
}

int cli_to_upper(char* text) {
    for (; text != nullptr && *text != '\0'; ++text)
        *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
    return 1;
}

namespace {

// One "(w:%d h:%d m:%d)" element at `text`; false when it does not parse.
bool read_weekly_element(const char* text, int& day, int& hour, int& minute) {
    const char* p = text;
    auto number = [&p](int& out) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
        out = 0;
        for (int digits = 0; std::isdigit(static_cast<unsigned char>(*p)); ++p)
            if (++digits <= 4) out = out * 10 + (*p - '0');
        return true;
    };
    auto literal = [&p](const char* word) {
        size_t n = std::strlen(word);
        if (std::strncmp(p, word, n) != 0) return false;
        p += n;
        return true;
    };
    return literal("(w:") && number(day) && literal(" h:") && number(hour) && literal(" m:") &&
           number(minute) && literal(")") && day >= 0 && day <= 6;
}

}  // namespace

const char* parse_weekly(const char* text) {
    static const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
    // One buffer per thread: a shared one would let threads overwrite each
    // other's text while it is read.
    thread_local std::string result;
    if (text == nullptr) return nullptr;
    size_t length = std::strlen(text);
    int day, hour, minute;
    if (length > 225 || !read_weekly_element(text, day, hour, minute)) return text;
    char piece[64];
    std::snprintf(piece, sizeof piece, "%s %02d:%02d", kDays[day], hour, minute);
    result = piece;
    for (size_t at = 16; at < length; at += 17) {
        if (text[at] != ' ' || !read_weekly_element(text + at + 1, day, hour, minute)) {
            result.append(text + at);
            break;
        }
        std::snprintf(piece, sizeof piece, ", %s %02d:%02d", kDays[day], hour, minute);
        result += piece;
    }
    return result.c_str();
}

// ---------------------------------------------------------------------------
// Value checks

int cli_check_number(const char* text, int length) {
    if (text == nullptr || length <= 0) return 1;
    size_t n = strnlen(text, static_cast<size_t>(length));
    size_t i = n > 0 && text[0] == '-' ? 1 : 0;
    for (; i < n; ++i)
        if (text[i] < '0' || text[i] > '9') return 0;
    return 1;
}

namespace {

constexpr int kBitSetBytes = 20;
constexpr int kBits = kBitSetBytes * 8;

int bit_of(const cli_bit_keyword* table, const std::string& keyword) {
    for (; table != nullptr && table->keyword != nullptr; ++table)
        if (strcasecmp(table->keyword, keyword.c_str()) == 0) return table->bit;
    return -1;
}

// Sets the bit of every keyword of the separator-separated text in the sets
// given; false for an unknown keyword.
bool set_keyword_bits(const cli_bit_keyword* table, const char* text, char separator,
                      unsigned char* first, unsigned char* second) {
    std::string item;
    for (const char* p = text;; ++p) {
        if (*p != '\0' && *p != separator) {
            item += *p;
            continue;
        }
        size_t from = item.find_first_not_of(" \t");
        size_t to = item.find_last_not_of(" \t");
        if (from != std::string::npos) {
            int bit = bit_of(table, item.substr(from, to - from + 1));
            if (bit < 0 || bit >= kBits) return false;
            first[bit / 8] |= static_cast<unsigned char>(1u << (bit % 8));
            if (second != nullptr) second[bit / 8] |= static_cast<unsigned char>(1u << (bit % 8));
        }
        item.clear();
        if (*p == '\0') return true;
    }
}

}  // namespace

int cli_user_bit_mask(int operation, char* text, void** converted, const cli_qualifier_row* row) {
    auto* table = row != nullptr ? static_cast<const cli_bit_keyword*>(row->extra) : nullptr;
    State* st = cli::state();
    char separator = st != nullptr ? st->separator : ',';
    switch (operation) {
        case CLI_OP_CHECK: {
            if (converted == nullptr || table == nullptr || text == nullptr) return 0;
            auto* sets = static_cast<unsigned char*>(std::calloc(2, kBitSetBytes));
            if (sets == nullptr) return 0;
            bool ok = (row->default_value == nullptr ||
                       set_keyword_bits(table, row->default_value, separator, sets, nullptr)) &&
                      set_keyword_bits(table, text, separator, sets, sets + kBitSetBytes);
            if (!ok) {
                std::free(sets);
                return 0;
            }
            std::free(*converted);
            *converted = sets;
            return 1;
        }
        case CLI_OP_FREE:
            if (converted != nullptr) {
                std::free(*converted);
                *converted = nullptr;
            }
            return 1;
        case CLI_OP_RENDER: {
            if (text == nullptr || converted == nullptr || *converted == nullptr) return 0;
            std::string names;
            for (const cli_bit_keyword* k = table; k != nullptr && k->keyword != nullptr; ++k) {
                if (!cli_user_bit_mask_test(k->bit, *converted)) continue;
                if (!names.empty()) names += ", ";
                names += k->keyword;
            }
            copy_out(names.c_str(), text, CLI_RENDER_SIZE);
            return 1;
        }
        default:
            return 1;
    }
}

int cli_user_bit_mask_test(int bit, const void* bit_sets) {
    if (bit_sets == nullptr || bit < 0 || bit >= kBits) return 0;
    auto* first = static_cast<const unsigned char*>(bit_sets);
    return (first[bit / 8] >> (bit % 8)) & 1;
}

// ---------------------------------------------------------------------------
// The walk of the standard form

namespace {

char* copy_text(const char* text) {
    return text != nullptr ? strdup(text) : nullptr;
}

bool bound_to(const cli_parse_node* node, const cli_parse_node* param) {
    for (const cli_parse_node* v = param; v != nullptr; v = v->next_value)
        if (node->owner == v) return true;
    return false;
}

void fill_qualifier(cli_std_token* token, const cli_parse_node* node) {
    const cli_qualifier_row* row = node->definition;
    uint32_t flags = row != nullptr ? row->flags : 0;
    *token = cli_std_token{};
    token->kind = 2;
    token->marks = node->marks;
    token->id = node->id;
    token->given = (flags & CLI_NEGATABLE) ? node->given : -1;
    token->filespec = (flags & CLI_FILESPEC) != 0;
    if (flags & CLI_NUMERIC) {
        token->value = strdup(std::to_string(node->number).c_str());
    } else {
        token->value = copy_text(node->value);
    }
    token->single = 1;
    token->os_code = token->filespec ? 3 : 0;
}

}  // namespace

void cli_std_init_iterator(void) {
    State* st = cli::state();
    if (st == nullptr) return;
    st->walk = st->building;
    st->walk_pos = st->building;
    st->walk_param = st->walk_value = nullptr;
}

int cli_std_iterate(cli_std_token* token) {
    State* st = cli::state();
    if (st == nullptr || token == nullptr) return 0;
    for (cli_parse_node* n = st->walk; n != nullptr; n = n->next) {
        st->walk = n->next;
        if (n->kind == 'C') {
            const cli_command_row* command = cli::parsed_command(*st);
            *token = cli_std_token{};
            token->kind = 0;
            token->value = copy_text(command != nullptr ? command->name : "");
            token->single = 1;
            return 1;
        }
        if (n->kind == 'P') {
            *token = cli_std_token{};
            token->kind = 1;
            token->marks = n->marks;
            token->id = n->id;
            token->value = copy_text(n->value);
            token->single = n->next_value == nullptr;
            st->walk_param = n;
            st->walk_value = n->next_value;
            return 1;
        }
        if (n->owner == nullptr) {
            fill_qualifier(token, n);
            return 1;
        }
    }
    st->walk = nullptr;
    return 0;
}

int cli_std_iterate_pos(cli_std_token* token) {
    State* st = cli::state();
    if (st == nullptr || token == nullptr || st->walk_param == nullptr) return 0;
    cli_parse_node* start = st->walk_pos != nullptr ? st->walk_pos : st->building;
    for (cli_parse_node* n = start; n != nullptr; n = n->next) {
        if (n->kind != 'Q' || n->owner == nullptr || !bound_to(n, st->walk_param)) continue;
        fill_qualifier(token, n);
        if (n->next == nullptr) {
            st->walk_pos = st->building;
            return 2;
        }
        st->walk_pos = n->next;
        return 1;
    }
    st->walk_pos = st->building;
    return 0;
}

char* cli_std_token_get_next_value(void) {
    State* st = cli::state();
    if (st == nullptr || st->walk_value == nullptr) return nullptr;
    cli_parse_node* node = st->walk_value;
    st->walk_value = node->next_value;
    return copy_text(node->value != nullptr ? node->value : "");
}

const char* cli_std_get_qual_name(int id) {
    State* st = cli::state();
    if (st == nullptr) return nullptr;
    const cli_command_row* command = cli::parsed_command(*st);
    // A thread that converts a peer's command before it parses one names
    // the qualifiers by its selected table, when that has one command.
    if (command == nullptr && st->table != nullptr && st->table_count == 1) command = &st->table[0];
    if (command == nullptr) return nullptr;
    const cli_qualifier_row* row =
        cli::row_by_id(command->qualifiers, command->qualifier_count, id);
    return row != nullptr ? row->name : nullptr;
}
