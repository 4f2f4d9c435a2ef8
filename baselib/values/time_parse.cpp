// Reading times that people and job files write: date and time texts,
// relative dates, durations, time-zone texts and time-frame syntax.
#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "baselib/errors.h"
#include "baselib/zltime.h"
#include "time_internal.h"
#include "trace.h"

using namespace vx::timeconv;

namespace {

// Longest date text read, as the working buffer of the date reader held it.
constexpr size_t kMaxDateText = ZL_TEXT_SIZE - 1;
constexpr int kDay = 86400;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// The range from tab to carriage return takes in newline, vertical tab and form feed. Like the two
// tests above, this does not depend on the locale.
bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool all_digits(std::string_view text) {
    // The loop alone would pass an empty text as a number; read_int relies on this line to refuse
    // a lone sign.
    if (text.empty()) return false;
    for (char c : text)
        if (!is_digit(c)) return false;
    return true;
}

// Reads a whole text of decimal digits (an optional sign first when
// `signed_ok`) into a value that fits 32 bits.
bool read_int(std::string_view text, bool signed_ok, int64_t& value) {
    bool negative = false;
    if (signed_ok && !text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Ten digits at most keep the sum below 10^10, so it cannot overflow 64 bits before the range
    // test at the end. Leading zeros count towards the ten.
    if (!all_digits(text) || text.size() > 10) return false;
    value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    if (negative) value = -value;
    // Without a sign the full unsigned range is taken too. read_neutral then casts 4294967295 to
    // -1, which undoes the unsigned printing in conv_zltime_to_string.
    return fits32(value) || (!signed_ok && value <= UINT32_MAX);
}

// Checks nothing itself: the caller must know that the span lies inside the text and holds digits.
int digits_at(std::string_view text, size_t at, size_t count) {
    int value = 0;
    for (size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

// Returns 0, the failure result of the reading functions, so that they can record the error and
// leave in one statement.
int bad_format(const char* text) {
    err_set_error(ZL_ERR_TIMEFRMT, text);
    return 0;
}

// ---- Durations ----

constexpr const char* kUnits[] = {"seconds", "minutes", "hours", "days",
                                  "weeks",   "months",  "years"};

// A word matches when it is the beginning of a unit's name, in any case, and the first match in
// table order wins: "m" is minutes, "mo" is months. An empty word matches "seconds", so a bare
// number counts seconds.
int match_unit(const std::string& word) {
    for (int unit = 0; unit < 7; ++unit)
        if (word.size() <= std::strlen(kUnits[unit]) &&
            strncasecmp(word.c_str(), kUnits[unit], word.size()) == 0)
            return unit;
    return -1;
}

// Leaves a trace but sets no error; the caller decides whether a bad duration is worth one.
bool duration_error(const char* text) {
    vx_trace(DBG_BIT_TIME, "error parsing time period '%s'\n", text);
    return false;
}

// ---- Digit dates ----

// The fields of a digit date; -1 marks a part the form does not give.
struct DateFields {
    int day = -1, month = -1, year = -1;  // year as years since 1900
    int hour = 0, minute = 0, second = 0;
    bool has_time = false;
};

// Two-digit years 70-99 are 1970-1999, 00-37 are 2000-2037; four-digit
// years count from 1900 and follow the same rule.
bool year_since_1900(int year, bool four_digits, int& out) {
    // Both 05 and 2005 come out as 105, while 45 and 1945 both leave 45 and are refused.
    int rest = four_digits ? year - 1900 : year;
    if (rest < 0 || (rest >= 38 && rest < 70)) return false;
    out = rest < 38 ? rest + 100 : rest;
    return true;
}

// Splits the digits (the afternoon mark already taken off) into fields.
bool split_digits(std::string_view digits, bool afternoon, DateFields& f) {
    // The number of digits alone picks the form: HHMM, DDMMYY, DDMMYYYY, DDMMYYHHMM, DDMMYYYYHHMM
    // or DDMMYYYYHHMMSS. The caller must have checked that there is nothing but digits.
    size_t date_len = 0, time_len = 0;
    switch (digits.size()) {
        case 4:
            time_len = 4;
            break;
        case 6:
            date_len = 6;
            break;
        case 8:
            date_len = 8;
            break;
        case 10:
            date_len = 6, time_len = 4;
            break;
        case 12:
            date_len = 8, time_len = 4;
            break;
        case 14:
            date_len = 8, time_len = 6;
            break;
        default:
            return false;
    }
    if (date_len > 0) {
        f.day = digits_at(digits, 0, 2);
        f.month = digits_at(digits, 2, 2);
        // The day is not checked against its month. 31 February 2005 passes here, and mktime later
        // carries it to 3 March.
        if (f.day < 1 || f.day > 31 || f.month < 1 || f.month > 12) return false;
        if (!year_since_1900(digits_at(digits, 4, date_len - 4), date_len == 8, f.year))
            return false;
    }
    if (time_len == 0) return !afternoon;  // an afternoon mark needs an hour
    f.has_time = true;
    // 0130 with the mark gives 13:30. A written hour above 11 with the mark passes 23 and is
    // refused by the test at the end.
    f.hour = digits_at(digits, date_len, 2) + (afternoon ? 12 : 0);
    f.minute = digits_at(digits, date_len + 2, 2);
    if (time_len == 6) f.second = digits_at(digits, date_len + 4, 2);
    return f.hour <= 23 && f.minute <= 59 && f.second <= 59;
}

// The fields read as local time; -1 when that gives no time.
int64_t local_date_seconds(const DateFields& f) {
    struct tm tm {};
    if (!local_tm(time(nullptr), tm)) return -1;  // today's date by default
    // split_digits fills day, month and year together or not at all, so the day speaks for all
    // three. For a bare HHMM today's date stays in place.
    if (f.day >= 0) {
        tm.tm_mday = f.day;
        tm.tm_mon = f.month - 1;
        tm.tm_year = f.year;
    }
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    tm.tm_isdst = -1;  // the zone data knows whether that day had summer time
    time_t seconds = 0;
    // A time before 1970 counts as a failure too, because the caller tells failure by the sign.
    if (!local_seconds(tm, seconds) || seconds < 0) return -1;
    return seconds;
}

// "G<seconds>O<offset>": whatever does not scan keeps its value.
void read_neutral(std::string_view text, zltime* out) {
    size_t o = text.find_first_of("Oo");
    // In "G1000O3600" the O stands at 5, so four characters from position 1 give "1000". Without
    // an O the rest of the text is taken.
    std::string_view seconds_text = text.substr(1, o == std::string_view::npos ? o : o - 1);
    int64_t value = 0;
    if (read_int(seconds_text, false, value)) out->seconds = static_cast<int32_t>(value);
    // The caller has already filled in the local offset; zeroing it makes a missing or unreadable
    // offset mean UTC.
    out->offset = 0;
    if (o != std::string_view::npos && read_int(text.substr(o + 1), true, value))
        out->offset = static_cast<int32_t>(value);
}

// Peels the text from its end: first the adjustment, then the afternoon mark, then the digits. A P
// therefore has to stand before the G or C, as in "0130PC2". The offset in `out` stays as the
// caller set it.
int read_digit_date(const char* text, std::string_view work, zltime* out) {
    // A trailing G or C adjustment: hours, or for G hours less the local offset.
    int64_t adjustment = 0;
    size_t mark = work.find_first_of("GgCc");
    if (mark != std::string_view::npos) {
        int64_t hours = 0;
        std::string_view number = work.substr(mark + 1);
        if (!number.empty() && !read_int(number, true, hours)) return bad_format(text);
        // The hours may be any 32-bit number, so the product needs 64 bits; in_valid_range below
        // refuses what goes too far.
        adjustment = hours * 3600;
        if (work[mark] == 'G' || work[mark] == 'g') adjustment -= local_offset();
        work = work.substr(0, mark);
    }
    bool afternoon = !work.empty() && (work.back() == 'P' || work.back() == 'p');
    if (afternoon) work.remove_suffix(1);
    DateFields fields;
    if (!all_digits(work) || !split_digits(work, afternoon, fields)) return bad_format(text);
    int64_t seconds = local_date_seconds(fields);
    // Must come before the adjustment is added: -1 plus 3600 would be 3599 and pass for a time.
    if (seconds < 0) return bad_format(text);
    seconds += adjustment;
    if (!in_valid_range(seconds)) return bad_format(text);
    struct tm check {};
    if (!local_tm(static_cast<time_t>(seconds), check)) {
        bad_format(text);
        err_add_error(ERR_GEN_GENERAL, "failed to translate time to local time format.");
        return 0;
    }
    out->seconds = static_cast<int32_t>(seconds);
    return 1;
}

// A day's start counted in whole UTC days.
int32_t utc_day_start(int64_t seconds) {
    // The second modulo keeps the remainder from being negative before 1970: for -1 it is 86399,
    // which gives -86400, the start of the day before.
    return static_cast<int32_t>(seconds - ((seconds % kDay) + kDay) % kDay);
}

}  // namespace

namespace vx::timeconv {

// Adds up pairs of number and unit, such as "1h30m" for 3600 + 1800 = 5400. Text before the first
// number is skipped, so "in 5 minutes" reads as 300. `out` is written on success alone.
bool parse_duration(const char* text, int32_t& out) {
    int64_t counts[7] = {};
    const char* p = text;
    while (is_space(*p)) ++p;
    // A minus counts in first place only and turns the whole sum negative; signs further on are
    // skipped.
    bool negative = *p == '-';
    bool any = false;
    for (;;) {
        while (*p != '\0' && !is_digit(*p)) ++p;
        if (*p == '\0') break;
        errno = 0;
        char* end = nullptr;
        long long number = std::strtoll(p, &end, 0);  // 0x hexadecimal, 0 octal
        // Reading starts on a digit, so the number cannot be negative. The upper limit keeps the
        // sums below within 64 bits.
        if (errno == ERANGE || number > INT32_MAX) return duration_error(text);
        p = end;
        while (is_space(*p)) ++p;
        std::string word;
        // The word ends at a blank, a tab or the next digit, and characters other than letters are
        // dropped from it. Ten kept letters already exceed the longest unit name, so cutting there
        // cannot create a match.
        for (; *p != '\0' && *p != ' ' && *p != '\t' && !is_digit(*p); ++p)
            if (is_letter(*p) && word.size() < 10) word += *p;
        int unit = match_unit(word);
        if (unit < 0) return duration_error(text);
        // A unit given twice keeps its last number: "1h 2h" is two hours.
        counts[unit] = number;
        any = true;
    }
    if (!any) return duration_error(text);
    // Months and years have fixed lengths here, 30 and 365 days, whatever the calendar says.
    int64_t days = counts[3] + 7 * counts[4] + 30 * counts[5] + 365 * counts[6];
    int64_t total = counts[0] + 60 * (counts[1] + 60 * (counts[2] + 24 * days));
    if (negative) total = -total;
    // "68 years" is 2144448000 seconds and fits; "70 years" is 2207520000 and is refused.
    if (!fits32(total)) return duration_error(text);
    out = static_cast<int32_t>(total);
    return true;
}

}  // namespace vx::timeconv

int conv_string_to_seconds(const char* text, int32_t* seconds) {
    if (text == nullptr || seconds == nullptr) return 0;
    return parse_duration(text, *seconds) ? 1 : 0;
}

// `*seconds` is the base on entry and the result on return, so the caller must set it first. A sum
// outside the valid dates becomes the nearest limit and still counts as success; a bad duration
// leaves the base as it was.
int compute_relative_date_with_base(const char* text, time_t* seconds) {
    if (text == nullptr || seconds == nullptr) return 0;
    int32_t duration = 0;
    if (!parse_duration(text, duration)) return 0;
    *seconds = static_cast<time_t>(clamp_to_valid_range(static_cast<int64_t>(*seconds) + duration));
    return 1;
}

int conv_string_to_zlane(const char* text, zltime* out) {
    if (text == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "conv_string_to_zlane", "string format");
        return 0;
    }
    if (out == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "conv_string_to_zlane", "time format");
        return 0;
    }
    out->offset = 0;
    // Looks one character past the limit, enough to tell an overlong text without walking all of
    // it.
    size_t length = strnlen(text, kMaxDateText + 1);
    if (length == 0 || length > kMaxDateText) return bad_format(text);
    std::string_view work(text, length);
    time_t now = time(nullptr);

    if (work[0] == '+' || work[0] == '-') {
        int32_t duration = 0;
        if (!parse_duration(text, duration)) return bad_format(text);
        out->seconds = static_cast<int32_t>(clamp_to_valid_range(int64_t{now} + duration));
        out->offset = local_offset();
        return 1;
    }
    // The words and digit dates below start from the present time and local offset, and a text
    // refused further down leaves these in `out`.
    out->seconds = static_cast<int32_t>(clamp_to_valid_range(now));
    out->offset = local_offset();
    if (strcasecmp(text, "today") == 0) {
        // The three day words go by UTC days, whereas get_today gives local midnight.
        out->seconds = utc_day_start(now);
        return 1;
    }
    if (strcasecmp(text, "yesterday") == 0) {
        out->seconds = utc_day_start(int64_t{now} - kDay);
        return 1;
    }
    if (strcasecmp(text, "tomorrow") == 0) {
        out->seconds = utc_day_start(int64_t{now} + kDay);
        return 1;
    }
    // This form has no failure: a bare "G" gives the present time with offset 0.
    if (work[0] == 'G' || work[0] == 'g') {
        read_neutral(work, out);
        return 1;
    }
    if (!is_digit(work[0])) return bad_format(text);
    return read_digit_date(text, work, out);
}

int conv_string_to_timezone(const char* text, int* kind, int32_t* seconds) {
    if (text == nullptr || kind == nullptr || seconds == nullptr) return 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        int32_t value = 0;
        // A bare "+2" becomes 7200, "-30" becomes -1800 and "+5400" stays. A signed word such as
        // "+utc" holds no number, fails here and goes on to the word table without its sign.
        if (parse_duration(text, value)) {
            // Small numbers are hours, middling ones minutes, the rest seconds.
            int64_t magnitude = value < 0 ? -int64_t{value} : value;
            *kind = ZL_TZ_OFFSET;
            *seconds = magnitude < 25 ? value * 3600 : magnitude < 60 ? value * 60 : value;
            return 1;
        }
        negative = text[0] == '-';
        ++text;
    }
    struct Word {
        const char* name;
        int kind;
    };
    constexpr Word kWords[] = {
        {"local", ZL_TZ_LOCAL}, {"source", ZL_TZ_SOURCE}, {"utc", ZL_TZ_UTC}, {"gmt", ZL_TZ_UTC}};
    for (const Word& word : kWords) {
        // The text may be any piece of a name, in lower case, so "loc" is enough for local. The
        // first hit wins, which makes the table's order matter: "u" finds source before utc. An
        // empty text gives local.
        if (std::strstr(word.name, text) != nullptr) {
            *kind = word.kind;
            *seconds = 0;
            return 1;
        }
    }
    *kind = ZL_TZ_OFFSET;
    std::string_view rest(text, strnlen(text, 16));
    int32_t value = 0;
    if (rest.size() == 4 && all_digits(rest)) {
        // "0530" gives 5 * 3600 + 30 * 60 = 19800.
        value = digits_at(rest, 0, 2) * 3600 + digits_at(rest, 2, 2) * 60;
    } else {
        int64_t hours = 0;
        // Refusal here leaves `*seconds` untouched, though `*kind` has been set already.
        if (!read_int(rest, false, hours) || hours < 1 || hours > 23) return 0;
        value = static_cast<int32_t>(hours) * 3600;
    }
    *seconds = negative ? -value : value;
    return 1;
}

