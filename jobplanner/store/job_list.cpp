// The job files of one part of the store, as the daemons walk them.
#include <dirent.h>
#include <unistd.h>

#include <cstring>

#include "store/store.h"

namespace jobplanner {

namespace {

bool ends_with(const std::string& text, const char* suffix) {
    size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

}  // namespace

std::vector<std::string> scan_job_files(const char* suffix) {
    std::vector<std::string> files;
    const char* dir = sched_get_private_dir();
    DIR* stream = dir != nullptr ? opendir(dir) : nullptr;
    if (stream == nullptr) return files;
    std::vector<std::string> names;
    while (dirent* entry = readdir(stream)) {
        std::string name = entry->d_name;
        if (name.find(suffix) != std::string::npos) names.push_back(name);
    }
    closedir(stream);
    for (const std::string& name : names) {
        std::string path = join(dir, name);
        // A lock or temporary file whose job file is gone is an orphan.
        if (name.size() > 5 && (ends_with(name, ".lock") || ends_with(name, ".temp"))) {
            if (!file_exists(path.substr(0, path.size() - 5))) unlink(path.c_str());
            continue;
        }
        // "tmp_" copies are still being moved into place.
        if (ends_with(name, suffix) && name.compare(0, 4, "tmp_") != 0) files.push_back(path);
    }
    return files;
}

}  // namespace jobplanner
