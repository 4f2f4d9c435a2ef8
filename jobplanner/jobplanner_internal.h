// Definitions every family of the scheduler shares: catalog codes, the
// locations of the job store, and small helpers.
#pragma once

#include <baselib.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "jobplanner.h"

namespace jobplanner {

// Catalog messages the scheduler pushes.
enum : int {
    kErrSysMsg = 0x203,       // "%s" with the system's text
    kErrMemory = 0x1001,      // "out of memory (%s at %s-%d)"
    kErrParams = 0x100E,      // "invalid function parameter (<%s>/<%s>)"
    kErrNoSuchFunc = 0x121E,  // "function %d not found in shareable image"
    kErrAddGroup = 0x662B,    // "failed to add job's group <%s>"
    kErrPostUpgrade = 0x6641,
    kErrAllocHandle = 0x7203,  // "cannot allocate handle"
    kErrSetTable = 0x7204,     // "cannot set table"
    kErrConfRead = 0x7205,     // "failed to read file <%s>"
    kErrFieldRead = 0x7208,    // "failed to read field <%s> from handle"
    kErrFileName = 0x720B,     // "cannot retrieve file name <%s>"
    kErrGetDir = 0x7213,       // "cannot retrieve dir name <%s>"
    kErrRmFile = 0x7C01,       // "cannot delete file [param %s]"
    kErrReadField = 0x7C03,    // "cannot read field from handle"
    kErrFlnm = 0x7C05,         // "cannot retrieve file name [param %s]"
    kErrCmdAlloc = 0x7C07,     // "cannot allocate handle"
    kErrCmdTable = 0x7C08,     // "cannot set table"
    kErrCmdRead = 0x7C09,      // "cannot read file to handle"
    kErrCmdFree = 0x7C0A,      // "cannot free handle"
    kErrNoJob = 0x860F,        // "job id <%s> not found"
    kErrSec = 0x8611,          // "user <%s> is not allowed to act on user <%s> job <%s>"
    kErrDeployDemand = 0x8619,
    kErrBadCredentials = 0x721A,     // "failed to verify user credentials"
    kErrRejected = 0x662F,           // "Vantorix security rejected connection from user <%s>"
    kErrSubmitCredentials = 0x6624,  // "submit cannot be performed on a session ..."
    kErrAddJob = 0x6654,             // "failed to add job to group"
    kErrRequestValue = 0x6611,       // "\"%s\" is missing from server request"
    kErrServerFileName = 0x661C,     // "cannot get file name [param %s]"
    kErrParam = 0x720A,              // "wrong parameter value [param %s]"
    kErrRemoveDir = 0x721B,          // "failed to remove existing dir <%s>"
    kErrFieldUpdate = 0x7209,        // "failed to write field <%s> to handle"
    kErrConfWrite = 0x7206,          // "failed to write config handle ( file <%s> ) "
    kErrUserContext = 0x7211         // "user context problem <%s>"
};

// Trace mask of the scheduler's own lines.
constexpr uint32_t kTrace = 0x1000;

// The three parts of the store a job can be in.
enum class Location { kSubmit, kActive, kArchive };

bool location_from_name(const char* name, Location* location);
const char* location_name(Location location);    // "SUBMIT_DIR", ...
const char* location_suffix(Location location);  // ".submit", ...
const char* location_dir(Location location);     // the store directory

// A job id that arrives from outside names files: only letters, digits,
// "_" and "-", at most 49 characters.
bool is_plain_job_id(const char* id);

// The directory of a job in a location; ids of the internal jobs'
// instances ("active_...") always live in the active part.
std::string job_dir_of(Location location, const char* id);

// "<dir>/<name>"
std::string join(const std::string& dir, const std::string& name);

bool file_exists(const std::string& path);
// A directory itself, not a link to one.
bool is_directory(const std::string& path);

// A job file's modification time in seconds, 0 when it cannot be read.
// Lists tell a job as changed only when this time grew, so every write of
// a job file moves it past the time the file had before: the handle
// cache's writes do, and a file written anew goes through
// keep_time_ahead with the time its former self had.
time_t modification_time(const std::string& path);
void keep_time_ahead(const std::string& path, time_t before);

// Pushes ERRMSG with the system's text for errno; always 0.
int system_error();

// Heap copy (cv_free) or NULL.
char* heap_copy(const std::string& text);

// The lines of a multi-line text field; none when it cannot be read.
std::vector<std::string> ml_strings(conf_handle* handle, int32_t key);

}  // namespace jobplanner
