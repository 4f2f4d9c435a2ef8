/* jobctl: the C API of Vantorix (libjobctl.so).
 *
 * Programs, scripts and the web console drive a controller through it: open
 * a session to the controller's connection server, run command lines of the
 * qmt command language ("submit", "show", "hold" ...), read jobs and their
 * fields. Two families of exports:
 *
 * - jobctl_* functions return 1 for success and 0 for failure, with the
 *   reason on the calling thread's error stack (baselib's errors.h);
 * - qmt_* functions are the published interface: they return a QMT_STATUS
 *   and the caller fetches the text of a failure with qmt_get_error_msg.
 *
 * Every piece of state is per thread (output stream, last status, results
 * of the last command, parse state, error stack), so threads may call the
 * library at once, each with its own session or sharing one. Two switches
 * are process-wide: tagged output and the "under parse" flag of the
 * printing functions. */
#ifndef JOBCTL_H
#define JOBCTL_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define JOBCTL_API __attribute__((visibility("default")))

/* ---- Status values and sizes ------------------------------------------------ */

typedef enum QMT_STATUS {
    QMT_API_SUCCESS = 0,
    QMT_API_ERROR = 1,
    QMT_API_TIME_OUT = 2,
    QMT_API_SYNTAX_ERROR = 3
} QMT_STATUS;

enum {
    JOBCTL_RESULT_TEXT_SIZE = 52,  /* job ids a command hands back, NUL included */
    JOBCTL_REPORT_FILE_SIZE = 256, /* local report file names, NUL included */
    JOBCTL_DEFAULT_PORT = 2837     /* connection server port without a configured service */
};

/* One client-library session to a connection server; the caller owns it
 * (jobctl_allocate_session ... jobctl_free_session). */
typedef struct nodelink_session* session_handle;

/* ---- Library frame: trace, error text, output stream, job kinds --------- */

/* Sets up the API's trace from the per-user registry values "ApiTraceMask"
 * and "ApiTraceFile" (HKEY_CURRENT_USER SOFTWARE\Vantorix). */
JOBCTL_API void jobctl_init(void);
JOBCTL_API void qmt_init(void);
/* The calling thread's error text, newest entry first, cut to size - 1
 * characters and always terminated; a size of 0 or below writes nothing. */
JOBCTL_API void qmt_get_error_msg(char* buffer, int size);
/* Where the calling thread's printing goes; NULL prints nothing. A stream
 * the caller sets stays the caller's: the library never closes it. */
JOBCTL_API void jobctl_set_output_stream(FILE* stream);
JOBCTL_API int jobctl_get_default_port(uint16_t* port);
/* Job kinds by the bits of a scheduler job type. */
JOBCTL_API int jobctl_is_core_job(int job_type);
JOBCTL_API int jobctl_is_distribution_job(int job_type);
JOBCTL_API int jobctl_is_core_rollback_job(int job_type);
JOBCTL_API int jobctl_is_distribution_rollback_job(int job_type);

/* ---- Command interpreter ------------------------------------------------------ */

/* Runs one command line and returns its QMT_STATUS. On success the
 * command's text result (a new job id) is copied into result, which holds
 * JOBCTL_RESULT_TEXT_SIZE bytes (NULL: not wanted). Printing goes to
 * standard output and is set back there after the command. A NULL session
 * lets the command open and close a session of its own. */
JOBCTL_API int jobctl_do_command(const char* command, session_handle session, char* result);
/* The same, printing on the thread's current output stream. */
JOBCTL_API int jobctl_do_command_ex(const char* command, session_handle session);
/* The same, printing nothing unless the command names an "-output" file,
 * which then stays the thread's output stream. */
JOBCTL_API int qmt_do_command(const char* command, session_handle session);

/* ---- Printing: plain lines for people, tagged elements for programs ----- */

JOBCTL_API void jobctl_print_tag(const char* name, int open);
JOBCTL_API int jobctl_print_val_no_tag(const char* value);
JOBCTL_API void jobctl_print_formated_string(const char* name, const char* value);
JOBCTL_API void jobctl_print_formated_int(const char* name, int32_t value);
JOBCTL_API void jobctl_print_formated(const char* name, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
/* Process-wide: nonzero selects the tagged form. Returns the value. */
JOBCTL_API int jobctl_print_set_tagged_output(int value);
JOBCTL_API int jobctl_set_under_parse(int value);

/* ---- Sessions ------------------------------------------------------------------ */

/* Calling order: allocate, set credentials, connect, use, disconnect, free. */
JOBCTL_API int jobctl_allocate_session(session_handle* session, int application_id);
/* A scrambled password (the "scramble" command's form) wins over a plain
 * one; port 0 takes the connection server's default port; a connect
 * time-out of 0 or below sets none. Does not connect. */
JOBCTL_API int jobctl_set_credentials(session_handle session, const char* server, const char* user,
                                      const char* password, const char* scrambled_password,
                                      const char* domain, int use_ssl, uint16_t port,
                                      int connect_timeout);
JOBCTL_API int jobctl_connect(session_handle session);
JOBCTL_API int jobctl_disconnect(session_handle session);
/* Frees the session (after jobctl_disconnect) and clears the handle. */
JOBCTL_API int jobctl_free_session(session_handle* session);
JOBCTL_API int jobctl_is_connected(session_handle session, int* connected);
JOBCTL_API int jobctl_is_administrator(session_handle session, int* administrator);

/* The HXB console's hosts catalog: the caller's bytes, a NUL-terminated
 * text whose terminator counts in the size. Loading answers 1 (done; with
 * a NULL buffer *size is set to the size needed), 0 (failure, or a buffer
 * too small: *size is set to the size needed and nothing is pushed), 2
 * (the catalog file cannot be opened) or 4 (the catalog directory cannot be
 * made, or memory ran out). */
JOBCTL_API int jobctl_load_catalog(char* buffer, int* size);
JOBCTL_API int jobctl_store_catalog(const char* buffer, int size);

#ifdef __cplusplus
}
#endif

#endif
