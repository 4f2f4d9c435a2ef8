/* Network messages: a flat buffer of typed elements in network byte order,
 * sealed with a CRC-32, and their transport in chunks with file and buffer
 * attachments over a connection handle (cv_net.h).
 *
 * Body: u32 checksum (CRC-32 of the bytes behind it), then items. An item is
 * a 16-bit code, optionally followed by a type byte and a payload. Every
 * integer is big-endian; strings carry their NUL, which their length counts. */
#ifndef BASELIB_NET_MESSAGES_H
#define BASELIB_NET_MESSAGES_H

#include <baselib/base.h>

BASELIB_EXTERN_C_BEGIN

typedef struct cvm_message cvm_message;
struct cv_net_handle;

/* Element types. */
enum {
    CVM_TYPE_INT = 0,
    CVM_TYPE_BOOL = 1,
    CVM_TYPE_STRING = 2,
    CVM_TYPE_VOID = 3,
    CVM_TYPE_TEXT_ATT = 4,
    CVM_TYPE_SHORT = 5,
    CVM_TYPE_BINARY_ATT = 6
};

/* Codes, sizes and the protocol version of the transport. */
enum {
    CVM_END_CODE = -2,              /* bare code that ends a sent message */
    CVM_MSG_SIZE_CODE = 1,          /* first field of a chunk header */
    CVM_LAST_MSG_CODE = 2,          /* third field of a chunk header */
    CVM_CHUNK_HEADER_SIZE = 10,     /* bytes of a chunk header */
    CVM_MSG_CHUNK_SIZE = 32768,     /* largest body or information chunk */
    CVM_DEFAULT_ATT_BUFFER = 32768, /* attachment buffer size of a new handle */
    CVM_MAX_MESSAGE_SIZE = 64 << 20 /* largest body a receiver assembles */
};
#define CVM_PROTOCOL_VERSION 2.027
#define CVM_BUFFER_ATT_NAME "__ATT_AS_A_BUFFER__"

/* Chunk kinds (the last field of a chunk header). */
enum {
    CVM_CHUNK_LAST = 0,
    CVM_CHUNK_MORE = 1,
    CVM_CHUNK_TEXT_ATT_MORE = 2,
    CVM_CHUNK_TEXT_ATT_LAST = 3,
    CVM_CHUNK_BINARY_ATT_MORE = 4,
    CVM_CHUNK_BINARY_ATT_LAST = 5,
    CVM_CHUNK_ATT_INFO_MORE = 6,
    CVM_CHUNK_ATT_INFO_LAST = 7,
    CVM_CHUNK_RESTART = 8
};

/* Items of the attachment-information message. */
enum {
    CVM_ATT_NAME_ON_TARGET_VALUE = 0,
    CVM_ATT_REPLACE_FILE_ON_TARGET_VALUE = 1,
    CVM_ATT_UNIX_MOD_TIME_VALUE = 2,
    CVM_ATT_NT_LSB_MOD_TIME_VALUE = 3,
    CVM_ATT_NT_MSB_MOD_TIME_VALUE = 4
};

/* Write status of a received attachment. */
enum { CVM_ATT_WRITTEN = 0, CVM_ATT_TARGET_NEWER = 1, CVM_ATT_WRITE_FAILED = 2 };

/* MSG messages of the catalog. */
enum {
    CVM_ERR_CRC = 0x5003,     /* "buffer checksum error" */
    CVM_ERR_TYPMIS = 0x5004,  /* "current parameter is of type %d and not type %d" */
    CVM_ERR_NOATT = 0x5005,   /* "attachment %d was not found" */
    CVM_ERR_SEND = 0x5006,    /* "error sending message" */
    CVM_ERR_ATTOPEN = 0x5007, /* "error opening <%s>" */
    CVM_ERR_ATTREAD = 0x5008, /* "error reading <%s>" */
    CVM_ERR_BADHEAD = 0x5009, /* "bad header received, got code <%d> instead <%s>" */
    CVM_ERR_RECV = 0x500A,    /* "error receiving message" */
    CVM_ERR_GETTEMP = 0x500B, /* "error generating temporary name" */
    CVM_ERR_ATTCRE = 0x500C,  /* "error creating <%s>" */
    CVM_ERR_ATTWR = 0x500D,   /* "error writing <%s>" */
    CVM_ERR_UNKTYP = 0x500E,  /* "unknown message type (%d)" */
    CVM_ERR_BADVAR = 0x500F,  /* "empty network variable <%s>" */
    CVM_ERR_ATTDEL = 0x5010   /* "error deleting <%s>" */
};

/* Handle life. cvm_read_message_to_handle wraps the caller's buffer (which
 * must outlive the handle) read-only and checks its checksum. */
