// The scanner's parameter file (dirwatch.cf): its keys, the name filter
// both modes apply, and the exit fields the scanner writes back.
#pragma once

#include <baselib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dirwatch {

// Keys of the scanner's parameter file.
enum : int32_t {
    kActivateTrace = 1,
    kDebugFile = 2,
    kExitCode = 4,
    kExitMessage = 5,
    kSource = 6,
    kExclude = 7,
    kRecursiveExclude = 8,
    kIgnoreHidden = 12,
    kRecurse = 16,
    kDepthLimit = 17,
    kCaseSensitive = 18,
    kFileSpecs = 21,
    kDirectories = 23,
    kComputerType = 24,
    kOutputFile = 25,
    kMinimalPurgeAge = 28,
    kJobsDirectories = 30,
    kLogicList = 31,
    kMultiLineExitMessage = 32,
    kPurgeFolders = 33,
    kListSource = 34,
    kUserListFile = 35,
    kScannerVersion = 50,
};

// Which names a scan takes: files by their specifications, directories and
// files both by the exclusions and the hidden rule.
struct Filter {
    std::vector<std::string> specs;     // empty: every file
    std::vector<std::string> excludes;  // names, and names anywhere below
    bool ignore_hidden = true;
    bool case_sensitive = false;
    bool recurse = true;
    int depth_limit = 0;  // 0: no limit
};

bool read_filter(conf_handle* handle, Filter* filter, std::string* error);
// A directory name the scan reports.
bool takes_directory(const Filter& filter, const std::string& name);
// A directory name the scan enters (depth: of the directory, 1 below the root).
bool enters_directory(const Filter& filter, const std::string& name, int depth);
// A file (or link) name the scan takes.
bool takes_file(const Filter& filter, const std::string& name);

// Non-empty lines of a multi-line text field.
std::vector<std::string> list_of(conf_handle* handle, int32_t constant);

// The parameter file read with the scanner's key table; null on failure
// (the reason on the error stack). Freed with conf_free_handle.
conf_handle* read_scanner_file(const std::string& path);
// Writes the exit code and message (also as several lines) into the file.
void record_exit(conf_handle* handle, const std::string& path, int code, const std::string& text);

}  // namespace dirwatch
