// The command-line parser: qualifiers, their values, keywords and dates.

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "cli_parser.h"
#include "trace.h"

namespace cli {

std::string Parser::read_name() {
    const std::string& text = *text_;
    if (st_.mode == 0) {
        if (pos_ >= text.size() || is_space(text[pos_]) || text[pos_] == ',') return {};
        return std::string(1, text[pos_++]);
    }
    size_t start = pos_;
    while (pos_ < text.size()) {
        char c = text[pos_];
        if (is_space(c) || c == ',' || c == '=' || (st_.switch_char != '-' && c == st_.switch_char))
            break;
        ++pos_;
    }
    return text.substr(start, pos_ - start);
}

const cli_qualifier_row* Parser::match_rows(const cli_qualifier_row* rows, int count,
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

const cli_qualifier_row* Parser::find_qualifier(const std::string& name, const std::string& token,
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
size_t Parser::read_value(std::string& value, bool& quoted) {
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
void Parser::qualifier_value(const cli_qualifier_row* row, std::string& value, bool& quoted,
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

std::string Parser::complete_keyword(const cli_qualifier_row* row, const std::string& item) {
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

std::string Parser::complete_value(const cli_qualifier_row* row, const std::string& value) {
    if (!(row->flags & CLI_LIST)) return complete_keyword(row, value);
    std::string joined;
    for (const std::string& item : split_items(value, st_.separator)) {
        if (!joined.empty()) joined += ',';
        joined += complete_keyword(row, item);
    }
    return joined;
}

void Parser::qualifier() {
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
    check_value(node, row, value, negated, quoted, from_default, text.substr(start, pos_ - start));
}

void Parser::switch_syntax(const cli_qualifier_row* row, const std::string& token) {
    auto* ref = static_cast<const cli_table_ref*>(row->extra);
    if (ref == nullptr || ref->rows == nullptr || ref->count <= 0) fail(st_, CLI_SYNERR, token);
    vx_trace(DBG_BIT_CLI, "cli: syntax switch by <%s>\n", token.c_str());
    st_.table = ref->rows;
    st_.table_count = ref->count;
    restart(CLI_SYNERR, token);
}

cli_parse_node* Parser::append_qualifier(const cli_qualifier_row* row, bool negated, bool quoted,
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

void Parser::check_value(cli_parse_node* node, const cli_qualifier_row* row, std::string& value,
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
        if (!parse_number(value, node->number)) fail(st_, CLI_INVVAL, shown(row, value), row->name);
    } else {
        if (!quoted && !from_default && !value.empty() && value[0] == '-')
            fail(st_, CLI_SYNERR,
                 (row->flags & CLI_PASSWORD) ? std::string(1, st_.switch_char) + row->name : token);
        if (row->flags & CLI_DATE) check_dates(node, row, value);
    }
    if (!value.empty() || from_default || quoted) {
        node->value = strdup(value.c_str());
        if (node->value == nullptr) throw std::bad_alloc();
    }
}

void Parser::check_dates(cli_parse_node* node, const cli_qualifier_row* row,
                         const std::string& value) {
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

}  // namespace cli
