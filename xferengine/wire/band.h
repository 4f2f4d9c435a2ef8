// Bandwidth limit: a rate in bytes per second or a share of the line,
// measured from acknowledged data; the next data message is spread over the
// pause it owes.
#pragma once

namespace zl {

// Test seam: the clock (seconds).
using BandClock = double (*)();
void band_set_clock(BandClock clock);

void band();
void band_start();
void band_add_acc_volume(long long bytes);
void band_calc_next_interval();
int band_get_next_interval();
void band_clear_interval_if_ratio();
void band_clear_interval();
void band_ignore_ratio_acks();
void band_consider_ratio_acks();
bool band_enabled();
// Parses a whole setting into the thread's state (as `band` does).
void band_calc_BPS_value(const char* setting);
// Inspection for tests and traces.
int band_get_rate();
double band_get_ratio();
int band_get_mode();

}  // namespace zl

// The value check of the bandwidth qualifier and of a rule's override: 1
// when level is not 0 (the parser's other operations) or every item's
// value is valid; 0 for an empty text.
int band_is_valid_setting(int level, const char* text);
