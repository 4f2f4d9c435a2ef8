// Time-zone and UTC helpers shared by the time tests.
#pragma once

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vxtest {

// Sets TZ for the scope of the object and restores it afterwards.
class Zone {
  public:
    explicit Zone(const char* name) {
        const char* old = std::getenv("TZ");
        if (old != nullptr) saved_ = old;
        EXPECT_EQ(access((std::string("/usr/share/zoneinfo/") + name).c_str(), R_OK), 0)
            << "time-zone data for " << name << " is not installed (package tzdata)";
        setenv("TZ", name, 1);
        tzset();
    }
    ~Zone() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::optional<std::string> saved_;
};

time_t utc(int year, int month, int day, int hour, int minute, int second) {
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return timegm(&tm);
}

}  // namespace vxtest
