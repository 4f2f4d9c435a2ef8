/*
 * Turns byte counts, time zone biases, times and transfer units into the text the console shows,
 * and reads numbers and unit names back from text. Names and decimal points come from fixed tables
 * and locale-independent calls, so the user's language does not alter them. Values that cannot be
 * shown give a placeholder, an empty text or a default unit instead of an error.
 */
#include "core/shell/display_formats.h"

#include <charconv>
#include <cstdio>
#include <cwchar>

#include "keytables.h"

namespace {

// A fixed-point number with `decimals` digits and "." as the point, without
// the locale's say.
CString Fixed(double value, int decimals) {
    char text[64];
    auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (error != std::errc()) return CString();
    // to_chars writes no terminating zero, so the length has to be passed along.
    return CString(text, static_cast<size_t>(end - text));
}

struct Unit {
    const wchar_t* text;
    const wchar_t* code;
};

// Both unit lookups read this table, one in each direction, and both fall back to its first row,
// so the order of the rows matters there.
constexpr Unit kUnits[] = {
    {L"MBytes", L"MB"},      {L"Mbits", L"Mb"},        {L"KBytes", L"KB"},
    {L"Kbits", L"Kb"},       {L"KByte/Sec", L"KBSec"}, {L"MByte/Sec", L"MBSec"},
    {L"Kbit/Sec", L"KbSec"}, {L"Mbit/Sec", L"MbSec"},
};

constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

int64_t CStringToInt64(const CString& text) {
    // Parsing stops at the first character that is not part of the number: "12abc" gives 12, and a
    // text without leading digits gives 0.
    long long value = std::wcstoll(text.wc_str(), nullptr, 10);
    return static_cast<int64_t>(value);  // wcstoll already gives the limit on overflow
}

CString FormatByteSize(int64_t bytes) {
    constexpr double kKilo = 1024.0;
    constexpr double kMega = 1048576.0;
    constexpr double kGiga = 1073741824.0;
    constexpr double kTera = 1099511627776.0;
    if (bytes < 0) return wxT("0 bytes");
    // The smaller unit is kept well past 1024: 524287 still reads "524287 bytes", while 524288
    // reads "512.0 KB" and 8388608 reads "8.0 MB".
    if (bytes < 524288) return CString::Format(wxT("%lld bytes"), static_cast<long long>(bytes));
    double value = static_cast<double>(bytes);
    if (bytes < 8388608) return Fixed(value / kKilo, 1) + wxT(" KB");
    if (bytes < 1073741824) return Fixed(value / kMega, 1) + wxT(" MB");
    // The 1 must be 64 bits wide, since shifting a 32-bit int by 40 is undefined.
    if (bytes < (int64_t{1} << 40)) return Fixed(value / kGiga, 3) + wxT(" GB");
    return Fixed(value / kTera, 4) + wxT(" TB");
}

CString FormatTimeZoneBias(int minutesFromGmt, int daylight) {
    // Only -778 to 780 count as a bias; 781, the sons list's value for none, gives an empty text.
    if (minutesFromGmt >= 781 || minutesFromGmt <= -779) return CString();
    int bias = minutesFromGmt + (daylight == 1 ? 60 : 0);
    if (bias == 0) return wxT("GMT");
    // The sign is taken off before the division so that hours and minutes both come out positive:
    // -330 splits into 5 and 30 and reads "GMT+05:30".
    int magnitude = bias < 0 ? -bias : bias;
    // A bias is what the clock lies behind GMT: a positive one is west.
    return CString::Format(wxT("GMT%c%02d:%02d"), bias > 0 ? wxT('-') : wxT('+'), magnitude / 60,
                           magnitude % 60);
}

CString TimeToCString(time_t time, int controllerMinutesFromGmt, BOOL toConsole) {
    if (time == 0) return wxT("N.A.");
    time_t moved = toConsole ? controller_to_console_time(time, controllerMinutesFromGmt)
                             : console_to_controller_time(time, controllerMinutesFromGmt);
    struct tm parts {};
    if (localtime_r(&moved, &parts) == nullptr) return wxT("N.A.");
    char text[64];
    // The day's width of 3 supplies the blank after the month, as in "Sun Jan  5 09:03:07 2003".
    // tm_mon counts from 0 and tm_year from 1900.
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kWeekdays[parts.tm_wday % 7],
                  kMonths[parts.tm_mon % 12], parts.tm_mday, parts.tm_hour, parts.tm_min,
                  parts.tm_sec, parts.tm_year + 1900);
    return CString(text);
}

CString UnitCodeToText(const CString& code) {
    // Codes differ only in case ("MB" bytes, "Mb" bits): compared exactly.
    for (const Unit& unit : kUnits) {
        if (code == unit.code) return unit.text;
    }
    return kUnits[0].text;
}

CString UnitTextToCode(const CString& text) {
    for (const Unit& unit : kUnits) {
        // Case can be ignored here because no two unit texts differ by case alone, unlike the
        // codes.
        if (text.IsSameAs(unit.text, false)) return unit.code;
    }
    return kUnits[0].code;
}

CString GetCurrentTimeString() {
    time_t now = std::time(nullptr);
    struct tm parts {};
    localtime_r(&now, &parts);
    // In the "C" locale the layout of %c is fixed, so with the colons replaced below the result
    // looks like "Sun Jan  5 09-03-07 2003".
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    char text[128] = "";
    strftime_l(text, sizeof text, "%c", &parts, c);
    if (c != static_cast<locale_t>(0)) freelocale(c);
    CString result(text);
    result.Replace(wxT("/"), wxT("-"));
    result.Replace(wxT(":"), wxT("-"));
    return result;
}
