#include "time_frame_cells.h"

#include <cstdio>
#include <vector>

namespace widgetpack {

namespace {

constexpr uint32_t kAllHours = (1u << TimeFrameCells::kHours) - 1;

// The element formats of the control's text.
std::string Range(char unit, int low, int high) {
    char text[32];
    if (low == high)
        std::snprintf(text, sizeof text, "(%c:%d)", unit, low);
    else
        std::snprintf(text, sizeof text, "(%c:%d-%d)", unit, low, high);
    return text;
}

std::string HoursText(uint32_t hours) {
    std::vector<std::string> ranges;
    for (int hour = 0; hour < TimeFrameCells::kHours;) {
        if (!(hours & (1u << hour))) {
            ++hour;
            continue;
        }
        int last = hour;
        while (last + 1 < TimeFrameCells::kHours && (hours & (1u << (last + 1)))) ++last;
        ranges.push_back(Range('h', hour, last));
        hour = last + 1;
    }
    if (ranges.size() == 1) return ranges[0];
    std::string text = "(";
    for (size_t i = 0; i < ranges.size(); ++i) text += (i ? "|" : "") + ranges[i];
    return text + ")";
}

// A reader of exactly the form Text writes.
class Reader {
  public:
    explicit Reader(const std::string& text) : text_(text) {}

    bool AtEnd() const { return pos_ == text_.size(); }
    bool Take(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool Peek(const char* prefix) const { return text_.compare(pos_, strlen(prefix), prefix) == 0; }
    bool Number(int low, int high, int& value) {
        size_t start = pos_;
        long number = 0;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9' && pos_ - start < 3)
            number = number * 10 + (text_[pos_++] - '0');
        // A leading zero is not a form Text writes.
        if (pos_ == start || (text_[start] == '0' && pos_ - start > 1)) return false;
        if (number < low || number > high) return false;
        value = static_cast<int>(number);
        return true;
    }
    // "(u:a)" or "(u:a-b)" with a < b.
    bool Range(char unit, int low, int high, int& first, int& last) {
        if (!Take('(') || !Take(unit) || !Take(':') || !Number(low, high, first)) return false;
        last = first;
        if (Take('-') && (!Number(low, high, last) || last <= first)) return false;
        return Take(')');
    }

  private:
    static size_t strlen(const char* text) { return std::char_traits<char>::length(text); }
    const std::string& text_;
    size_t pos_ = 0;
};

bool ReadHours(Reader& reader, uint32_t& hours) {
    hours = 0;
    bool grouped = reader.Peek("((");
    if (grouped) reader.Take('(');
    int count = 0;
    int previous = -2;
    do {
        int first, last;
        if (!reader.Range('h', 0, TimeFrameCells::kHours - 1, first, last)) return false;
        if (first <= previous + 1) return false;  // ranges in order, apart
        for (int hour = first; hour <= last; ++hour) hours |= 1u << hour;
        previous = last;
        ++count;
    } while (grouped && reader.Take('|'));
    if (grouped && (count < 2 || !reader.Take(')'))) return false;
    return hours != kAllHours;
}

}  // namespace

bool TimeFrameCells::Get(int day, int hour) const {
    if (day < 0 || day >= kDays || hour < 0 || hour >= kHours) return false;
    return (days_[day] & (1u << hour)) != 0;
}

void TimeFrameCells::Set(int day, int hour, bool marked) {
    if (day < 0 || day >= kDays || hour < 0 || hour >= kHours) return;
    if (marked)
        days_[day] |= 1u << hour;
    else
        days_[day] &= ~(1u << hour);
}

bool TimeFrameCells::Empty() const {
    for (uint32_t hours : days_)
        if (hours) return false;
    return true;
}

std::string TimeFrameCells::Text() const {
    std::string text;
    for (int day = 0; day < kDays;) {
        uint32_t hours = days_[day];
        if (hours == 0) {
            ++day;
            continue;
        }
        int last = day;
        while (last + 1 < kDays && days_[last + 1] == hours) ++last;
        if (!text.empty()) text += "|";
        text += Range('w', day + 1, last + 1);
        if (hours != kAllHours) text += "&" + HoursText(hours);
        day = last + 1;
    }
    return text;
}

bool TimeFrameCells::Parse(const std::string& text) {
    std::array<uint32_t, kDays> read{};
    Reader reader(text);
    int previous = 0;
    while (!reader.AtEnd()) {
        if (previous > 0 && !reader.Take('|')) return false;
        int first, last;
        if (!reader.Range('w', 1, kDays, first, last) || first <= previous) return false;
        uint32_t hours = kAllHours;
        if (reader.Take('&') && !ReadHours(reader, hours)) return false;
        for (int day = first; day <= last; ++day) read[day - 1] = hours;
        previous = last;
    }
    TimeFrameCells parsed;
    parsed.days_ = read;
    // Only a text the cells write again as it is: so the text shown is
    // the text kept.
    if (parsed.Text() != text) return false;
    days_ = read;
    return true;
}

}  // namespace widgetpack
