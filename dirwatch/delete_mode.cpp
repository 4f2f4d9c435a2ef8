#include "delete_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "baselib.h"
#include "keytables.h"

namespace dirwatch {
namespace {

namespace fs = std::filesystem;

// Keys of the scanner's parameter file.
enum : int32_t {
    kExitCode = 4,
    kExitMessage = 5,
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
    kMultiLineExitMessage = 32,
};

struct Filter {
    std::vector<std::string> specs;     // empty: every file
    std::vector<std::string> excludes;  // names, and names anywhere below
    bool ignore_hidden = true;
    bool case_sensitive = false;
    bool recurse = true;
    int depth_limit = 0;  // 0: no limit
    int32_t minimal_age = 0;
};

std::vector<std::string> list_of(conf_handle* handle, int32_t constant) {
    std::vector<std::string> items;
    char** list = nullptr;
    if (conf_get_ml_string_field_by_const(handle, constant, &list) && list != nullptr) {
        for (char** item = list; *item != nullptr; ++item) {
            if (**item != '\0') items.emplace_back(*item);
        }
    }
    return items;
}

bool matches_any(const std::vector<std::string>& patterns, const std::string& name,
                 bool case_sensitive) {
    for (const std::string& pattern : patterns) {
        if (match_wildcard(pattern.c_str(), name.c_str(), case_sensitive ? 1 : 0)) return true;
    }
    return false;
}

bool passes(const Filter& filter, const fs::directory_entry& entry, time_t now) {
    std::string name = entry.path().filename().string();
    if (filter.ignore_hidden && name[0] == '.') return false;
    if (matches_any(filter.excludes, name, filter.case_sensitive)) return false;
    if (!filter.specs.empty() && !matches_any(filter.specs, name, filter.case_sensitive)) {
        return false;
    }
    struct stat facts {};
    if (lstat(entry.path().c_str(), &facts) != 0) return false;
    return filter.minimal_age == 0 || now - facts.st_mtime >= filter.minimal_age;
}

// Appends the passing files below one directory; links are neither
// followed nor listed as directories.
bool scan(const Filter& filter, const std::string& root, int output, std::string* error) {
    std::error_code failure;
    fs::recursive_directory_iterator walk(root, fs::directory_options::none, failure);
    if (failure) {
        *error = "cannot read directory <" + root + ">: " + failure.message();
        return false;
    }
    time_t now = time(nullptr);
    for (; walk != fs::recursive_directory_iterator(); walk.increment(failure)) {
        if (failure) {
            *error = "cannot read below <" + root + ">: " + failure.message();
            return false;
        }
        const fs::directory_entry& entry = *walk;
        std::string name = entry.path().filename().string();
        if (entry.is_directory(failure) && !entry.is_symlink(failure)) {
            bool skip = !filter.recurse ||
                        (filter.depth_limit > 0 && walk.depth() + 1 >= filter.depth_limit) ||
                        (filter.ignore_hidden && name[0] == '.') ||
                        matches_any(filter.excludes, name, filter.case_sensitive);
            if (skip) walk.disable_recursion_pending();
            continue;
        }
        if (!passes(filter, entry, now)) continue;
        std::string line = entry.path().string() + "\n";
        if (write(output, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            *error = std::string("cannot write the output file: ") + strerror(errno);
            return false;
        }
    }
    return true;
}

bool read_parameters(conf_handle* handle, Filter* filter, std::vector<std::string>* dirs,
                     std::string* output, std::string* error) {
    int32_t computer_type = 0, recurse = 1, hidden = 1, case_sensitive = 0;
    char* output_file = nullptr;
    if (!conf_get_int_field_by_const(handle, kComputerType, &computer_type) ||
        !conf_get_string_field_by_const(handle, kOutputFile, &output_file) ||
        !conf_get_int_field_by_const(handle, kMinimalPurgeAge, &filter->minimal_age) ||
        !conf_get_int_field_by_const(handle, kDepthLimit, &filter->depth_limit) ||
        !conf_get_bool_field_by_const(handle, kRecurse, &recurse) ||
        !conf_get_bool_field_by_const(handle, kIgnoreHidden, &hidden) ||
        !conf_get_bool_field_by_const(handle, kCaseSensitive, &case_sensitive)) {
        *error = err_get_error_msg();
        return false;
    }
    if (computer_type != 1) {
        *error = "only the delete mode (Computer Type 1) is built";
        return false;
    }
    if (output_file == nullptr || *output_file == '\0') {
        *error = "no Output File given";
        return false;
    }
    *output = output_file;
    filter->recurse = recurse != 0;
    filter->ignore_hidden = hidden != 0;
    filter->case_sensitive = case_sensitive != 0;
    filter->specs = list_of(handle, kFileSpecs);
    filter->excludes = list_of(handle, kExclude);
    for (std::string& name : list_of(handle, kRecursiveExclude)) filter->excludes.push_back(name);
    *dirs = list_of(handle, kDirectories);
    return true;
}

void record_failure(conf_handle* handle, const std::string& param_file, const std::string& text) {
    conf_set_int_field_by_const(handle, kExitCode, 1);
    conf_set_string_field_by_const(handle, kExitMessage, text.c_str());
    conf_set_ml_string_field_by_const_as_string(handle, kMultiLineExitMessage, text.c_str(),
                                                nullptr);
    conf_write(handle, param_file.c_str());
}

}  // namespace

bool run_delete_mode(const std::string& param_file) {
    conf_handle* handle = nullptr;
    if (!conf_allocate_handle(&handle)) return false;
    bool ok = false;
    std::string error;
    if (!conf_set_table(handle, GetScannerTable(), GetScannerNum()) ||
        !conf_read_file_to_handle(handle, param_file.c_str())) {
        error = err_get_error_msg();
    } else {
        Filter filter;
        std::vector<std::string> dirs;
        std::string output;
        if (read_parameters(handle, &filter, &dirs, &output, &error)) {
            int fd = open(output.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0) {
                error = "cannot open <" + output + ">: " + strerror(errno);
            } else {
                ok = true;
                for (const std::string& dir : dirs) {
                    if (!(ok = scan(filter, dir, fd, &error))) break;
                }
                if (close(fd) != 0 && ok) {
                    error = std::string("cannot close the output file: ") + strerror(errno);
                    ok = false;
                }
            }
        }
    }
    if (!ok) record_failure(handle, param_file, error);
    conf_free_handle(&handle);
    return ok;
}

}  // namespace dirwatch
