// Time frames: elements joined into AND runs by "&", runs separated by "|"
// or by the next element; an element is a negation, a parenthesised
// expression or a token of an optional unit letter and a range.
#include "baselib/tframe.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/errors.h"
#include "baselib/zltime.h"
#include "module_frame.h"
#include "trace.h"

namespace {

struct TframeState {
    char unit = 't';
    time_t when = 0;
    time_t midnight = 0;
};

}  // namespace

VX_MODULE_FRAME(tframe, TframeState, vx::kSlotTimeFrame)

namespace {

constexpr size_t kMaxValue = 80;
constexpr int kMaxDepth = 64;
constexpr int kUnitOnly = 2;  // a token that only changed the unit

bool is_unit(char c) {
    return std::strchr("smhDMYwWtd", c) != nullptr && c != '\0';
}

bool clock_unit(char unit) {
    return unit == 'h' || unit == 't' || unit == 'd';
}

int sign(long long difference) {
    return difference < 0 ? -1 : difference > 0 ? 1 : 0;
}

// The number a value starts with; -1 without digits or past INT_MAX. Values
// are at most 80 characters, and a number that large is refused as a syntax
// error instead of wrapping around.
long long leading_number(const std::string& value) {
    long long number = 0;
    size_t digits = 0;
    for (; digits < value.size() && std::isdigit(static_cast<unsigned char>(value[digits]));
         ++digits) {
        number = number * 10 + (value[digits] - '0');
        if (number > INT_MAX) return -1;
    }
    return digits == 0 ? -1 : number;
}

long long hours_of(const std::string& value) {
    long long hours = leading_number(value);
    if (hours < 0) return -1;
    return !value.empty() && value.back() == 'p' ? hours + 12 : hours;
}

// Every unit but t and d compares numbers: their values must be numbers
// that fit, the "p" of an hour included.
bool value_in_range(char unit, const std::string& value) {
    if (unit == 't' || unit == 'd') return true;
    long long number = unit == 'h' ? hours_of(value) : leading_number(value);
    return number >= 0 && number <= INT_MAX;
}

// A time value read as a date and time; false when it does not read.
bool read_time(const std::string& value, time_t& seconds) {
    std::string text;
    for (char c : value)
        if (c != 'a') text += c;
    zltime read{};
    if (!conv_string_to_zlane(text.c_str(), &read)) return false;
    seconds = read.seconds;
    return true;
}

bool time_only(const std::string& value) {
    size_t digits = 0;
    for (char c : value) digits += std::isdigit(static_cast<unsigned char>(c)) ? 1 : 0;
    return digits <= 4;
}

// What a `t` value stands for, in minutes: the minute of the day for a
// time alone (so the frame applies on any day, not only on the day it is
// read), else the absolute minute.
bool time_minutes(const std::string& value, long long& minutes) {
    time_t seconds;
    if (!read_time(value, seconds)) return false;
    if (time_only(value)) {
        time_t midnight = seconds;
        conv_time_to_midnight(&midnight);
        minutes = (seconds - midnight) / 60;
    } else {
        minutes = seconds / 60;
    }
    return true;
}

bool date_midnight(const std::string& value, time_t& midnight) {
    if (!read_time(value, midnight)) return false;
    conv_time_to_midnight(&midnight);
    return true;
}

// The evaluated time's field under `unit` compared with the value; false
// when a time or date value does not read.
bool compare_field(const TframeState& st, const std::string& value, int& result) {
    struct tm tm {};
    time_t when = st.when;
    localtime_r(&when, &tm);
    switch (st.unit) {
        case 's':
            result = sign(tm.tm_sec - leading_number(value));
            return true;
        case 'm':
            result = sign(tm.tm_min - leading_number(value));
            return true;
        case 'h':
            result = sign(tm.tm_hour - hours_of(value));
            return true;
        case 'D':
            result = sign(tm.tm_mday - leading_number(value));
            return true;
        case 'M':
            result = sign(tm.tm_mon + 1 - leading_number(value));
            return true;
        case 'Y':
            result = sign(tm.tm_year - leading_number(value));
            return true;
        case 'w':
            result = sign(tm.tm_wday + 1 - leading_number(value));
            return true;
        case 'W':
            result = sign((tm.tm_mday - 1) / 7 + 1 - leading_number(value));
            return true;
        case 't': {
            long long minutes;
            if (!time_minutes(value, minutes)) return false;
            long long now = time_only(value) ? (st.when - st.midnight) / 60 : st.when / 60;
            result = sign(now - minutes);
            return true;
        }
        default: {
            time_t midnight;
            if (!date_midnight(value, midnight)) return false;
            result = sign(static_cast<long long>(st.midnight) - midnight);
            return true;
        }
    }
}

int compare_values(char unit, const std::string& a, const std::string& b) {
    if (unit == 'h') return sign(hours_of(a) - hours_of(b));
    if (unit == 't') {
        long long ma, mb;
        return time_minutes(a, ma) && time_minutes(b, mb) ? sign(ma - mb) : 0;
    }
    if (unit == 'd') {
        time_t da, db;
        return date_midnight(a, da) && date_midnight(b, db) ? sign(static_cast<long long>(da) - db)
                                                            : 0;
    }
    return sign(leading_number(a) - leading_number(b));
}

class Evaluator {
  public:
    explicit Evaluator(TframeState& st) : st_(st) {}

