// Command-line parser: the lexical rules of the two parse modes, matching of
// commands, qualifiers and keywords, the parse passes with their checks and
// defaults, files lists, password hiding and the CLI messages.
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
#include "cli_state.h"
#include "module_frame.h"
#include "trace.h"

VX_MODULE_FRAME(cli, cli::State, vx::kSlotCli)

namespace {

using cli::State;

// Bounds that keep a hostile line from looping or growing without end:
// restarts (files lists, syntax switches, prompts) and the size of the full
// command line that files lists may build.
constexpr int kMaxRestarts = 256;
constexpr size_t kMaxLine = size_t{1} << 20;
constexpr int kMaxGroupDepth = 16;

const cli_qualifier_row kErrorInfoRow = {"__ei", 0,       0x1000004u, nullptr, 0,       nullptr,
                                         0,      nullptr, 0,          nullptr, nullptr, nullptr};

struct Failure {};  // the error exit; State::err_* say why
struct Restart {};  // parse the full command line again

std::string cut(const std::string& text, size_t max) {
    return text.size() <= max ? text : text.substr(0, max);
}

[[noreturn]] void fail(State& st, int code, const std::string& a = {}, const std::string& b = {},
                       const std::string& allowed = {}, int site = 0) {
    st.err_code = code;
    st.err1 = cut(a, CLI_ERROR_TEXT_MAX);
    st.err2 = cut(b, CLI_ERROR_TEXT_MAX);
    st.allowed = cut(allowed, CLI_ALLOWED_TEXT_MAX);
    st.site = site;
    throw Failure{};
}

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
        default:
            err_set_error(st.err_code, a, b);
            break;
    }
    if (st.has_error_context) err_add_error(CLI_INFO, st.error_context.c_str());
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Reads a files list: lines starting "#" are skipped, the others joined, a
// line that starts with the switch character after one blank.
bool read_files_list(const std::string& name, char switch_char, size_t room, std::string& out) {
    FILE* file = std::fopen(name.c_str(), "re");
    if (file == nullptr) return false;
    std::string line;
    bool ok = true;
    auto flush = [&] {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (!line.empty() && line[0] != '#') {
            if (line[0] == switch_char) out += ' ';
            out += line;
        }
        line.clear();
    };
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c == '\n') {
            flush();
        } else {
            line += static_cast<char>(c);
        }
        if (out.size() + line.size() > room) {
            ok = false;
            break;
        }
    }
    if (ok) flush();
    std::fclose(file);
    return ok && out.size() <= room;
}

// Replaces the "@name" reference at `at` of the full command line by the
// list's text; 0 or the code of the failure with its text in `name`.
int subst_shtrudel(State& st, size_t at, std::string& name) {
    std::string& line = st.line;
    size_t end = at + 1;
    while (end < line.size()) {
        char c = line[end];
        if (is_space(c) || c == ',' || (st.switch_char != '-' && c == st.switch_char)) break;
        ++end;
    }
    name = line.substr(at + 1, end - at - 1);
    if (name.size() > CLI_FILES_LIST_NAME_MAX) return CLI_FILELIST;
    size_t kept = line.size() - (end - at);
    if (kept > kMaxLine) return CLI_FILELIST;
    std::string text;
    if (!read_files_list(name, st.switch_char, kMaxLine - kept, text)) return CLI_FILELIST;
    vx_trace(DBG_BIT_CLI, "cli: files list <%s> expanded\n", name.c_str());
    line.replace(at, end - at, text);
    return 0;
}

// Length of the raw value at `at`: a quoted or parenthesised text with its
// delimiters, or a run up to a separator.
size_t raw_value_end(const State& st, const std::string& text, size_t at) {
    size_t pos = at;
    if (pos < text.size() && (text[pos] == '"' || (st.mode == 1 && text[pos] == '('))) {
        char close = text[pos] == '"' ? '"' : ')';
        for (++pos; pos < text.size(); ++pos) {
            if (text[pos] == '\\' && pos + 1 < text.size()) {
                ++pos;
            } else if (text[pos] == close) {
                return pos + 1;
            }
        }
        return pos;
    }
    while (pos < text.size() && !is_space(text[pos]) && text[pos] != ',' &&
           !(st.switch_char != '-' && text[pos] == st.switch_char))
        ++pos;
    return pos;
}

