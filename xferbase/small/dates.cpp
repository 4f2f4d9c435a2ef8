// Date and time texts of transfer-engine commands: "ddmmyy" or "ddmmyyyy"
// followed by "hhmm" or "hhmmss" and an optional "P".
#include <cctype>
#include <cstring>
#include <ctime>

#include "xferbase.h"

namespace {

bool digits(const char* text, int count, int* value) {
    *value = 0;
    for (int i = 0; i < count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        *value = *value * 10 + (text[i] - '0');
    }
    return true;
}

// The date part: day, month and a two- or four-digit year.
bool read_date(const char* text, int year_digits, std::tm* tm) {
    int day = 0, month = 0, year = 0;
    if (!digits(text, 2, &day) || !digits(text + 2, 2, &month) ||
        !digits(text + 4, year_digits, &year))
        return false;
    if (year_digits == 2) year += year < 70 ? 2000 : 1900;
    if (day < 1 || day > 31 || month < 1 || month > 12) return false;
    tm->tm_mday = day;
    tm->tm_mon = month - 1;
    tm->tm_year = year - 1900;
    return true;
}

// The time of day: hour and minute, seconds when given, "P" for the
// afternoon of a twelve-hour clock.
bool read_time(const char* text, bool with_seconds, bool afternoon, std::tm* tm) {
    int hour = 0, minute = 0, second = 0;
    if (!digits(text, 2, &hour) || !digits(text + 2, 2, &minute)) return false;
    if (with_seconds && !digits(text + 4, 2, &second)) return false;
    if (afternoon) {
        if (hour > 12) return false;
        if (hour < 12) hour += 12;
    }
    if (hour > 23 || minute > 59 || second > 59) return false;
    tm->tm_hour = hour;
    tm->tm_min = minute;
    tm->tm_sec = second;
    return true;
}

}  // namespace

time_t get_ddmmyyhhmmxx(const char* text) {
    if (text == nullptr) return -1;
    size_t length = std::strlen(text);
    bool afternoon = length > 0 && (text[length - 1] == 'P' || text[length - 1] == 'p');
    if (afternoon) --length;
    int year_digits = 0;
    bool with_seconds = false;
    switch (length) {
        case 10:
            year_digits = 2;
            break;
        case 12:
            year_digits = 4;
            break;
        case 14:
            year_digits = 4;
            with_seconds = true;
            break;
        default:
            return -1;
    }
    std::tm tm{};
    if (!read_date(text, year_digits, &tm) ||
        !read_time(text + 4 + year_digits, with_seconds, afternoon, &tm))
        return -1;
    std::tm wanted = tm;
    tm.tm_isdst = -1;
    time_t result = std::mktime(&tm);
    // mktime moves an impossible day (31 February) into the next month.
    if (result == -1 || tm.tm_mday != wanted.tm_mday || tm.tm_mon != wanted.tm_mon) return -1;
    return result;
}