    // 1 inside, 0 outside, -1 syntax error. Groups are read in place: an
    // expression as long as a request can carry is never copied per level.
    int expression(std::string_view text, int depth) {
        if (depth > kMaxDepth) return -1;
        if (text.find_first_not_of(" \t") == std::string::npos) return 1;
        size_t pos = 0;
        bool run_inside = true;
        bool run_has = false;
        for (;;) {
            skip_blanks(text, pos);
            if (pos >= text.size()) break;
            int r = element(text, pos, depth);
            if (r < 0) return -1;
            if (r != kUnitOnly) {
                run_inside = run_inside && r == 1;
                run_has = true;
            }
            skip_blanks(text, pos);
            if (pos < text.size() && text[pos] == '&') {
                ++pos;
                continue;
            }
            if (run_has && run_inside) return 1;
            run_inside = true;
            run_has = false;
            if (pos < text.size() && text[pos] == '|') ++pos;
        }
        return run_has && run_inside ? 1 : 0;
    }

  private:
    static void skip_blanks(std::string_view text, size_t& pos) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    }

    // Negations and parentheses share one depth bound: each level is a
    // frame of the evaluator's own stack.
    int element(std::string_view text, size_t& pos, int depth) {
        if (depth > kMaxDepth) return -1;
        if (text[pos] == '!') {
            ++pos;
            skip_blanks(text, pos);
            if (pos >= text.size()) return -1;
            int r = element(text, pos, depth + 1);
            return r < 0 || r == kUnitOnly ? -1 : !r;
        }
        if (text[pos] == '(') {
            int nesting = 0;
            size_t close = pos;
            for (; close < text.size(); ++close) {
                if (text[close] == '(') ++nesting;
                if (text[close] == ')' && --nesting == 0) break;
            }
            if (close >= text.size()) return -1;
            int r = expression(text.substr(pos + 1, close - pos - 1), depth + 1);
            pos = close + 1;
            return r;
        }
        return token(text, pos);
    }

