/* Socket handles: IPv4 TCP and UDP connections with time-outs, whole-buffer
 * transfers, hook routines for a secured layer, selection groups, and
 * handing a connected socket over to another process.
 *
 * Sockets are close-on-exec. Addresses are IPv4 in network order, ports in
 * host order. Time-outs are seconds; 0 means none. */
#ifndef BASELIB_CV_NET_H
#define BASELIB_CV_NET_H

#include <baselib/base.h>

BASELIB_EXTERN_C_BEGIN

typedef struct cv_net_handle cv_net_handle;
typedef struct cv_net_selection_group cv_net_selection_group;

/* Send or receive routine of a secured layer: moves `size` bytes and gives
 * the count (a receive may give -1 for the peer's orderly close). */
typedef int (*cv_net_hook_routine)(cv_net_handle* handle, void* buffer, int size, int* count);

/* Remote information record of cv_net_set_remote_info. */
typedef struct cv_net_remote_info {
    const char* host_name;
    const char* service_name; /* or NULL */
    uint16_t port;
} cv_net_remote_info;

enum { CV_NET_TCP = 0, CV_NET_UDP = 1 };
enum { CV_NET_IO_SYNC = 0, CV_NET_IO_ASYNC = 1, CV_NET_IO_NON_BLOCKING = 2 };
/* Option flags: RETURN_PARTIAL makes a blocking receive return after the
 * first piece of data. */
enum { CV_NET_FLAG_DEFAULT = 1, CV_NET_FLAG_RETURN_PARTIAL = 2 };
/* Selection interest and event flags. */
enum { CV_NET_SELECT_WRITE = 4, CV_NET_SELECT_READ = 8, CV_NET_SELECT_EXCEPT = 32 };
enum { CV_NET_HOOK_SEND = 0, CV_NET_HOOK_RECV = 1 };
enum { CV_NET_HANDOVER_FILE_SIZE = 372 };

/* NET messages of the catalog, and the time-out of a connect. */
enum {
    CV_NET_ERR_BADPTR = 0x1E01,
    CV_NET_ERR_BADSESS = 0x1E02,
    CV_NET_ERR_BADPROT = 0x1E03,
    CV_NET_ERR_MALLOC = 0x1E04,
    CV_NET_ERR_BADINFO = 0x1E05,
    CV_NET_ERR_BADIO = 0x1E06,
    CV_NET_ERR_NOHOST = 0x1E07,
    CV_NET_ERR_RESHOST = 0x1E08, /* "failed to resolve hostname <%s>" */
    CV_NET_ERR_NOSERVICE = 0x1E09,
    CV_NET_ERR_CRESOCK = 0x1E0A,
    CV_NET_ERR_SERUNK = 0x1E0B, /* "could not resolve port setting for service <%s>" */
    CV_NET_ERR_CONNF = 0x1E0C,
    CV_NET_ERR_SEND = 0x1E0D,
    CV_NET_ERR_NOTACT = 0x1E0E,
    CV_NET_ERR_RECV = 0x1E0F,
    CV_NET_ERR_BIND = 0x1E10,
    CV_NET_ERR_LISTEN = 0x1E11,
    CV_NET_ERR_ACCEPT = 0x1E12,
    CV_NET_ERR_INCNST = 0x1E13,
    CV_NET_ERR_SELECT = 0x1E14,
    CV_NET_ERR_INVHC = 0x1E15, /* "hook code %d is invalid" */
    CV_NET_ERR_CONNTO = 0x31EA /* ZL: "connection timed out (%d seconds)" */
};

/* Start and names. */
BASELIB_API int cv_net_init(void);
BASELIB_API int cv_net_clean(void);
BASELIB_API int cv_net_resolve_hostname(const char* host, uint32_t* address);
BASELIB_API int cv_net_resolve_service(const char* service, int protocol, uint16_t* port);

/* Handles. */
BASELIB_API int cv_net_allocate_handle(int protocol, cv_net_handle** handle);
BASELIB_API int cv_net_free_handle(cv_net_handle* handle);
BASELIB_API int cv_net_set_protocol(cv_net_handle* handle, int protocol);
BASELIB_API int cv_net_set_io_mode(cv_net_handle* handle, int mode);
BASELIB_API int cv_net_set_flags(cv_net_handle* handle, uint32_t flags);
BASELIB_API int cv_net_add_flags(cv_net_handle* handle, uint32_t flags);
BASELIB_API int cv_net_clear_flags(cv_net_handle* handle, uint32_t flags);
BASELIB_API int cv_net_set_remote_info(cv_net_handle* handle, int kind,
                                       const cv_net_remote_info* info);
BASELIB_API int cv_net_set_svc_name(cv_net_handle* handle, const char* name);
/* The handle's own send and receive sizes (no socket option is set);
 * BADSESS for a missing handle. */
