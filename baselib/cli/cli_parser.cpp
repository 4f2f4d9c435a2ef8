// The command-line parser's passes over the full command line and the
// lexical rules of its two parse modes; files lists and password hiding.

#include "cli_parser.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "trace.h"

namespace cli {

namespace {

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

}  // namespace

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

// The end of the quoted list item at `at` of a parenthesised value (just
// past its closing quote), or npos when no quoted item starts there.
size_t list_item_end(const State& st, const std::string& text, size_t at, bool item_start) {
    if (!item_start) return std::string::npos;
    const std::string closers = std::string(1, st.separator) + ")]";
    return quoted_item_end(text, at, closers, true);
}

// Whether the character opens the next item of a parenthesised list.
bool opens_item(const State& st, char c) {
    return c == st.separator || c == '(' || c == '[';
}

// Length of the raw value at `at`: a quoted or parenthesised text with its
// delimiters, or a run up to a separator.
size_t raw_value_end(const State& st, const std::string& text, size_t at) {
    size_t pos = at;
    if (pos < text.size() && (text[pos] == '"' || (st.mode == 1 && text[pos] == '('))) {
        bool list = text[pos] == '(';
        char close = list ? ')' : '"';
        bool item_start = list;
        for (++pos; pos < text.size(); ++pos) {
            size_t item_end = list_item_end(st, text, pos, item_start);
            if (item_end != std::string::npos) {
                pos = item_end - 1;
                item_start = false;
            } else if (text[pos] == '\\' && pos + 1 < text.size()) {
                ++pos;
                item_start = false;
            } else if (text[pos] == close) {
                return pos + 1;
            } else if (!is_space(text[pos])) {
                item_start = list && opens_item(st, text[pos]);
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
        std::string item;
        size_t end = next_item(text, start, separator, item);
        items.push_back(std::move(item));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return items;
}

void Parser::parse_once() {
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

void Parser::read_command() {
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

void Parser::read_tokens() {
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

void Parser::skip_space() {
    while (pos_ < text_->size() && is_space((*text_)[pos_])) ++pos_;
}

void Parser::check_length(size_t length, size_t start) {
    if (length < CLI_BUFFER_SIZE) return;
    std::string near = text_->substr(start, CLI_ERROR_TEXT_MAX);
    fail(st_, CLI_SYNERR, value_row_ != nullptr ? shown(value_row_, near) : near);
}

void Parser::restart(int code, const std::string& text) {
    if (++restarts_ > kMaxRestarts) fail(st_, code, text);
    throw Restart{};
}

void Parser::expand(size_t at) {
    std::string name;
    int code = subst_shtrudel(st_, at, name);
    if (code != 0) fail(st_, code, name);
    restart(CLI_FILELIST, name);
}

// A quoted string or a parenthesised text at pos_, delimiters dropped.
// Inside parentheses a quoted item keeps its quotes, so that the list's
// items can be told apart, and a ")" inside it is its own.
void Parser::read_enclosed(std::string& out, size_t start) {
    const std::string& text = *text_;
    bool list = text[pos_] == '(';
    char close = list ? ')' : '"';
    bool item_start = list;
    for (++pos_;;) {
        if (pos_ >= text.size()) fail(st_, close == '"' ? CLI_MISSQ : CLI_MISSPART);
        char c = text[pos_];
        size_t item_end = list_item_end(st_, text, pos_, item_start);
        if (item_end != std::string::npos) {
            read_quoted_item(out, item_end);
            item_start = false;
        } else if (c == '\\' && pos_ + 1 < text.size()) {
            if (!st_.unescape) out += c;
            out += text[pos_ + 1];
            pos_ += 2;
            item_start = false;
        } else if (c == close) {
            ++pos_;
            break;
        } else {
            if (!is_space(c)) item_start = list && opens_item(st_, c);
            out += c;
            ++pos_;
        }
        check_length(out.size(), start);
    }
}

// A quoted item of a parenthesised list, from pos_ to `end`, with its
// quotes. An escaped quote in it becomes a doubled one: the item's own
// quotes stay the only single ones.
void Parser::read_quoted_item(std::string& out, size_t end) {
    const std::string& text = *text_;
    out += '"';
    for (++pos_; pos_ + 1 < end;) {
        char c = text[pos_];
        if (c == '\\') {
            if (!st_.unescape) out += c;
            c = text[pos_ + 1];
            if (c == '"') out += c;
            out += c;
            pos_ += 2;
        } else {
            out += c;
            if (c == '"') out += text[++pos_];  // a doubled quote stays doubled
            ++pos_;
        }
    }
    out += '"';
    pos_ = end;
}

bool Parser::ends_value(char c) const {
    return is_space(c) || c == ',' || (st_.switch_char != '-' && c == st_.switch_char);
}

}  // namespace cli
