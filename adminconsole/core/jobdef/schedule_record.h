// A job's schedule as the scheduler keeps it: the run option and the
// values each option uses. The texts and the daily list are heap copies
// the record owns; FreeScheduleStruct releases them.
#pragma once

#include <cstdint>

#include "core/shell/console_api.h"

// Run options (the scheduler's Run Option field).
enum RunOption : int32_t {
    kRunImmediately = 0,
    kRunOnce = 1,
    kRunEveryMinutes = 2,
    kRunDaily = 3,
    kRunWeekly = 4,
    kRunByTriggerFile = 5,
    kRunByTriggerFileOld = 6,
    kRunByRemoteTriggerFile = 7,
    kRunByTriggerFileOr = 8,
    kRunByTriggerFileAnd = 9,
    kRunOnDemand = 10,
};

struct ScheduleStruct {
    int32_t run_option = kRunImmediately;
    int32_t hold_until = 0;  // a center time value
    int32_t every_minutes = 0;
    struct {
        int32_t hour = 0;
        int32_t minute = 0;
    } daily;
    char** daily_list = nullptr;  // NULL-terminated HHMM texts, owned
    char* weekly = nullptr;       // "(w:%02d h:%02d m:%02d) " elements, owned
    int32_t run_concurrently = 0;
    int32_t terminate_after = 0;
    char* trigger_file = nullptr;            // owned
    char* sattelite_trigger_file = nullptr;  // owned
    int32_t sat_trigger_intervals = 0;
};

// Frees the texts and the daily list and sets every field to 0 (run option
// 0, immediately). A null record is ignored.
ADMINCONSOLE_API void FreeScheduleStruct(ScheduleStruct* schedule);
