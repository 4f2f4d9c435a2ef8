/* Hexadecimal text, sleep, confirmation prompt and named semaphores. */
#ifndef BASELIB_UTILITIES_H
#define BASELIB_UTILITIES_H

#include <baselib/base.h>

BASELIB_EXTERN_C_BEGIN

/* Two digits per byte, the low four bits' digit first ("0x1F" gives "F1"),
 * upper-case, in the thread's buffer until the next call. */
BASELIB_API const char* convert_to_hex(const unsigned char* bytes, int count);
/* The same text in a new heap buffer that the caller frees (cv_free). */
BASELIB_API char* convert_to_hex_m(const unsigned char* bytes, int count);
/* The inverse: each pair of digits (either case) gives one byte; the bytes
 * and a terminating zero byte are in the thread's buffer until the next
 * call. A character that is not a hexadecimal digit counts as 0. */
BASELIB_API const unsigned char* convert_from_hex(const char* text, int digits);

BASELIB_EXTERN_C_END

#endif
