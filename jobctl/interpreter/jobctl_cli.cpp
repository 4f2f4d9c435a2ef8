// The command interpreter: one command line is parsed against the command
// table, its output is set up, the verb's handler runs, and the outcome is
// reported as a message, plain or inside a qmt_output element.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "baselib.h"
#include "jobctl_command_table.h"
#include "jobctl_control.h"
#include "jobctl_internal.h"
#include "jobctl_submit.h"
#include "keytables.h"

namespace {

constexpr int kRollbackKind = 0x100;
constexpr int kMirrorRevertKind = 0x400;
constexpr int kFirstInternalVerb = VERB_SPRD_CORE_DEF;
constexpr int kLastInternalVerb = VERB_MIRRORREVERT;

int help_handler(session_handle, int) {
    return print_user_usage();
}

// Handlers by verb; an empty slot fails as a failed handler does.
const verb_handler kHandlers[VERB_COUNT] = {
    submit,    // submit
    resubmit,  // resubmit
    maintain_template,
    show_handler,
    hold_handler,
    resume_handler,
    abort_handler,
    preview_handler,
    confirm_handler,
    delete_handler,
    purge_handler,
    scramble_handler,
    help_handler,
    set_handler,
    information_handler,
    health_check_handler,
    vx_set_sprd_core_def,
    vx_set_sprd_node_partial_cf,
    vx_set_sprd_pre_download_cf,
    submit_rollback,  // rollback
    submit_rollback,  // mirrorrevert
    maintain_defaults,
    update,
    distribute_handler,
};

std::atomic<verb_handler> g_test_handlers[VERB_COUNT];

verb_handler handler_of(int verb) {
    if (verb < 0 || verb >= VERB_COUNT) return nullptr;
    verb_handler replaced = g_test_handlers[verb].load();
    return replaced != nullptr ? replaced : kHandlers[verb];
}

bool blank(const char* text) {
    return text[std::strspn(text, " \t\r\n")] == '\0';
}

// Applies the output qualifiers; false (with the message written) when the
// output file cannot be opened.
bool set_up_output(api_thread_state* state) {
    if (const char* mask = qualifier_text(QID_TRACE_MASK)) {
        dbg_set_debug_mask_string(mask);
        api_trace("trace activated, mask = 0x%s\n", dbg_get_debug_mask_hex());
    }
    const char* style = qualifier_text(QID_OUTPUT_STYLE);
    if (style != nullptr && std::strcmp(style, "tagged") == 0) jobctl_print_set_tagged_output(1);

    const char* mode = "w";
    const char* output_mode = qualifier_text(QID_OUTPUT_MODE);
    if (output_mode != nullptr && std::strcmp(output_mode, "append") == 0) mode = "a";
    api_trace("output_mode <%s>\n", mode);

    const char* output = qualifier_text(QID_OUTPUT);
    if (output == nullptr) return true;
    api_trace("output <%s>\n", output);
    FILE* file = std::fopen(output, mode[0] == 'a' ? "ae" : "we");
    if (file == nullptr) {
        err_set_system_error(1);
        err_add_error(MSG_GEN_ERROPEN, output);
        write_qmt_output(0, 1);
        return false;
    }
    set_thread_output(state, file, true);
    dbg_set_debug_output(file);
    return true;
}

int run_handler(session_handle session) {
    int verb = cli_get_command();
    api_trace("cli command is <%d>\n", verb);
    verb_handler handler = handler_of(verb);
    if (handler == nullptr) return 0;
    int kind = verb == VERB_ROLLBACK       ? kRollbackKind
               : verb == VERB_MIRRORREVERT ? kMirrorRevertKind
                                           : 0;
    return handler(session, kind);
}

// Ends a command: its message, the closing line of the element, the parser.
// A failure's message stays on the thread's error stack, the text printed
// exactly, for qmt_get_error_msg: a "-silent" line or a thread without an
// output stream learns it only there. A success's message goes with it.
int finish(api_thread_state* state, int status, bool keep_parse) {
    write_qmt_output(status == QMT_API_SUCCESS, 0);
    if (status == QMT_API_SUCCESS) err_clear_error_stack();
    if (print_is_tagged_output()) print_to_output_stream("</qmt_output>\n");
    if (!keep_parse) cli_clean_up();
    api_trace("after cli_clean_up \n");
    state->last_status = status;
    return status;
}

}  // namespace

void jobctl_test_set_handler(int verb, verb_handler handler) {
    if (verb >= 0 && verb < VERB_COUNT) g_test_handlers[verb].store(handler);
}

const char* qualifier_text(int id) {
    cli_parse_node* node = nullptr;
    if (!cli_get_value(id, 'Q', &node) || node == nullptr) return nullptr;
    return node->value;
}

