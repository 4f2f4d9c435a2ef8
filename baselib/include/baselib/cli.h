/* Command tables, command-line parsing, parse results and the parse cache.
 *
 * A program describes its commands in a constant table of command rows; the
 * parser turns one command line into a parse result (a linked list of
 * cli_parse_node headed by the command node) that the program reads by
 * qualifier id or parameter number. All parser state is per thread; tables
 * are read-only (apart from the cache field of a table's first row) and may
 * be shared by threads. */
#ifndef BASELIB_CLI_H
#define BASELIB_CLI_H

#include <baselib/base.h>
#include <stdio.h>
#include <time.h>

BASELIB_EXTERN_C_BEGIN

/* Sizes of the parser's working buffers and limits. */
enum {
    CLI_BUFFER_SIZE = 100000,     /* token and value buffers; longest value */
    CLI_RENDER_SIZE = 1000,       /* value function rendering (operation 3) */
    CLI_CONTEXT_SLOTS = 100,      /* numbered context slots per thread */
    CLI_ITERATOR_DEPTH = 10,      /* iterator stack */
    CLI_MULTI_LISTS = 20,         /* lists of the multi-list iterator */
    CLI_ERROR_TEXT_MAX = 79,      /* characters kept of each error text */
    CLI_ALLOWED_TEXT_MAX = 9999,  /* characters kept of the allowed-values text */
    CLI_FILES_LIST_NAME_MAX = 255 /* characters of a files-list name */
};

/* Messages of facility CLI. */
enum {
    CLI_NOERR = 0x1101,
    CLI_CNOTFOUND = 0x1102,
    CLI_AMBCOM = 0x1103,
    CLI_AMBKEYW = 0x1104,
    CLI_AMBQUAL = 0x1105,
    CLI_QNOTFOUND = 0x1106,
    CLI_QMUSTVAL = 0x1107,
    CLI_INVVAL = 0x1108,
    CLI_QMUST = 0x1109,
    CLI_INVQCOMB = 0x110A,
    CLI_BQMUST = 0x110B,
    CLI_PRSFIL = 0x110C,
    CLI_TOOMANYP = 0x110D,
    CLI_INVALMML = 0x110E,
    CLI_INVASMML = 0x110F,
    CLI_PARAMNOT = 0x1110,
    CLI_QNOTNEG = 0x1111,
    CLI_SYNERR = 0x1112,
    CLI_FILELIST = 0x1113,
    CLI_MISSQ = 0x1114,
    CLI_MISSPART = 0x1115,
    CLI_CTRLZ = 0x1116,
    CLI_MALLOCF = 0x1117,
    CLI_EMPSTR = 0x1118,
    CLI_PARAMNOTLIST = 0x1119,
    CLI_INFO = 0x111A,
    CLI_INVALP = 0x111B,
    CLI_NOVALPO = 0x111C
};

/* Qualifier row flags. */
#define CLI_REQUIRED 0x1u
#define CLI_NUMERIC 0x2u
#define CLI_VALUE 0x4u
#define CLI_NOPARAMS 0x8u
#define CLI_DEFAULT 0x20u
#define CLI_POSITIONAL 0x40u
#define CLI_LIST 0x100u
#define CLI_NEGATABLE 0x200u
#define CLI_DATE 0x400u
#define CLI_PASSWORD 0x800u
#define CLI_FILESPEC 0x1000u
#define CLI_DROP_DEFAULT 0x8000u
#define CLI_CONDEF 0x20000u
#define CLI_SECRET 0x40000u
#define CLI_WHOLE_KEYWORD 0x100000u
#define CLI_SYNTAX_SWITCH 0x200000u
#define CLI_GROUP 0x400000u
#define CLI_PREFERRED 0x800000u
#define CLI_ERROR_CONTEXT 0x1000000u
#define CLI_OPTIONAL_PASS 0x2000000u
#define CLI_ANY_PARAMS 0x4000000u

/* Parameter definition flags. */
#define CLI_PARAM_LIST 0x10u
#define CLI_PARAM_LIST2 0x100u
#define CLI_PARAM_POSITIONAL 0x40u
#define CLI_PARAM_OPTIONAL 0x80u
#define CLI_PARAM_NOPROMPT 0x2000u
#define CLI_PARAM_REST 0x4000u

/* Node marks. */
#define CLI_MARK_LIST_HEAD 0x1u
#define CLI_MARK_QUOTED 0x2u
#define CLI_MARK_DEFAULTED 0x4u
#define CLI_MARK_ROW_DEFAULT 0x8u
#define CLI_MARK_SECRET 0x10u
#define CLI_MARK_OPTIONAL 0x20u

/* Value function operations. */
enum { CLI_OP_CHECK = 0, CLI_OP_FREE = 1, CLI_OP_DUMP = 2, CLI_OP_RENDER = 3 };

typedef struct cli_qualifier_row cli_qualifier_row;
typedef struct cli_command_row cli_command_row;
typedef struct cli_parse_node cli_parse_node;
typedef struct cli_cache cli_cache;
typedef struct cli_context* cli_context_handle;

