// Times between a console's time zone and its controller's, and the trace
// switches the console reads.
#include <cstring>
#include <ctime>

#include "baselib.h"
#include "keytables.h"

namespace {

// The controller's offset when the console has not learnt it.
constexpr int kUnknownOffset = 781;

// The console's offset west of GMT in minutes at the given moment: a
// summer time keeps its summer offset whatever the season today.
long console_minutes_west(time_t at) {
    tzset();  // localtime_r need not notice a changed zone by itself
    struct tm local {};
    localtime_r(&at, &local);
    return -local.tm_gmtoff / 60;
}

int32_t registry_number(const char* key, const char* value_name) {
    char* data = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value(key, value_name, &data, &count, REG_ROOT_LOCAL_MACHINE)) return 0;
    int32_t number = 0;
    if (count == sizeof number) std::memcpy(&number, data, sizeof number);
    new_reg_free(&data);
    return number;
}

}  // namespace

extern "C" {

KEYTABLES_API time_t console_to_controller_time(time_t time, int controller_minutes) {
    if (time == 0 || controller_minutes == kUnknownOffset) return time;
    return time + (controller_minutes - console_minutes_west(time)) * 60;
}

KEYTABLES_API time_t controller_to_console_time(time_t time, int controller_minutes) {
    if (time == 0 || controller_minutes == kUnknownOffset) return time;
    // The console's offset is the one in force at the result, which is
    // not known before it: a second step with the first result's offset
    // settles it, so that the two conversions undo each other.
    time_t first = time + (console_minutes_west(time) - controller_minutes) * 60;
    return time + (console_minutes_west(first) - controller_minutes) * 60;
}

KEYTABLES_API int32_t keytables_trace_enabled(void) {
    return registry_number("SOFTWARE\\Vantorix", "TraceFlag");
}

KEYTABLES_API int32_t keytables_j5_trace_enabled(void) {
    return registry_number("SOFTWARE\\Vantorix\\J5", "TraceFlag");
}

KEYTABLES_API int32_t keytables_rollback_trace_enabled(void) {
    return registry_number("SOFTWARE\\Vantorix\\J5", "TraceRollbackFlag");
}

}  // extern "C"