int switch_given(int id) {
    cli_parse_node* node = nullptr;
    if (!cli_true_present_no_default(id, 'Q', &node) || node == nullptr) return -1;
    return node->given ? 1 : 0;
}

int params_error(const char* function, const char* item) {
    err_set_error(MSG_GEN_PARAMS, function, item);
    return 0;
}

void write_qmt_output(int ok, int with_root) {
    const char* text = err_get_error_msg();
    if (text == nullptr) text = "";
    if (!print_is_tagged_output()) {
        print_to_output_stream("%s\n", text);
        return;
    }
    std::string blanked = text;
    for (char& c : blanked)
        if (c == '<' || c == '>' || c == '&') c = ' ';
    if (with_root) print_to_output_stream("<qmt_output>\n");
    print_to_output_stream("<message>\n<type>%s</type>\n<text>%s</text>\n</message>\n",
                           ok ? "SUCCESS" : "ERROR", blanked.c_str());
    if (with_root) print_to_output_stream("</qmt_output>\n");
}

// A word of the command line (a qualifier with its value, or a parameter)
// longer than the parser takes fails as a syntax error near its first
// characters: the word is named instead, with the lengths. False when no
// word of the line is too long.
bool overlong_word(const char* command) {
    const std::string line = command;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
        size_t start = at;
        bool quoted = false;
        while (at < line.size() &&
               (quoted || !std::isspace(static_cast<unsigned char>(line[at])))) {
            if (line[at] == '"') quoted = !quoted;
            ++at;
        }
        std::string word = line.substr(start, at - start);
        size_t equals = word.find('=');
        size_t value = equals == std::string::npos ? word.size() : word.size() - equals - 1;
        if (value < CLI_BUFFER_SIZE) continue;
        std::string name = equals == std::string::npos || word[0] != '-'
                               ? std::string("a parameter")
                               : "qualifier '" + word.substr(1, equals - 1) + "'";
        std::string text = "the value of " + name + " is too long: " + std::to_string(value) +
                           " characters, at most " + std::to_string(CLI_BUFFER_SIZE - 1);
        err_clear_error_stack();
        err_add_text_error(text.c_str());
        return true;
    }
    return false;
}

int interpret_command(const char* command, session_handle session) {
    api_thread_state* state = get_api_thread_state();
    if (state == nullptr) return QMT_API_ERROR;
    dbg_init_debug("VANTORIX_COMMAND_LINE");
    err_init();
    // What a command says is its own: nothing left from an earlier call.
    err_clear_error_stack();
    dbg_set_debug_output(state->output_stream);
    cli_init();
    cli_set_parse_mode(1);

    if (blank(command)) {
        print_brief_usage();
        cli_clean_up();
        state->last_status = QMT_API_SUCCESS;
        return QMT_API_SUCCESS;
    }
    cli_set_command_table(command_table(), VERB_COUNT);
    if (!cli_dcl_parse(command)) {
        if (cli_get_err_code() == CLI_SYNERR) overlong_word(command);
        err_add_error(MSG_QMT_CLE);
        if (print_is_tagged_output()) print_to_output_stream("<qmt_output>\n");
        return finish(state, QMT_API_SYNTAX_ERROR, false);
    }
    jobctl_set_under_parse(1);
    if (!set_up_output(state)) {
        cli_clean_up();
        state->last_status = QMT_API_ERROR;
        return QMT_API_ERROR;
    }
    if (print_is_tagged_output()) print_to_output_stream("<qmt_output>\n");
    // "-application_type" names the job types this command works on (2 and
    // 0x10 distributions, 4 their edges, ...) in place of the thread's.
    int types = state->application_type;
    if (const char* given = qualifier_text(QID_APPLICATION_TYPE))
        state->application_type = std::atoi(given);
    int ok = run_handler(session);
    state->application_type = types;
    int verb = cli_get_command();
    bool keep_parse = verb >= kFirstInternalVerb && verb <= kLastInternalVerb;
    return finish(state, ok == 1 ? QMT_API_SUCCESS : QMT_API_ERROR, keep_parse);
}

namespace {

const char* const kRunOptions[] = {"immediate",
                                   "once",
                                   "every",
                                   "daily",
                                   "weekly",
                                   "triggerfile",
                                   "FFU4",
                                   "sat_triggerfile",
                                   "cont_or_sat_triggerfile",
                                   "cont_and_sat_triggerfile",
                                   "on_demand",
                                   "FFU1",
                                   "FFU2",
                                   "FFU3",
                                   "continuous_update",
                                   "edge_triggerfile",
                                   "center_or_edge_triggerfile",
                                   "center_and_edge_triggerfile"};
constexpr int kRunOptionCount = sizeof kRunOptions / sizeof kRunOptions[0];
constexpr int kRunOptionQualifier = 135;

}  // namespace

