/* mon_api: the monitor library the transfer engine loads from CommonDir.
 * It is outside the system; this stand-in answers every call with success
 * and, when the environment variable VX_MON_API_LOG names a file, appends
 * one line per event to it. Handles are opaque. */
#ifndef MON_API_H
#define MON_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The explicit event of mon_api_handle_send_event: 13 fields in this
 * order; texts are pointers (or NULL). */
typedef struct mon_api_event {
    const char* node;
    int32_t application;
    int32_t uid;
    int32_t code1;
    int32_t code2;
    int32_t zero1;
    int32_t zero2;
    const char* group;
    const char* empty;
    int64_t time;
    const char* description;
    const char* data;
    int32_t data_length; /* with its terminating zero, or 0 */
} mon_api_event;

typedef void* mon_api_handle;

int mon_api_init(void);
int mon_api_clean(void);
int mon_api_handle_allocate(mon_api_handle* handle, int flag);
int mon_api_handle_init(mon_api_handle handle);
void mon_api_handle_set_product(mon_api_handle handle, int application);
void mon_api_handle_set_monitoring_group(mon_api_handle handle, const char* group);
void mon_api_handle_set_defaults(mon_api_handle handle, int uid, int parent_application,
                                 int parent_uid, int reserved1, int reserved2);
int mon_api_handle_send_event_with_defaults(mon_api_handle handle, int code1, int code2,
                                            int32_t* event_word, int64_t time,
                                            const char* description, const char* data,
                                            int data_length);
void mon_api_handle_send_event(mon_api_handle handle, const mon_api_event* event);
int mon_api_handle_clean(mon_api_handle handle);
int mon_api_handle_free(mon_api_handle handle);

#ifdef __cplusplus
}
#endif

#endif
