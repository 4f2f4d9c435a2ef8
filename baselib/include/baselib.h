/* baselib: the foundation library of Vantorix.
 *
 * Every program and library of the system binds these exports. Functions
 * return 1 for success and 0 for failure and leave the reason on the calling
 * thread's error stack (errors.h). Texts returned in module buffers belong to
 * the calling thread until its next call that uses the same buffer; heap
 * results are freed by the caller with cv_free or the family's own free
 * function. Each family has a header of its own, included here. */
#ifndef BASELIB_H
#define BASELIB_H

#include <baselib/frame.h>     /* library start-up and per-thread state */
#include <baselib/errors.h>    /* error stack and message catalog */
#include <baselib/debug.h>     /* debug masks and debug output */
#include <baselib/debug_alloc.h> /* debugging allocator and leak report */
#include <baselib/sysmsg.h>    /* system error texts */
#include <baselib/utilities.h> /* hexadecimal text, sleep, prompt, semaphores */
#include <baselib/lists.h>     /* linked and locked lists, critical sections */
#include <baselib/hash_table.h> /* locked hash table */
#include <baselib/des.h>       /* enciphered values and cv_free */
#include <baselib/checksums.h> /* CRC-32 and MD5 */
/* baselib/compress.h, the buffer compressor, is included on its own: its
 * compress() and zlib.h's cannot share a source file. */

#endif
