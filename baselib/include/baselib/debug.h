/* Debug masks and debug output.
 *
 * Each thread has a 64-bit debug mask (bit n is bit n%8 of byte n/8), a
 * debug flag that lets everything through, a stack of saved masks and an
 * output stream (standard output when none is set). Masks are set by name:
 * "ALL", "NONE", a mask name, or "NO" in front of a name to clear its bit. */
#ifndef BASELIB_DEBUG_H
#define BASELIB_DEBUG_H

#include <baselib/base.h>
#include <stdio.h>

BASELIB_EXTERN_C_BEGIN

enum { DBG_MASK_BYTES = 8, DBG_MASK_STACK_DEPTH = 10 };

/* Bits under which the library's own modules trace. */
enum {
    DBG_BIT_CLI = 0,
    DBG_BIT_CLI_DUMP = 1,
    DBG_BIT_STANDARD = 3,
    DBG_BIT_ENV = 4,
    DBG_BIT_GMS = 5,
    DBG_BIT_API = 6,
    DBG_BIT_COMPRESSION = 7,
    DBG_BIT_SSL = 25,
    DBG_BIT_ERRMSG = 41,
    DBG_BIT_PROXY = 42,
    DBG_BIT_GF = 43,
    DBG_BIT_API_DUMP = 44,
    DBG_BIT_TIME = 45,
    DBG_BIT_SEMAPH = 46,
    DBG_BIT_CLI_CACHE = 47,
    DBG_BIT_CRYPT = 48,
    DBG_BIT_MISC = 49,
    DBG_BIT_CVSEC = 50,
    DBG_BIT_SHM = 51,
    DBG_BIT_CONFIG = 52,
    DBG_BIT_CYCLIC = 53,
    DBG_BIT_CCONF = 54,
    DBG_BIT_NETWORK = 55,
    DBG_BIT_FILTER = 56,
    DBG_BIT_VX_UPD_PASSWD = 57
};

/* Settings. */
BASELIB_API void dbg_init_debug(const char* component);
BASELIB_API void dbg_set_debug_mask_string(const char* text);
/* 0 for "NONE"/"NOALL", -1 for "ALL", the byte number of the bit for a known
 * name, DBG_UNKNOWN_MASK for an unknown name (which changes nothing). */
BASELIB_API int dbg_add_debug_mask(const char* name);
enum { DBG_UNKNOWN_MASK = -2 };
BASELIB_API void dbg_set_debug(int flag);
BASELIB_API int dbg_get_debug_flag(void);
BASELIB_API void dbg_set_debug_mask_value(const unsigned char* mask);
BASELIB_API void dbg_or_debug_mask(const unsigned char* mask);
BASELIB_API void dbg_clear_debug_mask(void);
BASELIB_API unsigned char* dbg_get_debug_mask(void);
BASELIB_API const char* dbg_get_debug_mask_hex(void);
BASELIB_API const char* dbg_convert_debug_to_hex(const unsigned char* mask);
BASELIB_API void dbg_push_debug_mask(void);
BASELIB_API void dbg_pop_debug_mask(void);
BASELIB_API unsigned char* dbg_mkone(int bit);
/* Bit numbers, ending with 0 (the first is always taken). */
BASELIB_API unsigned char* dbg_mklist(int bit, ...);
BASELIB_API int dbg_check_mask(uint32_t mask);

/* Output. */
BASELIB_API void new_dbg_str(uint32_t mask, const char* format, ...) BASELIB_PRINTF(2, 3);
BASELIB_API void large_dbg_str(const unsigned char* mask, const char* format, ...)
    BASELIB_PRINTF(2, 3);
BASELIB_API void new_dbg_void(uint32_t mask, const void* buffer, int length);
BASELIB_API void dbg_str(const char* format, ...) BASELIB_PRINTF(1, 2);
BASELIB_API void dbg_set_debug_output(FILE* stream);
BASELIB_API int dbg_set_debug_output_filename(const char* path);
BASELIB_API void dbg_close_debug_output(void);
/* A trace file that a setting names, opened for a program that may run as
 * root. Only the setting's last name element counts ("/" and "\\" end an
 * element), so the file always lies in `dir`, the installation's logs folder;
 * a setting without one (empty, ".", "..", ending in a separator) takes
 * the last name element of `fallback` (NULL: none). The folder must belong
 * to root or to this process and be writable by nobody else. The file is
 * never reached through a link and is made 0644 when missing; an existing
 * one is taken only when it is a regular file of this process's own with
 * no other name, and is emptied first unless `append` is set. A
 * close-on-exec stream, or NULL with the reason on the error stack. */
BASELIB_API FILE* dbg_open_trace_file(const char* dir, const char* setting, const char* fallback,
                                      int append);
/* Versioned debug file (process-wide; off while the count or the size is
 * -1, as they start). With both set, naming an output file that exists
 * moves the old file to version "<name>.%05d" keeping count - 1 versions
 * numbered from 1, and after every `writes`-th write (100 at first) a file
 * of `bytes` or more becomes the next version and a new file starts. */
BASELIB_API int dbg_set_max_file_versions(int count);
BASELIB_API int dbg_set_version_size(long bytes);
BASELIB_API int dbg_set_version_size_check_frequency(int writes);
BASELIB_API void dbg_inc(void);
BASELIB_API void dbg_dec(void);

/* Timing summary; ticks are milliseconds of a steady clock. */
BASELIB_API long dbg_time_get_start_time(long* ticks);
BASELIB_API void dbg_time_sum_duration_and_appearances_by_start_time(double* total, int* count,
                                                                     long start);
BASELIB_API int dbg_time_all_summary(FILE* stream, const char* function_name, long start,
                                     double total, int count);

BASELIB_EXTERN_C_END

#endif
