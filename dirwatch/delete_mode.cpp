/*
 * Reads the filter, minimal age, directories and output name from the parameter file, then walks
 * the directories in turn and appends the matching paths through one descriptor. Errors travel up
 * as text through the error pointer, and the first failing directory ends the pass. The handle is
 * kept until the end because a failure is written back through it.
 */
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
#include "scanner_file.h"

namespace dirwatch {
namespace {

namespace fs = std::filesystem;

// With a minimum of 3600, a file changed 3600 seconds ago passes and one changed 3599 seconds ago
// does not. lstat judges a link by its own time, and a file it cannot examine is left out without
// failing the scan.
bool passes(const Filter& filter, int32_t minimal_age, const fs::directory_entry& entry,
            time_t now) {
    if (!takes_file(filter, entry.path().filename().string())) return false;
    struct stat facts {};
    if (lstat(entry.path().c_str(), &facts) != 0) return false;
    // A minimum of 0 skips the age test, so even a time in the future passes.
    return minimal_age == 0 || now - facts.st_mtime >= minimal_age;
}

// Appends the passing files below one directory; links are neither
// followed nor listed as directories.
bool scan(const Filter& filter, int32_t minimal_age, const std::string& root, int output,
          std::string* error) {
    std::error_code failure;
    fs::recursive_directory_iterator walk(root, fs::directory_options::none, failure);
    if (failure) {
        *error = "cannot read directory <" + root + ">: " + failure.message();
        return false;
    }
    // Taken once, so that a long walk measures all files against the same moment.
    time_t now = time(nullptr);
    for (; walk != fs::recursive_directory_iterator(); walk.increment(failure)) {
        if (failure) {
            *error = "cannot read below <" + root + ">: " + failure.message();
            return false;
        }
        const fs::directory_entry& entry = *walk;
        std::string name = entry.path().filename().string();
        // is_directory looks through links, so the second test is what sends a link to a directory
        // on to the file check.
        if (entry.is_directory(failure) && !entry.is_symlink(failure)) {
            // depth() is 0 for an entry of the root, while enters_directory counts from 1.
            if (!enters_directory(filter, name, walk.depth() + 1)) walk.disable_recursion_pending();
            continue;
        }
        if (!passes(filter, minimal_age, entry, now)) continue;
        std::string line = entry.path().string() + "\n";
        if (write(output, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            *error = std::string("cannot write the output file: ") + strerror(errno);
            return false;
        }
    }
    return true;
}

bool read_parameters(conf_handle* handle, Filter* filter, int32_t* minimal_age,
                     std::vector<std::string>* dirs, std::string* output, std::string* error) {
    char* output_file = nullptr;
    if (!read_filter(handle, filter, error)) return false;
    if (!conf_get_string_field_by_const(handle, kOutputFile, &output_file) ||
        !conf_get_int_field_by_const(handle, kMinimalPurgeAge, minimal_age)) {
        *error = err_get_error_msg();
        return false;
    }
    if (output_file == nullptr || *output_file == '\0') {
        *error = "no Output File given";
        return false;
    }
    *output = output_file;
    *dirs = list_of(handle, kDirectories);
    return true;
}

}  // namespace

bool run_delete_mode(const std::string& param_file) {
    conf_handle* handle = read_scanner_file(param_file);
    // Without a handle there is nothing to record the failure through; the reason is on the error
    // stack.
    if (handle == nullptr) return false;
    bool ok = false;
    std::string error;
    Filter filter;
    int32_t minimal_age = 0;
    std::vector<std::string> dirs;
    std::string output;
    if (read_parameters(handle, &filter, &minimal_age, &dirs, &output, &error)) {
        // Appending keeps lines that are already in the output file.
        int fd = open(output.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = "cannot open <" + output + ">: " + strerror(errno);
        } else {
            ok = true;
            for (const std::string& dir : dirs) {
                if (!(ok = scan(filter, minimal_age, dir, fd, &error))) break;
            }
            // The file is closed after a failed scan too, but a close error is kept only when the
            // scan succeeded, so it cannot replace the first reason.
            if (close(fd) != 0 && ok) {
                error = std::string("cannot close the output file: ") + strerror(errno);
                ok = false;
            }
        }
    }
    if (!ok) record_exit(handle, param_file, 1, error);
    conf_free_handle(&handle);
    return ok;
}

}  // namespace dirwatch
