// The rollback recorder: before a run changes the target, it packs the
// target files the run will replace or delete into the run's own
// directory under the recording directory, so they can be put back later.
//
// Each start adds an instance to the run's recording directory
// (recordings.h) and lists it in that directory's recorder_inner.cf.
//
// It is started with one argument, the path of recorder_parms.rpl, and
// talks to the job engine only through files of its working directory:
// record.pack_cf (progress, "Processing Params"), recorder_report.log and,
// at its end, recorder_exit.info ("Exit Code" 1 on success).
#pragma once

#include <string>
#include <vector>

namespace rollback {

// The recorder's files in its working directory.
constexpr char kStatsFile[] = "record.pack_cf";
constexpr char kExitFile[] = "recorder_exit.info";
constexpr char kReportFile[] = "recorder_report.log";

// The names (relative to the target root) of the regular files that the
// run's picture lists will replace or delete, each once, in list order.
// Unsafe names (absolute, or holding a "." or ".." element) are left out.
std::vector<std::string> files_to_record(const std::string& working_dir,
                                         const std::string& target_dir);

// The names (relative to the target root) of the files and links that the
// run's picture lists will create where the target holds nothing yet, each
// once, in list order; unsafe names are left out.
std::vector<std::string> files_to_add(const std::string& working_dir,
                                      const std::string& target_dir);

// The names (relative to the target root) of the directories that the
// run's picture lists will create where the target holds nothing yet: the
// new directories and the missing ones above the files and links it adds,
// each once, parents before their children; unsafe names are left out.
std::vector<std::string> directories_to_create(const std::string& working_dir,
                                               const std::string& target_dir);

// Runs the recorder; the process's exit status (0 when recorded).
int run_recorder(const char* parameters_path);

}  // namespace rollback
