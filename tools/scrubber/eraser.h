// The eraser's parts: its report, one scan of the erase files, and the
// local and remote erase of one file's data.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "baselib.h"
#include "baselib/path_names.h"

struct nodelink_session;

namespace scrubber {

// Debug output of the eraser.
constexpr uint32_t kDebug = 0x80000000;

enum : int32_t {
    kUserName = 1,
    kPassword = 2,
    kDomain = 3,
    kNodeToEraseIn = 4,
    kUseSsl = 5,
    kSendTimeout = 6,
    kReceiveTimeout = 7,
    kConnectTimeout = 8,
    kDownload = 9,
    kPurgeTime = 10,
    kPurgeList = 11,
    kPurgeListRoot = 12,
    kNumberOfRetries = 13,
    kJobName = 14,
    kJobId = 15,
    kJobTime = 16,
    kPurgedEntity = 17,
    kUniqueFileName = 18,
    kEraserPort = 19,
    kAutoErase = 20,
};

// report.log in the working directory: each line after the local time.
class Report {
  public:
    ~Report() { close(); }
    // Empties a report older than cleanup_minutes, then opens it for
    // appending.
    bool open(const std::string& working_dir, int cleanup_minutes);
    void line(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void space();
    void close();

  private:
    FILE* stream_ = nullptr;
};

// When the file came to be: its birth time, else the time recorded in the
// extended attribute user.vx.created; false when neither is known.
bool creation_time(const std::string& path, time_t* seconds);
// Records now as the file's creation time where the system keeps no birth
// time.
void record_creation_time(const std::string& path);

struct Eraser {
    std::string working_dir;
    Report report;
    int32_t deletion_retries = 10;
};

// One erase file and what its handling decided.
struct EraseFile {
    std::string path;
    conf_handle* handle = nullptr;
    bool keep = false;    // written back for a later run
    bool erased = false;  // its data is gone
    std::string job_name, job_id, job_time, entity, root;
};

// Scans the eraser directory once; false with the reason on the error stack.
bool scan(Eraser* eraser);

// The handling of one due erase file; false (file kept) on failure.
bool handle_erase_file(Eraser* eraser, EraseFile* file);
bool erase_local(Eraser* eraser, EraseFile* file);
bool erase_remote(Eraser* eraser, EraseFile* file);

// A missing root: the retry is counted and the file kept, or given up.
bool count_retry(Eraser* eraser, EraseFile* file);

// The owner's password: the stored value behind its prefix, the file's
// "Unique File Name" (or its path when that is empty).
bool erase_password(const EraseFile& file, std::string* password);

// An entry the eraser may remove: an absolute path at or below the root,
// with no "." or ".." step, read in the form of the host that holds it.
bool inside_root(const std::string& entry, const std::string& root, vx::names::Form form);

bool read_text(conf_handle* handle, int32_t key, std::string* value);

}  // namespace scrubber
