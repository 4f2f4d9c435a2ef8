// The text of a time of day in a picker's format: "H:mm" (the hour
// without a leading zero) or "HH:mm" (with one), on a 24-hour clock. The
// picker reads back what is typed in either form and steps the field the
// caret is in.
#pragma once

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

enum ClockField : int { kClockHours = 0, kClockMinutes = 1 };

ADMINCONSOLE_API CString FormatClock(const CString& format, int hour, int minute);
// True for "h:mm" or "hh:mm" with an hour 0 to 23 and minutes 00 to 59
// (spaces around it allowed); the fields are left as they were otherwise.
ADMINCONSOLE_API bool ParseClock(const CString& text, int* hour, int* minute);
// The field a caret at this position of the text is in: the hours up to
// the colon, the minutes after it.
ADMINCONSOLE_API ClockField ClockFieldAt(const CString& text, long caret);
// The time one step up (+1) or down (-1) in the field, each field turning
// round on its own (23 to 0, 59 to 00).
ADMINCONSOLE_API void StepClock(ClockField field, int step, int* hour, int* minute);
