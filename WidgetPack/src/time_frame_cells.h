// The hours of a week that a time frame marks, and the time-frame text of
// them: runs of days with the same hours, each "(w:a-b)" with its hours
// "&(h:c-d)" (several hour ranges in parentheses, joined by "|"), the runs
// joined by "|". Days are counted from 1 (Sunday) as the time-frame reader
// counts them. The text reads back only in that form; any other text is
// one the cells cannot show.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace widgetpack {

class TimeFrameCells {
  public:
    static constexpr int kDays = 7;
    static constexpr int kHours = 24;

    bool Get(int day, int hour) const;
    void Set(int day, int hour, bool marked);
    void Clear() { days_.fill(0); }
    bool Empty() const;
    bool operator==(const TimeFrameCells& other) const { return days_ == other.days_; }

    // Empty when nothing is marked.
    std::string Text() const;
    // False (cells unchanged) for a text not in the form above.
    bool Parse(const std::string& text);

  private:
    std::array<uint32_t, kDays> days_{};  // bit h: hour h of day d (0 Sunday)
};

}  // namespace widgetpack
