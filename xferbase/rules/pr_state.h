// The rule engine's per-thread state, shared by its modules.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "xferbase.h"

namespace pr {

// Which qualifiers an "actions" line may carry.
enum class ActionTable { kCentral = 0, kSecurityFile = 1, kLoginPass = 2, kFinal = 3 };
inline constexpr int kTableCount = 4;

cli_command_row* command_table(ActionTable which);
int command_count();

// Row numbers of the commands in every table.
enum Command { kOn = 0, kRequester = 1, kCriteria = 2, kActions = 3, kIfnot = 4, kSearch = 5 };

// Rows that stand for a negated qualifier with a value ("-nohook=cmd"):
// the parser negates only bare qualifiers, so these have rows of their own.
inline constexpr int kNegatedValue = 1000;
// "on -node": the parser wants positive ids.
inline constexpr int kOnNode = 2000;

struct Criteria {
    const char* l_node = nullptr;
    const unsigned char* l_address = nullptr;
    const char* r_node = nullptr;
    const char* r_user = nullptr;
    const char* r_group = nullptr;
    const char* p_node = nullptr;
    const unsigned char* p_address = nullptr;
    const char* t_node = nullptr;
    const char* t_user = nullptr;
    const char* t_group = nullptr;
    const char* l_user = nullptr;
    const char* l_password = nullptr;
    const char* l_appl = nullptr;
    const char* r_appl = nullptr;
    const char* operation = nullptr;
    const char* object = nullptr;
    const char* code = nullptr;
    const char* class_name = nullptr;
    const char* common_name = nullptr;
    const char* email = nullptr;
    const char* subject_dn = nullptr;
    const char* issuer_dn = nullptr;
    const char* root_dn = nullptr;
    const char* cipher = nullptr;
    bool has_time = false;
    zltime time{};
};

struct Level {
    cli_context_handle context = nullptr;
    bool recurse = true;
    int line = 0;
    std::string file;
    std::string reason;
    uint32_t flags = 0;
};

struct State {
    State();
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    Criteria criteria;
    uint32_t flags = 0;
    uint32_t output_flags = 0;
    int mode = PR_CHECK_NORMAL;
    std::string sec_file;
    int cache_size = 50;
    std::array<cli_cache*, kTableCount> caches{};

    std::string final_actions;
    cli_context_handle final_context = nullptr;
    bool contexts_made = false;
    bool fatal = false;
    std::string last_file;
    int deciding_line = 0;
    std::string deciding_reason;

    // Grown as levels are pushed; a level's context handle is made on its
    // first use and kept until cleanup.
    std::vector<Level> levels;
    int top = -1;
    int current = -1;

    void free_caches();
    void free_contexts();
};

State& state();

// Parses one line with the table through its cache; 0 on a syntax error.
int parse_line(State& st, ActionTable table, const char* line);

// The caller's parser context and settings, kept while the engine parses
// with its own tables, and put back when the guard ends.
class ParserGuard {
  public:
    ParserGuard();
    ~ParserGuard();
    ParserGuard(const ParserGuard&) = delete;
    ParserGuard& operator=(const ParserGuard&) = delete;
    bool ok() const { return saved_ != nullptr; }

  private:
    cli_context_handle saved_ = nullptr;
    char switch_char_ = '-';
    int mode_ = 0;
    int files_lists_ = 1;
};

// Reads a qualifier of a saved parse: any = present in either form
// (defaults counting when with_defaults), positive = present and given.
struct Lookup {
    bool present = false;
    bool positive = false;
    cli_parse_node* node = nullptr;
};
Lookup read_qualifier(cli_context_handle context, int id, bool with_defaults);

// One check over one file; the criteria and flags are the state's.
int run_check(State& st);

// Texts: variables, addresses, quoting.
enum class Quoting { kWhenBlank, kAlways };
std::string replace_variables(const std::string& text, const Criteria& c, Quoting quoting);
std::string escaped(const std::string& text);
std::string dotted(const unsigned char* address);
// Four numbers as C integer literals, each 0 to 255.
bool parse_address(const char* text, unsigned char out[4]);

// The password routines shared by every thread.
pr_password_routine password_check();
pr_password_routine local_password_check();

// The stack's current level after a change.
void recompute_current(State& st);

}  // namespace pr
