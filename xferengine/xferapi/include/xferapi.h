/* xferapi: the transfer engine's command library, the way the transfer
 * agent runs transfers. zlane_do_command runs one transfer command (its
 * text, with or without the command word "zlane" in front) through the
 * engine's command image in the calling thread and returns its status:
 * odd is success (1), a failure is an even number from 2 to 254, so it
 * survives as an exit code.
 * While the command runs, the routine given to
 * zlane_set_user_monitor_routine (per thread) is called with an event type
 * and a pointer to the event's data, valid only during the call. */
#ifndef XFERAPI_H
#define XFERAPI_H

#include <stdint.h>

#define XFERAPI_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Event types. */
enum { XFERAPI_EVENT_FILE = 3, XFERAPI_EVENT_COUNTERS = 4, XFERAPI_EVENT_END = 5 };
/* Kinds of a file event. */
enum { XFERAPI_FILE_UPDATE = 2, XFERAPI_FILE_END = 8 };

/* Event 3: the kind and the kind's record. */
typedef struct xferapi_file_event {
    int32_t kind;
    void* record;
} xferapi_file_event;

/* Event 3, kind 2: the file being transferred. */
typedef struct xferapi_update_record {
    const char* source;     /* 1 */
    const char* target;     /* 2 */
    const char* temporary;  /* 3, or NULL */
    const char* model;      /* 4, or NULL */
    int32_t percent;        /* 5 */
    int32_t rate;           /* 6: bytes per second */
    const char* file_size;  /* 7: decimal */
    int32_t files_done;     /* 8 */
    int32_t files_left;     /* 9 */
    const char* bytes_done; /* 10: bytes of this file so far, decimal */
} xferapi_update_record;

/* Event 3, kind 8: the end of one file. */
typedef struct xferapi_file_end_record {
    const char* file_name; /* 1: the source */
    const char* target;    /* 2 */
    int32_t status;        /* 3: 1 success, 0 failure */
    const char* error;     /* 4: the error text of a failure, else NULL */
} xferapi_file_end_record;

/* Event 4: the run's counters. */
typedef struct xferapi_counters_record {
    int32_t phase;                      /* 1: 2 a file is transferred, 6 the end */
    int32_t percent;                    /* 2: of the current file */
    char flag;                          /* 3 */
    int32_t bytes_done;                 /* 4: of the current file, low 32 bits */
    int32_t bytes_done_high;            /* 5 */
    float fraction;                     /* 6 */
    int32_t rate;                       /* 7 */
    int32_t files_transferred;          /* 8 */
    int32_t files_failed;               /* 9 */
    int32_t files_left;                 /* 10 */
    int32_t total_bytes;                /* 11: low 32 bits */
    int32_t total_bytes_high;           /* 12 */
    const char* cipher;                 /* 13 */
    const char* mac;                    /* 14 */
    const char* compression;            /* 15 */
    int32_t unused1;                    /* 16 */
    int32_t unused2;                    /* 17 */
    const char* bytes_done_text;        /* 18 */
    const char* bytes_transferred_text; /* 19: bytes of the run, decimal */
} xferapi_counters_record;

/* Event 5: the end of the command. */
typedef struct xferapi_end_record {
    int32_t status;      /* as zlane_do_command returns it */
    const char* message; /* the command's last message */
} xferapi_end_record;

typedef void (*zlane_user_monitor_routine)(int event, void* data);

XFERAPI_API int zlane_set_user_monitor_routine(zlane_user_monitor_routine routine);
XFERAPI_API int zlane_do_command(const char* command_line);
/* The last message of the calling thread's last command. */
XFERAPI_API const char* zlane_get_last_msg(void);

#ifdef __cplusplus
}
#endif

#endif
