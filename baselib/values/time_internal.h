// Helpers shared by the time modules: the clock, the local offset and
// local-time conversions that report failure instead of returning -1.
#pragma once

#include <cstdint>
#include <ctime>

#include "baselib/zltime.h"

namespace vx::timeconv {

inline constexpr int64_t kMinDate = ZL_MIN_DATE;
inline constexpr int64_t kMaxDate = ZL_MAX_DATE;

inline bool fits32(int64_t value) {
    return value >= INT32_MIN && value <= INT32_MAX;
}
inline bool in_valid_range(int64_t value) {
    return value >= kMinDate && value <= kMaxDate;
}
inline int64_t clamp_to_valid_range(int64_t value) {
    return value < kMinDate ? kMinDate : value > kMaxDate ? kMaxDate : value;
}

// The local offset from UTC at `when`, east positive, daylight saving
// included, as the zone data gives it.
int32_t offset_at(time_t when);
// The local offset of the present moment.
int32_t local_offset();

bool local_tm(time_t when, struct tm& out);
// Reads `tm` as local time (normalising it in place).
bool local_seconds(struct tm& tm, time_t& out);

// A duration text to signed seconds (see conv_string_to_seconds).
bool parse_duration(const char* text, int32_t& out);

}  // namespace vx::timeconv
