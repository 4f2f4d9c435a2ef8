// The submit daemon's own recurring jobs: the eraser, which clears what
// finished jobs left behind, and the failover job, which exists while the
// failover configuration file asks for it. Their instances go straight
// into the active part under fixed ids, so at most one of each runs.
#pragma once

#include <string>

#include "jobplanner_internal.h"

namespace jobplanner {

constexpr int32_t kEraserApplicationType = 2048;
constexpr int32_t kFailoverApplicationType = 4096;

// The eraser's settings in server.conf.
struct EraserSettings {
    int scan_frequency = 360;  // minutes
    std::string debug_mask;
    std::string debug_file;
    int report_cleanup_time = 60;
    int purge_retries = 10;
    bool operator==(const EraserSettings&) const = default;
};

// Takes the settings read from server.conf; once the internal jobs are
// written, a change rewrites the eraser's files.
bool update_eraser_settings(const EraserSettings& settings);

// At the daemon's start: the eraser job, and the failover job as its file
// says. False when they cannot be written (the daemon does not start).
bool internal_jobs_init();
// After each job walk: the failover job follows its file's changes.
bool internal_jobs_cycle();

int set_eraser_scheduled_job();
int set_eraser_job_cf();
// 1 when the failover file was read (*changed when its content changed
// since the last reading, or at the first), 0 otherwise.
int read_failover_file(bool* changed);
int is_failover_generated();
int set_failover_scheduled_job();
int set_failover_job_cf();
// Starts the instance active_<name> of an internal job.
int create_internal_active_job(const char* job_file, conf_handle* handle, const char* name);
// The internal job's name of an application type ("eraser", "failover"),
// nullptr for any other job.
const char* internal_job_name(int32_t application_type);

// Forgets what the failover file held (tests start afresh).
void reset_internal_jobs();

}  // namespace jobplanner
