// The rules of the job lists' two small dialogs, without widgets: the
// satellite filter's pattern history ("Filter By...") and the hold-until
// time ("Hold Job"), which is asked in the center's time and must not lie
// in the center's past.
#pragma once

#include <cstdint>
#include <ctime>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

// The most patterns the history keeps.
inline constexpr size_t kFilterHistoryLimit = 15;

// The combo box's items when the dialog opens: the history, and the
// current pattern after it when the history lacks it (any case).
ADMINCONSOLE_API CStringArray FilterByItems(const CStringArray& history, const CString& filter);
// The item to select: the first that begins with the pattern (any case);
// -1 for an empty pattern or none.
ADMINCONSOLE_API int FilterBySelection(const CStringArray& items, const CString& filter);
// The history after OK: the new pattern first (when not empty), then the
// combo box's items in order without it (exact compare), at most
// kFilterHistoryLimit in all.
ADMINCONSOLE_API CStringArray FilterByHistoryAfterOK(const CStringArray& items,
                                                     const CString& filter);

// An unknown center time zone.
inline constexpr int kUnknownMinutesFromGmt = 781;

// "Note: time refers to the time on the Center [GMT+hh:mm]" in the
// edition's words; without the bracket for an unknown zone.
ADMINCONSOLE_API CString HoldNoteText(int minutesFromGmt, int daylight);
// The center's time as the console shows it (the pickers' start value and
// the date picker's earliest date).
ADMINCONSOLE_API time_t HoldPickerStart(time_t centerTime, int minutesFromGmt);
// The pickers' local time as the center's: the hold time.
ADMINCONSOLE_API time_t HoldTimeFromPickers(time_t consoleTime, int minutesFromGmt);
// Whether the hold time lies in the center's past: the center time read
// when the dialog opened plus the seconds it has been open since.
ADMINCONSOLE_API bool HoldTimeHasPassed(time_t holdTime, time_t centerTimeAtStart,
                                        int64_t secondsOpen);
