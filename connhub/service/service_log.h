// The connection service's log: time-stamped lines that operators read,
// one file per run of the service, older ones removed after a day.
#pragma once

#include <ctime>
#include <string>

#include "baselib.h"

namespace connhub::service {

inline constexpr const char* kReportNameFile = "hubservice_report_filename";

// Writes one line "dd/mm/yyyy, hh:mm:ss text" to the current log (and to
// the debug output); to standard output when the log cannot be opened.
void write_service_log(const char* format, ...) BASELIB_PRINTF(1, 2);

// Starts the log when this process has not yet: removes old logs, then
// takes the log the report-name file names, or a new one with its banner.
// Returns the log's path (empty when there is none).
std::string start_service_log();

// The time stamp of a log line.
std::string log_time_stamp(time_t when);

// Forgets the log this process started (the supervisor starts a new one).
void forget_service_log();

}  // namespace connhub::service
