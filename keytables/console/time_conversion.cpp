// Times between a console's time zone and its controller's, and the trace
// switches the console reads.
#include <cstring>
#include <ctime>

#include "baselib.h"
#include "keytables.h"

namespace {

// The controller's offset when the console has not learnt it.
constexpr int kUnknownOffset = 781;

// Daylight-saving state of the present moment.
int dst_now() {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return local.tm_isdst > 0 ? 1 : 0;
}

// The console's current offset west of GMT in minutes.
long console_minutes_west() {
    tzset();
    return timezone / 60 - (dst_now() ? 60 : 0);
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
    return time + (controller_minutes - console_minutes_west()) * 60;
}

KEYTABLES_API time_t controller_to_console_time(time_t time, int controller_minutes) {
    if (time == 0 || controller_minutes == kUnknownOffset) return time;
    time_t moved = time + (console_minutes_west() - controller_minutes) * 60;
    // Rebuilt with today's daylight-saving flag, a time in the other
    // season comes back an hour off: then it gains that hour.
    struct tm fields {};
    localtime_r(&moved, &fields);
    fields.tm_isdst = dst_now();
    return mktime(&fields) != moved ? moved + 3600 : moved;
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
