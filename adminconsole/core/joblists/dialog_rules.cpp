#include "core/joblists/dialog_rules.h"

#include "core/shell/display_formats.h"
#include "core/shell/edition_words.h"
#include "keytables.h"

CStringArray FilterByItems(const CStringArray& history, const CString& filter) {
    CStringArray items = history;
    if (filter.IsEmpty()) return items;
    for (const CString& entry : history) {
        if (entry.CmpNoCase(filter) == 0) return items;
    }
    items.push_back(filter);
    return items;
}

int FilterBySelection(const CStringArray& items, const CString& filter) {
    if (filter.IsEmpty()) return -1;
    const CString prefix = filter.Lower();
    for (size_t n = 0; n < items.size(); ++n) {
        if (items[n].Lower().StartsWith(prefix)) return static_cast<int>(n);
    }
    return -1;
}

CStringArray FilterByHistoryAfterOK(const CStringArray& items, const CString& filter) {
    CStringArray history;
    if (!filter.IsEmpty()) history.push_back(filter);
    const size_t taken = std::min(items.size(), kFilterHistoryLimit - history.size());
    for (size_t n = 0; n < taken; ++n) {
        if (items[n] == filter) continue;
        history.push_back(items[n]);
    }
    return history;
}

CString HoldNoteText(int minutesFromGmt, int daylight) {
    CString note = "Note: time refers to the time on the Center ";
    const CString zone = FormatTimeZoneBias(minutesFromGmt, daylight);
    if (!zone.IsEmpty()) note += "[" + zone + "]";
    return ReplaceTextJ5ToQMT(note);
}

time_t HoldPickerStart(time_t centerTime, int minutesFromGmt) {
    return controller_to_console_time(centerTime, minutesFromGmt);
}

time_t HoldTimeFromPickers(time_t consoleTime, int minutesFromGmt) {
    return console_to_controller_time(consoleTime, minutesFromGmt);
}

bool HoldTimeHasPassed(time_t holdTime, time_t centerTimeAtStart, int64_t secondsOpen) {
    if (secondsOpen < 0) secondsOpen = 0;
    return static_cast<int64_t>(holdTime) < static_cast<int64_t>(centerTimeAtStart) + secondsOpen;
}
