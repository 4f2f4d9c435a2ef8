/*
 * Splits and joins durations by integer arithmetic, and converts between a time value and a
 * calendar record in local time. The functions keep no state and hand multi-part results back
 * through reference parameters. The two calendar functions apply opposite year and month offsets,
 * so a change to one needs the same change in the other.
 */
#include "core/jobdef/schedutil.h"

#include "baselib/debug.h"
#include "core/shell/edition_words.h"

BOOL InitDateControls() {
    return TRUE;
}

// 1510 minutes become 1 day, 1 hour and 10 minutes: 1510 % 1440 leaves 70, which splits into 1 and
// 10.
void ConvertMinutesToDHM(int total, int& days, int& hours, int& minutes) {
    days = total / 1440;
    hours = (total % 1440) / 60;
    minutes = total % 1440 % 60;
}

int ConvertDHMToMinutes(int days, int hours, int minutes) {
    return minutes + days * 1440 + hours * 60;
}

int ConvertDHMToSeconds(int days, int hours, int minutes, int base) {
    return base + (days * 1440 + hours * 60 + minutes) * 60;
}

void ConvertSecondsToDHMS(int total, int& days, int& hours, int& minutes, int& seconds) {
    days = hours = minutes = seconds = 0;
    if (total > 0) {
        days = total / 86400;
        hours = total % 86400 / 3600;
        int rest = total % 86400 % 3600;
        minutes = rest / 60;
        seconds = rest % 60;
    }
    new_dbg_str(kConsoleTraceMask, "ConvertSecondsToDHMS(%d) = %d days %d hours %d min %d sec\n",
                total, days, hours, minutes, seconds);
}

// Hours are not capped at a day: 90061 seconds give 25 hours, 1 minute and 1 second, where the
// version with days gives 1, 1, 1 and 1.
void ConvertSecondsToHMS(int total, int& hours, int& minutes, int& seconds) {
    hours = minutes = seconds = 0;
    if (total > 0) {
        hours = total / 3600;
        int rest = total % 3600;
        minutes = rest / 60;
        seconds = rest % 60;
    }
    new_dbg_str(kConsoleTraceMask, "ConvertSecondsToHMS(%d) = %d hours %d min %d sec\n", total,
                hours, minutes, seconds);
}

void ConvertTimeToSystemTime(const time_t* time, SYSTEMTIME& out) {
    struct tm local {};
    out = SYSTEMTIME{};
    // The record was cleared beforehand, so a null or unconvertible time leaves every field 0,
    // including month and day.
    if (time == nullptr || localtime_r(time, &local) == nullptr) return;
    out.wYear = static_cast<uint16_t>(local.tm_year + 1900);
    out.wMonth = static_cast<uint16_t>(local.tm_mon + 1);
    out.wDayOfWeek = static_cast<uint16_t>(local.tm_wday);
    out.wDay = static_cast<uint16_t>(local.tm_mday);
    out.wHour = static_cast<uint16_t>(local.tm_hour);
    out.wMinute = static_cast<uint16_t>(local.tm_min);
    out.wSecond = static_cast<uint16_t>(local.tm_sec);
}

void ConvertSystemTimeToTime(const SYSTEMTIME& in, time_t& out) {
    struct tm local {};
    local.tm_year = in.wYear - 1900;
    local.tm_mon = in.wMonth - 1;
    local.tm_wday = in.wDayOfWeek;
    local.tm_mday = in.wDay;
    local.tm_hour = in.wHour;
    local.tm_min = in.wMinute;
    local.tm_sec = in.wSecond;
    local.tm_yday = 0;
    // Taking today's flag would put a date across a change an hour off.
    local.tm_isdst = -1;
    // mktime works out the weekday itself and ignores the one passed in. It also carries fields
    // that are out of range into the next larger one.
    out = mktime(&local);
}
