// The command-line parser proper: one parse of the thread's full command
// line into a result. Shared by the parser's sources (the passes and their
// lexical rules, parameters, qualifiers, the checks after the tokens) and
// the exported operations in cli.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "baselib/cli.h"
#include "cli_state.h"

namespace cli {

// Bounds that keep a hostile line from looping or growing without end:
// restarts (files lists, syntax switches, prompts) and the size of the full
// command line that files lists may build.
constexpr int kMaxRestarts = 256;
constexpr size_t kMaxLine = size_t{1} << 20;
constexpr int kMaxGroupDepth = 16;

inline const cli_qualifier_row kErrorInfoRow = {"__ei",  0, 0x1000004u, nullptr, 0,      nullptr, 0,
                                                nullptr, 0, nullptr,    nullptr, nullptr};

struct Failure {};  // the error exit; State::err_* say why
struct Restart {};  // parse the full command line again

inline std::string cut(const std::string& text, size_t max) {
    return text.size() <= max ? text : text.substr(0, max);
}

// Records the error in the thread's state and leaves the parse.
[[noreturn]] inline void fail(State& st, int code, const std::string& a = {},
                              const std::string& b = {}, const std::string& allowed = {},
                              int site = 0) {
    st.err_code = code;
    st.err1 = cut(a, CLI_ERROR_TEXT_MAX);
    st.err2 = cut(b, CLI_ERROR_TEXT_MAX);
    st.allowed = cut(allowed, CLI_ALLOWED_TEXT_MAX);
    st.site = site;
    throw Failure{};
}

inline bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Replaces the "@name" reference at `at` of the full command line by the
// list's text; 0 or the code of the failure with its text in `name`.
int subst_shtrudel(State& st, size_t at, std::string& name);

// Length of the raw value at `at`: a quoted or parenthesised text with its
// delimiters, or a run up to a separator.
size_t raw_value_end(const State& st, const std::string& text, size_t at);

// Hides a password value of the full command line: "PASSWORD", cut to the
// value's length so the line never grows. Returns the replacement's length.
size_t subst_password(State& st, size_t at, size_t end);

// The text of a password row's value as error messages show it.
inline std::string shown(const cli_qualifier_row* row, const std::string& text) {
    return (row->flags & CLI_PASSWORD) ? std::string("********") : text;
}

bool parse_number(const std::string& text, int32_t& out);
std::vector<std::string> split_items(const std::string& text, char separator);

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
    // the passes (cli_parser.cpp):
    void parse_once();
    void read_command();
    void read_tokens();

    // lexical helpers (cli_parser.cpp):
    void skip_space();
    void check_length(size_t length, size_t start);
    [[noreturn]] void restart(int code, const std::string& text);
    [[noreturn]] void expand(size_t at);
    void read_enclosed(std::string& out, size_t start);
    void read_quoted_item(std::string& out, size_t end);
    bool ends_value(char c) const;

    // parameters (cli_parser_parameters.cpp):
    bool counts_checked() const { return command_->parameter_count >= 0 && !seen_anyparams_; }
    void parameter(bool continuation);
    const cli_parameter_def* definition(int index) const;
    bool binds_qualifiers(const cli_parameter_def* def) const;
    cli_parse_node* new_parameter(const std::string& value, bool quoted);
    void add_parameter(std::string& value, bool quoted, bool continuation);
    void insert_parameter(cli_parse_node* node);
    int parameter_count() const;
    // The value of the parameter at index (0 the first), empty when there is none.
    std::string parameter_value(int index) const;

    // qualifiers (cli_parser_qualifiers.cpp):
    std::string read_name();
    const cli_qualifier_row* match_rows(const cli_qualifier_row* rows, int count,
                                        const std::string& name, int depth);
    const cli_qualifier_row* find_qualifier(const std::string& name, const std::string& token,
                                            bool& negated);
    size_t read_value(std::string& value, bool& quoted);
    void qualifier_value(const cli_qualifier_row* row, std::string& value, bool& quoted,
                         bool& from_default);
    std::string complete_keyword(const cli_qualifier_row* row, const std::string& item);
    std::string complete_value(const cli_qualifier_row* row, const std::string& value);
    void qualifier();
    [[noreturn]] void switch_syntax(const cli_qualifier_row* row, const std::string& token);
    cli_parse_node* append_qualifier(const cli_qualifier_row* row, bool negated, bool quoted,
                                     bool from_default);
    void check_value(cli_parse_node* node, const cli_qualifier_row* row, std::string& value,
                     bool negated, bool quoted, bool from_default, const std::string& token);
    void check_dates(cli_parse_node* node, const cli_qualifier_row* row, const std::string& value);

    // after the tokens (cli_parser_checks.cpp):
    bool has_unowned(int id) const;
    bool has_companion(const cli_qualifier_row& row, cli_parse_node* owner) const;
    void add_defaults(const cli_qualifier_row* rows, int count, cli_parse_node* owner,
                      std::string& line, int depth);
    std::string build_defaults(cli_parse_node* owner);
    std::string companion_names(const cli_qualifier_row& row) const;
    void check_combinations();
    void remove_marked();
    void refresh_tail();
    void default_parameters();
    int required_parameters() const;
    void check_parameter_count();
    void prompt(int index);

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

}  // namespace cli
