/* The internal time value and its conversions.
 *
 * A zltime is seconds since 1970-01-01 00:00:00 UTC together with the local
 * offset from UTC (seconds, east positive, daylight saving included) of the
 * host that made it. Comparisons and conversions use the seconds; the offset
 * is informative. Valid seconds run from ZL_MIN_DATE to ZL_MAX_DATE.
 *
 * Functions return 1 for success and 0 for failure unless said otherwise; a
 * NULL pointer argument gives 0 and touches nothing. Texts returned as
 * `const char*` lie in the calling thread's buffer until its next such call. */
#ifndef BASELIB_ZLTIME_H
#define BASELIB_ZLTIME_H

#include <baselib/base.h>
#include <time.h>

BASELIB_EXTERN_C_BEGIN

enum {
    ZL_MIN_DATE = 0,
    ZL_MAX_DATE = 2145923999, /* 2038-01-01 01:59:59 UTC */
    ZL_TEXT_SIZE = 80,        /* the thread's text buffer, NUL included */
    ZL_ASCII_SIZE = 26        /* a fixed date text, newline and NUL included */
};

/* GEN TIMEFRMT, "unknown date/time format <%s>.": a date text that does not read. */
enum { ZL_ERR_TIMEFRMT = 0x102B };

typedef struct zltime {
    int32_t seconds; /* since 1970-01-01 00:00:00 UTC */
    int32_t offset;  /* local offset from UTC in seconds, east positive */
} zltime;

/* The older broken-down form that older peers and files exchange: nine
 * signed 32-bit fields in the order of struct tm. */
typedef struct zltime_old {
    int32_t tm_sec;   /* 0-61 */
    int32_t tm_min;   /* 0-59 */
    int32_t tm_hour;  /* 0-23 */
    int32_t tm_mday;  /* 1-31 */
    int32_t tm_mon;   /* 0-11 */
    int32_t tm_year;  /* years since 1900 */
    int32_t tm_wday;  /* 0 = Sunday */
    int32_t tm_yday;  /* 0-365 */
    int32_t tm_isdst; /* daylight-saving flag */
} zltime_old;

/* The Windows SYSTEMTIME record: eight unsigned 16-bit words. */
typedef struct zl_systemtime {
    uint16_t year;
    uint16_t month; /* 1-12 */
    uint16_t day_of_week;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
} zl_systemtime;

/* Values and the clock. */
BASELIB_API int get_system_time(zltime* out);
BASELIB_API int32_t get_timezone(void); /* the local offset in seconds */
BASELIB_API int get_ahead_time(zltime* out, int32_t seconds);
BASELIB_API int get_today(zltime* out); /* today's local midnight */
BASELIB_API int get_max_date(zltime* value);
BASELIB_API int get_min_date(zltime* value);
BASELIB_API time_t conv_zephlane_to_sys(const zltime* value);
BASELIB_API int conv_sys_to_zephlane(time_t seconds, zltime* out);
BASELIB_API int conv_sys_to_gmt_zephlane(time_t seconds, zltime* out);
/* 0 (value unchanged) when the sum leaves the 32-bit range. */
BASELIB_API int add_seconds_to_zephlane(zltime* value, int32_t seconds);
/* -1, 0 or 1 as a's seconds are below, equal to or above b's. */
BASELIB_API int zlane_difftime(const zltime* a, const zltime* b);
BASELIB_API long get_zephlane_time_diff(const zltime* a, const zltime* b);
/* The one with fewer seconds; b on a tie. */
BASELIB_API zltime* min_time(const zltime* a, const zltime* b);
BASELIB_API int conv_time_to_midnight(time_t* seconds);
BASELIB_API int hton_time(zltime* value);
BASELIB_API int ntoh_time(zltime* value);

