// What the modules of the C API share: the per-thread state block, the
// trace, the printing primitives, the interpreter's qualifier ids and the
// connect routines of the command handlers. Nothing here is exported.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>

#include "jobctl.h"

// Catalog codes of the messages the C API pushes.
enum {
    MSG_GEN_MEMORY = 0x1001,
    MSG_GEN_GENERAL = 0x1002,
    MSG_GEN_ERROPEN = 0x1006,
    MSG_GEN_PARAMS = 0x100E,
    MSG_QMT_CLE = 0x8301,
    MSG_QMT_CON = 0x8307,
    MSG_QMT_DEC = 0x835C,
    MSG_QMT_SESALLOC = 0x8367,
    MSG_QMT_SESFREE = 0x8368,
    MSG_QMT_SESSET = 0x8369,
    MSG_QMT_DISCON = 0x836A,
    MSG_QMT_ISCONNECT = 0x836B,
    MSG_QMT_NDPLYUP = 0x836C,
    MSG_QMT_NDPLYUQ = 0x836D
};

// The calling thread's block; made on first use, freed when the thread
// ends (or the library is unloaded, for the thread that unloads it).
struct api_thread_state {
    int last_status;
    FILE* output_stream;
    FILE* trace_stream;
    char result_text[JOBCTL_RESULT_TEXT_SIZE];
    char** jobs_list;
    char report_file[JOBCTL_REPORT_FILE_SIZE];
    int controller_is_unix;
    char pre_download_text[256];
    int use_ssl;
    uint16_t port;
    int application_type;
    int* wanted_fields;
    int wanted_fields_count;
    int* sched_wanted_fields;
    int sched_wanted_fields_count;
    int use_deployment_mode;
    char* deployment_user;
    char* deployment_domain;
    // Streams the library opened itself (an "-output" file, the trace
    // file) are closed by it; a caller's stream never is.
    bool output_owned;
    bool trace_owned;
};

api_thread_state* get_api_thread_state();
FILE* get_output_stream();
int free_api_thread_state();
// Replaces the thread's output stream, closing the old one when the library
// opened it.
void set_thread_output(api_thread_state* state, FILE* stream, bool owned);
void close_command_streams(api_thread_state* state);

