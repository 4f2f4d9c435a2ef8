// Numbers, sizes, time zones, times and rate units as the console's lists
// and pages show them. Numbers with a fraction use "." whatever the locale.
#pragma once

#include <cstdint>
#include <ctime>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

// The text's leading decimal number (blanks and a sign allowed before it);
// 0 when there is none, the nearest limit when it does not fit.
ADMINCONSOLE_API int64_t CStringToInt64(const CString& text);

// "0 bytes" below 0, "<n> bytes" up to 524287, then KB, MB (one decimal),
// GB (three) and TB (four).
ADMINCONSOLE_API CString FormatByteSize(int64_t bytes);

// The minutes a center's clock lies behind GMT, as "GMT", "GMT-hh:mm" or
// "GMT+hh:mm"; daylight flag 1 adds an hour first. Empty for an unknown
// bias (781 and up, -779 and down).
ADMINCONSOLE_API CString FormatTimeZoneBias(int minutesFromGmt, int daylight);

// "N.A." for 0; else the time moved to console time (toConsole) or to the
// center's time, as "Www Mmm dd hh:mm:ss yyyy" in the console's time zone
// with English names. A bias of 781 leaves the time as it is.
ADMINCONSOLE_API CString TimeToCString(time_t time, int controllerMinutesFromGmt, BOOL toConsole);

// A stored rate unit code ("MB", "Mb", "KBSec", ...) as its display text,
// and back (display texts compared without case); "MBytes" and "MB" for
// anything else.
ADMINCONSOLE_API CString UnitCodeToText(const CString& code);
ADMINCONSOLE_API CString UnitTextToCode(const CString& text);

// The current time for traces and file names: the C library's "%c" text
// (English) with every "/" and ":" made "-".
ADMINCONSOLE_API CString GetCurrentTimeString();
