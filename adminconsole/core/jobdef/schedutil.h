// The schedule time utilities that the schedule, general, purge, rollback,
// hold and wizard dialogs share: durations split into days, hours, minutes
// and seconds and joined again, and a time value broken down into the
// calendar record of the date and time pickers and back, in local time.
#pragma once

#include <cstdint>
#include <ctime>

#include "core/shell/console_api.h"
#include "ui/vocabulary.h"

// A calendar date and time of day, field by field, as the pickers give
// them: month 1 to 12, day of week 0 (Sunday) to 6.
struct SYSTEMTIME {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

// The toolkit's pickers need no class loading here; always TRUE.
ADMINCONSOLE_API BOOL InitDateControls();

ADMINCONSOLE_API void ConvertMinutesToDHM(int total, int& days, int& hours, int& minutes);
ADMINCONSOLE_API int ConvertDHMToMinutes(int days, int hours, int minutes);
// base + the duration in seconds; with base 0 and a weekly entry (day 0
// Sunday) it is the second of the week.
ADMINCONSOLE_API int ConvertDHMToSeconds(int days, int hours, int minutes, int base);
// All parts 0 for a count of 0 or less.
ADMINCONSOLE_API void ConvertSecondsToDHMS(int total, int& days, int& hours, int& minutes,
                                           int& seconds);
ADMINCONSOLE_API void ConvertSecondsToHMS(int total, int& hours, int& minutes, int& seconds);

// The time value as local time; milliseconds 0.
ADMINCONSOLE_API void ConvertTimeToSystemTime(const time_t* time, SYSTEMTIME& out);
// The local date and time as a time value. Whether daylight saving applies
// is decided for the date converted, not for today, so a time on the other
// side of a change keeps its hour.
ADMINCONSOLE_API void ConvertSystemTimeToTime(const SYSTEMTIME& in, time_t& out);
