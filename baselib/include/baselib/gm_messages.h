/* Typed messages.
 *
 * A message is an optional header followed by elements, each an 8-bit code
 * of the caller's, a 16-bit size, a type and the value; numbers travel in
 * network byte order. Building appends to the calling thread's current
 * message; every add returns 0 and leaves the message unusable when the
 * element does not fit the buffer's recorded size (or cannot be encoded),
 * and a message that failed is neither sent nor given a length. Taking a
 * message apart turns its elements into parameters that the getters fetch
 * by code; reads never leave the bytes received. */
#ifndef BASELIB_GM_MESSAGES_H
#define BASELIB_GM_MESSAGES_H

#include <baselib/base.h>
#include <baselib/errors.h>
#include <baselib/general_api.h>
#include <baselib/zltime.h>

BASELIB_EXTERN_C_BEGIN

/* Element types. */
enum {
    GM_CHAR = 0,
    GM_SHORT = 1,
    GM_INT = 2,
    GM_LONG = 3, /* 32-bit */
    GM_STRING = 4,
    GM_VOID = 5,
    GM_STREAM = 6,
    GM_STRUCT = 7
};

/* Codes of the packed error stack, and the most bytes it can take (every
 * entry holding a full text). */
enum {
    GM_ERR_STACK_VERSION = 200,
    GM_ERR_STACK_COUNT = 201,
    GM_ERR_STACK_CODES = 202,
    GM_ERR_STACK_TEXTS = 203,
    GM_PACKED_ERROR_STACK_MAX =
        2 * 8 + (5 + ERR_MAX_ENTRIES * 8) + (5 + ERR_MAX_ENTRIES * (4 + ERR_ENTRY_TEXT_SIZE))
};

/* The user routines behind gm_init_message_buf and gm_close_message. */
typedef void* (*gm_get_buffer_fn)(void);
typedef int (*gm_write_header_fn)(void* buffer, unsigned char code, signed char type, int zero);
typedef int (*gm_send_fn)(void* buffer, int length);

/* Set-up and buffers. gm_init sets the routines for the whole process and
 * the header length for the calling thread; gm_init_sized also records the
 * size of the buffers that the get-buffer routine gives. gm_init_message
 * starts a message in a buffer the caller vouches for; the sized form
 * bounds every write by `size`. */
BASELIB_API void gm_init(gm_get_buffer_fn get_buffer, gm_write_header_fn write_header,
                         gm_send_fn send, uint32_t header_length);
BASELIB_API void gm_init_sized(gm_get_buffer_fn get_buffer, gm_write_header_fn write_header,
                               gm_send_fn send, uint32_t header_length, uint32_t buffer_size);
BASELIB_API void gm_init_message(void* buffer);
BASELIB_API void gm_init_message_sized(void* buffer, uint32_t size);
BASELIB_API int gm_init_message_buf(int code, int type);
/* Sends the message once and gives the send routine's result (0 for a
 * message already closed or that failed). */
BASELIB_API int gm_close_message(void);
/* Closes without sending; the length, or -1 for a message that failed. */
BASELIB_API int gm_end_message(void);
BASELIB_API void* gm_get_message_buf(void);
BASELIB_API int gm_get_message_len(void);

/* Adding elements. */
BASELIB_API int gm_add_to_message(int code, int type, const void* value, int size);
BASELIB_API int gm_add_char_to_message(int code, char value);
BASELIB_API int gm_add_short_to_message(int code, int16_t value);
BASELIB_API int gm_add_int_to_message(int code, int32_t value);
BASELIB_API int gm_add_long_to_message(int code, int32_t value);
BASELIB_API int gm_add_str_to_message(int code, const char* text);
BASELIB_API int gm_add_void_to_message(int code, const void* value, int size);
BASELIB_API int gm_add_date_to_message(int code, const zltime* value);
BASELIB_API int gm_add_old_date_to_message(int code, const zltime_old* value);
BASELIB_API int gm_init_message_stream(int code, int element_type);
BASELIB_API int gm_close_stream(void);
BASELIB_API int gm_init_struct(int code, int value);
BASELIB_API int gm_close_struct(void);

/* Reading. Parameters are addressed by code, or by (structure code * 256)
 * + code while gm_start_struct has selected a structure. Strings and bytes
 * point into the received copy until the next message or gm_clean; the
 * sized form also gives the number of bytes (a stream's array). The string
 * getter fails for a parameter that holds no terminated text. */
BASELIB_API int gm_disassemble_message(const void* data, int length);
BASELIB_API int gm_get_char_param(int code, char* value);
BASELIB_API int gm_get_short_param(int code, int16_t* value);
BASELIB_API int gm_get_int_param(int code, int32_t* value);
BASELIB_API int gm_get_long_param(int code, int32_t* value);
BASELIB_API int gm_get_str_param(int code, const char** value);
BASELIB_API int gm_get_void_param(int code, const void** value);
BASELIB_API int gm_get_void_param_sized(int code, const void** value, int* size);
BASELIB_API int gm_get_date_param(int code, zltime* value);
BASELIB_API int gm_get_old_date_param(int code, zltime_old* value);
/* The message received last, detached so that a nested one can be taken
 * apart (-1 for none), and attached again: gm_pop frees the one received
 * meanwhile. */
BASELIB_API GAhandle gm_push(void);
BASELIB_API void gm_pop(GAhandle saved);
BASELIB_API void gm_start_struct(int code);
BASELIB_API void gm_stop_struct(void);
BASELIB_API void gm_clean(void);

/* The calling thread's error stack as a message. With start set,
 * gm_pack_error_stack begins a message in `buffer`, which must hold
 * GM_PACKED_ERROR_STACK_MAX bytes, ends it and gives its length; without,
 * it appends to the current message and gives 0. Either gives -1 when the
 * stack did not fit. gm_unpack_error_stack pushes the entries of a packed
 * stack (the current received message when data is NULL) onto the calling
 * thread's stack, oldest first. */
BASELIB_API int gm_pack_error_stack(void* buffer, int start);
BASELIB_API int gm_unpack_error_stack(const void* data, int length);

/* Time values as structures: seconds (long, code 0) and offset (int,
 * code 1); the old form as nine ints, codes 0 to 8. The readers leave the
 * output alone unless every element is there. */
BASELIB_API int add_zltime_to_message(int code, const zltime* value);
BASELIB_API int get_zltime_from_message(int code, zltime* value);
BASELIB_API int add_zltime_old_to_message(int code, const zltime_old* value);
BASELIB_API int get_zltime_old_from_message(int code, zltime_old* value);

BASELIB_EXTERN_C_END

#endif
