// How recordings lie on disk. A run's recording directory (the recording
// directory joined with the recorder's unique string: "<unique dir>" or
// "<unique dir>/<job id>") holds one numbered instance per recorder start:
//   <run dir>/<n>/record.pack          the originals, packed in list order
//   <run dir>/<n>/recorded_files.rpl   their names below the target root
//   <run dir>/<n>/added_files.rpl      names the run created where nothing
//                                      was (missing in older instances)
//   <run dir>/<n>/created_dirs.rpl     directories the run created where
//                                      nothing was (missing in older ones)
//   <run dir>/<n>/recorded_at          when the recording was made (seconds)
//   <run dir>/<n>/recorded_attributes.rpl
//                                      security and times of the files and
//                                      directories the run was to change
//                                      (missing in older instances)
//   <run dir>/<n>/recorded_tree_times.rpl
//                                      the times of every directory and link
//                                      of the target (missing in older ones)
// and recorder_inner.cf, which lists the instances: line i of "Number of
// Instances List" is an instance's number, line i of "Recorded Instances
// Job Ids List" the id of the job whose run recorded it. A retried run
// adds an instance instead of overwriting the first one, whose originals
// are the ones that count.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace rollback {

constexpr char kPackFile[] = "record.pack";
constexpr char kNamesFile[] = "recorded_files.rpl";
constexpr char kAddedFile[] = "added_files.rpl";
constexpr char kCreatedDirsFile[] = "created_dirs.rpl";
constexpr char kTimeFile[] = "recorded_at";
constexpr char kInnerFile[] = "recorder_inner.cf";
constexpr char kAttributesFile[] = "recorded_attributes.rpl";
constexpr char kTreeTimesFile[] = "recorded_tree_times.rpl";

// What a recording keeps of one file ('f') or directory ('d') besides its
// content: its security as the foundation reads it (owner, group, mode,
// ACLs, "user." extended attributes; empty when it could not be read) and
// its times. A line of kAttributesFile: "KIND MODIFIED_SECONDS
// MODIFIED_NANOSECONDS ACCESSED_SECONDS ACCESSED_NANOSECONDS SECURITY NAME",
// the security in hexadecimal ("-" for none).
struct RecordedItem {
    char kind = 'f';
    timespec modified{}, accessed{};
    std::string security;
    std::string name;
};
std::string item_line(const RecordedItem& item);
// False for a line of another form.
bool parse_item_line(const std::string& line, RecordedItem* item);
// The names of the extended attributes security data holds; false when the
// data is not of the foundation's form (its head, its length, its parts).
bool security_attribute_names(const std::string& security, std::vector<std::string>* names);

struct Instance {
    int32_t number = 0;
    std::string job_id;
};

// The instances recorder_inner.cf of a run directory lists; an empty list
// when the file does not exist. False when it exists and cannot be read.
bool read_instances(const std::string& run_dir, std::vector<Instance>* instances);

// Replaces recorder_inner.cf of a run directory.
bool write_instances(const std::string& run_dir, const std::vector<Instance>& instances);

// "<run dir>/<n>".
std::string instance_dir(const std::string& run_dir, int32_t number);

// Makes the next free instance directory (0700) of a run directory, made
// when missing; its number, or 0 with the reason on the error stack.
int32_t make_instance(const std::string& run_dir);

// The time an instance was recorded; false when it cannot be read.
bool read_recorded_at(const std::string& dir, time_t* when);
bool write_recorded_at(const std::string& dir, time_t when);

}  // namespace rollback