// Hides a password value of the full command line: "PASSWORD", cut to the
// value's length so the line never grows. Returns the replacement's length.
size_t subst_password(State& st, size_t at, size_t end) {
    static const char kWord[] = "PASSWORD";
    size_t length = std::min(end - at, sizeof kWord - 1);
    st.line.replace(at, end - at, kWord, length);
    return length;
}

// The text of a password row's value as error messages show it.
std::string shown(const cli_qualifier_row* row, const std::string& text) {
    return (row->flags & CLI_PASSWORD) ? std::string("********") : text;
}

bool parse_number(const std::string& text, int32_t& out) {
    size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT32_MAX) + 1) return false;
    }
    if (text[0] == '-') value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return false;
    out = static_cast<int32_t>(value);
    return true;
}

std::vector<std::string> split_items(const std::string& text, char separator) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        std::string item = text.substr(start, end == std::string::npos ? end : end - start);
        size_t first = item.find_first_not_of(" \t");
        size_t last = item.find_last_not_of(' ');
        items.push_back(first == std::string::npos ? std::string()
                                                   : item.substr(first, last - first + 1));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return items;
}

class Parser {
  public:
    explicit Parser(State& st) : st_(st) {}

    cli_parse_node* run() {
        for (;;) {
            try {
                parse_once();
                return result_;
            } catch (const Restart&) {
                cli::discard(result_);
                result_ = nullptr;
                st_.building = nullptr;
            }
        }
    }

  private:
    // --- the passes -------------------------------------------------------
    void parse_once() {
        result_ = new cli_parse_node{};
        result_->kind = 'C';
        st_.building = result_;
        tail_ = result_;
        last_param_ = nullptr;
        text_ = &st_.line;
        in_line_ = true;
        pos_ = 0;
        pass_ = 0;
        owner_ = nullptr;
        seen_noparams_ = seen_anyparams_ = false;
        first_after_command_ = true;
        defaulted_.clear();

        read_command();
        read_tokens();
        cli_parse_node* pass0_owner = owner_;
        for (;;) {
            std::string defaults = build_defaults(pass0_owner);
            if (defaults.empty()) break;
            vx_trace(DBG_BIT_CLI, "cli: defaults pass <%s>\n", defaults.c_str());
            defaults_ = std::move(defaults);
            text_ = &defaults_;
            in_line_ = false;
            pos_ = 0;
            ++pass_;
            owner_ = nullptr;
            read_tokens();
        }
        cli::collapse_duplicates(result_);
        refresh_tail();
        check_combinations();
        default_parameters();
        check_parameter_count();
    }

    void read_command() {
        const std::string& text = *text_;
        while (pos_ < text.size() && (text[pos_] == ' ' || text[pos_] == '\t')) ++pos_;
        if (pos_ < text.size() && text[pos_] == '@' && st_.files_lists) expand(pos_);
        size_t start = pos_;
        while (pos_ < text.size() && !is_space(text[pos_]) &&
               !(st_.switch_char != '-' && text[pos_] == st_.switch_char))
            ++pos_;
        std::string token = text.substr(start, pos_ - start);
        if (token.empty()) fail(st_, CLI_CNOTFOUND, " ");
        check_length(token.size(), start);
        int found = -1;
        for (int i = 0; st_.table != nullptr && i < st_.table_count; ++i) {
            const char* name = st_.table[i].name;
            if (name == nullptr || token.size() > std::strlen(name)) continue;
            if (strncasecmp(name, token.c_str(), token.size()) != 0) continue;
            if (found >= 0) fail(st_, CLI_AMBCOM, token);
            found = i;
        }
        if (found < 0) fail(st_, CLI_CNOTFOUND, token);
        st_.command_index = found;
        command_ = &st_.table[found];
        result_->id = found;
    }

    void read_tokens() {
        const std::string& text = *text_;
        tokens_done_ = false;
        while (!tokens_done_) {
            skip_space();
            if (pos_ >= text.size()) break;
            bool continuation = false;
            if (text[pos_] == ',') {
                continuation = true;
                ++pos_;
                skip_space();
                if (pos_ >= text.size()) break;
            }
            if (text[pos_] == st_.switch_char) {
                qualifier();
            } else {
                parameter(continuation);
            }
            first_after_command_ = false;
        }
    }