int check_time_string_format(const char* text) {
    if (text == nullptr) return 0;
    std::string_view all(text);
    size_t start = all.find_first_not_of('(');
    if (start == std::string_view::npos) return 1;  // no piece at all
    bool first = true;
    while (start != std::string_view::npos) {
        size_t end = all.find('(', start);
        if (end == std::string_view::npos) end = all.size();
        std::string_view piece = all.substr(start, end - start);
        // `end` counts from the start of the whole text, leading brackets included, and the first
        // piece must reach 14. "(x:10,y:20,z:3" just does.
        bool ok = !first || end >= 14;
        // Three times a ':' with a number right after it.
        size_t at = 0;
        for (int n = 0; ok && n < 3; ++n) {
            size_t colon = piece.find(':', at);
            ok = colon != std::string_view::npos && colon + 1 < piece.size() &&
                 is_digit(piece[colon + 1]);
            if (ok) at = piece.find_first_not_of("0123456789", colon + 1);
            if (at == std::string_view::npos) at = piece.size();
        }
        if (!ok) {
            vx_trace(DBG_BIT_TIME, "error parsing time format '%s'\n", text);
            return 0;
        }
        first = false;
        // Skips a run of brackets at once, so "((" makes no empty piece.
        start = all.find_first_not_of('(', end);
    }
    return 1;
}
