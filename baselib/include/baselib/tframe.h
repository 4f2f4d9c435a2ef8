/* Time frames: short expressions that say when something may happen, such
 * as "(w:2-6)&(t:0800-1800)" or "(h:22-6)", evaluated against the present
 * time or a given one. State is per thread. */
#ifndef BASELIB_TFRAME_H
#define BASELIB_TFRAME_H

#include <baselib/base.h>
#include <baselib/zltime.h>

BASELIB_EXTERN_C_BEGIN

/* 1 inside the frame, 0 outside, -1 on a syntax error (nothing is pushed on
 * the error stack); an empty or blank expression is inside. */
BASELIB_API int tframe(const char* expression);
BASELIB_API int tframe_time(const char* expression, const zltime* when);
/* -1, 0 or 1 as the first range end is below, equal to or above the second
 * under the unit in force. */
BASELIB_API int compare_two(const char* first, const char* second);

BASELIB_EXTERN_C_END

#endif
