// The command-line parser: parameters and the qualifiers they own.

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

void Parser::parameter(bool continuation) {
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

const cli_parameter_def* Parser::definition(int index) const {
    if (command_->parameters == nullptr || index < 0 || index >= command_->parameter_count)
        return nullptr;
    return &command_->parameters[index];
}

bool Parser::binds_qualifiers(const cli_parameter_def* def) const {
    return command_->parameter_count < 0 || (def != nullptr && (def->flags & CLI_PARAM_POSITIONAL));
}

cli_parse_node* Parser::new_parameter(const std::string& value, bool quoted) {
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

void Parser::add_parameter(std::string& value, bool quoted, bool continuation) {
    if (continuation) {
        if (last_param_ == nullptr) fail(st_, CLI_TOOMANYP, value);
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
        if (index >= command_->parameter_count) fail(st_, CLI_TOOMANYP, value);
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

void Parser::insert_parameter(cli_parse_node* node) {
    cli_parse_node* after = last_param_ != nullptr ? last_param_ : result_;
    node->next = after->next;
    after->next = node;
    if (tail_ == after) tail_ = node;
    last_param_ = node;
}

int Parser::parameter_count() const {
    int count = 0;
    for (cli_parse_node* n = result_->next; n != nullptr; n = n->next)
        if (n->kind == 'P') ++count;
    return count;
}

}  // namespace cli
