// The sampler's ring records as the performance requests read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "baselib.h"

namespace connhub {

// A time window in seconds since 1970; 0 leaves a side open.
struct Window {
    int32_t lower = 0;
    int32_t upper = 0;
};

// A ring record: " <time>,<value> " in up to width bytes; a record with a
// time and no value gives "-1". False for a record without a leading time.
bool parse_sample(const char* record, size_t width, int32_t* time, std::string* value);

// Walks the ring from the newest record back; keeps the values inside the
// window and narrows it to the times kept.
void read_perform_samples(fifo_handle* ring, Window* window, std::vector<std::string>* values);

}  // namespace connhub
