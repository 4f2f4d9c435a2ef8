// Reads arbitrary text as a job's weekly schedule: the reader never fails
// in any way but with its format error, and whatever it accepts is a list
// of real days and times that it reads back the same once written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/jobdef/schedule_texts.h"

namespace {

void Check(bool holds) {
    if (!holds) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos) return 0;  // a C string ends there
    std::vector<CScheduleList> entries;
    WeeklyParseResult result = ParseWeeklyText(text.c_str(), entries);
    Check(result == kWeeklyParsed || result == kWeeklyBadElement);
    if (result != kWeeklyParsed) {
        Check(entries.empty());
        return 0;
    }
    for (const CScheduleList& entry : entries) {
        Check(entry.m_day >= 0 && entry.m_day <= 6);
        Check(entry.m_hour >= 0 && entry.m_hour <= 23);
        Check(entry.m_minute >= 0 && entry.m_minute <= 59);
        Check(!entry.GetDayName().empty());
    }
    std::vector<CScheduleList> again;
    Check(ParseWeeklyText(BuildWeeklyText(entries).utf8_str(), again) == kWeeklyParsed);
    Check(again.size() == entries.size());
    for (size_t i = 0; i < again.size(); ++i)
        Check(again[i].GetSortKey() == entries[i].GetSortKey());
    return 0;
}
