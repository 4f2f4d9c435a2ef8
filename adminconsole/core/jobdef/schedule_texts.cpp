/*
 * Turns stored schedule texts into entries, list rows and name arrays, and back again. Weekly text
 * is cut at each opening parenthesis, each piece is read into a CScheduleList, and the caller's
 * vector grows once the last piece has been accepted. WeeklyEntries sorts after each insertion by
 * the same key its duplicate check compares, so its text comes out in week order.
 */
#include "core/jobdef/schedule_texts.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib/errors.h"
#include "core/shell/ml_lists.h"

namespace {

constexpr const char* kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};

// The number after the next ":" from *cursor on; the cursor moves past it.
bool ReadNumberAfterColon(const char*& cursor, int low, int high, int& value) {
    const char* colon = std::strchr(cursor, ':');
    if (colon == nullptr) return false;
    char* end = nullptr;
    // strtol reports overflow through errno and does not clear it on success, so a leftover ERANGE
    // would refuse a good number.
    errno = 0;
    long number = std::strtol(colon + 1, &end, 10);
    // An end pointer that has not moved means no digits followed the colon. The range is tested on
    // the long, before the narrowing cast.
    if (end == colon + 1 || errno == ERANGE || number < low || number > high) return false;
    value = static_cast<int>(number);
    cursor = end;
    return true;
}

bool IsBlank(const std::string& piece) {
    return piece.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The numbers are told apart by their order, not by the letters before the colons: "w:01 h:08
// m:30) " gives day 1, hour 8, minute 30. A failure can leave the entry partly filled, so the
// caller drops it.
bool ParseElement(const std::string& piece, CScheduleList& entry) {
    const char* cursor = piece.c_str();
    return ReadNumberAfterColon(cursor, 0, 6, entry.m_day) &&
           ReadNumberAfterColon(cursor, 0, 23, entry.m_hour) &&
           ReadNumberAfterColon(cursor, 0, 59, entry.m_minute);
}

}  // namespace

int CScheduleList::GetDayIndex(const char* name) {
    if (name == nullptr) return -1;
    for (int day = 0; day < 7; ++day)
        if (std::strcmp(name, kDayNames[day]) == 0) return day;
    return -1;
}

CString CScheduleList::GetDayName() const {
    if (m_day < 0 || m_day > 6) return CString();
    return CString::FromUTF8(kDayNames[m_day]);
}

CString CScheduleList::GetTimeText() const {
    return CString::Format("%02d:%02d", m_hour, m_minute);
}

CString CScheduleList::GetWeeklyElement() const {
    return CString::Format("(w:%02d h:%02d m:%02d) ", m_day, m_hour, m_minute);
}

// Monday 08:30 is (1440 + 480 + 30) * 60 = 117000.
int CScheduleList::GetSortKey() const {
    return (m_day * 1440 + m_hour * 60 + m_minute) * 60;
}

WeeklyParseResult ParseWeeklyText(const char* text, std::vector<CScheduleList>& entries) {
    if (text == nullptr) {
        err_set_error(4110, "GetListData", "weekly_format");
        return kWeeklyMissing;
    }
    std::vector<CScheduleList> parsed;
    std::string rest = text;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t open = rest.find('(', start);
        std::string piece =
            rest.substr(start, open == std::string::npos ? std::string::npos : open - start);
        // The text before the first parenthesis is a piece too. It is skipped when blank, so an
        // empty text yields no entries and still counts as parsed.
        if (!piece.empty() && !IsBlank(piece)) {
            CScheduleList entry;
            if (!ParseElement(piece, entry)) return kWeeklyBadElement;
            parsed.push_back(entry);
        }
        if (open == std::string::npos) break;
        start = open + 1;
    }
    entries.insert(entries.end(), parsed.begin(), parsed.end());
    return kWeeklyParsed;
}

CString BuildWeeklyText(const std::vector<CScheduleList>& entries) {
    CString text;
    for (const CScheduleList& entry : entries) text += entry.GetWeeklyElement();
    return text;
}

// The scan is linear and compares keys, so m_text plays no part in what counts as a duplicate.
BOOL WeeklyEntries::Add(const CScheduleList& entry) {
    for (const CScheduleList& listed : m_entries)
        if (listed.GetSortKey() == entry.GetSortKey()) return FALSE;
    AddUnchecked(entry);
    return TRUE;
}

void WeeklyEntries::AddUnchecked(const CScheduleList& entry) {
    m_entries.push_back(entry);
    Sort();
}

void WeeklyEntries::RemoveAt(size_t index) {
    if (index < m_entries.size()) m_entries.erase(m_entries.begin() + static_cast<long>(index));
}

void WeeklyEntries::Sort() {
    // A stable sort keeps entries with equal keys, which AddUnchecked can let in, in the order
    // they were added.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const CScheduleList& a, const CScheduleList& b) {
                         return a.GetSortKey() < b.GetSortKey();
                     });
}

CString DailyStringToRow(const CString& stored) {
    if (stored.Find(':') != wxNOT_FOUND || stored.length() < 2) return stored;
    CString row = stored;
    row.insert(2, ":");
    return row;
}

CString DailyRowToString(const CString& row) {
    CString stored = row;
    stored.Replace(":", wxEmptyString);
    return stored;
}

CStringArray SplitOnDemandNames(const CString& text) {
    CStringArray names;
    CString_to_CStringArray(text, names);
    return names;
}

CString JoinOnDemandNames(const CStringArray& names) {
    CString text;
    for (const CString& name : names) text += name + ",";
    return text;
}