// Trace lines: the API's own (bit 49, "MISC") and the entry/exit lines of
// the published functions (mask 0x40, "API").
void api_trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void api_trace_flow(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The status of a wrapper over a jobctl_ function, traced.
int api_status(int ok, const char* function);

// Report keywords of "show -report" and their log files.
enum { REPORT_KINDS = 10 };
const char* get_report_keyword(int index);
const char* get_report_log_name(int index);
const char* get_report_log_by_keyword(const char* keyword);

// Stored-object type words of a location keyword; 0 for an unknown one.
int get_template_location_type(const char* keyword, int* type);
int get_defaults_location_type(const char* keyword, int* type);
int get_container_location_type(const char* keyword, int* type);

// The object locations a preferences object gives (keytables'
// keytables_get_object_locations fills this order).
enum {
    LOCATION_DEFAULTS = 0,
    LOCATION_TEMPLATE = 1,
    LOCATION_CONTAINER = 2,
    LOCATION_TEMPLATE_TYPE = 3,
    LOCATION_CONTAINER_TYPE = 4,
    LOCATION_COUNT = 5
};

// The preferences object of the thread's application type (a buffer of the
// client library, nodelink_free_object_buf; *size may be NULL).
int get_preferences(session_handle session, char** buffer, int* size);
// The stored defaults (a buffer of the client library); with use_preferences
// the locations are read from the preferences first.
int load_defaults(session_handle session, char** buffer, int* size, int32_t* locations,
                  int use_preferences);

void free_string_array(char** array);

// ---- Printing -----------------------------------------------------------------

int print_is_tagged_output();
int is_under_parse();
int print_to_output_stream(const char* format, ...) __attribute__((format(printf, 1, 2)));
void print_file_to_output_stream(const char* path);
void print_job_opening();
void print_job_separator();
void print_report_header(const char* name);
void print_report_trailer(const char* name);
void print_line_separator();

// ---- Interpreter --------------------------------------------------------------

// Qualifier ids of the command table that the handlers ask for.
enum {
    QID_TRACE_MASK = 1,
    QID_SATELLITE = 5,
    QID_PASSWORD = 7,
    QID_CONTROLLER = 183,
    QID_CONTROLLER_USER = 184,
    QID_CONTROLLER_PASSWORD = 185,
    QID_SCRAMBLED_CONTROLLER_PASSWORD = 186,
    QID_CONTROLLER_DOMAIN = 187,
    QID_CONTROLLER_SSL = 188,
    QID_USE_DEPLOYMENT_MODE = 189,
    QID_DEPLOYMENT_USER = 190,
    QID_DEPLOYMENT_DOMAIN = 191,
    QID_LOCAL_SCHEDULER = 192,
    QID_STATE = 193,
    QID_QUERY = 194,
    QID_JOB_ID = 195,
    QID_NAME = 196,
    QID_REPORT = 197,
    QID_STREAM = 198,
    QID_VIEWER = 199,
    QID_INPUT = 200,
    QID_REJECT = 201,
    QID_OUTPUT = 202,
    QID_OUTPUT_MODE = 203,
    QID_OUTPUT_STYLE = 204,
    QID_SILENT = 205,
    QID_APPLICATION_TYPE = 206,
    QID_TEMPLATE = 207,
    QID_TEMPLATE_LOCATION = 208,
    QID_CONTAINER = 219,
    QID_CONTAINER_NAMES = 220,
    QID_CONTAINER_LOCATION = 221,
    QID_HOLD_UNTIL = 224,
    QID_REASON = 225,
    QID_CONFIRM = 226,
    QID_LOG = 227,
    QID_SATELLITE_USER = 232,
    QID_SATELLITE_PASSWORD = 233,
    QID_SATELLITE_SCRAMBLED_PASSWORD = 234,
    QID_SATELLITE_DOMAIN = 235,
    QID_CONTROLLER_OS_TYPE = 236,
    QID_LIST = 237,
    QID_SATELLITE_PORT = 258,
    QID_CONTROLLER_PORT = 260,
    // "distribute": the distribution's name, its edges, the core job
    // definition, the folder of the edges' override files, the source and
    // the distribution's own settings.
    QID_DISTRIBUTION_NAME = 290,
    QID_EDGES = 291,
    QID_CORE_DEFINITION = 292,
    QID_EDGE_DEFINITIONS = 293,
    QID_DISTRIBUTION_SOURCE = 294,
    QID_DISTRIBUTION_DEFINITION = 295,
    QID_SHOW_INFORMATION = 0
};

// Verbs by their index in the command table.
enum {
    VERB_SUBMIT = 0,
    VERB_RESUBMIT,
    VERB_TEMPLATE,
    VERB_SHOW,
    VERB_HOLD,
    VERB_RESUME,
    VERB_ABORT,
    VERB_PREVIEW,
    VERB_CONFIRM,
    VERB_DELETE,
    VERB_PURGE,
    VERB_SCRAMBLE,
    VERB_HELP,
    VERB_SET,
    VERB_INFORMATION,
    VERB_HEALTH_CHECK,
    VERB_SPRD_CORE_DEF,
    VERB_SPRD_NODE_OVERRIDE,
    VERB_SPRD_PRE_DOWNLOAD,
    VERB_ROLLBACK,
    VERB_MIRRORREVERT,
    VERB_DEFAULTS,
    VERB_UPDATE,
    VERB_DISTRIBUTE,
    VERB_COUNT
};

// A verb's handler: the session the caller passed (or NULL) and, for the
// rollback verbs, the rollback kind. 1 for success.
using verb_handler = int (*)(session_handle session, int kind);

int interpret_command(const char* command, session_handle session);
void write_qmt_output(int ok, int with_root);
// Test hook: replaces a verb's handler (NULL restores the built-in one).
void jobctl_test_set_handler(int verb, verb_handler handler);

// Helpers over the parsed line.
int get_run_option_index();
int get_report_style_index();
void map_run_option_alias(int* option);
int compare_run_option(int option, const char* text);
// The text value of a qualifier given on the parsed line, or NULL.
const char* qualifier_text(int id);
// A switch as the parsed line gives it (defaults not counted): 1 given,
// 0 given negated, -1 absent.
int switch_given(int id);
// GEN-E-PARAMS naming the routine and the argument, replacing the stack; 0.
int params_error(const char* function, const char* item);

// Asks the user on the terminal: prints "question [default] " and reads a
// line until its first letter is one of `allowed`; an empty line gives the
// default, the end of standard input (nobody to answer) gives at_end.
char ask_user(const std::string& question, const char* allowed, char default_answer, char at_end);

// Usage texts from the documentation directory.
void print_brief_usage();
int print_user_usage();

// ---- Scrambled passwords --------------------------------------------------------

// The installation's scrambling key phrase (HKLM SOFTWARE\Vantorix
// "ScrambleKeyPhrase", default "Devidi").
std::string scramble_key_phrase();
// The plain text of a scrambled password; false when it does not decode or
// decipher.
bool descramble_password(const char* scrambled, std::string* plain);
// The scrambled form of a password (with its terminator enciphered).
bool scramble_password(const char* plain, std::string* scrambled);
// Overwrites a secret before its storage goes.
void wipe(std::string* secret);

// ---- Sessions of the command handlers ---------------------------------------------

// Connection settings gathered for a handler; texts of at most 99
// characters.
struct connection_settings {
    std::string server;
    std::string user;
    std::string password;
    std::string domain;
    int use_ssl = 0;
    uint16_t port = 0;
    int deployment_mode = 0;
    std::string deployment_user;
    std::string deployment_domain;
    ~connection_settings() { wipe(&password); }
};
enum { CONNECTION_TEXT_MAX = 99 };

int open_controller_session(session_handle* session, int application_id, const char* server,
                            const char* user, const char* password, const char* scrambled_password,
                            const char* domain, int use_ssl, uint16_t port, int deployment_mode,
                            const char* deployment_user, const char* deployment_domain);
int get_session_info(connection_settings* settings);
int connect_to_vx_svr(session_handle* session, int application_id);
int connect_to_vx_sat(session_handle* session, int application_id);
// Disconnects and frees a session the handler opened itself.
void close_own_session(session_handle* session);

// The session a command handler works with: the caller's, or one of its
// own that is closed on every path.
class CommandSession {
  public:
    explicit CommandSession(session_handle given) : session_(given) {}
    ~CommandSession() { close_own_session(&own_); }
    CommandSession(const CommandSession&) = delete;
    CommandSession& operator=(const CommandSession&) = delete;
    bool open(int application_id) {
        if (session_ != nullptr) return true;
        if (!connect_to_vx_svr(&own_, application_id)) return false;
        session_ = own_;
        return true;
    }
    session_handle get() const { return session_; }

  private:
    session_handle session_;
    session_handle own_ = nullptr;
};