/* Checks and converts a value (operation 0: text is the parser's value
 * buffer of CLI_BUFFER_SIZE bytes and may be rewritten), frees the converted
 * form (1), dumps it (2) or renders it into text (3: CLI_RENDER_SIZE bytes).
 * Returns nonzero for success. */
typedef int (*cli_value_function)(int operation, char* text, void** converted,
                                  const cli_qualifier_row* row);

/* Supplies a missing parameter: writes the answer (at most size - 1
 * characters) and returns 1, or returns 0 for end of input. */
typedef int (*cli_prompt_function)(const cli_command_row* row, char* answer, size_t size);

struct cli_qualifier_row {
    const char* name;
    int32_t id; /* positive; synonyms share one id */
    uint32_t flags;
    const char* const* keywords;
    int16_t keyword_count;
    const int32_t* excluded;
    int16_t excluded_count;
    const int32_t* companions;
    int16_t companion_count;
    const char* default_value;
    cli_value_function value_function;
    /* CLI_GROUP: a cli_qualifier_group; CLI_SYNTAX_SWITCH: a cli_table_ref;
     * otherwise data for the value function. */
    const void* extra;
};

/* A nested qualifier table searched in place of a group row. */
typedef struct cli_qualifier_group {
    const cli_qualifier_row* rows;
    int16_t count;
} cli_qualifier_group;

typedef struct cli_parameter_def {
    uint32_t flags;
    const char* default_value;
} cli_parameter_def;

struct cli_command_row {
    const char* name;
    const char* const* usage;
    int16_t usage_count;
    const char* const* parameter_names;
    const cli_parameter_def* parameters;
    int16_t parameter_count; /* -1: any number, unchecked */
    cli_prompt_function prompt;
    const cli_qualifier_row* qualifiers;
    int16_t qualifier_count;
    cli_cache* cache; /* first row only */
};

/* A command table is an array of command rows with a row count. */
typedef cli_command_row cli_command_table;

/* The replacement table of a syntax-switch qualifier, with its own count. */
typedef struct cli_table_ref {
    cli_command_row* rows;
    int16_t count;
} cli_table_ref;

struct cli_parse_node {
    int32_t id;  /* command: table index; qualifier: row id; parameter: -1, -2, ... */
    char kind;   /* 'C', 'Q' or 'P' */
    char* value; /* owned by the result */
    int32_t number;
    uint8_t given; /* 1 given, 0 negated (parameters: 0) */
    uint32_t marks;
    struct tm date;
    void* converted; /* owned by the row's value function */
    cli_parse_node* owner;
    cli_parse_node* next_value;
    cli_parse_node* next;
    uint32_t internal_flags;
    const cli_qualifier_row* definition;
    uint32_t references; /* command node only */
    uint32_t changes;    /* command node only */
};

/* Set-up and settings of the calling thread's parser. */
BASELIB_API int cli_init(void);
BASELIB_API int cli_clean_up(void);
BASELIB_API void cli_set_command_table(cli_command_row* table, int count);
BASELIB_API void cli_set_switch_char(char c);
BASELIB_API char cli_get_switch_char(void);
BASELIB_API void cli_set_separator_char(char c);
BASELIB_API char cli_get_separator_char(void);
BASELIB_API void cli_set_parse_mode(int mode);
BASELIB_API int cli_get_parse_mode(void);
BASELIB_API void cli_set_unescape(int flag);
/* Whether "@name" opens a files list and splices its text into the line (1,
 * the default for local command lines) or is an ordinary text (0). Callers
 * that parse text from peers turn it off. The setting belongs to the thread
 * and survives cli_init and cli_clean_up. */
BASELIB_API void cli_set_files_lists(int allowed);
BASELIB_API int cli_get_files_lists(void);

/* Parsing: 1 success, 0 failure with the CLI message on the error stack. */
BASELIB_API int cli_dcl_parse(const char* line);
BASELIB_API int cli_dcl_parse_intern(const char* line, int use_cache);
BASELIB_API int cli_dcl_parse_overriden(const char* line);
BASELIB_API int cli_dcl_parse_overridden_new(cli_context_handle first, cli_context_handle second);
/* The full command line as last parsed, cut to size - 1 characters; returns
 * its length with the terminator. */
BASELIB_API int cli_get_command_line(char* buffer, size_t size);
BASELIB_API int cli_get_command_line_len(void);
BASELIB_API int cli_get_err_code(void);
/* Replaces password values in the line (in place; never longer). */
BASELIB_API int cli_hide(char* line);
BASELIB_API int get_vx_qual_value(const char* name, char* line);
BASELIB_API int cli_subst_shtrudel(int position);
BASELIB_API int cli_subst_password(int position);
BASELIB_API cli_parse_node* cli_get_current_res(void);
BASELIB_API void cli_set_current_res(cli_parse_node* node);

