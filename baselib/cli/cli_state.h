// The command-line parser's per-thread state, shared by the parser proper
// (cli.cpp) and the readers of its results (cli_results.cpp).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/cli.h"

// A saved parse: the thread's own handle, a numbered slot or a caller's
// handle. Holds one reference on `current`.
struct cli_context {
    int id = -1;  // slots only; -1 = free
    const char* qual_cursor = nullptr;
    bool qual_end = true;
    cli_parse_node* iter_pos = nullptr;
    cli_parse_node* cur_param = nullptr;
    cli_parse_node* current = nullptr;
    cli_parse_node* building = nullptr;
    char err1[80] = {};
    char err2[80] = {};
    int site = 0;
    cli_command_row* table = nullptr;
    int command_index = -1;
    int table_count = 0;
    cli_parse_node* running = nullptr;
};

namespace cli {

struct State {
    State();
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Settings; reset by the first cli_init.
    char switch_char = '-';
    char separator = ',';
    int mode = 0;
    int unescape = 1;
    bool initialised = false;
    // Not reset by cli_init: a server thread that turned files lists off
    // keeps them off whatever its parsing code does.
    bool files_lists = true;

    cli_command_row* table = nullptr;
    int table_count = 0;
    int command_index = -1;

    cli_parse_node* current = nullptr;   // result that lookups read
    cli_parse_node* building = nullptr;  // result under construction
    std::string line;                    // full command line
    std::unique_ptr<char[]> value_buffer;

    cli_context* own = nullptr;
    cli_context slots[CLI_CONTEXT_SLOTS];

    cli_parse_node* iter_pos = nullptr;
    cli_parse_node* cur_param = nullptr;
    cli_parse_node* iter_stack[CLI_ITERATOR_DEPTH] = {};
    int iter_depth = 0;
    const char* qual_cursor = nullptr;
    bool qual_end = true;
    char** multi[CLI_MULTI_LISTS] = {};
    int multi_next = 0;
    int multi_max_index = -1;
    int multi_max_len = 0;

    int err_code = CLI_NOERR;
    std::string err1, err2, allowed;
    int site = 0;
    std::string error_context;
    bool has_error_context = false;
    cli_parse_node* running = nullptr;
    bool hide = false;
    int get_all = 0;

    // Walks of the standard form.
    cli_parse_node* walk = nullptr;
    cli_parse_node* walk_param = nullptr;
    cli_parse_node* walk_value = nullptr;
    cli_parse_node* walk_pos = nullptr;

    char* value_buf();  // the 100,000-byte value buffer, made on first use
    void reset_settings();
    void release_all();
};

// The calling thread's state; nullptr when the library is not started.
State* state();

// Results: a result is freed when its last holder releases it, or when it
// is discarded while nobody holds it.
void free_node(cli_parse_node* node);
void free_result(cli_parse_node* command);
void take(cli_parse_node* command);
void release(cli_parse_node* command);
void discard(cli_parse_node* command);

// Context records.
void save_into(State& st, cli_context& rec);
void load_from(State& st, const cli_context& rec);
void clear_record(cli_context& rec);

// The command row of the parsed command, or nullptr.
const cli_command_row* parsed_command(const State& st);
// First qualifier row with the id among the rows (groups searched).
const cli_qualifier_row* row_by_id(const cli_qualifier_row* rows, int count, int id, int depth = 0);
// Collapses duplicate qualifier nodes (same id and owner): the last stays.
void collapse_duplicates(cli_parse_node* command);
// Frees the multi-list iterator's lists.
void free_multi_lists(State& st);

bool equal_nocase(char a, char b);
// Whether the text begins with the prefix.
bool starts_with(const char* text, const std::string& prefix, bool nocase);

// Items of a list value. An item that begins (after blanks) with a double
// quote and whose closing quote is followed, after blanks, by one of
// `closers` or the end is one quoted item: separators, parentheses and
// brackets inside it are its own, and a doubled quote stands for one quote.
// With `escapes` a backslash pairs with the next character (the command
// line as typed). Gives the position just past the closing quote, or npos
// when the quote opens no such item (it is then an ordinary character).
size_t quoted_item_end(std::string_view text, size_t at, std::string_view closers, bool escapes);

// The item of a list value that starts at `at`, as the iterator gives it:
// trimmed, its quotes removed when it is quoted. Returns the position of the
// separator that ends it, or npos at the end of the text.
size_t next_item(std::string_view text, size_t at, char separator, std::string& item);

// Items of a qualifier's list value as the iterator gives them: trimmed,
// split at the separator, no item after a separator at the very end.
std::vector<std::string> qual_items(const std::string& text, char separator);

}  // namespace cli