    // --- lexical helpers --------------------------------------------------
    void skip_space() {
        while (pos_ < text_->size() && is_space((*text_)[pos_])) ++pos_;
    }

    void check_length(size_t length, size_t start) {
        if (length < CLI_BUFFER_SIZE) return;
        std::string near = text_->substr(start, CLI_ERROR_TEXT_MAX);
        fail(st_, CLI_SYNERR, value_row_ != nullptr ? shown(value_row_, near) : near);
    }

    [[noreturn]] void restart(int code, const std::string& text) {
        if (++restarts_ > kMaxRestarts) fail(st_, code, text);
        throw Restart{};
    }

    [[noreturn]] void expand(size_t at) {
        std::string name;
        int code = subst_shtrudel(st_, at, name);
        if (code != 0) fail(st_, code, name);
        restart(CLI_FILELIST, name);
    }

    // A quoted string or a parenthesised text at pos_, delimiters dropped.
    void read_enclosed(std::string& out, size_t start) {
        const std::string& text = *text_;
        char close = text[pos_] == '"' ? '"' : ')';
        for (++pos_;;) {
            if (pos_ >= text.size()) fail(st_, close == '"' ? CLI_MISSQ : CLI_MISSPART);
            char c = text[pos_];
            if (c == '\\' && pos_ + 1 < text.size()) {
                if (!st_.unescape) out += c;
                out += text[pos_ + 1];
                pos_ += 2;
            } else if (c == close) {
                ++pos_;
                break;
            } else {
                out += c;
                ++pos_;
            }
            check_length(out.size(), start);
        }
    }

    bool ends_value(char c) const {
        return is_space(c) || c == ',' || (st_.switch_char != '-' && c == st_.switch_char);
    }

    // --- parameters -------------------------------------------------------
    void parameter(bool continuation) {
        const std::string& text = *text_;
        size_t start = pos_;
        if (text[pos_] == '@' && in_line_ && st_.files_lists) expand(pos_);
        std::string& value = value_;
        value.clear();
        bool quoted = false;
        if (st_.mode == 1 && text[pos_] == '(') {
            read_enclosed(value, start);
            quoted = true;
        }
        while (pos_ < text.size()) {
            char c = text[pos_];
            if (c == ' ' || c == ',' || c == '\n' || c == '\r') break;
            if (c == '"') {
                read_enclosed(value, start);
                quoted = true;
                continue;
            }
            if (c == '\\' && pos_ + 1 < text.size() && text[pos_ + 1] == '"') {
                value += '"';
                pos_ += 2;
            } else {
                value += c;
                ++pos_;
            }
            check_length(value.size(), start);
        }
        if (text[start] == '=' && !first_after_command_) fail(st_, CLI_SYNERR, value);
        add_parameter(value, quoted, continuation);
    }

    bool counts_checked() const { return command_->parameter_count >= 0 && !seen_anyparams_; }

    const cli_parameter_def* definition(int index) const {
        if (command_->parameters == nullptr || index < 0 || index >= command_->parameter_count)
            return nullptr;
        return &command_->parameters[index];
    }

    bool binds_qualifiers(const cli_parameter_def* def) const {
        return command_->parameter_count < 0 ||
               (def != nullptr && (def->flags & CLI_PARAM_POSITIONAL));
    }

    cli_parse_node* new_parameter(const std::string& value, bool quoted) {
        auto* node = new cli_parse_node{};
        node->kind = 'P';
        node->value = strdup(value.c_str());
        if (node->value == nullptr) {
            delete node;
            throw std::bad_alloc();
        }
        if (quoted) node->marks |= CLI_MARK_QUOTED;
        return node;
    }