int get_run_option_index() {
    const char* value = qualifier_text(kRunOptionQualifier);
    if (value == nullptr || strncasecmp(value, "ffu", 3) == 0) return -1;
    for (int counter = 0; counter < kRunOptionCount; ++counter) {
        api_trace("counter <%d> string <%s> run_option<%s>\n", counter, kRunOptions[counter],
                  value);
        if (std::strcmp(kRunOptions[counter], value) != 0) continue;
        api_trace("found counter <%d> string <%s> run_option<%s>\n", counter, kRunOptions[counter],
                  value);
        int option = counter;
        map_run_option_alias(&option);
        return option;
    }
    return kRunOptionCount;
}

int compare_run_option(int option, const char* text) {
    if (option < 0 || option >= kRunOptionCount || text == nullptr) return -1;
    int order = std::strcmp(kRunOptions[option], text);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

void map_run_option_alias(int* option) {
    if (option != nullptr && *option >= 15 && *option <= 17) *option -= 8;
}

namespace {

// The folders a usage text may be in, in order: the installation's
// documentation folder, then those a layout of the files gives beside this
// library: a build tree writes them to <build>/root/docs next to
// <build>/lib, an installation keeps the library in common/ (or
// Console/Bin/) below the root that holds docs/. So help works on an
// installed host, from a build tree with no installation, and on hosts laid
// out from a build.
std::vector<std::string> usage_dirs() {
    std::vector<std::string> dirs;
    if (const char* docs = keytables_get_docs_dir()) dirs.emplace_back(docs);
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&print_user_usage), &info) != 0 &&
        info.dli_fname != nullptr) {
        std::error_code error;
        std::filesystem::path own = std::filesystem::canonical(info.dli_fname, error);
        if (!error) {
            std::filesystem::path folder = own.parent_path();
            for (const char* relative : {"../root/docs", "../docs", "../../docs"})
                dirs.push_back((folder / relative).lexically_normal().string());
        }
    }
    return dirs;
}

// Copies a usage text to the output from the first folder that has it.
// When none has, the error names where the installation keeps it.
bool print_usage_file(const char* name) {
    constexpr size_t kPathMax = 255;
    std::vector<std::string> dirs = usage_dirs();
    for (const std::string& dir : dirs) {
        std::string path = dir + "/" + name;
        if (path.size() > kPathMax || access(path.c_str(), R_OK) != 0) continue;
        // An installation without a root is no error when the text is found.
        err_clear_error_stack();
        print_file_to_output_stream(path.c_str());
        return true;
    }
    // Below a missing installation root's own error, if there is one.
    if (!dirs.empty()) err_add_error(MSG_GEN_ERROPEN, (dirs.front() + "/" + name).c_str());
    return false;
}

}  // namespace

void print_brief_usage() {
    print_usage_file("brief_usage.txt");
}

int print_user_usage() {
    return print_usage_file("user_usage.txt") ? 1 : 0;
}

extern "C" {

int jobctl_do_command_ex(const char* command, session_handle session) {
    api_trace_flow("->jobctl_do_command_ex()\n");
    int status = QMT_API_ERROR;
    if (command == nullptr) {
        if (api_thread_state* state = get_api_thread_state()) state->last_status = QMT_API_ERROR;
    } else {
        status = interpret_command(command, session);
    }
    api_trace_flow("<-jobctl_do_command_ex() - status %d\n", status);
    return status;
}

int jobctl_do_command(const char* command, session_handle session, char* result) {
    api_thread_state* state = get_api_thread_state();
    if (state == nullptr) return QMT_API_ERROR;
    if (command == nullptr) {
        state->last_status = QMT_API_ERROR;
        return QMT_API_ERROR;
    }
    int status = interpret_command(command, session);
    if (status == QMT_API_SUCCESS && result != nullptr)
        std::memcpy(result, state->result_text, sizeof state->result_text);
    close_command_streams(state);
    return status;
}

int qmt_do_command(const char* command, session_handle session) {
    api_trace_flow("->qmt_do_command()\n");
    api_thread_state* state = get_api_thread_state();
    if (state == nullptr) return QMT_API_ERROR;
    set_thread_output(state, nullptr, false);
    int status = QMT_API_ERROR;
    if (command == nullptr) {
        err_set_error(MSG_GEN_PARAMS, "qmt_do_command", "command");
        state->last_status = QMT_API_ERROR;
    } else {
        status = interpret_command(command, session);
    }
    api_trace_flow("<-qmt_do_command() - status %d\n", status);
    return status;
}

}  // extern "C"
