/*
 * Releases the heap members a schedule owns and resets the record, so a second call on it meets
 * only null pointers.
 */
#include "core/jobdef/schedule_record.h"

#include <cstdlib>

#include "baselib/string_lists.h"

void FreeScheduleStruct(ScheduleStruct* schedule) {
    if (schedule == nullptr) return;
    std::free(schedule->weekly);
    std::free(schedule->trigger_file);
    std::free(schedule->sattelite_trigger_file);
    ml_free(schedule->daily_list);
    *schedule = ScheduleStruct{};
}