BASELIB_API int cvm_allocate_handle(cvm_message** handle);
BASELIB_API int cvm_read_message_to_handle(cvm_message** handle, const void* buffer, uint32_t size);
BASELIB_API int cvm_init_handle(cvm_message* handle);
BASELIB_API int cvm_free_handle(cvm_message** handle);
BASELIB_API int cvm_get_size(const cvm_message* handle, uint32_t* size);
BASELIB_API int cvm_get_message_ptr(const cvm_message* handle, const void** message);
BASELIB_API int cvm_get_number_of_attachments(const cvm_message* handle, uint32_t* count);
BASELIB_API int cvm_set_temp_dir(cvm_message* handle, const char* directory);
BASELIB_API const char* cvm_get_temp_dir(const cvm_message* handle);
BASELIB_API int cvm_set_att_buffer_size(cvm_message* handle, uint32_t size);
BASELIB_API int cvm_set_remote_version(cvm_message* handle, double version);
/* Receiving side: when a base directory is set, names on the target that
 * the peer sends must lie beneath it (no absolute, drive or UNC names, no
 * "..", no symbolic links on the way) and are resolved relative to it;
 * NULL takes names as given. */
BASELIB_API int cvm_set_base_dir(cvm_message* handle, const char* directory);
BASELIB_API const char* cvm_get_base_dir(const cvm_message* handle);
/* Receiving side: the largest body a receive assembles (at most
 * CVM_MAX_MESSAGE_SIZE, which is also the default) and whether the handle
 * takes attachments (1 by default). A peer that passes either is refused at
 * the chunk header that would pass it: nothing of that chunk is read,
 * buffered or written, and the receive fails. The limits stay until set
 * again. */
BASELIB_API int cvm_set_recv_limits(cvm_message* handle, uint32_t max_body, int take_attachments);

/* Writing: each appends one item. */
BASELIB_API int cvm_set_int(cvm_message* handle, int16_t code, uint32_t value);
BASELIB_API int cvm_set_bool(cvm_message* handle, int16_t code, int value);
BASELIB_API int cvm_set_short(cvm_message* handle, int16_t code, uint16_t value);
BASELIB_API int cvm_set_string(cvm_message* handle, int16_t code, const char* text);
BASELIB_API int cvm_set_void(cvm_message* handle, int16_t code, const void* data, uint32_t length);
BASELIB_API int cvm_insert_code(cvm_message* handle, int16_t code);
BASELIB_API int cvm_sign_message(cvm_message* handle);

/* Reading: each reads at the position and steps past what it read. Copies
 * (strings, binary data, attachment names) are freed with cv_free. */
BASELIB_API int cvm_get_code(cvm_message* handle, int16_t* code);
BASELIB_API int cvm_get_int(cvm_message* handle, uint32_t* value);
BASELIB_API int cvm_get_bool(cvm_message* handle, int* value);
BASELIB_API int cvm_get_short(cvm_message* handle, uint16_t* value);
BASELIB_API int cvm_get_string(cvm_message* handle, char** text);
/* As cvm_get_string, with the number of bytes the element holds before its
 * final NUL: a length beyond strlen(*text) tells of a NUL inside. */
BASELIB_API int cvm_get_string_and_length(cvm_message* handle, char** text, uint32_t* length);
/* Copies the string into buffer (buffer_size bytes, NUL included); a longer
 * string is refused and the position stays before it. */
BASELIB_API int cvm_get_string_noalloc(cvm_message* handle, char* buffer, uint32_t buffer_size);
BASELIB_API int cvm_get_void(cvm_message* handle, void** data, uint32_t* length);
BASELIB_API int cvm_skip_element(cvm_message* handle);

/* A code and an element together: 0 without an error entry when the code
 * is not the expected one (the position is then past the code). */
BASELIB_API int cvm_verify_type(cvm_message* handle, int expected);
BASELIB_API int cvm_get_int_by_code(cvm_message* handle, int expected, uint32_t* value);
BASELIB_API int cvm_get_bool_by_code(cvm_message* handle, int expected, int* value);
BASELIB_API int cvm_get_string_by_code(cvm_message* handle, int expected, char** text);
BASELIB_API int cvm_get_string_noalloc_by_code(cvm_message* handle, int expected, char* buffer,
                                               uint32_t buffer_size);

/* Attachments. mode 0 is text, any other binary. Files are read when the
 * message is sent. */
BASELIB_API int cvm_set_att(cvm_message* handle, int16_t code, const char* file_name,
                            uint32_t mode);
BASELIB_API int cvm_set_att_with_target_fn(cvm_message* handle, int16_t code, const char* file_name,
                                           const char* att_filename_on_trgt, uint32_t replace,
                                           uint32_t compare_times, uint32_t unix_time,
                                           uint32_t nt_time_low, uint32_t nt_time_high,
                                           uint32_t mode);
BASELIB_API int cvm_set_buffer_as_att(cvm_message* handle, int16_t code, const void* data,
                                      uint32_t size, uint32_t mode);
BASELIB_API int cvm_get_att(cvm_message* handle, char** local_file_name, uint32_t* mode);
BASELIB_API int cvm_get_att_and_status(cvm_message* handle, char** att_file_name, uint32_t* mode,
                                       uint32_t* write_status, char** att_status_error_msg);

/* Transport. */
BASELIB_API int cvm_send(cvm_message* handle, struct cv_net_handle* connection, int end_flag);
BASELIB_API int cvm_recv_with_success_indication(cvm_message* handle,
                                                 struct cv_net_handle* connection,
                                                 int* full_success);
BASELIB_API int cvm_recv(cvm_message* handle, struct cv_net_handle* connection);

BASELIB_EXTERN_C_END

#endif