BASELIB_API int cv_net_set_send_size(cv_net_handle* handle, int size);
BASELIB_API int cv_net_set_recv_size(cv_net_handle* handle, int size);
BASELIB_API int cv_net_set_send_buffer_size(cv_net_handle* handle, int bytes);
BASELIB_API int cv_net_set_recv_buffer_size(cv_net_handle* handle, int bytes);
BASELIB_API int cv_net_set_send_timeout(cv_net_handle* handle, int seconds);
BASELIB_API int cv_net_set_recv_timeout(cv_net_handle* handle, int seconds);
BASELIB_API int cv_net_set_connect_timeout(cv_net_handle* handle, int seconds);
BASELIB_API int cv_net_set_nolinger(cv_net_handle* handle);
BASELIB_API int cv_net_set_reuseaddr(cv_net_handle* handle);
BASELIB_API int cv_net_set_user_context(cv_net_handle* handle, uintptr_t context);
BASELIB_API int cv_net_get_user_context(cv_net_handle* handle, uintptr_t* context);
BASELIB_API int cv_net_set_user_flags(cv_net_handle* handle, uint32_t flags);
BASELIB_API int cv_net_get_user_flags(cv_net_handle* handle, uint32_t* flags);
BASELIB_API int cv_net_is_active(cv_net_handle* handle);
BASELIB_API int cv_net_get_socket(cv_net_handle* handle, int* socket);
BASELIB_API int cv_net_override_socket(cv_net_handle* handle, int socket);
/* Connections and transfers. */
BASELIB_API int cv_net_connect(cv_net_handle* handle);
BASELIB_API int cv_net_disconnect(cv_net_handle* handle);
BASELIB_API int cv_net_bind(cv_net_handle* handle, const char* local_host, uint16_t port);
BASELIB_API int cv_net_listen(cv_net_handle* handle, int backlog);
/* On a failed accept errno holds accept's error (see accept_backoff.h). */
BASELIB_API int cv_net_accept(cv_net_handle* listener, cv_net_handle** accepted);
BASELIB_API int cv_net_send(cv_net_handle* handle, const void* data, int size, int* count);
BASELIB_API int cv_net_recv(cv_net_handle* handle, void* buffer, int size, int* count);
BASELIB_API int cv_net_send_sync(cv_net_handle* handle, const void* data, int size, int* count);
BASELIB_API int cv_net_send_async(cv_net_handle* handle, const void* data, int size, int* count);
BASELIB_API int cv_net_send_non_blocking(cv_net_handle* handle, const void* data, int size,
                                         int* count);
BASELIB_API int cv_net_recv_sync(cv_net_handle* handle, void* buffer, int size, int* count);
BASELIB_API int cv_net_recv_async(cv_net_handle* handle, void* buffer, int size, int* count);
BASELIB_API int cv_net_recv_non_blocking(cv_net_handle* handle, void* buffer, int size, int* count);

/* Hooks of a secured layer. */
BASELIB_API int cv_net_set_hook_routine(cv_net_handle* handle, int index,
                                        cv_net_hook_routine routine);
BASELIB_API int cv_net_set_hook_data(cv_net_handle* handle, void* data);
BASELIB_API int cv_net_get_hook_data(cv_net_handle* handle, void** data);
BASELIB_API int cv_net_set_hook_state(cv_net_handle* handle, int state);

/* Selection groups (no limit on the number of members). */
BASELIB_API int cv_net_allocate_selection_group(cv_net_selection_group** group);
BASELIB_API int cv_net_free_selection_group(cv_net_selection_group* group);
BASELIB_API int cv_net_init_selection_group(cv_net_selection_group* group);
BASELIB_API int cv_net_add_to_selection_group(cv_net_selection_group* group, cv_net_handle* handle,
                                              uint32_t interest);
BASELIB_API int cv_net_remove_from_selection_group(cv_net_selection_group* group,
                                                   cv_net_handle* handle);
BASELIB_API int cv_net_get_number_of_members(cv_net_selection_group* group);
BASELIB_API int cv_net_select(cv_net_selection_group* group, int milliseconds, int* ready);
BASELIB_API int cv_net_get_next_event(cv_net_selection_group* group, cv_net_handle** handle,
                                      uint32_t* events);

/* Hand-over of a connected socket to the process target_pid through a
 * 372-byte file (docs/porting.md describes its fields), and packing a
 * handle's fields into a signed network message (freed with cv_free). */
BASELIB_API int cv_net_save_socket_for_process(cv_net_handle* handle, int target_pid,
                                               const char* path);
BASELIB_API int cv_net_get_socket_from_file(int* socket, const char* path);
BASELIB_API int cv_net_pack_handle(cv_net_handle* handle, void** data, uint32_t* size);
BASELIB_API int cv_net_unpack_to_handle(const void* data, uint32_t size, cv_net_handle** handle);

BASELIB_EXTERN_C_END

#endif
