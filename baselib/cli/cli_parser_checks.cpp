// The command-line parser after the tokens: defaults, combinations of
// qualifiers, parameter counts and prompts for missing parameters.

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

bool Parser::has_unowned(int id) const {
    for (cli_parse_node* n = result_->next; n != nullptr; n = n->next)
        if (n->kind == 'Q' && n->id == id && n->owner == nullptr) return true;
    return false;
}

bool Parser::has_companion(const cli_qualifier_row& row, cli_parse_node* owner) const {
    for (int i = 0; row.companions != nullptr && i < row.companion_count; ++i)
        for (cli_parse_node* n = result_->next; n != nullptr; n = n->next)
            if (n->kind == 'Q' && n->id == row.companions[i] &&
                (n->owner == nullptr || n->owner == owner))
                return true;
    return false;
}

void Parser::add_defaults(const cli_qualifier_row* rows, int count, cli_parse_node* owner,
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

std::string Parser::build_defaults(cli_parse_node* owner) {
    std::string line;
    add_defaults(command_->qualifiers, command_->qualifier_count, owner, line, 0);
    return line;
}

std::string Parser::companion_names(const cli_qualifier_row& row) const {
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

void Parser::check_combinations() {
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

void Parser::remove_marked() {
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

void Parser::refresh_tail() {
    tail_ = result_;
    last_param_ = nullptr;
    for (cli_parse_node* n = result_->next; n != nullptr; n = n->next) {
        tail_ = n;
        if (n->kind == 'P') last_param_ = n;
    }
}

void Parser::default_parameters() {
    int have = parameter_count();
    for (int i = 0; i < command_->parameter_count && command_->parameters != nullptr; ++i) {
        if (have > i) continue;
        const cli_parameter_def& def = command_->parameters[i];
        if (have < i || !(def.flags & CLI_PARAM_OPTIONAL) || def.default_value == nullptr) break;
        cli_parse_node* node = new_parameter(def.default_value, false);
        node->id = -(i + 1);
        node->marks |= CLI_MARK_DEFAULTED | CLI_MARK_ROW_DEFAULT;
        insert_parameter(node);
        ++have;
    }
}

std::string Parser::parameter_value(int index) const {
    int at = 0;
    for (cli_parse_node* n = result_->next; n != nullptr; n = n->next)
        if (n->kind == 'P' && at++ == index) return n->value != nullptr ? n->value : "";
    return {};
}

int Parser::required_parameters() const {
    int count = command_->parameter_count;
    for (int i = 0; command_->parameters != nullptr && i < count; ++i)
        if (command_->parameters[i].flags & CLI_PARAM_OPTIONAL) return i;
    return count;
}

void Parser::check_parameter_count() {
    if (command_->parameter_count < 0) return;
    int have = parameter_count();
    if (!seen_noparams_ && !seen_anyparams_) {
        if (have > command_->parameter_count)
            fail(st_, CLI_TOOMANYP, parameter_value(command_->parameter_count));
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

void Parser::prompt(int index) {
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

}  // namespace cli