    void add_parameter(std::string& value, bool quoted, bool continuation) {
        if (continuation) {
            if (last_param_ == nullptr) fail(st_, CLI_TOOMANYP);
            int index = -last_param_->id - 1;
            const cli_parameter_def* def = definition(index);
            if (counts_checked() &&
                (def == nullptr || !(def->flags & (CLI_PARAM_LIST | CLI_PARAM_LIST2))))
                fail(st_, CLI_PARAMNOTLIST, std::to_string(index + 1));
            cli_parse_node* node = new_parameter(value, quoted);
            node->id = last_param_->id;
            cli_parse_node* end = last_param_;
            while (end->next_value != nullptr) end = end->next_value;
            end->next_value = node;
            last_param_->marks |= CLI_MARK_LIST_HEAD;
            // Qualifiers after a list value bind to that value.
            owner_ = binds_qualifiers(def) ? node : nullptr;
            return;
        }
        int id = last_param_ != nullptr ? last_param_->id - 1 : -1;
        int index = -id - 1;
        const cli_parameter_def* def = definition(index);
        if (counts_checked()) {
            if (index >= command_->parameter_count) fail(st_, CLI_TOOMANYP);
            if (def != nullptr && (def->flags & CLI_PARAM_REST)) {
                value.append(*text_, pos_, std::string::npos);
                check_length(value.size(), pos_);
                pos_ = text_->size();
                tokens_done_ = true;
            }
        }
        cli_parse_node* node = new_parameter(value, quoted);
        node->id = id;
        insert_parameter(node);
        owner_ = binds_qualifiers(def) ? node : nullptr;
    }

    void insert_parameter(cli_parse_node* node) {
        cli_parse_node* after = last_param_ != nullptr ? last_param_ : result_;
        node->next = after->next;
        after->next = node;
        if (tail_ == after) tail_ = node;
        last_param_ = node;
    }

    int parameter_count() const {
        int count = 0;
        for (cli_parse_node* n = result_->next; n != nullptr; n = n->next)
            if (n->kind == 'P') ++count;
        return count;
    }

    // --- qualifiers -------------------------------------------------------
    std::string read_name() {
        const std::string& text = *text_;
        if (st_.mode == 0) {
            if (pos_ >= text.size() || is_space(text[pos_]) || text[pos_] == ',') return {};
            return std::string(1, text[pos_++]);
        }
        size_t start = pos_;
        while (pos_ < text.size()) {
            char c = text[pos_];
            if (is_space(c) || c == ',' || c == '=' ||
                (st_.switch_char != '-' && c == st_.switch_char))
                break;
            ++pos_;
        }
        return text.substr(start, pos_ - start);
    }

    const cli_qualifier_row* match_rows(const cli_qualifier_row* rows, int count,
                                        const std::string& name, int depth) {
        const cli_qualifier_row* first = nullptr;
        const cli_qualifier_row* preferred = nullptr;
        int matches = 0;
        int preferred_matches = 0;
        bool group_hit = false;
        for (int i = 0; rows != nullptr && i < count; ++i) {
            const cli_qualifier_row& row = rows[i];
            const cli_qualifier_row* hit = nullptr;
            if (row.flags & CLI_GROUP) {
                auto* group = static_cast<const cli_qualifier_group*>(row.extra);
                if (group != nullptr && depth < kMaxGroupDepth)
                    hit = match_rows(group->rows, group->count, name, depth + 1);
            } else if (row.name != nullptr && cli::starts_with(row.name, name, st_.mode == 1)) {
                hit = &row;
            }
            if (hit == nullptr) continue;
            if (group_hit) fail(st_, CLI_AMBQUAL, name);
            if (row.flags & CLI_GROUP) group_hit = true;
            if (++matches == 1) first = hit;
            if (hit->flags & CLI_PREFERRED) {
                ++preferred_matches;
                preferred = hit;
            }
        }
        if (matches <= 1) return first;
        if (preferred_matches == 1) return preferred;
        fail(st_, CLI_AMBQUAL, name);
    }

    const cli_qualifier_row* find_qualifier(const std::string& name, const std::string& token,
                                            bool& negated) {
        if (name == "__ei") return &kErrorInfoRow;
        if (name.empty()) fail(st_, CLI_QNOTFOUND, token);
        const cli_qualifier_row* row =
            match_rows(command_->qualifiers, command_->qualifier_count, name, 0);
        if (row == nullptr && st_.mode == 1 && name.size() > 2 &&
            strncasecmp(name.c_str(), "no", 2) == 0) {
            row = match_rows(command_->qualifiers, command_->qualifier_count, name.substr(2), 0);
            if (row != nullptr) {
                negated = true;
                if (!(row->flags & CLI_NEGATABLE)) fail(st_, CLI_QNOTNEG, row->name);
            }
        }
        if (row == nullptr) fail(st_, CLI_QNOTFOUND, token);
        return row;
    }

