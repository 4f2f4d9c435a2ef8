// The rollback reloader (restorer): puts back into a target directory the
// files as they were at a point in time, from the recordings the recorder
// kept of the runs that changed the target since.
//
// It is started with one argument, the path of reloadr.cf (quoted or not),
// and answers through files of its working directory:
// reloader_report.log and, at its end, reloader_exit.info ("Exit Code" 1
// when every recorded file was put back, 2 otherwise).
//
// Recordings are read from "Recorded Data Location": the run directory's
// own instances, and for a job whose runs recorded one level down
// (instances of a recurring job) those of each directory below it. Of the
// instances recorded at or after "Time To Rollback To", the oldest one that
// holds a file gives that file's content: what the target held before the
// first run after that time changed it.
#pragma once

#include <ctime>
#include <string>

namespace rollback {

constexpr char kReloaderExitFile[] = "reloader_exit.info";
constexpr char kReloaderReportFile[] = "reloader_report.log";

// Reads a rollback point: "DDMMYYYYHHMMSS" (local time), "-DD days HH
// hours MM minutes" (that long before `now`) or "01012000000000" (all that
// was recorded). False for any other text.
bool parse_rollback_time(const std::string& text, time_t now, time_t* when);

// Runs the reloader; the process's exit status (0 when rolled back).
int run_reloader(const char* parameters_path);

}  // namespace rollback