/* Broken-down time and SYSTEMTIME records. */
BASELIB_API int conv_zephlane_to_tm(const zltime* value, struct tm* out);
/* Reads `tm` as local time and normalises it in place. */
BASELIB_API int conv_tm_to_zephlane(struct tm* tm, zltime* out);
BASELIB_API int conv_zephlane_new_to_old(const zltime* value, zltime_old* out);
/* Checks each field's range; all of second to year 0 gives the minimum date. */
BASELIB_API int conv_zephlane_old_to_new(zltime* out, const zltime_old* old);
BASELIB_API int conv_nttime_to_zephlane(const zl_systemtime* record, time_t* seconds);
/* UTC; a time that cannot be broken down gives an all-zero record. */
BASELIB_API int conv_gmtime_to_nttime(time_t seconds, zl_systemtime* out);

/* Fixed date texts ("Sun Jan  5 13:30:00 2005\n"; empty when the time
 * cannot be broken down). `buffer` holds at least ZL_ASCII_SIZE bytes. */
BASELIB_API int conv_zephlane_to_ascii(const zltime* value, char* buffer);
/* mode 0 local time, 1 local time corrected by this host's offset less the
 * value's, 2 UTC, 3 local time of seconds + extra; other modes write "". */
BASELIB_API int conv_zlane_to_ascii(const zltime* value, char* buffer, int mode,
                                    int32_t extra_seconds);
/* The local fixed date text without its newline; NULL on failure. */
BASELIB_API const char* conv_time_to_string(time_t seconds);

/* Digit styles, the same numbering in both directions. */
enum {
    ZL_STYLE_HHMM = 0,
    ZL_STYLE_DDMMYY = 1,
    ZL_STYLE_DDMMYYHHMM = 2,
    ZL_STYLE_DDMMYYYYHHMMSS = 3,
    ZL_STYLE_DDMMYYYY = 4,
    ZL_STYLE_DDMMYYYYHHMM = 5,
    ZL_STYLE_NEUTRAL = 6 /* "G<seconds>O<offset>", read by conv_string_to_zlane */
};
/* NULL for a NULL value; an unknown style returns the buffer unchanged. */
BASELIB_API const char* conv_zltime_to_string(const zltime* value, int style);
/* Returns the characters the style takes, 0 when its digits do not scan;
 * an unknown style stores the present time and returns 0. */
BASELIB_API int conv_string_to_zltime(const char* text, time_t* seconds, int style);

/* "05Jan20051330": local day, month name, year, hour, minute. `buffer`
 * holds at least 14 bytes; returns the text's length (0 on failure). */
BASELIB_API int conv_time_to_vms_string(time_t seconds, char* buffer);
/* The seconds of that form read as local time, 0 when it does not read. */
BASELIB_API time_t conv_vms_string_to_time_t(const char* text);

/* Date and time texts: "today", "yesterday", "tomorrow", relative "+1 day",
 * the neutral "G<seconds>O<offset>" and digit dates. Fails with GEN TIMEFRMT
 * on a text it cannot use. */
BASELIB_API int conv_string_to_zlane(const char* text, zltime* out);
/* Time-zone texts. kind: 0 local, 1 source, 2 UTC, 3 explicit offset. */
enum { ZL_TZ_LOCAL = 0, ZL_TZ_SOURCE = 1, ZL_TZ_UTC = 2, ZL_TZ_OFFSET = 3 };
BASELIB_API int conv_string_to_timezone(const char* text, int* kind, int32_t* seconds);
/* Durations: "90", "1h 30m", "-2 days", "1 week 3 hours". */
BASELIB_API int conv_string_to_seconds(const char* text, int32_t* seconds);
BASELIB_API int compute_relative_date_with_base(const char* text, time_t* seconds);
/* Syntax of a time-frame text; writes no error entry. */
BASELIB_API int check_time_string_format(const char* text);

/* Seconds timers of the calling thread; they act only while debug output
 * under MISC is on and give 0 otherwise. */
BASELIB_API time_t start_seconds_timer(void);
BASELIB_API time_t end_seconds_timer(void);
BASELIB_API int set_delta_time(void);
BASELIB_API int get_stoper_time(void);
BASELIB_API int get_delta_time(void);

BASELIB_EXTERN_C_END

#endif