    // Reads the value at pos_; sets `quoted`; returns the raw start.
    size_t read_value(std::string& value, bool& quoted) {
        const std::string& text = *text_;
        size_t start = pos_;
        if (pos_ >= text.size()) return start;
        char c = text[pos_];
        if (c == '@' && in_line_ && st_.files_lists) expand(pos_);
        if (c == '"' || (st_.mode == 1 && c == '(')) {
            read_enclosed(value, start);
            quoted = true;
            return start;
        }
        size_t end = pos_;
        while (end < text.size() && !ends_value(text[end])) ++end;
        check_length(end - pos_, start);
        value.append(text, pos_, end - pos_);
        pos_ = end;
        return start;
    }

    // Value of a value-taking qualifier, or the row's default (mark 8).
    void qualifier_value(const cli_qualifier_row* row, std::string& value, bool& quoted,
                         bool& from_default) {
        const std::string& text = *text_;
        bool have = true;
        if (st_.mode == 1) {
            size_t save = pos_;
            while (pos_ < text.size() && (text[pos_] == ' ' || text[pos_] == '\t')) ++pos_;
            if (pos_ < text.size() && text[pos_] == '=') {
                ++pos_;
                while (pos_ < text.size() && (text[pos_] == ' ' || text[pos_] == '\t')) ++pos_;
            } else {
                pos_ = save;
                have = false;
            }
        }
        if (have) {
            value_row_ = row;
            size_t start = read_value(value, quoted);
            value_row_ = nullptr;
            if (st_.hide && in_line_ && (row->flags & CLI_PASSWORD) && pos_ > start) {
                size_t length = subst_password(st_, start, pos_);
                value = st_.line.substr(start, length);
                quoted = false;
                pos_ = start + length;
            }
        }
        if (value.empty() && !quoted) {
            if (row->default_value == nullptr) fail(st_, CLI_QMUSTVAL, row->name);
            value = row->default_value;
            from_default = true;
        }
    }

    std::string complete_keyword(const cli_qualifier_row* row, const std::string& item) {
        bool nocase = st_.mode == 1;
        const char* match = nullptr;
        for (int i = 0; i < row->keyword_count; ++i) {
            const char* keyword = row->keywords[i];
            if (keyword == nullptr) continue;
            if (nocase && (row->flags & CLI_WHOLE_KEYWORD)) {
                if (strcasecmp(keyword, item.c_str()) == 0) return keyword;
                continue;
            }
            if (!cli::starts_with(keyword, item, nocase)) continue;
            if (match != nullptr) fail(st_, CLI_AMBKEYW, item);
            match = keyword;
        }
        if (match != nullptr) return match;
        std::string allowed;
        for (int i = 0; i < row->keyword_count; ++i) {
            const char* keyword = row->keywords[i];
            if (keyword == nullptr || strncasecmp(keyword, "ffu", 3) == 0) continue;
            if (!allowed.empty()) allowed += ", ";
            allowed += keyword;
        }
        fail(st_, CLI_INVALP, shown(row, item), row->name, allowed);
    }

    std::string complete_value(const cli_qualifier_row* row, const std::string& value) {
        if (!(row->flags & CLI_LIST)) return complete_keyword(row, value);
        std::string joined;
        for (const std::string& item : split_items(value, st_.separator)) {
            if (!joined.empty()) joined += ',';
            joined += complete_keyword(row, item);
        }
        return joined;
    }