/* Reading the current result. */
BASELIB_API int cli_get_value(int id, char kind, cli_parse_node** node);
BASELIB_API int cli_true_present(int id, char kind, cli_parse_node** node);
BASELIB_API int cli_true_present_no_default(int id, char kind, cli_parse_node** node);
BASELIB_API int cli_present(int id, char kind);
BASELIB_API int cli_present_all(int id, char kind);
BASELIB_API int cli_get_command(void);
BASELIB_API int cli_goto_param(const char* value);

/* Iterators; the copying ones cut the text to size - 1 characters. */
BASELIB_API void cli_init_iterator(int id);
BASELIB_API int cli_iterator_next(char* buffer, size_t size);
BASELIB_API int cli_push_iterator(void);
BASELIB_API int cli_pop_iterator(void);
BASELIB_API void cli_init_qual_iterator(const char* text);
BASELIB_API int cli_qual_iterator_next(char* buffer, size_t size);
BASELIB_API int cli_init_qual_multi_list_iterator(const char* text);
BASELIB_API int cli_qual_multi_list_iterator_next(char*** list);

/* Saved contexts: numbered slots and handles. */
BASELIB_API void cli_context_init(void);
BASELIB_API int cli_save_context(int id);
BASELIB_API int cli_load_context(int id);
BASELIB_API int cli_free_context(int id);
BASELIB_API int cli_delete_context(int id);
BASELIB_API cli_context_handle cli_get_context_handle(void);
BASELIB_API int cli_free_context_handle(cli_context_handle handle);
BASELIB_API int cli_truncate_handle(cli_context_handle handle);
BASELIB_API int cli_save_context_to_handle(cli_context_handle handle);
BASELIB_API int cli_load_context_from_handle(cli_context_handle handle);
BASELIB_API int cli_get_context_changes(cli_context_handle handle);
BASELIB_API void cli_clean_context(void);
BASELIB_API void cli_reset_get_all(void);

/* Output: the canonical line is a heap text the caller frees (cv_free). */
BASELIB_API char* cli_new_get_canon_command_line(int strip);
BASELIB_API char* cli_get_canon_command_line(void);
BASELIB_API int cli_dump_to_ini(FILE* file, const char* prefix);
BASELIB_API int cli_remove_defaults(void);
BASELIB_API void cli_dbg_dump(void);
BASELIB_API const char* const* cli_get_command_usage(const char* name, int* count);
BASELIB_API void cli_print_usage(const cli_command_row* table, int row);
BASELIB_API int cli_to_upper(char* text);
/* A weekly schedule text as day names and times, in a buffer of the calling
 * thread until its next call; other texts come back as they are. */
BASELIB_API const char* parse_weekly(const char* text);

/* Value checks and conversions for command tables. */
BASELIB_API int cli_check_date(int operation, const char* text, struct tm* date);
BASELIB_API int cli_asc_to_clidate(const char* text, struct tm* date);
BASELIB_API int cli_check_number(const char* text, int length);
BASELIB_API int cli_check_time_string_format(int operation, char* text, void** converted,
                                             const cli_qualifier_row* row);
BASELIB_API int cli_conv_string_to_seconds(int operation, char* text, void** converted,
                                           const cli_qualifier_row* row);
BASELIB_API int cli_conv_string_to_minutes(int operation, char* text, void** converted,
                                           const cli_qualifier_row* row);
/* extra: cli_bit_keyword rows ended by one without keyword. */
typedef struct cli_bit_keyword {
    const char* keyword;
    int bit; /* 0 to 159 */
} cli_bit_keyword;
BASELIB_API int cli_user_bit_mask(int operation, char* text, void** converted,
                                  const cli_qualifier_row* row);
BASELIB_API int cli_user_bit_mask_test(int bit, const void* bit_sets);

/* The walk of the result under construction that the standard form uses. */
typedef struct cli_std_token {
    int kind; /* 0 command, 1 parameter, 2 qualifier */
    uint32_t marks;
    int32_t id;
    int given;    /* -1 when the row is not a negatable switch */
    int filespec; /* the row carries CLI_FILESPEC */
    char* value;  /* heap copy or NULL; the caller frees it (cv_free) */
    int single;
    int os_code;
} cli_std_token;
BASELIB_API void cli_std_init_iterator(void);
BASELIB_API int cli_std_iterate(cli_std_token* token);
BASELIB_API int cli_std_iterate_pos(cli_std_token* token);
BASELIB_API char* cli_std_token_get_next_value(void);
BASELIB_API const char* cli_std_get_qual_name(int id);

/* Parse cache attached to a command table's first row. */
BASELIB_API int cc_set_command_table_cache(cli_command_row* table, int slots);
BASELIB_API cli_cache* cc_allocate_cache(int slots, const char* id);
BASELIB_API void cc_free_cache(cli_cache* cache);
BASELIB_API int cc_dcl_parse(const char* line, cli_cache* cache);

BASELIB_EXTERN_C_END

#endif
