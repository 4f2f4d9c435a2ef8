// Signal files: any process may ask a daemon to look at one job before its
// next scan cycle by creating "<part>/private/<id>".
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "daemons/daemons.h"
#include "store/store.h"

namespace jobplanner {

namespace {

constexpr size_t kMaxSignalName = 10;
constexpr int kCacheRows = 2000;

JobFileHandler submit_handler = nullptr;
JobFileHandler active_handler = nullptr;
JobFileHandler archive_handler = nullptr;

struct ScanTarget {
    Location location;
    JobFileHandler* handler;
};

bool target_of(int daemon_id, ScanTarget* target) {
    switch (daemon_id) {
        case SCHED_DAEMON_SUBMIT:
            *target = {Location::kSubmit, &submit_handler};
            return true;
        case SCHED_DAEMON_ACTIVE:
            *target = {Location::kActive, &active_handler};
            return true;
        case SCHED_DAEMON_ARCHIVE:
            *target = {Location::kArchive, &archive_handler};
            return true;
        default:
            return false;
    }
}

std::vector<std::string> signal_names(const std::string& dir) {
    std::vector<std::string> names;
    DIR* stream = opendir(dir.c_str());
    if (stream == nullptr) return names;
    while (dirent* entry = readdir(stream)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    closedir(stream);
    return names;
}

}  // namespace

void set_scan_handler(int daemon_id, JobFileHandler handler) {
    ScanTarget target{};
    if (target_of(daemon_id, &target)) *target.handler = handler;
}

int sched_init() {
    sched_names_init();
    // The daemons open job files through the process-wide handle cache.
    if (!cconf_init(kCacheRows)) return 0;
    if (!open_id_bitmap()) return 0;
    return cv_net_init();
}

}  // namespace jobplanner

using namespace jobplanner;

extern "C" int scan_thread_private_dir(int* stop, int daemon_id) {
    ScanTarget target{};
    if (!target_of(daemon_id, &target)) return 0;
    time_t now = std::time(nullptr);
    const char* base = location_dir(target.location);
    const char* private_dir = sched_get_private_dir();
    if (base == nullptr || private_dir == nullptr) return 0;
    std::string signal_dir = join(base, "private");
    err_clear_error_stack();
    std::vector<std::string> names = signal_names(signal_dir);
    if (names.empty()) return 0;
    for (const std::string& name : names) {
        err_clear_error_stack();
        int must_stop = 0;
        raise_stop(daemon_id, &must_stop);
        if (must_stop) {
            if (stop != nullptr) *stop = 1;
            break;
        }
        std::string path = join(signal_dir, name);
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) continue;
        if (info.st_mtime > now) {
            new_dbg_str(kTrace, "file time <%d>, now <%d>, will handle in future",
                        static_cast<int>(info.st_mtime), static_cast<int>(now));
            continue;
        }
        // Signal names are job ids; anything longer, or not a plain id,
        // names no job of the store.
        if (name.size() > kMaxSignalName || !is_plain_job_id(name.c_str())) {
            new_dbg_str(kTrace, "something is wrong here, exit so you don't flay in next line <%s>",
                        name.c_str());
            unlink(path.c_str());
            continue;
        }
        unlink(path.c_str());
        std::string job_file = join(private_dir, name + location_suffix(target.location));
        JobFileHandler handler = *target.handler;
        if (handler != nullptr && !handler(job_file.c_str())) {
            new_dbg_str(kTrace, "failed to handled file <%s>", job_file.c_str());
            return 0;
        }
    }
    new_dbg_str(kTrace, "end of loop");
    return 1;
}
