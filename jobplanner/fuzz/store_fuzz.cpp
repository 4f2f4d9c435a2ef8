// Scheduler job files and signal-file names from arbitrary bytes: the job
// file read through its key table and its fields taken as the daemons take
// them, and every line of the input checked as a job id.
#include <cstdint>
#include <string>

#include "jobplanner_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > (1u << 20)) return 0;
    std::string text(reinterpret_cast<const char*>(bytes), size);
    conf_handle* handle = nullptr;
    if (conf_allocate_handle(&handle) &&
        conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile()) &&
        conf_read_buffer_to_handle(handle, text.c_str())) {
        char* value = nullptr;
        int32_t number = 0;
        conf_get_string_field_by_const(handle, SCHED_LOCATION, &value);
        jobplanner::Location location;
        jobplanner::location_from_name(value, &location);
        conf_get_string_field_by_const(handle, SCHED_JOB_ID, &value);
        if (value != nullptr) jobplanner::is_plain_job_id(value);
        conf_get_int_field_by_const(handle, SCHED_STATE, &number);
        conf_get_string_field_by_const(handle, SCHED_USER_PASSWORD, &value);
        char** list = nullptr;
        conf_get_ml_string_field_by_const(handle, SCHED_APPLICATION_LOCK_FILES, &list);
    }
    conf_free_handle(&handle);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        jobplanner::is_plain_job_id(text.substr(start, end - start).c_str());
        start = end + 1;
    }
    err_clear_error_stack();
    return 0;
}
