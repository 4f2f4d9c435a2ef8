/* Error stack and message catalog.
 *
 * Every operation reports failure by returning 0 and leaving the reason on
 * the calling thread's error stack; each caller on the way up adds its own
 * entry. The stack keeps the newest nine entries; entries are formatted from
 * the message catalog and read back as one joined text, newest first. */
#ifndef BASELIB_ERRORS_H
#define BASELIB_ERRORS_H

#include <baselib/base.h>

BASELIB_EXTERN_C_BEGIN

enum {
    ERR_MAX_ENTRIES = 9,        /* entries kept on the stack */
    ERR_ENTRY_TEXT_SIZE = 5120, /* bytes of one entry's text, NUL included */
    ERR_LOG_PATH_MAX = 255,     /* characters of the log file path */
    ERR_MAX_RENAMES = 100,      /* facility renames per thread */
    ERR_RENAME_NAME_MAX = 55    /* characters of a facility rename */
};

/* Severities of catalog messages. */
enum { ERR_SEV_S = 0, ERR_SEV_I = 1, ERR_SEV_W = 2, ERR_SEV_E = 3, ERR_SEV_F = 4 };

/* Codes of the most used catalog messages. */
enum {
    ERR_SYS_ERRMSG = 0x203,   /* "%s" with a system error text */
    ERR_GEN_MEMORY = 0x1001,  /* "out of memory (%s at %s-%d)" */
    ERR_GEN_GENERAL = 0x1002, /* "%s" */
    ERR_GEN_PARAMS = 0x100E,  /* "invalid function parameter (<%s>/<%s>)" */
    ERR_UNKNOWN = 0xFFFF      /* "Unknown error" */
};

/* One row of the message catalog. */
typedef struct err_entry {
    uint32_t code;
    uint32_t facility;
    uint32_t severity; /* ERR_SEV_S .. ERR_SEV_F */
    const char* identifier;
    const char* format; /* printf format */
} err_entry;

/* One row of the facility table. */
typedef struct err_facility_entry {
    uint32_t code; /* base of its messages' codes */
    const char* name;
    uint32_t first_index; /* index of its first row in the catalog */
} err_facility_entry;

/* One stack entry as it lies in the raw stack view: 5120 bytes of
 * NUL-terminated text followed by the code (-1 for a plain text entry) as a
 * 32-bit little-endian integer; 5124 bytes in all. */
typedef struct err_stack_entry {
    char text[ERR_ENTRY_TEXT_SIZE];
    int32_t code;
} err_stack_entry;

BASELIB_API int err_init(void);
BASELIB_API int err_shutdown(void);

/* Pushing: each returns 1 when the entry was pushed. */
BASELIB_API int err_set_error(int code, ...);
BASELIB_API int err_add_error(int code, ...);
BASELIB_API int err_add_text_error(const char* text);
BASELIB_API int err_add_text_error_before_stack(const char* text);
BASELIB_API int err_add_raw_error(const err_stack_entry* entry);
/* which: 0 the last failed system call, non-zero a C run-time error (errno
 * either way on this platform; the texts differ in their code word). */
BASELIB_API int err_add_system_error(int which);
BASELIB_API int err_set_system_error(int which);
BASELIB_API int err_set_network_error(void);
BASELIB_API int err_clear_error_stack(void);

/* Reading. n counts from the newest entry (0). */
BASELIB_API const char* err_get_error_msg(void);
BASELIB_API int err_get_error_code(int n);
BASELIB_API int err_get_error_severity(int n);
BASELIB_API int err_get_error_facility(int n);
BASELIB_API const char* err_get_error_text(int n);
BASELIB_API int err_get_max_error_severity(void);
BASELIB_API int err_get_stack_depth(void);

/* Raw view: *entries points into the thread's state (oldest first). */
BASELIB_API int err_get_stack_desc(const err_stack_entry** entries, int* byte_size, int* count);
BASELIB_API int err_set_stack_desc(const err_stack_entry* entries, int byte_size, int count);

BASELIB_API int err_save_error(void);
BASELIB_API const char* err_get_saved_error(void);

/* Printing and logging. */
BASELIB_API int err_print_error_msg(void);
BASELIB_API int err_set_log_file(const char* path);
BASELIB_API int err_set_log_interactive(int flag);
BASELIB_API int err_set_log_syslog(int flag);
BASELIB_API int err_set_syslog_severity(int severity);
BASELIB_API int err_change_facility(uint32_t facility, const char* name);

/* Catalog. */
BASELIB_API const err_entry* err_get_entry(uint32_t code);

/* Reports one job event to the system log (ident "Vantorix"). */
BASELIB_API int err_event_report(int job_kind, const char* job_name, const char* job_id,
                                 const char* exit_message, int result_kind);

/* Frame functions of the module. */
BASELIB_API int err_init_process(long index);
BASELIB_API int err_clean_process(void);
BASELIB_API int err_init_thread(void** slot);
BASELIB_API int err_clean_thread(void** slot);

BASELIB_EXTERN_C_END

#endif
