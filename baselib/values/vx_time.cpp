// The internal time value: the clock, comparisons, broken-down time,
// SYSTEMTIME records, fixed date texts, digit styles and the seconds timers.
// Date texts that people type are read in time_parse.cpp.
#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "baselib/zltime.h"
#include "module_frame.h"
#include "time_internal.h"
#include "trace.h"

using namespace vx::timeconv;

namespace {

// conv_time_to_string and conv_zltime_to_string return a pointer to the same `text`, so a result
// has to be used or copied before either is called again. The timer fields carry values from one
// timer call to the next.
struct TimeState {
    int32_t timer_start = 0;
    int32_t timer_end = 0;
    int32_t timer_delta = 0;
    char text[ZL_TEXT_SIZE] = {};  // the text-returning functions write here
};

// Indexed by tm_wday and tm_mon, both counted from zero. The names are fixed, so the texts do not
// change with the locale, and conv_vms_string_to_time_t can find the months again.
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Years beyond four digits, or fields out of their ranges, would not fit
// the fixed-width texts.
bool printable(const struct tm& tm) {
    // The weekday and month tests also guard the look-ups in the name tables. Second 60 is a leap
    // second.
    return tm.tm_year >= -1900 && tm.tm_year <= 9999 - 1900 && tm.tm_mon >= 0 && tm.tm_mon <= 11 &&
           tm.tm_wday >= 0 && tm.tm_wday <= 6 && tm.tm_mday >= 1 && tm.tm_mday <= 31 &&
           tm.tm_hour >= 0 && tm.tm_hour <= 23 && tm.tm_min >= 0 && tm.tm_min <= 59 &&
           tm.tm_sec >= 0 && tm.tm_sec <= 60;
}

// A field printable() has checked, in a type whose range shows the
// compiler that it takes `digits` characters at most.
unsigned within(int value, unsigned digits) {
    // Leaves a checked value as it is: 45 % 100 is 45 and 2005 % 10000 is 2005.
    return static_cast<unsigned>(value) % (digits == 2 ? 100u : 10000u);
}

// "Sun Jan  5 13:30:00 2005" with or without the newline; "" when the time
// cannot be broken down. `buffer` holds at least ZL_ASCII_SIZE bytes.
void write_fixed_text(char* buffer, bool ok, const struct tm& tm, bool newline) {
    // Emptied first, so that a refused time leaves "", which conv_zephlane_to_ascii takes as the
    // sign of failure.
    buffer[0] = '\0';
    if (!ok || !printable(tm)) return;
    // The text takes 24 characters; the newline and the closing zero bring it to 26 bytes.
    std::snprintf(buffer, ZL_ASCII_SIZE, "%s %s %2u %02u:%02u:%02u %04u%s", kWeekdays[tm.tm_wday],
                  kMonths[tm.tm_mon], within(tm.tm_mday, 2), within(tm.tm_hour, 2),
                  within(tm.tm_min, 2), within(tm.tm_sec, 2), within(tm.tm_year + 1900, 4),
                  newline ? "\n" : "");
}

void write_local_text(char* buffer, int64_t seconds, bool newline) {
    struct tm tm {};
    // Callers may pass a sum that has left the 32-bit range; it gives "" like a time that cannot
    // be broken down.
    bool ok = fits32(seconds) && local_tm(static_cast<time_t>(seconds), tm);
    write_fixed_text(buffer, ok, tm, newline);
}

// Refuses a time that does not fit 32 bits and then leaves `out` untouched. The offset stored is
// the one in force now, not the one at `seconds`.
bool make_local(time_t seconds, zltime* out) {
    if (!fits32(seconds)) return false;
    out->seconds = static_cast<int32_t>(seconds);
    out->offset = local_offset();
    return true;
}

// Reads `count` decimal digits at `text`.
bool read_digits(const char* text, int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
        // Blanks and signs are refused. The closing zero is no digit either, so a short text ends
        // the loop before anything past it is read.
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// The fields of one digit style, in order, and which tm field each sets.
enum Field { kDay, kMonth, kYear2, kYear4, kHour, kMinute, kSecond };
// `length` is the number of characters the fields take together: four for kYear4, two for the
// others. Unused slots of `fields` hold zero, which equals kDay, so `count` has to tell where the
// list ends.
struct Style {
    int length;
    int count;
    Field fields[6];
};
// The style number is the index, so the rows must keep the order of the ZL_STYLE values and of the
// cases 0 to 5 in conv_zltime_to_string.
constexpr Style kStyles[] = {
    {4, 2, {kHour, kMinute}},
    {6, 3, {kDay, kMonth, kYear2}},
    {10, 5, {kDay, kMonth, kYear2, kHour, kMinute}},
    {14, 6, {kDay, kMonth, kYear4, kHour, kMinute, kSecond}},
    {8, 3, {kDay, kMonth, kYear4}},
    {12, 5, {kDay, kMonth, kYear4, kHour, kMinute}},
};

// Turns written numbers into what struct tm expects, months from 0 and years since 1900. It checks
// no range: month 13 becomes tm_mon 12, which mktime carries into the next January.
void set_field(struct tm& tm, Field field, int value) {
    switch (field) {
        case kDay:
            tm.tm_mday = value;
            break;
        case kMonth:
            tm.tm_mon = value - 1;
            break;
        case kYear2:
            // 05 gives 105 for 2005 and 70 stays 70 for 1970. Unlike the date reader in
            // time_parse.cpp this has no refused gap: 38 becomes 138.
            tm.tm_year = value < 70 ? value + 100 : value;
            break;
        case kYear4:
            tm.tm_year = value - 1900;
            break;
        case kHour:
            tm.tm_hour = value;
            break;
        case kMinute:
            tm.tm_min = value;
            break;
        case kSecond:
            tm.tm_sec = value;
            break;
    }
}

// The timers work while this trace bit is on. With it off, the five timer functions return 0 and
// touch no state.
bool timers_on() {
    return vx_trace_enabled(DBG_BIT_MISC);
}

}  // namespace

VX_MODULE_FRAME(conv, TimeState, vx::kSlotTime)

namespace vx::timeconv {

// Breaks the time down as local time and reads the fields back as if they were UTC; the difference
// is the offset. One hour east of UTC, time 0 shows 01:00, which reads back as 3600. A time that
// cannot be broken down gives 0.
int32_t offset_at(time_t when) {
    struct tm tm {};
    if (localtime_r(&when, &tm) == nullptr) return 0;
    return static_cast<int32_t>(timegm(&tm) - when);
}

int32_t local_offset() {
    return offset_at(time(nullptr));
}

bool local_tm(time_t when, struct tm& out) {
    return localtime_r(&when, &out) != nullptr;
}

bool local_seconds(struct tm& tm, time_t& out) {
    // mktime returns -1 both for failure and for the last second before 1970. Clearing errno first
    // lets the next test tell them apart; an old error left in errno would turn that valid second
    // into a failure.
    errno = 0;
    time_t seconds = mktime(&tm);
    if (seconds == static_cast<time_t>(-1) && errno != 0) return false;
    out = seconds;
    return true;
}

}  // namespace vx::timeconv

// ---- Values and the clock ----

int get_system_time(zltime* out) {
    if (out == nullptr) return 0;
    return make_local(time(nullptr), out) ? 1 : 0;
}

int32_t get_timezone(void) {
    return local_offset();
}

// A negative count gives a time in the past. A sum that does not fit 32 bits fails and leaves
// `out` as it was.
int get_ahead_time(zltime* out, int32_t seconds) {
    if (out == nullptr) return 0;
    return make_local(time(nullptr) + seconds, out) ? 1 : 0;
}

int get_today(zltime* out) {
    if (out == nullptr) return 0;
    time_t now = time(nullptr);
    // Midnight is worked out in local time, and `now` is changed in place before it is stored.
    return conv_time_to_midnight(&now) && make_local(now, out) ? 1 : 0;
}

// Sets the seconds alone, as get_min_date does; the offset keeps whatever the caller had there.
int get_max_date(zltime* value) {
    if (value == nullptr) return 0;
    value->seconds = ZL_MAX_DATE;
    return 1;
}

int get_min_date(zltime* value) {
    if (value == nullptr) return 0;
    value->seconds = ZL_MIN_DATE;
    return 1;
}

// The 0 for a null value is also the valid time 1 January 1970 UTC, so the result does not tell
// the two apart.
time_t conv_zephlane_to_sys(const zltime* value) {
    return value != nullptr ? value->seconds : 0;
}

int conv_sys_to_zephlane(time_t seconds, zltime* out) {
    if (out == nullptr) return 0;
    return make_local(seconds, out) ? 1 : 0;
}

// Differs from conv_sys_to_zephlane in the offset alone: 0 for UTC in place of the local one.
int conv_sys_to_gmt_zephlane(time_t seconds, zltime* out) {
    if (out == nullptr || !fits32(seconds)) return 0;
    out->seconds = static_cast<int32_t>(seconds);
    out->offset = 0;
    return 1;
}

int add_seconds_to_zephlane(zltime* value, int32_t seconds) {
    if (value == nullptr) return 0;
    // Added in 64 bits, since 2147483647 + 1 would overflow 32. A sum that does not fit is refused
    // and the value stays unchanged.
    int64_t sum = static_cast<int64_t>(value->seconds) + seconds;
    if (!fits32(sum)) return 0;
    value->seconds = static_cast<int32_t>(sum);
    return 1;
}

// Compares the seconds and ignores the offsets. A null argument gives 0, the same as equal times.
int zlane_difftime(const zltime* a, const zltime* b) {
    if (a == nullptr || b == nullptr) return 0;
    return a->seconds < b->seconds ? -1 : a->seconds > b->seconds ? 1 : 0;
}

// Positive when `a` is the later one.
long get_zephlane_time_diff(const zltime* a, const zltime* b) {
    if (a == nullptr || b == nullptr) return 0;
    return static_cast<long>(a->seconds) - b->seconds;
}

// Returns one of the caller's own objects, not a copy. With one null argument the other is
// returned, with two nullptr; equal times give `b`.
zltime* min_time(const zltime* a, const zltime* b) {
    if (a == nullptr || b == nullptr) return const_cast<zltime*>(b != nullptr ? b : a);
    return const_cast<zltime*>(a->seconds < b->seconds ? a : b);
}

// Works in place; on failure `*seconds` keeps its value, because local_seconds writes it on
// success alone.
int conv_time_to_midnight(time_t* seconds) {
    if (seconds == nullptr) return 0;
    struct tm tm {};
    if (!local_tm(*seconds, tm)) return 0;
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    tm.tm_isdst = -1;  // midnight may lie on the other side of a change
    return local_seconds(tm, *seconds) ? 1 : 0;
}

// Changes the value in place. On a little-endian machine it cannot be compared or printed until
// ntoh_time has turned it back. The casts through uint32_t keep the bit pattern, so negative
// seconds and offsets survive the round trip.
int hton_time(zltime* value) {
    if (value == nullptr) return 0;
    value->seconds = static_cast<int32_t>(htonl(static_cast<uint32_t>(value->seconds)));
    value->offset = static_cast<int32_t>(htonl(static_cast<uint32_t>(value->offset)));
    return 1;
}

int ntoh_time(zltime* value) {
    if (value == nullptr) return 0;
    value->seconds = static_cast<int32_t>(ntohl(static_cast<uint32_t>(value->seconds)));
    value->offset = static_cast<int32_t>(ntohl(static_cast<uint32_t>(value->offset)));
    return 1;
}

// ---- Broken-down time and SYSTEMTIME ----

int conv_zephlane_to_tm(const zltime* value, struct tm* out) {
    if (value == nullptr || out == nullptr) return 0;
    return local_tm(value->seconds, *out) ? 1 : 0;
}

// `tm` is changed as well: mktime brings fields outside their ranges back into them and fills in
// the weekday and the day of the year.
int conv_tm_to_zephlane(struct tm* tm, zltime* out) {
    if (tm == nullptr || out == nullptr) return 0;
    time_t seconds = 0;
    return local_seconds(*tm, seconds) && make_local(seconds, out) ? 1 : 0;
}

// The old record keeps the conventions of struct tm, with months from 0 and years since 1900. The
// values are listed in the order of its members, so the two must stay in step.
int conv_zephlane_new_to_old(const zltime* value, zltime_old* out) {
    if (value == nullptr || out == nullptr) return 0;
    struct tm tm {};
    if (!local_tm(value->seconds, tm)) return 0;
    *out = {tm.tm_sec,  tm.tm_min,  tm.tm_hour, tm.tm_mday, tm.tm_mon,
            tm.tm_year, tm.tm_wday, tm.tm_yday, tm.tm_isdst};
    return 1;
}

int conv_zephlane_old_to_new(zltime* out, const zltime_old* old) {
    if (out == nullptr || old == nullptr) return 0;
    // The day, weekday and day of the year take no part in this test. It has to come before
    // mktime, which would read the zeros as a date around the start of 1900. The offset is not set
    // here.
    if (old->tm_sec == 0 && old->tm_min == 0 && old->tm_hour == 0 && old->tm_mon == 0 &&
        old->tm_year == 0) {
        out->seconds = ZL_MIN_DATE;  // an unset old time
        return 1;
    }
    auto in = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
    // Day 0 is let through, and mktime takes it as the last day of the month before. Years too
    // late for 32 bits pass here as well and are refused by make_local.
    if (!in(old->tm_sec, 0, 61) || !in(old->tm_min, 0, 59) || !in(old->tm_hour, 0, 23) ||
        !in(old->tm_mday, 0, 31) || !in(old->tm_mon, 0, 11) || !in(old->tm_year, 0, 2500) ||
        !in(old->tm_wday, 0, 6) || !in(old->tm_yday, 0, 365))
        return 0;
    struct tm tm {};
    tm.tm_sec = old->tm_sec;
    tm.tm_min = old->tm_min;
    tm.tm_hour = old->tm_hour;
    tm.tm_mday = old->tm_mday;
    tm.tm_mon = old->tm_mon;
    tm.tm_year = old->tm_year;
    tm.tm_wday = old->tm_wday;
    tm.tm_yday = old->tm_yday;
    // Taken from the record instead of -1, so that an hour that occurs twice when summer time ends
    // can return to the right one of the two.
    tm.tm_isdst = old->tm_isdst;
    return conv_tm_to_zephlane(&tm, out);
}

int conv_nttime_to_zephlane(const zl_systemtime* record, time_t* seconds) {
    if (record == nullptr || seconds == nullptr) return 0;
    struct tm tm {};
    tm.tm_year = record->year - 1900;
    tm.tm_mon = record->month - 1;
    tm.tm_mday = record->day;
    tm.tm_hour = record->hour;
    tm.tm_min = record->minute;
    tm.tm_sec = record->second;
    // mktime ignores the weekday and works it out from the date.
    tm.tm_wday = record->day_of_week;
    tm.tm_isdst = -1;  // the zone data knows whether that day had summer time
    time_t result = 0;
    if (!local_seconds(tm, result) || !fits32(result)) return 0;
    *seconds = result;
    return 1;
}

// Returns 1 even for a time that cannot be expressed; the record is then all zero, and its month 0
// shows that it holds no date.
int conv_gmtime_to_nttime(time_t seconds, zl_systemtime* out) {
    if (out == nullptr) return 0;
    *out = {};
    struct tm tm {};
    // The year goes into 16 unsigned bits, so years below 0 or above 65535 are turned away before
    // the cast.
    if (gmtime_r(&seconds, &tm) == nullptr || tm.tm_year < -1900 || tm.tm_year > 65535 - 1900)
        return 1;
    out->year = static_cast<uint16_t>(tm.tm_year + 1900);
    out->month = static_cast<uint16_t>(tm.tm_mon + 1);
    out->day_of_week = static_cast<uint16_t>(tm.tm_wday);
    out->day = static_cast<uint16_t>(tm.tm_mday);
    out->hour = static_cast<uint16_t>(tm.tm_hour);
    out->minute = static_cast<uint16_t>(tm.tm_min);
    out->second = static_cast<uint16_t>(tm.tm_sec);
    return 1;
}

// ---- Fixed date texts ----

int conv_zephlane_to_ascii(const zltime* value, char* buffer) {
    if (value == nullptr || buffer == nullptr) return 0;
    write_local_text(buffer, value->seconds, true);
    return buffer[0] != '\0' ? 1 : 0;
}

// Returns 1 for any mode, even when the time cannot be written or the mode is unknown. The caller
// has to look at the buffer, which is then empty.
int conv_zlane_to_ascii(const zltime* value, char* buffer, int mode, int32_t extra_seconds) {
    if (value == nullptr || buffer == nullptr) return 0;
    // Widened so that adding the extra seconds cannot overflow; write_local_text refuses a sum
    // outside 32 bits.
    int64_t seconds = value->seconds;
    switch (mode) {
        case 0:
            write_local_text(buffer, seconds, true);
            break;
        case 1:
            write_local_text(buffer, seconds + local_offset() - value->offset, true);
            break;
        case 2: {
            struct tm tm {};
            time_t when = value->seconds;
            // `tm` is passed by reference, so gmtime_r has filled it by the time the text is
            // written.
            write_fixed_text(buffer, gmtime_r(&when, &tm) != nullptr, tm, true);
            break;
        }
        case 3:
            write_local_text(buffer, seconds + extra_seconds, true);
            break;
        default:
            buffer[0] = '\0';
            break;
    }
    return 1;
}

// Returns nullptr when there is no state to write in, but "" when the time cannot be broken down.
const char* conv_time_to_string(time_t seconds) {
    TimeState* state = conv_local_vars();
    if (state == nullptr) return nullptr;
    write_local_text(state->text, seconds, false);
    return state->text;
}

// ---- Digit styles ----

const char* conv_zltime_to_string(const zltime* value, int style) {
    TimeState* state = conv_local_vars();
    if (state == nullptr || value == nullptr) return nullptr;
    char* text = state->text;
    if (style == ZL_STYLE_NEUTRAL) {
        // The seconds are printed unsigned, so -1 appears as 4294967295, and the offset keeps its
        // sign. Seconds 1000 with offset 3600 give "G1000O3600", which conv_string_to_zlane reads
        // back to the same value.
        std::snprintf(text, ZL_TEXT_SIZE, "G%luO%d",
                      static_cast<unsigned long>(static_cast<uint32_t>(value->seconds)),
                      value->offset);
        return text;
    }
    if (style < ZL_STYLE_HHMM || style > ZL_STYLE_DDMMYYYYHHMM) return text;
    struct tm tm {};
    text[0] = '\0';
    if (!local_tm(value->seconds, tm) || !printable(tm)) return text;
    int day = tm.tm_mday, month = tm.tm_mon + 1, year = tm.tm_year + 1900;
    int yy = year % 100, hh = tm.tm_hour, mi = tm.tm_min, ss = tm.tm_sec;
    switch (style) {
        case 0:
            std::snprintf(text, ZL_TEXT_SIZE, "%02d%02d", hh, mi);
            break;
        case 1:
            std::snprintf(text, ZL_TEXT_SIZE, "%02d%02d%02d", day, month, yy);
            break;
        case 2:
            std::snprintf(text, ZL_TEXT_SIZE, "%02d%02d%02d%02d%02d", day, month, yy, hh, mi);
            break;
        case 3:
            std::snprintf(text, ZL_TEXT_SIZE, "%02d%02d%04d%02d%02d%02d", day, month, year, hh, mi,
                          ss);
            break;
        case 4:
            std::snprintf(text, ZL_TEXT_SIZE, "%02d%02d%04d", day, month, year);
            break;
        // The range test above leaves style 5 alone for this branch: day, month, four-digit year,
        // hour and minute.
        default:
            std::snprintf(text, ZL_TEXT_SIZE, "%02d%02d%04d%02d%02d", day, month, year, hh, mi);
            break;
    }
    return text;
}

// Returns the number of characters the style takes, or 0 on failure; text after them is not looked
// at. An unknown style sets `*seconds` to the present although it returns 0, while the other
// failures leave it alone.
int conv_string_to_zltime(const char* text, time_t* seconds, int style) {
    if (text == nullptr || seconds == nullptr) return 0;
    time_t now = time(nullptr);
    if (style < ZL_STYLE_HHMM || style > ZL_STYLE_DDMMYYYYHHMM) {
        *seconds = now;
        return 0;
    }
    // Fields the style does not give come from the present local time.
    struct tm tm {};
    if (!local_tm(now, tm)) return 0;
    const Style& form = kStyles[style];
    // A style with a date but no time has to mean midnight, not the present hour. For HHMM the
    // hour is overwritten by the text.
    if (style != ZL_STYLE_HHMM) tm.tm_hour = 0;
    tm.tm_min = tm.tm_sec = 0;
    const char* p = text;
    for (int i = 0; i < form.count; ++i) {
        int width = form.fields[i] == kYear4 ? 4 : 2;
        int value = 0;
        // The length is checked field by field and no further than its width, so a short text is
        // refused without reading past its end.
        if (strnlen(p, width) < static_cast<size_t>(width) || !read_digits(p, width, value))
            return 0;
        // With DDMMYY, "050105" sets day 5, tm_mon 0 and tm_year 105, which is midnight on 5
        // January 2005.
        set_field(tm, form.fields[i], value);
        p += width;
    }
    tm.tm_isdst = -1;  // the zone data knows whether that day had summer time
    time_t result = 0;
    if (!local_seconds(tm, result) || !fits32(result)) return 0;
    *seconds = result;
    return form.length;
}

// ---- Month-name texts ----

int conv_time_to_vms_string(time_t seconds, char* buffer) {
    if (buffer == nullptr) return 0;
    buffer[0] = '\0';
    struct tm tm {};
    if (!fits32(seconds) || !local_tm(seconds, tm) || !printable(tm)) return 0;
    // Writes 13 characters such as "05Jan20051330" and a closing zero, so the buffer needs 14
    // bytes. The result is the length, 13.
    return std::snprintf(buffer, 14, "%02d%s%04d%02d%02d", tm.tm_mday, kMonths[tm.tm_mon],
                         tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
}

time_t conv_vms_string_to_time_t(const char* text) {
    // The fields below are read at fixed places: day at 0, month at 2, year at 5, hour at 9,
    // minute at 11. With 13 characters present none of them can run past the end; anything after
    // them is ignored.
    if (text == nullptr || strnlen(text, 13) < 13) return 0;
    int day = 0, year = 0, hour = 0, minute = 0, month = -1;
    // The month must be written as in the table, capital first; "JAN" is not found and gives 0.
    for (int m = 0; m < 12; ++m)
        if (std::strncmp(text + 2, kMonths[m], 3) == 0) month = m;
    if (month < 0 || !read_digits(text, 2, day) || !read_digits(text + 5, 4, year) ||
        !read_digits(text + 9, 2, hour) || !read_digits(text + 11, 2, minute))
        return 0;
    struct tm tm {};
    tm.tm_mday = day;
    tm.tm_mon = month;
    tm.tm_year = year - 1900;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_isdst = -1;
    time_t result = 0;
    return local_seconds(tm, result) && fits32(result) ? result : 0;
}

// ---- Timers ----

time_t start_seconds_timer(void) {
    TimeState* state = timers_on() ? conv_local_vars() : nullptr;
    if (state == nullptr) return 0;
    state->timer_start = static_cast<int32_t>(time(nullptr));
    return state->timer_start;
}

time_t end_seconds_timer(void) {
    TimeState* state = timers_on() ? conv_local_vars() : nullptr;
    if (state == nullptr) return 0;
    state->timer_end = static_cast<int32_t>(time(nullptr));
    return state->timer_end;
}

// Run after start_seconds_timer and end_seconds_timer, as it works on the two times they stored.
int set_delta_time(void) {
    TimeState* state = timers_on() ? conv_local_vars() : nullptr;
    if (state == nullptr) return 0;
    // Both end seconds are counted: start 100 and end 103 give 4, and a run within one second
    // gives 1.
    state->timer_delta = state->timer_end - state->timer_start + 1;
    vx_trace(DBG_BIT_MISC, "timer: start-%d,end-%d,delta-%d\n", state->timer_start,
             state->timer_end, state->timer_delta);
    return 1;
}

// Works from the stored start and end directly, so it does not need set_delta_time.
int get_stoper_time(void) {
    TimeState* state = timers_on() ? conv_local_vars() : nullptr;
    return state != nullptr ? state->timer_end - state->timer_start + 1 : 0;
}

// Returns what the last set_delta_time stored; a timer run since then does not show until that is
// called again.
int get_delta_time(void) {
    TimeState* state = timers_on() ? conv_local_vars() : nullptr;
    return state != nullptr ? state->timer_delta : 0;
}