    // Adds a character of a clock value: digits, "a" or "p" (an "m" after
    // them is skipped); false for "a"/"p" under another unit.
    bool add_clock(std::string_view text, size_t& pos, std::string& value) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[pos])));
        if (!clock_unit(st_.unit)) return false;
        if (value.size() < kMaxValue) value += c;
        ++pos;
        if (pos < text.size() && (text[pos] == 'm' || text[pos] == 'M')) ++pos;
        return true;
    }

    static bool is_ap(char c) { return c == 'a' || c == 'p' || c == 'A' || c == 'P'; }

    int token(std::string_view text, size_t& pos) {
        bool unit_seen = false;
        while (pos < text.size()) {
            char c = text[pos];
            if (c == ' ' || c == '\t' || c == ':') {
                ++pos;
            } else if (is_unit(c)) {
                st_.unit = c;
                unit_seen = true;
                ++pos;
            } else {
                break;
            }
        }
        std::string low, high;
        bool has_low = false;
        bool dash = false;
        while (pos < text.size() && !dash) {
            char c = text[pos];
            if (std::isdigit(static_cast<unsigned char>(c))) {
                has_low = true;
                if (low.size() < kMaxValue) low += c;
                ++pos;
            } else if (c == '-') {
                dash = true;
                ++pos;
            } else if (has_low && is_ap(c)) {
                if (!add_clock(text, pos, low)) return -1;
            } else {
                break;
            }
        }
        while (dash && pos < text.size()) {
            char c = text[pos];
            if (c == ':') {
                ++pos;
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                if (high.size() < kMaxValue) high += c;
                ++pos;
            } else if (!high.empty() && is_ap(c)) {
                if (!add_clock(text, pos, high)) return -1;
            } else {
                break;
            }
        }
        if (!has_low && !dash) return unit_seen ? kUnitOnly : -1;
        if (!has_low && high.empty()) return -1;
        if ((has_low && !value_in_range(st_.unit, low)) ||
            (!high.empty() && !value_in_range(st_.unit, high))) {
            return -1;
        }
        return inside(low, high, has_low, dash);
    }

    int inside(const std::string& low, const std::string& high, bool has_low, bool dash) {
        int at_low = 0, at_high = 0;
        if (has_low && !compare_field(st_, low, at_low)) return 0;
        if (!high.empty() && !compare_field(st_, high, at_high)) return 0;
        if (has_low && !high.empty()) {
            if (compare_values(st_.unit, low, high) == 1) return at_low >= 0 || at_high <= 0;
            return at_low >= 0 && at_high <= 0;
        }
        if (has_low && dash) return at_low >= 0;
        if (has_low) return at_low == 0;
        return at_high <= 0;
    }

    TframeState& st_;
};

// The evaluator pushes nothing on the error stack, yet a value that does
// not read as a time leaves the conversion's error, which replaces the
// whole stack: the caller's entries are put back when the evaluation ends.
class KeptErrors {
  public:
    KeptErrors() {
        const err_stack_entry* entries = nullptr;
        int bytes = 0, count = 0;
        if (err_get_stack_desc(&entries, &bytes, &count) && count > 0)
            saved_.assign(entries, entries + count);
    }
    ~KeptErrors() {
        err_set_stack_desc(saved_.data(), static_cast<int>(saved_.size() * sizeof(err_stack_entry)),
                           static_cast<int>(saved_.size()));
    }
    KeptErrors(const KeptErrors&) = delete;
    KeptErrors& operator=(const KeptErrors&) = delete;

  private:
    std::vector<err_stack_entry> saved_;
};

int evaluate(const char* expression, time_t when, time_t midnight) {
    KeptErrors kept;
    TframeState* st = tframe_local_vars();
    if (st == nullptr || expression == nullptr) return -1;
    st->unit = 't';
    st->when = when;
    st->midnight = midnight;
    int result = Evaluator(*st).expression(expression, 0);
    vx_trace(DBG_BIT_TIME, "tframe <%s> gives %d\n", expression, result);
    return result;
}

}  // namespace

int tframe(const char* expression) {
    zltime now{}, today{};
    get_system_time(&now);
    get_today(&today);
    return evaluate(expression, now.seconds, today.seconds);
}

int tframe_time(const char* expression, const zltime* when) {
    if (when == nullptr) return -1;
    time_t midnight = when->seconds;
    conv_time_to_midnight(&midnight);
    return evaluate(expression, when->seconds, midnight);
}

int compare_two(const char* first, const char* second) {
    TframeState* st = tframe_local_vars();
    if (st == nullptr || first == nullptr || second == nullptr) return 0;
    KeptErrors kept;
    return compare_values(st->unit, first, second);
}