    void qualifier() {
        size_t start = pos_++;
        std::string name = read_name();
        std::string token = text_->substr(start, pos_ - start);
        bool negated = false;
        const cli_qualifier_row* row = find_qualifier(name, token, negated);
        const std::string& text = *text_;
        if (st_.mode == 0 && pos_ < text.size() && text[pos_] == '-') {
            ++pos_;
            negated = true;
            if (!(row->flags & CLI_NEGATABLE)) fail(st_, CLI_QNOTNEG, row->name);
        }
        if (row->flags & CLI_SYNTAX_SWITCH) switch_syntax(row, token);

        std::string& value = value_;
        value.clear();
        bool quoted = false;
        bool from_default = false;
        if ((row->flags & CLI_VALUE) && !negated) {
            qualifier_value(row, value, quoted, from_default);
        } else if (st_.mode == 0 && pos_ < text.size() && !ends_value(text[pos_])) {
            fail(st_, CLI_SYNERR, text.substr(start, raw_value_end(st_, text, pos_) - start));
        }
        if (row == &kErrorInfoRow || (row->flags & CLI_ERROR_CONTEXT)) {
            st_.error_context = value;
            st_.has_error_context = true;
            return;
        }
        if (row->keywords != nullptr && row->keyword_count > 0 && !negated)
            value = complete_value(row, value);
        if (row->flags & CLI_NOPARAMS) seen_noparams_ = true;
        if (row->flags & CLI_ANY_PARAMS) seen_anyparams_ = true;

        cli_parse_node* node = append_qualifier(row, negated, quoted, from_default);
        check_value(node, row, value, negated, quoted, from_default,
                    text.substr(start, pos_ - start));
    }

    [[noreturn]] void switch_syntax(const cli_qualifier_row* row, const std::string& token) {
        auto* ref = static_cast<const cli_table_ref*>(row->extra);
        if (ref == nullptr || ref->rows == nullptr || ref->count <= 0) fail(st_, CLI_SYNERR, token);
        vx_trace(DBG_BIT_CLI, "cli: syntax switch by <%s>\n", token.c_str());
        st_.table = ref->rows;
        st_.table_count = ref->count;
        restart(CLI_SYNERR, token);
    }

    cli_parse_node* append_qualifier(const cli_qualifier_row* row, bool negated, bool quoted,
                                     bool from_default) {
        auto* node = new cli_parse_node{};
        node->kind = 'Q';
        node->id = row->id;
        node->given = negated ? 0 : 1;
        node->definition = row;
        if (pass_ > 0) node->marks |= CLI_MARK_DEFAULTED;
        if (from_default) node->marks |= CLI_MARK_ROW_DEFAULT;
        if (quoted) node->marks |= CLI_MARK_QUOTED;
        if (row->flags & CLI_SECRET) node->marks |= CLI_MARK_SECRET;
        if (row->flags & CLI_OPTIONAL_PASS) node->marks |= CLI_MARK_OPTIONAL;
        if (row->flags & CLI_POSITIONAL) node->owner = owner_;
        tail_->next = node;
        tail_ = node;
        return node;
    }

    void check_value(cli_parse_node* node, const cli_qualifier_row* row, std::string& value,
                     bool negated, bool quoted, bool from_default, const std::string& token) {
        if (row->value_function != nullptr && !negated) {
            char* buffer = st_.value_buf();
            std::memcpy(buffer, value.c_str(), value.size() + 1);
            std::string typed = value;
            st_.running = node;
            int ok = row->value_function(CLI_OP_CHECK, buffer, &node->converted, row);
            st_.running = nullptr;
            buffer[CLI_BUFFER_SIZE - 1] = '\0';
            if (!ok) fail(st_, CLI_INVVAL, shown(row, typed), row->name);
            value = buffer;
        }
        if (negated) {
            // a negated switch has no value to check
        } else if (row->flags & CLI_NUMERIC) {
            if (!parse_number(value, node->number))
                fail(st_, CLI_INVVAL, shown(row, value), row->name);
        } else {
            if (!quoted && !from_default && !value.empty() && value[0] == '-')
                fail(st_, CLI_SYNERR,
                     (row->flags & CLI_PASSWORD) ? std::string(1, st_.switch_char) + row->name
                                                 : token);
            if (row->flags & CLI_DATE) check_dates(node, row, value);
        }
        if (!value.empty() || from_default || quoted) {
            node->value = strdup(value.c_str());
            if (node->value == nullptr) throw std::bad_alloc();
        }
    }

    void check_dates(cli_parse_node* node, const cli_qualifier_row* row, const std::string& value) {
        std::vector<std::string> items;
        if (row->flags & CLI_LIST) {
            items = split_items(value, st_.separator);
        } else {
            items.push_back(value);
        }
        for (const std::string& item : items)
            if (!cli_check_date(CLI_OP_CHECK, item.c_str(), &node->date))
                fail(st_, CLI_INVVAL, shown(row, item), row->name);
    }

