// When a recurring job's next instance is due.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "jobplanner_internal.h"

namespace jobplanner {

// The clock of the schedule calculations; tests set their own.
using Clock = time_t (*)();
void set_schedule_clock(Clock clock);
time_t schedule_now();

// Computes and stores "Next Schedule" (writing the job through the cache
// under job_file, or to job_file directly when it is not cached).
int calc_next_schedule(const char* job_file, conf_handle* handle, const char* id);
// 1 due, 0 not yet, -1 no next schedule.
int is_schedule_time_arrived(conf_handle* handle);

// The calculators, in local time with daylight-saving changes.
time_t cns_every_minutes(time_t now, time_t stored, int minutes);
// Daily at a list of times of day ("hh:mm" or any time the parser takes);
// false for an empty or unreadable list.
bool cns_daily_list(time_t now, time_t stored, const std::vector<std::string>& times, time_t* next);
time_t cns_daily_single(time_t now, time_t stored, int hour, int minute);
// Weekly entries "...:day:hour:minute(" ; false when no entry is complete.
bool cns_weekly(time_t now, time_t stored, const std::string& expression, time_t* next);

}  // namespace jobplanner
