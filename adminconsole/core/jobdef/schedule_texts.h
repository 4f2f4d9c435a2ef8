// The text forms of a job's schedule as the schedule dialog reads and
// writes them: the weekly entries ("(w:01 h:08 m:30) " each), the daily
// start times (HHMM stored, HH:MM shown) and the on-demand users and groups
// (each name followed by a comma).
#pragma once

#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

// One weekly entry: day 0 (Sunday) to 6, hour and minute.
class ADMINCONSOLE_API CScheduleList {
  public:
    CScheduleList() = default;
    CScheduleList(int day, int hour, int minute) : m_day(day), m_hour(hour), m_minute(minute) {}

    // The position of the English day name in the week (exact bytes), -1
    // when it names no day.
    static int GetDayIndex(const char* name);
    // Empty for a day outside 0 to 6.
    CString GetDayName() const;
    // "HH:MM".
    CString GetTimeText() const;
    // "(w:DD h:HH m:MM) ", blank included.
    CString GetWeeklyElement() const;
    // The second of the week.
    int GetSortKey() const;

    CString m_text;  // scratch
    int m_day = 0;
    int m_hour = 0;
    int m_minute = 0;
};

enum WeeklyParseResult : int {
    kWeeklyParsed = 0,
    kWeeklyMissing = 1,     // no text at all (error 4110 recorded)
    kWeeklyBadElement = 2,  // GUI error 1: an element that cannot be read
};

// The entries of a weekly text, appended to `entries` in text order. An
// element must give a day 0 to 6, an hour 0 to 23 and a minute 0 to 59; a
// stored value outside them is refused rather than shown as some other
// time. On failure `entries` is left as it was.
ADMINCONSOLE_API WeeklyParseResult ParseWeeklyText(const char* text,
                                                   std::vector<CScheduleList>& entries);
// The elements of the entries in order; empty for none.
ADMINCONSOLE_API CString BuildWeeklyText(const std::vector<CScheduleList>& entries);

// The weekly list as the scheduled bar keeps it: sorted by second of the
// week, one entry per second.
class ADMINCONSOLE_API WeeklyEntries {
  public:
    // FALSE (nothing added) when an entry of the same second is listed.
    BOOL Add(const CScheduleList& entry);
    // Adds without the duplicate check, then sorts (stored texts).
    void AddUnchecked(const CScheduleList& entry);
    void RemoveAt(size_t index);
    void Clear() { m_entries.clear(); }
    const std::vector<CScheduleList>& Entries() const { return m_entries; }
    CString Text() const { return BuildWeeklyText(m_entries); }

  private:
    void Sort();
    std::vector<CScheduleList> m_entries;
};

// A stored daily start time as a list row: "0830" becomes "08:30"; a text
// that already has a colon, or is too short for one, stays as it is.
ADMINCONSOLE_API CString DailyStringToRow(const CString& stored);
// A list row as stored: the colon removed.
ADMINCONSOLE_API CString DailyRowToString(const CString& row);

// The names of a stored users or groups text (split at "," and ";").
ADMINCONSOLE_API CStringArray SplitOnDemandNames(const CString& text);
// Each name followed by ","; empty for none.
ADMINCONSOLE_API CString JoinOnDemandNames(const CStringArray& names);