    // --- after the tokens -------------------------------------------------
    bool has_unowned(int id) const {
        for (cli_parse_node* n = result_->next; n != nullptr; n = n->next)
            if (n->kind == 'Q' && n->id == id && n->owner == nullptr) return true;
        return false;
    }

    bool has_companion(const cli_qualifier_row& row, cli_parse_node* owner) const {
        for (int i = 0; row.companions != nullptr && i < row.companion_count; ++i)
            for (cli_parse_node* n = result_->next; n != nullptr; n = n->next)
                if (n->kind == 'Q' && n->id == row.companions[i] &&
                    (n->owner == nullptr || n->owner == owner))
                    return true;
        return false;
    }

    void add_defaults(const cli_qualifier_row* rows, int count, cli_parse_node* owner,
                      std::string& line, int depth) {
        for (int i = 0; rows != nullptr && i < count; ++i) {
            const cli_qualifier_row& row = rows[i];
            if (row.flags & CLI_GROUP) {
                auto* group = static_cast<const cli_qualifier_group*>(row.extra);
                if (group != nullptr && depth < kMaxGroupDepth)
                    add_defaults(group->rows, group->count, owner, line, depth + 1);
                continue;
            }
            if (!(row.flags & (CLI_REQUIRED | CLI_DEFAULT | CLI_CONDEF)) || row.name == nullptr)
                continue;
            if (has_unowned(row.id)) continue;
            if (row.flags & CLI_REQUIRED) fail(st_, CLI_QMUST, row.name);
            // A row that a pass added but that made no node (an error-context
            // row) is not added again.
            if (defaulted_.count(&row)) continue;
            if (!(row.flags & CLI_DEFAULT) && !has_companion(row, owner)) continue;
            defaulted_.insert(&row);
            if (st_.switch_char == '-') {
                line += " -";
            } else {
                line += st_.switch_char;
            }
            line += row.name;
        }
    }

    std::string build_defaults(cli_parse_node* owner) {
        std::string line;
        add_defaults(command_->qualifiers, command_->qualifier_count, owner, line, 0);
        return line;
    }

    std::string companion_names(const cli_qualifier_row& row) const {
        std::string names;
        for (int i = 0; i < row.companion_count; ++i) {
            if (!names.empty()) names += ',';
            const cli_qualifier_row* other =
                cli::row_by_id(command_->qualifiers, command_->qualifier_count, row.companions[i]);
            names += other != nullptr && other->name != nullptr ? other->name
                                                                : std::to_string(row.companions[i]);
        }
        return names;
    }

    void check_combinations() {
        std::vector<int> ids;
        for (cli_parse_node* n = result_->next; n != nullptr; n = n->next)
            if (n->kind == 'Q') ids.push_back(n->id);
        std::sort(ids.begin(), ids.end());
        auto present = [&ids](int id) { return std::binary_search(ids.begin(), ids.end(), id); };
        for (cli_parse_node* n = result_->next; n != nullptr; n = n->next) {
            if (n->kind != 'Q' || n->definition == nullptr) continue;
            const cli_qualifier_row& row = *n->definition;
            for (int i = 0; row.excluded != nullptr && i < row.excluded_count; ++i) {
                int other_id = row.excluded[i];
                if (other_id == n->id || !present(other_id)) continue;
                const cli_qualifier_row* other =
                    cli::row_by_id(command_->qualifiers, command_->qualifier_count, other_id);
                fail(st_, CLI_INVQCOMB, row.name, other != nullptr ? other->name : "");
            }
            if (row.companions == nullptr || row.companion_count <= 0 || (row.flags & CLI_CONDEF))
                continue;
            bool found = false;
            for (int i = 0; i < row.companion_count && !found; ++i) {
                found = present(row.companions[i]);
                if (!found && (n->marks & CLI_MARK_DEFAULTED) && (row.flags & CLI_DROP_DEFAULT))
                    n->internal_flags |= 2;
            }
            if (!found && !(n->internal_flags & 2))
                fail(st_, CLI_BQMUST, row.name, companion_names(row));
        }
        remove_marked();
    }

