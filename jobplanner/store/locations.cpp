// Locations of the store and small helpers the families share.
#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "jobplanner_internal.h"

namespace jobplanner {

namespace {

struct LocationRow {
    Location location;
    const char* name;
    const char* suffix;
};

constexpr LocationRow kLocations[] = {
    {Location::kSubmit, "SUBMIT_DIR", ".submit"},
    {Location::kActive, "ACTIVE_DIR", ".active"},
    {Location::kArchive, "ARCHIVE_DIR", ".archive"},
};

constexpr size_t kMaxJobIdLength = 49;

}  // namespace

bool location_from_name(const char* name, Location* location) {
    if (name == nullptr) return false;
    for (const LocationRow& row : kLocations) {
        if (std::strcmp(row.name, name) == 0) {
            *location = row.location;
            return true;
        }
    }
    return false;
}

const char* location_name(Location location) {
    return kLocations[static_cast<int>(location)].name;
}

const char* location_suffix(Location location) {
    return kLocations[static_cast<int>(location)].suffix;
}

const char* location_dir(Location location) {
    switch (location) {
        case Location::kSubmit:
            return sched_get_submit_dir();
        case Location::kActive:
            return sched_get_active_dir();
        case Location::kArchive:
            return sched_get_archive_dir();
    }
    return nullptr;
}

bool is_plain_job_id(const char* id) {
    if (id == nullptr || *id == '\0') return false;
    size_t length = 0;
    for (const char* c = id; *c != '\0'; ++c, ++length) {
        if (length >= kMaxJobIdLength) return false;
        unsigned char u = static_cast<unsigned char>(*c);
        if (!std::isalnum(u) && u != '_' && u != '-') return false;
    }
    return true;
}

std::string job_dir_of(Location location, const char* id) {
    if (std::strncmp(id, "active_", 7) == 0) location = Location::kActive;
    const char* dir = location_dir(location);
    return dir != nullptr ? join(dir, id) : std::string();
}

std::string join(const std::string& dir, const std::string& name) {
    return dir + "/" + name;
}

bool file_exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

bool is_directory(const std::string& path) {
    struct stat facts {};
    return lstat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

time_t modification_time(const std::string& path) {
    struct stat facts {};
    return stat(path.c_str(), &facts) == 0 ? facts.st_mtime : 0;
}

void keep_time_ahead(const std::string& path, time_t before) {
    time_t now = std::time(nullptr);
    struct timespec times[2] = {{0, UTIME_NOW}, {(before >= now ? before : now) + 1, 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        new_dbg_str(kTrace, "cannot set the time of <%s>", path.c_str());
}

int system_error() {
    err_add_system_error(0);
    return 0;
}

std::vector<std::string> ml_strings(conf_handle* handle, int32_t key) {
    std::vector<std::string> items;
    char** list = nullptr;
    if (conf_get_ml_string_field_by_const(handle, key, &list))
        for (char** item = list; item != nullptr && *item != nullptr; ++item)
            items.emplace_back(*item);
    return items;
}

char* heap_copy(const std::string& text) {
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace jobplanner
