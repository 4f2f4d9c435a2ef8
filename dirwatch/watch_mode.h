// The scanner's watch mode: it watches the job's source directory with
// inotify and gathers the names of the elements that changed. The job
// engine talks to it through files in the job directory only:
//   scanner_out.info    the engine asks for the changes gathered so far; the
//                       scanner writes its lists afresh, then deletes it;
//   scanner_exit.info   the engine asks it to end;
//   scanner_force_sweep.info  written by the scanner when events can no
//                       longer tell what changed (its user list is missing
//                       or changed); it then waits to be told to end.
// It also ends by itself when the job is no longer active, when the source
// or the job directory disappears and when its watcher fails, writing its
// exit code and message into the parameter file.
#pragma once

#include <string>

namespace dirwatch {

// The exit code of the program: 0 when told to end, 1 on a failure.
int run_watch_mode(const std::string& param_file);

// The names of the files of the exchange, in the job directory.
inline constexpr const char* kRequestFile = "scanner_out.info";
inline constexpr const char* kExitFile = "scanner_exit.info";
inline constexpr const char* kSweepFile = "scanner_force_sweep.info";
inline constexpr const char* kRealTimeList = "real_time_list.rpl";
// The names of the real-time list whose contents were written, not only
// their attributes changed (one a line, in the same form).
inline constexpr const char* kWrittenList = "real_time_written.rpl";
inline constexpr const char* kSourceActions = "source_action.rpl";
inline constexpr const char* kTargetActions = "target_action.rpl";
// Version 0's pipes, sockets and devices among the changed names, which the
// picture lists cannot carry: "s u <name>" a line, the names as the picture
// lists write them.
inline constexpr const char* kPassedOverList = "scanner_ignore_list.rpl";

}  // namespace dirwatch
