/*
 * Formats and reads a time of day and steps one of its fields, keeping nothing between calls: the
 * caller holds hour and minute and passes them in by value or pointer.
 */
#include "core/controls/clock_text.h"

#include <string>

namespace {

// C++'s % keeps the sign of the left side, so count is added before the second %: hour 0 stepped
// down gives -1, then 23.
int Wrap(int value, int count) {
    return ((value % count) + count) % count;
}

}  // namespace

CString FormatClock(const CString& format, int hour, int minute) {
    const bool padded = format.StartsWith("HH");
    return CString::Format(padded ? "%02d:%02d" : "%d:%02d", hour, minute);
}

bool ParseClock(const CString& text, int* hour, int* minute) {
    const std::string typed = CString(text).Trim(true).Trim(false).ToStdString();
    const size_t colon = typed.find(':');
    // One or two characters before the colon, exactly two after: "9:05" has its colon at 1 and
    // size 4.
    if (colon == std::string::npos || colon == 0 || colon > 2 || typed.size() != colon + 3)
        return false;
    int hours = 0, minutes = 0;
    for (size_t i = 0; i < typed.size(); ++i) {
        if (i == colon) continue;
        const char c = typed[i];
        if (c < '0' || c > '9') return false;
        int& field = i < colon ? hours : minutes;
        field = field * 10 + (c - '0');
    }
    if (hours > 23 || minutes > 59) return false;
    *hour = hours;
    *minute = minutes;
    return true;
}

ClockField ClockFieldAt(const CString& text, long caret) {
    const int colon = text.Find(':');
    return colon >= 0 && caret > colon ? kClockMinutes : kClockHours;
}

void StepClock(ClockField field, int step, int* hour, int* minute) {
    if (field == kClockHours) {
        *hour = Wrap(*hour + step, 24);
    } else {
        *minute = Wrap(*minute + step, 60);
    }
}
