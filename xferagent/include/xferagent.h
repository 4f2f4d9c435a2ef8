/* xferagent: the transfer agent, one transfer stream of a job.
 *
 * The program `xferagent` is a small launcher: it opens the trace, checks
 * that it has a command line, binds the foundation library, the key tables
 * and the transfer engine's command library (libxferapi.so) by path, then
 * this core library (libxferagent.so), and calls xferagent_run with the
 * command library's three calls. Everything else comes from the
 * environment (VANTORIX_ISSUER_PID, VANTORIX_CONFIG_FILE, CV_HOME_DIR,
 * VANTORIX_MONITOR_TRANSFER, ZLANE_ACK_FILE, ZLANE_NACK_FILE); the result
 * file, the acknowledgement files and the exit code are the agent's output. */
#ifndef XFERAGENT_H
#define XFERAGENT_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define XFERAGENT_API __attribute__((visibility("default")))

/* The command library's calls, as the launcher bound them. */
typedef struct xferagent_api {
    int (*set_user_monitor_routine)(void (*routine)(int event, void* data));
    int (*do_command)(const char* command_line);
    const char* (*get_last_msg)(void);
} xferagent_api;

/* Runs the command line and gives the process exit code. trace is the open
 * trace stream, or NULL when tracing is off. The progress routine may end
 * the process itself (the issuer ended, or progress cannot be recorded). */
XFERAGENT_API int xferagent_run(const xferagent_api* api, const char* command_line, FILE* trace);

/* The exit code of a command status: 0 for success (odd), the status when
 * it is a failure between 1 and 255, else 255. */
XFERAGENT_API int xferagent_exit_code(int status);

#ifdef __cplusplus
}
#endif

#endif
