// Names of the job store, computed once per process from the installation
// directories that keytables knows.
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "jobplanner_internal.h"
#include "keytables.h"

namespace {

enum Name {
    kRoot,
    kArchive,
    kStats,
    kActive,
    kPrivate,
    kFilter,
    kSubmit,
    kTmp,
    kBin,
    kConfFile,
    kBitmap,
    kSubmitLog,
    kActiveLog,
    kArchiveLog,
    kPerformLog,
    kApiServerLog,
    kServiceLog,
    kNameCount
};

// The cache belongs to the process; the daemons fill it from their one
// working thread, so a lock only guards the rare concurrent first use.
std::mutex names_lock;
std::array<std::optional<std::string>, kNameCount> names;

std::optional<std::string> compute(Name which) {
    auto base = [](const char* dir) -> std::optional<std::string> {
        if (dir == nullptr || *dir == '\0') return std::nullopt;
        return std::string(dir);
    };
    auto under_root = [&](const char* leaf) -> std::optional<std::string> {
        auto root = base(keytables_get_scheduler_root());
        if (!root) return std::nullopt;
        return *root + "/" + leaf;
    };
    auto log = [&](const char* component) -> std::optional<std::string> {
        auto logs = base(keytables_get_logs_dir());
        if (!logs) return std::nullopt;
        return *logs + "/" + component + "_" + std::to_string(getpid()) + ".log";
    };
    switch (which) {
        case kRoot:
            return base(keytables_get_scheduler_root());
        case kArchive:
            return under_root("archive");
        case kStats:
            return under_root("stats");
        case kActive:
            return under_root("active");
        case kPrivate:
            return under_root("private");
        case kFilter:
            return under_root("private/filter");
        case kSubmit:
            return under_root("submit");
        case kTmp:
            return under_root("tmp");
        case kBin:
            return under_root("bin");
        case kConfFile: {
            auto config = base(keytables_get_config_dir());
            if (!config) return std::nullopt;
            return *config + "/server.conf";
        }
        case kBitmap: {
            auto config = base(keytables_get_config_dir());
            if (!config) return std::nullopt;
            return *config + "/jobs.bitmap";
        }
        case kSubmitLog:
            return log("intakelauncher");
        case kActiveLog:
            return log("runnerlauncher");
        case kArchiveLog:
            return log("historylauncher");
        case kPerformLog:
            return log("perflauncher");
        case kApiServerLog:
            return log("planapilauncher");
        case kServiceLog:
            return log("sched_service");
        case kNameCount:
            break;
    }
    return std::nullopt;
}

const char* name_of(Name which) {
    std::lock_guard<std::mutex> lock(names_lock);
    auto& slot = names[which];
    if (!slot) slot = compute(which);
    return slot ? slot->c_str() : nullptr;
}

}  // namespace

extern "C" {

int sched_names_init(void) {
    std::lock_guard<std::mutex> lock(names_lock);
    for (auto& slot : names) slot.reset();
    return 0;
}

void sched_names_clean(void) {
    std::lock_guard<std::mutex> lock(names_lock);
    for (auto& slot : names) slot.reset();
}

const char* sched_get_root_dir(void) {
    return name_of(kRoot);
}
const char* sched_get_archive_dir(void) {
    return name_of(kArchive);
}
const char* sched_get_stats_dir(void) {
    return name_of(kStats);
}
const char* sched_get_active_dir(void) {
    return name_of(kActive);
}
const char* sched_get_private_dir(void) {
    return name_of(kPrivate);
}
const char* sched_get_filter_dir(void) {
    return name_of(kFilter);
}
const char* sched_get_submit_dir(void) {
    return name_of(kSubmit);
}
const char* sched_get_tmp_dir(void) {
    return name_of(kTmp);
}
const char* sched_get_bin_dir(void) {
    return name_of(kBin);
}
const char* sched_get_conf_file_name(void) {
    return name_of(kConfFile);
}
const char* sched_get_bitmap_file_name(void) {
    return name_of(kBitmap);
}
const char* sched_get_submit_log_file_name(void) {
    return name_of(kSubmitLog);
}
const char* sched_get_active_log_file_name(void) {
    return name_of(kActiveLog);
}
const char* sched_get_archive_log_file_name(void) {
    return name_of(kArchiveLog);
}
const char* sched_get_perform_log_file_name(void) {
    return name_of(kPerformLog);
}
const char* sched_get_api_server_log_file_name(void) {
    return name_of(kApiServerLog);
}
const char* sched_get_service_main_log_file(void) {
    return name_of(kServiceLog);
}

}  // extern "C"
