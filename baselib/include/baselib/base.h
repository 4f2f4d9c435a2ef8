/* Common definitions of the baselib public headers. */
#ifndef BASELIB_BASE_H
#define BASELIB_BASE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define BASELIB_EXTERN_C_BEGIN extern "C" {
#define BASELIB_EXTERN_C_END }
#else
#define BASELIB_EXTERN_C_BEGIN
#define BASELIB_EXTERN_C_END
#endif

/* Marks a function as part of the library's exported interface. */
#define BASELIB_API __attribute__((visibility("default")))

/* printf-style argument checking for exported formatting functions. */
#define BASELIB_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

#endif