    void remove_marked() {
        for (cli_parse_node* prev = result_; prev->next != nullptr;) {
            cli_parse_node* n = prev->next;
            if (n->internal_flags & 2) {
                prev->next = n->next;
                cli::free_node(n);
            } else {
                prev = n;
            }
        }
        refresh_tail();
    }

    void refresh_tail() {
        tail_ = result_;
        last_param_ = nullptr;
        for (cli_parse_node* n = result_->next; n != nullptr; n = n->next) {
            tail_ = n;
            if (n->kind == 'P') last_param_ = n;
        }
    }

    void default_parameters() {
        int have = parameter_count();
        for (int i = 0; i < command_->parameter_count && command_->parameters != nullptr; ++i) {
            if (have > i) continue;
            const cli_parameter_def& def = command_->parameters[i];
            if (have < i || !(def.flags & CLI_PARAM_OPTIONAL) || def.default_value == nullptr)
                break;
            cli_parse_node* node = new_parameter(def.default_value, false);
            node->id = -(i + 1);
            node->marks |= CLI_MARK_DEFAULTED | CLI_MARK_ROW_DEFAULT;
            insert_parameter(node);
            ++have;
        }
    }

    int required_parameters() const {
        int count = command_->parameter_count;
        for (int i = 0; command_->parameters != nullptr && i < count; ++i)
            if (command_->parameters[i].flags & CLI_PARAM_OPTIONAL) return i;
        return count;
    }

    void check_parameter_count() {
        if (command_->parameter_count < 0) return;
        int have = parameter_count();
        if (!seen_noparams_ && !seen_anyparams_) {
            if (have > command_->parameter_count) fail(st_, CLI_TOOMANYP);
            if (have < required_parameters()) {
                bool prompted = false;
                for (int i = have; i < command_->parameter_count; ++i) {
                    const cli_parameter_def* def = definition(i);
                    if (def != nullptr && (def->flags & CLI_PARAM_NOPROMPT)) continue;
                    prompt(i);
                    prompted = true;
                }
                if (prompted) restart(CLI_CTRLZ, {});
            }
        }
        if (seen_noparams_ && have > 0) fail(st_, CLI_PARAMNOT);
    }

    void prompt(int index) {
        std::string answer;
        if (command_->prompt != nullptr) {
            char* buffer = st_.value_buf();
            buffer[0] = '\0';
            if (!command_->prompt(command_, buffer, CLI_BUFFER_SIZE)) fail(st_, CLI_CTRLZ);
            buffer[CLI_BUFFER_SIZE - 1] = '\0';
            answer = buffer;
        } else {
            const char* const* names = command_->parameter_names;
            if (names != nullptr && names[index] != nullptr) {
                std::printf("_%s ? ", names[index]);
            } else {
                std::printf("_parameter_%d ? ", index);
            }
            std::fflush(stdout);
            int c;
            while ((c = std::fgetc(stdin)) != EOF && c != '\n')
                if (answer.size() < CLI_BUFFER_SIZE) answer += static_cast<char>(c);
            if (c == EOF && answer.empty()) fail(st_, CLI_CTRLZ);
            if (!answer.empty() && answer.back() == '\r') answer.pop_back();
        }
        if (st_.line.size() + answer.size() + 1 > kMaxLine) fail(st_, CLI_CTRLZ);
        st_.line += ' ';
        st_.line += answer;
    }

    State& st_;
    cli_parse_node* result_ = nullptr;
    cli_parse_node* tail_ = nullptr;
    cli_parse_node* last_param_ = nullptr;
    const cli_command_row* command_ = nullptr;
    const std::string* text_ = nullptr;
    std::string defaults_;
    std::string value_;
    bool in_line_ = true;
    size_t pos_ = 0;
    int pass_ = 0;
    cli_parse_node* owner_ = nullptr;
    bool seen_noparams_ = false;
    bool seen_anyparams_ = false;
    bool first_after_command_ = true;
    bool tokens_done_ = false;
    int restarts_ = 0;
    std::unordered_set<const cli_qualifier_row*> defaulted_;
    const cli_qualifier_row* value_row_ = nullptr;  // row whose value is being read
};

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
